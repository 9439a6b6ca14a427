// K-weighting sections: designed coefficients against the published 48 kHz
// table and other rates, the pair's gain over frequency, silence handling,
// and the loudness of a 997 Hz reference tone.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "ebu_analyzer.h"
#include "kweighting.h"
#include "loudness_math.h"
#include "signals.h"

namespace {

TEST(KWeighting, CoefficientsAt48kMatchThePublishedTable) {
  KWeightingBiquad shelf, hp;
  shelf.Setup(48000.0, kKWeightingShelf);
  hp.Setup(48000.0, kKWeightingHighPass);
  // ITU-R BS.1770, the coefficient table for 48 kHz.
  EXPECT_NEAR(shelf.mB0, 1.53512485958697, 1e-12);
  EXPECT_NEAR(shelf.mB1, -2.69169618940638, 1e-12);
  EXPECT_NEAR(shelf.mB2, 1.19839281085285, 1e-12);
  EXPECT_NEAR(shelf.mA1, -1.69065929318241, 1e-12);
  EXPECT_NEAR(shelf.mA2, 0.73248077421585, 1e-12);
  EXPECT_NEAR(hp.mB0, 1.0, 1e-12);
  EXPECT_NEAR(hp.mB1, -2.0, 1e-12);
  EXPECT_NEAR(hp.mB2, 1.0, 1e-12);
  EXPECT_NEAR(hp.mA1, -1.99004745483398, 1e-12);
  EXPECT_NEAR(hp.mA2, 0.99007225036621, 1e-12);
  // The full design, to the last digits.
  EXPECT_NEAR(shelf.mB0, 1.5351248595869735, 1e-15);
  EXPECT_NEAR(shelf.mA1, -1.6906592931824103, 1e-15);
  EXPECT_NEAR(hp.mA2, 0.9900722503662099, 1e-15);
  EXPECT_EQ(shelf.mDivisor, 1.0);
}

TEST(KWeighting, CoefficientsFollowTheSampleRate) {
  const struct {
    double fs, b0, a1;
  } cases[] = {{44100.0, 1.5308412300503516, -1.6636551132560207},
               {96000.0, 1.5597142289758008, -1.844609469890109}};
  for (const auto& c : cases) {
    KWeightingBiquad shelf;
    shelf.Setup(c.fs, kKWeightingShelf);
    EXPECT_NEAR(shelf.mB0, c.b0, 1e-14) << c.fs;
    EXPECT_NEAR(shelf.mA1, c.a1, 1e-14) << c.fs;
  }
}

TEST(KWeighting, SetupByParametersEqualsSetupByConstants) {
  for (const KWeightingConstants* k : {&kKWeightingShelf, &kKWeightingHighPass}) {
    KWeightingBiquad a, b;
    a.Setup(44100.0, *k);
    b.Setup(44100.0, k->frequency, k->bandGain, k->lowGain, k->highGain, k->q);
    EXPECT_EQ(a.mB0, b.mB0);
    EXPECT_EQ(a.mB1, b.mB1);
    EXPECT_EQ(a.mB2, b.mB2);
    EXPECT_EQ(a.mA1, b.mA1);
    EXPECT_EQ(a.mA2, b.mA2);
    EXPECT_EQ(b.mFrequency, k->frequency);
    EXPECT_EQ(b.mQ, k->q);
  }
}

// Gain of the shelf + high-pass pair for a steady sine, in dB.
double PairGainDb(double fs, double freq) {
  KWeightingBiquad shelf, hp;
  shelf.Setup(fs, kKWeightingShelf);
  hp.Setup(fs, kKWeightingHighPass);
  q5test::SineOscillator osc(freq, fs);
  const int settle = static_cast<int>(fs);  // the 38 Hz high-pass settles within a second
  const int periods = static_cast<int>(std::ceil(freq * 0.5));
  const int measure = static_cast<int>(std::lround(periods * fs / freq));
  double in = 0.0, out = 0.0;
  for (int n = 0; n < settle + measure; ++n) {
    const double x = osc.Next();
    const double y = hp.Process(shelf.Process(x));
    if (n >= settle) {
      in += x * x;
      out += y * y;
    }
  }
  return 10.0 * std::log10(out / in);
}

TEST(KWeighting, PairGainOverFrequency) {
  const struct {
    double freq, gainDb, tolerance;
  } cases[] = {{997.0, 0.691, 0.002}, {1000.0, 0.698, 0.002}, {10000.0, 4.04, 0.01},
               {20.0, -13.28, 0.01}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.freq);
    const double g48 = PairGainDb(48000.0, c.freq);
    EXPECT_NEAR(g48, c.gainDb, c.tolerance);
    EXPECT_NEAR(PairGainDb(44100.0, c.freq), g48, 0.01);
    EXPECT_NEAR(PairGainDb(96000.0, c.freq), g48, 0.01);
  }
}

TEST(KWeighting, SilenceNeverBecomesSubnormal) {
  KWeightingBiquad shelf, hp;
  shelf.Setup(48000.0, kKWeightingShelf);
  hp.Setup(48000.0, kKWeightingHighPass);
  shelf.Process(1.0);  // ring down from an impulse
  double y = 0.0;
  for (int n = 0; n < 10 * 48000; ++n) {
    y = hp.Process(shelf.Process(0.0));
    ASSERT_NE(std::fpclassify(y), FP_SUBNORMAL) << n;
  }
  EXPECT_NE(y, 0.0);
  EXPECT_LT(std::fabs(y), 1e-20);
}

TEST(KWeighting, ResetClearsTheStateAndKeepsTheDesign) {
  KWeightingBiquad s;
  s.Setup(48000.0, kKWeightingShelf);
  for (int n = 0; n < 100; ++n) s.Process(0.3 * n);
  const double b0 = s.mB0;
  s.Reset();
  EXPECT_EQ(s.mB0, b0);
  EXPECT_EQ(s.Process(0.5), b0 * (0.5 + 1e-25) + 1e-25);
  EXPECT_EQ(s.mLastOutput, s.mY1);
  s.Reset();
  EXPECT_EQ(s.ProcessWithOffset(0.5, 1e-24), b0 * (0.5 + 1e-24) + 1e-24);
}

// A 997 Hz sine in channel 1 reads its level minus 3.01 dB (a sine's mean
// square is half its peak squared): 0 dBFS -> -3.01 LKFS, -20 dBFS -> -23.0.
TEST(KWeighting, ReferenceToneLoudness) {
  for (double dbfs : {0.0, -20.0}) {
    SCOPED_TRACE(dbfs);
    EBUAnalyzer a;
    a.Init(false, 48000.0);
    q5test::SineOscillator osc(997.0, 48000.0);
    const double amp = q5test::AmplitudeFromDb(dbfs);
    for (int n = 0; n < 48000; ++n) a.UpdateLoudness(kLoudness1_0, true, false, amp * osc.Next(), 0, 0, 0, 0, 0);
    EXPECT_NEAR(LoudnessFromEnergy(a.mMomentary.mBlockEnergy), dbfs - 3.01, 0.01);
    a.Free();
  }
}

}  // namespace
