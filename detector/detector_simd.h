// Small fixed-width float vectors (compiler vector extensions) for the
// detector's inner loops. Each lane runs exactly the arithmetic a scalar loop
// would, in the same order, so vectorising across independent outputs never
// changes a result. Internal to the detector.
#pragma once

#include <cstring>

namespace detector_simd {

typedef float V4 __attribute__((vector_size(16)));

inline __attribute__((always_inline)) V4 Load4(const float* p)
{
  V4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline __attribute__((always_inline)) void Store4(float* p, V4 v) { std::memcpy(p, &v, sizeof v); }

inline __attribute__((always_inline)) V4 Splat4(float x) { return V4{x, x, x, x}; }

}  // namespace detector_simd
