// RMS analyzer (see rms_analyzer.h).
#include "rms_analyzer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

#include "loudness_math.h"

namespace {

// Multiplies the squared surround samples in UpdateLevel, so it scales their energy, not their
// amplitude.
constexpr double kSurroundWeight = 1.41;    // not 1.4125
// At 48 kHz, SamplesFor makes this a 9600-sample block window.
constexpr double kLeqMBlockSeconds = 0.2;
constexpr double kLeqMShortSeconds = 3.0;   // "ML" window of Leq(M) until a length is set
// At 48 kHz this is 4800 samples; each completed hop advances the Leq(M) ballistic level once and
// feeds the integrator one value.
constexpr double kLeqMHopSeconds = 0.1;
constexpr int32_t kLeqStoreCapacity = 36000;
// Index 4 in ActiveChannels' table, which selects the mask 0b111111.
constexpr uint32_t kSixChannels = 4;        // ERMSChannelConfig "6 Ch."

// Truncates toward zero and never returns less than 1: 10 ms at 44100 Hz gives 441, and any
// product below 1 gives 1.
int32_t SamplesFor(double seconds, double sampleRate) {
  // Callers keep seconds * rate far below 2^31 (at most 10 s at 768 kHz).
  return std::max<int32_t>(1, static_cast<int32_t>(seconds * sampleRate));
}

// The trailing () value-initialises, so every slot starts at 0.0; failure yields nullptr instead
// of an exception, and every caller tests for it.
double* NewZeroed(int32_t n) { return new (std::nothrow) double[static_cast<size_t>(n)](); }

}  // namespace

// ---------------------------------------------------------------------------
// LeqMWindow

bool LeqMWindow::Init(int32_t lengthSamples, int32_t hopSamples, int32_t capacitySamples) {
  // The capacity is never below the length, so the whole window fits; the default capacity of 0
  // gives a ring of exactly the length.
  const int32_t length = std::max<int32_t>(1, lengthSamples);
  const int32_t capacity = std::max(length, capacitySamples);
  // Allocating before touching any field lets a failure leave the old ring and geometry intact.
  double* buffer = NewZeroed(capacity);
  if (!buffer) return false;
  delete[] mBuffer;
  mBuffer = buffer;
  mCapacity = capacity;
  mLength = length;
  // A hop of at least 1 lets Add's hop test fire.
  mHop = std::max<int32_t>(1, hopSamples);
  Reset();
  return true;
}

bool LeqMWindow::SetLength(int32_t lengthSamples) {
  const int32_t length = std::max<int32_t>(1, lengthSamples);
  // Never allocates, so the audio thread may call it; too long a length changes nothing.
  if (!mBuffer || length > mCapacity) return false;
  mLength = length;
  Reset();
  return true;
}

double* LeqMWindow::Adopt(double* buffer, int32_t capacity, int32_t lengthSamples) {
  const int32_t length = std::max<int32_t>(1, lengthSamples);
  // Free sets mHop to 0 and Init to at least 1, so mHop <= 0 marks a window never initialised.
  // Returning `buffer` signals the refusal; on success the swap hands back the old ring (nullptr
  // when there was none), and mHop is kept.
  if (!buffer || capacity < length || mHop <= 0) return buffer;
  std::swap(mBuffer, buffer);
  mCapacity = capacity;
  mLength = length;
  Reset();
  return buffer;
}

void LeqMWindow::Reset() {
  // With mFull at 0, Add treats every overwritten slot as 0 until the ring wraps, so stale ring
  // contents never enter the sum.
  mFull = 0;
  mWriteIndex = 0;
  mSum = 0.0;
  mOutgoing = 0.0;
  mMean = 0.0;
  mMax = 0.0;
  mHopCounter = 0;
  mLapSum = 0.0;
}

