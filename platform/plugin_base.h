// The platform layer's plug-in bases, independent of the plug-in format.
//
//   IPluginBase     parameters, identity, preset slots and state chunks
//   IEditorDelegate the overridable notifications (parameter changes, idle,
//                   editor open/close, state) and the editor's creation hooks
//   IPlugAPIBase    talking back to the host (parameter edits, host identity)
//
// IPlugProcessor (plug_processor.h) is the processing half and IPlugVST3
// (iplug_vst3.h) joins everything into one VST3 object. A plug-in derives
// from IPlugVST3 only.
//
// Threads: "main" is the host's UI thread (the thread that initialises the
// plug-in, runs the idle timer and the editor); "audio" is the host's
// processing thread; "set-up" are the host's other control calls (state,
// activation), which hosts usually make on the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ibytechunk.h"
#include "iparam.h"

// Where a parameter change comes from; numbers are stable.
enum class EParamSource : int {
  kReset = 0,         // the platform's initialisation, once per parameter
  kHost = 1,          // host automation, on the audio thread before a block
  kPresetRecall = 2,  // state or preset recall, once per parameter
  kUI = 3,            // the editor, or the plug-in writing a value back
  kDelegate = 4,
  kRecompile = 5,
  kUnknown = 6,
};

// Packs a version as major * 65536 + minor * 256 + patch.
constexpr int PackVersion(int major, int minor, int patch) { return major * 65536 + minor * 256 + patch; }
// A four-character code as the 32-bit word whose bytes read as the text.
constexpr uint32_t FourCC(const char (&code)[5]) {
  return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
         (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3]));
}

// The plug-in's configuration, given to the IPlugVST3 constructor. Texts are
// copied; the record need not outlive the constructor.
struct Config {
  int nParams = 0;
  int nPresets = 1;
  const char* channelIOStr = "2-2";  // legal in-out channel pairs, e.g. "1-1 2-2"
  const char* pluginName = "";
  const char* productName = "";
  const char* mfrName = "";
  int vendorVersion = 0;  // PackVersion(...)
  uint32_t uniqueID = 0;  // FourCC("....")
  uint32_t mfrID = 0;     // FourCC("....")
  int latency = 0;        // samples
  bool plugDoesMidiIn = false;
  bool plugDoesMidiOut = false;
  bool plugDoesMPE = false;
  bool plugDoesChunks = true;
  int plugType = 0;  // 0 effect, 1 instrument, 2 MIDI effect
  bool plugHasUI = false;
  int plugWidth = 0;
  int plugHeight = 0;
  int plugMinWidth = 0;
  int plugMaxWidth = 0;
  int plugMinHeight = 0;
  int plugMaxHeight = 0;
  bool plugHostResize = false;
  const char* bundleID = "";
  const char* appGroupID = "";
};

// Per-instance information from the module's create function (nothing on
// VST3; kept so constructors have one signature on every format).
struct InstanceInfo {};

// A preset slot of the platform.
struct IPreset {
  bool mInitialized = false;
  char mName[256] = "empty";
  int mGroup = -1;  // the maker's menu group, -1 none
  IByteChunk mChunk;
};

class IGraphics;  // the editor layer's drawing context

// What an open editor offers its delegate (implemented by the editor layer).
class IEditorValueSink {
 public:
  // Controls linked to paramIdx take the value (plain unless normalized).
  virtual void ParamValueFromDelegate(int paramIdx, double value, bool normalized) = 0;

 protected:
  ~IEditorValueSink() = default;
};

class IPluginBase {
 public:
  IPluginBase(int nParams, int nPresets);
  virtual ~IPluginBase();
  IPluginBase(const IPluginBase&) = delete;
  IPluginBase& operator=(const IPluginBase&) = delete;

  // --- parameters (the objects live as long as the plug-in) ---
  int NParams() const { return static_cast<int>(mParams.size()); }
  // null when idx is out of range
  IParam* GetParam(int idx) { return idx >= 0 && idx < NParams() ? mParams[idx].get() : nullptr; }
  const IParam* GetParam(int idx) const {
    return idx >= 0 && idx < NParams() ? mParams[idx].get() : nullptr;
  }

  // --- identity ---
  const char* GetPluginName() const { return mPluginName.c_str(); }
  const char* GetProductName() const { return mProductName.c_str(); }
  const char* GetMfrName() const { return mMfrName.c_str(); }
  const char* GetBundleID() const { return mBundleID.c_str(); }
  const char* GetAppGroupID() const { return mAppGroupID.c_str(); }
  // Packed version (PackVersion); GetPluginVersionParts splits it.
  int GetPluginVersion() const { return mVersion; }
  void GetPluginVersionParts(int& major, int& minor, int& patch) const;
  uint32_t GetUniqueID() const { return mUniqueID; }
  uint32_t GetMfrID() const { return mMfrID; }
  bool DoesStateChunks() const { return mStateChunks; }
  const char* GetAPIString() const { return "VST3"; }
  const char* GetArchStr() const { return "x86-64"; }

  // --- state (set-up thread) ---
  // Appends the plug-in's state; the default writes every parameter's plain
  // value as a double, in index order.
  virtual bool SerializeState(IByteChunk& chunk);
  // Reads state written by SerializeState from startPos; returns the
  // position after it, or a value below 1 when it could not be read. The
  // default reads what the default SerializeState writes and then reports
  // every parameter through OnParamReset(kPresetRecall).
  virtual int UnserializeState(const IByteChunk& chunk, int startPos);
  bool SerializeParams(IByteChunk& chunk) const;
  int UnserializeParams(const IByteChunk& chunk, int startPos);

