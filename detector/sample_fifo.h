// Ring of 32-bit samples built in place inside the detector's block: a
// 24-byte header followed directly by the storage. The fill must stay below
// the capacity (a full ring would read as empty); the detector guarantees it.
// One thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

struct SampleFifo
{
  float* mStorage;      // capacity floats directly behind the header
  uint32_t mCapacity;
  uint32_t mWrite;      // next write index
  uint32_t mRead;       // next read index
  uint32_t mPad;

  static std::size_t GetSize(unsigned int capacity) { return 4 * std::size_t(capacity) + sizeof(SampleFifo); }
  // Lays the ring out at `fifo` (aligned for pointers), storage zeroed.
  static SampleFifo* Init(void* fifo, std::size_t bytes, unsigned int capacity);
  static void Write(SampleFifo* f, const float* src, unsigned int n);
  static void Read(SampleFifo* f, float* dst, unsigned int n);
  static unsigned int GetFill(const SampleFifo* f);
};
static_assert(sizeof(SampleFifo) == 24, "header of 24 bytes");
