// DIAL analyzer with a scripted detector: channel weights and downmix,
// block alignment, short-window geometry, the two loudness ranges,
// unsupported rates, pausing, resets, failures and the peak composition.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "dial_analyzer.h"
#include "loudness_math.h"
#include "test_dial_fake_detector.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;

// Peak amplitude of a 997 Hz sine in one channel that reads `lufs`.
double SineAmplitude(double lufs) { return std::pow(10.0, (lufs + 3.0) / 20.0); }

int AlwaysDialogue(const float*, unsigned) { return 1; }

class DialTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    gFake = FakeDetectorScript{};
    gFake.decide = AlwaysDialogue;
    dial.mDialogueGate.SetDetectorBinding(&kFakeDetectorBinding);
  }

  // `seconds` of a 997 Hz sine of peak `amp` on the channels in `mask`.
  void FeedSine(int cfg, double seconds, double amp, unsigned mask = 1u, bool integrate = true)
  {
    const long n = std::lround(seconds * dial.mSampleRate);
    for (long i = 0; i < n; ++i, ++phase)
    {
      const double s = amp * std::sin(kTwoPi * 997.0 * static_cast<double>(phase) / dial.mSampleRate);
      double x[6];
      for (int c = 0; c < 6; ++c)
        x[c] = (mask >> c) & 1u ? s : 0.0;
      dial.UpdateLoudness(cfg, integrate, x[0], x[1], x[2], x[3], x[4], x[5]);
    }
  }

  double Lufs(double energy) const { return LoudnessFromEnergy(energy); }

  DIALAnalyzer dial;
  long phase = 0;
};

TEST_F(DialTest, ChannelWeightsAndRawDownmixFollowTheConfiguration)
{
  dial.Init(48000.0, 3000.0);
  // Energy weight of each channel, relative to a lone channel 1; -1 marks an
  // inactive channel.
  const double weights[5][6] = {
    {1, -1, -1, -1, -1, -1},
    {1, 1, -1, -1, -1, -1},
    {1, 1, 1.41, 1.41, -1, -1},
    {1, 1, 1.41, 1.41, 0, -1},
    {1, 1, 1, 0, 1.41, 1.41},
  };
  dial.ResetLoudness();
  FeedSine(0, 0.5, 0.1, 1u);
  const double reference = dial.mMomentary.mBlockEnergy;
  ASSERT_GT(reference, 0.0);
  for (int cfg = 0; cfg < 5; ++cfg)
  {
    for (int c = 0; c < 6; ++c)
    {
      SCOPED_TRACE(::testing::Message() << "cfg " << cfg << " channel " << c);
      dial.ResetLoudness();
      phase = 0;
      FeedSine(cfg, 0.5, 0.1, 1u << c);
      const double w = weights[cfg][c];
      const double e = dial.mMomentary.mBlockEnergy;
      if (w > 0)
        EXPECT_NEAR(e / reference, w, 1e-9);
      else
        EXPECT_LT(e, 1e-40);
    }
  }

  // The downmix is the plain mean of the raw samples, the LFE included.
  const double x[6] = {0.01, 0.02, 0.04, 0.08, 0.16, 0.32};
  const double means[5] = {0.01, 0.015, 0.0375, 0.062, 0.105};
  for (int cfg = 0; cfg < 5; ++cfg)
  {
    SCOPED_TRACE(cfg);
    dial.ResetLoudness();
    dial.UpdateLoudness(cfg, true, x[0], x[1], x[2], x[3], x[4], x[5]);
    EXPECT_FLOAT_EQ(dial.mDownmix.mBuffer[0], static_cast<float>(means[cfg]));
  }

  // Two equal channels give that channel exactly.
  dial.ResetLoudness();
  for (int i = 0; i < 200; ++i)
  {
    const double s = std::sin(kTwoPi * 997.0 * i / 48000.0);
    dial.UpdateLoudness(1, true, s, s, 0, 0, 0, 0);
    ASSERT_EQ(dial.mDownmix.mBuffer[i], static_cast<float>(s));
  }

  // Unknown configurations change nothing.
  dial.ResetLoudness();
  dial.UpdateLoudness(5, true, 1, 1, 1, 1, 1, 1);
  dial.UpdateLoudness(-1, true, 1, 1, 1, 1, 1, 1);
  EXPECT_EQ(dial.mDownmix.mWriteIndex, 0);
}