bool LeqMWindow::Add(double t) {
  // Fields are read once and written once: the ring store could otherwise
  // alias them and force a reload of every field after it.
  const int32_t index = mWriteIndex;
  const double outgoing = mFull ? mBuffer[index] : 0.0;
  mBuffer[index] = t;
  mOutgoing = outgoing;
  // The clamp stops subtraction rounding from leaving a small negative sum once loud values leave
  // the ring.
  double sum = std::max(0.0, (mSum + t) - outgoing);
  double lap = mLapSum + t;
  int32_t next = index + 1;
  // At the wrap, lap holds exactly the mLength values written since the last wrap or Reset, which
  // are the ring's contents. With length 3 and values 1, 2, 3, the third Add sets sum = lap = 6.
  if (next >= mLength) {
    next = 0;
    sum = lap;
    lap = 0.0;
    mFull = 1;
  }
  mWriteIndex = next;
  mSum = sum;
  mLapSum = lap;
  // Dividing by the full length before the ring fills makes the mean ramp up: with length 4800,
  // 1200 samples of 1.0 give 0.25.
  const double mean = sum / mLength;
  mMean = mean;
  if (mean > mMax.Load()) mMax = mean;
  const int32_t hop = mHopCounter + 1;
  // The hop counter is independent of the write index: at 48 kHz it reports true on samples 4800,
  // 9600 and so on after Reset.
  const bool done = hop >= mHop;
  mHopCounter = done ? 0 : hop;
  return done;
}

void LeqMWindow::Free() {
  delete[] mBuffer;
  mBuffer = nullptr;
  mLength = 0;
  mCapacity = 0;
  mHop = 0;
}

// ---------------------------------------------------------------------------
// RMSAnalyzer: set-up

bool RMSAnalyzer::Init(double minWindowMs, double maxWindowMs, double sampleRate) {
  // Freeing and resetting first means a refused rate leaves no buffers and readouts at silence.
  Free();
  Reset();  // an inert record reads silence
  // The negated test also rejects NaN.
  if (!(sampleRate >= kMinSampleRate && sampleRate <= kMaxSampleRate)) return false;
  // NaN fails as well; for example min 20 with max 5 falls back to 10..10000 ms.
  if (!(minWindowMs > 0.0 && maxWindowMs >= minWindowMs && maxWindowMs <= 10000.0)) {
    minWindowMs = 10.0;
    maxWindowMs = 10000.0;
  }
  const double fs = sampleRate;
  mSampleRate = fs;
  mMinWindowMs = minWindowMs;
  mMaxWindowMs = maxWindowMs;
  // Sized for the longest window: 10000 ms at 48 kHz is 480000 samples.
  mWindowCapacity = SamplesFor(maxWindowMs * 0.001, fs);
  mWindowBuffer = NewZeroed(mWindowCapacity);
  mWindowMs = minWindowMs;
  mWindowLength = SamplesFor(minWindowMs * 0.001, fs);
  mOverlap = 0.75;

  for (int c = 0; c < kChannels; ++c) {
    mTruePeak[c].Init(fs);
    mPeak[c].Init(fs);
    mClip[c].Init(fs);
  }
  mLevelOffset = 0.0;
  mPeakOffset = 0.0;

  const int32_t hop = SamplesFor(kLeqMHopSeconds, fs);
  // The Leq(M) "ML" window starts at 3 s (144000 samples at 48 kHz), with a ring of exactly that
  // size.
  mLeqMWindowLength = SamplesFor(kLeqMShortSeconds, fs);
  const bool windowsOk = mWindowBuffer && mLeqMBlockWindow.Init(SamplesFor(kLeqMBlockSeconds, fs), hop) &&
                         mLeqMShortWindow.Init(mLeqMWindowLength, hop);
  // Free releases whatever was allocated, so the record is inert as a whole rather than half
  // built.
  if (!windowsOk) {
    Free();
    return false;
  }
  mLeqMWindowActive = true;
  mLeqIntegrator.Init(kLeqStoreCapacity, kSilenceDb, kSilenceDb, kSilenceDb);
  mLeqMAttack = 0.0;
  mLeqMRelease = kLeqMRelease;
  // The final Reset clears the meters and windows just initialised, giving the cleared state for
  // the new geometry.
  Reset();
  return true;
}

