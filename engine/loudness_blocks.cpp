// Loudness building blocks (see loudness_blocks.h).
#include "loudness_blocks.h"

#include <cmath>
#include <cstring>

#include "loudness_math.h"

namespace {

// Truncates a double to an int32 the way (int) does, but without undefined
// behaviour for NaN or out-of-range values (they are clamped).
int32_t TruncToInt(double v, int32_t lo, int32_t hi) {
  if (!(v >= static_cast<double>(lo))) return lo;  // also NaN
  if (v >= static_cast<double>(hi)) return hi;
  return static_cast<int32_t>(v);
}

constexpr int32_t kMaxLength = 1 << 30;  // samples; far above 10 s at any rate

}  // namespace

// ---------------------------------------------------------------------------
// LoudnessWindow

void LoudnessWindow::Init(double lengthMs, double overlap, double sampleRate) {
  mLengthMs = lengthMs;
  mLength = TruncToInt(0.001 * lengthMs * sampleRate, 1, kMaxLength);
  mOverlap = overlap;
  mHop = TruncToInt((1.0 - overlap) * mLength, INT32_MIN + 1, kMaxLength);
  delete[] mBuffer;
  mBuffer = new double[static_cast<size_t>(mLength)]();
  Reset();
}

void LoudnessWindow::Reset() {
  // The ring is not cleared: until it has been filled again nothing reads a
  // slot that was not written since (CommonStep), so a reset costs the same
  // at any window length.
  mWriteIndex = 0;
  mSum = 0.0;
  mOutgoing = 0.0;
  mBlockEnergy = 0.0;
  mMaxEnergy = 0.0;
  mFull = 0;
  mHopReady = 0;
  mHasBlock = 0;
  mHopCounter = 0;
  mLapSum = 0.0;
}

void LoudnessWindow::Free() {
  delete[] mBuffer;
  mBuffer = nullptr;
}

// Right after a wrap (the write position back at 0) the ring holds exactly
// the lap just written, so its plain sum is the exact window sum.
inline void LoudnessWindow::ResyncAtLap() {
  if (mWriteIndex != 0) return;
  mSum = mLapSum > 0.0 ? mLapSum : 0.0;
  mLapSum = 0.0;
}

inline bool LoudnessWindow::CommonStep(double z) {
  mSum += z;
  mLapSum += z;
  mOutgoing = mFull ? mBuffer[mWriteIndex] : 0.0;
  mBuffer[mWriteIndex] = z;
  mWriteIndex += 1;
  if (mWriteIndex >= mLength) {
    mWriteIndex = 0;
    mFull = 1;
  }
  mHopCounter += 1;
  mHopReady = 0;
  if (mHopCounter >= mHop) {
    mHopCounter = 0;
    mHopReady = 1;
    return true;
  }
  return false;
}

void LoudnessWindow::AddFrameEnergy(double z) {
  const bool hop = CommonStep(z);
  double e;
  if (mFull) {
    const double s = mSum - mOutgoing;
    mSum = s > 0.0 ? s : 0.0;  // max(0, s); a NaN sum restarts at 0
    ResyncAtLap();
    if (hop) {
      const double previous = mBlockEnergy.Load();
      if (previous > mMaxEnergy.Load()) mMaxEnergy = previous;
      mHasBlock = 1;
    }
    e = mSum / mLength;
  } else {
    if (hop) mHasBlock = 1;
    e = mSum / mLength;
    mMaxEnergy = e;
  }
  mBlockEnergy = e;
}

void LoudnessWindow::Add(double z) {
  const bool hop = CommonStep(z);
  if (mFull) {
    const double s = mSum - mOutgoing;
    mSum = s > 0.0 ? s : 0.0;
    ResyncAtLap();
    if (hop) {
      const double e = mSum / mLength;
      mBlockEnergy = e;
      if (e > mMaxEnergy.Load()) mMaxEnergy = e;
      mHasBlock = 1;
    }
  } else if (hop) {
    const double e = mSum / mLength;
    mBlockEnergy = e;
    mMaxEnergy = e;
    mHasBlock = 1;
  }
}

