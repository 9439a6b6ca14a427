#include "weighting_filter.h"

#include <cmath>

namespace {

// Linear output gains, 10^(dB/20) of each mode's gain.
constexpr double kGainBS1770 = 0.9256568088074579;     // -0.671 dB
constexpr double kGainLeqA = 1.257476854367659;        // +1.99 dB
constexpr double kGainLeqB = 1.023292992280754;        // +0.2 dB
constexpr double kGainLeqC = 1.0115794542598986;       // +0.1 dB
constexpr double kGainLeqMLow = 2.0417379446695296;    // +6.2 dB, fs <= 48 kHz
constexpr double kGainLeqMHigh = 2.0653801558105296;   // +6.3 dB above
constexpr double kGainLeqA3 = 1.7762332682884383;      // +4.99 dB

struct SlotDesign {
  uint32_t type;
  double freq, q, gainDb;
};

// Slots 3..5 of modes 2, 3, 4 and 6 by sample-rate class: two shelves that
// correct the top octave near Nyquist, then the oversampled roll-off.
struct TopClass {
  double shelf1Db, shelf2Db, lowPassHz, lowPassQ;
};

const TopClass& TopClassFor(double fs) {
  static constexpr TopClass kClasses[] = {
      {0.0, -1.2, 12400.0, 0.48},   // fs <= 44.1 kHz
      {0.5, -1.0, 12600.0, 0.48},   // <= 48 kHz
      {8.0, -3.0, 12400.0, 0.5},    // <= 96 kHz
      {10.0, 2.0, 12400.0, 0.5},    // <= 192 kHz
      {0.0, 0.0, 12400.0, 0.48},    // above
  };
  if (fs <= 44100.0) return kClasses[0];
  if (fs <= 48000.0) return kClasses[1];
  if (fs <= 96000.0) return kClasses[2];
  if (fs <= 192000.0) return kClasses[3];
  return kClasses[4];
}

// Slots 1..6 of Leq(M) by sample-rate class. The 96..192 kHz design also
// serves every higher rate, which has no design of its own.
const SlotDesign (&LeqMSlotsFor(double fs))[6] {
  static constexpr SlotDesign kUpTo48k[6] = {
      {kBiquadBandPass, 7100.0, 0.5, 0.0},      {kBiquadLowPass2x, 10800.0, 0.82, 0.0},
      {kBiquadLowPass2x, 10800.0, 0.82, 0.0},   {kBiquadHighShelfB, 12300.0, 0.7, -6.0},
      {kBiquadHighShelf, 19000.0, 0.64, 8.0},   {kBiquadHighShelfB, 16000.0, 0.7, 0.4}};
  static constexpr SlotDesign kUpTo96k[6] = {
      {kBiquadBandPass, 7700.0, 0.5, 0.0},     {kBiquadLowPass2x, 10700.0, 0.8, 0.0},
      {kBiquadLowPass2x, 10700.0, 0.8, 0.0},   {kBiquadLowPass2x, 10700.0, 0.8, 0.0},
      {kBiquadHighShelf, 30000.0, 0.7, 24.0},  {kBiquadHighShelfB, 15500.0, 0.7, 0.0}};
  static constexpr SlotDesign kAbove96k[6] = {
      {kBiquadBandPass, 7700.0, 0.5, 0.0},     {kBiquadLowPass2x, 10700.0, 0.8, 0.0},
      {kBiquadLowPass2x, 10700.0, 0.8, 0.0},   {kBiquadLowPass2x, 10700.0, 0.8, 0.0},
      {kBiquadHighShelf, 30000.0, 0.7, 12.0},  {kBiquadHighShelfB, 15500.0, 0.7, 1.0}};
  if (fs <= 48000.0) return kUpTo48k;
  if (fs <= 96000.0) return kUpTo96k;
  return kAbove96k;
}

}  // namespace

