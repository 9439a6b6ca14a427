// Level meters: true-peak rate classes and interpolation, peak bars, clip lamp
// timing and the EBU analyzer's channel maps.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "ebu_analyzer.h"
#include "level_meters.h"

namespace {

// One expected rate class: phase count, sum of the filter table and output gain.
struct RateClass {
  double fs;
  int phases;
  double sum;
  double gain;
};

// The rate is truncated to an integer first. Up to 48000 it uses four phases, up to 96000 two, and
// above that one with no filtering. Each gain is the reciprocal of its sum, e.g. 1 / 3.94921875 =
// 0.25321..., so mFactor * mGain scales the interpolated output by phases / sum.
TEST(TruePeakMeter, RateClassesAndNormalisation) {
  const RateClass cases[] = {
      {44100.0, 4, 3.94921875, 0.2532146389713155},
      {48000.0, 4, 3.94921875, 0.2532146389713155},
      {48000.9, 4, 3.94921875, 0.2532146389713155},  // truncates to 48000
      {48001.0, 2, 3.958600850717981, 0.25261450641547445},
      {88200.0, 2, 3.958600850717981, 0.25261450641547445},
      {96000.0, 2, 3.958600850717981, 0.25261450641547445},
      {96001.0, 1, 1.0, 1.0},
      {192000.0, 1, 1.0, 1.0},
  };
  // 48000.9 stays in the four-phase class, while 48001 is already two-phase.
  for (const RateClass& c : cases) {
    SCOPED_TRACE(c.fs);
    TruePeakMeter m;
    m.Init(c.fs);
    EXPECT_EQ(m.mPhases, c.phases);
    EXPECT_EQ(m.mFactor, static_cast<double>(c.phases));
    EXPECT_EQ(m.mTaps, 48);
    EXPECT_NEAR(m.mSum, c.sum, 1e-15);
    EXPECT_NEAR(m.mGain, c.gain, 1e-16);
  }
}

// The 48-tap tables are mirror-symmetric. Splitting each table into its polyphase rows gives row
// sums whose total equals mSum: 2 x 1.0015869140625 + 2 x 0.9730224609375 = 3.94921875, and 2 x
// 1.97930... = 3.95860... .
TEST(TruePeakMeter, TablesAreSymmetricWithTheirPhaseSums) {
  TruePeakMeter m;
  m.Init(48000.0);
  double phase4[4] = {0, 0, 0, 0}, phase2[2] = {0, 0};
  for (int i = 0; i < 48; ++i) {
    EXPECT_EQ(m.mTable4x[i], m.mTable4x[47 - i]) << i;
    EXPECT_EQ(m.mTable2x[i], m.mTable2x[47 - i]) << i;
    phase4[i % 4] += m.mTable4x[i];
    phase2[i % 2] += m.mTable2x[i];
  }
  // The outer rows and the inner rows pair up, as the symmetry implies.
  EXPECT_DOUBLE_EQ(phase4[0], 1.0015869140625);
  EXPECT_DOUBLE_EQ(phase4[3], 1.0015869140625);
  EXPECT_DOUBLE_EQ(phase4[1], 0.9730224609375);
  EXPECT_DOUBLE_EQ(phase4[2], 0.9730224609375);
  EXPECT_NEAR(phase2[0], 1.9793004253589905, 1e-14);
  EXPECT_NEAR(phase2[1], 1.9793004253589905, 1e-14);
}

// A unit impulse: the first value is the sample itself (never below it), then
// the interpolated ringing of the filter.
TEST(TruePeakMeter, ImpulseSequences) {
  // Each impulse case gives the rate, the first expected outputs, the expected maximum, and the
  // sample from which the output is exactly zero.
  struct Case {
    double fs;
    std::vector<double> head;  // first values, 6 decimals
    double max;
    int zeroFrom;  // values from this sample on are 0
  };
  // At 48 kHz the 48 taps over 4 phases span 12 input samples, so the ringing ends at sample 12.
  // At 192 kHz there is no filter, so only the impulse itself shows.
  const Case cases[] = {
      {48000.0,
       {1.0, 0.033506, 0.058976, 0.102868, 0.202893, 0.984669, 0.984669, 0.202893, 0.102868,
        0.058976, 0.033506, 0.029550},
       1.0, 12},
      {192000.0, {1.0}, 1.0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fs);
    TruePeakMeter m;
    m.Init(c.fs);
    for (int n = 0; n < 40; ++n) {
      const double v = m.Process(n == 0 ? 1.0 : 0.0);
      // Process returns exactly the value it publishes in mCurrent.
      EXPECT_EQ(v, m.mCurrent.Load());
      if (n < static_cast<int>(c.head.size())) {
        EXPECT_NEAR(v, c.head[n], 5e-7) << n;
      }
      if (n >= c.zeroFrom) {
        EXPECT_EQ(v, 0.0) << n;
      }
    }
    // The maximum is the raw sample, because the ringing stays below 1.0.
    EXPECT_EQ(m.mMax.Load(), c.max);
  }
  // The interpolated maximum alone, behind the first sample.
  TruePeakMeter m48;
  m48.Init(48000.0);
  m48.Process(1.0);
  double ring = 0.0;
  // The largest interpolated value, 0.98467, falls on samples 5 and 6 of the head above.
  for (int n = 1; n < 12; ++n) ring = std::max(ring, m48.Process(0.0));
  EXPECT_NEAR(ring, 0.9846686449060336, 1e-13);

  // 96 kHz: 2x, peaking on the 12th and 13th samples.
  TruePeakMeter m96;
  // At two phases the 48 taps span 24 samples, so the output is zero from sample 24 on.
  m96.Init(96000.0);
  std::vector<double> v;
  for (int n = 0; n < 40; ++n) v.push_back(m96.Process(n == 0 ? 1.0 : 0.0));
  EXPECT_EQ(v[0], 1.0);
  EXPECT_NEAR(v[11], 0.9092090388148768, 1e-13);
  EXPECT_NEAR(v[12], 0.9092090388148768, 1e-13);
  // The symmetric peak at samples 11 and 12 is the largest of the ringing.
  for (int n = 1; n < 24; ++n) EXPECT_LE(v[n], v[11] + 1e-15) << n;
  for (int n = 24; n < 40; ++n) EXPECT_EQ(v[n], 0.0) << n;
}

// The ring arithmetic written out literally: P copies of mFactor*x per
// sample in a 48-slot ring, y_j = sum over k of c[T-1-j-kP] times the slot
// (i0 - kP) mod T, v = max(max_j |y_j| * mGain, |x|).
struct LiteralTruePeak {
  // This is a ring of 48 slots filled with mFactor * x, P copies per input sample.
  double hist[48] = {};
  unsigned index = 0;
  // Each call writes P slots but reads only the slots P apart from i0, which hold the first copy
  // of each of the last T / P samples. Phase j steps the table index back by j, and the output
  // never falls below the sample's own magnitude.
  double Process(const TruePeakMeter& m, double x) {
    const int P = m.mPhases, T = 48;
    // One phase means no interpolation, only the sample peak.
    if (P == 1) return std::fabs(x);
    const unsigned i0 = index;
    double mx = 0.0;
    for (int j = 0; j < P; ++j) {
      hist[index] = m.mFactor * x;
      double y = 0.0;
      // For k = 0 this reads slot i0, which was just overwritten with the current sample in pass j
      // = 0.
      for (int k = 0; k < T / P; ++k) y += m.mTable[T - 1 - j - k * P] * hist[(i0 + T - k * P) % T];
      mx = std::max(mx, std::fabs(y));
      index = (index + 1) % T;
    }
    return std::max(mx * m.mGain, std::fabs(x));
  }
};

// The real meter must match the literal ring arithmetic to a relative 1e-15 on 5000 pseudo-random
// samples in [-1.2, 1.2), at each rate class.
TEST(TruePeakMeter, EqualsTheLiteralRingArithmetic) {
  for (double fs : {48000.0, 96000.0, 192000.0}) {
    SCOPED_TRACE(fs);
    TruePeakMeter m;
    m.Init(fs);
    LiteralTruePeak ref;
    unsigned seed = 1;
    for (int n = 0; n < 5000; ++n) {
      // This is a 32-bit linear congruential step. Its top 24 bits divided by 2^24 give a value in
      // [0, 1), which is then centred and scaled.
      seed = seed * 1664525u + 1013904223u;
      const double x = (static_cast<double>(seed >> 8) / 16777216.0 - 0.5) * 2.4;
      const double expected = ref.Process(m, x);
      ASSERT_NEAR(m.Process(x), expected, 1e-15 * std::max(1.0, expected)) << n;
    }
  }
}

// The two kernels, selected by the last argument, must return identical bits for 2000 random
// windows with values up to ±4.
TEST(TruePeakMeter, WideAndPortableKernelsAgreeToTheBit) {
  TruePeakMeter m;
  m.Init(48000.0);
  double samples[40];
  unsigned seed = 7;
  for (int trial = 0; trial < 2000; ++trial) {
    for (double& s : samples) {
      seed = seed * 1664525u + 1013904223u;
      s = (static_cast<double>(seed >> 8) / 16777216.0 - 0.5) * 8.0;
    }
    // The newest pointer leaves 20 earlier samples in the buffer behind it.
    const double* newest = samples + 20;
    ASSERT_EQ(TruePeakInterpolate4(m.mTable, newest, true), TruePeakInterpolate4(m.mTable, newest, false))
        << trial;
  }
}

// A quarter-rate sine at phase π/4 has samples of ±0.7071 while its true crest is 1.0. Four phases
// read 1.0225 (overshoot), two read 0.9367, and one reads only the sample peak 0.7071.
TEST(TruePeakMeter, QuarterRateSineMaxima) {
  const struct {
    double fs;
    double max;
  } cases[] = {{44100, 1.0225}, {48000, 1.0225}, {88200, 0.9367},
               {96000, 0.9367}, {176400, 0.7071}, {192000, 0.7071}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fs);
    TruePeakMeter m;
    m.Init(c.fs);
    for (int n = 0; n < 200; ++n) m.Process(std::sin(std::numbers::pi / 2 * n + std::numbers::pi / 4));
    EXPECT_NEAR(m.mMax.Load(), c.max, 1e-4);
  }
}

