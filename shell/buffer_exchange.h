// BufferExchange: ring buffers the audio thread needs but may not allocate,
// made by a worker thread of their own, and buffers the audio thread gives
// up, freed by that worker. Neither side ever waits for the other: every
// hand-over is one atomic pointer operation.
//
// Units: a buffer holds `capacity` doubles (samples of a ring), zeroed, from
// new[].
// Ownership: a buffer taken with TakeReady belongs to the taker until it
// goes back with Retire; the exchange frees whatever it still holds (made,
// untaken or retired) when destroyed, after stopping the worker.
// Threads: Request, TakeReady and Retire may be called from any thread and
// never block or allocate; TakeReady has one consumer at a time (the plug-in
// calls it under its mutex). The worker allocates and frees.
#pragma once

#include <atomic>
#include <cstdint>
#include <semaphore>
#include <thread>

class BufferExchange {
 public:
  struct Buffer {
    double* data = nullptr;  // nullptr when the memory could not be had
    int32_t capacity = 0;    // doubles in data
    Buffer* next = nullptr;  // link in the retired list
  };

  BufferExchange();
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

 private:
  void Run();
  static void Free(Buffer* buffer);

  std::atomic<int32_t> mWanted{0};  // samples asked for; 0: nothing pending
  std::atomic<Buffer*> mReady{nullptr};
  std::atomic<Buffer*> mRetired{nullptr};  // singly linked through next
  std::atomic<bool> mStop{false};
  std::counting_semaphore<> mWake{0};
  std::thread mWorker;
};
