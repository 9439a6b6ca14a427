#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "spectral_features.h"
#include "time_features.h"

namespace {

// A feature state on the heap, initialised, at exactly its own size.
template <typename T>
std::unique_ptr<T> Fresh()
{
  auto s = std::make_unique<T>();
  EXPECT_EQ(0, T::Init(s.get()));
  return s;
}

std::vector<float> Constant(unsigned n, float v) { return std::vector<float>(n, v); }

std::vector<float> Tone(unsigned n, double cyclesPerSample, float amp)
{
  std::vector<float> x(n);
  for (unsigned i = 0; i < n; ++i)
    x[i] = static_cast<float>(amp * std::cos(2.0 * M_PI * cyclesPerSample * i));
  return x;
}

TEST(StateSizes, MatchTheRecordLayouts)
{
  EXPECT_EQ(516u, EnergyDipFeature::GetStateSize());
  EXPECT_EQ(1032u, ZeroCrossingRateFeature::GetStateSize());
  EXPECT_EQ(520u, ZeroCrossingSkewFeature::GetStateSize());
  EXPECT_EQ(10372u, SpectralFluxFeature::GetStateSize());
  EXPECT_EQ(4424u, SpectralSlopeFeature::GetStateSize());
  EXPECT_EQ(5124u, EnvelopePeriodicityFeature::GetStateSize());
  EXPECT_EQ(3588u, VariancePeriodicityFeature::GetStateSize());
}

TEST(EnergyDip, MeanSquaresAndDipCounting)
{
  auto s = Fresh<EnergyDipFeature>();
  EnergyDipFeature::Process(s.get(), Constant(256, 3.0f).data(), 256);
  EnergyDipFeature::Process(s.get(), Constant(256, 0.0f).data(), 256);
  EXPECT_EQ(9.0f, s->mEnergies[0]);
  EXPECT_EQ(0.0f, s->mEnergies[1]);
  EXPECT_EQ(2, s->mIndex);

  for (float& e : s->mEnergies)
    e = 100.0f;
  EXPECT_EQ(0.0f, EnergyDipFeature::Compute(s.get())) << "equal energies: no dips";
  s->mEnergies[40] = 1.0f;
  EXPECT_EQ(1.0f, EnergyDipFeature::Compute(s.get())) << "one low entry between high ones";
  s->mEnergies[41] = 1.0f;
  EXPECT_EQ(1.0f, EnergyDipFeature::Compute(s.get())) << "a dip of two entries counts once";
  s->mEnergies[90] = 1.0f;
  EXPECT_EQ(2.0f, EnergyDipFeature::Compute(s.get()));
  // Position 0 has no left neighbour in storage order.
  s->mEnergies[90] = 100.0f;
  s->mEnergies[0] = 1.0f;
  EXPECT_EQ(1.0f, EnergyDipFeature::Compute(s.get()));
}

struct CrossingCase
{
  const char* what;
  std::vector<float> before;  // sub-block fed first (may be empty)
  std::vector<float> block;
  float expected;
};

template <typename T>
void CheckCrossingCounts()
{
  std::vector<float> alternatingNeg(256), alternatingPos(256), silentAfterNeg(256, 0.0f);
  for (unsigned i = 0; i < 256; ++i) {
    alternatingNeg[i] = (i % 2 == 0) ? -1.0f : 1.0f;
    alternatingPos[i] = -alternatingNeg[i];
  }
  const std::vector<CrossingCase> cases = {
      {"alternating from -1", {}, alternatingNeg, 256.0f},
      {"alternating from +1", {}, alternatingPos, 255.0f},
      {"positive after a negative end", Constant(256, -2.0f), Constant(256, 5.0f), 1.0f},
      {"zeros never cross", {}, Constant(256, 0.0f), 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto s = Fresh<T>();
    if (!c.before.empty())
      T::Process(s.get(), c.before.data(), 256);
    const int at = s->mIndex;
    T::Process(s.get(), c.block.data(), 256);
    EXPECT_EQ(c.expected, s->mCounts[at]);
  }
  // A silent sub-block keeps the sign: the crossing after it still counts.
  auto s = Fresh<T>();
  T::Process(s.get(), Constant(256, -1.0f).data(), 256);
  T::Process(s.get(), Constant(256, 0.0f).data(), 256);
  EXPECT_EQ(1, s->mSign);
  T::Process(s.get(), Constant(256, 1.0f).data(), 256);
  EXPECT_EQ(1.0f, s->mCounts[2]);
}

TEST(ZeroCrossing, CountsCarryTheSignAcrossSubBlocks)
{
  CheckCrossingCounts<ZeroCrossingRateFeature>();
  CheckCrossingCounts<ZeroCrossingSkewFeature>();
}

TEST(ZeroCrossing, RateIsMedianOverMean)
{
  auto s = Fresh<ZeroCrossingRateFeature>();
  EXPECT_EQ(0.0f, ZeroCrossingRateFeature::Compute(s.get())) << "all counts 0";
  for (float& c : s->mCounts)
    c = 17.0f;
  EXPECT_EQ(1.0f, ZeroCrossingRateFeature::Compute(s.get()));
  // 32 counts of 10 and 96 of 2: median 2, mean 4.
  for (unsigned k = 0; k < 128; ++k)
    s->mCounts[k] = (k % 4 == 1) ? 10.0f : 2.0f;
  EXPECT_EQ(0.5f, ZeroCrossingRateFeature::Compute(s.get()));
  for (unsigned k = 0; k < 127; ++k)
    EXPECT_GE(s->mSorted[k], s->mSorted[k + 1]) << "descending";
  // Median of the two middle values of 0..127 is 63.5, as is the mean.
  for (unsigned k = 0; k < 128; ++k)
    s->mCounts[k] = float((k * 37) % 128);
  EXPECT_EQ(1.0f, ZeroCrossingRateFeature::Compute(s.get()));
}

TEST(ZeroCrossing, SkewnessOfTheCounts)
{
  auto s = Fresh<ZeroCrossingSkewFeature>();
  EXPECT_EQ(0.0f, ZeroCrossingSkewFeature::Compute(s.get())) << "all counts 0";
  for (float& c : s->mCounts)
    c = 40.0f;
  EXPECT_EQ(0.0f, ZeroCrossingSkewFeature::Compute(s.get())) << "equal counts";
  // One outlier among n values: skewness (n - 2) / sqrt(n - 1).
  for (float& c : s->mCounts)
    c = 0.0f;
  s->mCounts[5] = 64.0f;
  EXPECT_NEAR(126.0 / std::sqrt(127.0), ZeroCrossingSkewFeature::Compute(s.get()), 1e-4);
  // Mirrored: one low value among high ones.
  for (float& c : s->mCounts)
    c = 64.0f;
  s->mCounts[5] = 0.0f;
  EXPECT_NEAR(-126.0 / std::sqrt(127.0), ZeroCrossingSkewFeature::Compute(s.get()), 1e-4);
}

TEST(SpectralFlux, SilenceGivesZero)
{
  auto s = Fresh<SpectralFluxFeature>();
  const std::vector<float> silence(1024, 0.0f);
  for (int i = 0; i < 32; ++i)
    SpectralFluxFeature::Process(s.get(), silence.data(), 1024);
  for (float f : s->mFluxValues)
    EXPECT_EQ(0.0f, f);
  EXPECT_EQ(0.0f, SpectralFluxFeature::Compute(s.get()));
}

TEST(SpectralFlux, ChangeIsNormalisedAndBandLimited)
{
  // From silence to a tone: flux = 1024 x (share of the tone's energy in
  // bins 7..499), because all bins count in the normalisation.
  struct Case
  {
    double bin;
    float lo, hi;
  };
  const Case cases[] = {{64.0, 1020.0f, 1024.5f}, {2.0, 0.0f, 1.0f}, {505.0, 0.0f, 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bin);
    auto s = Fresh<SpectralFluxFeature>();
    const std::vector<float> tone = Tone(1024, c.bin / 1024.0, 8000.0f);
    SpectralFluxFeature::Process(s.get(), tone.data(), 1024);
    EXPECT_GE(s->mFluxValues[0], c.lo);
    EXPECT_LE(s->mFluxValues[0], c.hi);
    // The same frame again changes nothing; louder copies normalise away.
    SpectralFluxFeature::Process(s.get(), tone.data(), 1024);
    EXPECT_EQ(0.0f, s->mFluxValues[1]);
  }
  auto a = Fresh<SpectralFluxFeature>();
  auto b = Fresh<SpectralFluxFeature>();
  std::mt19937 gen(5);
  std::normal_distribution<float> noise(0.0f, 300.0f);
  for (int frame = 0; frame < 3; ++frame) {
    std::vector<float> x(1024), y(1024);
    for (unsigned i = 0; i < 1024; ++i) {
      x[i] = noise(gen);
      y[i] = 4.0f * x[i];
    }
    SpectralFluxFeature::Process(a.get(), x.data(), 1024);
    SpectralFluxFeature::Process(b.get(), y.data(), 1024);
    EXPECT_NEAR(a->mFluxValues[frame], b->mFluxValues[frame], 1e-4 * a->mFluxValues[frame]);
  }
  for (float& f : a->mFluxValues)
    f = 100.0f;
  EXPECT_NEAR(std::log(100.0), SpectralFluxFeature::Compute(a.get()), 1e-5);
}

TEST(SpectralSlope, QuietHalfFramesStoreZeroAndKeepThePeaks)
{
  auto s = Fresh<SpectralSlopeFeature>();
  const std::vector<float> quiet = Tone(512, 0.01, 9.0f);  // mean magnitude below 10
  SpectralSlopeFeature::Process(s.get(), quiet.data(), 512);
  EXPECT_EQ(0.0f, s->mSlopes[0]);
  EXPECT_EQ(1, s->mSlopeIndex);
  EXPECT_EQ(0, s->mPeakIndex);
  for (float p : s->mPeaks)
    EXPECT_EQ(32768.0f, p);

  // Loud but constant: nothing left after removing the mean, every bin uses
  // the -120 dB floor and the slope is exactly 0.
  SpectralSlopeFeature::Process(s.get(), Constant(512, 500.0f).data(), 512);
  EXPECT_EQ(0.0f, s->mSlopes[1]);
  EXPECT_EQ(500.0f, s->mPeaks[0]);
  EXPECT_EQ(1, s->mPeakIndex);
}

TEST(SpectralSlope, FallingSpectrumGivesNegativeSlopeAndComputeIsLogOfSkew)
{
  // Noise through a one-pole low-pass falls towards high frequencies.
  auto s = Fresh<SpectralSlopeFeature>();
  std::mt19937 gen(9);
  std::normal_distribution<float> noise(0.0f, 3000.0f);
  std::vector<float> x(512);
  float y = 0.0f;
  for (float& v : x) {
    y = 0.9f * y + noise(gen);
    v = y;
  }
  SpectralSlopeFeature::Process(s.get(), x.data(), 512);
  EXPECT_LT(s->mSlopes[0], -0.05f);

  for (float& v : s->mSlopes)
    v = -3.0f;
  EXPECT_EQ(0.0f, SpectralSlopeFeature::Compute(s.get())) << "no spread, m3 = 0";
  for (float& v : s->mSlopes)
    v = 0.0f;
  s->mSlopes[10] = 2.0f;
  // One value v among 64 zeros.
  const double n = 64.0, v = 2.0, mean = v / n;
  const double m3 = (std::pow(v - mean, 3) + (n - 1) * std::pow(-mean, 3)) / n;
  EXPECT_NEAR(std::log(std::fabs(m3)), SpectralSlopeFeature::Compute(s.get()), 1e-5);
}

TEST(EnvelopePeriodicity, ConstantEnvelopeIsZeroAndPeriodicEnvelopePeaks)
{
  auto s = Fresh<EnvelopePeriodicityFeature>();
  EXPECT_EQ(0.0f, EnvelopePeriodicityFeature::Compute(s.get())) << "silence";
  for (unsigned k = 0; k < 128; ++k)
    s->mEnergies[k] = s->mHistory[k] = 1.0f;  // an exactly representable mean
  EXPECT_EQ(0.0f, EnvelopePeriodicityFeature::Compute(s.get()));

  // A period of 40 sub-blocks over 256 sub-blocks (history then ring in time
  // order, the ring's oldest entry at mIndex).
  s->mIndex = 17;
  for (unsigned t = 0; t < 256; ++t) {
    const float e = static_cast<float>(1000.0 * (1.0 + std::cos(2.0 * M_PI * t / 40.0)));
    if (t < 128)
      s->mHistory[t] = e;
    else
      s->mEnergies[(17 + t - 128) & 127] = e;
  }
  float ring[128];
  std::copy(s->mEnergies, s->mEnergies + 128, ring);
  const float v = EnvelopePeriodicityFeature::Compute(s.get());
  EXPECT_GT(v, 0.8f);
  EXPECT_LE(v, 1.0f);
  // The 32 oldest ring entries moved into the end of the history.
  for (unsigned m = 0; m < 32; ++m)
    EXPECT_EQ(ring[(17 + m) & 127], s->mHistory[96 + m]);
}

TEST(VariancePeriodicity, SilenceLeavesTheMemoriesAndRotationFollows)
{
  auto s = Fresh<VariancePeriodicityFeature>();
  for (unsigned k = 0; k < 128; ++k) {
    s->mPrevious[k] = 5.0f;
    s->mPrevious2[k] = 7.0f;
  }
  EXPECT_EQ(0.0f, VariancePeriodicityFeature::Compute(s.get()));
  EXPECT_EQ(5.0f, s->mPrevious[3]);
  EXPECT_EQ(7.0f, s->mPrevious2[3]);

  // Variance of a sub-block around its own mean.
  std::vector<float> block(256);
  for (unsigned i = 0; i < 256; ++i)
    block[i] = 100.0f + ((i % 2) ? 3.0f : -3.0f);
  VariancePeriodicityFeature::Process(s.get(), block.data(), 256);
  EXPECT_EQ(9.0f, s->mVariances[0]);

  auto p = Fresh<VariancePeriodicityFeature>();
  for (unsigned k = 0; k < 128; ++k)
    p->mVariances[k] = (k % 16 < 8) ? 10.0f : 1.0f;  // period 16
  const float first = VariancePeriodicityFeature::Compute(p.get());
  EXPECT_GT(first, 0.5f);
  float r[128];
  std::copy(p->mPrevious, p->mPrevious + 128, r);
  // Same input again: s = 1.5 r, so the ratio stays, and the memories shift.
  EXPECT_FLOAT_EQ(first, VariancePeriodicityFeature::Compute(p.get()));
  for (unsigned k = 0; k < 128; ++k)
    ASSERT_EQ(r[k], p->mPrevious2[k]);
}

}  // namespace
