// Analytic frequency responses of the engine's filter sections, for tests
// that compare a design with reference curves without running audio.
#pragma once

#include <cmath>
#include <complex>
#include <numbers>

#include "biquad.h"
#include "kweighting.h"
#include "weighting_filter.h"

namespace q5test {

using Complex = std::complex<double>;

// Response of b0 + b1 z^-1 + b2 z^-2 over a0 + a1 z^-1 + a2 z^-2 at the
// normalised angle w (radians per sample).
inline Complex SectionResponse(double b0, double b1, double b2, double a0, double a1, double a2, double w) {
  const Complex z1 = std::polar(1.0, -w);
  const Complex z2 = z1 * z1;
  return (b0 + b1 * z1 + b2 * z2) / (a0 + a1 * z1 + a2 * z2);
}

// What BiquadSection::Process does at angle w, offsets aside: the plain
// section, or for the oversampled low-pass e^(jw/2) (H(w/2) - H(w/2 - pi))
// with H the section's own response at the doubled rate.
inline Complex BiquadResponse(const BiquadSection& s, double w) {
  auto h = [&](double a) { return SectionResponse(s.mB0, s.mB1, s.mB2, s.mA0, s.mA1, s.mA2, a); };
  if (s.mType != kBiquadLowPass2x) return h(w);
  return std::polar(1.0, w / 2.0) * (h(w / 2.0) - h(w / 2.0 - std::numbers::pi));
}

inline Complex KWeightingResponse(const KWeightingBiquad& s, double w) {
  return SectionResponse(s.mB0, s.mB1, s.mB2, s.mDivisor, s.mA1, s.mA2, w);
}

// Magnitude in dB of a weighting filter at frequency f (Hz) and rate fs.
inline double WeightingResponseDb(const WeightingFilter& wf, double f, double fs) {
  const double w = 2.0 * std::numbers::pi * f / fs;
  Complex h = wf.mOutputGain;
  switch (wf.mMode) {
    case kWFilterBS1770:
      h *= KWeightingResponse(wf.mKWeightHighPass, w) * KWeightingResponse(wf.mKWeightShelf, w);
      break;
    case kWFilterLeqA:
    case kWFilterLeqA3:
      for (int s : {0, 1, 2, 3, 4, 5}) h *= BiquadResponse(wf.mSections[s], w);
      break;
    case kWFilterLeqB:
      for (int s : {1, 3, 4, 5}) h *= BiquadResponse(wf.mSections[s], w);
      break;
    case kWFilterLeqC:
      for (int s : {0, 1, 3, 4, 5}) h *= BiquadResponse(wf.mSections[s], w);
      break;
    case kWFilterLeqM:
      for (int s : {1, 2, 3, 4, 5, 6}) h *= BiquadResponse(wf.mSections[s], w);
      break;
    default: break;
  }
  return 20.0 * std::log10(std::abs(h));
}

// Reference weighting curves in dB: A and C of IEC 61672-1, B of IEC 60651,
// and ITU-R BS.468.
inline double CurveA(double f) {
  const double f2 = f * f;
  const double r = 12194.0 * 12194.0 * f2 * f2 /
                   ((f2 + 20.6 * 20.6) * std::sqrt((f2 + 107.7 * 107.7) * (f2 + 737.9 * 737.9)) *
                    (f2 + 12194.0 * 12194.0));
  return 20.0 * std::log10(r) + 2.0;
}
inline double CurveB(double f) {
  const double f2 = f * f;
  const double r = 12194.0 * 12194.0 * f2 * f /
                   ((f2 + 20.6 * 20.6) * std::sqrt(f2 + 158.5 * 158.5) * (f2 + 12194.0 * 12194.0));
  return 20.0 * std::log10(r) + 0.17;
}
inline double CurveC(double f) {
  const double f2 = f * f;
  const double r = 12194.0 * 12194.0 * f2 / ((f2 + 20.6 * 20.6) * (f2 + 12194.0 * 12194.0));
  return 20.0 * std::log10(r) + 0.06;
}
inline double CurveBS468(double f) {
  const double h1 = -4.737338981378384e-24 * std::pow(f, 6) + 2.043828333606125e-15 * std::pow(f, 4) -
                    1.363894795463638e-07 * f * f + 1.0;
  const double h2 = 1.306612257412824e-19 * std::pow(f, 5) - 2.118150887518656e-11 * std::pow(f, 3) +
                    5.559488023498642e-04 * f;
  const double r = 1.246332637532143e-4 * f / std::sqrt(h1 * h1 + h2 * h2);
  return 18.2 + 20.0 * std::log10(r);
}

}  // namespace q5test
