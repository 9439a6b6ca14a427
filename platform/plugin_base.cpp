/*
 * Implements parameter storage, identity, state chunks and preset slots for the plug-in bases.
 * State leaves through SerializeState as plain doubles and returns through UnserializeState, which
 * then calls OnParamReset. Presets store such chunks, and RestorePreset replays one through
 * UnserializeState. Parameter edits from the editor are joined to host notification in
 * SetParameterValue.
 */
#include "plugin_base.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

IPluginBase::IPluginBase(int nParams, int nPresets) {
  // Negative counts are clamped to zero, giving an empty parameter or preset list.
  const int n = std::max(0, nParams);
  mParams.reserve(n);
  for (int i = 0; i < n; ++i) mParams.push_back(std::make_unique<IParam>());
  mPresetSlots.resize(std::max(0, nPresets));
}

IPluginBase::~IPluginBase() = default;

void IPluginBase::SetIdentity(const Config& config) {
  mPluginName = config.pluginName ? config.pluginName : "";
  mProductName = config.productName ? config.productName : "";
  mMfrName = config.mfrName ? config.mfrName : "";
  mBundleID = config.bundleID ? config.bundleID : "";
  mAppGroupID = config.appGroupID ? config.appGroupID : "";
  mVersion = config.vendorVersion;
  mUniqueID = config.uniqueID;
  mMfrID = config.mfrID;
  mStateChunks = config.plugDoesChunks;
}

void IPluginBase::GetPluginVersionParts(int& major, int& minor, int& patch) const {
  // Example: PackVersion(1, 2, 3) = 66051 splits into major 1, minor 2, patch 3; minor and patch
  // take one byte each.
  major = (mVersion >> 16) & 0xFFFF;
  minor = (mVersion >> 8) & 0xFF;
  patch = mVersion & 0xFF;
}

bool IPluginBase::SerializeParams(IByteChunk& chunk) const {
  for (const auto& param : mParams) {
    const double v = param->Value();
    chunk.Put(&v);
  }
  return true;
}

int IPluginBase::UnserializeParams(const IByteChunk& chunk, int startPos) {
  int pos = startPos;
  for (auto& param : mParams) {
    double v = 0.0;
    pos = chunk.Get(&v, pos);
    // Values are applied as they are read, so when the chunk ends early -1 is returned after the
    // earlier parameters have already taken their new values.
    if (pos < 0) return -1;
    param->Set(v);  // non-finite values are ignored by Set
  }
  return pos;
}

bool IPluginBase::SerializeState(IByteChunk& chunk) { return SerializeParams(chunk); }

int IPluginBase::UnserializeState(const IByteChunk& chunk, int startPos) {
  // Read everything first so a short chunk leaves the parameters untouched.
  std::vector<double> values(mParams.size());
  int pos = startPos;
  for (double& v : values) {
    pos = chunk.Get(&v, pos);
    if (pos < 0) return -1;
  }
  // Only reached once every value was read; parameters are then set in index order before a single
  // OnParamReset reports them all.
  for (size_t i = 0; i < values.size(); ++i) mParams[i]->Set(values[i]);
  OnParamReset(EParamSource::kPresetRecall);
  return pos;
}

const char* IPluginBase::GetPresetName(int idx) const {
  return idx >= 0 && idx < NPresets() ? mPresetSlots[idx].mName : "";
}

void IPluginBase::ModifyCurrentPreset(const char* name) {
  IPreset* preset = GetPreset(mCurrentPresetIdx);
  if (!preset) return;
  preset->mChunk.Clear();
  SerializeState(preset->mChunk);
  preset->mInitialized = true;
  if (name) std::snprintf(preset->mName, sizeof preset->mName, "%s", name);
}

bool IPluginBase::RestorePreset(int idx) {
  IPreset* preset = GetPreset(idx);
  if (!preset || !preset->mInitialized) return false;
  // Work on a copy: the plug-in may modify the slot while reading it.
  IByteChunk chunk;
  chunk.PutChunk(&preset->mChunk);
  // Any result below 1 counts as failure, and the current preset index then stays unchanged.
  if (UnserializeState(chunk, 0) < 1) return false;
  mCurrentPresetIdx = idx;
  return true;
}

void IEditorDelegate::OnParamReset(EParamSource source) {
  // Every OnParamChange call runs before any editor update, so the plug-in sees all new values
  // before controls are refreshed.
  for (int i = 0; i < NParams(); ++i) OnParamChange(i, source, -1);
  for (int i = 0; i < NParams(); ++i) SendParameterValueFromDelegate(i, GetParam(i)->GetNormalized(), true);
}

void IPlugAPIBase::SetParameterValue(int paramIdx, double normalizedValue) {
  IParam* param = GetParam(paramIdx);
  // Bad indices and non-finite values are dropped before anything changes; the host is then sent
  // the value as the parameter holds it after SetNormalized, not the raw argument.
  if (!param || !std::isfinite(normalizedValue)) return;
  param->SetNormalized(normalizedValue);
  InformHostOfParamChange(paramIdx, param->GetNormalized());
  OnParamChange(paramIdx, EParamSource::kUI, -1);
}

void IPlugAPIBase::SetHost(const char* hostName) {
  mHostName = hostName ? hostName : "";
  // A null name is stored as "", and IdentifyHost reads the stored copy.
  mHost = IdentifyHost(mHostName.c_str());
}