// ---------------------------------------------------------------------------
// GatedIntegrator (and LeqIntegrator)

void GatedIntegrator::Init(int32_t capacity, double absoluteGate, double relativeGate,
                           double initialDb) {
  Free();
  mCapacity = capacity > 0 ? capacity : 1;
  mAbsoluteGate = absoluteGate;
  mRelativeGate = relativeGate;
  mInitialDb = initialDb;
  mBlocks = new double[static_cast<size_t>(mCapacity)]();
  mLoudness = new double[static_cast<size_t>(mCapacity)]();
  Reset();
}

void GatedIntegrator::Reset() {
  // The stores keep their contents: only the entries below mCount, or all of
  // them once wrapped, are ever read, and each of those was written since.
  mSum = 0.0;
  mCount = 0;
  mWrapped = 0;
  mIntegratedDb = mInitialDb;
}

void GatedIntegrator::Free() {
  delete[] mBlocks;
  mBlocks = nullptr;
  delete[] mLoudness;
  mLoudness = nullptr;
}

void GatedIntegrator::Add(double e) {
  const double L = LoudnessFromEnergy(e);
  int32_t count = mCount.Load();
  const bool wrapped = mWrapped.Load() != 0;
  if (L >= mAbsoluteGate) {
    if (wrapped) mSum -= mBlocks[count];
    if (mSum < 0.0) mSum = 0.0;
    mSum += e;
    mBlocks[count] = e;
    mLoudness[count] = L;
    count += 1;
    mCount = count;
  }
  const int32_t n = wrapped ? mCapacity : count;
  if (n > 0) {
    const double Lu = LoudnessFromEnergy(mSum / n);
    const double T = Lu + mRelativeGate;
    // mLoudness holds LoudnessFromEnergy of every stored entry, so the gate
    // needs no logarithms. Four partial sums keep the pass fast; they differ
    // from one running sum by rounding only (relative 1e-15).
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    int32_t c0 = 0, c1 = 0, c2 = 0, c3 = 0;
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
      const bool p0 = mLoudness[i] >= T, p1 = mLoudness[i + 1] >= T;
      const bool p2 = mLoudness[i + 2] >= T, p3 = mLoudness[i + 3] >= T;
      s0 += p0 ? mBlocks[i] : 0.0;
      s1 += p1 ? mBlocks[i + 1] : 0.0;
      s2 += p2 ? mBlocks[i + 2] : 0.0;
      s3 += p3 ? mBlocks[i + 3] : 0.0;
      c0 += p0;
      c1 += p1;
      c2 += p2;
      c3 += p3;
    }
    for (; i < n; ++i) {
      const bool p = mLoudness[i] >= T;
      s0 += p ? mBlocks[i] : 0.0;
      c0 += p;
    }
    const double sum = (s0 + s1) + (s2 + s3);
    const int32_t selected = c0 + c1 + c2 + c3;
    mIntegratedDb = selected > 0 ? LoudnessFromEnergy(sum / selected) : kSilenceDb;
  }
  if (count >= mCapacity) {
    mCount = 0;
    mWrapped = 1;
  }
}

// ---------------------------------------------------------------------------
// LoudnessRange

void LoudnessRange::Init(int32_t capacity, double absoluteGate, double relativeGate,
                         double lowPercent, double highPercent) {
  Free();
  mCapacity = capacity > 0 ? capacity : 1;
  mBins = 1001;
  mAbsoluteGate = absoluteGate;
  mRelativeGate = relativeGate;
  mLowPercent = lowPercent;
  mHighPercent = highPercent;
  mBinIndex = new int32_t[static_cast<size_t>(mCapacity)]();
  mHistogram = new int32_t[static_cast<size_t>(mBins)]();
  mBinEnergy = new double[static_cast<size_t>(mBins)]();
  for (int32_t b = 0; b < mBins; ++b) {
    const double Lb = b / 10.0 + mAbsoluteGate;
    mBinEnergy[b] = Lb <= kSilenceDb ? 0.0 : std::exp((Lb + 0.691) / kLoudnessLogFactor);
  }
  Reset();
}

