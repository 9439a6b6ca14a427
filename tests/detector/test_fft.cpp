/*
 * Checks the in-place FFT against a direct double-precision DFT and, bit for bit, against a
 * reference recurrence at every power-of-two length from 2 to 1024. It also checks that
 * unsupported lengths are refused without touching the arrays, a few spectra with exact answers,
 * and entries of the precomputed twiddle-step tables.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "detector_reference.h"
#include "detector_tables.h"
#include "fft.h"

namespace {

struct Signal
{
  std::vector<float> re, im;
};

Signal RandomSignal(unsigned n, unsigned seed)
{
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> dist(-1000.0f, 1000.0f);
  Signal s{std::vector<float>(n), std::vector<float>(n)};
  for (unsigned i = 0; i < n; ++i) {
    s.re[i] = dist(gen);
    s.im[i] = dist(gen);
  }
  return s;
}

TEST(Fft, MatchesDirectDftAndThePlainRecurrenceAtEveryLength)
{
  for (unsigned n = 2; n <= 1024; n *= 2) {
    SCOPED_TRACE(n);
    Signal s = RandomSignal(n, n);
    Signal plain = s;
    std::vector<double> dftRe(n, 0.0), dftIm(n, 0.0);
    for (unsigned k = 0; k < n; ++k)
      for (unsigned m = 0; m < n; ++m) {
        // Reducing k*m modulo n before scaling keeps the angle in [0, 2π), so the double-precision
        // reference loses no accuracy at large k and m.
        const double a = -2.0 * M_PI * double((uint64_t(k) * m) % n) / n;
        dftRe[k] += s.re[m] * std::cos(a) - s.im[m] * std::sin(a);
        dftIm[k] += s.re[m] * std::sin(a) + s.im[m] * std::cos(a);
      }
    ASSERT_EQ(0, FftInPlace(s.re.data(), s.im.data(), n));

    double power = 0.0, err = 0.0;
    for (unsigned k = 0; k < n; ++k) {
      power += dftRe[k] * dftRe[k] + dftIm[k] * dftIm[k];
      err = std::max(err, std::hypot(s.re[k] - dftRe[k], s.im[k] - dftIm[k]));
    }
    // The allowed error scales with the RMS bin magnitude sqrt(power / n), so one relative
    // tolerance serves every length.
    EXPECT_LT(err, 2e-4 * std::sqrt(power / n));

    reference::Fft(plain.re.data(), plain.im.data(), n);
    // memcmp demands identical bits, not just closeness: the fast transform must perform the same
    // float operations in the same order as reference::Fft.
    EXPECT_EQ(0, std::memcmp(plain.re.data(), s.re.data(), n * sizeof(float)));
    EXPECT_EQ(0, std::memcmp(plain.im.data(), s.im.data(), n * sizeof(float)));
  }
}

TEST(Fft, RefusesOtherLengthsAndLeavesTheArrays)
{
  // Zero, one, non-powers of two and 2048, one step past the largest tested length, must all
  // return -1; the arrays are sized 2048 so every length stays inside them.
  for (unsigned n : {0u, 1u, 3u, 6u, 1000u, 2048u}) {
    std::vector<float> re(2048, 1.5f), im(2048, -2.5f);
    EXPECT_EQ(-1, FftInPlace(re.data(), im.data(), n)) << n;
    for (unsigned i = 0; i < 2048; ++i)
      ASSERT_TRUE(re[i] == 1.5f && im[i] == -2.5f);
  }
}

TEST(Fft, SmallCasesImpulseConstantAndEvenInput)
{
  float re2[2] = {1.0f, 2.0f}, im2[2] = {0.0f, 0.0f};
  // Two points: X0 = 1 + 2 = 3 and X1 = 1 - 2 = -1, with no imaginary part.
  ASSERT_EQ(0, FftInPlace(re2, im2, 2));
  EXPECT_EQ(3.0f, re2[0]);
  EXPECT_EQ(-1.0f, re2[1]);
  EXPECT_EQ(0.0f, im2[0]);
  EXPECT_EQ(0.0f, im2[1]);

  const unsigned n = 256;
  std::vector<float> re(n, 0.0f), im(n, 0.0f);
  re[0] = 1.0f;
  FftInPlace(re.data(), im.data(), n);
  for (unsigned k = 0; k < n; ++k) {
    EXPECT_NEAR(1.0f, re[k], 1e-6);
    EXPECT_NEAR(0.0f, im[k], 1e-6);
  }

  std::fill(re.begin(), re.end(), 1.0f);
  std::fill(im.begin(), im.end(), 0.0f);
  FftInPlace(re.data(), im.data(), n);
  EXPECT_NEAR(float(n), re[0], 1e-4);
  for (unsigned k = 1; k < n; ++k)
    EXPECT_NEAR(0.0f, std::hypot(re[k], im[k]), 1e-4);

  // Real and even (x[m] = x[n - m]): the spectrum is real.
  std::mt19937 gen(3);
  std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
  std::fill(im.begin(), im.end(), 0.0f);
  re[0] = dist(gen);
  // Setting re[m] and re[n - m] together makes the input even; m = n/2 pairs with itself.
  for (unsigned m = 1; m <= n / 2; ++m)
    re[m] = re[n - m] = dist(gen);
  FftInPlace(re.data(), im.data(), n);
  for (unsigned k = 0; k < n; ++k)
    EXPECT_NEAR(0.0f, im[k], 2e-5);
}

TEST(Fft, StepTableUsesSinglePrecisionAngles)
{
  // Quarter turn (span 4): cos of the float angle is not exactly 0.
  for (int r = 0; r <= 8; ++r) {
    const int c = 8 - r;  // 10 - r - c = 2
    // float(π/2) lies slightly above π/2, so its cosine is about -4.37e-8 rather than 0; the table
    // must keep that single-precision value.
    EXPECT_FLOAT_EQ(-4.371139e-08f, kFftStepCos[r][c]);
    EXPECT_EQ(-1.0f, kFftStepNegSin[r][c]);
  }
  EXPECT_EQ(-1.0f, kFftStepCos[9][0]);  // span 2
  EXPECT_EQ(0.0f, kFftStepCos[9][1]);   // exponent below 1
  EXPECT_EQ(0.0f, kFftStepNegSin[5][9]);
}

}  // namespace
