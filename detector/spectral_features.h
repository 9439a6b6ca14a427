// FFT-based features of the dialogue detector, on 16 kHz audio in 16-bit
// units. Each state is a plain record inside the detector's block and keeps
// its FFT work arrays (rewritten before every use). One thread at a time per
// state.
#pragma once

#include <cstddef>
#include <cstdint>

// x0: log of the mean frame-to-frame change of the normalised magnitude
// spectrum over the last 32 frames of 1024 samples.
struct SpectralFluxFeature
{
  float mFluxValues[32];  // ring of frame fluxes
  int32_t mIndex;
  float mPrevious[512];   // magnitudes of the previous frame
  float mRe[1024];
  float mIm[1024];

  static std::size_t GetStateSize() { return sizeof(SpectralFluxFeature); }
  static int Init(SpectralFluxFeature* s);
  static int Process(SpectralFluxFeature* s, const float* x, unsigned int n);  // n = 1024
  static float Compute(const SpectralFluxFeature* s);
};

// x1: log of the absolute third central moment of the log-spectrum slopes of
// the last 64 half-frames of 512 samples.
struct SpectralSlopeFeature
{
  float mSlopes[64];  // ring of slopes (dB per bin)
  int32_t mSlopeIndex;
  float mPeaks[16];   // ring of peaks of the last non-quiet half-frames
  int32_t mPeakIndex;
  float mRe[512];
  float mIm[512];

  static std::size_t GetStateSize() { return sizeof(SpectralSlopeFeature); }
  static int Init(SpectralSlopeFeature* s);
  static int Process(SpectralSlopeFeature* s, const float* x, unsigned int n);  // n = 512
  static float Compute(const SpectralSlopeFeature* s);
};

// x6: strongest autocorrelation peak of the sub-block energy envelope at lags
// of 30 to 255 sub-blocks, over the last 256 sub-blocks of 256 samples.
struct EnvelopePeriodicityFeature
{
  float mEnergies[128];  // ring of sub-block mean squares
  int32_t mIndex;
  float mHistory[128];   // the 128 energies before those in the ring
  float mRe[512];
  float mIm[512];

  static std::size_t GetStateSize() { return sizeof(EnvelopePeriodicityFeature); }
  static int Init(EnvelopePeriodicityFeature* s);
  static int Process(EnvelopePeriodicityFeature* s, const float* x, unsigned int n);  // n = 256
  // Also shifts the 32 oldest ring entries into the history: call once per
  // 32 sub-blocks.
  static float Compute(EnvelopePeriodicityFeature* s);
};

// x5: strongest autocorrelation peak of the sub-block variance envelope at
// lags of 10 to 127 sub-blocks, smoothed over three Computes.
struct VariancePeriodicityFeature
{
  float mVariances[128];  // ring of sub-block variances
  int32_t mIndex;
  float mPrevious[128];   // autocorrelation of the previous Compute
  float mPrevious2[128];  // autocorrelation of the Compute before that
  float mRe[256];
  float mIm[256];

  static std::size_t GetStateSize() { return sizeof(VariancePeriodicityFeature); }
  static int Init(VariancePeriodicityFeature* s);
  static int Process(VariancePeriodicityFeature* s, const float* x, unsigned int n);  // n = 256
  // Rotates the autocorrelation memories unless all variances are 0.
  static float Compute(VariancePeriodicityFeature* s);
};
