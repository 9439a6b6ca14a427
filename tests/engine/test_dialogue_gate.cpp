// Dialogue gate bookkeeping against a scripted detector: readiness by rate,
// latency measurement, pairing of delayed energies with decisions, the
// -70 LUFS test, mean and counters, the store's wrap and the failure paths.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "dialogue_gate.h"
#include "loudness_math.h"
#include "test_dial_fake_detector.h"

namespace {

// Undoes the -0.691 offset of the loudness formula, so that LoudnessFromEnergy(EnergyOf(L)) reads
// L. For example, EnergyOf(-23.0) is EnergyFromLevel(-22.309).
double EnergyOf(double lufs) { return EnergyFromLevel(lufs + 0.691); }

class GateTest : public ::testing::Test
{
protected:
  // `gFake` is global, so it is rebuilt first; otherwise counters, tags and failure settings would
  // carry over from the previous test.
  void SetUp() override
  {
    gFake = FakeDetectorScript{};
    gate.SetDetectorBinding(&kFakeDetectorBinding);
  }

  // Stores up to 36000 blocks of 4800 samples, which is 100 ms each at 48 kHz.
  void InitAt48k(int capacity = 36000) { gate.Init(capacity, 4800, 48000.0); }

  // One block tagged with `tag` whose detector verdict is `dialogue`.
  bool Feed(double energy, bool dialogue, float tag = 0.0f)
  {
    // At least two samples, so the tag at index 1 fits even when the gate reports fewer.
    block.assign(gate.mBlockSamples > 1 ? gate.mBlockSamples : 2, 0.0f);
    // The fake reads sample 0 at or above 0.5 as dialogue.
    block[0] = dialogue ? 1.0f : 0.0f;
    block[1] = tag;
    return gate.AddBlock(block.data(), energy);
  }

  DialogueGate gate;
  std::vector<float> block;
};

// Only 32, 44.1 and 48 kHz get a detector, and 48000.9 still counts as 48 kHz. Any other rate, a
// non-finite rate or a non-positive block size leaves the gate not ready.
TEST_F(GateTest, OnlyThreeRatesGetADetector)
{
  struct Case
  {
    double rate;
    int blockSamples;
    bool ready;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
    {32000.0, 3200, true},  {44100.0, 4410, true},  {48000.0, 4800, true},
    {48000.9, 4800, true},  {96000.0, 9600, false}, {88200.0, 8820, false},
    {192000.0, 19200, false}, {22050.0, 2205, false}, {0.0, 0, false},
    {-48000.0, 4800, false}, {nan, 4800, false},     {inf, 4800, false},
    {1e12, 4800, false},    {48000.0, 0, false},    {48000.0, -5, false},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.rate);
    SCOPED_TRACE(c.blockSamples);
    // Releases the previous case's blocks, so `Live` and the call counters describe this case
    // alone.
    gate.Free();
    gFake = FakeDetectorScript{};
    gate.Init(36000, c.blockSamples, c.rate);
    EXPECT_EQ(gate.mReady, c.ready);
    EXPECT_EQ(gate.mDetector != nullptr, c.ready);
    if (!c.ready)
    {
      // A refused rate never reaches the detector's Init or its allocator.
      EXPECT_EQ(gFake.initCalls, 0);
      EXPECT_EQ(gFake.Live(), 0);
      continue;
    }
    EXPECT_EQ(gate.mLatencyBlocks, 21);
    EXPECT_EQ(gate.mEnergyDelay.mLength, 21);
    EXPECT_EQ(gate.mShortDelay.mLength, 21);
    // Priming: 21 zero blocks, then a restart that forgets them.
    EXPECT_EQ(gFake.processCalls, 21);
    // One Init before priming, and one afterwards that discards the 21 priming blocks.
    EXPECT_EQ(gFake.initCalls, 2);
    EXPECT_EQ(gate.mTotalBlocks, 0);
    gate.Free();
    EXPECT_EQ(gFake.Live(), 0);
  }

