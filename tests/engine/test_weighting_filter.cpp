// WeightingFilter: responses against the published table and the reference
// weighting curves, the rate classes, mode switching, and stability and
// silence at every supported rate.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "filter_response.h"
#include "signals.h"
#include "weighting_filter.h"

namespace {

using q5test::WeightingResponseDb;

WeightingFilter Made(uint32_t mode, double fs) {
  WeightingFilter w;
  w.Setup(mode, fs);
  return w;
}

// Gain in dB of WeightingFilter::Process for a sine at f: the sine's
// correlation with the output over whole periods after a settling time.
double MeasuredGainDb(const WeightingFilter& filter, double f, double fs) {
  WeightingFilter w = filter;  // measured from its state as given
  q5test::SineOscillator sine(f, fs);
  const int settle = static_cast<int>(0.3 * fs);
  for (int n = 0; n < settle; ++n) w.Process(sine.Next());
  const double periods = std::floor(0.2 * f) + 1.0;
  const int len = static_cast<int>(std::llround(periods * fs / f));
  double in2 = 0.0, out2 = 0.0;
  for (int n = 0; n < len; ++n) {
    const double x = sine.Next();
    const double y = w.Process(x);
    in2 += x * x;
    out2 += y * y;
  }
  return 10.0 * std::log10(out2 / in2);
}

TEST(WeightingFilter, ResponseTableAt48k) {
  const double freqs[12] = {31.5, 63, 125, 250, 500, 1000, 2000, 4000, 8000, 12500, 16000, 20000};
  const double table[7][12] = {
      {},
      {-8.46, -3.33, -1.40, -0.82, -0.63, 0.03, 2.40, 3.30, 3.37, 3.37, 3.37, 3.37},
      {-40.52, -26.27, -15.96, -8.62, -3.29, -0.03, 1.20, 1.01, -0.98, -4.04, -6.61, -9.28},
      {-17.34, -9.45, -4.16, -1.29, -0.23, 0.04, -0.04, -0.64, -2.74, -5.83, -8.39, -11.07},
      {-2.98, -0.83, -0.15, 0.03, 0.07, 0.04, -0.12, -0.74, -2.84, -5.93, -8.49, -11.17},
      {-35.68, -29.66, -23.71, -17.69, -11.69, -5.73, 0.05, 5.02, 5.66, -5.29, -17.20, -27.13},
      {-37.52, -23.27, -12.96, -5.62, -0.29, 2.97, 4.20, 4.01, 2.02, -1.04, -3.61, -6.28},
  };
  for (uint32_t mode = kWFilterBS1770; mode <= kWFilterLeqA3; ++mode) {
    const WeightingFilter at48 = Made(mode, 48000.0);
    const WeightingFilter at96 = Made(mode, 96000.0);
    for (int i = 0; i < 12; ++i) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << " at " << freqs[i] << " Hz");
      EXPECT_NEAR(WeightingResponseDb(at48, freqs[i], 48000.0), table[mode][i], 0.02);
      if (freqs[i] <= 12500.0) {
        EXPECT_NEAR(WeightingResponseDb(at96, freqs[i], 96000.0), table[mode][i], 0.2);
      }
    }
  }
}

// The sample loop (sections, oversampled slots, offsets, output gain) does
// what the designs promise.
TEST(WeightingFilter, ProcessFollowsTheDesignedResponse) {
  for (double fs : {48000.0, 96000.0}) {
    for (uint32_t mode = kWFilterBS1770; mode <= kWFilterLeqA3; ++mode) {
      const WeightingFilter w = Made(mode, fs);
      for (double f : {100.0, 1000.0, 10000.0}) {
        SCOPED_TRACE(testing::Message() << "mode " << mode << " fs " << fs << " f " << f);
        EXPECT_NEAR(MeasuredGainDb(w, f, fs), WeightingResponseDb(w, f, fs), 0.01);
      }
    }
  }
}

TEST(WeightingFilter, LeqAPlus3IsLeqARaisedBy3dB) {
  for (double fs : {44100.0, 48000.0, 96000.0, 192000.0}) {
    const WeightingFilter a = Made(kWFilterLeqA, fs);
    const WeightingFilter a3 = Made(kWFilterLeqA3, fs);
    for (double f = 20.0; f < 20000.0; f *= 1.5) {
      SCOPED_TRACE(testing::Message() << "fs " << fs << " f " << f);
      EXPECT_NEAR(WeightingResponseDb(a3, f, fs) - WeightingResponseDb(a, f, fs), 3.0, 1e-4);
    }
  }
}

