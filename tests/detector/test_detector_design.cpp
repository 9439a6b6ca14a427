// The detector's design, pinned against plain double-precision forms written
// here from the definitions: the resampler filters' frequency response, the
// seven features and the score of one classification on a short fixed
// input, the strict comparisons of the dip count and the tie rule of the
// decision.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <memory>
#include <vector>

#include "resampler.h"
#include "spectral_features.h"
#include "stump_classifier.h"
#include "time_features.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// |H(f)| of a FIR table (f in cycles per sample of the filter rate), using
// the table's symmetry about its centre tap: a cosine series around it.
double Magnitude(const float* h, unsigned taps, double f)
{
  const unsigned m = (taps - 1) / 2;
  const std::complex<double> step = std::polar(1.0, 2.0 * kPi * f);
  std::complex<double> rot = step;
  double sum = h[m];
  for (unsigned k = 1; k <= m; ++k, rot *= step)
    sum += 2.0 * h[m + k] * rot.real();
  return std::fabs(sum);
}

// Each table is a low-pass with its -6 dB point at the designed cutoff
// fc = 8000 - 26500800 / rate Hz, flat below it and at least 80 dB down above
// it. The Kaiser window (beta 8.6) makes the transition about 1371 Hz wide at
// every rate (its length in taps grows with the filter rate).
TEST(ResamplerDesign, FrequencyResponseAroundTheDesignedCutoff)
{
  const struct
  {
    int rate;
    unsigned up;
    int stopBandPoints;
  } cases[] = {{32000, 1, 4000}, {44100, 160, 1500}, {48000, 1, 4000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    unsigned taps = 0;
    const float* h = Resampler::GetTable(c.rate, &taps);
    ASSERT_NE(nullptr, h);
    const double filterRate = double(c.rate) * c.up;
    const double fc = 8000.0 - 26500800.0 / c.rate;
    const double gain = 0.99 * c.up;  // the tables' DC gain
    const auto relative = [&](double hz) { return Magnitude(h, taps, hz / filterRate) / gain; };

    // 1 Hz off the cutoff the response is 0.0017 away from a half.
    EXPECT_NEAR(0.5, relative(fc), 2e-4) << "half amplitude at the cutoff";
    for (double hz = 0.0; hz <= fc - 800.0; hz += 25.0)
      ASSERT_NEAR(1.0, relative(hz), 2e-4) << "pass band at " << hz << " Hz";
    const double stopStart = fc + 800.0, stopEnd = filterRate / 2.0;
    for (int i = 0; i <= c.stopBandPoints; ++i) {
      // Dense next to the edge, where the first side lobes are highest.
      const double t = double(i) / c.stopBandPoints;
      const double hz = stopStart + (stopEnd - stopStart) * t * t;
      ASSERT_LT(relative(hz), 1e-4) << "stop band at " << hz << " Hz";
    }
  }
}

// --- a plain double-precision form of the seven features -------------------

constexpr unsigned kFrame = 1024, kFrames = 32, kSubBlocks = kFrames * 4;

std::vector<double> Hamming(unsigned n)
{
  std::vector<double> w(n);
  for (unsigned i = 0; i < n; ++i)
    w[i] = 0.54 - 0.46 * std::cos(2.0 * kPi * (i + 0.5) / n);
  return w;
}

// Power of bins 0..n/2-1 of the plain DFT of x.
std::vector<double> Power(const std::vector<double>& x)
{
  const size_t n = x.size();
  std::vector<double> p(n / 2);
  for (size_t k = 0; k < n / 2; ++k) {
    std::complex<double> s = 0.0;
    const std::complex<double> step = std::polar(1.0, -2.0 * kPi * double(k) / double(n));
    std::complex<double> rot = 1.0;
    for (size_t i = 0; i < n; ++i, rot *= step)
      s += x[i] * rot;
    p[k] = std::norm(s);
  }
  return p;
}

// Linear autocorrelation of x at lags 0..maxLag.
std::vector<double> Autocorrelation(const std::vector<double>& x, size_t maxLag)
{
  std::vector<double> r(maxLag + 1, 0.0);
  for (size_t lag = 0; lag <= maxLag; ++lag)
    for (size_t i = 0; i + lag < x.size(); ++i)
      r[lag] += x[i] * x[i + lag];
  return r;
}

double Mean(const std::vector<double>& v)
{
  double s = 0.0;
  for (double x : v)
    s += x;
  return s / double(v.size());
}

double CentralMoment(const std::vector<double>& v, int order)
{
  const double mean = Mean(v);
  double s = 0.0;
  for (double x : v)
    s += std::pow(x - mean, order);
  return s / double(v.size());
}

struct ReferenceFeatures
{
  double x[7];
  std::vector<double> energies;  // per sub-block, for the dip margins
};

// The features of the first classification after Init of 32 frames (16 kHz,
// 16-bit units), in the vector order x0..x6.
ReferenceFeatures Reference(const std::vector<float>& signal)
{
  ReferenceFeatures out{};
  const std::vector<double> w1024 = Hamming(1024), w512 = Hamming(512);

  // x0: spectral flux over the 32 frames, bins 7..499 compared.
  std::vector<double> previous(512, 0.0);
  double fluxSum = 0.0;
  for (unsigned f = 0; f < kFrames; ++f) {
    const float* x = &signal[f * kFrame];
    double peak = 1.0;
    for (unsigned i = 0; i < kFrame; ++i)
      peak = std::max(peak, std::fabs(double(x[i])));
    std::vector<double> frame(kFrame);
    for (unsigned i = 0; i < kFrame; ++i)
      frame[i] = x[i] / peak * w1024[i];
    const std::vector<double> p = Power(frame);
    std::vector<double> mag(512);
    double s = 0.0;
    for (unsigned k = 0; k < 512; ++k) {
      mag[k] = std::sqrt(p[k]);
      s += previous[k] * previous[k] + p[k];
    }
    const double norm = s / 1024.0 > 0.0 ? std::sqrt(s / 1024.0) : 1.0;
    double flux = 0.0;
    for (unsigned k = 7; k <= 499; ++k)
      flux += std::pow((mag[k] - previous[k]) / norm, 2);
    fluxSum += flux;
    previous = mag;
  }
  out.x[0] = std::log(fluxSum / kFrames);

  // x1: third central moment of the 64 half-frame log-spectrum slopes.
  std::vector<double> slopes, peaks(16, 32768.0);
  unsigned peakIndex = 0;
  for (unsigned half = 0; half < 2 * kFrames; ++half) {
    const float* x = &signal[half * 512];
    double a = 0.0, sum = 0.0, peak = 1.0;
    for (unsigned i = 0; i < 512; ++i) {
      a += std::fabs(double(x[i]));
      sum += x[i];
      peak = std::max(peak, std::fabs(double(x[i])));
    }
    if (a < 5120.0) {
      slopes.push_back(0.0);
      continue;
    }
    peaks[peakIndex] = peak;
    peakIndex = (peakIndex + 1) % 16;
    const double norm = std::max(1.0, *std::max_element(peaks.begin(), peaks.end()));
    std::vector<double> windowed(512);
    for (unsigned i = 0; i < 512; ++i)
      windowed[i] = (x[i] - sum / 512.0) * w512[i] / norm;
    const std::vector<double> p = Power(windowed);
    // Least-squares slope of the log spectrum over the bin number, dB/bin.
    double sl = 0.0, sy = 0.0, sll = 0.0, sly = 0.0;
    for (unsigned l = 0; l < 256; ++l) {
      const double y = p[l] > 0.0 ? 10.0 * std::log10(p[l]) : -120.0;
      sl += l;
      sy += y;
      sll += double(l) * l;
      sly += l * y;
    }
    slopes.push_back((256.0 * sly - sl * sy) / (256.0 * sll - sl * sl));
  }
  out.x[1] = std::log(std::fabs(CentralMoment(slopes, 3)));

  // Sub-block statistics: energies, variances, zero-crossing counts.
  std::vector<double> variances, counts;
  bool negative = false;
  for (unsigned b = 0; b < kSubBlocks; ++b) {
    const float* x = &signal[b * 256];
    double e = 0.0, mu = 0.0, v = 0.0;
    int crossings = 0;
    for (unsigned i = 0; i < 256; ++i) {
      e += double(x[i]) * x[i];
      mu += x[i];
      if ((!negative && x[i] < 0.0f) || (negative && x[i] > 0.0f)) {
        negative = !negative;
        ++crossings;
      }
    }
    mu /= 256.0;
    for (unsigned i = 0; i < 256; ++i)
      v += (x[i] - mu) * (x[i] - mu);
    out.energies.push_back(e / 256.0);
    variances.push_back(v / 256.0);
    counts.push_back(crossings);
  }

  // x2: dips below a quarter of the mean energy, in storage order.
  const double meanEnergy = Mean(out.energies);
  int dips = 0;
  for (unsigned k = 1; k < kSubBlocks; ++k)
    dips += meanEnergy > 4.0 * out.energies[k] && 4.0 * out.energies[k - 1] > meanEnergy;
  out.x[2] = dips;

  // x3: skewness of the crossing counts; x4: their median over their mean.
  const double m2 = CentralMoment(counts, 2), m3 = CentralMoment(counts, 3);
  out.x[3] = m3 / std::pow(m2, 1.5);
  std::vector<double> sorted = counts;
  std::sort(sorted.begin(), sorted.end());
  out.x[4] = (sorted[63] + sorted[64]) / 2.0 / Mean(counts);

  // x5: autocorrelation peak of the mean-normalised variance envelope at
  // lags 10..127 (no earlier classifications to smooth with).
  const double meanVariance = Mean(variances);
  std::vector<double> normalised;
  for (double v : variances)
    normalised.push_back(v / meanVariance);
  const double mu = Mean(normalised);
  for (double& v : normalised)
    v -= mu;
  const std::vector<double> rv = Autocorrelation(normalised, 127);
  out.x[5] = std::max(0.0, *std::max_element(rv.begin() + 10, rv.end())) / rv[0];

  // x6: autocorrelation peak of the energy envelope of the last 256
  // sub-blocks (the 128 before the input count as silence) at lags 30..255.
  std::vector<double> envelope(128, 0.0);
  envelope.insert(envelope.end(), out.energies.begin(), out.energies.end());
  const double meanEnvelope = Mean(envelope);
  for (double& e : envelope)
    e -= meanEnvelope;
  const std::vector<double> re = Autocorrelation(envelope, 255);
  out.x[6] = std::max(0.0, *std::max_element(re.begin() + 30, re.end())) / re[0];
  return out;
}

// The features of the detector's modules, fed as the detector feeds them.
void DetectorFeatures(const std::vector<float>& signal, float x[7])
{
  auto slope = std::make_unique<SpectralSlopeFeature>();
  auto envelope = std::make_unique<EnvelopePeriodicityFeature>();
  auto dips = std::make_unique<EnergyDipFeature>();
  auto variance = std::make_unique<VariancePeriodicityFeature>();
  auto flux = std::make_unique<SpectralFluxFeature>();
  auto rate = std::make_unique<ZeroCrossingRateFeature>();
  auto skew = std::make_unique<ZeroCrossingSkewFeature>();
  SpectralSlopeFeature::Init(slope.get());
  EnvelopePeriodicityFeature::Init(envelope.get());
  EnergyDipFeature::Init(dips.get());
  VariancePeriodicityFeature::Init(variance.get());
  SpectralFluxFeature::Init(flux.get());
  ZeroCrossingRateFeature::Init(rate.get());
  ZeroCrossingSkewFeature::Init(skew.get());
  for (unsigned f = 0; f < kFrames; ++f) {
    const float* frame = &signal[f * kFrame];
    SpectralSlopeFeature::Process(slope.get(), frame, 512);
    SpectralSlopeFeature::Process(slope.get(), frame + 512, 512);
    for (unsigned q = 0; q < 4; ++q)
      EnvelopePeriodicityFeature::Process(envelope.get(), frame + 256 * q, 256);
    for (unsigned q = 0; q < 4; ++q)
      EnergyDipFeature::Process(dips.get(), frame + 256 * q, 256);
    for (unsigned q = 0; q < 4; ++q)
      VariancePeriodicityFeature::Process(variance.get(), frame + 256 * q, 256);
    SpectralFluxFeature::Process(flux.get(), frame, 1024);
    for (unsigned q = 0; q < 4; ++q)
      ZeroCrossingRateFeature::Process(rate.get(), frame + 256 * q, 256);
    for (unsigned q = 0; q < 4; ++q)
      ZeroCrossingSkewFeature::Process(skew.get(), frame + 256 * q, 256);
  }
  x[1] = SpectralSlopeFeature::Compute(slope.get());
  x[6] = EnvelopePeriodicityFeature::Compute(envelope.get());
  x[2] = EnergyDipFeature::Compute(dips.get());
  x[5] = VariancePeriodicityFeature::Compute(variance.get());
  x[0] = SpectralFluxFeature::Compute(flux.get());
  x[4] = ZeroCrossingRateFeature::Compute(rate.get());
  x[3] = ZeroCrossingSkewFeature::Compute(skew.get());
}

// 2.048 s at 16 kHz in 16-bit units, made to look like speech: voiced
// syllables (a 140 Hz harmonic series under a 4 Hz envelope), noisy
// consonants reaching up to the top of the band, and short pauses.
std::vector<float> FixedInput()
{
  std::vector<float> x(kFrames * kFrame);
  uint32_t seed = 12345u;
  const auto noise = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return double(seed >> 8) / double(1u << 24) * 2.0 - 1.0;
  };
  for (size_t i = 0; i < x.size(); ++i) {
    const double t = double(i) / 16000.0;
    const double syllable = std::fmod(t, 0.25);
    double v = 0.0;
    if (syllable < 0.16) {
      const double f0 = 140.0 * (1.0 + 0.05 * std::sin(2.0 * kPi * 1.3 * t));
      for (int h = 1; h <= 20; ++h)
        v += std::sin(2.0 * kPi * f0 * h * t + h) / h;
      v *= 6000.0 * std::sin(kPi * syllable / 0.16);
    } else if (syllable < 0.21) {
      v = 2500.0 * noise();
    }
    x[i] = static_cast<float>(std::round(v + 30.0 * noise()));
  }
  return x;
}

