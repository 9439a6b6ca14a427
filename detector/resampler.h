// Polyphase FIR resampler from 32000, 44100 or 48000 Hz to 16000 Hz with a
// fixed output block. Its state lives inside the detector's block; it never
// allocates. One state is used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

struct Resampler
{
  // Fields, in this order; the history ring and the work area follow the
  // record inside the same state area.
  uint32_t mUp;             // interpolation factor
  uint32_t mDown;           // decimation factor
  uint32_t mFrameOut;       // output samples per Process (1024)
  uint32_t mInputPerFrame;  // floor(frameOut x down / up) (+1 when down % up != 0)
  uint32_t mTaps;           // FIR length
  uint32_t mHistorySize;    // power of two >= ceil(taps / up): 256
  uint32_t mHistoryMask;
  int32_t mPhase;           // polyphase offset into the table, kept between calls
  uint32_t mWritePos;       // ring position of the newest input sample
  uint32_t mCarry;          // 1 when one input sample is held over
  const float* mTable;      // FIR table of the input rate (constant data)
  float* mHistory;          // mHistorySize floats: the input history ring
  float mCarriedSample;
  int32_t mStarted;         // 0 until the first sample has been stored
  // Work area for the vectorised filter: the call's input split into
  // mStreamCount interleaved streams of mStreamStride floats.
  float* mStreams;
  uint32_t mStreamCount;    // input samples per period of the phase pattern
  uint32_t mStreamStride;
  uint32_t mPeriod;         // outputs per period of the phase pattern
  uint32_t mMaxTerms;       // ceil(taps / up): longest dot product
  uint32_t mWideVectors;    // 1: the processor has AVX, use 8-lane vectors (same results)

  // Bytes of state for the rate pair and frame size; writes the input
  // samples per frame to *inputPerFrame. Returns 0 (and writes nothing) for
  // an unsupported pair: only 32000/44100/48000 -> 16000 with frameOut 1..4096.
  static std::size_t GetStateSize(int inRate, int outRate, unsigned int frameOut,
                                  unsigned int* inputPerFrame);
  // Lays the state out in `state` (aligned for pointers, at least
  // GetStateSize bytes) and starts over. 0, or -1 for an unsupported pair or
  // a null state (nothing written then).
  static int Init(void* state, std::size_t size, unsigned int frameOut, int inRate, int outRate);
  // Input samples the next Process must receive exactly.
  static unsigned int GetInputNeeded(const Resampler* r);
  // Consumes nIn = GetInputNeeded(r) samples and writes mFrameOut samples to
  // out (16000 Hz). Returns 0, or -1 (nothing consumed) when nIn is wrong.
  static int Process(Resampler* r, unsigned int nIn, const float* in, float* out);

  // The FIR table and its length for a supported input rate (nullptr and 0
  // otherwise).
  static const float* GetTable(int inRate, unsigned int* taps);
};
