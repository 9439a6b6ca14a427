// Loudness building blocks: window geometry and filling, the gated integrator
// (gates, wrap, equality with a plain re-evaluation of the whole store) and
// the loudness range (percentiles, gates, clamping, wrap, equality with a
// plain sorted-list evaluation).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "ebu_analyzer.h"
#include "loudness_blocks.h"
#include "loudness_math.h"
#include "signals.h"

namespace {

// Energy of a loudness value (the inverse of LoudnessFromEnergy).
double E(double lufs) { return std::exp((lufs + 0.691) / kLoudnessLogFactor); }

// ---------------------------------------------------------------------------
// Plain formulations: every evaluation walks the whole store, taking the
// logarithm of every block and building the sorted list of levels.

struct PlainIntegrator {
  // The ring holds every stored energy. cap is the capacity and count is the next write slot.
  std::vector<double> blocks;
  int cap, count = 0;
  bool wrapped = false;
  double sum = 0, absGate, relGate, value;
  PlainIntegrator(int capacity, double a, double r, double init)
      : blocks(capacity, 0.0), cap(capacity), absGate(a), relGate(r), value(init) {}
  // A block is stored only if its loudness is at or above absGate. The value is re-evaluated on
  // every call, whether the block was stored or not.
  void Add(double e) {
    if (LoudnessFromEnergy(e) >= absGate) {
      // Once wrapped, the slot about to be overwritten holds the oldest block, so its energy
      // leaves the sum.
      if (wrapped) sum -= blocks[count];
      // Clamping stops a sum that rounding has driven below zero from reaching the logarithm.
      if (sum < 0) sum = 0;
      sum += e;
      blocks[count++] = e;
    }
    // Before the wrap only the first count slots are valid.
    const int n = wrapped ? cap : count;
    if (n > 0) {
      // The relative threshold is the loudness of the mean energy of all stored blocks, plus
      // relGate (negative).
      const double t = LoudnessFromEnergy(sum / n) + relGate;
      double s = 0;
      int c = 0;
      for (int i = 0; i < n; ++i) {
        if (LoudnessFromEnergy(blocks[i]) >= t) s += blocks[i], ++c;
      }
      // If no block passes, the value is -144.
      value = c ? LoudnessFromEnergy(s / c) : -144.0;
    }
    // The write index resets after the last slot, so count reads 0 just after a wrap.
    if (count >= cap) count = 0, wrapped = true;
  }
};

// This is a histogram of 1001 bins, 0.1 LU wide, counted from absGate. binIndex remembers each
// block's bin so that it can be removed when the ring wraps.
struct PlainRange {
  std::vector<int> binIndex;
  std::vector<int> hist = std::vector<int>(1001, 0);
  int cap, count = 0;
  bool wrapped = false;
  double absGate, relGate, low, high, range = -144, energySum = 0;
  PlainRange(int capacity, double a, double r, double lo, double hi)
      : binIndex(capacity, 0), cap(capacity), absGate(a), relGate(r), low(lo), high(hi) {}
  double BinEnergy(int b) const {
    const double lb = b / 10.0 + absGate;
    // A bin's energy is that of its lower edge, and levels at or below -144 count as zero energy.
    return lb <= -144 ? 0.0 : std::exp((lb + 0.691) / 4.342944819);
  }
  void Add(double e) {
    double l = LoudnessFromEnergy(e);
    if (l < absGate) return;
    const bool wrappedBefore = wrapped;
    if (wrapped) {
      // The oldest block's bin energy and count are removed before its slot is reused.
      energySum -= BinEnergy(binIndex[count]);
      hist[binIndex[count]]--;
    }
    // Clamping to [-70, 30] keeps the bin inside 0..1000 when absGate is -70.
    l = std::clamp(l, -70.0, 30.0);
    // Truncation places -23.05 in bin 469, the bin of -23.1, not the nearest bin.
    const int b = static_cast<int>((l - absGate) * 10);
    energySum += BinEnergy(b);
    binIndex[count] = b;
    hist[b]++;
    count++;
    const int n = wrappedBefore ? cap : count;
    // The threshold comes from bin energies rather than the exact block energies.
    const double t = LoudnessFromEnergy(energySum / n) + relGate;
    std::vector<double> levels;
    for (int i = 0; i <= 1000; ++i) {
      const double level = i / 10.0 + absGate;
      // A relGate below -140 turns the relative gate off.
      if (hist[i] > 0 && (relGate < -140 || level >= t)) levels.insert(levels.end(), hist[i], level);
    }
    const size_t k = levels.size();
    // Percentile positions are rounded to the nearest index. For 201 levels, low 10 gives
    // floor(20.5) = 20 and high 95 gives floor(190.5) = 190.
    const size_t lo = static_cast<size_t>(std::floor((k - 1) * low / 100 + 0.5));
    const size_t hi = static_cast<size_t>(std::floor((k - 1) * high / 100 + 0.5));
    // The spread is never negative and is rounded to 0.1 LU.
    range = RoundToTenth(std::max(0.0, levels[hi] - levels[lo]));
    // After the wrap, every later evaluation uses the full capacity.
    if (count == cap) wrapped = true, count = 0;
  }
};

// ---------------------------------------------------------------------------
// LoudnessWindow

TEST(LoudnessWindow, GeometryPerSampleRate) {
  // Each case gives the window length and the hop it must produce, in samples.
  const struct {
    double fs, ms, overlap;
    int length, hop;
  } cases[] = {
      {48000, 400, 0.75, 19200, 4800},
      {48000, 3000, 1 - 100.0 / 3000, 144000, 4799},
      {44100, 400, 0.75, 17640, 4410},
      {44100, 3000, 1 - 100.0 / 3000, 132300, 4409},
      {96000, 3000, 1 - 100.0 / 3000, 288000, 9599},
      {32000, 400, 0.75, 12800, 3200},
      {48000, 1000, 1 - 100.0 / 1000, 48000, 4799},
      {48000, 10000, 1 - 100.0 / 10000, 480000, 4800},
      {48000, 50, 1 - 100.0 / 50, 2400, 4800},  // shorter than a hop
  };
  // For 3000 ms at 48 kHz, 1 - (1 - 100/3000) lands just under 1/30 in double arithmetic. 144000
  // times it therefore truncates to 4799, not 4800, and 1000 ms gives 4799 the same way.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fs << " Hz, " << c.ms << " ms");
    LoudnessWindow w;
    w.Init(c.ms, c.overlap, c.fs);
    EXPECT_EQ(w.mLength, c.length);
    EXPECT_EQ(w.mHop, c.hop);
  }
  // A length below one sample still makes a usable window.
  LoudnessWindow tiny;
  // 0.001 ms at 48 kHz is 0.048 samples, raised to 1.
  tiny.Init(0.001, 0.0, 48000);
  EXPECT_EQ(tiny.mLength, 1);
  tiny.Add(1.0);
  EXPECT_EQ(tiny.mBlockEnergy.Load(), 1.0);
}

