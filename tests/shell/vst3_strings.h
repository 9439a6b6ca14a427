// ASCII conversions for the VST3 UTF-16 strings the tests read and write.
#pragma once

#include <string>

#include "pluginterfaces/vst/vsttypes.h"

inline std::string Utf16(const Steinberg::Vst::TChar* s) {
  std::string out;
  for (int i = 0; i < 128 && s[i]; ++i) out += s[i] < 128 ? static_cast<char>(s[i]) : '?';
  return out;
}

inline void ToUtf16(const std::string& in, Steinberg::Vst::String128 out) {
  size_t i = 0;
  for (; i < in.size() && i < 127; ++i) out[i] = static_cast<unsigned char>(in[i]);
  out[i] = 0;
}
