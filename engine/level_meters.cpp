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
  mCurrent = 0.0;
  mMax = 0.0;
}

double TruePeakMeter::Process(double x) {
  const double ax = std::fabs(x);
  double m = 0.0;
  if (mPhases == 1) {
    m = ax;
  } else {
    // The ring holds each sample in P consecutive slots and mIndex is always
    // a multiple of P, so the slots (i0 - k P) mod T are the sample slots
    // s - k (mod T/P) with s = i0 / P; slot (s - k) holds mFactor * x[n - k].
    // y_j = sum over ascending k of c[T-1-j-kP] * that slot, and c is
    // symmetric (c[T-1-j-kP] = c[j+kP]). Splitting k at the ring's seam
    // avoids a modulo per tap without changing the order of the sums.
    const int P = mPhases;
    const int K = kTaps / P;
    const uint32_t i0 = mIndex;
    const double v = mFactor * x;
    for (int j = 0; j < P; ++j) mHistory[i0 + j] = v;
    mIndex = (i0 + P) % kTaps;

    const int s = static_cast<int>(i0) / P;
    const double* c = mTable;
    if (P == 4) {
      double y0 = 0.0, y1 = 0.0, y2 = 0.0, y3 = 0.0;
      int k = 0;
      for (; k <= s; ++k) {
        const double h = mHistory[4 * (s - k)];
        y0 += c[4 * k + 0] * h;
        y1 += c[4 * k + 1] * h;
        y2 += c[4 * k + 2] * h;
        y3 += c[4 * k + 3] * h;
      }
      for (; k < K; ++k) {
        const double h = mHistory[4 * (s - k + K)];
        y0 += c[4 * k + 0] * h;
        y1 += c[4 * k + 1] * h;
        y2 += c[4 * k + 2] * h;
        y3 += c[4 * k + 3] * h;
      }
      m = Max(Max(Max(Max(m, std::fabs(y0)), std::fabs(y1)), std::fabs(y2)), std::fabs(y3));
    } else {  // P == 2
      double y0 = 0.0, y1 = 0.0;
      int k = 0;
      for (; k <= s; ++k) {
        const double h = mHistory[2 * (s - k)];
        y0 += c[2 * k + 0] * h;
        y1 += c[2 * k + 1] * h;
      }
      for (; k < K; ++k) {
        const double h = mHistory[2 * (s - k + K)];
        y0 += c[2 * k + 0] * h;
        y1 += c[2 * k + 1] * h;
      }
      m = Max(Max(m, std::fabs(y0)), std::fabs(y1));
    }
  }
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

void PeakHoldMeter::Process(double v) {
  if (v > mMax.Load()) mMax = v;
  const double level = mLevel.Load();
  mLevel = v > level ? v : level * mFallCoef;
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

void PeakDecayMeter::Process(double v) {
  if (v > mMax.Load()) mMax = v;
  const double level = mLevel.Load();
  const double coef = v > level ? mAttackCoef : mReleaseCoef;
  mLevel = v + (level - v) * coef;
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

void ClipIndicator::Process(bool over) {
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
