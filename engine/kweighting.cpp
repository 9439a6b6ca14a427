// K-weighting sections (see kweighting.h).
#include "kweighting.h"

#include <cmath>
#include <numbers>

namespace {

void Design(KWeightingBiquad& b, double sampleRate, double piF0) {
  const double K = std::tan(piF0 / sampleRate);
  const double K2 = K * K;
  const double a0 = K2 + K / b.mQ + 1.0;
  b.mK = K;
  b.mK2 = K2;
  b.mA0 = a0;
  b.mDivisor = 1.0;
  b.mA1 = 2.0 * (K2 - 1.0) / a0;
  b.mA2 = (K2 - K / b.mQ + 1.0) / a0;
  b.mB0 = (b.mHighGain + b.mBandGain * K / b.mQ + b.mLowGain * K2) / a0;
  b.mB1 = 2.0 * (b.mLowGain * K2 - b.mHighGain) / a0;
  b.mB2 = (b.mHighGain - b.mBandGain * K / b.mQ + b.mLowGain * K2) / a0;
  b.Reset();
}

}  // namespace

void KWeightingBiquad::Setup(double sampleRate, double frequency, double bandGain, double lowGain,
                             double highGain, double q) {
  mSampleRate = sampleRate;
  mFrequency = frequency;
  mBandGain = bandGain;
  mLowGain = lowGain;
  mHighGain = highGain;
  mQ = q;
  Design(*this, sampleRate, std::numbers::pi * frequency);
}

void KWeightingBiquad::Setup(double sampleRate, const KWeightingConstants& c) {
  mSampleRate = sampleRate;
  mFrequency = c.frequency;
  mBandGain = c.bandGain;
  mLowGain = c.lowGain;
  mHighGain = c.highGain;
  mQ = c.q;
  Design(*this, sampleRate, c.piF0);
}