TEST_F(DialTest, LfeOnlyIsSilentButReachesTheDownmix)
{
  dial.Init(48000.0, 3000.0);
  FeedSine(4, 6.0, 0.5, 1u << 3);
  EXPECT_EQ(Lufs(dial.mShortWindow.mBlockEnergy), -144.0);
  EXPECT_EQ(gFake.processCalls, 21);  // only the priming
  EXPECT_EQ(dial.mDialogueGate.mTotalBlocks, 60);
  const double s = 0.5 * std::sin(kTwoPi * 997.0 * 10.0 / 48000.0);
  dial.ResetLoudness();
  dial.UpdateLoudness(4, true, 0, 0, 0, 0, 0, 0);
  dial.UpdateLoudness(4, true, 0, 0, 0, s, 0, 0);
  EXPECT_FLOAT_EQ(dial.mDownmix.mBuffer[1], static_cast<float>(s / 6.0));
}

TEST_F(DialTest, MomentaryHopsFallOnTheDownmixBlocks)
{
  for (double rate : {32000.0, 44100.0, 48000.0})
  {
    SCOPED_TRACE(rate);
    gFake = FakeDetectorScript{};
    dial.Init(rate, 3000.0);
    ASSERT_TRUE(dial.mDialogueGate.mReady);
    EXPECT_EQ(dial.mMomentary.mHop, dial.mDownmix.mLength);
    EXPECT_EQ(dial.mDialogueGate.mBlockSamples, dial.mDownmix.mLength);
    EXPECT_EQ(dial.mDialogueGate.mLatencyBlocks, 21);
    int blocks = 0;
    for (int i = 0; i < 25 * dial.mDownmix.mLength + 17; ++i)
    {
      dial.UpdateLoudness(0, true, 0.1 * std::sin(0.05 * i), 0, 0, 0, 0, 0);
      ASSERT_EQ(dial.mMomentary.mHopReady != 0, dial.mDownmix.mBlockDone) << "sample " << i;
      blocks += dial.mDownmix.mBlockDone;
    }
    EXPECT_EQ(blocks, 25);
    EXPECT_EQ(dial.mDialogueGate.mTotalBlocks, 25);
  }
}

TEST_F(DialTest, ShortWindowGeometry)
{
  const struct
  {
    double rate, ms;
    int length, hop;
  } cases[] = {
    {48000, 10, 480, 4800},       {48000, 400, 19200, 4800},    {48000, 1000, 48000, 4799},
    {48000, 3000, 144000, 4799},  {48000, 10000, 480000, 4800}, {48000, 99999, 4799952, 4799},
    {44100, 1000, 44100, 4409},   {44100, 10000, 441000, 4410}, {32000, 3000, 96000, 3199},
    {48000, 5, 480, 4800},        {48000, 1e9, 4799952, 4799},
    {48000, std::numeric_limits<double>::quiet_NaN(), 480000, 4800},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(::testing::Message() << c.rate << " Hz, " << c.ms << " ms");
    dial.Init(c.rate, c.ms);
    EXPECT_EQ(dial.mShortWindow.mLength, c.length);
    EXPECT_EQ(dial.mShortWindow.mHop, c.hop);
  }

  // A change of the setting re-initialises only the short window.
  dial.Init(48000.0, 3000.0);
  FeedSine(0, 1.0, 0.1);
  const int blocks = dial.mDialogueGate.mTotalBlocks;
  EXPECT_TRUE(dial.InitShortWindow(10000.0));
  EXPECT_EQ(dial.mShortWindow.mLength, 480000);
  EXPECT_EQ(dial.mShortWindow.mBlockEnergy, 0.0);
  EXPECT_EQ(dial.mDialogueGate.mTotalBlocks, blocks);
  EXPECT_GT(dial.mMomentary.mBlockEnergy, 0.0);
}

TEST_F(DialTest, ShortWindowReadsFromTheFirstHopButRangesOnlyWhenFull)
{
  dial.Init(48000.0, 1000.0);
  const double amp = SineAmplitude(-23.0);
  FeedSine(0, 0.1, amp);
  EXPECT_EQ(dial.mShortWindow.mHasBlock, 1);
  EXPECT_NEAR(Lufs(dial.mShortWindow.mBlockEnergy), -33.0, 0.1);  // a tenth of the window
  FeedSine(0, 0.9, amp);
  EXPECT_EQ(dial.mRange.mCount, 0);
  FeedSine(0, 0.1, amp);
  EXPECT_EQ(dial.mRange.mCount, 1);
  EXPECT_NEAR(Lufs(dial.mShortWindow.mBlockEnergy), -23.0, 0.05);
}

