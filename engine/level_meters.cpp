// Level meters (see level_meters.h).
#include "level_meters.h"

#include <cmath>
#include <cstring>

namespace {

// ITU-R BS.1770-4 Annex 2, the four phases of 12 taps each.
constexpr double kBs1770Phases[4][12] = {
    {0.0017089843750, 0.0109863281250, -0.0196533203125, 0.0332031250000, -0.0594482421875,
     0.1373291015625, 0.9721679687500, -0.1022949218750, 0.0476074218750, -0.0266113281250,
     0.0148925781250, -0.0083007812500},
    {-0.0291748046875, 0.0292968750000, -0.0517578125000, 0.0891113281250, -0.1665039062500,
     0.4650878906250, 0.7797851562500, -0.2003173828125, 0.1015625000000, -0.0582275390625,
     0.0330810546875, -0.0189208984375},
    {-0.0189208984375, 0.0330810546875, -0.0582275390625, 0.1015625000000, -0.2003173828125,
     0.7797851562500, 0.4650878906250, -0.1665039062500, 0.0891113281250, -0.0517578125000,
     0.0292968750000, -0.0291748046875},
    {-0.0083007812500, 0.0148925781250, -0.0266113281250, 0.0476074218750, -0.1022949218750,
     0.9721679687500, 0.1373291015625, -0.0594482421875, 0.0332031250000, -0.0196533203125,
     0.0109863281250, 0.0017089843750},
};

// The 2x table, elements 0..23; element 47-i equals element i.
constexpr double kTable2xHalf[24] = {
    -0.012421945913447892, -0.024823832091983064, 0.019434940547226703, 0.014052821368491314,
    -0.018333256940687492, -0.022660521518825905, 0.02611513759705972,  0.0296900702193718,
    -0.03435201828784526,  -0.03925865005387791,  0.045167818431985335, 0.05151163332103437,
    -0.05926649498744107,  -0.06787615144145479,  0.07859318044406559,  0.0910219580947544,
    -0.10695736031990728,  -0.12683668373336432,  0.1539508183818843,   0.19181534789583438,
    -0.25100243289004,     -0.35544951153620047,  0.5975877215058337,   1.7995978372665244,
};

inline double Max(double a, double b) { return b > a ? b : a; }

// Two doubles in one register (SSE2, part of every x86-64; other targets get
// the same arithmetic lane by lane).
typedef double V2 __attribute__((vector_size(16)));
inline V2 Load2(const double* p) {
  V2 v;
  std::memcpy(&v, p, sizeof(v));
  return v;
}

}  // namespace

// ---------------------------------------------------------------------------
// TruePeakMeter

void TruePeakMeter::Init(double sampleRate) {
  for (int t = 0; t < 12; ++t)
    for (int p = 0; p < 4; ++p) mTable4x[4 * t + p] = kBs1770Phases[p][t];
  for (int i = 0; i < 24; ++i) {
    mTable2x[i] = kTable2xHalf[i];
    mTable2x[47 - i] = kTable2xHalf[i];
  }
  mTaps = kTaps;

  // fs truncated towards zero (kept in range for a cast without overflow).
  double truncated = std::trunc(sampleRate);
  if (!(truncated > 0.0)) truncated = 0.0;  // also NaN
  if (truncated > 1e9) truncated = 1e9;
  const long r = static_cast<long>(truncated);

  if (r <= 48000) {
    mTable = mTable4x;
    mPhases = 4;
    mFactor = 4.0;
  } else if (r <= 96000) {
    mTable = mTable2x;
    mPhases = 2;
    mFactor = 2.0;
  } else {
    mTable = nullptr;
    mPhases = 1;
    mFactor = 1.0;
  }
  if (mTable) {
    double sum = 0.0;
    for (int i = 0; i < kTaps; ++i) sum += mTable[i];
    mSum = sum;
  } else {
    mSum = 1.0;
  }
  mGain = 1.0 / mSum;
  Reset();
}

void TruePeakMeter::Reset() {
  mIndex = 0;
  std::memset(mHistory, 0, sizeof(mHistory));
  mSampleIndex = 0;
  std::memset(mSamples, 0, sizeof(mSamples));
  mCurrent = 0.0;
  mMax = 0.0;
}