  // Not ready: blocks are neither judged nor counted.
  gFake = FakeDetectorScript{};
  gate.Init(36000, 9600, 96000.0);
  block.assign(9600, 1.0f);
  for (int i = 0; i < 100; ++i)
    EXPECT_FALSE(gate.AddBlock(block.data(), 0.5));
  EXPECT_EQ(gate.mTotalBlocks, 0);
  EXPECT_EQ(gate.mDialogueBlocks, 0);
  EXPECT_FALSE(gate.HasDialogue());
  // When the gate is not ready, the short-window energy passes through undelayed.
  EXPECT_EQ(gate.DelayShortEnergy(0.25), 0.25);
}

TEST_F(GateTest, LatencyIsMeasuredInBlocksAndBoundsTheRings)
{
  struct Case
  {
    int decideAfter;
    int blockSamples;
    bool ready;
    int latency;
  };
  // The expected latency follows decideAfter × blockSamples / 4800, rounded down and capped at
  // 128. So 21 × 9600 / 4800 = 42, 21 × 2400 / 4800 = 10.5 gives 10, and 21 × 48000 / 4800 = 210
  // gives 128. A detector needing more than 128 calls leaves the gate not ready.
  const Case cases[] = {
    {1, 4800, true, 1},      {5, 4800, true, 5},       {21, 4800, true, 21},
    {21, 9600, true, 42},    {21, 2400, true, 10},     {21, 48000, true, 128},
    {128, 4800, true, 128},  {129, 4800, false, 0},    {1000000, 4800, false, 0},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.decideAfter);
    SCOPED_TRACE(c.blockSamples);
    gate.Free();
    gFake = FakeDetectorScript{};
    gFake.decideAfter = c.decideAfter;
    gate.Init(36000, c.blockSamples, 48000.0);
    EXPECT_EQ(gate.mReady, c.ready);
    // Priming stops at `kMaxPrimingCalls` even for a detector that would need a million calls.
    EXPECT_LE(gFake.processCalls, DialogueGate::kMaxPrimingCalls);
    EXPECT_EQ(gate.mEnergyDelay.mLength, c.latency);
    EXPECT_EQ(gate.mShortDelay.mLength, c.latency);
    if (!c.ready)
    {
      EXPECT_EQ(gate.mDetector, nullptr);
      EXPECT_EQ(gFake.Live(), 0);
    }
  }
}

// Call k hands energy E(k) and block k. The energy that comes out of the ring
// is that of call k - 21, so the detector first sees block 22, decides on
// block 42 and pairs that decision with E(21).
TEST_F(GateTest, DecisionsArePairedWithTheEnergyOfTheLatencyEarlier)
{
  InitAt48k();
  const int primingCalls = gFake.processCalls;
  auto energy = [](int k) { return EnergyOf(-40.0 + 0.1 * k); };
  int firstDialogue = 0;
  for (int k = 1; k <= 80; ++k)
    if (Feed(energy(k), true, static_cast<float>(k)) && firstDialogue == 0)
      firstDialogue = k;

  EXPECT_EQ(firstDialogue, 42);
  // The first 21 calls pull zeros out of the ring, which fail the -70 LUFS test. Only blocks 22 to
  // 80 reach the detector, which makes 59 calls.
  ASSERT_EQ(gFake.processCalls - primingCalls, 80 - 21);
  for (int i = 0; i < 80 - 21; ++i)
    EXPECT_EQ(gFake.tags[static_cast<size_t>(primingCalls + i)], static_cast<float>(22 + i));
  // The decisions for blocks 42 to 80 are dialogue, giving 39 stored energies.
  ASSERT_EQ(gate.mCount, 80 - 41);
  double sum = 0.0;
  for (int j = 0; j < gate.mCount; ++j)
  {
    // The store fills from index 0 in order, so entry j holds E(21 + j).
    EXPECT_EQ(gate.mBlockEnergies[j], energy(21 + j));
    sum += energy(21 + j);
  }
  EXPECT_EQ(gate.mTotalBlocks, 80);
  EXPECT_EQ(gate.mDialogueBlocks, 80 - 41);
  EXPECT_NEAR(gate.mMeanEnergy, sum / gate.mCount, 1e-15);
  EXPECT_TRUE(gate.HasDialogue());
}

