// BiquadSection: the seven designs, the Nyquist clamp, the oversampled
// low-pass and the behaviour in silence.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "biquad.h"
#include "filter_response.h"
#include "signals.h"

namespace {

using q5test::BiquadResponse;
using q5test::Complex;

constexpr double kPi = std::numbers::pi;

struct Coefs {
  double b0, b1, b2, a0, a1, a2;
};

Coefs Of(const BiquadSection& s) { return {s.mB0, s.mB1, s.mB2, s.mA0, s.mA1, s.mA2}; }

void ExpectCoefs(const BiquadSection& s, const Coefs& e, double tol) {
  EXPECT_NEAR(s.mB0, e.b0, tol);
  EXPECT_NEAR(s.mB1, e.b1, tol);
  EXPECT_NEAR(s.mB2, e.b2, tol);
  EXPECT_NEAR(s.mA0, e.a0, tol);
  EXPECT_NEAR(s.mA1, e.a1, tol);
  EXPECT_NEAR(s.mA2, e.a2, tol);
}

void ExpectSameCoefs(const BiquadSection& s, const BiquadSection& t) {
  const Coefs a = Of(s), b = Of(t);
  EXPECT_EQ(a.b0, b.b0);
  EXPECT_EQ(a.b1, b.b1);
  EXPECT_EQ(a.b2, b.b2);
  EXPECT_EQ(a.a0, b.a0);
  EXPECT_EQ(a.a1, b.a1);
  EXPECT_EQ(a.a2, b.a2);
}

BiquadSection Designed(uint32_t type, double f, double q, double gainDb, double fs) {
  BiquadSection s;
  s.Design(type, f, q, gainDb, fs);
  return s;
}

// Poles strictly inside the unit circle (a0 > 0 after the designs).
bool Stable(const BiquadSection& s) {
  const double a1 = s.mA1 / s.mA0, a2 = s.mA2 / s.mA0;
  return std::fabs(a2) < 1.0 && std::fabs(a1) < 1.0 + a2;
}

TEST(BiquadDesign, CoefficientExamplesAt48k) {
  ExpectCoefs(Designed(kBiquadHighPass, 1000.0, 0.7, 0.0, 48000.0),
              {0.99572243068690525, -1.9914448613738105, 0.99572243068690525, 1.093232994442894,
               -1.9828897227476208, 0.90676700555710599},
              1e-15);
  ExpectCoefs(Designed(kBiquadLowPass2x, 1000.0, 0.7, 0.0, 48000.0),
              {0.0010705383806982605, 0.0021410767613965209, 0.0010705383806982605, 1.0467165208786735,
               -1.995717846477207, 0.95328347912132638},
              1e-15);
  ExpectCoefs(Designed(kBiquadBandPass, 7100.0, 0.5, 0.0, 48000.0),
              {0.62756144437374106, -0.43414231067862291, -0.19341913369511818, 1.0, -0.73203552204960798,
               0.15232489505794181},
              1e-14);
}

TEST(BiquadDesign, RelatedDesignsAgree) {
  // The oversampled low-pass is the plain low-pass at half the frequency.
  ExpectSameCoefs(Designed(kBiquadLowPass2x, 1000.0, 0.7, 0.0, 48000.0),
                  Designed(kBiquadLowPass, 500.0, 0.7, 0.0, 48000.0));
  // The two high-shelf types are one design.
  ExpectSameCoefs(Designed(kBiquadHighShelf, 3000.0, 0.7, 6.0, 44100.0),
                  Designed(kBiquadHighShelfB, 3000.0, 0.7, 6.0, 44100.0));
  // A shelf at 0 dB is a unity section: numerator equals denominator.
  for (uint32_t type : {kBiquadLowShelf, kBiquadHighShelf, kBiquadHighShelfB}) {
    SCOPED_TRACE(type);
    const BiquadSection s = Designed(type, 2500.0, 0.6, 0.0, 48000.0);
    EXPECT_DOUBLE_EQ(s.mB0, s.mA0);
    EXPECT_DOUBLE_EQ(s.mB1, s.mA1);
    EXPECT_DOUBLE_EQ(s.mB2, s.mA2);
  }
}

TEST(BiquadDesign, BandPassGains) {
  const double fs = 48000.0;
  const BiquadSection s = Designed(kBiquadBandPass, 7100.0, 0.5, 0.0, fs);
  auto gain = [&](double f) { return std::abs(BiquadResponse(s, 2.0 * kPi * f / fs)); };
  EXPECT_NEAR(gain(0.0), 0.0, 1e-12);
  EXPECT_NEAR(gain(7100.0), 1.0, 1e-12);
  EXPECT_NEAR(gain(24000.0), 0.4608, 5e-5);
  // The peak sits at the design frequency.
  EXPECT_LT(gain(6900.0), 1.0);
  EXPECT_LT(gain(7300.0), 1.0);
}

// The band-pass widens its bandwidth by a factor of the relative frequency
// a = f/fs: 1 up to 0.125, then linear between (0.25, 1.1), (0.294, 1.22),
// (0.306, 1.16), (0.312, 1.14), (0.375, 0.9), (0.45, 0.8) and (0.5, 0.75).
// The factor the design used is read back from its Nyquist gain G1, which
// the design matches to q / ((w^2 - pi^2)^2 + q) with q = (pi dw)^2 and
// dw = 2 atan(sin(w/2)/Q) k. Cases on both sides of every breakpoint.
TEST(BiquadDesign, BandPassBandwidthCorrection) {
  const double fs = 48000.0, q = 0.5;
  const struct {
    double a, k;
  } cases[] = {
      {0.05, 1.0},    {0.12, 1.0},   {0.125, 1.0},   {0.13, 1.004},  {0.2, 1.06},   {0.24, 1.092},
      {0.26, 1.1 + 0.12 * 0.01 / 0.044}, {0.29, 1.1 + 0.12 * 0.04 / 0.044},
      {0.3, 1.19},    {0.31, 1.16 - 0.02 * 4.0 / 6.0}, {0.32, 1.14 - 0.24 * 0.008 / 0.063},
      {0.37, 0.9 + 0.24 * 0.005 / 0.063}, {0.38, 0.9 - 0.1 * 0.005 / 0.075}, {0.44, 0.8 + 0.1 * 0.01 / 0.075},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a);
    const double f = c.a * fs, w = 2.0 * kPi * c.a;
    const BiquadSection s = Designed(kBiquadBandPass, f, q, 0.0, fs);
    const double g1 = std::abs(BiquadResponse(s, kPi));
    const double dw = std::sqrt(g1 * g1 / (1.0 - g1 * g1)) * std::fabs(w * w - kPi * kPi) / kPi;
    EXPECT_NEAR(dw / (2.0 * std::atan(std::sin(w / 2.0) / q)), c.k, 1e-6);
  }
}

