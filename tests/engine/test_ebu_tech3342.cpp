// EBU Tech 3342 loudness range cases: stereo 1 kHz sines in level steps,
// generated here at 48 kHz.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ebu_analyzer.h"
#include "signals.h"

namespace {

struct RangeCase {
  std::string name;
  std::vector<q5test::LevelStep> steps;
  double expectedLU;
};

class Tech3342 : public ::testing::TestWithParam<RangeCase> {};

// Two equal 20 s halves read as their level difference: in case 1, -20 then -30 gives 10 LU. In
// case 4 the -50 segments fall below the relative gate (the mean is about -26.7), so only -35 and
// -20 count, giving 15.
TEST_P(Tech3342, LoudnessRange) {
  const RangeCase& c = GetParam();
  const double fs = 48000.0;
  auto a = std::make_unique<EBUAnalyzer>();
  a->Init(false, fs);
  q5test::SteppedSine sine(1000.0, fs, c.steps);
  sine.ForEach([&](int64_t, double x) { a->UpdateLoudness(kLoudness2_0, true, false, x, x, 0, 0, 0, 0); });
  ASSERT_TRUE(a->HasLoudnessRange());
  // The tolerance is 1 LU either way.
  EXPECT_NEAR(a->LoudnessRangeLU(), c.expectedLU, 1.0);
  a->Free();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Tech3342,
    ::testing::Values(RangeCase{"case1", {{20, -20}, {20, -30}}, 10},
                      RangeCase{"case2", {{20, -20}, {20, -15}}, 5},
                      RangeCase{"case3", {{20, -40}, {20, -20}}, 20},
                      RangeCase{"case4", {{20, -50}, {20, -35}, {20, -20}, {20, -35}, {20, -50}}, 15}),
    [](const auto& info) { return info.param.name; });

}  // namespace
