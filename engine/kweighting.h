// K-weighting: one second-order section of the ITU-R BS.1770 frequency
// weighting, designed for the actual sample rate from an analog prototype
// through the bilinear transform with pre-warping (K = tan(pi f0 / fs)). A
// channel's weighting is the shelf section (kKWeightingShelf) followed by the
// high-pass section (kKWeightingHighPass).
//
// Units: samples are linear, full scale 1.0; frequencies in Hz.
// Threads: Setup, Reset and Process run under the plug-in mutex (audio or
// set-up thread); the record is not read from elsewhere. Nothing allocates.
#pragma once

// Design constants of one stage. piF0 is the stored product pi * f0, used as
// it stands.
struct KWeightingConstants {
  double frequency;  // f0 in Hz
  double piF0;       // pi * f0 as stored
  double bandGain;   // Vb
  double lowGain;    // Vl
  double highGain;   // Vh
  double q;          // Q
};

inline constexpr KWeightingConstants kKWeightingShelf{
    1681.974450955532, 5284.078578647624, 1.25872093023256, 1.0, 1.58486470113086, .70717523695542};
inline constexpr KWeightingConstants kKWeightingHighPass{
    38.13547087611304, 119.80611514558424, 0.0, 0.0, 1.00499489871469, .50032703732504};

// Offset added at the input and the output of every section, so that
// silence never drives the recursion into subnormal numbers.
inline constexpr double kDenormalOffset = 1e-25;

// A plain record of 22 doubles.
struct KWeightingBiquad {
  // filter state
  double mX1 = 0, mX2 = 0, mX0 = 0, mY1 = 0, mY2 = 0, mY0 = 0;
  // design parameters
  double mSampleRate = 0, mFrequency = 0, mBandGain = 0, mLowGain = 0, mHighGain = 0, mQ = 0;
  // derived at set-up
  double mK = 0, mK2 = 0, mA0 = 0, mDivisor = 1.0;
  double mA1 = 0, mA2 = 0;
  double mB0 = 0, mB1 = 0, mB2 = 0;
  double mLastOutput = 0;

  // Stores the design, computes the coefficients, clears the six state
  // values. pi*f0 is computed in double precision; for the two constant sets
  // it equals their stored products exactly (tested).
  void Setup(double sampleRate, double frequency, double bandGain, double lowGain, double highGain,
             double q);
  // The same with one of the constant sets (uses its stored pi*f0).
  void Setup(double sampleRate, const KWeightingConstants& c);

  // One sample through the section, with the 1e-25 offset at input and output.
  double Process(double x) { return ProcessWithOffset(x, kDenormalOffset); }
  // The same step with another offset (the RMS weighting filter uses 1e-24).
  double ProcessWithOffset(double x, double offset) {
    const double x0 = x + offset;
    mX0 = x0;
    const double s = mB0 * x0 + mB1 * mX1 + mB2 * mX2 - mA1 * mY1 - mA2 * mY2;
    // Dividing by 1 changes nothing, so the usual case skips the division.
    const double y = (mDivisor == 1.0 ? s : s / mDivisor) + offset;
    mX2 = mX1;
    mX1 = x0;
    mY2 = mY1;
    mY1 = y;
    mY0 = y;
    mLastOutput = y;
    return y;
  }

  // The six state values to 0; design and mLastOutput kept.
  void Reset() { mX1 = mX2 = mX0 = mY1 = mY2 = mY0 = 0.0; }
};
