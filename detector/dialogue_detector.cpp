// Temporary stand-in until the full detector lands: sizes and validates like
// the real one but never decides.
#include "dialogue_detector.h"

#include <cstdint>

namespace {
bool SupportedRate(int rate) { return rate == 32000 || rate == 44100 || rate == 48000; }
}

std::size_t DialogueDetector::GetStateSize(int sampleRate, unsigned int maxBlock)
{
  if (!SupportedRate(sampleRate) || maxBlock == 0 || maxBlock > kMaxBlockLimit)
    return 0;
  return 64 + 4 * static_cast<std::size_t>(maxBlock);
}

int DialogueDetector::Init(void* state, std::size_t size, int sampleRate, unsigned int maxBlock)
{
  const std::size_t need = GetStateSize(sampleRate, maxBlock);
  if (need == 0 || state == nullptr || size < need ||
      reinterpret_cast<std::uintptr_t>(state) % alignof(void*) != 0)
    return -1;
  return 0;
}

int DialogueDetector::Process(void* state, const float* x, unsigned int n)
{
  return kUndecided;
}