bool RMSAnalyzer::SetWindow(double windowMs, double /*overlap*/, bool mayAllocate) {
  if (!mWindowBuffer) return false;
  // An equal length returns false without a reset.
  if (!(windowMs >= mMinWindowMs && windowMs <= mMaxWindowMs) || windowMs == mWindowMs) return false;
  // Never longer than the main ring.
  const int32_t length = std::min(SamplesFor(windowMs * 0.001, mSampleRate), mWindowCapacity);
  mWindowMs = windowMs;
  mWindowLength = length;
  mOverlap = 0.75;
  mLeqMWindowLength = length;
  // A ring of the window's own size, so a shorter window gives the memory
  // back; one that fits serves when none can be had.
  const bool own = mayAllocate && length != mLeqMShortWindow.mCapacity &&
                   mLeqMShortWindow.Init(length, SamplesFor(kLeqMHopSeconds, mSampleRate));
  if (own || mLeqMShortWindow.SetLength(length)) {
    mLeqMWindowActive = true;
  } else if (mayAllocate) {
    // SetLength failed, so the window keeps its old mLength; mLeqMWindowLength is set back to
    // report what actually measures.
    mLeqMWindowLength = mLeqMShortWindow.mLength;  // no memory: the previous length measures on
    mLeqMWindowActive = true;
  } else {
    // UpdateLevel skips the short window while inactive, so it reads as reset.
    mLeqMWindowActive = false;  // until AdoptLeqMWindow brings a ring
  }
  Reset();
  return true;
}

int32_t RMSAnalyzer::LeqMWindowSamples(double windowMs) const {
  if (!mWindowBuffer) return 0;
  // Mirrors SetWindow's length computation without changing anything.
  if (!(windowMs >= mMinWindowMs && windowMs <= mMaxWindowMs) || windowMs == mWindowMs) return mLeqMWindowLength;
  return std::min(SamplesFor(windowMs * 0.001, mSampleRate), mWindowCapacity);
}

int32_t RMSAnalyzer::LeqMWindowRingToAsk(int32_t asked) const {
  if (!mWindowBuffer) return 0;
  // At most 10 s at 768 kHz before the doubling: no overflow.
  const int32_t base = std::min(std::max(mLeqMShortWindow.mCapacity, asked), mWindowCapacity);
  const int32_t grown = std::min(mWindowCapacity, 2 * base);
  return std::max(mLeqMWindowLength, grown);
}

double* RMSAnalyzer::AdoptLeqMWindow(double* buffer, int32_t capacity) {
  if (!mWindowBuffer || !buffer) return buffer;
  double* const given = mLeqMShortWindow.Adopt(buffer, capacity, mLeqMWindowLength);
  // Adopt returns `buffer` itself only on refusal, so the equality test tells refusal from
  // success, including when the old ring was nullptr.
  if (given == buffer) return buffer;  // too small: nothing changed
  mLeqMWindowActive = true;
  return given;
}

void RMSAnalyzer::ResumeLeqMWindow() {
  if (!mWindowBuffer) return;
  // Keeps the current ring and its mLength, giving up the longer length that was waiting.
  mLeqMShortWindow.Reset();
  mLeqMWindowLength = mLeqMShortWindow.mLength;
  mLeqMWindowActive = true;
}

