/*
 * Computes four per-frame measures and summarises each over its recent history: spectral flux of
 * 1024-sample frames, spectral slope of 512-sample frames, and periodicity of the energy and of
 * the variance of sub-blocks, found by autocorrelation. Each Init clears its rings and Process
 * pushes one value per call. Compute then reads the ring; the two periodicity Computes also shift
 * history or smoothing state, so each call changes what the next one sees. All of them use mRe/mIm
 * as FFT scratch.
 */
#include "spectral_features.h"

#include <cmath>
#include <cstring>

#include "detector_tables.h"
#include "feature_math.h"
#include "fft.h"

using namespace feature_math;

namespace {

// Returns the largest magnitude but never less than 1, so dividing by it only scales down and
// never divides by zero.
float PeakAtLeastOne(const float* x, unsigned n)
{
  float peak = 1.0f;
  for (unsigned i = 0; i < n; ++i) {
    const float a = std::fabs(x[i]);
    if (a > peak)
      peak = a;
  }
  return peak;
}

// re <- |X|^2, im <- 0, then transform again: re[lag] becomes n times the
// circular autocorrelation of the input (linear for lags below the
// zero-padding).
void Autocorrelate(float* re, float* im, unsigned n)
{
  FftInPlace(re, im, n);
  for (unsigned k = 0; k < n; ++k) {
    re[k] = re[k] * re[k] + im[k] * im[k];
    im[k] = 0.0f;
  }
  FftInPlace(re, im, n);
}

}  // namespace

int SpectralFluxFeature::Init(SpectralFluxFeature* s)
{
  std::memset(s->mFluxValues, 0, sizeof s->mFluxValues);
  s->mIndex = 0;
  std::memset(s->mPrevious, 0, sizeof s->mPrevious);
  return 0;
}

int SpectralFluxFeature::Process(SpectralFluxFeature* s, const float* x, unsigned int n)
{
  // The frame is always 1024 samples. Because peak is at least 1, samples within +-1 are left
  // unscaled.
  const float peak = PeakAtLeastOne(x, 1024);
  for (unsigned i = 0; i < 1024; ++i) {
    s->mRe[i] = (x[i] / peak) * kHammingWindow1024[i];
    s->mIm[i] = 0.0f;
  }
  FftInPlace(s->mRe, s->mIm, 1024);

  // mRe[0..511] takes the magnitudes, mIm[0..511] the differences.
  float* mag = s->mRe;
  float* d = s->mIm;
  float sumSquares = 0.0f;
  for (unsigned k = 0; k < 512; ++k) {
    // p is read before mag[k] overwrites mRe[k], since mag aliases mRe.
    const float p = s->mRe[k] * s->mRe[k] + s->mIm[k] * s->mIm[k];
    mag[k] = p > 0.0f ? std::sqrt(p) : 0.0f;
    sumSquares += s->mPrevious[k] * s->mPrevious[k] + mag[k] * mag[k];
  }
  // The norm is the RMS over the 512 previous and 512 current magnitudes; an all-zero pair falls
  // back to 1.
  const float meanSquare = sumSquares / 1024.0f;
  const float norm = meanSquare > 0.0f ? std::sqrt(meanSquare) : 1.0f;

  float flux = 0.0f;
  for (unsigned k = 0; k < 512; ++k) {
    // The lowest and highest bins count in the normalisation only.
    float diff = (k >= 7 && k <= 499) ? mag[k] - s->mPrevious[k] : 0.0f;
    // mPrevious is updated only after diff has used the old value, including for the excluded edge
    // bins.
    s->mPrevious[k] = mag[k];
    diff = diff / norm;
    d[k] = diff;
  }
  for (unsigned k = 0; k < 512; ++k)
    flux += d[k] * d[k];
  PushRing(s->mFluxValues, s->mIndex, 32, flux);
  return 0;
}

float SpectralFluxFeature::Compute(const SpectralFluxFeature* s)
{
  // The mean covers the last 32 frames; a zero mean, as right after Init, gives 0 instead of
  // log(0).
  const float mean = MeanOf(s->mFluxValues, 32);
  return mean > 0.0f ? std::log(mean) : 0.0f;
}

int SpectralSlopeFeature::Init(SpectralSlopeFeature* s)
{
  std::memset(s->mSlopes, 0, sizeof s->mSlopes);
  s->mSlopeIndex = 0;
  // The norm is the largest of the 16 stored peaks, so it stays 32768 until 16 loud frames have
  // replaced every initial entry.
  for (float& p : s->mPeaks)
    p = 32768.0f;
  s->mPeakIndex = 0;
  return 0;
}

int SpectralSlopeFeature::Process(SpectralSlopeFeature* s, const float* x, unsigned int n)
{
  float slope = 0.0f;
  float absSum = 0.0f;
  for (unsigned i = 0; i < 512; ++i)
    absSum += std::fabs(x[i]);
  // A mean magnitude below 10 units counts as quiet: slope 0, peaks kept.
  if (!(5120.0f > absSum)) {
    const float mean = MeanOf(x, 512);

    PushRing(s->mPeaks, s->mPeakIndex, 16, PeakAtLeastOne(x, 512));
    const float norm = PeakAtLeastOne(s->mPeaks, 16);

    for (unsigned i = 0; i < 512; ++i) {
      s->mRe[i] = ((x[i] - mean) * kHammingWindow512[i]) / norm;
      s->mIm[i] = 0.0f;
    }
    FftInPlace(s->mRe, s->mIm, 512);

    float sy = 0.0f, sly = 0.0f, sl = 0.0f;
    for (unsigned l = 0; l < 256; ++l) {
      const float p = s->mRe[l] * s->mRe[l] + s->mIm[l] * s->mIm[l];
      // Zero power is mapped to -120 instead of taking log10(0).
      const float y = p > 0.0f ? 10.0f * std::log10(p) : -120.0f;
      const float lf = static_cast<float>(l);
      sy += y;
      sly += y * lf;
      sl += lf;
    }
    // Least-squares slope; 357908480 = 256 x sum l^2 - (sum l)^2, l = 0..255.
    slope = (sly * 256.0f - sy * sl) / 357908480.0f;
  }
  // Quiet frames still push a slope of 0, so the ring advances on every call.
  PushRing(s->mSlopes, s->mSlopeIndex, 64, slope);
  return 0;
}

