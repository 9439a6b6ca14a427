/*
 * Sets up the plug-in's platform configuration, builds one instance and restores or saves its
 * state. The constructor fixes an order: paths and the preset store first, then the host's sample
 * rate, latency and block size, then the parameters, analyzers, default preset and editor
 * controls. InitParams takes each setting parameter's default from its backing copy through
 * SettingValue, so parameters and copies start equal. UnserializeState turns a record the reader
 * did not apply into a failure for the host.
 */
#include "quelmar5.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>

#include "factory.h"
#include "services/product_settings.h"

Config MakeQuelmar5Config() {
  Config c;
  c.nParams = kNumParams;
  c.nPresets = 1;
  // Each space-separated pair is one supported input-output layout, mono through six channels with
  // no three-channel pair.
  c.channelIOStr = "1-1 2-2 4-4 5-5 6-6";
  c.pluginName = ProductSettings::kPluginName;
  c.productName = ProductSettings::kPluginName;
  c.mfrName = ProductSettings::kManufacturer;
  c.vendorVersion = PackVersion(5, 3, 7);
  c.uniqueID = FourCC("OV51");
  c.mfrID = FourCC("ORVN");
  c.latency = 0;
  c.plugDoesMidiIn = false;
  c.plugDoesMidiOut = false;
  c.plugDoesMPE = false;
  c.plugDoesChunks = true;
  c.plugType = 0;
  c.plugHasUI = true;
  c.plugWidth = PLUG_WIDTH;
  c.plugHeight = PLUG_HEIGHT;
  c.plugMinWidth = PLUG_MIN_WIDTH;
  c.plugMaxWidth = PLUG_MAX_WIDTH;
  c.plugMinHeight = PLUG_MIN_HEIGHT;
  c.plugMaxHeight = PLUG_MAX_HEIGHT;
  c.plugHostResize = false;
  c.bundleID = "com.Orvalen.vst3.Quelmar5";
  c.appGroupID = "group.com.Orvalen.Quelmar5";
  return c;
}

void IExtPDCHandler::ReportLatency(IPlugVST3& plug, int latency) {
  // Before the host is identified the report is dropped, not queued; a later call must report
  // again.
  if (plug.mHost != kHostUninit) plug.SetLatency(latency);
}

Quelmar5::Quelmar5(const InstanceInfo& info)
    : IPlugVST3(info, MakeQuelmar5Config()), IXMLPreset(static_cast<IEditorDelegate&>(*this)) {
  mPlug = this;
  InitPaths();
  InitPresetStore();

  // The standard generator is process-wide; constructors run one at a time
  // under the creation mutex, so seeding here never races.
  std::srand(static_cast<unsigned>(std::clock()));

  // These are read before InitAnalyzers, which builds the analyzers for mSampleRate and the block
  // size.
  mSampleRate = GetSampleRate();
  mPluginLatency = GetLatency();
  mBlockSize = GetBlockSize();

  // Parameters and their copies must exist before the analyzers are built from the settings and
  // before the default preset overwrites them.
  InitParams();
  InitAnalyzers();
  LoadDefaultPreset();
  // The default preset may have changed the scale the first editor opens at.
  mGUIScale = GetParam(kGUIScale)->Value();
  InitPlugControls();
}

Quelmar5::~Quelmar5() {
  mRMSAnalyzer.reset();
  mEBUAnalyzer.reset();
  mDIALAnalyzer.reset();
}

int Quelmar5::IdentifyHost(const char* hostName) { return LookUpHost(hostName); }