// Geometry, offsets, meter mode and mLeqMWindowActive are untouched. mLeqMMode falls to false
// until the next UpdateLevel, so readouts take the main-window path meanwhile.
void RMSAnalyzer::Reset() {
  // The main ring keeps its contents: AddWindow reads a slot only once the
  // window has been filled again, so a reset costs the same at any length.
  mWriteIndex = 0;
  mFull = 0;
  mHopCounter = 0;
  mSum = 0.0;
  mOutgoing = 0.0;
  mWindowMeanSquare = 0.0;
  mWindowMeanSquareMax = 0.0;
  mIntegratedSum = 0.0;
  mIntegratedCount = 0;
  mIntegratedMeanSquare = 0.0;
  mPeakMax = 0.0;
  mWindowLapSum = 0.0;

  mLeqMBlockWindow.Reset();
  mLeqMShortWindow.Reset();
  mLeqIntegrator.Reset();
  mLeqMLevel = 0.0;
  mLeqMMode = false;

  for (int c = 0; c < kChannels; ++c) {
    mTruePeak[c].Reset();
    mPeak[c].Reset();
    mClip[c].Reset();
  }
}

// The published fields keep their values; a null mWindowBuffer makes every update return early.
void RMSAnalyzer::Free() {
  delete[] mWindowBuffer;
  mWindowBuffer = nullptr;
  mWindowCapacity = 0;
  mLeqMWindowLength = 0;
  mLeqMWindowActive = false;
  mLeqMBlockWindow.Free();
  mLeqMShortWindow.Free();
  mLeqIntegrator.Free();
}

// ---------------------------------------------------------------------------
// RMSAnalyzer: per sample

void RMSAnalyzer::UpdatePeaks(uint32_t channelConfig, double x0, double x1, double x2, double x3,
                              double x4, double x5) {
  if (!mWindowBuffer) return;
  const double x[kChannels] = {x0, x1, x2, x3, x4, x5};
  const uint32_t active = ActiveChannels(channelConfig);
  for (int c = 0; c < kChannels; ++c) {
    if (!(active & (1u << c))) continue;
    mPeak[c].Process(std::fabs(x[c]));
    // The clip lamp takes whether the bar level, just updated, exceeds full scale 1.0. Inactive
    // channels are skipped and keep their last state.
    mClip[c].Process(mPeak[c].mLevel.Load() > 1.0);
  }
}

void RMSAnalyzer::UpdateTruePeak(uint32_t channelConfig, double x1, double x2, double x3, double x4,
                                 double x5, double x6, double enable) {
  if (!mWindowBuffer) return;
  const double x[kChannels] = {x1, x2, x3, x4, x5, x6};
  const uint32_t active = ActiveChannels(channelConfig);
  double peak = 0.0;
  for (int c = 0; c < kChannels; ++c) {
    if (!(active & (1u << c))) continue;
    // enable gates only the true-peak meters; mPeakMax takes every active channel regardless.
    if (enable != 0.0) mTruePeak[c].Process(x[c]);
    peak = std::max(peak, std::fabs(x[c]));
  }
  // Only rises; Reset sets it back to 0.
  if (peak > mPeakMax) mPeakMax = peak;
}

namespace {

// Sum of w_c y_c^2 over the channels of Mask, in channel order from 0.0, as
// the general loop forms it; one instance per channel set keeps the
// per-sample path free of the mask tests.
template <uint32_t Mask>
inline double WeightedSquares(const double* y, const double* w) {
  double t = 0.0;
#pragma GCC unroll 6
  for (int c = 0; c < RMSAnalyzer::kChannels; ++c)
    if (Mask & (1u << c)) t += w[c] * y[c] * y[c];
  return t;
}

}  // namespace

