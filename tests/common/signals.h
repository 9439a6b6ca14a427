// Test signal generators, made sample by sample so that long programmes need
// no buffers: phase-continuous sines with level steps (one oscillator shared by
// any number of channels, each with its own gain), linear fades and
// deterministic noise.
#pragma once

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <numbers>
#include <vector>

namespace q5test {

// Peak amplitude of a level in dBFS (a sine's peak).
inline double AmplitudeFromDb(double dbfs) { return std::pow(10.0, dbfs / 20.0); }

// sin(phase + n * 2 pi f / fs) by a rotating phasor, resynchronised with
// std::sin/std::cos every 1024 samples so that amplitude and phase never
// drift, however long the signal.
class SineOscillator {
 public:
  SineOscillator(double frequency, double sampleRate, double phaseRadians = 0.0)
      : mStep(2.0 * std::numbers::pi * frequency / sampleRate), mPhase0(phaseRadians) {
    mCosStep = std::cos(mStep);
    mSinStep = std::sin(mStep);
    Resync();
  }

  double Next() {
    if ((mN & 1023) == 0) Resync();
    const double out = mSin;
    const double s = mSin * mCosStep + mCos * mSinStep;
    const double c = mCos * mCosStep - mSin * mSinStep;
    mSin = s;
    mCos = c;
    ++mN;
    return out;
  }

 private:
  void Resync() {
    // Phase reduced in long double so that n * step stays exact enough.
    const long double twoPi = 2.0L * std::numbers::pi_v<long double>;
    const long double p = std::fmod(mPhase0 + static_cast<long double>(mN) * mStep, twoPi);
    mSin = std::sin(static_cast<double>(p));
    mCos = std::cos(static_cast<double>(p));
  }

  double mStep;
  double mPhase0;
  double mCosStep = 1.0, mSinStep = 0.0;
  double mSin = 0.0, mCos = 1.0;
  uint64_t mN = 0;
};

// One segment of a stepped programme: its duration and the sine's peak level.
struct LevelStep {
  double seconds;
  double dbfs;  // peak level; -inf or below -300 means silence
};

// A sine whose level changes in steps while its phase runs on. Each segment
// lasts round(seconds * fs) samples.
// Repeats a pattern of steps.
inline std::vector<LevelStep> RepeatSteps(std::initializer_list<LevelStep> pattern, int times) {
  std::vector<LevelStep> out;
  for (int i = 0; i < times; ++i) out.insert(out.end(), pattern.begin(), pattern.end());
  return out;
}

class SteppedSine {
 public:
  SteppedSine(double frequency, double sampleRate, std::initializer_list<LevelStep> steps,
              double phaseRadians = 0.0)
      : SteppedSine(frequency, sampleRate, std::vector<LevelStep>(steps), phaseRadians) {}
  SteppedSine(double frequency, double sampleRate, const std::vector<LevelStep>& steps,
              double phaseRadians = 0.0)
      : mOsc(frequency, sampleRate, phaseRadians) {
    for (const LevelStep& s : steps) {
      const int64_t n = std::llround(s.seconds * sampleRate);
      const double a = s.dbfs < -300.0 ? 0.0 : AmplitudeFromDb(s.dbfs);
      mSegments.push_back({n, a});
      mTotal += n;
    }
  }

  int64_t TotalSamples() const { return mTotal; }
  bool Done() const { return mSegment >= mSegments.size(); }

  // The next sample (0 after the end).
  double Next() {
    while (mSegment < mSegments.size() && mInSegment >= mSegments[mSegment].samples) {
      ++mSegment;
      mInSegment = 0;
    }
    const double unit = mOsc.Next();
    if (mSegment >= mSegments.size()) return 0.0;
    ++mInSegment;
    return mSegments[mSegment].amplitude * unit;
  }

  // Calls f(sampleIndex, value) for every sample of the programme.
  template <class F>
  void ForEach(F&& f) {
    for (int64_t i = 0; i < mTotal; ++i) f(i, Next());
  }

 private:
  struct Segment {
    int64_t samples;
    double amplitude;
  };
  SineOscillator mOsc;
  std::vector<Segment> mSegments;
  size_t mSegment = 0;
  int64_t mInSegment = 0;
  int64_t mTotal = 0;
};

// Gain of a linear fade-in over fadeSamples at the start and a fade-out over
// fadeSamples at the end of a signal of totalSamples.
inline double LinearFadeGain(int64_t i, int64_t totalSamples, int64_t fadeSamples) {
  if (fadeSamples <= 0) return 1.0;
  if (i < fadeSamples) return static_cast<double>(i) / fadeSamples;
  const int64_t fromEnd = totalSamples - 1 - i;
  if (fromEnd < fadeSamples) return static_cast<double>(fromEnd) / fadeSamples;
  return 1.0;
}

// Deterministic white noise (xorshift64*), uniform in [-1, 1).
class Noise {
 public:
  explicit Noise(uint64_t seed = 0x9E3779B97F4A7C15ull) : mState(seed ? seed : 1) {}
  double Next() {
    mState ^= mState >> 12;
    mState ^= mState << 25;
    mState ^= mState >> 27;
    const uint64_t r = mState * 0x2545F4914F6CDD1Dull;
    return static_cast<double>(r >> 11) * (2.0 / 9007199254740992.0) - 1.0;
  }

 private:
  uint64_t mState;
};

}  // namespace q5test