// Five samples of 0.9 leave history behind. After Reset a zero input reads exactly zero, and the
// rate class set by Init is kept.
TEST(TruePeakMeter, ResetClearsHistoryAndMaximum) {
  TruePeakMeter m;
  m.Init(48000.0);
  for (int n = 0; n < 5; ++n) m.Process(0.9);
  m.Reset();
  EXPECT_EQ(m.mMax.Load(), 0.0);
  EXPECT_EQ(m.mCurrent.Load(), 0.0);
  EXPECT_EQ(m.mPhases, 4);
  // No ringing from before the reset.
  EXPECT_EQ(m.Process(0.0), 0.0);
}

TEST(PeakHoldMeter, FallsFortyDecibelsPerSecond) {
  const double fs = 48000.0;
  PeakHoldMeter m;
  m.Init(fs);
  m.Process(1.0);
  for (int n = 0; n < 48000; ++n) m.Process(0.0);
  // From 1.0, one second at 40 dB/s reaches 0.01. mMax keeps the 1.0.
  EXPECT_NEAR(m.mLevel.Load(), 0.01, 1e-9);
  EXPECT_EQ(m.mMax.Load(), 1.0);
  // Equal input counts as falling.
  m.Reset();
  // The second 0.5 does not rise above the level, so the bar decays from it.
  m.Process(0.5);
  m.Process(0.5);
  EXPECT_LT(m.mLevel.Load(), 0.5);
}

