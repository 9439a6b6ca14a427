// EBUAnalyzer: the record behind the measurement type "EBU" -- ITU-R BS.1770 /
// EBU R128 loudness for up to six channels, with per-channel true peak,
// decaying peak bars and clip lamps.
//
// Per sample it K-weights every active channel, sums the channel energies with
// the BS.1770 channel weights and keeps the momentary loudness (400 ms, a new
// block every 100 ms) with its maximum, the short-term loudness (3 s) with its
// maximum, the gated integrated loudness ("IL") and the loudness range
// ("LRA").
//
// Units: input samples are the routed, gain-adjusted channel samples, linear,
// full scale 1.0; energies are mean squares; readouts are LUFS, dBTP and LU.
// Ownership: the record owns the buffers of its windows, integrator and range;
// Free releases them (the destructor does too), Init allocates them. Nothing
// else allocates.
// Threads: Init, the updates and the resets run under the plug-in mutex (audio
// thread or set-up). The main thread may read, without the mutex, the
// published fields of the members (see published.h) and the readout functions
// below, which read only those fields.
#pragma once

#include "kweighting.h"
#include "level_meters.h"
#include "loudness_blocks.h"

struct EBUAnalyzer {
  static constexpr int kChannels = 6;

  TruePeakMeter mTruePeak[kChannels];    // "TP Max" is the largest mMax of the six
  KWeightingBiquad mPreFilter[kChannels];  // shelf stage per channel
  KWeightingBiquad mRlbFilter[kChannels];  // high-pass stage per channel
  LoudnessWindow mMomentary;             // 400 ms, overlap 0.75: "ML", "ML Max"
  LoudnessWindow mShortTerm;             // 3000 ms, overlap 1 - 100/3000: "SL", "SL Max"
  GatedIntegrator mIntegrated;           // 36000 blocks, gates -70 / -10, initial -141: "IL"
  LoudnessRange mRange;                  // 36000 values, gates -70 / -20, 10 and 95 %: "LRA"
  PeakDecayMeter mPeak[kChannels];       // bar (mLevel) and held maximum (mMax)
  ClipIndicator mClip[kChannels];        // clip lamps

  // Designs the filters, sizes the windows and stores for fs, then resets
  // peaks and loudness. noRelease makes the peak bars follow the input at
  // once (release coefficient 0). An unusable rate (NaN, <= 0) is taken as
  // 48000 Hz, others are kept within 1 kHz to 1 MHz (UsableSampleRate).
  void Init(bool noRelease, double sampleRate);

  // Once per sample, every sample. channelConfig: ELoudnessChannelConfig
  // (0..4; other values touch no meter). With truePeakOn the bars see the true
  // peak, else the sample peak (the true-peak meters then keep their values).
  void UpdatePeaks(int channelConfig, bool truePeakOn, double x0, double x1, double x2, double x3,
                   double x4, double x5);

  // Once per sample. integrate: the measurement runs (false freezes the
  // windows, the integrator and the range while the filters keep running).
  // feed: feed the windows even when not integrating (the shell passes false).
  void UpdateLoudness(int channelConfig, bool integrate, bool feed, double x1, double x2, double x3,
                      double x4, double x5, double x6);

  // True-peak, bar and clip state of all six channels back to 0.
  void ResetPeaks();
  // Filter states, windows, integrator ("IL" back to -141) and range ("LRA"
  // back to -144).
  void ResetLoudness();
  // Releases the owned buffers.
  void Free();

  // Readouts. Unrounded values are what the meters draw; the readout texts
  // and output parameters use the rounded ones. Safe on the main thread.
  double IntegratedLoudness() const;      // "IL": RoundToTenth(mIntegratedDb)
  bool HasIntegratedLoudness() const;     // the integrator holds a block
  double MomentaryLoudness() const;       // "ML"
  double MomentaryMaxLoudness() const;    // "ML Max"
  double ShortTermLoudness() const;       // "SL"
  double ShortTermMaxLoudness() const;    // "SL Max"
  double TruePeakMax() const;             // "TP Max" in dBTP, unrounded
  double LoudnessRangeLU() const;         // "LRA": mRange as stored
  bool HasLoudnessRange() const;          // the range holds a value
};
