// EBU Tech 3341 minimum requirements, with the test signals generated here:
// 1 kHz sines (peak levels in dBFS, in phase on every channel, phase running
// on across level steps), loudness cases at 48 and 44.1 kHz and the
// true-peak cases at 48 kHz.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "ebu_analyzer.h"
#include "loudness_math.h"
#include "signals.h"

namespace {

using q5test::LevelStep;
using q5test::SteppedSine;

// The analyzer is large (six true-peak meters, windows); keep it off the stack.
struct Analyzer {
  // Init has to run before any update and Free after the last one. Putting them in the constructor
  // and destructor gives each test a fresh analyzer and releases it even when an ASSERT returns
  // early.
  explicit Analyzer(double fs) { a->Init(false, fs); }
  ~Analyzer() { a->Free(); }
  std::unique_ptr<EBUAnalyzer> a = std::make_unique<EBUAnalyzer>();
};

// Feeds a stereo programme of a stepped 1 kHz sine (both channels equal) and
// calls check(sampleIndex, analyzer) after every sample.
template <class Check>
void RunStereo(EBUAnalyzer& a, double fs, const std::vector<LevelStep>& steps, Check&& check) {
  SteppedSine sine(1000.0, fs, steps);
  sine.ForEach([&](int64_t i, double x) {
    a.UpdateLoudness(kLoudness2_0, true, false, x, x, 0, 0, 0, 0);
    // The check runs after the update, so at index i it already sees sample i.
    check(i, a);
  });
}

struct IntegratedCase {
  std::string name;
  std::vector<LevelStep> steps;
  double expected;
};

class Tech3341Integrated
    : public ::testing::TestWithParam<std::tuple<IntegratedCase, double>> {};

TEST_P(Tech3341Integrated, IntegratedLoudness) {
  const auto& [c, fs] = GetParam();
  Analyzer an(fs);
  RunStereo(*an.a, fs, c.steps, [](int64_t, EBUAnalyzer&) {});
  ASSERT_TRUE(an.a->HasIntegratedLoudness());
  // The extra 1e-9 stops a reading that is exactly 0.1 LU off from failing on rounding alone.
  EXPECT_NEAR(an.a->IntegratedLoudness(), c.expected, 0.1 + 1e-9);
  if (c.steps.size() == 1) {  // steady: momentary and short-term agree
    EXPECT_NEAR(an.a->MomentaryLoudness(), c.expected, 0.1 + 1e-9);
    EXPECT_NEAR(an.a->ShortTermLoudness(), c.expected, 0.1 + 1e-9);
  }
}

// For a stereo 1 kHz sine, the K-weighting gain (+0.698 dB), the sine's mean square (-3.01 dB),
// the second channel (+3.01 dB) and the -0.691 offset nearly cancel, so loudness is about the peak
// dBFS. Case 3 loses its -36 segments to the relative gate, whose threshold is near -33. Case 4
// loses its -72 segments to the absolute gate. Case 5 averages energies: (40 s x 10^-2.6 + 20.1 s
// x 10^-2) / 60.1 s gives -23.0.
const IntegratedCase kIntegratedCases[] = {
    {"case1", {{20, -23}}, -23.0},
    {"case2", {{20, -33}}, -33.0},
    {"case3", {{10, -36}, {60, -23}, {10, -36}}, -23.0},
    {"case4", {{10, -72}, {10, -36}, {60, -23}, {10, -36}, {10, -72}}, -23.0},
    {"case5", {{20, -26}, {20.1, -20}, {20, -26}}, -23.0},
};

INSTANTIATE_TEST_SUITE_P(Cases, Tech3341Integrated,
                         ::testing::Combine(::testing::ValuesIn(kIntegratedCases),
                                            ::testing::Values(48000.0, 44100.0)),
                         [](const auto& info) {
                           // Each name joins the case and the integer rate, e.g. case3_44100.
                           return std::get<0>(info.param).name + "_" +
                                  std::to_string(static_cast<int>(std::get<1>(info.param)));
                         });

// The channel energies are L and R at -28, C at -24, and Ls and Rs at -30 weighted by 1.41.
// Together they sum to about -20.0 dB, and the sine and K-weighting terms bring that to -23.0. The
// LFE argument is silent.
TEST(Tech3341, Case6FiveOneChannels) {
  const double fs = 48000.0;
  Analyzer an(fs);
  // L R C LFE Ls Rs: -28, -28, -24, silent, -30, -30 dBFS.
  const double gLR = q5test::AmplitudeFromDb(-28), gC = q5test::AmplitudeFromDb(-24),
               gS = q5test::AmplitudeFromDb(-30);
  q5test::SineOscillator osc(1000.0, fs);
  for (int64_t i = 0; i < 20 * 48000; ++i) {
    const double x = osc.Next();
    an.a->UpdateLoudness(kLoudness5_1, true, false, gLR * x, gLR * x, gC * x, 0.0, gS * x, gS * x);
  }
  EXPECT_NEAR(an.a->IntegratedLoudness(), -23.0, 0.1 + 1e-9);
}

// Each period of 1.34 s at -20 plus 1.66 s at -30 exactly fills the 3 s window. Every full window
// therefore holds (1.34 x 0.01 + 1.66 x 0.001) / 3, about -23.0, wherever it starts.
TEST(Tech3341, Case9ShortTermAtEveryHop) {
  const double fs = 48000.0;
  Analyzer an(fs);
  int hops = 0;
  RunStereo(*an.a, fs, q5test::RepeatSteps({{1.34, -20}, {1.66, -30}}, 5), [&](int64_t i, EBUAnalyzer& a) {
              // Checks begin only once 3 s have been fed, and only on samples where a hop has just
              // completed. Over the remaining 12 s, hops of about 100 ms give roughly 120 checks,
              // which is where the bound below comes from.
              if (i + 1 >= 3 * 48000 && a.mShortTerm.mHopReady) {
                ++hops;
                ASSERT_NEAR(a.ShortTermLoudness(), -23.0, 0.1 + 1e-9) << "sample " << i;
              }
            });
  EXPECT_GT(hops, 100);
}

// A period of 0.18 s plus 0.22 s matches the 0.4 s momentary window, so every full window reads
// -23.0.
TEST(Tech3341, Case12MomentaryAfterOneSecond) {
  const double fs = 48000.0;
  Analyzer an(fs);
  int64_t checked = 0;
  SteppedSine sine(1000.0, fs, q5test::RepeatSteps({{0.18, -20}, {0.22, -30}}, 25));
  sine.ForEach([&](int64_t i, double x) {
    an.a->UpdateLoudness(kLoudness2_0, true, false, x, x, 0, 0, 0, 0);
    if (i + 1 >= 48000) {
      ++checked;
      ASSERT_NEAR(an.a->MomentaryLoudness(), -23.0, 0.1 + 1e-9) << "sample " << i;
    }
  });
  // This counts samples 47999 through 479999 of the 10 s programme, which is 432001 checks.
  EXPECT_EQ(checked, 9 * 48000 + 1);
}

// True peak: 3 s sines with 10 ms linear fades, on both channels.
struct TruePeakCase {
  const char* name;
  double frequency;
  double amplitude;
  double phaseDegrees;
  double expectedDb;
};

class Tech3341TruePeak : public ::testing::TestWithParam<TruePeakCase> {};

TEST_P(Tech3341TruePeak, TruePeakMax) {
  const TruePeakCase& c = GetParam();
  const double fs = 48000.0;
  Analyzer an(fs);
  q5test::SineOscillator osc(c.frequency, fs, c.phaseDegrees * std::numbers::pi / 180.0);
  // 480 samples is the 10 ms fade at 48 kHz.
  const int64_t total = 3 * 48000, fade = 480;
  for (int64_t i = 0; i < total; ++i) {
    const double x = c.amplitude * q5test::LinearFadeGain(i, total, fade) * osc.Next();
    an.a->UpdatePeaks(kLoudness2_0, true, x, x, 0, 0, 0, 0);
  }
  const double tp = an.a->TruePeakMax();
  // The accepted band is asymmetric: up to 0.2 dB above the expected peak and up to 0.4 dB below
  // it.
  EXPECT_LE(tp, c.expectedDb + 0.2);
  EXPECT_GE(tp, c.expectedDb - 0.4);
}

// 0.501187 is -6 dBFS and 1.41254 is +3 dBFS, so case 19 drives the input past full scale. The
// phase offsets place the crests at different positions relative to the sample instants.
INSTANTIATE_TEST_SUITE_P(Cases, Tech3341TruePeak,
                         ::testing::Values(TruePeakCase{"case15", 12000, 0.501187, 0, -6.0},
                                           TruePeakCase{"case16", 12000, 0.501187, 45, -6.0},
                                           TruePeakCase{"case17", 8000, 0.501187, 60, -6.0},
                                           TruePeakCase{"case18", 6000, 0.501187, 67.5, -6.0},
                                           TruePeakCase{"case19", 12000, 1.41254, 45, 3.0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