// The dialogue range takes the short-window energy of 21 blocks earlier, and
// only once that energy came from a full window.
TEST_F(DialTest, DialogueRangeWaitsForAFullWindowThroughTheDelay)
{
  dial.Init(48000.0, 10000.0);
  const double amp = SineAmplitude(-23.0);
  FeedSine(0, 11.0, amp);  // the window is full after 10 s, its value arrives 2.1 s later
  EXPECT_GT(dial.mDialogueGate.mCount, 0);
  EXPECT_EQ(dial.mRangeDialogue.mCount, 0);
  EXPECT_GT(dial.mRange.mCount, 0);
  FeedSine(0, 1.0, amp);
  EXPECT_EQ(dial.mRangeDialogue.mCount, 0);
  FeedSine(0, 0.1, amp);
  EXPECT_EQ(dial.mRangeDialogue.mCount, 1);
  EXPECT_NEAR(Lufs(dial.mDialogueGate.mMeanEnergy), -23.0, 0.05);
}

TEST_F(DialTest, DialogueRangeHasNoRelativeGate)
{
  dial.Init(32000.0, 3000.0);
  FeedSine(0, 30.0, SineAmplitude(-20.0));
  FeedSine(0, 30.0, SineAmplitude(-50.0));
  // The quiet half lies more than 20 LU below the mean: only the dialogue
  // range keeps it.
  EXPECT_NEAR(dial.mRangeDialogue.mRange, 30.0, 0.3);
  EXPECT_LT(dial.mRange.mRange, 5.0);
  // With a detector that calls everything dialogue the gated value is the
  // power mean of the delayed momentary blocks, without relative gate.
  const double expected = 10.0 * std::log10((std::pow(10.0, -2.0) + std::pow(10.0, -5.0)) / 2.0);
  EXPECT_NEAR(Lufs(dial.mDialogueGate.mMeanEnergy), expected, 0.3);
}

TEST_F(DialTest, PercentageAndIntegratedValue)
{
  dial.Init(48000.0, 3000.0);
  EXPECT_EQ(dial.DialoguePercent(), 0.0);
  FeedSine(0, 20.0, SineAmplitude(-23.0));
  // 200 blocks, of which the first 41 precede the first decision.
  EXPECT_EQ(dial.mDialogueGate.mTotalBlocks, 200);
  EXPECT_DOUBLE_EQ(dial.DialoguePercent(), 100.0 * 159.0 / 200.0);
  EXPECT_NEAR(Lufs(dial.mDialogueGate.mMeanEnergy), -23.0, 0.05);

  dial.Reset();
  EXPECT_FALSE(dial.mDialogueGate.HasDialogue());
  EXPECT_EQ(dial.DialoguePercent(), 0.0);
  EXPECT_EQ(dial.mRange.mRange, -144.0);
  EXPECT_EQ(dial.mRangeDialogue.mRange, -144.0);
  EXPECT_EQ(dial.mShortWindow.mBlockEnergy, 0.0);
  EXPECT_EQ(dial.mDownmix.mWriteIndex, 0);
}

TEST_F(DialTest, WithoutDetectorEverythingButTheDialogueValuesWorks)
{
  struct Case
  {
    const char* what;
    double rate;
    int failAllocationAt;
  };
  const Case cases[] = {
    {"96 kHz", 96000.0, 0}, {"88.2 kHz", 88200.0, 0}, {"store allocation", 48000.0, 1},
    {"detector allocation", 48000.0, 2}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    gFake = FakeDetectorScript{};
    gFake.decide = AlwaysDialogue;
    gFake.failAllocationAt = c.failAllocationAt;
    dial.Init(c.rate, 3000.0);
    phase = 0;
    FeedSine(0, 5.0, SineAmplitude(-23.0));
    EXPECT_FALSE(dial.mDialogueGate.mReady);
    EXPECT_FALSE(dial.mDialogueGate.HasDialogue());
    EXPECT_EQ(dial.mDialogueGate.mTotalBlocks, 0);
    EXPECT_EQ(dial.DialoguePercent(), 0.0);
    EXPECT_EQ(dial.mRangeDialogue.mCount, 0);
    EXPECT_GT(dial.mRange.mCount, 0);
    EXPECT_NEAR(Lufs(dial.mShortWindow.mBlockEnergy), -23.0, 0.05);
    dial.Reset();
    dial.Free();
    EXPECT_EQ(gFake.Live(), 0);
  }
}

