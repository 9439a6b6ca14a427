// DenormalFlushScope: for its lifetime the calling thread's floating-point
// unit flushes subnormal results to zero and reads subnormal operands as
// zero; the destructor restores the mode the caller had. Subnormal numbers
// cost many times the arithmetic of normal ones, and a meter gains nothing
// from values below 1e-308.
//
// Threads: affects only the thread that creates it; it must end on that
// thread, in reverse order of nested scopes (automatic storage does both).
#pragma once

#if defined(__SSE2__) || defined(__x86_64__)
#include <xmmintrin.h>

class DenormalFlushScope {
 public:
  // MXCSR bit 15: flush to zero; bit 6: denormals are zero.
  static constexpr unsigned kFlushBits = 0x8040u;
  DenormalFlushScope() : mSaved(_mm_getcsr()) { _mm_setcsr(mSaved | kFlushBits); }
  ~DenormalFlushScope() { _mm_setcsr(mSaved); }
  DenormalFlushScope(const DenormalFlushScope&) = delete;
  DenormalFlushScope& operator=(const DenormalFlushScope&) = delete;

 private:
  unsigned mSaved;
};
#else
// Other processors keep their mode: the filters' offsets already keep
// silence away from subnormal numbers.
class DenormalFlushScope {};
#endif
