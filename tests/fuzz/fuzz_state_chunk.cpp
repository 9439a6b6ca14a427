// Fuzz target: the state record reader (header, payload bounds, document
// check, name matching, value clamping) on arbitrary chunk bytes.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "preset_plug.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  IByteChunk chunk;
  chunk.PutBytes(data, int(size));
  static PresetTestPlug plug;
  for (int i = 0; i < plug.NParams(); ++i) plug.GetParam(i)->SetToDefault();
  plug.mChanges.clear();
  // Read at the start and, when the input says so, after a prefix of it.
  const int start = size > 0 && data[0] == 0xFF ? int(size / 2) : 0;
  const bool subset = size > 1 && (data[1] & 1);
  bool applied = false;
  const int pos = plug.ReadStateChunk(chunk, start, subset, PresetDumpTable, &applied);
  // Invariants: an applied record ends inside the chunk, and every value is
  // a finite number in its parameter's range.
  if (applied && (pos <= start || pos > chunk.Size())) std::abort();
  for (int i = 0; i < plug.NParams(); ++i) {
    const IParam* p = plug.GetParam(i);
    const double v = p->Value();
    if (!std::isfinite(v) || v < p->GetMin() || v > p->GetMax()) std::abort();
  }
  return 0;
}