void LoudnessRange::Reset() {
  // mBinIndex is read only once wrapped, when every entry has been written
  // since; the histogram is small and counted from zero.
  if (mHistogram) std::memset(mHistogram, 0, sizeof(int32_t) * static_cast<size_t>(mBins));
  mRange = kSilenceDb;
  mEnergySum = 0.0;
  mCount = 0;
  mWrapped = false;
}

void LoudnessRange::Free() {
  delete[] mBinIndex;
  mBinIndex = nullptr;
  delete[] mHistogram;
  mHistogram = nullptr;
  delete[] mBinEnergy;
  mBinEnergy = nullptr;
}

void LoudnessRange::Add(double e) {
  const double L = LoudnessFromEnergy(e);
  if (!(L >= mAbsoluteGate)) return;  // below the gate (or NaN): nothing changes

  int32_t count = mCount.Load();
  const bool wrappedBefore = mWrapped.Load();
  if (wrappedBefore) {
    const int32_t old = mBinIndex[count];
    mEnergySum -= mBinEnergy[old];
    mHistogram[old] -= 1;
  }
  const double clamped = L < -70.0 ? -70.0 : (L > 30.0 ? 30.0 : L);
  // (int) truncation; kept inside the histogram for any absolute gate.
  int32_t b = TruncToInt((clamped - mAbsoluteGate) * 10.0, 0, mBins - 1);
  mEnergySum += mBinEnergy[b];
  mBinIndex[count] = b;
  mHistogram[b] += 1;
  count += 1;
  mCount = count;

  const int32_t n = wrappedBefore ? mCapacity : count;
  const double M = LoudnessFromEnergy(mEnergySum / n);
  const double T = M + mRelativeGate;
  const bool noGate = mRelativeGate < -140.0;

  // The percentiles are taken over the ascending list that holds c copies of
  // the level of every bin that passes the gate. Bin levels rise with the bin number, so the
  // passing bins are those from the first passing one on; the list's
  // elements are found by walking the cumulative counts.
  int32_t first = 0;
  if (!noGate) {
    while (first < mBins && !(first / 10.0 + mAbsoluteGate >= T)) ++first;
  }
  int64_t K = 0;
  for (int32_t i = first; i < mBins; ++i) K += mHistogram[i];
  if (K > 0) {
    const int64_t lowIndex =
        static_cast<int64_t>(std::floor((K - 1) * mLowPercent / 100.0 + 0.5));
    const int64_t highIndex =
        static_cast<int64_t>(std::floor((K - 1) * mHighPercent / 100.0 + 0.5));
    double lowLevel = 0.0, highLevel = 0.0;
    bool haveLow = false, haveHigh = false;
    int64_t cumulative = 0;
    for (int32_t i = first; i < mBins && !(haveLow && haveHigh); ++i) {
      const int32_t c = mHistogram[i];
      if (c <= 0) continue;
      cumulative += c;  // list elements [cumulative - c, cumulative) are at this level
      const double level = i / 10.0 + mAbsoluteGate;
      if (!haveLow && lowIndex < cumulative) {
        lowLevel = level;
        haveLow = true;
      }
      if (!haveHigh && highIndex < cumulative) {
        highLevel = level;
        haveHigh = true;
      }
    }
    const double d = highLevel - lowLevel;
    mRange = RoundToTenth(d > 0.0 ? d : 0.0);
  }
  if (count >= mCapacity) {
    mWrapped = true;
    mCount = 0;
  }
}
