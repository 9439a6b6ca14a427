// Buffers made and freed away from the audio thread (see buffer_exchange.h).
#include "buffer_exchange.h"

#include <chrono>
#include <new>

BufferExchange::BufferExchange() : mWorker([this] { Run(); }) {}

BufferExchange::~BufferExchange() {
  mStop.store(true, std::memory_order_release);
  mWake.release();
  mWorker.join();
  Free(mReady.exchange(nullptr, std::memory_order_acquire));
  for (Buffer* b = mRetired.exchange(nullptr, std::memory_order_acquire); b;) {
    Buffer* next = b->next;
    Free(b);
    b = next;
  }
}

void BufferExchange::Request(int32_t samples) {
  // Only a request that finds none pending wakes the worker; it reads the
  // latest value when it gets to it.
  if (mWanted.exchange(samples > 0 ? samples : 1, std::memory_order_acq_rel) == 0) mWake.release();
}

BufferExchange::Buffer* BufferExchange::TakeReady() {
  if (!mReady.load(std::memory_order_relaxed)) return nullptr;
  return mReady.exchange(nullptr, std::memory_order_acquire);
}

void BufferExchange::Retire(Buffer* buffer) {
  if (!buffer) return;
  Buffer* head = mRetired.load(std::memory_order_relaxed);
  do {
    buffer->next = head;
  } while (!mRetired.compare_exchange_weak(head, buffer, std::memory_order_release, std::memory_order_relaxed));
  mWake.release();
}

void BufferExchange::Free(Buffer* buffer) {
  if (!buffer) return;
  delete[] buffer->data;
  delete buffer;
}

void BufferExchange::Run() {
  while (!mStop.load(std::memory_order_acquire)) {
    // The timeout only bounds how long retired memory can wait if a wake-up
    // was folded into an earlier one.
    (void)mWake.try_acquire_for(std::chrono::milliseconds(200));
    for (Buffer* b = mRetired.exchange(nullptr, std::memory_order_acquire); b;) {
      Buffer* next = b->next;
      Free(b);
      b = next;
    }
    const int32_t samples = mWanted.exchange(0, std::memory_order_acq_rel);
    if (samples <= 0) continue;
    Buffer* made = new (std::nothrow) Buffer;
    if (!made) continue;  // the requester keeps waiting with what it has
    // Zeroed here, so the audio thread never meets a page touched first.
    made->data = new (std::nothrow) double[static_cast<size_t>(samples)]();
    made->capacity = made->data ? samples : 0;
    Free(mReady.exchange(made, std::memory_order_acq_rel));
  }
}
