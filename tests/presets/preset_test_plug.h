// A minimal plug-in for the preset tests: the platform base with the real
// parameter table and identity, state forwarded to the state record as the
// plug-in does, and a log of the change notifications. Plus a temporary
// home folder so no test touches the real one.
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

#include "params.h"
#include "plugin_base.h"
#include "preset_store.h"
#include "xml_preset.h"

class PresetTestPlug : public IPlugAPIBase, public IXMLPreset {
 public:
  PresetTestPlug() : IPlugAPIBase(kNumParams, 1), IXMLPreset(static_cast<IEditorDelegate&>(*this)) {
    Config config;
    config.nParams = kNumParams;
    config.pluginName = "Quelmar5";
    config.productName = "Quelmar5";
    config.mfrName = "Orvalen";
    config.vendorVersion = PackVersion(5, 3, 7);
    SetIdentity(config);
    for (const ParamSpec& spec : kParamSpecs) {
      IParam* p = GetParam(spec.index);
      const int flags = spec.cannotAutomate ? IParam::kFlagCannotAutomate : 0;
      switch (spec.kind) {
        case EParamKind::kDouble:
          p->InitDouble(spec.name, spec.defaultValue, spec.min, spec.max, spec.step, spec.unit, flags, spec.group);
          break;
        case EParamKind::kEnum:
          p->InitEnum(spec.name, int(spec.defaultValue), spec.numTexts, spec.unit, flags, spec.group);
          for (int t = 0; t < spec.numTexts; ++t) p->SetDisplayText(t, spec.texts[size_t(t)]);
          break;
        case EParamKind::kInt:
          p->InitInt(spec.name, int(spec.defaultValue), 0, 1, spec.unit, flags, spec.group);
          break;
      }
    }
    mPresets.mUseOwnList = true;
    mPresets.mSubsetTable = PresetDumpTable;
    mParamSubset = PresetDumpTable;
    mUseParamSubset = true;
  }

  bool SerializeState(IByteChunk& chunk) override { return WriteStateChunk(chunk); }
  int UnserializeState(const IByteChunk& chunk, int startPos) override {
    bool applied = false;
    const int pos = ReadStateChunk(chunk, startPos, mPresets.mRecallSubsetOnly, mPresets.mSubsetTable, &applied);
    return applied ? pos : -1;
  }
  void OnParamChange(int paramIdx, EParamSource source, int) override {
    mChanges.push_back({paramIdx, source});
  }

  std::vector<double> Values() const {
    std::vector<double> v;
    for (int i = 0; i < NParams(); ++i) v.push_back(GetParam(i)->Value());
    return v;
  }
  void SetValues(const std::vector<double>& v) {
    for (int i = 0; i < NParams(); ++i) GetParam(i)->Set(v[size_t(i)]);
  }
  // Every setting moved off its default (outputs and buttons included), to a
  // value that survives six decimals.
  void SetNonDefaults() {
    for (int i = 0; i < NParams(); ++i) {
      IParam* p = GetParam(i);
      p->Set(p->GetDefault() == p->GetMax() ? p->GetMin() : p->GetMax() - p->GetStep());
    }
  }

  struct Change {
    int idx;
    EParamSource source;
  };
  std::vector<Change> mChanges;
  PresetContainer mPresets;
};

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