// Reset restarts the detector with a single Init and no priming, keeps the measured latency and
// clears every counter and both rings.
TEST_F(GateTest, ResetForgetsEverythingMeasuredBeforeIt)
{
  InitAt48k();
  const double before = EnergyOf(-10.0);
  for (int k = 1; k <= 60; ++k)
  {
    Feed(before, true);
    // Fills the short-window ring too, so the test can show that Reset empties it.
    gate.DelayShortEnergy(before);
  }
  ASSERT_GT(gate.mCount, 0);
  const int inits = gFake.initCalls;

  gate.Reset();
  EXPECT_EQ(gFake.initCalls, inits + 1);
  EXPECT_EQ(gate.mCount, 0);
  EXPECT_EQ(gate.mWrapped, 0);
  EXPECT_EQ(gate.mTotalBlocks, 0);
  EXPECT_EQ(gate.mDialogueBlocks, 0);
  EXPECT_EQ(gate.mMeanEnergy, 0.0);
  EXPECT_FALSE(gate.HasDialogue());
  EXPECT_EQ(gate.mLatencyBlocks, 21);

  auto energy = [](int k) { return EnergyOf(-50.0 + 0.1 * k); };
  int firstDialogue = 0;
  for (int k = 1; k <= 80; ++k)
  {
    if (Feed(energy(k), true) && firstDialogue == 0)
      firstDialogue = k;
    // The short-window ring restarts empty as well.
    const double delayed = gate.DelayShortEnergy(energy(k));
    // For 21 calls after the reset the ring yields zeros, then the value fed 21 calls before.
    EXPECT_EQ(delayed, k <= 21 ? 0.0 : energy(k - 21));
  }
  EXPECT_EQ(firstDialogue, 42);
  ASSERT_EQ(gate.mCount, 80 - 41);
  for (int j = 0; j < gate.mCount; ++j)
    EXPECT_EQ(gate.mBlockEnergies[j], energy(21 + j));
  EXPECT_EQ(gate.mTotalBlocks, 80);
}

TEST_F(GateTest, BlocksBelowTheAbsoluteGateAreCountedButNotJudged)
{
  InitAt48k();
  const int primingCalls = gFake.processCalls;
  for (int k = 0; k < 200; ++k)
    EXPECT_FALSE(Feed(EnergyOf(-75.0), true));
  // Blocks at -75 LUFS are counted in the total but never handed to the detector.
  EXPECT_EQ(gFake.processCalls, primingCalls);
  EXPECT_EQ(gate.mTotalBlocks, 200);
  EXPECT_EQ(gate.mDialogueBlocks, 0);
  EXPECT_EQ(gate.mCount, 0);
  EXPECT_FALSE(gate.HasDialogue());

  // The test uses the delayed energy: a loud block reaches the detector only
  // 21 blocks later, a quiet one stops it 21 blocks later.
  const struct
  {
    double lufs;
    bool judged;
  } edges[] = {{-69.99, true}, {-70.01, false}, {-144.0, false}, {0.0, true}};
  for (const auto& e : edges)
  {
    SCOPED_TRACE(e.lufs);
    // After 21 blocks at the edge level, the 22nd call's delayed energy is that level. So this one
    // call alone decides whether Process runs: -69.99 passes and -70.01 does not.
    gate.Reset();
    for (int k = 0; k < 21; ++k)
      Feed(EnergyOf(e.lufs), false);
    const int calls = gFake.processCalls;
    Feed(EnergyOf(-10.0), false);
    EXPECT_EQ(gFake.processCalls - calls, e.judged ? 1 : 0);
  }
}

// Infinite, NaN and negative energies must never reach the detector or the store.
TEST_F(GateTest, NonFiniteEnergiesCountAsSilence)
{
  InitAt48k();
  const double bad[] = {std::numeric_limits<double>::infinity(),
                        std::numeric_limits<double>::quiet_NaN(), -1.0};
  const int primingCalls = gFake.processCalls;
  for (int k = 0; k < 63; ++k)
    EXPECT_FALSE(Feed(bad[k % 3], true));
  EXPECT_EQ(gFake.processCalls, primingCalls);
  for (int k = 0; k < 63; ++k)
    Feed(EnergyOf(-23.0), true);
  EXPECT_TRUE(gate.HasDialogue());
  // The mean reads exactly -23 LUFS, so none of the 63 bad energies was stored. This holds even
  // though the ring released them during the first 21 good blocks.
  EXPECT_NEAR(LoudnessFromEnergy(gate.mMeanEnergy), -23.0, 1e-9);
}