TEST(LoudnessWindow, FillsFromSilenceAndSamplesItsMaximumAtHops) {
  LoudnessWindow w;
  w.Init(400, 0.75, 48000);  // 19200 samples, hop 4800
  for (int n = 1; n <= 19200; ++n) {
    w.AddChannels(kLoudness1_0, 1.0, 0, 0, 0, 0, 0);
    // The block energy is the mean over the full length, with unfilled slots counted as zero, so
    // it rises as n / 19200.
    ASSERT_DOUBLE_EQ(w.mBlockEnergy.Load(), n / 19200.0) << n;
    // While filling the maximum follows; on the sample that fills the ring
    // (a hop) it takes the previous sample's value.
    ASSERT_DOUBLE_EQ(w.mMaxEnergy.Load(), std::min(n, 19199) / 19200.0) << n;
    // A block exists from the first hop, at 4800 samples, on.
    ASSERT_EQ(w.mHasBlock.Load(), n >= 4800 ? 1 : 0) << n;
  }
  EXPECT_EQ(w.mFull, 1);
  const double filledMax = 19199 / 19200.0;
  // Louder now (energy 4 per sample): the maximum takes the previous
  // sample's block energy, and only at hops.
  for (int n = 1; n <= 4800; ++n) {
    // An amplitude of 2.0 gives energy 4 per sample, so each new sample raises the mean by 3 /
    // 19200.
    w.AddChannels(kLoudness1_0, 2.0, 0, 0, 0, 0, 0);
    ASSERT_NEAR(w.mBlockEnergy.Load(), 1.0 + 3.0 * n / 19200.0, 1e-12) << n;
    if (n < 4800) {
      ASSERT_EQ(w.mMaxEnergy.Load(), filledMax) << n;
    }
  }
  EXPECT_EQ(w.mHopReady, 1);
  // At the hop, the maximum takes the energy of sample 4799 of this stretch, not 4800.
  EXPECT_NEAR(w.mMaxEnergy.Load(), 1.0 + 3.0 * 4799 / 19200.0, 1e-12);

  // Reset clears the energies and flags but keeps the geometry.
  w.Reset();
  EXPECT_EQ(w.mBlockEnergy.Load(), 0.0);
  EXPECT_EQ(w.mHasBlock.Load(), 0);
  EXPECT_EQ(w.mLength, 19200);
}

