// BufferExchange: ring buffers the audio thread needs but may not allocate,
// made away from it, and buffers the audio thread gives up, freed away from
// it. Neither side ever waits for the other: a buffer changes hands through
// atomic pointer operations, and a request or a retirement wakes the worker
// without waiting for it (see Threads).
//
// One worker thread serves every exchange of the process. The first exchange
// starts it and the last one stops and joins it, so no thread outlives the
// plug-ins (a module unloaded after its last instance leaves none behind).
// The worker sleeps until an exchange asks for a buffer or gives one back:
// a session of idle instances never wakes it.
//
// Units: a buffer holds `capacity` doubles (samples of a ring), zeroed, from
// new[].
// Ownership: a buffer taken with TakeReady belongs to the taker until it
// goes back with Retire; an exchange frees whatever it still holds (made,
// untaken or retired) when destroyed, once the worker has let go of it.
// Threads: Request, TakeReady and Retire may be called from any thread; none
// allocates, frees, takes a lock or waits for the worker. What each costs:
// TakeReady one atomic load and, when a buffer is ready, one atomic
// exchange. Request one atomic exchange and, when no request was pending,
// the wake-up; Retire a compare-and-swap on the retired list's head
// (repeated only while other threads retire into the same exchange at the
// same moment) and the wake-up. The wake-up is the semaphore's release: an
// atomic add and, unless an earlier wake-up is still pending, one futex
// wake system call, which returns without waiting for the worker to run.
// TakeReady has one consumer at a time (the plug-in calls it under its
// mutex). Construction and destruction may wait for the worker (never on
// the audio thread). The worker allocates and frees.
#pragma once

#include <atomic>
#include <cstdint>

class BufferExchange {
 public:
  struct Buffer {
    double* data = nullptr;  // nullptr when the memory could not be had
    int32_t capacity = 0;    // doubles in data
    Buffer* next = nullptr;  // link in the retired list
  };

  // Joins the process's worker, starting it for the first exchange; throws
  // when the thread cannot be started.
  BufferExchange();
  // Leaves the worker, stopping and joining it with the last exchange.
  ~BufferExchange();
  BufferExchange(const BufferExchange&) = delete;
  BufferExchange& operator=(const BufferExchange&) = delete;

  // Asks for a buffer of `samples` doubles (at least 1). A request not yet
  // served is replaced by a later one.
  void Request(int32_t samples);
  // The buffer last made and not yet taken, or nullptr.
  Buffer* TakeReady();
  // Gives a buffer record back; the worker frees its data and the record.
  void Retire(Buffer* buffer);

  // Worker threads running in the process: 1 while any exchange exists.
  static int WorkerThreads();
  // The worker thread's name (at most 15 characters, as the kernel keeps it).
  static constexpr char kWorkerName[] = "q5 buffers";

 private:
  friend class BufferWorker;
  // Worker: frees the retired buffers and makes the one asked for.
  void Serve();
  static void Free(Buffer* buffer);

  std::atomic<int32_t> mWanted{0};  // samples asked for; 0: nothing pending
  std::atomic<Buffer*> mReady{nullptr};
  std::atomic<Buffer*> mRetired{nullptr};  // singly linked through next
  class BufferWorker* mWorker = nullptr;   // outlives this exchange
};
