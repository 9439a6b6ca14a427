// The DIAL type with the real detector on labelled programmes of synthetic
// speech, music, noise and silence: the dialogue percentage and the
// dialogue-gated loudness must follow the labels.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dial_analyzer.h"
#include "dial_programme.h"
#include "loudness_math.h"

namespace {

using dial_programme::Kind;
using dial_programme::Programme;

// Pairs what the gate reports (verdict, percentage and the level from its mean energy) with a
// reference built only from the labels, so a test can compare the detector's view with the truth.
struct Outcome
{
  bool hasDialogue = false;
  double percent = 0.0;
  double integrated = -144.0;   // DIAL "IL" (LUFS)
  double labelledShare = 0.0;   // % of blocks labelled speech and at or above -70 LUFS
  double labelledSpeech = -144.0;  // power mean of those blocks' momentary loudness
};

// Feeds the programme one sample at a time into the first channel. Each time the downmix finishes
// a block, the block's label is looked up and its momentary energy is added to the reference. Only
// speech blocks at or above -70 LUFS count. Energies are averaged before the mean is turned into
// loudness.
Outcome Measure(const Programme& p)
{
  DIALAnalyzer dial;
  dial.Init(p.rate, 3000.0);
  // The real detector exists only for supported rates; without it `hasDialogue` stays false and
  // the callers' assertions fail.
  EXPECT_TRUE(dial.mDialogueGate.mReady);
  const int blockSamples = p.BlockSamples();
  double speechEnergy = 0.0;
  int speechBlocks = 0;
  for (std::size_t i = 0; i < p.samples.size(); ++i)
  {
    const double x = p.samples[i];
    dial.UpdateLoudness(0, true, x, 0, 0, 0, 0, 0);
    if (dial.mDownmix.mBlockDone)
    {
      // The sample that finishes a block lies inside it: with 4800-sample blocks, i = 9599 gives
      // block 1.
      const std::size_t block = i / static_cast<std::size_t>(blockSamples);
      const double e = dial.mMomentary.mBlockEnergy;
      if (p.blocks[block] == Kind::kSpeech && LoudnessFromEnergy(e) >= -70.0)
      {
        speechEnergy += e;
        ++speechBlocks;
      }
    }
  }
  Outcome o;
  o.hasDialogue = dial.mDialogueGate.HasDialogue();
  o.percent = dial.DialoguePercent();
  o.integrated = LoudnessFromEnergy(dial.mDialogueGate.mMeanEnergy);
  // The denominator is every labelled block, silence and music included.
  o.labelledShare = 100.0 * speechBlocks / static_cast<double>(p.blocks.size());
  if (speechBlocks > 0)
    o.labelledSpeech = LoudnessFromEnergy(speechEnergy / speechBlocks);
  return o;
}

TEST(DialRealDetector, MixedProgrammeFollowsTheSpeechLabels)
{
  const Programme p = dial_programme::Build({
    {Kind::kSilence, 3.0, 0},   {Kind::kSpeech, 20.0, -23.0}, {Kind::kMusic, 15.0, -20.0},
    {Kind::kSpeech, 15.0, -27.0}, {Kind::kNoise, 10.0, -30.0}, {Kind::kSilence, 5.0, 0},
    {Kind::kSpeech, 15.0, -24.0}, {Kind::kMusic, 10.0, -18.0},
  });
  ASSERT_FALSE(p.samples.empty()) << "espeak-ng or sox failed";
  const Outcome o = Measure(p);
  RecordProperty("percent", std::to_string(o.percent));
  RecordProperty("labelled", std::to_string(o.labelledShare));
  ASSERT_TRUE(o.hasDialogue);
  // The detector's percentage may differ from the labelled share by up to 10 percentage points.
  EXPECT_NEAR(o.percent, o.labelledShare, 10.0);
  // The gated level must land within 1 LU of the power mean of the labelled speech blocks.
  EXPECT_NEAR(o.integrated, o.labelledSpeech, 1.0);
}

TEST(DialRealDetector, MusicOrNoiseAloneIsNotDialogue)
{
  for (Kind kind : {Kind::kMusic, Kind::kNoise})
  {
    SCOPED_TRACE(kind == Kind::kMusic ? "music" : "noise");
    const Programme p = dial_programme::Build({{kind, 30.0, -23.0}});
    ASSERT_FALSE(p.samples.empty()) << "sox failed";
    const Outcome o = Measure(p);
    // Passes either when no dialogue is found at all or when it covers at most 10 % of the blocks.
    EXPECT_TRUE(!o.hasDialogue || o.percent <= 10.0) << "percentage " << o.percent;
  }
}

TEST(DialRealDetector, SpeechAtEverySupportedRate)
{
  for (double rate : {32000.0, 44100.0, 48000.0})
  {
    SCOPED_TRACE(rate);
    const Programme p = dial_programme::Build({{Kind::kSpeech, 15.0, -23.0}}, rate);
    ASSERT_FALSE(p.samples.empty()) << "espeak-ng or sox failed";
    const Outcome o = Measure(p);
    ASSERT_TRUE(o.hasDialogue);
    EXPECT_NEAR(o.integrated, o.labelledSpeech, 1.0);
    // The first 41 of the 150 blocks precede the first decision.
    EXPECT_GT(o.percent, 50.0);
  }
}

}  // namespace