// Blocks 1–21 carry zero delayed energy, and blocks 22–41 are the 20 undecided calls. The
// detector's 21st call falls on loop block k = 0, whose paired energy is a start-up one at -20
// LUFS.
TEST_F(GateTest, MeanEnergyAndPercentageFollowTheDecisions)
{
  InitAt48k();
  // 41 start-up blocks, then a pattern of dialogue (every third block is not).
  for (int k = 0; k < 41; ++k)
    Feed(EnergyOf(-20.0), true);
  double sum = 0.0;
  int dialogue = 0;
  const int total = 41 + 300;
  for (int k = 0; k < 300; ++k)
  {
    const bool speech = k % 3 != 0;
    Feed(EnergyOf(-30.0 + (k % 7)), speech);
    if (speech)
    {
      // The energy paired with block k is the one fed 21 blocks earlier.
      const int source = k - 21;
      sum += source < 0 ? EnergyOf(-20.0) : EnergyOf(-30.0 + (source % 7));
      ++dialogue;
    }
  }
  EXPECT_EQ(gate.mTotalBlocks, total);
  EXPECT_EQ(gate.mDialogueBlocks, dialogue);
  // Only decided dialogue blocks are stored, so the store count equals the dialogue count.
  EXPECT_EQ(gate.mCount, dialogue);
  // The tolerance is relative to the mean.
  EXPECT_NEAR(gate.mMeanEnergy, sum / dialogue, 1e-12 * sum / dialogue);
}

TEST_F(GateTest, StoreWrapsAfterOneHourOfDialogueAndKeepsItsValue)
{
  InitAt48k();
  const double first = EnergyOf(-30.0);
  const double later = EnergyOf(-20.0);
  // 41 start-up blocks, so that each of the next 36000 blocks is decided dialogue and stored.
  for (int k = 0; k < 41; ++k)
    Feed(first, true);
  for (int k = 0; k < 36000; ++k)
    ASSERT_TRUE(Feed(first, true));
  // Exactly full: the write position is back at 0, the values are still there.
  EXPECT_EQ(gate.mCount, 0);
  EXPECT_EQ(gate.mWrapped, 1);
  EXPECT_TRUE(gate.HasDialogue());
  EXPECT_NEAR(gate.mMeanEnergy, first, 1e-12);
  EXPECT_EQ(gate.mDialogueBlocks, 36000);

  // Feed 21 louder blocks; they reach the store after the delay and each
  // replaces the oldest entry.
  for (int k = 0; k < 21 + 100; ++k)
    Feed(later, true);
  EXPECT_EQ(gate.mCount, 121);
  EXPECT_NEAR(gate.mMeanEnergy, ((36000.0 - 100.0) * first + 100.0 * later) / 36000.0, 1e-12);
  // The running sum subtracts each replaced entry, and it must not drift below zero.
  EXPECT_GE(gate.mSum, 0.0);
}

TEST_F(GateTest, FailuresLeaveTheGateNotReadyAndNothingLeaked)
{
  struct Case
  {
    const char* what;
    int failAllocationAt;
    int failInitAt;
    std::size_t stateSize;
    int decideAfter;
  };
  // One failure per case. Allocation 1 is the store and allocation 2 the detector state. A state
  // size of 0 fails the fake's Init size check, Init 2 is the restart after priming, and the last
  // detector never decides within priming.
  const Case cases[] = {
    {"store allocation", 1, 0, 64, 21},
    {"detector allocation", 2, 0, 64, 21},
    {"no state size", 0, 0, 0, 21},
    {"first init", 0, 1, 64, 21},
    {"restart after priming", 0, 2, 64, 21},
    {"never decides", 0, 0, 64, 1 << 30},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    gFake = FakeDetectorScript{};
    gFake.failAllocationAt = c.failAllocationAt;
    gFake.failInitAt = c.failInitAt;
    gFake.stateSize = c.stateSize;
    gFake.decideAfter = c.decideAfter;
    {
      // Scoped, so the gate's destructor also runs before the leak check below.
      DialogueGate g;
      g.SetDetectorBinding(&kFakeDetectorBinding);
      g.Init(36000, 4800, 48000.0);
      EXPECT_FALSE(g.mReady);
      EXPECT_EQ(g.mDetector, nullptr);
      std::vector<float> b(4800, 1.0f);
      for (int k = 0; k < 50; ++k)
        EXPECT_FALSE(g.AddBlock(b.data(), 0.5));
      EXPECT_EQ(g.mTotalBlocks, 0);
      EXPECT_FALSE(g.HasDialogue());
      // Reset and a double Free after a failed Init must neither restart the detector nor release
      // anything twice.
      g.Reset();
      g.Free();
      g.Free();
    }
    EXPECT_EQ(gFake.Live(), 0);
  }

  // A detector that refuses the restart at a reset: the gate gives up cleanly.
  gFake = FakeDetectorScript{};
  InitAt48k();
  ASSERT_TRUE(gate.mReady);
  // Makes the Init inside the coming Reset fail.
  gFake.failInitAt = gFake.initCalls + 1;
  gate.Reset();
  EXPECT_FALSE(gate.mReady);
  EXPECT_EQ(gate.mDetector, nullptr);
  EXPECT_FALSE(Feed(0.5, true));

  // A rebuild after a failure works again and releases what it replaces.
  InitAt48k();
  EXPECT_TRUE(gate.mReady);
  // Initialising a ready gate again has to release the blocks it replaces, or `Live` would end
  // above zero.
  InitAt48k();
  EXPECT_TRUE(gate.mReady);
  gate.Free();
  EXPECT_EQ(gFake.Live(), 0);
}

