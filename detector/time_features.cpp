#include "time_features.h"

#include <cmath>
#include <cstring>

namespace {

constexpr unsigned kRing = 128;

float MeanSquare(const float* x, unsigned n)
{
  float sum = 0.0f;
  for (unsigned i = 0; i < n; ++i)
    sum += x[i] * x[i];
  return sum * (1.0f / 256.0f);
}

// Crossings of the sub-block; the sign state carries over, so a crossing
// between two sub-blocks counts in the later one, and zeros never cross.
float CountCrossings(int32_t& sign, const float* x, unsigned n)
{
  int count = 0;
  for (unsigned i = 0; i < n; ++i) {
    if (sign == 0 && x[i] < 0.0f) {
      sign = 1;
      ++count;
    } else if (sign == 1 && x[i] > 0.0f) {
      sign = 0;
      ++count;
    }
  }
  return static_cast<float>(count);
}

float RingMean(const float* ring)
{
  float sum = 0.0f;
  for (unsigned k = 0; k < kRing; ++k)
    sum += ring[k];
  return sum * (1.0f / 128.0f);
}

}  // namespace

int EnergyDipFeature::Init(EnergyDipFeature* s)
{
  std::memset(s->mEnergies, 0, sizeof s->mEnergies);
  s->mIndex = 0;
  return 0;
}

int EnergyDipFeature::Process(EnergyDipFeature* s, const float* x, unsigned int n)
{
  s->mEnergies[s->mIndex] = MeanSquare(x, n);
  s->mIndex = (s->mIndex + 1) & 127;
  return 0;
}

float EnergyDipFeature::Compute(const EnergyDipFeature* s)
{
  const float mean = RingMean(s->mEnergies);
  // Neighbours in storage order: position 127 never pairs with 0.
  int count = 0;
  for (unsigned k = 1; k < kRing; ++k)
    if (mean > 4.0f * s->mEnergies[k] && 4.0f * s->mEnergies[k - 1] > mean)
      ++count;
  return static_cast<float>(count);
}

int ZeroCrossingRateFeature::Init(ZeroCrossingRateFeature* s)
{
  std::memset(s->mCounts, 0, sizeof s->mCounts);
  s->mIndex = 0;
  s->mSign = 0;
  return 0;
}

int ZeroCrossingRateFeature::Process(ZeroCrossingRateFeature* s, const float* x, unsigned int n)
{
  s->mCounts[s->mIndex] = CountCrossings(s->mSign, x, n);
  s->mIndex = (s->mIndex + 1) & 127;
  return 0;
}

float ZeroCrossingRateFeature::Compute(ZeroCrossingRateFeature* s)
{
  float sum = 0.0f;
  for (unsigned k = 0; k < kRing; ++k) {
    s->mSorted[k] = s->mCounts[k];
    sum += s->mCounts[k];
  }
  const float mean = sum * (1.0f / 128.0f);

  // Descending selection sort; the first of equal values wins.
  float* v = s->mSorted;
  for (unsigned i = 0; i + 1 < kRing; ++i) {
    float best = -1e36f;
    unsigned at = i;
    for (unsigned k = i; k < kRing; ++k)
      if (v[k] > best) {
        best = v[k];
        at = k;
      }
    const float t = v[i];
    v[i] = v[at];
    v[at] = t;
  }
  const float median = (v[63] + v[64]) * 0.5f;
  return mean != 0.0f ? median / mean : 0.0f;
}

int ZeroCrossingSkewFeature::Init(ZeroCrossingSkewFeature* s)
{
  std::memset(s->mCounts, 0, sizeof s->mCounts);
  s->mIndex = 0;
  s->mSign = 0;
  return 0;
}

int ZeroCrossingSkewFeature::Process(ZeroCrossingSkewFeature* s, const float* x, unsigned int n)
{
  s->mCounts[s->mIndex] = CountCrossings(s->mSign, x, n);
  s->mIndex = (s->mIndex + 1) & 127;
  return 0;
}

float ZeroCrossingSkewFeature::Compute(const ZeroCrossingSkewFeature* s)
{
  const float mean = RingMean(s->mCounts);
  float m2 = 0.0f, m3 = 0.0f;
  for (unsigned k = 0; k < kRing; ++k) {
    const float d = s->mCounts[k] - mean;
    m2 += d * d;
  }
  for (unsigned k = 0; k < kRing; ++k) {
    const float d = s->mCounts[k] - mean;
    m3 += (d * d) * d;
  }
  m2 *= 1.0f / 128.0f;
  m3 *= 1.0f / 128.0f;
  if (m3 == 0.0f || !(m2 > 0.0f))
    return 0.0f;
  return m3 / (std::sqrt(m2) * m2);
}
