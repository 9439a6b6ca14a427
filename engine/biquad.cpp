/*
 * Computes the section's coefficients for each design type. Design clears the state and falls back
 * to pass-through for unusable arguments. Otherwise it pulls the frequency below Nyquist, converts
 * it to the angle w = 2 pi f / fs and hands w to one helper. A non-finite result or a zero a0 also
 * falls back to pass-through. Design then stores the raw coefficients, their copies divided by a0,
 * and the derived terms that Process uses for the oversampled type and the wide kernel.
 */
#include "biquad.h"

#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;

// Widening of the band-pass bandwidth by the relative frequency a = f/fs,
// linear between the points and constant outside them. The bilinear
// transform squeezes the band near Nyquist; this keeps the designed shape
// close to the analog one.
double BandwidthCorrection(double a) {
  struct Point {
    double a, k;
  };
  static constexpr Point kPoints[] = {{0.125, 1.0},  {0.25, 1.1},  {0.294, 1.22}, {0.306, 1.16},
                                      {0.312, 1.14}, {0.375, 0.9}, {0.45, 0.8},   {0.5, 0.75}};
  constexpr int kCount = sizeof(kPoints) / sizeof(kPoints[0]);
  // Below the first point the factor is 1 and above the last it is 0.75; in between it
  // interpolates linearly. For example, a = 0.1875 lies halfway between 0.125 and 0.25, which
  // gives 1.05.
  if (a <= kPoints[0].a) return kPoints[0].k;
  for (int i = 1; i < kCount; ++i) {
    if (a <= kPoints[i].a) {
      const Point& p = kPoints[i - 1];
      const Point& q = kPoints[i];
      return p.k + (a - p.a) / (q.a - p.a) * (q.k - p.k);
    }
  }
  return kPoints[kCount - 1].k;
}

struct Coefficients {
  double b0, b1, b2, a0, a1, a2;
};

Coefficients LowPass(double w, double q) {
  const double c = std::cos(w);
  const double alpha = std::sin(w) / (2.0 * q);
  return {(1.0 - c) / 2.0, 1.0 - c, (1.0 - c) / 2.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha};
}

Coefficients HighPass(double w, double q) {
  const double c = std::cos(w);
  const double alpha = std::sin(w) / (2.0 * q);
  return {(1.0 + c) / 2.0, -(1.0 + c), (1.0 + c) / 2.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha};
}

Coefficients LowShelf(double w, double q, double gainDb) {
  const double A = std::pow(10.0, gainDb / 40.0);
  const double c = std::cos(w);
  const double beta = 2.0 * std::sqrt(A) * (std::sin(w) / (2.0 * q));
  return {A * ((A + 1.0) - (A - 1.0) * c + beta), 2.0 * A * ((A - 1.0) - (A + 1.0) * c),
          A * ((A + 1.0) - (A - 1.0) * c - beta), (A + 1.0) + (A - 1.0) * c + beta,
          -2.0 * ((A - 1.0) + (A + 1.0) * c), (A + 1.0) + (A - 1.0) * c - beta};
}

Coefficients HighShelf(double w, double q, double gainDb) {
  const double A = std::pow(10.0, gainDb / 40.0);
  const double c = std::cos(w);
  const double beta = 2.0 * std::sqrt(A) * (std::sin(w) / (2.0 * q));
  return {A * ((A + 1.0) + (A - 1.0) * c + beta), -2.0 * A * ((A - 1.0) + (A + 1.0) * c),
          A * ((A + 1.0) + (A - 1.0) * c - beta), (A + 1.0) - (A - 1.0) * c + beta,
          2.0 * ((A - 1.0) - (A + 1.0) * c), (A + 1.0) - (A - 1.0) * c - beta};
}