// The excess over the input falls tenfold per second: after 0.1 s it is 0.5 + 0.5 x 10^-0.1 ≈
// 0.897.
TEST(PeakDecayMeter, ReleasesTowardsTheInput) {
  const double fs = 48000.0;
  PeakDecayMeter m;
  m.Init(fs);
  m.Process(1.0);
  for (int n = 1; n <= 24000; ++n) {
    m.Process(0.5);
    if (n == 1 || n == 4800 || n == 24000) {
      EXPECT_NEAR(m.mLevel.Load(), 0.5 + 0.5 * std::pow(10.0, -n / fs), 1e-12) << n;
    }
  }
  EXPECT_EQ(m.mMax.Load(), 1.0);
  // A higher input replaces the level at once, with no attack time.
  m.Process(0.8);  // rises at once
  EXPECT_EQ(m.mLevel.Load(), 0.8);
}

TEST(ClipIndicator, HoldsOneSecondThenReleases) {
  const double fs = 48000.0;
  ClipIndicator c;
  c.Init(fs);
  c.Process(false);
  EXPECT_EQ(c.mValue.Load(), 0.0);
  EXPECT_EQ(c.mState, kClipIdle);
  c.Process(true);
  EXPECT_EQ(c.mValue.Load(), 1.0);
  EXPECT_EQ(c.mState, kClipHold);
  for (int n = 1; n <= 48000; ++n) {
    // Overs on samples 1 to 99 do not restart the hold, so the release begins 48000 samples after
    // the first over.
    c.Process(n < 100);  // further overs do not restart the hold
    ASSERT_EQ(c.mValue.Load(), 1.0) << n;
  }
  c.Process(false);
  EXPECT_EQ(c.mState, kClipRelease);
  // Each release sample multiplies by 10^(-1 / (0.3 fs)), which is tenfold per 0.3 s, about 66.7
  // dB/s.
  EXPECT_NEAR(c.mValue.Load(), std::pow(10.0, -1.0 / (0.3 * fs)), 1e-15);
  int n = 1;
  while (c.mValue.Load() >= 0.5) {
    c.Process(false);
    ++n;
  }
  // Halving takes 0.3 x log10(2) ≈ 0.0903 s.
  EXPECT_NEAR(n / fs, 0.09, 0.001);
  for (int i = 0; i < 3 * 48000; ++i) c.Process(false);  // 160 dB in 2.4 s
  EXPECT_EQ(c.mValue.Load(), 0.0);  // snapped below 1e-8

  // An over longer than the hold keeps the lamp at 1 until it ends.
  c.Reset();
  // 60000 overs outlast the 48000-sample hold, yet the lamp stays at 1 until the first clean
  // sample.
  for (int i = 0; i < 60000; ++i) c.Process(true);
  EXPECT_EQ(c.mValue.Load(), 1.0);
  c.Process(false);
  EXPECT_LT(c.mValue.Load(), 1.0);
}