// Deviation from the analytic curves within the bounds the designs claim
// (each bound as stated, to its last digit).
TEST(WeightingFilter, FollowsTheReferenceCurves) {
  struct Curve {
    uint32_t mode;
    double (*reference)(double);
    double from, to;
    double bound[3];     // 44.1/48, 88.2/96, 176.4/192 kHz
    double at10Hz;       // offset from the curve at 10 Hz
  };
  auto bs468 = [](double f) { return q5test::CurveBS468(f) - 5.6; };
  const Curve curves[] = {
      {kWFilterLeqA, q5test::CurveA, 63.0, 20000.0, {0.27, 0.27, 0.27}, -1.7},
      {kWFilterLeqB, q5test::CurveB, 25.0, 20000.0, {0.31, 0.31, 0.31}, 3.3},
      {kWFilterLeqC, q5test::CurveC, 20.0, 20000.0, {0.32, 0.32, 0.32}, 0.7},
      {kWFilterLeqM, bs468, 10.0, 12500.0, {0.35, 0.6, 0.9}, 0.0},
  };
  const double rates[] = {44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0};
  for (const Curve& c : curves) {
    for (int r = 0; r < 6; ++r) {
      const double fs = rates[r];
      const WeightingFilter w = Made(c.mode, fs);
      double worst = 0.0;
      for (double f = c.from; f <= c.to * 1.0001; f *= 1.005)
        worst = std::max(worst, std::fabs(WeightingResponseDb(w, f, fs) - c.reference(f)));
      SCOPED_TRACE(testing::Message() << "mode " << c.mode << " fs " << fs);
      EXPECT_LT(worst, c.bound[r / 2] + 0.005);
      if (c.mode != kWFilterLeqM) {
        EXPECT_NEAR(WeightingResponseDb(w, 10.0, fs) - c.reference(10.0), c.at10Hz, 0.05);
      }
    }
  }
}

TEST(WeightingFilter, RateClassesCompareTheRateAsARealNumber) {
  // Slot 4 (the upper shelf) carries each class's gain.
  struct Case {
    double fs, shelfDb;
  };
  const Case cases[] = {{44100.0, -1.2}, {44100.5, -1.0}, {48000.0, -1.0}, {48000.5, -3.0},
                        {96000.0, -3.0}, {192000.0, 2.0}, {192000.5, 0.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fs);
    const WeightingFilter w = Made(kWFilterLeqA, c.fs);
    BiquadSection expected;
    expected.Design(kBiquadHighShelf, c.fs / 2.0 - (0.083333 / 2.0) * c.fs, 0.5, c.shelfDb, c.fs);
    EXPECT_EQ(w.mSections[4].mB0, expected.mB0);
    EXPECT_EQ(w.mSections[4].mA1, expected.mA1);
  }
  // Leq(M): its output gain switches above 48 kHz; above 192 kHz it keeps
  // the 96..192 kHz design (+12 dB shelf at 30 kHz in slot 5).
  EXPECT_EQ(Made(kWFilterLeqM, 48000.0).mOutputGain, 2.0417379446695296);
  EXPECT_EQ(Made(kWFilterLeqM, 48000.5).mOutputGain, 2.0653801558105296);
  BiquadSection shelf;
  shelf.Design(kBiquadHighShelf, 30000.0, 0.7, 12.0, 384000.0);
  EXPECT_EQ(Made(kWFilterLeqM, 384000.0).mSections[5].mB0, shelf.mB0);
}

TEST(WeightingFilter, LowRatesDesignAtNyquistMinusOneHertz) {
  const WeightingFilter w = Made(kWFilterLeqA, 22050.0);
  BiquadSection expected;
  expected.Design(kBiquadLowPass2x, 11024.0, 0.48, 0.0, 22050.0);
  EXPECT_EQ(w.mSections[5].mB0, expected.mB0);
  EXPECT_EQ(w.mSections[5].mA1, expected.mA1);
  EXPECT_EQ(w.mSections[5].mA2, expected.mA2);
}