// A 100 ms window is one tenth of the rate in samples, and `mBlockDone` is set exactly on every
// `mLength`-th push. This holds for 96 kHz and 8 kHz as well, which the gate refuses.
TEST(SampleWindowTest, BlocksOfOneHundredMilliseconds)
{
  const struct
  {
    double rate;
    int length;
  } cases[] = {{32000.0, 3200}, {44100.0, 4410}, {48000.0, 4800}, {96000.0, 9600}, {8000.0, 800}};
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.rate);
    SampleWindow w;
    ASSERT_TRUE(w.Init(100.0, 0.0, c.rate));
    EXPECT_EQ(w.mLength, c.length);
    int done = 0;
    for (int i = 0; i < 3 * c.length; ++i)
    {
      w.Push(i % c.length == c.length - 1 ? 0.1 : 0.0);
      if (w.mBlockDone)
      {
        ++done;
        EXPECT_EQ((i + 1) % c.length, 0);
      }
    }
    EXPECT_EQ(done, 3);
    // The buffer holds floats, so 0.1 compares equal to 0.1f.
    EXPECT_EQ(w.mBuffer[c.length - 1], 0.1f);  // stored rounded to float
    w.Reset();
    EXPECT_EQ(w.mWriteIndex, 0);
    EXPECT_FALSE(w.mBlockDone);
    // Reset also zeroes the stored samples.
    EXPECT_EQ(w.mBuffer[c.length - 1], 0.0f);
  }

  // Lengths that make no buffer leave a window that ignores pushes.
  for (double rate : {0.0, -44100.0, std::numeric_limits<double>::quiet_NaN(), 1e15})
  {
    SampleWindow w;
    // A zero, negative, NaN or huge rate yields no buffer and a length of 0.
    EXPECT_FALSE(w.Init(100.0, 0.0, rate));
    EXPECT_EQ(w.mLength, 0);
    w.Push(1.0);
    EXPECT_FALSE(w.mBlockDone);
  }
}

// The ring returns the value passed `mLength` calls earlier and zeros until it is full. Clear
// zeroes the contents but keeps the length.
TEST(EnergyDelayRingTest, DelaysByItsLength)
{
  EnergyDelayRing ring;
  EXPECT_EQ(ring.Pass(3.0), 3.0);  // length 0 passes values through
  ring.mLength = 3;
  const double out[] = {ring.Pass(1.0), ring.Pass(2.0), ring.Pass(3.0), ring.Pass(4.0),
                        ring.Pass(5.0)};
  EXPECT_EQ(out[0], 0.0);
  EXPECT_EQ(out[2], 0.0);
  EXPECT_EQ(out[3], 1.0);
  EXPECT_EQ(out[4], 2.0);
  ring.Clear();
  EXPECT_EQ(ring.mLength, 3);
  EXPECT_EQ(ring.Pass(9.0), 0.0);
}

}  // namespace
