// Dialogue detector: tells whether the recent part of a mono stream is speech.
//
// A C-style module over one caller-owned memory block. The caller sizes the
// block with GetStateSize, allocates it (aligned at least for pointers; any
// malloc or operator new result will do), initialises it with Init and then
// feeds mono samples to Process, which returns the latest decision. The
// detector allocates nothing, locks nothing and holds nothing outside the
// block apart from constant tables shared by all blocks.
//
// Supported input rates: 32000, 44100 and 48000 Hz. A decision covers the
// last 2.048 s of audio; the first comes after 2.048 s of input, then one
// every 0.512 s.
//
// Threads: GetStateSize and Init may be called from any thread. One block is
// used by one thread at a time (Init and Process on the same block must not
// overlap); separate blocks are independent and may run on different threads.
#pragma once

#include <cstddef>

struct DialogueDetector
{
  DialogueDetector() = delete;

  // Decision values returned by Process.
  static constexpr int kUndecided = -1;
  static constexpr int kNoDialogue = 0;
  static constexpr int kDialogue = 1;

  // Bytes of state for the sample rate (Hz) and the largest number of samples
  // the caller will usually pass to one Process call. Returns 0 when the rate
  // is not supported or maxBlock is 0 or absurdly large (above kMaxBlockLimit).
  static std::size_t GetStateSize(int sampleRate, unsigned int maxBlock);

  // Lays the block out and starts over: no decision, empty histories. May be
  // called again on a used block to restart it; touches nothing outside the
  // block. Returns 0 on success, -1 when the rate or maxBlock is unsupported,
  // the block is null or not aligned for pointers, or size (bytes of the
  // block) is smaller than GetStateSize(sampleRate, maxBlock).
  static int Init(void* state, std::size_t size, int sampleRate, unsigned int maxBlock);

  // Feeds n mono samples (full scale +-1.0) and returns the last decision:
  // kUndecided until the first one exists, then kNoDialogue or kDialogue.
  // Any n is accepted: input beyond maxBlock is taken in pieces of maxBlock,
  // and results do not depend on how the input is split into calls. Real-time
  // safe (no allocation, no lock, no system call). The block must have been
  // initialised; a null block or null x with n > 0 returns kUndecided or the
  // last decision without consuming anything.
  static int Process(void* state, const float* x, unsigned int n);

  // Largest maxBlock GetStateSize and Init accept (samples).
  static constexpr unsigned int kMaxBlockLimit = 1u << 24;
};