TEST(BiquadDesign, FrequenciesAtOrAboveNyquistAreMovedBelowIt) {
  struct Case {
    double f, fs, designedAt;
  };
  const Case cases[] = {
      {30000.0, 48000.0, 23999.0},  // above Nyquist
      {24000.0, 48000.0, 23999.0},  // exactly at Nyquist
      {16000.0, 32000.0, 15999.0},
      {11025.0, 22050.0, 11024.0},
  };
  for (const Case& c : cases) {
    for (uint32_t type = kBiquadHighPass; type <= kBiquadHighShelfB; ++type) {
      SCOPED_TRACE(testing::Message() << "type " << type << " f " << c.f << " fs " << c.fs);
      const BiquadSection moved = Designed(type, c.f, 0.7, 6.0, c.fs);
      ExpectSameCoefs(moved, Designed(type, c.designedAt, 0.7, 6.0, c.fs));
      EXPECT_TRUE(Stable(moved));
    }
  }
  // Just below Nyquist nothing moves.
  const BiquadSection below = Designed(kBiquadHighPass, 23999.5, 0.7, 0.0, 48000.0);
  EXPECT_NE(below.mB0, Designed(kBiquadHighPass, 23999.0, 0.7, 0.0, 48000.0).mB0);
}

TEST(BiquadDesign, TypeAboveSixKeepsCoefficientsButClearsState) {
  BiquadSection s = Designed(kBiquadHighPass, 1000.0, 0.7, 0.0, 48000.0);
  const BiquadSection before = s;
  s.Process(0.5);
  s.Process(-0.25);
  s.Design(7, 500.0, 0.5, 3.0, 44100.0);
  EXPECT_EQ(s.mType, 7);
  ExpectSameCoefs(s, before);
  EXPECT_EQ(s.mX1, 0.0);
  EXPECT_EQ(s.mX2, 0.0);
  EXPECT_EQ(s.mY1, 0.0);
  EXPECT_EQ(s.mY2, 0.0);
}