class EBUPeaks : public ::testing::Test {
 protected:
  // Every test in this fixture starts with a 48 kHz analyzer in normal release mode and frees it
  // afterwards.
  void SetUp() override { mA.Init(false, 48000.0); }
  void TearDown() override { mA.Free(); }
  EBUAnalyzer mA;
};

// This runs once with sample peaks only and once with true peak. ResetPeaks clears the lamp
// between the runs.
TEST_F(EBUPeaks, SingleSampleOverLightsTheLampWithAndWithoutTruePeak) {
  for (bool tp : {false, true}) {
    SCOPED_TRACE(tp);
    mA.ResetPeaks();
    mA.UpdatePeaks(kLoudness1_0, tp, 1.0, 0, 0, 0, 0, 0);
    // With true peak on, the lone 1.0 rings at most to 0.9847, as the impulse test shows, so no
    // interpolated over lights the lamp either.
    for (int n = 0; n < 100; ++n) mA.UpdatePeaks(kLoudness1_0, tp, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(mA.mClip[0].mValue.Load(), 0.0) << "exactly 1.0 is not an over";

    mA.UpdatePeaks(kLoudness1_0, tp, 1.01, 0, 0, 0, 0, 0);
    EXPECT_EQ(mA.mClip[0].mValue.Load(), 1.0);
    EXPECT_GE(mA.mPeak[0].mMax.Load(), 1.01);
  }
}

// The bar falls from 1.5 towards zero input, and the loop counts the samples until it reaches 1.0.
TEST_F(EBUPeaks, OverLastsWhileTheBarDecaysAboveFullScale) {
  mA.UpdatePeaks(kLoudness1_0, false, 1.5, 0, 0, 0, 0, 0);
  int n = 0;
  while (mA.mPeak[0].mLevel.Load() > 1.0) {
    mA.UpdatePeaks(kLoudness1_0, false, 0, 0, 0, 0, 0, 0);
    ++n;
  }
  // 1.5 x 10^-t = 1.0 gives t = log10(1.5) ≈ 0.176 s, the same tenfold-per-second fall as
  // PeakDecayMeter.
  EXPECT_NEAR(n / 48000.0, 0.176, 0.001);
}

// With the true-peak flag off, the call must leave the true-peak maxima untouched while the
// sample-peak bars still update.
TEST_F(EBUPeaks, TruePeakOffLeavesTheTruePeakMetersAlone) {
  mA.UpdatePeaks(kLoudness2_0, true, 0.5, 0.25, 0, 0, 0, 0);
  const double tp0 = mA.mTruePeak[0].mMax.Load();
  EXPECT_GE(tp0, 0.5);
  mA.UpdatePeaks(kLoudness2_0, false, 0.9, 0.9, 0, 0, 0, 0);
  EXPECT_EQ(mA.mTruePeak[0].mMax.Load(), tp0);
  EXPECT_EQ(mA.mPeak[0].mMax.Load(), 0.9);  // the bar shows the sample peak
  EXPECT_EQ(mA.mPeak[1].mLevel.Load(), 0.9);
}

// Configuration values -1 and 5 activate no channel. Both flag settings are fed, so peak and
// true-peak meters are checked under the same map.
TEST_F(EBUPeaks, ChannelMaps) {
  const struct {
    int cfg;
    int channels;
  } cases[] = {{kLoudness1_0, 1}, {kLoudness2_0, 2}, {kLoudness4_0, 4},
               {kLoudness4_1, 5}, {kLoudness5_1, 6}, {-1, 0}, {5, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cfg);
    mA.ResetPeaks();
    for (bool tp : {false, true}) mA.UpdatePeaks(c.cfg, tp, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5);
    for (int ch = 0; ch < 6; ++ch) {
      const bool active = ch < c.channels;
      EXPECT_EQ(mA.mPeak[ch].mMax.Load() > 0.0, active) << ch;
      EXPECT_EQ(mA.mTruePeak[ch].mMax.Load() > 0.0, active) << ch;
    }
  }
}

// A local analyzer initialised with true is used here; the fixture's instance is not.
TEST_F(EBUPeaks, NoReleaseFollowsTheInputAtOnce) {
  EBUAnalyzer a;
  a.Init(true, 48000.0);
  a.UpdatePeaks(kLoudness1_0, false, 0.8, 0, 0, 0, 0, 0);
  a.UpdatePeaks(kLoudness1_0, false, 0.1, 0, 0, 0, 0, 0);
  EXPECT_EQ(a.mPeak[0].mLevel.Load(), 0.1);
  EXPECT_EQ(a.mPeak[0].mMax.Load(), 0.8);
  a.Free();
}

// Non-finite values on some channels, with both flag settings and followed by ordinary input, must
// leave state that ResetPeaks clears completely.
TEST_F(EBUPeaks, NonFiniteInputIsHarmlessAndResetCleansUp) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (double bad : {nan, inf, -inf}) {
    for (bool tp : {false, true}) {
      mA.UpdatePeaks(kLoudness5_1, tp, bad, -bad, 0.5, bad, 0, bad);
      for (int n = 0; n < 100; ++n) mA.UpdatePeaks(kLoudness5_1, tp, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1);
    }
  }
  mA.ResetPeaks();
  for (int ch = 0; ch < 6; ++ch) {
    EXPECT_EQ(mA.mTruePeak[ch].mMax.Load(), 0.0);
    EXPECT_EQ(mA.mPeak[ch].mLevel.Load(), 0.0);
    EXPECT_EQ(mA.mPeak[ch].mMax.Load(), 0.0);
    EXPECT_EQ(mA.mClip[ch].mValue.Load(), 0.0);
  }
  // After the reset, a single 0.25 sample reads 0.25 as both the true-peak maximum and the bar
  // level.
  mA.UpdatePeaks(kLoudness5_1, true, 0.25, 0.25, 0.25, 0.25, 0.25, 0.25);
  EXPECT_EQ(mA.mTruePeak[0].mMax.Load(), 0.25);
  EXPECT_EQ(mA.mPeak[5].mLevel.Load(), 0.25);
}

}  // namespace
