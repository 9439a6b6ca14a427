// EBU R128 analyzer (see ebu_analyzer.h).
#include "ebu_analyzer.h"

#include "loudness_math.h"

// Every filter, window and meter below is set up for the same rate. UsableSampleRate has already
// replaced an unusable rate, so later steps never see NaN or zero.
void EBUAnalyzer::Init(bool noRelease, double sampleRate) {
  sampleRate = UsableSampleRate(sampleRate);
  for (int c = 0; c < kChannels; ++c) {
    mPreFilter[c].Setup(sampleRate, kKWeightingShelf);
    mRlbFilter[c].Setup(sampleRate, kKWeightingHighPass);
    mTruePeak[c].Init(sampleRate);
  }
  mMomentary.Init(400.0, 0.75, sampleRate);
  // The overlap fixes the hop: 3000 × (1 − 0.9667) = 100 ms. The short-term window therefore
  // yields a block every 100 ms, like the momentary one (400 × 0.25 = 100 ms).
  mShortTerm.Init(3000.0, 1.0 - 100.0 / 3000.0, sampleRate);
  // At one block per 100 ms, 36000 entries hold one hour before the store wraps.
  mIntegrated.Init(36000, -70.0, -10.0, -141.0);
  mRange.Init(36000, -70.0, -20.0, 10.0, 95.0);
  for (int c = 0; c < kChannels; ++c) {
    mPeak[c].Init(sampleRate);
    // A release coefficient of 0 makes the bar jump straight to each new level with no decay.
    if (noRelease) mPeak[c].mReleaseCoef = 0.0;
    mClip[c].Init(sampleRate);
  }
  ResetPeaks();
  ResetLoudness();
}

void EBUAnalyzer::UpdatePeaks(int channelConfig, bool truePeakOn, double x0, double x1, double x2,
                              double x3, double x4, double x5) {
  const double x[kChannels] = {x0, x1, x2, x3, x4, x5};
  const int n = LoudnessPeakChannels(channelConfig);
  // Per channel: true peak (or sample peak), bar, lamp. The true peaks of all
  // channels are taken first so that their independent work can overlap.
  double v[kChannels];
  for (int c = 0; c < n; ++c) v[c] = truePeakOn ? mTruePeak[c].Process(x[c]) : std::fabs(x[c]);
  for (int c = 0; c < n; ++c) {
    const double level = mPeak[c].Process(v[c]);
    // The lamp is driven by the bar's level, not the raw sample, so it lights only above full
    // scale 1.0.
    mClip[c].Process(level > 1.0);
  }
}

void EBUAnalyzer::UpdateLoudness(int cfg, bool integrate, bool feed, double x1, double x2,
                                 double x3, double x4, double x5, double x6) {
  // Inputs outside the channel set are silent.
  const int active = LoudnessPeakChannels(cfg);
  // Inputs of channels the configuration lacks are forced to 0. The filter sections that still run
  // on them then contribute only their denormal offset.
  if (active < 2) x2 = 0.0;
  if (active < 4) x3 = x4 = 0.0;
  if (active < 5) x5 = 0.0;
  if (active < 6) x6 = 0.0;
  if (active < 1) x1 = 0.0;

  // Channels 1 and 2 always run; 3 and 4 from "2.0", 5 from "4.0", 6 from
  // "4.1". A section that does not run contributes nothing.
  double y1 = mRlbFilter[0].Process(mPreFilter[0].Process(x1));
  double y2 = mRlbFilter[1].Process(mPreFilter[1].Process(x2));
  double y3 = 0.0, y4 = 0.0, y5 = 0.0, y6 = 0.0;
  // The higher sections keep their state untouched while skipped. A configuration change resumes
  // them from where they stopped.
  if (cfg >= 1) {
    y3 = mRlbFilter[2].Process(mPreFilter[2].Process(x3));
    y4 = mRlbFilter[3].Process(mPreFilter[3].Process(x4));
  }
  if (cfg >= 2) y5 = mRlbFilter[4].Process(mPreFilter[4].Process(x5));
  if (cfg >= 3) y6 = mRlbFilter[5].Process(mPreFilter[5].Process(x6));

  // The K-weighting filters run even when the measurement is frozen, so their state stays current
  // for when it resumes.
  if (!integrate && !feed) return;
  const double z = WeightedFrameEnergy(cfg, y1, y2, y3, y4, y5, y6);
  mMomentary.AddFrameEnergy(z);
  mShortTerm.AddFrameEnergy(z);
  // With feed but not integrate, the windows move on while the integrator and range stay
  // unchanged.
  if (!integrate) return;
  // Each completed 100 ms momentary block goes to the gated integrator exactly once.
  if (mMomentary.mHopReady) mIntegrated.Add(mMomentary.mBlockEnergy.Load());
  // The range takes short-term blocks only once the 3 s window has filled. The first 3 s of a
  // measurement never reach the LRA store.
  if (mShortTerm.mHopReady && mShortTerm.mFull) mRange.Add(mShortTerm.mBlockEnergy.Load());
}

void EBUAnalyzer::ResetPeaks() {
  for (int c = 0; c < kChannels; ++c) {
    mTruePeak[c].Reset();
    mPeak[c].Reset();
    mClip[c].Reset();
  }
}

void EBUAnalyzer::ResetLoudness() {
  for (int c = 0; c < kChannels; ++c) {
    mPreFilter[c].Reset();
    mRlbFilter[c].Reset();
  }
  mMomentary.Reset();
  mShortTerm.Reset();
  mIntegrated.Reset();
  mRange.Reset();
}

void EBUAnalyzer::Free() {
  mMomentary.Free();
  mShortTerm.Free();
  mIntegrated.Free();
  mRange.Free();
}

double EBUAnalyzer::IntegratedLoudness() const { return RoundToTenth(mIntegrated.mIntegratedDb); }

bool EBUAnalyzer::HasIntegratedLoudness() const {
  // Like DialogueGate::HasDialogue, the wrap flag covers the case where mCount has returned to 0
  // after a full hour.
  return mIntegrated.mCount.Load() > 0 || mIntegrated.mWrapped.Load() != 0;
}

double EBUAnalyzer::MomentaryLoudness() const {
  return RoundedLoudness(mMomentary.mBlockEnergy);
}

double EBUAnalyzer::MomentaryMaxLoudness() const {
  return RoundedLoudness(mMomentary.mMaxEnergy);
}

double EBUAnalyzer::ShortTermLoudness() const {
  return RoundedLoudness(mShortTerm.mBlockEnergy);
}

double EBUAnalyzer::ShortTermMaxLoudness() const {
  return RoundedLoudness(mShortTerm.mMaxEnergy);
}

double EBUAnalyzer::TruePeakMax() const {
  double m = 0.0;
  for (int c = 0; c < kChannels; ++c) {
    const double v = mTruePeak[c].mMax;
    if (v > m) m = v;
  }
  // All six meters are scanned, inactive channels included; their mMax stays at whatever value
  // they last reached.
  return LevelFromAmplitude(m);
}

double EBUAnalyzer::LoudnessRangeLU() const { return mRange.mRange; }

bool EBUAnalyzer::HasLoudnessRange() const {
  return mRange.mCount.Load() > 0 || mRange.mWrapped.Load();
}