namespace {

// The interpolated phases of one sample at P-times oversampling: the maximum
// of |y_j| over the P phases, y_j = sum over k of c[j + k P] times the sample
// k steps back (scaled by P). h points at the newest sample in the doubled
// sample ring, so h[-k] is the sample k steps back. Even and odd taps are
// summed apart and then added, which halves the chain of dependent
// additions; the result differs from one running sum by rounding only.
// Phases share vectors; every lane does the same multiplications and
// additions in the same order, so the vector width never changes a result.
template <int P>
double InterpolatedMax(const double* c, const double* h) {
  constexpr int K = TruePeakMeter::kTaps / P;
  V2 even[P / 2] = {}, odd[P / 2] = {};
  for (int k = 0; k < K; k += 2) {
    const double h0 = h[-k], h1 = h[-k - 1];
    for (int j = 0; j < P / 2; ++j) {
      even[j] += Load2(c + P * k + 2 * j) * h0;
      odd[j] += Load2(c + P * (k + 1) + 2 * j) * h1;
    }
  }
  double m = 0.0;
  for (int j = 0; j < P / 2; ++j) {
    const V2 y = even[j] + odd[j];
    m = Max(Max(m, std::fabs(y[0])), std::fabs(y[1]));
  }
  return m;
}

#if defined(__GNUC__) && defined(__x86_64__)
// The 4x case with the four phases in one 256-bit vector, for processors
// with AVX (chosen at run time; the build itself targets plain x86-64). No
// FMA: the lanes round exactly as the SSE2 version does.
typedef double V4 __attribute__((vector_size(32)));

__attribute__((target("avx"), always_inline)) inline double InterpolatedMax4Avx(const double* c, const double* h) {
  V4 even = {0.0, 0.0, 0.0, 0.0}, odd = {0.0, 0.0, 0.0, 0.0};
#pragma GCC unroll 6
  for (int k = 0; k < 12; k += 2) {
    V4 c0, c1;
    std::memcpy(&c0, c + 4 * k, sizeof(c0));
    std::memcpy(&c1, c + 4 * (k + 1), sizeof(c1));
    even += c0 * h[-k];
    odd += c1 * h[-k - 1];
  }
  const V4 y = even + odd;
  // |y| of all four lanes at once: the sign bit cleared, as fabs does.
  typedef int64_t I4 __attribute__((vector_size(32)));
  const I4 magnitudeBits = {INT64_MAX, INT64_MAX, INT64_MAX, INT64_MAX};
  const V4 a = (V4)((I4)y & magnitudeBits);
  return Max(Max(Max(Max(0.0, a[0]), a[1]), a[2]), a[3]);
}

__attribute__((target("avx"))) double InterpolatedMax4AvxCall(const double* c, const double* h) {
  return InterpolatedMax4Avx(c, h);
}

const bool kHaveAvx = (__builtin_cpu_init(), __builtin_cpu_supports("avx") != 0);
#endif

}  // namespace

double TruePeakInterpolate4(const double* table, const double* newest, bool wide) {
#if defined(__GNUC__) && defined(__x86_64__)
  if (wide && kHaveAvx) return InterpolatedMax4AvxCall(table, newest);
#endif
  return InterpolatedMax<4>(table, newest);
}

