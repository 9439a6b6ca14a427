// The per-sample operations of the RMS type never allocate.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "biquad.h"
#include "rms_analyzer.h"
#include "signals.h"
#include "weighting_filter.h"

namespace {
// Counts every allocation made through the replaced operators below; relaxed order is enough
// because only the total is compared.
std::atomic<long> gAllocations{0};
}  // namespace

// The replacements below pair malloc with free by design; the compiler
// cannot see that both sides are replaced.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  // A zero-byte request is raised to one byte, so a successful call still returns a non-null
  // pointer.
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// The array forms forward to the scalar ones, so each allocation is counted once.
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& t) noexcept { return operator new(size, t); }
// Deallocations are not counted; the test only asks whether anything was allocated.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

TEST(RMSAllocation, PerSampleOperationsDoNotAllocate) {
  const double fs = 48000.0;
  RMSAnalyzer analyzer;
  ASSERT_TRUE(analyzer.Init(10.0, 10000.0, fs));
  ASSERT_TRUE(analyzer.SetWindow(400.0, 0.75, true));
  WeightingFilter filters[6];
  q5test::Noise noise(1);

  // The baseline comes after Init and SetWindow, so their allocations are excluded and only the
  // loop is measured.
  const long before = gAllocations.load();
  for (uint32_t mode = kWFilterOff; mode < kNumWFilterModes; ++mode) {
    // Setup designs in place as well.
    for (WeightingFilter& f : filters) f.Setup(mode, fs);
    const bool leqM = mode == kWFilterLeqM;
    // BS1770 and Leq(M) filter modes get their own channel weighting; every other mode uses flat
    // weighting.
    const uint32_t weighting = mode == kWFilterBS1770 ? kRMSWeightBS1770 : leqM ? kRMSWeightLeqM : kRMSWeightFlat;
    // At 48 kHz, 20000 samples exceed the 400 ms window of 19200 samples, so the ring wraps at
    // least once.
    for (int n = 0; n < 20000; ++n) {
      double x[6], y[6];
      for (int c = 0; c < 6; ++c) {
        x[c] = noise.Next();
        y[c] = filters[c].Process(x[c]);
      }
      analyzer.UpdatePeaks(4, x[0], x[1], x[2], x[3], x[4], x[5]);
      analyzer.UpdateTruePeak(4, x[0], x[1], x[2], x[3], x[4], x[5], 1.0);
      analyzer.UpdateLevel(4, weighting, leqM, y[0], y[1], y[2], y[3], y[4], y[5], 1.0);
    }
    analyzer.Reset();
    for (WeightingFilter& f : filters) f.Reset();
  }
  // Setup, the per-sample updates and both resets all fall inside the measured span.
  EXPECT_EQ(gAllocations.load() - before, 0);
}

}  // namespace