float SpectralSlopeFeature::Compute(const SpectralSlopeFeature* s)
{
  const float m3 = ThirdCentralMomentOf(s->mSlopes, 64, MeanOf(s->mSlopes, 64));
  // A zero moment, such as an all-equal ring, gives 0 instead of log(0).
  return m3 == 0.0f ? 0.0f : std::log(std::fabs(m3));
}

int EnvelopePeriodicityFeature::Init(EnvelopePeriodicityFeature* s)
{
  std::memset(s->mEnergies, 0, sizeof s->mEnergies);
  s->mIndex = 0;
  std::memset(s->mHistory, 0, sizeof s->mHistory);
  return 0;
}

int EnvelopePeriodicityFeature::Process(EnvelopePeriodicityFeature* s, const float* x, unsigned int n)
{
  PushRing(s->mEnergies, s->mIndex, 128, MeanSquareOf(x, n));
  return 0;
}

float EnvelopePeriodicityFeature::Compute(EnvelopePeriodicityFeature* s)
{
  float sum = 0.0f;
  for (unsigned k = 0; k < 128; ++k) {
    sum += s->mEnergies[k];
    sum += s->mHistory[k];
  }
  // The mean covers 256 values: the 128 ring entries plus the 128 older entries kept in mHistory.
  const float mean = sum * (1.0f / 256.0f);

  for (unsigned k = 0; k < 128; ++k) {
    s->mRe[k] = s->mHistory[k] - mean;
    // The ring is read oldest-first from mIndex, so mRe holds 256 energies in time order: history,
    // then ring.
    s->mRe[128 + k] = s->mEnergies[(s->mIndex + k) & 127] - mean;
  }
  // Padding to 512 keeps lags below 256 free of circular wrap.
  std::memset(s->mRe + 256, 0, 256 * sizeof(float));
  std::memset(s->mIm, 0, sizeof s->mIm);

  // The 32 oldest ring entries move into the history before the next 32
  // sub-blocks overwrite them.
  std::memmove(s->mHistory, s->mHistory + 32, 96 * sizeof(float));
  for (unsigned m = 0; m < 32; ++m)
    s->mHistory[96 + m] = s->mEnergies[(s->mIndex + m) & 127];

  Autocorrelate(s->mRe, s->mIm, 512);
  float best = 0.0f;
  for (unsigned lag = 30; lag < 256; ++lag)
    if (s->mRe[lag] > best)
      best = s->mRe[lag];
  // The result is the largest correlation at lags 30..255 relative to lag 0, or 0 when lag 0 is
  // not positive.
  return s->mRe[0] > 0.0f ? best / s->mRe[0] : 0.0f;
}

int VariancePeriodicityFeature::Init(VariancePeriodicityFeature* s)
{
  std::memset(s->mVariances, 0, sizeof s->mVariances);
  s->mIndex = 0;
  std::memset(s->mPrevious, 0, sizeof s->mPrevious);
  std::memset(s->mPrevious2, 0, sizeof s->mPrevious2);
  return 0;
}

int VariancePeriodicityFeature::Process(VariancePeriodicityFeature* s, const float* x, unsigned int n)
{
  const float mu = MeanOf(x, 256);
  float v = 0.0f;
  for (unsigned i = 0; i < 256; ++i) {
    const float d = x[i] - mu;
    v += d * d;
  }
  PushRing(s->mVariances, s->mIndex, 128, v * (1.0f / 256.0f));
  return 0;
}

float VariancePeriodicityFeature::Compute(VariancePeriodicityFeature* s)
{
  const float mean = MeanOf(s->mVariances, 128);
  // A zero or NaN mean returns 0 before any division by it.
  if (!(mean > 0.0f))
    return 0.0f;

  float normSum = 0.0f;
  for (unsigned k = 0; k < 128; ++k)
    normSum += s->mVariances[k] / mean;
  const float mu = normSum * (1.0f / 128.0f);

  for (unsigned j = 0; j < 128; ++j)
    s->mRe[j] = s->mVariances[(s->mIndex + j) & 127] / mean - mu;
  std::memset(s->mRe + 128, 0, 128 * sizeof(float));
  std::memset(s->mIm, 0, sizeof s->mIm);
  Autocorrelate(s->mRe, s->mIm, 256);

  // Smooth over this and the two previous Computes; mIm takes the sums.
  float* smoothed = s->mIm;
  for (unsigned lag = 0; lag < 128; ++lag) {
    const float r = s->mRe[lag];
    // The weights are 1, 0.5 and 0.25. The history shifts only after being used, so mPrevious2
    // receives the old mPrevious.
    smoothed[lag] = (r + 0.5f * s->mPrevious[lag]) + 0.25f * s->mPrevious2[lag];
    s->mPrevious2[lag] = s->mPrevious[lag];
    s->mPrevious[lag] = r;
  }
  float best = 0.0f;
  for (unsigned lag = 10; lag < 128; ++lag)
    if (smoothed[lag] > best)
      best = smoothed[lag];
  // The largest smoothed value at lags 10..127 is divided by the smoothed lag 0; a zero lag 0
  // gives 0.
  return smoothed[0] != 0.0f ? best / smoothed[0] : 0.0f;
}