TEST_F(DialTest, RatesNoHostRunsAtLeaveAnInertRecord)
{
  for (double rate : {0.0, -48000.0, 100.0, 1e9, std::numeric_limits<double>::quiet_NaN(),
                      std::numeric_limits<double>::infinity()})
  {
    SCOPED_TRACE(rate);
    dial.Init(rate, 3000.0);
    for (int i = 0; i < 10000; ++i)
    {
      dial.UpdatePeaks(4, true, 1.5, 1, 1, 1, 1, 1);
      dial.UpdateLoudness(4, true, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5);
    }
    EXPECT_FALSE(dial.InitShortWindow(3000.0));
    dial.Reset();
    EXPECT_FALSE(dial.mDialogueGate.HasDialogue());
    EXPECT_EQ(dial.DialoguePercent(), 0.0);
    EXPECT_EQ(dial.mPeak[0].mMax, 0.0);
    EXPECT_EQ(dial.mShortWindow.mBlockEnergy, 0.0);
  }
  // The record recovers at the next rebuild.
  dial.Init(48000.0, 3000.0);
  FeedSine(0, 1.0, SineAmplitude(-23.0));
  EXPECT_NEAR(Lufs(dial.mMomentary.mBlockEnergy), -23.0, 0.05);
}

TEST_F(DialTest, PausedIntegrationResumesInsideTheBlock)
{
  dial.Init(48000.0, 3000.0);
  const double amp = SineAmplitude(-23.0);
  FeedSine(0, 1.0 + 2000.0 / 48000.0, amp);
  ASSERT_EQ(dial.mDownmix.mWriteIndex, 2000);
  const double momentary = dial.mMomentary.mBlockEnergy;
  const double shortTerm = dial.mShortWindow.mBlockEnergy;
  const int blocks = dial.mDialogueGate.mTotalBlocks;

  FeedSine(0, 3.0, 0.9, 1u, false);  // stopped transport: nothing moves
  EXPECT_EQ(dial.mDownmix.mWriteIndex, 2000);
  EXPECT_EQ(dial.mMomentary.mBlockEnergy, momentary);
  EXPECT_EQ(dial.mShortWindow.mBlockEnergy, shortTerm);
  EXPECT_EQ(dial.mDialogueGate.mTotalBlocks, blocks);
  EXPECT_EQ(dial.mMomentary.mHopCounter, 2000);

  FeedSine(0, 2799.0 / 48000.0, amp);
  EXPECT_EQ(dial.mDialogueGate.mTotalBlocks, blocks);
  FeedSine(0, 1.0 / 48000.0, amp);
  EXPECT_EQ(dial.mDialogueGate.mTotalBlocks, blocks + 1);
  EXPECT_TRUE(dial.mMomentary.mHopReady);
}

TEST_F(DialTest, PeaksFollowTheTruePeakSwitchAndTheActiveChannels)
{
  dial.Init(48000.0, 3000.0);
  // A sine at a quarter of the rate sampled at +-45 degrees on channel 2:
  // with true peak on, the bar follows the interpolated peak, which lies
  // above the samples.
  for (int i = 0; i < 64; ++i)
    dial.UpdatePeaks(1, true, 0, 0.7071 * std::sin(1.5707963267948966 * i + 0.7853981633974483), 0,
                     0, 0, 0);
  EXPECT_GT(dial.mTruePeak[1].mMax, 0.7072);
  EXPECT_EQ(dial.mPeak[1].mMax, dial.mTruePeak[1].mMax);
  EXPECT_EQ(dial.mTruePeak[0].mMax, 0.0);

  dial.Reset();
  dial.UpdatePeaks(0, false, 1.5, 2.0, 0, 0, 0, 0);  // "1.0": channel 2 is inactive
  EXPECT_EQ(dial.mPeak[0].mMax, 1.5);
  EXPECT_EQ(dial.mTruePeak[0].mMax, 0.0);
  EXPECT_EQ(dial.mPeak[1].mMax, 0.0);
  EXPECT_EQ(dial.mClip[0].mValue, 1.0);
  EXPECT_EQ(dial.mClip[1].mValue, 0.0);
  dial.UpdatePeaks(0, false, 1.0, 0, 0, 0, 0, 0);
  dial.UpdatePeaks(7, false, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0);  // unknown: nothing
  EXPECT_EQ(dial.mPeak[5].mMax, 0.0);
}

}  // namespace