// The weights expected for channels 3 to 6 are 1.41 for surrounds and 0 for an LFE. An unknown
// configuration (9) weights every channel 1.
TEST(LoudnessWindow, ChannelWeights) {
  const struct {
    int cfg;
    double w3, w4, w5, w6;
  } cases[] = {{kLoudness1_0, 1, 1, 1, 1},       {kLoudness2_0, 1, 1, 1, 1},
               {kLoudness4_0, 1.41, 1.41, 1, 1}, {kLoudness4_1, 1.41, 1.41, 0, 1},
               {kLoudness5_1, 1, 0, 1.41, 1.41}, {9, 1, 1, 1, 1}};
  for (const auto& c : cases) {
    const double x[6] = {0.5, 0.25, 0.125, 0.0625, 0.03125, 0.015625};
    LoudnessWindow w;
    // One sample has been added, so the block energy is the weighted sum over mLength.
    w.Init(1000, 0.9, 1000);  // one sample long
    w.AddChannels(c.cfg, x[0], x[1], x[2], x[3], x[4], x[5]);
    const double expected = x[0] * x[0] + x[1] * x[1] + c.w3 * x[2] * x[2] + c.w4 * x[3] * x[3] +
                            c.w5 * x[4] * x[4] + c.w6 * x[5] * x[5];
    EXPECT_NEAR(w.mBlockEnergy.Load(), expected / w.mLength, 1e-15) << c.cfg;
  }
}

TEST(LoudnessWindow, SummedVariantChangesOnlyAtHops) {
  LoudnessWindow w;
  w.Init(400, 0.75, 48000);
  for (int n = 1; n <= 30000; ++n) {
    w.Add(1.0);
    // A hop publishes the sum of all samples so far over 19200, capped at 1 once the window is
    // full. Before the first hop it reads 0.
    const double expected = n < 4800 ? 0.0 : std::min(19200, n / 4800 * 4800) / 19200.0;
    ASSERT_DOUBLE_EQ(w.mBlockEnergy.Load(), expected) << n;
  }
  EXPECT_EQ(w.mMaxEnergy.Load(), 1.0);
}

// ---------------------------------------------------------------------------
// GatedIntegrator

// Loud, uneven energies leave a rounding residue in a running sum; once a
// whole window of silence has passed both variants must read exactly zero.
TEST(LoudnessWindow, SilenceAfterLoudMaterialReadsExactlyZero) {
  for (int variant = 0; variant < 2; ++variant) {
    SCOPED_TRACE(variant == 0 ? "frame energy" : "summed energy");
    LoudnessWindow w;
    w.Init(400.0, 0.75, 48000.0);
    uint32_t seed = 12345;
    // Variant 0 feeds frame energies and variant 1 uses the summed path.
    auto add = [&](double z) { variant == 0 ? w.AddFrameEnergy(z) : w.Add(z); };
    for (int i = 0; i < 10 * w.mLength; ++i) {
      seed = seed * 1664525u + 1013904223u;
      // The top 24 bits give a mantissa in [0, 1). The low 3 bits pick a scale from 10^-3 to 10^4,
      // so the energies differ widely.
      add(std::ldexp(double(seed >> 8), -24) * std::pow(10.0, (seed & 7) - 3.0));
    }
    // Two full lengths of silence follow.
    for (int i = 0; i < 2 * w.mLength; ++i) add(0.0);
    EXPECT_EQ(w.mBlockEnergy.Load(), 0.0);
    EXPECT_EQ(LoudnessFromEnergy(w.mBlockEnergy.Load()), -144.0);
  }
}