void WeightingFilter::Setup(uint32_t mode, double sampleRate) {
  const bool supported = std::isfinite(sampleRate) && sampleRate >= kMinSampleRate;
  mMode = supported ? static_cast<int32_t>(mode) : static_cast<int32_t>(kWFilterOff);
  mOutputGain = 1.0;
  if (!supported) return;

  const double fs = sampleRate;
  auto design = [&](int slot, const SlotDesign& d) { mSections[slot].Design(d.type, d.freq, d.q, d.gainDb, fs); };

  switch (mode) {
    case kWFilterBS1770:
      mOutputGain = kGainBS1770;
      mKWeightHighPass.Setup(fs, kKWeightingHighPass);
      mKWeightShelf.Setup(fs, kKWeightingShelf);
      return;
    case kWFilterLeqA:
    case kWFilterLeqA3:
      mOutputGain = mode == kWFilterLeqA ? kGainLeqA : kGainLeqA3;
      design(0, {kBiquadLowShelf, 30.0, 0.6, 2.0});
      design(1, {kBiquadHighPass, 30.0, 0.4, 0.0});
      design(2, {kBiquadHighPass, 239.0, 0.29, 0.0});
      break;
    case kWFilterLeqB:
      mOutputGain = kGainLeqB;
      design(1, {kBiquadHighPass, 74.0, 0.39, 0.0});
      break;
    case kWFilterLeqC:
      mOutputGain = kGainLeqC;
      design(0, {kBiquadLowShelf, 10.0, 0.6, -4.0});
      design(1, {kBiquadHighPass, 15.0, 0.41, 0.0});
      break;
    case kWFilterLeqM: {
      mOutputGain = fs <= 48000.0 ? kGainLeqMLow : kGainLeqMHigh;
      const auto& slots = LeqMSlotsFor(fs);
      for (int i = 0; i < 6; ++i) design(i + 1, slots[i]);
      return;
    }
    default: return;  // off, or a value outside the modes: pass-through
  }

  const TopClass& top = TopClassFor(fs);
  const double shelf = 0.083333;
  design(3, {kBiquadHighShelf, fs / 2.0 - shelf * fs, 0.5, top.shelf1Db});
  design(4, {kBiquadHighShelf, fs / 2.0 - (shelf / 2.0) * fs, 0.5, top.shelf2Db});
  design(5, {kBiquadLowPass2x, top.lowPassHz, top.lowPassQ, 0.0});
}

void WeightingFilter::Reset() {
  mKWeightShelf.Reset();
  mKWeightHighPass.Reset();
  for (BiquadSection& s : mSections) s.ClearState();
}

// ---------------------------------------------------------------------------
// Wide cascade kernel

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>

#include <cstring>

