// A scripted stand-in for the dialogue detector, with the same C interface,
// for testing the dialogue gate's bookkeeping without real speech analysis.
//
// The fake stays undecided for the first `decideAfter` - 1 Process calls
// after each Init and then decides from the block itself: by `decide` when
// set, otherwise sample 0 >= 0.5 means dialogue. Sample 1 of every block handed to Process is recorded,
// so a test can tag blocks with an id and see which ones reached the
// detector. The memory functions count blocks and can be told to fail.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <vector>

#include "dialogue_gate.h"

struct FakeDetectorScript
{
  int decideAfter = 21;        // Process call since Init that brings the first decision
  int failInitAt = 0;          // this Init call (1-based, all time) fails; 0: none
  int failAllocationAt = 0;    // this Allocate call (1-based) fails; 0: none
  std::size_t stateSize = 64;  // what GetStateSize reports
  int (*decide)(const float* x, unsigned n) = nullptr;

  int initCalls = 0;
  int processCalls = 0;
  int allocationCalls = 0;
  int allocations = 0;  // blocks handed out
  int releases = 0;
  std::vector<float> tags;  // sample 1 of each block Process saw

  int Live() const { return allocations - releases; }
};

inline FakeDetectorScript gFake;

namespace fake_detector {

struct State
{
  int callsSinceInit;
};

inline std::size_t GetStateSize(int, unsigned) { return gFake.stateSize; }

inline int Init(void* state, std::size_t size, int, unsigned)
{
  ++gFake.initCalls;
  if (gFake.initCalls == gFake.failInitAt || size < sizeof(State))
    return -1;
  static_cast<State*>(state)->callsSinceInit = 0;
  return 0;
}

inline int Process(void* state, const float* x, unsigned n)
{
  ++gFake.processCalls;
  if (n > 1)
    gFake.tags.push_back(x[1]);
  State* s = static_cast<State*>(state);
  if (++s->callsSinceInit < gFake.decideAfter)
    return -1;
  if (gFake.decide)
    return gFake.decide(x, n);
  return n > 0 && x[0] >= 0.5f ? 1 : 0;
}

inline void* Allocate(std::size_t bytes)
{
  if (++gFake.allocationCalls == gFake.failAllocationAt)
    return nullptr;
  ++gFake.allocations;
  return std::malloc(bytes);
}

inline void Release(void* block)
{
  ++gFake.releases;
  std::free(block);
}

}  // namespace fake_detector

inline const DialogueDetectorBinding kFakeDetectorBinding = {
  fake_detector::GetStateSize, fake_detector::Init, fake_detector::Process, fake_detector::Allocate,
  fake_detector::Release};
