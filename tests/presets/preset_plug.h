// A minimal plug-in for the preset tests and fuzz targets: the platform base
// with the real parameter table and identity, state forwarded to the state
// record as the plug-in does, and a log of the change notifications.
#pragma once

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
