// Level meters: the per-channel peak units of the analyzer records
// (TruePeakMeter, PeakHoldMeter, PeakDecayMeter, ClipIndicator).
//
// Units: every value is a linear amplitude, full scale 1.0, double precision;
// coefficients are per sample at the rate given to Init.
// Threads: Init, Reset and Process run on the audio thread (or the set-up
// thread) under the plug-in mutex. Fields marked "published" may be read by
// the main thread at any time without the mutex (see published.h); nothing
// else may be touched from there.
// Memory: plain records with fixed-size arrays; nothing allocates. Before
// Init every field holds a neutral value (a true-peak meter then measures
// sample peaks), so an early call is harmless.
//
// A true-peak value never lies below the sample's own magnitude: the plain
// sample enters the maximum unscaled (v = max(m * mGain, |x|)), so a unit
// impulse reads 1.0 on its first sample and single-sample overs light the
// clip lamp with true peak on.
//
// The per-sample UpdatePeaks compositions live with their analyzers.
#pragma once

#include <cstdint>

#include "published.h"

enum EClipState : int32_t { kClipIdle = 0, kClipHold = 1, kClipRelease = 4 };

// Inter-sample peak by polyphase oversampling (4x up to 48 kHz, 2x up to
// 96 kHz, 1x above) with a held maximum.
struct TruePeakMeter {
  static constexpr int32_t kTaps = 48;

  double mTable4x[kTaps] = {}; // BS.1770-4 Annex 2, filter order: element 4t+p = tap t of phase p
  double mTable2x[kTaps] = {}; // 2x interpolation filter, symmetric
  const double* mTable = nullptr;  // the active table (nullptr at 1x)
  double mSum = 1.0;           // sum of the active table's values in index order; 1.0 at 1x
  double mGain = 1.0;          // 1 / mSum
  int32_t mPhases = 1;         // P: 4, 2 or 1
  int32_t mTaps = kTaps;       // T = 48
  uint32_t mIndex = 0;         // next write slot of mHistory, 0..T-1
  double mHistory[kTaps] = {}; // ring of mFactor * x; each sample in P consecutive slots
  Published<double> mCurrent;  // published: true-peak value of the latest sample (>= 0)
  Published<double> mMax;      // published: largest mCurrent since init or reset
  double mFactor = 1.0;        // P as a number
  // The samples of mHistory once each, stored twice over (slots s and s+T/P)
  // so that the interpolation reads them without wrapping.
  double mSamples[kTaps] = {};
  int32_t mSampleIndex = 0;    // next write slot of mSamples, 0..T/P-1

  // Fills both tables, chooses the rate class by fs truncated to an integer,
  // clears mIndex, mHistory, mCurrent and mMax.
  void Init(double sampleRate);
  // mIndex = 0; mHistory, mCurrent, mMax = 0; tables and rate class kept.
  void Reset();
  // True-peak value of this sample (also in mCurrent; mMax updated).
  double Process(double x);
};

// Bar level that rises at once and falls 40 dB per second, plus the held
// maximum (RMS and DIAL types).
struct PeakHoldMeter {
  Published<double> mMax;    // published: largest input since init or reset
  Published<double> mLevel;  // published: bar level
  double mFallCoef = 0.0;    // 10^(-2/fs)

  void Init(double sampleRate);
  void Reset();
  // Returns the new bar level (the value now in mLevel).
  double Process(double v) {  // v >= 0
    if (v > mMax.Load()) mMax = v;
    const double level = mLevel.Load();
    const double next = v > level ? v : level * mFallCoef;  // equal input counts as falling
    mLevel = next;
    return next;
  }
};

// Bar level that rises at once and releases exponentially towards the input,
// plus the held maximum (EBU type).
struct PeakDecayMeter {
  double mAttackCoef = 0.0;   // 0
  double mReleaseCoef = 0.0;  // 10^(-1/fs) (EBUAnalyzer::Init with no-release sets 0)
  Published<double> mLevel;  // published: bar level
  Published<double> mMax;    // published: largest input since init or reset

  void Init(double sampleRate);
  void Reset();
  // Returns the new bar level (the value now in mLevel).
  double Process(double v) {  // v >= 0
    if (v > mMax.Load()) mMax = v;
    const double level = mLevel.Load();
    // Chosen by index rather than by a branch: with noise, rise and release
    // alternate unpredictably.
    const double coefs[2] = {mReleaseCoef, mAttackCoef};
    const double next = v + (level - v) * coefs[v > level];
    mLevel = next;
    return next;
  }
};

// The over lamp: 1 s hold, then a release of 20 dB per 0.3 s.
struct ClipIndicator {
  double mAttackCoef = 0.0;   // 0: the value rises at once
  double mReleaseCoef = 0.0;  // 10^(-1/(0.3 fs))
  int32_t mHoldSamples = 0;   // fs truncated to an integer (1 s)
  int32_t mCounter = 0;       // samples counted in the hold state
  Published<double> mValue;  // published: lamp value 0..1 (lit above 0.5)
  int32_t mState = kClipIdle;  // EClipState

  void Init(double sampleRate);
  void Reset();  // mValue = 0, mState = kClipIdle; mCounter kept
  void Process(bool over) {
    if (!over && mState == kClipIdle) return;  // nothing changes until the first over
    ProcessActive(over);
  }

 private:
  void ProcessActive(bool over);
};

// The 4x interpolation step: the largest |y_j| of the four phases for the
// samples newest[0], newest[-1], ..., newest[-11] (already scaled by 4).
// wide selects the AVX kernel when the processor has one; both kernels give
// the same results to the bit (tested). TruePeakMeter uses the wide one.
double TruePeakInterpolate4(const double* table, const double* newest, bool wide);

// Number of the routed channels (x0..x5) that an ELoudnessChannelConfig
// value makes active for the EBU and DIAL peak meters: "1.0" 1, "2.0" 2,
// "4.0" 4, "4.1" 5, "5.1" 6; any other value none.
inline int LoudnessPeakChannels(int channelConfig) {
  switch (channelConfig) {
    case 0: return 1;
    case 1: return 2;
    case 2: return 4;
    case 3: return 5;
    case 4: return 6;
    default: return 0;
  }
}
