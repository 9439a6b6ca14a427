// Second-order filter section from which the RMS type's frequency-weighting
// cascades are built (see weighting_filter.h).
//
// Seven designs: the bilinear-transform high-pass, low-pass and shelves of the
// audio EQ cookbook, a low-pass meant to run at twice the sample rate
// (Process runs it oversampled by two) and a band-pass with a prescribed
// Nyquist gain (Orfanidis' parametric section with G0 = 0, G = 1, GB = 1/sqrt 2).
//
// Units: frequencies and sample rates in Hz, gains in dB, samples as linear
// amplitudes (full scale 1.0). Everything is double precision.
//
// Threads: Design runs at set-up, Process on the audio thread; both under the
// plug-in mutex. Nothing here is read by another thread.
#pragma once

#include <cstdint>

enum EBiquadType : uint32_t {
  kBiquadHighPass = 0,
  kBiquadLowPass2x = 1,  // designed at half the angle, run oversampled by two
  kBiquadBandPass = 2,   // band-pass, gain 0 at DC, 1 at f, prescribed at Nyquist
  kBiquadLowPass = 3,
  kBiquadLowShelf = 4,
  kBiquadHighShelf = 5,
  kBiquadHighShelfB = 6,  // the same design as kBiquadHighShelf
};

// Added to every output (and, for the oversampled run, used as the stuffed
// "zero") so that silence keeps the recursion away from subnormal numbers.
inline constexpr double kBiquadOffset = 1e-24;

// Aligned so that the four state values share one 32-byte line segment: the
// wide weighting kernel loads and stores them as one vector each sample.
struct alignas(32) BiquadSection {
  // State: previous inputs and outputs.
  double mX1 = 0.0, mX2 = 0.0;
  double mY1 = 0.0, mY2 = 0.0;
  // EBiquadType of the last design (any value Design was given).
  int32_t mType = kBiquadHighPass;
  // Coefficients as designed, not normalised. A section that was never
  // designed passes its input through.
  double mB0 = 1.0, mB1 = 0.0, mB2 = 0.0;
  double mA0 = 1.0, mA1 = 0.0, mA2 = 0.0;
  // The same divided by mA0, set by Design. Process multiplies with these
  // instead of dividing by mA0 every step: the division's latency sits on
  // the recursion's critical path and would cost most of the per-sample
  // budget of six weighted channels.
  double mNB0 = 1.0, mNB1 = 0.0, mNB2 = 0.0;
  double mNA1 = 0.0, mNA2 = 0.0;
  // For the oversampled type: the second step's gain from the input,
  // nb1 - na1 nb0, so that both steps are computed side by side.
  double mN2x = 0.0;
  // The second step's input term, mNB0 kBiquadOffset + kBiquadOffset, formed
  // once by Design with the same roundings.
  double mN2xOffset = 1.0 * kBiquadOffset + kBiquadOffset;
  // {mNB1, mNB2, -mNA1, -mNA2}: the state vector {mX1, mX2, mY1, mY2} times
  // this, summed pairwise, gives the history term with the same roundings
  // (negation is exact), for the weighting filter's wide kernel.
  alignas(32) double mNWide[4] = {0.0, 0.0, -0.0, -0.0};

  // Clears the state, stores the type and computes the coefficients.
  //   freq: Hz; a frequency at or above fs/2 is designed at fs/2 - 1 Hz, so
  //         no pole ever lands on the unit circle.
  //   q: quality factor (the shelves use the cookbook's Q).
  //   gainDb: shelf gain in dB; the other types ignore it.
  // A type above 6 designs nothing (state cleared, type stored, coefficients
  // kept). Arguments no stable section can be made from (non-finite values,
  // freq <= 0, q <= 0, sampleRate <= 2 Hz) give a pass-through section.
  void Design(uint32_t type, double freq, double q, double gainDb, double sampleRate);

  // Clears the state; the design stays.
  void ClearState() { mX1 = mX2 = mY1 = mY2 = 0.0; }

  // One sample in, one out: y = (b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2) / a0
  // + kBiquadOffset, evaluated with the normalised copies. The
  // kBiquadLowPass2x type runs two steps (the second with kBiquadOffset in
  // place of a stuffed zero) and returns the second output doubled.
  // Allocation-free.
  double Process(double x) {
    // Everything that does not depend on x is summed first, so that x's
    // path through a cascade is one multiply and one add per section.
    const double history = ((mNB1 * mX1 + mNB2 * mX2) - (mNA1 * mY1 + mNA2 * mY2)) + kBiquadOffset;
    const double y = mNB0 * x + history;
    if (mType != kBiquadLowPass2x) {
      mX2 = mX1;
      mX1 = x;
      mY2 = mY1;
      mY1 = y;
      return y;
    }
    // The second step, fed kBiquadOffset, with y expanded: its output
    // depends on x through mN2x alone, so the two steps run side by side.
    const double history2 = mN2xOffset + (mNB2 * mX1 - mNA2 * mY1) - mNA1 * history;
    const double z = mN2x * x + history2;
    mX2 = x;
    mX1 = kBiquadOffset;
    mY2 = y;
    mY1 = z;
    return 2.0 * z;
  }
};
