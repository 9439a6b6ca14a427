// Small arithmetic shared by the detector's feature modules. Every sum runs
// sequentially from 0 in index order, so results match the written formulas
// bit for bit. Internal to the detector.
#pragma once

#include <cstdint>

namespace feature_math {

// Sum of v[0..n-1] times 1/n (n a power of two, so the scale is exact).
inline float MeanOf(const float* v, unsigned n)
{
  float sum = 0.0f;
  for (unsigned i = 0; i < n; ++i)
    sum += v[i];
  return sum * (1.0f / static_cast<float>(n));
}

// Sum of x[i]^2 times 1/n.
inline float MeanSquareOf(const float* x, unsigned n)
{
  float sum = 0.0f;
  for (unsigned i = 0; i < n; ++i)
    sum += x[i] * x[i];
  return sum * (1.0f / static_cast<float>(n));
}

// Sum of (v[i] - mean)^3, each cube taken as (d x d) x d, times 1/n.
inline float ThirdCentralMomentOf(const float* v, unsigned n, float mean)
{
  float sum = 0.0f;
  for (unsigned i = 0; i < n; ++i) {
    const float d = v[i] - mean;
    sum += (d * d) * d;
  }
  return sum * (1.0f / static_cast<float>(n));
}

// Stores value at ring[index] and advances index over a power-of-two ring.
inline void PushRing(float* ring, int32_t& index, unsigned length, float value)
{
  ring[index] = value;
  index = (index + 1) & static_cast<int32_t>(length - 1);
}

}  // namespace feature_math