void RMSAnalyzer::UpdateLevel(uint32_t channelConfig, uint32_t weighting, bool leqM, double y1,
                              double y2, double y3, double y4, double y5, double y6, double /*unused*/) {
  if (!mWindowBuffer) return;
  // Set on every call from the argument, so the readouts switch path as soon as the caller's leqM
  // changes; nothing is reset on the switch.
  mLeqMMode = leqM;

  // The LFE carries no weight and the surrounds 1.41 when a five-channel
  // weighting applies to the six-channel set; Leq(M) uses the same weights
  // as BS.1770 there.
  const bool surroundWeights =
      channelConfig == kSixChannels && (weighting == kRMSWeightBS1770 || weighting == kRMSWeightLeqM);
  static constexpr double kFlat[kChannels] = {1.0, 1.0, 1.0, 1.0, 1.0, 1.0};
  // Index 3 is the LFE, with weight 0 so it adds nothing; indices 4 and 5 are the surrounds.
  static constexpr double kSurround[kChannels] = {1.0, 1.0, 1.0, 0.0, kSurroundWeight, kSurroundWeight};
  const double y[kChannels] = {y1, y2, y3, y4, y5, y6};
  const double* w = surroundWeights ? kSurround : kFlat;
  double t = 0.0;
  int n = 0;
  // Lists the five masks ActiveChannels can return; mask 0 leaves t and n at 0, so the windows
  // still advance with silence.
  switch (ActiveChannels(channelConfig)) {
    case 0b000011: t = WeightedSquares<0b000011>(y, w), n = 2; break;
    case 0b000001: t = WeightedSquares<0b000001>(y, w), n = 1; break;
    case 0b000010: t = WeightedSquares<0b000010>(y, w), n = 1; break;
    case 0b001111: t = WeightedSquares<0b001111>(y, w), n = 4; break;
    case 0b111111: t = WeightedSquares<0b111111>(y, w), n = 6; break;
    default: break;
  }
  const int32_t mode = mMeterMode.Load();
  // n counts the LFE even at weight 0. For stereo at 1.0, "SUM" gives t = 2 and "AVG" gives 1; the
  // n > 0 guard avoids dividing by zero for mask 0.
  if ((mode == kMeterAES17 || mode == kMeterAVG) && n > 0) t /= n;

  // In Leq(M) mode neither the main window nor the all-time integration is fed.
  if (!leqM) {
    AddWindow(t);
    return;
  }
  if (mLeqMWindowActive) mLeqMShortWindow.Add(t);
  // The block window is always fed. Each 100 ms hop moves the level: with attack 0 a higher block
  // value replaces it at once. For a lower one, level 1.0 with v = 0 becomes 0.5275.
  if (mLeqMBlockWindow.Add(t)) {
    const double v = std::fabs(mLeqMBlockWindow.mMean.Load());
    mLeqMLevel = v > mLeqMLevel ? v + (mLeqMLevel - v) * mLeqMAttack : v + (mLeqMLevel - v) * mLeqMRelease;
    mLeqIntegrator.Add(mLeqMLevel);
  }
}

void RMSAnalyzer::AddWindow(double t) {
  if (!mWindowBuffer) return;
  // Fields are read once and written once (the ring store could alias them).
  const int32_t index = mWriteIndex;
  // As in LeqMWindow::Add, slots count as 0 until the first wrap after Reset.
  const double outgoing = mFull ? mWindowBuffer[index] : 0.0;
  mWindowBuffer[index] = t;
  mOutgoing = outgoing;
  double sum = mSum + t;
  // The all-time sum and count grow on every sample, whatever the window does.
  const double integratedSum = mIntegratedSum + t;
  const int64_t integratedCount = mIntegratedCount + 1;
  int32_t hopCounter = mHopCounter + 1;
  int32_t next = index + 1;
  double lap = mWindowLapSum + t;
  mIntegratedSum = integratedSum;
  mIntegratedCount = integratedCount;

  const double length = mWindowLength;
  bool fillEnds = false;
  int32_t full = mFull;
  if (next >= mWindowLength) {
    next = 0;
    // fillEnds is true only on the sample that completes the first lap.
    fillEnds = !full;
    full = 1;
  }
  mWriteIndex = next;
  mFull = full;
  // During the first lap the mean is published every sample and ramps up: length 480 with 120
  // samples of 1.0 gives 0.25.
  if (!full || fillEnds) {
    const double mean = sum / length;
    mWindowMeanSquare = mean;
    if (mean > mWindowMeanSquareMax.Load()) mWindowMeanSquareMax = mean;
  }
  if (full) {
    sum = std::max(0.0, sum - outgoing);
    // Every value in the ring was written during the lap that just ended:
    // its plain sum replaces the running one, whose rounding would otherwise
    // build up and leave a residue after loud passages.
    if (next == 0) {
      sum = lap;
      lap = 0.0;
    }
    // The threshold is (1 - 0.75) × length, so evaluations come every floor(len/4) + 1 samples:
    // 121 for length 480. The counter only grows during the first lap, so the filling sample
    // passes the test and restarts the count.
    if (hopCounter > (1.0 - mOverlap) * length) {
      const double mean = sum / length;
      mWindowMeanSquare = mean;
      if (mean > mWindowMeanSquareMax.Load()) mWindowMeanSquareMax = mean;
      hopCounter = 0;
    }
  }
  mSum = sum;
  mWindowLapSum = lap;
  mHopCounter = hopCounter;
  // The count is at least 1 here, so there is no division by zero.
  mIntegratedMeanSquare = integratedSum / static_cast<double>(integratedCount);
}