TEST(BiquadDesign, UnusableArgumentsGivePassThrough) {
  struct Case {
    double f, q, gain, fs;
  };
  const double nan = std::nan("");
  const Case cases[] = {{1000, 0.7, 0, 0},    {1000, 0.7, 0, -48000}, {1000, 0.7, 0, nan},
                        {nan, 0.7, 0, 48000}, {-50, 0.7, 0, 48000},   {0, 0.7, 0, 48000},
                        {1000, 0, 0, 48000},  {1000, -1, 0, 48000},   {1000, 0.7, nan, 48000}};
  for (const Case& c : cases) {
    for (uint32_t type = kBiquadHighPass; type <= kBiquadHighShelfB; ++type) {
      SCOPED_TRACE(testing::Message() << "type " << type << " f " << c.f << " q " << c.q << " fs " << c.fs);
      BiquadSection s;
      s.Design(type, c.f, c.q, c.gain, c.fs);
      const double y = s.Process(0.5);
      EXPECT_TRUE(std::isfinite(y));
      EXPECT_NEAR(y, type == kBiquadLowPass2x ? 2.0 * 2e-24 : 0.5, 1e-20);
    }
  }
  // A shelf gain whose linear factor overflows.
  for (uint32_t type : {kBiquadLowShelf, kBiquadHighShelf}) {
    BiquadSection s;
    s.Design(type, 1000.0, 0.7, 1e308, 48000.0);
    EXPECT_NEAR(s.Process(0.5), 0.5, 1e-20);
  }
}

// The 2x run equals a section designed for twice the rate, fed the input
// with zeros stuffed in between, every second output doubled; and its
// response is e^(jw/2) (H(w/2) - H(w/2 - pi)).
TEST(BiquadProcess, OversampledLowPassMatchesZeroStuffingAndClosedForm) {
  const double fs = 48000.0;
  for (double f : {1000.0, 10800.0, 12600.0}) {
    SCOPED_TRACE(f);
    BiquadSection twice = Designed(kBiquadLowPass2x, f, 0.82, 0.0, fs);
    BiquadSection atDoubleRate = Designed(kBiquadLowPass, f, 0.82, 0.0, 2.0 * fs);
    q5test::Noise noise(7);
    for (int n = 0; n < 2000; ++n) {
      const double x = noise.Next();
      atDoubleRate.Process(x);
      const double expected = 2.0 * atDoubleRate.Process(0.0);
      ASSERT_NEAR(twice.Process(x), expected, 1e-12) << "sample " << n;
    }

    // Closed form from the impulse response.
    BiquadSection s = Designed(kBiquadLowPass2x, f, 0.82, 0.0, fs);
    std::vector<double> h(16384);
    for (size_t n = 0; n < h.size(); ++n) h[n] = s.Process(n == 0 ? 1.0 : 0.0);
    for (double probe : {100.0, 1000.0, 5000.0, 12000.0, 20000.0}) {
      const double w = 2.0 * kPi * probe / fs;
      Complex dft = 0.0;
      for (size_t n = 0; n < h.size(); ++n) dft += h[n] * std::polar(1.0, -w * static_cast<double>(n));
      const Complex closed = BiquadResponse(s, w);
      EXPECT_NEAR(std::abs(dft - closed), 0.0, 1e-9) << "at " << probe << " Hz";
    }
  }
}

TEST(BiquadProcess, SilenceSettlesOnTheOffsetsNeverOnSubnormals) {
  for (uint32_t type = kBiquadHighPass; type <= kBiquadHighShelfB; ++type) {
    SCOPED_TRACE(type);
    BiquadSection s = Designed(type, 1000.0, 0.7, -12.0, 48000.0);
    q5test::Noise noise(3);
    for (int n = 0; n < 4800; ++n) s.Process(noise.Next());
    double y = 0.0;
    for (int n = 0; n < 48000; ++n) {
      y = s.Process(0.0);
      ASSERT_TRUE(y == 0.0 || std::isnormal(y)) << "sample " << n;
      ASSERT_TRUE(std::isnormal(s.mY1) && (s.mY2 == 0.0 || std::isnormal(s.mY2)));
    }
    EXPECT_GT(std::fabs(y), 0.0);
    EXPECT_LT(std::fabs(y), 1e-20);
    EXPECT_NEAR(s.Process(0.0), y, 1e-9 * std::fabs(y)) << "settled to a constant";
  }
}

TEST(BiquadProcess, ClearStateKeepsTheDesign) {
  BiquadSection s = Designed(kBiquadLowShelf, 300.0, 0.6, 4.0, 44100.0);
  const BiquadSection fresh = s;
  s.Process(1.0);
  s.Process(0.3);
  s.ClearState();
  ExpectSameCoefs(s, fresh);
  BiquadSection t = fresh;
  EXPECT_EQ(s.Process(0.7), t.Process(0.7));
}

}  // namespace