namespace {

// Stores one sample into the ring (P slots) and the doubled sample ring and
// returns the maximum of the interpolated phases.
template <int P>
double Step(TruePeakMeter& t, double x) {
  constexpr int K = TruePeakMeter::kTaps / P;
  const uint32_t i0 = t.mIndex;
  const double v = t.mFactor * x;
  for (int j = 0; j < P; ++j) t.mHistory[i0 + j] = v;
  t.mIndex = (i0 + P) % TruePeakMeter::kTaps;
  const int s = t.mSampleIndex;
  t.mSamples[s] = v;
  t.mSamples[s + K] = v;
  t.mSampleIndex = s + 1 < K ? s + 1 : 0;
  if constexpr (P == 4) {
    return TruePeakInterpolate4(t.mTable, t.mSamples + s + K, true);
  } else {
    return InterpolatedMax<P>(t.mTable, t.mSamples + s + K);
  }
}

#if defined(__GNUC__) && defined(__x86_64__)
// Step<4> compiled for AVX as one piece, so that the interpolation runs
// inline; the same stores and the same arithmetic as Step<4> with the wide
// kernel.
__attribute__((target("avx"), always_inline)) inline double Step4Avx(TruePeakMeter& t, double x) {
  constexpr int K = TruePeakMeter::kTaps / 4;
  const uint32_t i0 = t.mIndex;
  const double v = t.mFactor * x;
  const V4 copies = {v, v, v, v};
  std::memcpy(t.mHistory + i0, &copies, sizeof(copies));
  // i0 is a multiple of 4 below kTaps, so this is (i0 + 4) % kTaps.
  t.mIndex = i0 + 4 < TruePeakMeter::kTaps ? i0 + 4 : 0;
  const int s = t.mSampleIndex;
  t.mSamples[s] = v;
  t.mSamples[s + K] = v;
  t.mSampleIndex = s + 1 < K ? s + 1 : 0;
  return InterpolatedMax4Avx(t.mTable, t.mSamples + s + K);
}

// TruePeakMeter::Process at 4x with Step4Avx inline.
__attribute__((target("avx"))) double Process4Avx(TruePeakMeter& t, double x) {
  const double ax = std::fabs(x);
  const double v = Max(Step4Avx(t, x) * t.mGain, ax);
  t.mCurrent = v;
  if (v > t.mMax.Load()) t.mMax = v;
  return v;
}
#endif

}  // namespace

double TruePeakMeter::Process(double x) {
#if defined(__GNUC__) && defined(__x86_64__)
  if (mPhases == 4 && kHaveAvx) return Process4Avx(*this, x);
#endif
  const double ax = std::fabs(x);
  // The ring holds each sample in P consecutive slots, so it spans the last
  // T/P samples; y_j = sum over ascending k of c[T-1-j-kP] times the sample k
  // steps back, and c is symmetric (c[T-1-j-kP] = c[j+kP]). mSamples keeps
  // the same samples twice over so that the sum reads them without wrapping.
  const double m = mPhases == 4 ? Step<4>(*this, x) : mPhases == 2 ? Step<2>(*this, x) : ax;
  // The plain sample is not scaled by mGain: a true peak below the sample
  // itself would be wrong, and would hide single-sample overs.
  const double v = Max(m * mGain, ax);
  mCurrent = v;
  if (v > mMax.Load()) mMax = v;
  return v;
}

// ---------------------------------------------------------------------------
// PeakHoldMeter

void PeakHoldMeter::Init(double sampleRate) {
  mFallCoef = 1.0 / std::pow(10.0, 1.0 / (0.5 * sampleRate));
  Reset();
}

void PeakHoldMeter::Reset() {
  mMax = 0.0;
  mLevel = 0.0;
}

// ---------------------------------------------------------------------------
// PeakDecayMeter

void PeakDecayMeter::Init(double sampleRate) {
  mAttackCoef = 0.0;
  mReleaseCoef = std::pow(10.0, -1.0 / sampleRate);
  Reset();
}

void PeakDecayMeter::Reset() {
  mLevel = 0.0;
  mMax = 0.0;
}

// ---------------------------------------------------------------------------
// ClipIndicator

void ClipIndicator::Init(double sampleRate) {
  mAttackCoef = 0.0;
  mReleaseCoef = std::pow(10.0, -1.0 / (0.3 * sampleRate));
  double hold = std::trunc(sampleRate);
  if (!(hold > 0.0)) hold = 0.0;
  if (hold > 2e9) hold = 2e9;
  mHoldSamples = static_cast<int32_t>(hold);
  mCounter = 0;
  Reset();
}

void ClipIndicator::Reset() {
  mValue = 0.0;
  mState = kClipIdle;
}

void ClipIndicator::ProcessActive(bool over) {
  const double g = over ? 1.0 : 0.0;
  double value = mValue.Load();
  if (g > value) {
    value = g + (value - g) * mAttackCoef;
    mCounter = 0;
    mState = kClipHold;
  } else if (mState == kClipRelease) {
    value = g + (value - g) * mReleaseCoef;
  } else if (mState == kClipHold) {
    const int32_t before = mCounter;
    if (mCounter < INT32_MAX) ++mCounter;
    if (before >= mHoldSamples) {
      mState = kClipRelease;
      value = g + (value - g) * mReleaseCoef;
    }
  }
  if (value < 1e-8) value = 0.0;
  mValue = value;
}