TEST(GatedIntegrator, AbsoluteGateIsInclusive) {
  // Energies whose loudness is -70.00 exactly or just above, and -70.01.
  double atGate = E(-70.0);
  while (LoudnessFromEnergy(atGate) < -70.0) atGate = std::nextafter(atGate, 1.0);
  GatedIntegrator g;
  // The arguments are capacity, absolute gate, relative gate, and the value shown while nothing is
  // stored.
  g.Init(36000, -70, -10, -141);
  g.Add(E(-70.01));
  EXPECT_EQ(g.mCount.Load(), 0);
  EXPECT_EQ(g.mIntegratedDb.Load(), -141.0);
  g.Add(atGate);
  EXPECT_EQ(g.mCount.Load(), 1);
  EXPECT_NEAR(g.mIntegratedDb.Load(), -70.0, 1e-9);
  // A block below the gate is not stored, yet the call re-evaluates the value.
  g.Add(E(-70.01));  // re-evaluated, not stored
  EXPECT_EQ(g.mCount.Load(), 1);
  EXPECT_NEAR(g.mIntegratedDb.Load(), -70.0, 1e-9);
}

TEST(GatedIntegrator, RelativeGateDropsQuietBlocks) {
  GatedIntegrator g;
  g.Init(36000, -70, -10, -141);
  g.Add(E(-20));
  g.Add(E(-40));
  // Ungated mean about -23.0, threshold about -33.0: only -20 remains.
  EXPECT_NEAR(LoudnessFromEnergy(g.mSum / 2), -23.0, 0.05);
  EXPECT_NEAR(g.mIntegratedDb.Load(), -20.0, 1e-9);
}

TEST(GatedIntegrator, RingKeepsTheLast36000Blocks) {
  GatedIntegrator g;
  g.Init(36000, -70, -10, -141);
  for (int i = 0; i < 36000; ++i) g.Add(E(-30));
  // Exactly capacity blocks wrap the ring, and the write index returns to 0.
  EXPECT_EQ(g.mCount.Load(), 0);
  EXPECT_EQ(g.mWrapped.Load(), 1);
  EXPECT_NEAR(g.mIntegratedDb.Load(), -30.0, 1e-9);
  // The new block's energy replaces the first block's in the running sum.
  g.Add(E(-20));  // replaces the first block
  EXPECT_EQ(g.mCount.Load(), 1);
  const double expected = LoudnessFromEnergy((35999 * E(-30) + E(-20)) / 36000);
  EXPECT_NEAR(g.mIntegratedDb.Load(), expected, 1e-9);
  g.Reset();
  EXPECT_EQ(g.mIntegratedDb.Load(), -141.0);
  EXPECT_EQ(g.mCount.Load(), 0);
  EXPECT_EQ(g.mWrapped.Load(), 0);
}

TEST(GatedIntegrator, EqualsThePlainEvaluation) {
  // Small capacity so that the ring wraps several times.
  GatedIntegrator g;
  // 3000 blocks into 700 slots wrap the ring four times. Levels below -70 exercise the absolute
  // gate.
  g.Init(700, -70, -10, -141);
  PlainIntegrator p(700, -70, -10, -141);
  q5test::Noise noise(7);
  for (int i = 0; i < 3000; ++i) {
    const double l = -45.0 + 40.0 * noise.Next();  // -85 .. -5 LUFS
    g.Add(E(l));
    p.Add(E(l));
    ASSERT_NEAR(g.mIntegratedDb.Load(), p.value, 1e-9) << i;
    // The write index must advance only for stored blocks, as in the plain version.
    ASSERT_EQ(g.mCount.Load(), p.count) << i;
  }
}

TEST(LeqIntegrator, UngatedKeepsEveryBlock) {
  LeqIntegrator q;
  // Gates at -144 store every block, including zero energy.
  q.Init(36000, -144, -144, -144);
  EXPECT_EQ(q.mIntegratedDb.Load(), -144.0);
  q.Add(0.0);  // silence is stored too
  EXPECT_EQ(q.mCount.Load(), 1);
  q.Add(E(-20));
  // The zero block counts in the mean, halving the energy of -20.
  EXPECT_NEAR(q.mIntegratedDb.Load(), LoudnessFromEnergy(E(-20) / 2), 1e-9);
  q.Reset();
  EXPECT_EQ(q.mIntegratedDb.Load(), -144.0);
}

// ---------------------------------------------------------------------------
// LoudnessRange

class Range : public ::testing::Test {
 protected:
  // The arguments are capacity, absolute gate -70, relative gate -20, and the 10th and 95th
  // percentiles.
  void SetUp() override { r.Init(36000, -70, -20, 10, 95); }
  LoudnessRange r;
};

TEST_F(Range, SpreadBetweenPercentiles) {
  // Short-term values evenly from -30 to -10 LUFS (mid-bin, so that each
  // falls into its own 0.1 dB bin): 95th minus 10th percentile.
  for (int i = 0; i <= 200; ++i) r.Add(E(-30.0 + 0.1 * i + 0.05));
  // The 201 levels give indices 20 and 190 (see PlainRange), which are 170 bins, or 17.0 LU,
  // apart.
  EXPECT_EQ(r.mRange.Load(), 17.0);
}

