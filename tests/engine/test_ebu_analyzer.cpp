// EBU analyzer behaviour: readouts of steady tones, channel weights, the
// first momentary blocks, when "LRA" starts, freezing while not integrating,
// resets, non-finite input, and that processing never allocates.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>

#include "ebu_analyzer.h"
#include "loudness_math.h"
#include "signals.h"

// Counts every allocation of this test program while armed. (GCC cannot see
// that the replaced operator new below is the malloc these deletes free.)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
std::atomic<bool> gCountAllocations{false};
std::atomic<long> gAllocations{0};
}  // namespace

void* operator new(std::size_t size) {
  if (gCountAllocations.load(std::memory_order_relaxed)) gAllocations.fetch_add(1);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

class EBU : public ::testing::Test {
 protected:
  void SetUp() override { a->Init(false, kFs); }
  void TearDown() override { a->Free(); }

  // Feeds n samples of a 997 Hz sine at the given peak level to the channels
  // whose gain is non-zero.
  void Tone(double dbfs, int64_t n, int cfg, const double (&gains)[6]) {
    const double amp = q5test::AmplitudeFromDb(dbfs);
    for (int64_t i = 0; i < n; ++i) {
      const double x = amp * mOsc.Next();
      a->UpdateLoudness(cfg, true, false, gains[0] * x, gains[1] * x, gains[2] * x, gains[3] * x,
                        gains[4] * x, gains[5] * x);
    }
  }

  static constexpr double kFs = 48000.0;
  static constexpr double kStereo[6] = {1, 1, 0, 0, 0, 0};
  static constexpr double kFirst[6] = {1, 0, 0, 0, 0, 0};
  std::unique_ptr<EBUAnalyzer> a = std::make_unique<EBUAnalyzer>();
  q5test::SineOscillator mOsc{997.0, kFs};
};

TEST_F(EBU, SteadyToneReadouts) {
  EXPECT_FALSE(a->HasIntegratedLoudness());
  EXPECT_FALSE(a->HasLoudnessRange());
  Tone(-23.0, 20 * 48000, kLoudness2_0, kStereo);
  EXPECT_EQ(a->MomentaryLoudness(), -23.0);
  EXPECT_EQ(a->ShortTermLoudness(), -23.0);
  EXPECT_EQ(a->MomentaryMaxLoudness(), -23.0);
  EXPECT_EQ(a->ShortTermMaxLoudness(), -23.0);
  EXPECT_TRUE(a->HasIntegratedLoudness());
  EXPECT_EQ(a->IntegratedLoudness(), -23.0);
  EXPECT_TRUE(a->HasLoudnessRange());
  EXPECT_EQ(a->LoudnessRangeLU(), 0.0);
  // After 20 s the three partial blocks at the start still pull "IL" down by
  // about 0.03 dB.
  EXPECT_NEAR(a->mIntegrated.mIntegratedDb.Load(), LoudnessFromEnergy(a->mShortTerm.mBlockEnergy) - 0.03,
              0.01);

  a->ResetLoudness();
  Tone(-20.0, 5 * 48000, kLoudness1_0, kFirst);
  EXPECT_EQ(a->MomentaryLoudness(), -23.0);
  EXPECT_EQ(a->ShortTermLoudness(), -23.0);
}

TEST_F(EBU, FiveOneChannelWeights) {
  // Channel 4 is the LFE: it weighs nothing.
  Tone(-10.0, 48000, kLoudness5_1, {0, 0, 0, 1, 0, 0});
  EXPECT_EQ(a->MomentaryLoudness(), -144.0);
  EXPECT_FALSE(a->HasIntegratedLoudness());

  a->ResetLoudness();
  Tone(-20.0, 48000, kLoudness5_1, kFirst);
  const double first = LoudnessFromEnergy(a->mMomentary.mBlockEnergy);
  a->ResetLoudness();
  Tone(-20.0, 48000, kLoudness5_1, {0, 0, 0, 0, 1, 0});
  const double surround = LoudnessFromEnergy(a->mMomentary.mBlockEnergy);
  EXPECT_NEAR(surround - first, 10 * std::log10(1.41), 0.005);
}

TEST_F(EBU, InactiveChannelsAreSilent) {
  // In "2.0" the third channel's input is ignored.
  Tone(-20.0, 48000, kLoudness2_0, {0, 0, 1, 0, 0, 0});
  EXPECT_EQ(a->MomentaryLoudness(), -144.0);
}

TEST_F(EBU, FirstMomentaryBlocksAndEarlyIntegratedValue) {
  // The window fills over the first 400 ms: blocks at a quarter, a half and
  // three quarters of the energy all enter the integrator.
  const double expectedDrop[3] = {-6.02, -3.01, -1.25};
  double blocks[4] = {};
  int hop = 0;
  const double amp = q5test::AmplitudeFromDb(-20.0);
  for (int i = 0; i < 48000; ++i) {
    const double x = amp * mOsc.Next();
    a->UpdateLoudness(kLoudness2_0, true, false, x, x, 0, 0, 0, 0);
    if (a->mMomentary.mHopReady && hop < 4) blocks[hop++] = LoudnessFromEnergy(a->mMomentary.mBlockEnergy);
  }
  for (int b = 0; b < 3; ++b) EXPECT_NEAR(blocks[b] - blocks[3], expectedDrop[b], 0.05) << b;
  // After 1 s: 10 blocks, three of them partial.
  EXPECT_NEAR(a->mIntegrated.mIntegratedDb.Load() - blocks[3], -0.7, 0.1);
}

TEST_F(EBU, LoudnessRangeStartsAtTheFirstShortTermHopOfAFullWindow) {
  const double amp = q5test::AmplitudeFromDb(-20.0);
  for (int64_t i = 1; i <= 148769; ++i) {
    const double x = amp * mOsc.Next();
    a->UpdateLoudness(kLoudness2_0, true, false, x, x, 0, 0, 0, 0);
    ASSERT_EQ(a->HasLoudnessRange(), i == 148769) << i;
  }
  EXPECT_EQ(a->mShortTerm.mHop, 4799);
  EXPECT_EQ(a->mMomentary.mHop, 4800);
}

TEST_F(EBU, QuietProgrammeNeverGetsAnIntegratedValue) {
  Tone(-72.0, 5 * 48000, kLoudness2_0, kStereo);  // about -75 LUFS
  EXPECT_FALSE(a->HasIntegratedLoudness());
  EXPECT_EQ(a->mIntegrated.mIntegratedDb.Load(), -141.0);
}

TEST_F(EBU, NotIntegratingFreezesLoudnessButNotPeaks) {
  Tone(-20.0, 4 * 48000, kLoudness2_0, kStereo);
  const double ml = a->mMomentary.mBlockEnergy, il = a->mIntegrated.mIntegratedDb;
  const int count = a->mIntegrated.mCount;
  for (int i = 0; i < 48000; ++i) {
    const double x = 0.5 * mOsc.Next();
    a->UpdateLoudness(kLoudness2_0, false, false, x, x, 0, 0, 0, 0);
    a->UpdatePeaks(kLoudness2_0, true, x, x, 0, 0, 0, 0);
  }
  EXPECT_EQ(a->mMomentary.mBlockEnergy.Load(), ml);
  EXPECT_EQ(a->mIntegrated.mIntegratedDb.Load(), il);
  EXPECT_EQ(a->mIntegrated.mCount.Load(), count);
  // The 4x interpolator's outer phases carry +0.12 dB of gain at low frequencies.
  EXPECT_NEAR(a->TruePeakMax(), -6.02 + 0.12, 0.02);
  // The feed flag moves the windows without integrating.
  for (int i = 0; i < 48000; ++i) {
    const double x = 0.5 * mOsc.Next();
    a->UpdateLoudness(kLoudness2_0, false, true, x, x, 0, 0, 0, 0);
  }
  EXPECT_GT(a->mMomentary.mBlockEnergy.Load(), ml);
  EXPECT_EQ(a->mIntegrated.mCount.Load(), count);
}

TEST_F(EBU, ResetsBringEverythingBack) {
  Tone(-20.0, 4 * 48000, kLoudness2_0, kStereo);
  a->UpdatePeaks(kLoudness2_0, true, 1.2, 1.2, 0, 0, 0, 0);
  a->ResetPeaks();
  a->ResetLoudness();
  EXPECT_EQ(a->mIntegrated.mIntegratedDb.Load(), -141.0);
  EXPECT_EQ(a->mRange.mRange.Load(), -144.0);
  EXPECT_FALSE(a->HasIntegratedLoudness());
  EXPECT_FALSE(a->HasLoudnessRange());
  EXPECT_EQ(a->MomentaryLoudness(), -144.0);
  EXPECT_EQ(a->MomentaryMaxLoudness(), -144.0);
  EXPECT_EQ(a->ShortTermMaxLoudness(), -144.0);
  EXPECT_EQ(a->TruePeakMax(), -144.0);
  EXPECT_EQ(a->mClip[0].mValue.Load(), 0.0);
}

TEST_F(EBU, NonFiniteInputIsHarmlessAndResetCleansUp) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (double bad : {nan, inf, -inf}) {
    for (int i = 0; i < 20000; ++i) {
      const double x = i % 1000 == 7 ? bad : 0.1 * mOsc.Next();
      a->UpdatePeaks(kLoudness5_1, true, x, x, x, x, x, x);
      a->UpdateLoudness(kLoudness5_1, true, false, x, x, x, x, x, x);
    }
    // The readouts stay computable whatever they hold.
    (void)a->IntegratedLoudness();
    (void)a->LoudnessRangeLU();
    (void)a->TruePeakMax();
  }
  a->ResetPeaks();
  a->ResetLoudness();
  Tone(-20.0, 4 * 48000, kLoudness1_0, kFirst);
  EXPECT_EQ(a->MomentaryLoudness(), -23.0);
  EXPECT_EQ(a->ShortTermLoudness(), -23.0);
  EXPECT_NEAR(a->IntegratedLoudness(), -23.0, 0.2);
}

