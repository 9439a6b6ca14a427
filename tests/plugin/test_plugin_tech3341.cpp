// EBU Tech 3341 loudness cases 1-5 (stereo 1 kHz) streamed through the
// plug-in in host blocks of several sizes: "OUT:EBU IL" reads the case's
// integrated loudness.
#include <cmath>
#include <tuple>
#include <vector>

#include "plugin_fixture.h"
#include "signals.h"

using namespace q5plugin;

namespace {

struct Case {
  const char* name;
  std::vector<q5test::LevelStep> steps;
  double expected;
};

const Case kCases[] = {
    {"case1", {{20, -23}}, -23.0},
    {"case2", {{20, -33}}, -33.0},
    {"case3", {{10, -36}, {60, -23}, {10, -36}}, -23.0},
    {"case4", {{10, -72}, {10, -36}, {60, -23}, {10, -36}, {10, -72}}, -23.0},
    {"case5", {{20, -26}, {20.1, -20}, {20, -26}}, -23.0},
};

class Tech3341 : public PluginHost, public ::testing::WithParamInterface<std::tuple<int, int>> {};

TEST_P(Tech3341, IntegratedLoudnessOutput) {
  const auto [caseIndex, block] = GetParam();
  const Case& c = kCases[caseIndex];
  q5test::SteppedSine sine(1000.0, 48000.0, c.steps);
  // What a 32-bit host carries.
  std::vector<float> programme(static_cast<size_t>(sine.TotalSamples()));
  for (float& v : programme) v = static_cast<float>(sine.Next());

  ASSERT_TRUE(StartProcessing(48000.0, block, 2));
  UISet(kType, kAnalyzerEBU);
  UISet(kTruePeak, 0);  // loudness only: keeps the long cases quick
  UISet(kWriteAutomation, 1);
  Stream(static_cast<int64_t>(programme.size()), [&](int, int64_t i) { return programme[i]; }, {.block = block});
  EXPECT_NEAR(Latest(kOutEBUIL), c.expected, 0.1 + 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Blocks, Tech3341, ::testing::Combine(::testing::Range(0, 5), ::testing::Values(32, 512, 4096)),
                         [](const auto& info) {
                           return std::string(kCases[std::get<0>(info.param)].name) + "_block" +
                                  std::to_string(std::get<1>(info.param));
                         });

}  // namespace