TEST_F(Range, SingleBlockAndNothingBelowTheGate) {
  // Before any stored block the range reads -144.
  EXPECT_EQ(r.mRange.Load(), -144.0);
  r.Add(E(-75));
  EXPECT_EQ(r.mCount.Load(), 0);
  EXPECT_EQ(r.mRange.Load(), -144.0);
  r.Add(E(-23));
  EXPECT_EQ(r.mCount.Load(), 1);
  EXPECT_EQ(r.mRange.Load(), 0.0);
}

TEST_F(Range, LoudValuesCountAtTheTopBin) {
  r.Add(E(35));
  EXPECT_EQ(r.mHistogram[1000], 1);
  EXPECT_EQ(r.mBinIndex[0], 1000);
  // (-23.05 + 70) x 10 = 469.5 truncates to 469.
  r.Add(E(-23.05));  // truncation: the bin of -23.1
  EXPECT_EQ(r.mBinIndex[1], 469);
}

// In pairs of -59.95 and -19.95, the mean lies near -23, so the -20 relative gate puts the
// threshold near -43.
TEST_F(Range, RelativeGateOnAndOff) {
  LoudnessRange open;
  open.Init(36000, -70, -144, 10, 95);
  for (int i = 0; i < 10; ++i) {
    for (LoudnessRange* u : {&r, &open}) {
      u->Add(E(-59.95));
      u->Add(E(-19.95));
    }
  }
  EXPECT_EQ(r.mRange.Load(), 0.0);    // the -60 values fall below the relative gate
  EXPECT_EQ(open.mRange.Load(), 40.0);  // every stored level counts
}

// Levels from -90 to +40 hit both the absolute gate and the +30 clamp. 1500 blocks into 300 slots
// wrap the ring.
TEST_F(Range, EqualsThePlainEvaluation) {
  for (double rel : {-20.0, -144.0}) {
    SCOPED_TRACE(rel);
    LoudnessRange u;
    u.Init(300, -70, rel, 10, 95);
    PlainRange p(300, -70, rel, 10, 95);
    q5test::Noise noise(11);
    for (int i = 0; i < 1500; ++i) {
      const double l = -25.0 + 65.0 * noise.Next();  // -90 .. +40 LUFS
      u.Add(E(l));
      p.Add(E(l));
      ASSERT_EQ(u.mRange.Load(), p.range) << i;
      // The energy sums must match exactly, so the bin energies have to be added and removed in
      // the same order as in the plain version.
      ASSERT_EQ(u.mEnergySum, p.energySum) << i;
      ASSERT_EQ(u.mCount.Load(), p.count) << i;
    }
    EXPECT_TRUE(u.mWrapped.Load());
  }
}

// ---------------------------------------------------------------------------
// Robustness

TEST(LoudnessBlocks, NonFiniteValuesAreHarmlessAndResetCleansUp) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  LoudnessWindow w;
  w.Init(400, 0.75, 48000);
  GatedIntegrator g;
  g.Init(100, -70, -10, -141);
  LoudnessRange r;
  r.Init(100, -70, -20, 10, 95);
  // -1.0 is tried as well as the non-finite values, since a negative energy has no logarithm.
  for (double bad : {nan, inf, -inf, -1.0}) {
    for (int i = 0; i < 300; ++i) {
      w.Add(i % 7 ? 0.01 : bad);
      w.AddChannels(kLoudness5_1, bad, 0.1, 0.1, 0.1, bad, 0.1);
      g.Add(i % 3 ? E(-20) : bad);
      r.Add(i % 3 ? E(-20) : bad);
    }
  }
  w.Reset();
  g.Reset();
  r.Reset();
  // 20000 samples fill the 19200-sample window, so the block energy reads the steady 0.01.
  for (int i = 0; i < 20000; ++i) w.Add(0.01);
  g.Add(E(-20));
  r.Add(E(-20));
  EXPECT_NEAR(w.mBlockEnergy.Load(), 0.01, 1e-12);
  EXPECT_NEAR(g.mIntegratedDb.Load(), -20.0, 1e-9);
  EXPECT_EQ(r.mRange.Load(), 0.0);
  EXPECT_EQ(r.mCount.Load(), 1);
}

}  // namespace