TEST(EBUInit, UnusableSampleRatesGetASafeDefault) {
  for (double fs : {0.0, -44100.0, std::numeric_limits<double>::quiet_NaN(),
                    std::numeric_limits<double>::infinity(), 1.0, 1e12}) {
    SCOPED_TRACE(fs);
    auto a = std::make_unique<EBUAnalyzer>();
    a->Init(false, fs);
    for (int i = 0; i < 5000; ++i) {
      a->UpdatePeaks(kLoudness2_0, true, 0.5, 0.5, 0, 0, 0, 0);
      a->UpdateLoudness(kLoudness2_0, true, false, 0.5, 0.5, 0, 0, 0, 0);
    }
    EXPECT_TRUE(std::isfinite(a->TruePeakMax()));
    EXPECT_TRUE(std::isfinite(LoudnessFromEnergy(a->mMomentary.mBlockEnergy)));
    a->Free();
  }
}

TEST_F(EBU, ProcessingNeverAllocates) {
  q5test::Noise noise(3);
  gAllocations = 0;
  gCountAllocations = true;
  // 10 s of loud six-channel noise: every block store, range update and
  // evaluation path runs, in every channel configuration, plus the resets.
  for (int cfg = 0; cfg < 5; ++cfg) {
    for (int i = 0; i < 2 * 48000; ++i) {
      const double x = 0.5 * noise.Next(), y = 0.5 * noise.Next();
      a->UpdatePeaks(cfg, (i & 1) != 0, x, y, x, y, x, y);
      a->UpdateLoudness(cfg, true, false, x, y, x, y, x, y);
    }
    a->ResetPeaks();
  }
  a->ResetLoudness();
  gCountAllocations = false;
  EXPECT_EQ(gAllocations.load(), 0);
}

}  // namespace