// The seven features and the score of one classification equal the plain
// forms. The score compares features with thresholds, so the input keeps
// every feature clear of every threshold by more than the tolerance.
TEST(DetectorDesign, FeaturesAndScoreOfOneClassificationMatchThePlainForm)
{
  const std::vector<float> signal = FixedInput();
  const ReferenceFeatures ref = Reference(signal);
  float x[7];
  DetectorFeatures(signal, x);
  // Absolute tolerances: single against double precision (x2 is a count).
  // Comparing one more flux bin (500) moves x0 by 5e-4.
  const double tolerance[7] = {2e-5, 2e-5, 0.0, 1e-5, 1e-5, 1e-5, 1e-5};
  const char* names[7] = {"flux", "slope", "dips", "crossing skew", "crossing rate", "variance periodicity",
                          "envelope periodicity"};
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_NEAR(ref.x[i], x[i], tolerance[i]);
  }
  const double meanEnergy = Mean(ref.energies);
  for (double e : ref.energies)
    ASSERT_GT(std::fabs(meanEnergy - 4.0 * e), 1e-6 * meanEnergy) << "an energy on the dip boundary";

  double score = 0.0;
  for (const StumpClassifier::Stump& s : StumpClassifier::kStumps) {
    const double value = ref.x[s.feature];
    ASSERT_GT(std::fabs(value - s.threshold), 10.0 * tolerance[s.feature] + 1e-6)
        << "feature " << s.feature << " at a threshold";
    score += (value < s.threshold ? -s.polarity : s.polarity) * s.weight;
  }
  EXPECT_NEAR(score, StumpClassifier::Score(x), 1e-5);
  StumpClassifier classifier;
  StumpClassifier::Init(&classifier);
  EXPECT_EQ(score < 0.0 ? 0 : 1, StumpClassifier::Decide(&classifier, x));
}