// Parametric section with reference gain G0 = 0, peak gain G = 1 at w and
// bandwidth gain GB = 1/sqrt 2, its Nyquist gain G1 matched to the analog
// prototype's.
Coefficients BandPass(double f, double w, double q, double fs) {
  const double G = 1.0;
  const double GB = std::sqrt(0.5);
  const double G2 = G * G;
  const double GB2 = GB * GB;

  // The bandwidth in radians comes from q and is then widened by the correction table at f/fs.
  const double dw = 2.0 * std::atan(std::sin(w / 2.0) / q) * BandwidthCorrection(f / fs);
  const double pi2 = kPi * kPi;
  const double qn = pi2 * dw * dw * GB2 / (G2 - GB2);
  const double w2pi2 = w * w - pi2;
  // G1 is the analog prototype's gain at w = pi, the value the digital section is made to match at
  // Nyquist.
  const double G1 = std::sqrt(qn / (w2pi2 * w2pi2 + qn));
  const double G1sq = G1 * G1;

  const double t = std::tan(w / 2.0);
  const double W2 = std::sqrt(1.0 - G1sq) * t * t;
  const double F11 = std::fabs(GB2 - G1sq);
  const double D = 2.0 * W2 * (1.0 - std::sqrt(1.0 - G1sq));
  const double DW = (1.0 + std::sqrt(GB2 / F11) * W2) * std::tan(dw / 2.0);
  const double C = F11 * DW * DW - 2.0 * W2 * (GB2 - std::sqrt(GB2 * F11));
  const double A = std::sqrt((C + D) / (G2 - GB2));
  const double B = std::sqrt((C + GB2 * D) / (G2 - GB2));

  const double N = 1.0 + W2 + A;
  // The denominator is already divided by N, so a0 is 1 and the later normalisation leaves it
  // unchanged.
  return {(G1 + B) / N, -2.0 * G1 / N, (G1 - B) / N, 1.0, -2.0 * (1.0 - W2) / N, (1.0 + W2 - A) / N};
}

bool AllFinite(const Coefficients& c) {
  // A zero a0 is refused as well, because Design divides by it.
  return std::isfinite(c.b0) && std::isfinite(c.b1) && std::isfinite(c.b2) && std::isfinite(c.a0) &&
         std::isfinite(c.a1) && std::isfinite(c.a2) && c.a0 != 0.0;
}

}  // namespace

void BiquadSection::Design(uint32_t type, double freq, double q, double gainDb, double sampleRate) {
  ClearState();
  mType = static_cast<int32_t>(type);
  if (type > kBiquadHighShelfB) return;

  const Coefficients passThrough{1.0, 0.0, 0.0, 1.0, 0.0, 0.0};
  Coefficients c = passThrough;
  const bool usable = std::isfinite(freq) && std::isfinite(q) && std::isfinite(gainDb) &&
                      std::isfinite(sampleRate) && sampleRate > 2.0 && freq > 0.0 && q > 0.0;
  if (usable) {
    // At exactly fs/2 the low-pass and the shelves would put a double pole on
    // the unit circle, so Nyquist itself is moved down as well.
    if (freq >= sampleRate / 2.0) freq = sampleRate / 2.0 - 1.0;
    const double w = 2.0 * kPi * freq / sampleRate;
    switch (type) {
      case kBiquadHighPass: c = HighPass(w, q); break;
      case kBiquadLowPass2x: c = LowPass(w / 2.0, q); break;
      case kBiquadBandPass: c = BandPass(freq, w, q, sampleRate); break;
      case kBiquadLowPass: c = LowPass(w, q); break;
      case kBiquadLowShelf: c = LowShelf(w, q, gainDb); break;
      // Both kBiquadHighShelf and kBiquadHighShelfB reach this default, because the type check
      // above leaves no other value.
      default: c = HighShelf(w, q, gainDb); break;
    }
    if (!AllFinite(c)) c = passThrough;
  }
  mB0 = c.b0;
  mB1 = c.b1;
  mB2 = c.b2;
  mA0 = c.a0;
  mA1 = c.a1;
  mA2 = c.a2;
  // Dividing by a0 is sound here: AllFinite has excluded a0 = 0 on the designed path, and
  // pass-through has a0 = 1.
  mNB0 = c.b0 / c.a0;
  mNB1 = c.b1 / c.a0;
  mNB2 = c.b2 / c.a0;
  mNA1 = c.a1 / c.a0;
  mNA2 = c.a2 / c.a0;
  mN2x = mNB1 - mNA1 * mNB0;
  mN2xOffset = mNB0 * kBiquadOffset + kBiquadOffset;
  mNWide[0] = mNB1;
  mNWide[1] = mNB2;
  mNWide[2] = -mNA1;
  mNWide[3] = -mNA2;
}
