#include "dial_analyzer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <utility>

#include "loudness_math.h"

namespace {

// The short-window energy that travels through the gate's delay ring in
// place of a value taken before the window was full; such a value must not
// reach the dialogue range.
constexpr double kShortWindowNotFull = -1.0;

double ClampShortWindowMs(double ms)
{
  if (std::isnan(ms))
    return DIALAnalyzer::kDefaultShortWindowMs;
  if (ms < DIALAnalyzer::kMinShortWindowMs)
    return DIALAnalyzer::kMinShortWindowMs;
  if (ms > DIALAnalyzer::kMaxShortWindowMs)
    return DIALAnalyzer::kMaxShortWindowMs;
  return ms;
}

// Active channels and energy weights by ELoudnessChannelConfig (channels 1
// and 2 always weigh 1).
template <int Cfg>
struct Layout
{
  static constexpr int kActive = Cfg == kLoudness1_0 ? 1 : Cfg == kLoudness2_0 ? 2 : Cfg + 2;
  static constexpr double Weight(int c) { return c < 2 ? 1.0 : kLoudnessChannelWeights[Cfg][c - 2]; }
  // The mean of the raw samples; "2.0" and "4.0" as products, so that equal
  // channels give that channel exactly.
  static constexpr double Mean(double sum)
  {
    return kActive == 2 ? sum * 0.5 : kActive == 4 ? sum * 0.25 : sum / kActive;
  }
};

}  // namespace

DIALAnalyzer::DIALAnalyzer()
{
  // The meters have no constructors of their own; give them a defined state
  // until Init designs them for a rate.
  for (int c = 0; c < kChannels; ++c)
  {
    mTruePeak[c].Init(48000.0);
    mPeak[c].Init(48000.0);
    mClip[c].Init(48000.0);
  }
}

void DIALAnalyzer::Init(double sampleRate, double shortWindowMs)
{
  Free();
  mSampleRate = sampleRate;
  // No host runs outside these rates; the filters and windows would be
  // meaningless there, so the record stays inert.
  if (!(sampleRate >= kMinSampleRate && sampleRate <= kMaxSampleRate))
    return;
  mConfigured = true;
  for (int c = 0; c < kChannels; ++c)
  {
    mPreFilter[c].Setup(sampleRate, kKWeightingShelf);
    mRlbFilter[c].Setup(sampleRate, kKWeightingHighPass);
    mTruePeak[c].Init(sampleRate);
  }
  mMomentary.Init(400.0, 0.75, sampleRate);
  mDownmix.Init(kBlockMs, 0.0, sampleRate);
  // A window too long for the memory at hand falls back to the default
  // length; the rest of the type keeps working either way.
  if (!InitShortWindow(shortWindowMs))
    InitShortWindow(kDefaultShortWindowMs);
  mDialogueGate.Init(kStoreCapacity, mDownmix.mLength, sampleRate);
  mRange.Init(kStoreCapacity, -70.0, -20.0, 10.0, 95.0);
  mRangeDialogue.Init(kStoreCapacity, -70.0, -144.0, 10.0, 95.0);
  for (int c = 0; c < kChannels; ++c)
  {
    mPeak[c].Init(sampleRate);
    mClip[c].Init(sampleRate);
  }
  Reset();
}

bool DIALAnalyzer::InitShortWindow(double shortWindowMs)
{
  if (!mConfigured)
    return false;
  const double ms = ClampShortWindowMs(shortWindowMs);
  if (ShortWindowFits(ms))
  {
    ShapeShortWindow(ms);
    return true;
  }
  LoudnessWindow fresh;
  try
  {
    fresh.Init(ms, 1.0 - kBlockMs / ms, mSampleRate);
  }
  catch (const std::bad_alloc&)
  {
    return false;  // the previous window stays in use
  }
  // Take over the new buffer; the old one leaves with `fresh`.
  std::swap(mShortWindow.mBuffer, fresh.mBuffer);
  mShortWindowCapacity = fresh.mLength;
  ShapeShortWindow(ms);
  return true;
}

int32_t DIALAnalyzer::ShortWindowSamples(double shortWindowMs) const
{
  if (!mConfigured)
    return 0;
  // The length LoudnessWindow::Init gives the window.
  const double length = 0.001 * ClampShortWindowMs(shortWindowMs) * mSampleRate;
  return length >= 1.0 ? static_cast<int32_t>(length) : 1;
}

bool DIALAnalyzer::ShortWindowFits(double shortWindowMs) const
{
  return mConfigured && mShortWindow.mBuffer && ShortWindowSamples(shortWindowMs) <= mShortWindowCapacity;
}

void DIALAnalyzer::ShapeShortWindow(double ms)
{
  const double overlap = 1.0 - kBlockMs / ms;
  const int32_t length = ShortWindowSamples(ms);
  mShortWindow.mLengthMs = ms;
  mShortWindow.mLength = length;
  mShortWindow.mOverlap = overlap;
  mShortWindow.mHop = static_cast<int32_t>((1.0 - overlap) * length);
  mShortWindow.Reset();
  mShortWindowActive = mShortWindow.mBuffer != nullptr;
}

void DIALAnalyzer::SuspendShortWindow()
{
  mShortWindowActive = false;
  mShortWindow.Reset();
}

void DIALAnalyzer::ResumeShortWindow()
{
  mShortWindow.Reset();
  mShortWindowActive = mConfigured && mShortWindow.mBuffer != nullptr;
}

