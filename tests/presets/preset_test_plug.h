// Test helpers: the preset plug-in, a temporary home folder so no test
// touches the real one, and small documents.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "preset_plug.h"

// A fresh temporary HOME and XDG_DATA_HOME for the test's lifetime.
class TempHome {
 public:
  TempHome() {
    char tmpl[] = "/tmp/q5presetsXXXXXX";
    const char* dir = mkdtemp(tmpl);
    EXPECT_NE(dir, nullptr);
    mDir = dir ? dir : "/tmp";
    mOldHome = Get("HOME");
    mOldData = Get("XDG_DATA_HOME");
    setenv("HOME", mDir.c_str(), 1);
    setenv("XDG_DATA_HOME", (mDir + "/data").c_str(), 1);
    std::filesystem::create_directories(mDir + "/data");
  }
  ~TempHome() {
    Restore("HOME", mOldHome);
    Restore("XDG_DATA_HOME", mOldData);
    std::error_code ec;
    std::filesystem::remove_all(mDir, ec);
  }
  const std::string& Dir() const { return mDir; }

 private:
  static std::pair<bool, std::string> Get(const char* name) {
    const char* v = getenv(name);
    return {v != nullptr, v ? v : ""};
  }
  static void Restore(const char* name, const std::pair<bool, std::string>& old) {
    if (old.first)
      setenv(name, old.second.c_str(), 1);
    else
      unsetenv(name);
  }
  std::string mDir;
  std::pair<bool, std::string> mOldHome, mOldData;
};

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// The document a plug-in would write for values, with a preset name.
inline std::string DocumentFor(PresetTestPlug& plug, const std::string& presetName) {
  std::vector<const char*> names;
  std::vector<double> values = plug.Values();
  for (int i = 0; i < plug.NParams(); ++i) names.push_back(plug.GetParam(i)->GetName());
  return PrintPresetDocument(plug.PresetIdentity(), presetName, plug.NParams(), names.data(), values.data());
}

// A minimal valid document with the given Param lines.
inline std::string SmallDocument(const std::string& params, const std::string& vendor = "Orvalen",
                                 const std::string& plugin = "Quelmar5") {
  return "<?xml version=\"1.0\" ?>\n<PresetXMLTree version=\"1\">\n<PluginVendor>" + vendor +
         "</PluginVendor>\n<PluginName>" + plugin +
         "</PluginName>\n<PluginVersion>v5.3.7</PluginVersion>\n<Preset name=\"Small\">\n<Parameter>\n" + params +
         "</Parameter>\n</Preset>\n</PresetXMLTree>\n";
}

// Values of a preset's state record, read through a scratch plug-in.
inline std::vector<double> PresetValues(const IPreset& preset) {
  PresetTestPlug scratch;
  scratch.SetNonDefaults();  // so nothing passes by accident
  bool applied = false;
  scratch.ReadStateChunk(preset.mChunk, 0, false, nullptr, &applied);
  EXPECT_TRUE(applied) << preset.mName;
  return scratch.Values();
}
