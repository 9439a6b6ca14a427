/*
 * Reduces 256-sample sub-blocks to one value each, pushed into 128-entry rings, and turns each
 * whole ring into a feature on Compute. Most Computes use the ring in storage order and ignore
 * which entry is oldest. The two zero-crossing features share the counting in CountSubBlock, but
 * each keeps its own ring and sign state, so both must be fed the same sub-blocks to agree. Init
 * zeroes every ring, so Computes before 128 sub-blocks see zeros for the missing entries.
 */
#include "time_features.h"

#include <cmath>
#include <cstring>

#include "feature_math.h"

using namespace feature_math;

namespace {
constexpr unsigned kRing = 128;
}  // namespace

int EnergyDipFeature::Init(EnergyDipFeature* s)
{
  std::memset(s->mEnergies, 0, sizeof s->mEnergies);
  s->mIndex = 0;
  return 0;
}

int EnergyDipFeature::Process(EnergyDipFeature* s, const float* x, unsigned int n)
{
  PushRing(s->mEnergies, s->mIndex, kRing, MeanSquareOf(x, n));
  return 0;
}

float EnergyDipFeature::Compute(const EnergyDipFeature* s)
{
  const float mean = MeanOf(s->mEnergies, kRing);
  // Neighbours in storage order: position 127 never pairs with 0.
  int count = 0;
  // Counts entries into a dip: an entry under a quarter of the mean whose predecessor is above it.
  // Example: mean 8, previous 4, current 1 gives 8 > 4 and 16 > 8, so it counts once.
  for (unsigned k = 1; k < kRing; ++k)
    if (mean > 4.0f * s->mEnergies[k] && 4.0f * s->mEnergies[k - 1] > mean)
      ++count;
  return static_cast<float>(count);
}

void ZeroCrossingCounts::InitCounts(ZeroCrossingCounts* s)
{
  std::memset(s->mCounts, 0, sizeof s->mCounts);
  s->mIndex = 0;
  s->mSign = 0;
}

void ZeroCrossingCounts::CountSubBlock(ZeroCrossingCounts* s, const float* x, unsigned int n)
{
  // Zeros never cross: the sign state only moves on strictly signed
  // samples, and every move is one crossing. Written without branches; the
  // signs of speech change too irregularly for prediction.
  int32_t sign = s->mSign;
  int count = 0;
  for (unsigned i = 0; i < n; ++i) {
    const int32_t negative = x[i] < 0.0f;
    const int32_t positive = x[i] > 0.0f;
    // A negative sample gives 1 and a positive one gives 0; a zero keeps the old sign. Example:
    // sign 1 and sample 0 give next = 0 | (1 & 1) = 1, with no crossing; then sample 3 gives next
    // = 0, and the count rises by 1.
    const int32_t next = negative | (sign & (positive ^ 1));
    count += next ^ sign;
    sign = next;
  }
  s->mSign = sign;
  PushRing(s->mCounts, s->mIndex, kRing, static_cast<float>(count));
}

int ZeroCrossingRateFeature::Init(ZeroCrossingRateFeature* s)
{
  InitCounts(s);
  return 0;
}

int ZeroCrossingRateFeature::Process(ZeroCrossingRateFeature* s, const float* x, unsigned int n)
{
  CountSubBlock(s, x, n);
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
    // Counts are never negative, so the first unsorted value always beats this start value.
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
  // With 128 sorted values, the median is the mean of the two middle ones at 63 and 64.
  const float median = (v[63] + v[64]) * 0.5f;
  // Counts are non-negative, so a zero mean means every count is 0; the feature is then 0 rather
  // than a division by zero.
  return mean != 0.0f ? median / mean : 0.0f;
}

int ZeroCrossingSkewFeature::Init(ZeroCrossingSkewFeature* s)
{
  InitCounts(s);
  return 0;
}

int ZeroCrossingSkewFeature::Process(ZeroCrossingSkewFeature* s, const float* x, unsigned int n)
{
  CountSubBlock(s, x, n);
  return 0;
}

float ZeroCrossingSkewFeature::Compute(const ZeroCrossingSkewFeature* s)
{
  const float mean = MeanOf(s->mCounts, kRing);
  float m2 = 0.0f;
  for (unsigned k = 0; k < kRing; ++k) {
    const float d = s->mCounts[k] - mean;
    m2 += d * d;
  }
  // This is the population variance: it divides by 128, not 127.
  m2 *= 1.0f / 128.0f;
  const float m3 = ThirdCentralMomentOf(s->mCounts, kRing, mean);
  // A constant ring gives m2 = 0, which returns 0. The negated test also catches a NaN m2.
  if (m3 == 0.0f || !(m2 > 0.0f))
    return 0.0f;
  return m3 / (std::sqrt(m2) * m2);
}
