// "Dial S-Window" reaches 99999 ms (153 MB at 192 kHz): when the memory for
// a new short window is refused, the analyzer keeps measuring with the
// window it has. Array allocations are replaced in this executable so that
// large ones can be refused on demand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <new>

#include "dial_analyzer.h"
#include "loudness_math.h"
#include "test_dial_fake_detector.h"

namespace {
bool gRefuseLargeArrays = false;
constexpr std::size_t kLargeArray = 8u << 20;  // bytes
}  // namespace

void* operator new[](std::size_t bytes)
{
  if (gRefuseLargeArrays && bytes >= kLargeArray)
    throw std::bad_alloc();
  if (void* p = std::malloc(bytes ? bytes : 1))
    return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept
{
  if (gRefuseLargeArrays && bytes >= kLargeArray)
    return nullptr;
  return std::malloc(bytes ? bytes : 1);
}
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

void FeedSine(DIALAnalyzer& dial, double seconds, double amp)
{
  const long n = std::lround(seconds * dial.mSampleRate);
  for (long i = 0; i < n; ++i)
  {
    const double s = amp * std::sin(6.283185307179586 * 997.0 * i / dial.mSampleRate);
    dial.UpdateLoudness(0, true, s, 0, 0, 0, 0, 0);
  }
}

TEST(DialShortWindowMemory, RefusedWindowKeepsThePreviousOne)
{
  gFake = FakeDetectorScript{};
  DIALAnalyzer dial;
  dial.mDialogueGate.SetDetectorBinding(&kFakeDetectorBinding);
  dial.Init(48000.0, 3000.0);
  const double amp = std::pow(10.0, -20.0 / 20.0);  // reads -23 LUFS
  FeedSine(dial, 4.0, amp);
  double* const buffer = dial.mShortWindow.mBuffer;

  gRefuseLargeArrays = true;
  EXPECT_FALSE(dial.InitShortWindow(99999.0));
  gRefuseLargeArrays = false;
  EXPECT_EQ(dial.mShortWindow.mBuffer, buffer);
  EXPECT_EQ(dial.mShortWindow.mLength, 144000);
  EXPECT_EQ(dial.mShortWindow.mHop, 4799);
  FeedSine(dial, 0.5, amp);
  EXPECT_NEAR(LoudnessFromEnergy(dial.mShortWindow.mBlockEnergy), -23.0, 0.05);
  EXPECT_GT(dial.mRange.mCount, 0);

  EXPECT_TRUE(dial.InitShortWindow(99999.0));
  EXPECT_EQ(dial.mShortWindow.mLength, 4799952);
}

TEST(DialShortWindowMemory, RefusedWindowAtInitFallsBackToTheDefaultLength)
{
  gFake = FakeDetectorScript{};
  DIALAnalyzer dial;
  dial.mDialogueGate.SetDetectorBinding(&kFakeDetectorBinding);
  gRefuseLargeArrays = true;  // 99999 ms needs 38 MB at 48 kHz, 10 s only 3.8 MB
  dial.Init(48000.0, 99999.0);
  gRefuseLargeArrays = false;
  EXPECT_EQ(dial.mShortWindow.mLength, 480000);
  FeedSine(dial, 0.5, 0.1);
  EXPECT_GT(dial.mShortWindow.mBlockEnergy, 0.0);
}

}  // namespace
