/*
 * Keeps a ring of floats whose storage sits right behind the header. Init lays it out and zeroes
 * it, Write and Read copy in at most two pieces around the wrap point, and GetFill measures how
 * far the read index trails the write index.
 */
#include "sample_fifo.h"

#include <cstring>
#include <new>

SampleFifo* SampleFifo::Init(void* fifo, std::size_t bytes, unsigned int capacity)
{
  SampleFifo* f = new (fifo) SampleFifo;
  f->mStorage = reinterpret_cast<float*>(static_cast<char*>(fifo) + sizeof(SampleFifo));
  f->mCapacity = capacity;
  f->mWrite = 0;
  f->mRead = 0;
  f->mPad = 0;
  std::memset(f->mStorage, 0, 4 * std::size_t(capacity));
  return f;
}

void SampleFifo::Write(SampleFifo* f, const float* src, unsigned int n)
{
  // The first copy runs to the end of storage and the rest restarts at 0: with capacity 8, write 6
  // and n 4, two samples go to 6..7, two go to 0..1, and write becomes 2.
  const uint32_t first = f->mCapacity - f->mWrite < n ? f->mCapacity - f->mWrite : n;
  std::memcpy(f->mStorage + f->mWrite, src, 4 * std::size_t(first));
  std::memcpy(f->mStorage, src + first, 4 * std::size_t(n - first));
  f->mWrite = (f->mWrite + n) % f->mCapacity;
}

void SampleFifo::Read(SampleFifo* f, float* dst, unsigned int n)
{
  const uint32_t first = f->mCapacity - f->mRead < n ? f->mCapacity - f->mRead : n;
  std::memcpy(dst, f->mStorage + f->mRead, 4 * std::size_t(first));
  std::memcpy(dst + first, f->mStorage, 4 * std::size_t(n - first));
  f->mRead = (f->mRead + n) % f->mCapacity;
}

unsigned int SampleFifo::GetFill(const SampleFifo* f)
{
  // With write 2, read 6 and capacity 8, the fill is 2 + 8 - 6 = 4.
  return f->mWrite >= f->mRead ? f->mWrite - f->mRead : f->mWrite + f->mCapacity - f->mRead;
}