  // --- preset slots (main or set-up thread) ---
  int NPresets() const { return static_cast<int>(mPresetSlots.size()); }
  IPreset* GetPreset(int idx) { return idx >= 0 && idx < NPresets() ? &mPresetSlots[idx] : nullptr; }
  int GetCurrentPresetIdx() const { return mCurrentPresetIdx; }
  // "" when idx is out of range
  const char* GetPresetName(int idx) const;
  // The current slot takes a new state chunk of the current values and, when
  // given, the name (cut to 255 characters).
  void ModifyCurrentPreset(const char* name = nullptr);
  // Reads slot idx back through UnserializeState and makes it current; false
  // when the slot is missing, empty or its state fails to read.
  bool RestorePreset(int idx);
  // Tells the host that the preset (and with it every parameter) changed.
  virtual void InformHostOfPresetChange() {}

 protected:
  // The per-parameter change notification; IEditorDelegate defines it.
  virtual void OnParamChange(int paramIdx, EParamSource source, int sampleOffset) = 0;
  virtual void OnParamReset(EParamSource source) = 0;

  void SetIdentity(const Config& config);

 private:
  std::vector<std::unique_ptr<IParam>> mParams;
  std::vector<IPreset> mPresetSlots;
  int mCurrentPresetIdx = 0;
  std::string mPluginName, mProductName, mMfrName, mBundleID, mAppGroupID;
  int mVersion = 0;
  uint32_t mUniqueID = 0, mMfrID = 0;
  bool mStateChunks = true;
};

class IEditorDelegate : public IPluginBase {
 public:
  using IPluginBase::IPluginBase;

  // A parameter changed (paramIdx 0..NParams()-1), or, for the plug-in's own
  // editor, a command code above the parameters. Called on the thread of the
  // change: audio for kHost, main for kUI, set-up for kPresetRecall/kReset.
  void OnParamChange(int paramIdx, EParamSource source, int sampleOffset) override {}
  // Reports every parameter through OnParamChange(i, source, -1) in index
  // order, then sends every value to the editor's controls.
  void OnParamReset(EParamSource source) override;

  // Main thread, every 20 ms while the plug-in lives (see IPlugVST3 for
  // hosts without a timer).
  virtual void OnIdle() {}
  // Main thread: the editor has opened / is about to close.
  virtual void OnUIOpen() {}
  virtual void OnUIClose() {}

  // A control changed a parameter (main thread): the value is stored, the
  // host informed and OnParamChange(idx, kUI, -1) called.
  virtual void SendParameterValueFromUI(int paramIdx, double normalizedValue) = 0;
  // The plug-in tells the editor's controls about a value (main thread);
  // nothing happens while no editor exists.
  virtual void SendParameterValueFromDelegate(int paramIdx, double value, bool normalized) {
    if (mUISink) mUISink->ParamValueFromDelegate(paramIdx, value, normalized);
  }

  // Version hook for values read from preset documents; unchanged by default.
  virtual double ConvertPresetParamValue(const char* fileVersion, const char* ownVersion,
                                         int paramIdx, double value) {
    return value;
  }

  // The editor context, or null while no editor exists (main thread).
  virtual IGraphics* GetUI() { return mUI; }
  // The editor layer registers its context while an editor exists and
  // clears it (nulls) before destroying it (main thread).
  void SetUI(IGraphics* ui, IEditorValueSink* sink) {
    mUI = ui;
    mUISink = ui ? sink : nullptr;
  }

  // The editor's two creation functions, filled by the plug-in's constructor
  // and used by the editor layer when the host opens the editor.
  std::function<IGraphics*()> mMakeGraphicsFunc;
  std::function<void(IGraphics*)> mLayoutFunc;

 private:
  IGraphics* mUI = nullptr;
  IEditorValueSink* mUISink = nullptr;
};

class IPlugAPIBase : public IEditorDelegate {
 public:
  using IEditorDelegate::IEditorDelegate;

  // Stores a normalised value of paramIdx, informs the host and calls
  // OnParamChange(paramIdx, kUI, -1). Any thread: off the main thread the
  // host learns the value through the next processing call.
  void SetParameterValue(int paramIdx, double normalizedValue);
  void SendParameterValueFromUI(int paramIdx, double normalizedValue) override {
    SetParameterValue(paramIdx, normalizedValue);
  }
  // Bracket a host edit of paramIdx. Forwarded to the host only on the main
  // thread; ignored elsewhere.
  virtual void BeginInformHostOfParamChange(int paramIdx) {}
  virtual void EndInformHostOfParamChange(int paramIdx) {}
  // Tells the host the new normalised value of paramIdx (see SetParameterValue).
  virtual void InformHostOfParamChange(int paramIdx, double normalizedValue) {}

  // Host identification: mHost stays -1 until the host has initialised the
  // plug-in, then holds IdentifyHost(the host's name).
  int GetHost() const { return mHost; }
  const char* GetHostName() const { return mHostName.c_str(); }
  // Maps the host application's name to the plug-in's host identifier;
  // called once on the main thread during initialisation. 0 by default.
  virtual int IdentifyHost(const char* hostName) { return 0; }

  int mHost = -1;

 protected:
  void SetHost(const char* hostName);

 private:
  std::string mHostName;
};