double Quelmar5::SettingValue(int paramIdx) const {
  switch (paramIdx) {
    case kGUIScale: return mGUIScale;
    case kTooltips: return mTooltips;
    case kType: return mType;
    case kDAWSync: return mDAWSync;
    case kWriteAutomation: return mWriteAutomation;
    case kRMSChannelConfig: return mRMSChannelConfig;
    case kRMSGain: return mRMSGain;
    case kRMSRefLevel: return mRMSRefLevel;
    case kRMSDelta: return mRMSDelta;
    case kRMSMode: return mRMSMode;
    case kRMSWindow: return mRMSWindow;
    case kRMSWFilterMode: return mRMSWFilterMode;
    case kEBUChannelConfig: return mEBUChannelConfig;
    case kEBUGain: return mEBUGain;
    case kEBURefLevel: return mEBURefLevel;
    case kEBUDelta: return mEBUDelta;
    case kDIALChannelConfig: return mDIALChannelConfig;
    case kDIALGain: return mDIALGain;
    case kDIALRefLevel: return mDIALRefLevel;
    case kDIALDelta: return mDIALDelta;
    case kDIALWindow: return mDIALWindow;
    case kReset: return mReset;
    case kTruePeak: return mTruePeak;
    case kNoResetOnSync: return mNoResetOnSync;
    case kUpdateCheck: return mUpdateCheck;
    case kNoLinkOutput: return mNoLinkOutput;
    default:
      // The match buttons are contiguous from kMatchRMSI, so kMatchRMSI reads element 0 and
      // kMatchDIALTPMax the last.
      if (paramIdx >= kMatchRMSI && paramIdx <= kMatchDIALTPMax) return mMatchValues[paramIdx - kMatchRMSI];
      // Output parameters and out-of-range indices have no backing copy.
      return std::numeric_limits<double>::quiet_NaN();
  }
}

void Quelmar5::InitParams() {
  for (int idx : kParamInitOrder) {
    const ParamSpec& spec = kParamSpecs[idx];
    IParam* param = GetParam(idx);
    const int flags = spec.cannotAutomate ? IParam::kFlagCannotAutomate : 0;
    // Output parameters have no copy and SettingValue would give NaN, so they take the spec's
    // default.
    const double def = IsOutputParam(idx) ? spec.defaultValue : SettingValue(idx);
    switch (spec.kind) {
      case EParamKind::kDouble:
        param->InitDouble(spec.name, def, spec.min, spec.max, spec.step, spec.unit, flags, spec.group,
                          IParam::ShapeLinear(), kUnitCustom, nullptr);
        break;
      case EParamKind::kEnum:
        param->InitEnum(spec.name, static_cast<int>(def), spec.numTexts, spec.unit, flags, spec.group);
        for (int k = 0; k < spec.numTexts; ++k) param->SetDisplayText(k, spec.texts[k]);
        break;
      case EParamKind::kInt:
        // Integer parameters here are fixed to the range 0..1 with no flags, so
        // spec.cannotAutomate is not applied to them.
        param->InitInt(spec.name, static_cast<int>(def), 0, 1, spec.unit, 0, spec.group);
        break;
    }
  }
  MakeFactoryPresets();
}

// OnUIOpen, OnUIClose, OnIdle: quelmar5_idle.cpp; OnParamChange:
// quelmar5_commands.cpp; OnReset, OnActivate, InitAnalyzers:
// quelmar5_setup.cpp; ProcessBlock: quelmar5_process.cpp.

bool Quelmar5::SerializeState(IByteChunk& chunk) { return WriteStateChunk(chunk); }

int Quelmar5::UnserializeState(const IByteChunk& chunk, int startPos) {
  bool applied = false;
  // The reader may restore only the parameters in the subset table, as mRecallSubsetOnly says.
  const int pos = ReadStateChunk(chunk, startPos, mPresets.mRecallSubsetOnly, mPresets.mSubsetTable, &applied);
  // A record whose values were not taken is a failed restore for the host
  // and for the preset slots, whatever position the reader reports.
  return applied ? pos : -1;
}

// --- seams ---

void Quelmar5::InitPresetStore() {
  mPresets.mUseOwnList = true;
  // The preset store and the platform's parameter subset use the same table, so presets and state
  // chunks cover the same parameters.
  mPresets.mSubsetTable = PresetDumpTable;
  mParamSubset = PresetDumpTable;
  mUseParamSubset = true;
}

void Quelmar5::MakeFactoryPresets() { ::MakeFactoryPresets(*this, mPresets); }

// A missing or foreign file changes nothing.
void Quelmar5::LoadDefaultPreset() { IXMLPreset::LoadDefaultPreset(mPresetPath); }

void Quelmar5::RescanUserPresets() { ::RescanUserPresets(*this, mPresets, mDataPath); }


// Construction goes through MakePlugLocked, which the header says holds the creation mutex that
// the constructor's std::srand relies on.
IPlugVST3* MakePlug(const InstanceInfo& info) { return MakePlugLocked<Quelmar5>(info); }
