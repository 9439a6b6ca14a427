// Read-only view into an initialised detector block for tests and tools
// (not used by the meter). Call only on the thread that owns the block.
#pragma once

#include <cstdint>

struct DialogueDetectorProbe
{
  float features[7];      // feature vector of the latest classification
  int32_t frameCounter;   // frames since the last classification (-24 after Init)
  int32_t decision;       // -1, 0 or 1
  uint32_t classifications;  // classifications since Init
};

// Fills *probe from the block; returns false for a null block.
bool ReadDialogueDetectorProbe(const void* state, DialogueDetectorProbe* probe);
