// Buffers made and freed away from the audio thread (see buffer_exchange.h).
#include "buffer_exchange.h"

#include <pthread.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <new>
#include <semaphore>
#include <thread>
#include <vector>

// The process's one worker and the exchanges it serves.
class BufferWorker {
 public:
  // Released once by every Request that finds none pending and by every
  // Retire, each after its change is visible. The semaphore counts, so no
  // release is lost, and every acquire is followed by a pass over all
  // exchanges: a change is always seen by the pass after its release, and
  // the worker needs no timeout to catch one that a wake-up missed.
  std::counting_semaphore<> mWake{0};
  // Held while the worker serves and while an exchange joins or leaves, so
  // no exchange goes away while it is being served.
  std::mutex mMutex;
  std::vector<BufferExchange*> mExchanges;  // mMutex
  bool mStop = false;                       // mMutex
  std::thread mThread;

  void Run() {
    for (;;) {
      mWake.acquire();
      std::lock_guard<std::mutex> lock(mMutex);
      if (mStop) return;
      for (BufferExchange* exchange : mExchanges) exchange->Serve();
    }
  }
};

namespace {

// Starting and stopping the worker. Held across the join, so an exchange
// made meanwhile waits for it and then starts a fresh worker.
std::mutex gLifecycleMutex;
BufferWorker* gWorker = nullptr;  // gLifecycleMutex

}  // namespace

BufferExchange::BufferExchange() {
  std::lock_guard<std::mutex> life(gLifecycleMutex);
  BufferWorker* worker = gWorker;
  std::unique_ptr<BufferWorker> fresh;
  if (!worker) {
    fresh = std::make_unique<BufferWorker>();
    worker = fresh.get();
  }
  {
    std::lock_guard<std::mutex> lock(worker->mMutex);
    worker->mExchanges.push_back(this);
  }
  if (fresh) {
    // Until it runs nothing else knows the fresh worker; should the thread
    // not start, it goes with the exception.
    fresh->mThread = std::thread([worker] { worker->Run(); });
    // Named, so that a profiler or a look at the process tells it apart.
    pthread_setname_np(fresh->mThread.native_handle(), kWorkerName);
    gWorker = fresh.release();
  }
  mWorker = worker;
}

BufferExchange::~BufferExchange() {
  {
    std::lock_guard<std::mutex> life(gLifecycleMutex);
    bool last = false;
    {
      std::lock_guard<std::mutex> lock(mWorker->mMutex);
      std::vector<BufferExchange*>& all = mWorker->mExchanges;
      all.erase(std::remove(all.begin(), all.end(), this), all.end());
      last = all.empty();
      mWorker->mStop = last;
    }
    if (last) {
      mWorker->mWake.release();
      mWorker->mThread.join();
      delete mWorker;
      gWorker = nullptr;
    }
  }
  // The worker no longer sees this exchange.
  Free(mReady.exchange(nullptr, std::memory_order_acquire));
  for (Buffer* b = mRetired.exchange(nullptr, std::memory_order_acquire); b;) {
    Buffer* next = b->next;
    Free(b);
    b = next;
  }
}

int BufferExchange::WorkerThreads() {
  std::lock_guard<std::mutex> life(gLifecycleMutex);
  return gWorker ? 1 : 0;
}

void BufferExchange::Request(int32_t samples) {
  // Only a request that finds none pending wakes the worker; it reads the
  // latest value when it gets to it.
  if (mWanted.exchange(samples > 0 ? samples : 1, std::memory_order_acq_rel) == 0) mWorker->mWake.release();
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
  mWorker->mWake.release();
}

void BufferExchange::Free(Buffer* buffer) {
  if (!buffer) return;
  delete[] buffer->data;
  delete buffer;
}

void BufferExchange::Serve() {
  for (Buffer* b = mRetired.exchange(nullptr, std::memory_order_acquire); b;) {
    Buffer* next = b->next;
    Free(b);
    b = next;
  }
  const int32_t samples = mWanted.exchange(0, std::memory_order_acq_rel);
  if (samples <= 0) return;
  Buffer* made = new (std::nothrow) Buffer;
  if (!made) return;  // the requester keeps what it has
  // Zeroed here, so the audio thread never meets a page touched first.
  made->data = new (std::nothrow) double[static_cast<size_t>(samples)]();
  made->capacity = made->data ? samples : 0;
  Free(mReady.exchange(made, std::memory_order_acq_rel));
}