TEST(WeightingFilter, SwitchingModesKeepsOtherSlotsButRunsOnlyItsOwn) {
  const double fs = 48000.0;
  WeightingFilter w = Made(kWFilterLeqA, fs);
  const BiquadSection slot0 = w.mSections[0], slot2 = w.mSections[2];
  q5test::Noise noise(11);
  for (int n = 0; n < 1000; ++n) w.Process(noise.Next());

  w.Setup(kWFilterLeqB, fs);
  EXPECT_EQ(w.mSections[0].mB0, slot0.mB0);
  EXPECT_EQ(w.mSections[2].mA1, slot2.mA1);
  EXPECT_NE(w.mSections[0].mY1, 0.0) << "unused slots keep their state";
  // The cascade is B's own: a fresh B filter gives the same samples.
  WeightingFilter fresh = Made(kWFilterLeqB, fs);
  for (int n = 0; n < 1000; ++n) {
    const double x = noise.Next();
    ASSERT_EQ(w.Process(x), fresh.Process(x));
  }
  // Switching back re-designs A's slots from a cleared state.
  w.Setup(kWFilterLeqA, fs);
  EXPECT_EQ(w.mSections[0].mY1, 0.0);
  WeightingFilter freshA = Made(kWFilterLeqA, fs);
  for (int n = 0; n < 100; ++n) {
    const double x = noise.Next();
    ASSERT_EQ(w.Process(x), freshA.Process(x));
  }
}

TEST(WeightingFilter, OffPassesInputBitForBitOthersAddOffsets) {
  WeightingFilter off = Made(kWFilterOff, 48000.0);
  for (double x : {0.0, -0.0, 1e-300, 0.123456789, -1.0}) EXPECT_EQ(off.Process(x), x);
  for (uint32_t mode = kWFilterBS1770; mode <= kWFilterLeqA3; ++mode) {
    WeightingFilter w = Made(mode, 48000.0);
    const double y = w.Process(0.0);
    EXPECT_NE(y, 0.0) << "mode " << mode;
    EXPECT_LT(std::fabs(y), 1e-20) << "mode " << mode;
  }
  // Mode values outside the set pass the input through.
  WeightingFilter odd = Made(99, 48000.0);
  EXPECT_EQ(odd.Process(0.25), 0.25);
}

TEST(WeightingFilter, UnsupportedRatesLeaveTheFilterOff) {
  for (double fs : {0.0, -48000.0, 4000.0, std::nan(""), HUGE_VAL}) {
    WeightingFilter w = Made(kWFilterLeqM, fs);
    EXPECT_EQ(w.mMode, kWFilterOff) << fs;
    EXPECT_EQ(w.Process(0.5), 0.5) << fs;
  }
}

TEST(WeightingFilter, ResetClearsEveryStageButKeepsTheDesign) {
  for (uint32_t mode = kWFilterBS1770; mode <= kWFilterLeqA3; ++mode) {
    WeightingFilter used = Made(mode, 44100.0);
    q5test::Noise noise(5);
    for (int n = 0; n < 500; ++n) used.Process(noise.Next());
    used.Reset();
    WeightingFilter fresh = Made(mode, 44100.0);
    for (int n = 0; n < 200; ++n) {
      const double x = noise.Next();
      ASSERT_EQ(used.Process(x), fresh.Process(x)) << "mode " << mode;
    }
  }
}

bool Clean(double v) { return v == 0.0 || std::isnormal(v); }

bool StateClean(const WeightingFilter& w) {
  for (const BiquadSection& s : w.mSections)
    if (!Clean(s.mX1) || !Clean(s.mX2) || !Clean(s.mY1) || !Clean(s.mY2)) return false;
  for (const KWeightingBiquad* k : {&w.mKWeightShelf, &w.mKWeightHighPass})
    if (!Clean(k->mX1) || !Clean(k->mX2) || !Clean(k->mY1) || !Clean(k->mY2)) return false;
  return true;
}