// Both comparisons of the dip count are strict: an energy of exactly a
// quarter of the mean is no dip, and neither is a dip whose left neighbour
// lies at exactly a quarter of it. The values are exact in single precision.
TEST(DetectorDesign, DipComparisonsAreStrict)
{
  const struct
  {
    const char* what;
    float low, left;  // positions 60 and 59; the rest fill up to a mean of 4
    float expected;
  } cases[] = {
      {"a quarter of the mean", 1.0f, 8.0f, 0.0f},
      {"just below a quarter", 0.5f, 8.0f, 1.0f},
      {"left neighbour at a quarter", 0.5f, 1.0f, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EnergyDipFeature s{};
    EnergyDipFeature::Init(&s);
    // Entries of 4 and one that brings the sum to 512 without being a dip.
    std::fill(std::begin(s.mEnergies), std::end(s.mEnergies), 4.0f);
    s.mEnergies[59] = c.left;
    s.mEnergies[60] = c.low;
    s.mEnergies[100] = 12.0f - c.left - c.low;
    ASSERT_GE(s.mEnergies[100], 1.0f);
    EXPECT_EQ(c.expected, EnergyDipFeature::Compute(&s));
  }
}

// A total of exactly 0 over the last four scores counts as dialogue: a score
// and its exact opposite cancel.
TEST(DetectorDesign, ATotalOfExactlyZeroIsDialogue)
{
  const float allFor[7] = {6, 0, 7, 2, 0.5f, 0.1f, 0.1f};
  const float allAgainst[7] = {5, -20, 0, 0, 1, 1, 1};
  ASSERT_EQ(StumpClassifier::Score(allFor), -StumpClassifier::Score(allAgainst));
  StumpClassifier s;
  StumpClassifier::Init(&s);
  EXPECT_EQ(0, StumpClassifier::Decide(&s, allAgainst));
  EXPECT_EQ(1, StumpClassifier::Decide(&s, allFor));  // total exactly 0
  EXPECT_EQ(0.0f, s.mScores[0] + s.mScores[1] + s.mScores[2] + s.mScores[3]);
}

}  // namespace