// ---------------------------------------------------------------------------
// RMSAnalyzer: readouts

namespace {

// Adds back the 0.691 after rounding: e = 0.5 gives -3.7013, rounded to -3.7, so the result is
// -3.009. Silence gives -143.309.
double LeqMLevelFromEnergy(double e) { return RoundedLoudness(e) + 0.691; }

}  // namespace

double RMSAnalyzer::IntegratedLevel() const {
  // Main path example: mean square 0.25 gives amplitude 0.5 and -6.0206 dB, shown as -6.0; an
  // offset of 3.0103 then gives -2.9897.
  const double level = mLeqMMode ? RoundToTenth(mLeqIntegrator.mIntegratedDb.Load()) + 0.691
                                 : RoundToTenth(LevelFromAmplitude(std::sqrt(mIntegratedMeanSquare.Load())));
  return level + mLevelOffset;
}

double RMSAnalyzer::WindowLevel() const {
  const double level = mLeqMMode ? LeqMLevelFromEnergy(mLeqMShortWindow.mMean.Load())
                                 : RoundToTenth(LevelFromAmplitude(std::sqrt(mWindowMeanSquare.Load())));
  return level + mLevelOffset;
}

double RMSAnalyzer::WindowMaxLevel() const {
  const double level = mLeqMMode ? LeqMLevelFromEnergy(mLeqMShortWindow.mMax.Load())
                                 : RoundToTenth(LevelFromAmplitude(std::sqrt(mWindowMeanSquareMax.Load())));
  return level + mLevelOffset;
}

double RMSAnalyzer::PeakMaxLevel() const { return RoundToTenth(LevelFromAmplitude(mPeakMax.Load())) + mPeakOffset; }

double RMSAnalyzer::TruePeakMaxLevel() const {
  double peak = 0.0;
  // Takes all six meters, including channels inactive in the current configuration, which keep
  // what they last held.
  for (const TruePeakMeter& m : mTruePeak) peak = std::max(peak, m.mMax.Load());
  return RoundToTenth(LevelFromAmplitude(peak)) + mPeakOffset;
}

double RMSAnalyzer::GetCrest() const {
  const bool leqM = mLeqMMode;
  const double levelOffset = mLevelOffset;
  const double leqMLevel = RoundToTenth(mLeqIntegrator.mIntegratedDb.Load()) + 0.691;
  const double rawLevel = LevelFromAmplitude(std::sqrt(mIntegratedMeanSquare.Load()));
  const double shown = leqM ? leqMLevel : RoundToTenth(rawLevel);
  if (!(shown + levelOffset > kSilenceDb)) return 0.0;
  // The silence test uses the rounded level but the crest uses the unrounded one: peak 1.0 (0 dB)
  // over mean square 0.25 gives 6.0206, rounded to 6.0.
  const double reference = leqM ? leqMLevel : rawLevel;
  return RoundToTenth(LevelFromAmplitude(mPeakMax.Load()) + mPeakOffset - (levelOffset + reference));
}
