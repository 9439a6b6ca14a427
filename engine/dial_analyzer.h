// The analyzer record behind the measurement type "DIAL": BS.1770 loudness
// whose integrated value counts dialogue only, with an adjustable short
// window, two loudness ranges, the dialogue percentage and per-channel
// (true) peaks.
//
// Ownership: the shell owns the record by pointer, builds it with the
// constructor and Init on every analyzer rebuild and calls Free before
// deleting it.
//
// Threads: every operation runs under the plug-in mutex (per-sample updates
// on the audio thread; Init, Reset and InitShortWindow from set-up and
// parameter changes). The main thread reads the published readout fields
// (see published.h) without the mutex:
//   "IL"             LoudnessFromEnergy(mDialogueGate.mMeanEnergy), only while
//                    mDialogueGate.HasDialogue()
//   "SL", "SL Max"   mShortWindow.mBlockEnergy, mShortWindow.mMaxEnergy
//   "LRA"            mRangeDialogue.mRange (dialogue blocks, no relative gate)
//   "LRAD"           mRange.mRange (adjustable window, relative gate -20 LU)
//   percentage       DialoguePercent()
//   peaks, clips     mTruePeak[c].mMax, mPeak[c], mClip[c]
// Units: energies are channel-weighted mean squares (full scale 1.0),
// loudness in LUFS, ranges in LU, peaks linear.
#pragma once

#include "dialogue_gate.h"
#include "kweighting.h"
#include "loudness_math.h"
#include "level_meters.h"
#include "loudness_blocks.h"

class DIALAnalyzer
{
public:
  static constexpr int kChannels = 6;
  static constexpr int kStoreCapacity = 36000;  // one hour of 100 ms blocks
  static constexpr double kBlockMs = 100.0;
  static constexpr double kMinShortWindowMs = 10.0;
  static constexpr double kMaxShortWindowMs = 99999.0;
  static constexpr double kDefaultShortWindowMs = 10000.0;
  static constexpr double kMinSampleRate = kMinMeasuredSampleRate;  // Hz
  static constexpr double kMaxSampleRate = kMaxMeasuredSampleRate;  // Hz

  DIALAnalyzer();
  DIALAnalyzer(const DIALAnalyzer&) = delete;
  DIALAnalyzer& operator=(const DIALAnalyzer&) = delete;
  ~DIALAnalyzer() { Free(); }

  // sampleRate in Hz; shortWindowMs is "Dial S-Window" (clamped to 10..99999,
  // a value that is not a number gives the default). Ends with Reset. At a
  // rate outside kMinSampleRate..kMaxSampleRate the record stays inert: no
  // buffers, and the updates change nothing.
  void Init(double sampleRate, double shortWindowMs);

  // Re-initialises only the short window for a new "Dial S-Window" length
  // (the shell calls this when the setting changes). A length that fits the
  // buffer held reuses it and allocates nothing (ShortWindowFits); a longer
  // one allocates. When the buffer cannot be allocated the previous window
  // stays in use and the result is false.
  bool InitShortWindow(double shortWindowMs);

  // Samples of the short window for shortWindowMs at this record's rate (0
  // while the record is inert).
  int32_t ShortWindowSamples(double shortWindowMs) const;
  // The window for shortWindowMs fits the buffer held.
  bool ShortWindowFits(double shortWindowMs) const;
  // Stops the short window until AdoptShortWindow or a fitting
  // InitShortWindow hands it a buffer: it reads as just reset and takes no
  // energies meanwhile; the rest of the type measures on. Allocates and frees
  // nothing (for the audio thread, while a longer buffer is made elsewhere).
  void SuspendShortWindow();
  bool ShortWindowSuspended() const { return mConfigured && !mShortWindowActive; }
  // Ends a suspension with the buffer and length held before it (when the
  // longer buffer cannot be had); the window starts afresh.
  void ResumeShortWindow();
  // Doubles the short window's buffer holds.
  int32_t ShortWindowCapacity() const { return mShortWindowCapacity; }
  // Takes `buffer` (capacity doubles from new[]) as the short window's
  // buffer for shortWindowMs and starts the window afresh. Returns the
  // buffer given up (nullptr: none), for the caller to delete[] away from
  // the audio thread. When the record is inert or capacity is too small for
  // the length, nothing changes and `buffer` itself comes back. Allocates
  // and frees nothing.
  double* AdoptShortWindow(double shortWindowMs, double* buffer, int32_t capacity);

  // One frame of routed, gain-adjusted samples (inactive channels carry 0).
  // channelConfig: ELoudnessChannelConfig; other values change nothing.
  // Nothing is counted while integrate is false; the K-weighting still runs.
  void UpdateLoudness(int channelConfig, bool integrate, double x0, double x1, double x2, double x3,
                      double x4, double x5);

  // Per-channel true or sample peak, level bar and clip lamp; every sample.
  void UpdatePeaks(int channelConfig, bool truePeakOn, double x0, double x1, double x2, double x3,
                   double x4, double x5);

  void Reset();          // meters and loudness
  void ResetLoudness();  // the loudness part of Reset
  void Free();           // releases every owned buffer

  // Share of counted blocks the detector called dialogue, in percent; 0
  // while no block was counted. Safe to call from the main thread.
  double DialoguePercent() const;
  // "TP Max": the largest true-peak maximum of the six channels in dBTP,
  // unrounded. Safe to call from the main thread.
  double TruePeakMax() const;

  TruePeakMeter mTruePeak[kChannels];
  KWeightingBiquad mPreFilter[kChannels];
  KWeightingBiquad mRlbFilter[kChannels];
  LoudnessWindow mMomentary;
  SampleWindow mDownmix;
  LoudnessWindow mShortWindow;
  DialogueGate mDialogueGate;
  LoudnessRange mRange;
  LoudnessRange mRangeDialogue;
  PeakHoldMeter mPeak[kChannels];
  ClipIndicator mClip[kChannels];

  double mSampleRate = 0.0;  // Hz, as passed to Init

private:
  template <int Cfg>
  void UpdateLoudnessFor(bool integrate, const double* x);
  template <int Channels>
  void UpdatePeaksFor(bool truePeakOn, const double* x);
  // The integrating part of UpdateLoudness: energy is the channel-weighted
  // K-weighted energy of the frame, downmix the mean of its raw samples.
  void Integrate(double energy, double downmix);

  // Takes over the short window's geometry for ms and starts it afresh.
  void ShapeShortWindow(double ms);

  bool mConfigured = false;  // Init succeeded at a usable rate
  bool mShortWindowActive = false;  // the short window takes energies
  int32_t mShortWindowCapacity = 0;  // samples mShortWindow.mBuffer holds
};