namespace {

// The history term of BiquadSection::Process for four sections at once,
// with the same roundings: each section's state {x1, x2, y1, y2} times
// {b1, b2, -a1, -a2} (mNWide) is summed pairwise, (b1 x1 + b2 x2) +
// (-(a1 y1) + -(a2 y2)), which equals (b1 x1 + b2 x2) - (a1 y1 + a2 y2) bit
// for bit because rounding to nearest is symmetric; then + kBiquadOffset.
// No FMA: every product is rounded as the portable step rounds it.
__attribute__((target("avx"), always_inline)) inline __m256d Products(const BiquadSection& s) {
  return _mm256_mul_pd(_mm256_load_pd(&s.mX1), _mm256_load_pd(s.mNWide));
}

__attribute__((target("avx"), always_inline)) inline __m256d Histories4(const BiquadSection& a,
                                                                        const BiquadSection& b,
                                                                        const BiquadSection& c,
                                                                        const BiquadSection& d) {
  const __m256d ab = _mm256_hadd_pd(Products(a), Products(b));  // a01 b01 a23 b23
  const __m256d cd = _mm256_hadd_pd(Products(c), Products(d));  // c01 d01 c23 d23
  const __m256d first = _mm256_permute2f128_pd(ab, cd, 0x20);
  const __m256d second = _mm256_permute2f128_pd(ab, cd, 0x31);
  return _mm256_add_pd(_mm256_add_pd(first, second), _mm256_set1_pd(kBiquadOffset));
}

__attribute__((target("avx"), always_inline)) inline __m128d Histories2(const BiquadSection& a,
                                                                        const BiquadSection& b) {
  const __m256d ab = _mm256_hadd_pd(Products(a), Products(b));
  return _mm_add_pd(_mm_add_pd(_mm256_castpd256_pd128(ab), _mm256_extractf128_pd(ab, 1)),
                    _mm_set1_pd(kBiquadOffset));
}

inline void CopyBits(double& to, const double& from) {
  // Moved as an integer: the value only changes place.
  uint64_t bits;
  std::memcpy(&bits, &from, sizeof(bits));
  std::memcpy(&to, &bits, sizeof(bits));
}

// The rest of BiquadSection::Process once the history is known. oversampled
// tells which type the slot usually has, so that the usual path runs
// straight through.
template <bool oversampled>
__attribute__((target("avx"), always_inline)) inline double Finish(BiquadSection& s, double x, double history) {
  const double y = s.mNB0 * x + history;
  if (__builtin_expect(s.mType != kBiquadLowPass2x, !oversampled)) {
    CopyBits(s.mX2, s.mX1);
    s.mX1 = x;
    CopyBits(s.mY2, s.mY1);
    s.mY1 = y;
    return y;
  }
  const double history2 =
      s.mN2xOffset + (s.mNB2 * s.mX1 - s.mNA2 * s.mY1) - s.mNA1 * history;
  const double z = s.mN2x * x + history2;
  s.mX2 = x;
  s.mX1 = kBiquadOffset;
  s.mY2 = y;
  s.mY1 = z;
  return 2.0 * z;
}

// Every section's history first (they depend on the state only), then the
// input's way through the cascade. Bit s of oversampledSlots marks the slots
// that are usually of the oversampled type.
template <unsigned oversampledSlots, int... Slots>
__attribute__((target("avx"), always_inline)) inline double CascadeOf(BiquadSection* s, double v) {
  constexpr int kSlots[] = {Slots...};
  constexpr int n = sizeof...(Slots);
  alignas(32) double history[8];
  _mm256_store_pd(history, Histories4(s[kSlots[0]], s[kSlots[1]], s[kSlots[2]], s[kSlots[3]]));
  if constexpr (n == 5) {
    const __m256d p = Products(s[kSlots[4]]);
    const __m128d h = _mm_hadd_pd(_mm256_castpd256_pd128(p), _mm256_extractf128_pd(p, 1));
    const __m128d sum = _mm_add_sd(h, _mm_unpackhi_pd(h, h));
    history[4] = _mm_cvtsd_f64(sum) + kBiquadOffset;
  } else if constexpr (n == 6) {
    _mm_store_pd(history + 4, Histories2(s[kSlots[4]], s[kSlots[5]]));
  }
  int i = 0;
  ((v = Finish<((oversampledSlots >> Slots) & 1u) != 0>(s[Slots], v + kBiquadOffset, history[i++])), ...);
  return v;
}

}  // namespace

const bool WeightingFilter::kHaveWideCascade = (__builtin_cpu_init(), __builtin_cpu_supports("avx") != 0);

__attribute__((target("avx"))) double WeightingFilter::CascadeWide(double x) {
  switch (mMode) {
    case kWFilterLeqA:
    case kWFilterLeqA3: return CascadeOf<0b100000, 0, 1, 2, 3, 4, 5>(mSections, x) * mOutputGain;
    case kWFilterLeqB: return CascadeOf<0b100000, 1, 3, 4, 5>(mSections, x) * mOutputGain;
    case kWFilterLeqC: return CascadeOf<0b100000, 0, 1, 3, 4, 5>(mSections, x) * mOutputGain;
    default: return CascadeOf<0b001100, 1, 2, 3, 4, 5, 6>(mSections, x) * mOutputGain;
  }
}

#else

const bool WeightingFilter::kHaveWideCascade = false;

double WeightingFilter::CascadeWide(double x) { return ProcessWith(x, false); }

#endif