// Full-scale noise, then silence: every mode at every rate comes back below
// -140 dB, and nothing along the way is subnormal or not finite. The
// Leq(M) shelves that low rates design just under Nyquist ring longest
// (about 2.5 s at 32 kHz and 3 s at 8 kHz).
TEST(WeightingFilter, StableAndSilentAfterLoudNoiseAtEveryRate) {
  const double rates[] = {8000.0,  16000.0, 22050.0,  32000.0,  44100.0,
                          48000.0, 88200.0, 96000.0, 176400.0, 192000.0, 384000.0};
  const double silentLevel = 1e-7;  // -140 dB
  for (double fs : rates) {
    for (uint32_t mode = kWFilterBS1770; mode <= kWFilterLeqA3; ++mode) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << " fs " << fs);
      WeightingFilter w = Made(mode, fs);
      q5test::Noise noise(mode * 977 + static_cast<uint64_t>(fs));
      const int loud = static_cast<int>(0.5 * fs);
      for (int n = 0; n < loud; ++n) {
        const double y = w.Process(noise.Next());
        ASSERT_TRUE(std::isfinite(y)) << "sample " << n;
      }
      // Silence until 0.2 s in a row stay below -140 dB, within 5 s.
      const int quietRun = static_cast<int>(0.2 * fs);
      const int limit = static_cast<int>(5.0 * fs);
      int quiet = 0, n = 0;
      for (; n < limit && quiet < quietRun; ++n) {
        const double y = w.Process(0.0);
        ASSERT_TRUE(Clean(y)) << "silence sample " << n << ": " << y;
        quiet = std::fabs(y) < silentLevel ? quiet + 1 : 0;
        if ((n & 255) == 0) {
          ASSERT_TRUE(StateClean(w)) << "silence sample " << n;
        }
      }
      EXPECT_EQ(quiet, quietRun) << "still above -140 dB after 5 s of silence";
      EXPECT_TRUE(StateClean(w));
    }
  }
}

}  // namespace

bool SameBits(double a, double b) { return a == b ? std::signbit(a) == std::signbit(b) : (std::isnan(a) && std::isnan(b)); }

bool SameState(const WeightingFilter& a, const WeightingFilter& b) {
  for (int s = 0; s < WeightingFilter::kNumSections; ++s) {
    const BiquadSection &p = a.mSections[s], &q = b.mSections[s];
    if (!SameBits(p.mX1, q.mX1) || !SameBits(p.mX2, q.mX2) || !SameBits(p.mY1, q.mY1) || !SameBits(p.mY2, q.mY2))
      return false;
  }
  return true;
}

// The AVX cascade (where the processor has one) and the portable one give
// the same samples and leave the same state, bit for bit, for every mode
// and rate class, over loud noise, silence and a non-finite burst, and when
// a slot has been re-designed with another type than its mode gives it.
TEST(WeightingFilter, WideAndPortableCascadesAgreeBitForBit) {
  struct Case {
    uint32_t mode;
    double fs;
    int redesignSlot;  // -1: as set up
    uint32_t type;
  };
  const Case cases[] = {
      {kWFilterLeqA, 44100.0, -1, 0},  {kWFilterLeqA, 48000.0, -1, 0},  {kWFilterLeqA3, 96000.0, -1, 0},
      {kWFilterLeqB, 48000.0, -1, 0},  {kWFilterLeqC, 192000.0, -1, 0}, {kWFilterLeqM, 48000.0, -1, 0},
      {kWFilterLeqM, 96000.0, -1, 0},  {kWFilterLeqM, 384000.0, -1, 0}, {kWFilterLeqM, 32000.0, -1, 0},
      {kWFilterLeqA, 48000.0, 5, kBiquadLowPass},                       {kWFilterLeqA, 48000.0, 0, kBiquadLowPass2x},
      {kWFilterLeqM, 48000.0, 2, kBiquadHighPass},                      {kWFilterLeqB, 48000.0, 3, 99},
  };
  for (const Case& c : cases) {
    WeightingFilter portable = Made(c.mode, c.fs);
    if (c.redesignSlot >= 0) portable.mSections[c.redesignSlot].Design(c.type, 5000.0, 0.7, 3.0, c.fs);
    WeightingFilter wide = portable;
    q5test::Noise noise(23);
    for (int n = 0; n < 30000; ++n) {
      double x = n < 12000 ? noise.Next() : n < 20000 ? 0.0 : 1e-3 * noise.Next();
      if (n >= 25000 && n < 25003) x = n == 25001 ? HUGE_VAL : std::nan("");
      const double a = portable.ProcessWith(x, false);
      const double b = wide.ProcessWith(x, true);
      ASSERT_TRUE(SameBits(a, b)) << "mode " << c.mode << " at " << c.fs << " Hz, sample " << n << ": " << a
                                  << " vs " << b;
      if (n % 997 == 0 || n == 12000) {
        ASSERT_TRUE(SameState(portable, wide)) << "mode " << c.mode << ", sample " << n;
      }
    }
  }
}
