// Fuzz target: the preset file readers (file checks, text check, parsing,
// document check, value reading) on arbitrary file contents. The file is an
// in-memory file opened by path, so no disk is involved.
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "preset_plug.h"

namespace {

const std::string& InputPath(int* fd) {
  static int memfd = memfd_create("preset", 0);
  static const std::string path = "/proc/self/fd/" + std::to_string(memfd);
  *fd = memfd;
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int fd = -1;
  const std::string& path = InputPath(&fd);
  if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != ssize_t(size)) return 0;
  static PresetTestPlug plug;
  for (int i = 0; i < plug.NParams(); ++i) plug.GetParam(i)->SetToDefault();
  plug.mChanges.clear();
  std::string name;
  const bool accepted = plug.LoadPresetFile(path.c_str(), &name, false, true, false);
  const bool subset = size > 0 && (data[size - 1] & 1);
  if (plug.LoadPresetFile(path.c_str(), &name, size % 2 == 0, false, subset) != accepted) std::abort();
  std::vector<double> values(size_t(plug.NParams()), 0.0);
  if (plug.ReadPresetFileValues(path.c_str(), values.data(), &name, subset) != accepted) std::abort();
  for (int i = 0; i < plug.NParams(); ++i) {
    const IParam* p = plug.GetParam(i);
    const double v = p->Value();
    if (!std::isfinite(v) || v < p->GetMin() || v > p->GetMax() || !std::isfinite(values[size_t(i)])) std::abort();
  }
  return 0;
}