double* DIALAnalyzer::AdoptShortWindow(double shortWindowMs, double* buffer, int32_t capacity)
{
  const double ms = ClampShortWindowMs(shortWindowMs);
  if (!mConfigured || !buffer || capacity < ShortWindowSamples(ms))
    return buffer;
  std::swap(mShortWindow.mBuffer, buffer);
  mShortWindowCapacity = capacity;
  ShapeShortWindow(ms);
  return buffer;
}

void DIALAnalyzer::UpdateLoudness(int cfg, bool integrate, double x0, double x1, double x2,
                                  double x3, double x4, double x5)
{
  if (!mConfigured)
    return;
  const double x[kChannels] = {x0, x1, x2, x3, x4, x5};
  // One instance per configuration keeps the per-sample loop free of table
  // look-ups and lets the channels' filters run side by side.
  switch (cfg)
  {
  case kLoudness1_0: return UpdateLoudnessFor<kLoudness1_0>(integrate, x);
  case kLoudness2_0: return UpdateLoudnessFor<kLoudness2_0>(integrate, x);
  case kLoudness4_0: return UpdateLoudnessFor<kLoudness4_0>(integrate, x);
  case kLoudness4_1: return UpdateLoudnessFor<kLoudness4_1>(integrate, x);
  case kLoudness5_1: return UpdateLoudnessFor<kLoudness5_1>(integrate, x);
  default: return;
  }
}

template <int Cfg>
void DIALAnalyzer::UpdateLoudnessFor(bool integrate, const double* x)
{
  using L = Layout<Cfg>;
  double z = 0.0;
  double sum = 0.0;
  for (int c = 0; c < L::kActive; ++c)
  {
    const double y = mRlbFilter[c].Process(mPreFilter[c].Process(x[c]));
    z += L::Weight(c) * (y * y);
    sum += x[c];
  }
  if (integrate)
    Integrate(z, L::Mean(sum));
}

void DIALAnalyzer::Integrate(double energy, double downmix)
{
  mMomentary.Add(energy);
  if (mShortWindowActive)
    mShortWindow.Add(energy);
  mDownmix.Push(downmix);
  if (mDownmix.mBlockDone)
  {
    const bool dialogue = mDialogueGate.AddBlock(mDownmix.mBuffer, mMomentary.mBlockEnergy);
    const double shortEnergy =
        mShortWindow.mFull ? double(mShortWindow.mBlockEnergy) : kShortWindowNotFull;
    const double delayed = mDialogueGate.DelayShortEnergy(shortEnergy);
    if (dialogue && delayed >= 0.0)
      mRangeDialogue.Add(delayed);
  }
  if (mShortWindow.mBuffer && mShortWindow.mFull && mShortWindow.mHopReady)
    mRange.Add(mShortWindow.mBlockEnergy);
}

void DIALAnalyzer::UpdatePeaks(int cfg, bool truePeakOn, double x0, double x1, double x2, double x3,
                               double x4, double x5)
{
  const double x[kChannels] = {x0, x1, x2, x3, x4, x5};
  // One unrolled instance per channel count, as for the loudness update.
  switch (mConfigured ? LoudnessPeakChannels(cfg) : 0)
  {
  case 1: return UpdatePeaksFor<1>(truePeakOn, x);
  case 2: return UpdatePeaksFor<2>(truePeakOn, x);
  case 4: return UpdatePeaksFor<4>(truePeakOn, x);
  case 5: return UpdatePeaksFor<5>(truePeakOn, x);
  case 6: return UpdatePeaksFor<6>(truePeakOn, x);
  default: return;
  }
}

template <int Channels>
void DIALAnalyzer::UpdatePeaksFor(bool truePeakOn, const double* x)
{
#pragma GCC unroll 6
  for (int c = 0; c < Channels; ++c)
  {
    const double v = truePeakOn ? mTruePeak[c].Process(x[c]) : std::fabs(x[c]);
    mClip[c].Process(mPeak[c].Process(v) > 1.0);
  }
}

void DIALAnalyzer::Reset()
{
  for (int c = 0; c < kChannels; ++c)
  {
    mTruePeak[c].Reset();
    mPeak[c].Reset();
    mClip[c].Reset();
  }
  ResetLoudness();
}

void DIALAnalyzer::ResetLoudness()
{
  for (int c = 0; c < kChannels; ++c)
  {
    mPreFilter[c].Reset();
    mRlbFilter[c].Reset();
  }
  mMomentary.Reset();
  mDownmix.Reset();
  mShortWindow.Reset();
  mDialogueGate.Reset();
  mRange.Reset();
  mRangeDialogue.Reset();
}

void DIALAnalyzer::Free()
{
  mConfigured = false;
  mShortWindowActive = false;
  mShortWindowCapacity = 0;
  mMomentary.Free();
  mDownmix.Free();
  mShortWindow.Free();
  mDialogueGate.Free();
  mRange.Free();
  mRangeDialogue.Free();
}

double DIALAnalyzer::TruePeakMax() const
{
  double peak = 0.0;
  for (const TruePeakMeter& m : mTruePeak)
    peak = std::max(peak, m.mMax.Load());
  return LevelFromAmplitude(peak);
}

double DIALAnalyzer::DialoguePercent() const
{
  // The two counters are read one after the other while the audio thread
  // may move them; the clamp keeps a mixed pair from reading above 100 %.
  const int32_t dialogue = mDialogueGate.mDialogueBlocks;
  const int32_t total = mDialogueGate.mTotalBlocks;
  if (total <= 0)
    return 0.0;
  return dialogue >= total ? 100.0 : 100.0 * static_cast<double>(dialogue) / total;
}
