// K-weighting sections (see kweighting.h).
#include "kweighting.h"

#include <cmath>
#include <numbers>

void KWeightingBiquad::Setup(double sampleRate, double frequency, double bandGain, double lowGain,
                             double highGain, double q) {
  // pi * f0 is computed here in double precision, then the design proceeds as for a stored
  // constant set.
  Setup(sampleRate, KWeightingConstants{frequency, std::numbers::pi * frequency, bandGain, lowGain,
                                        highGain, q});
}

void KWeightingBiquad::Setup(double sampleRate, const KWeightingConstants& c) {
  mSampleRate = sampleRate;
  mFrequency = c.frequency;
  mBandGain = c.bandGain;
  mLowGain = c.lowGain;
  mHighGain = c.highGain;
  mQ = c.q;
  // Bilinear transform with pre-warping; the stored pi*f0 is used as it stands.
  const double K = std::tan(c.piF0 / sampleRate);
  const double K2 = K * K;
  const double a0 = K2 + K / mQ + 1.0;
  mK = K;
  mK2 = K2;
  mA0 = a0;
  // Fixing the divisor at 1 lets ProcessWithOffset skip its division.
  mDivisor = 1.0;
  // Every coefficient is divided by a0, so the recursion treats the leading denominator
  // coefficient as 1.
  mA1 = 2.0 * (K2 - 1.0) / a0;
  mA2 = (K2 - K / mQ + 1.0) / a0;
  mB0 = (mHighGain + mBandGain * K / mQ + mLowGain * K2) / a0;
  mB1 = 2.0 * (mLowGain * K2 - mHighGain) / a0;
  mB2 = (mHighGain - mBandGain * K / mQ + mLowGain * K2) / a0;
  // State from the old coefficients would not match the new design, so it is cleared.
  Reset();
}
