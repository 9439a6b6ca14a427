// Quelmar5: the plug-in object. One per inserted instance, created by the
// module's create function (MakePlug) under the process-wide creation mutex
// and destroyed when the host releases its last reference.
//
// It configures the platform's VST3 plug-in base, owns the three analyzer
// records and the six weighting filters of the RMS type, keeps a plain copy
// of every setting parameter, and holds the flags and counters through which
// the audio thread, the host's set-up calls and the main thread's idle timer
// hand work to each other.
//
// Threads:
//   audio  ProcessBlock; OnParamChange with EParamSource::kHost
//   set-up OnReset, OnActivate, SerializeState, UnserializeState
//   main   OnIdle, OnUIOpen, OnUIClose, OnParamChange from the editor
// mMutex (recursive) guards the analyzers, the weighting filters,
// mTransportRunning and the three refresh counters. Nothing allocates,
// frees or clears a large buffer while holding it: set-up work that needs
// memory gets it before taking the lock, and the audio thread's own needs
// come from mShortWindowBuffers and mLeqMWindowBuffers. The setting copies and
// the flags are written by one thread and read by another without the lock;
// they are relaxed atomics so that every read sees a whole value.
#pragma once

#include <array>
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "buffer_exchange.h"
#include "dial_analyzer.h"
#include "ebu_analyzer.h"
#include "host_id.h"
#include "igraphics_types.h"
#include "iplug_vst3.h"
#include "params.h"
#include "plug_paths.h"
#include "preset_store.h"
#include "published.h"
#include "rms_analyzer.h"
#include "services/product_settings.h"
#include "services/update_check.h"
#include "weighting_filter.h"
#include "xml_preset.h"

// Editor size in points at scale 1, and the limits of the corner resizer.
inline constexpr int PLUG_WIDTH = 616;
inline constexpr int PLUG_HEIGHT = 352;
inline constexpr int PLUG_MIN_WIDTH = 205;
inline constexpr int PLUG_MAX_WIDTH = 1848;
inline constexpr int PLUG_MIN_HEIGHT = 117;
inline constexpr int PLUG_MAX_HEIGHT = 1056;

// The platform configuration of the plug-in (names, codes, version, channel
// layouts, editor size).
Config MakeQuelmar5Config();

// Latency reporting. mLatency is the latency last handed over for reporting,
// in samples; set-up and parameter changes write it, processing and the idle
// timer compare it with the processor's latency.
class IExtPDCHandler {
 public:
  std::atomic<int> mLatency{0};

  // Reports `latency` (samples) to the host once the host is identified;
  // before that (mHost == kHostUninit) it does nothing. Takes no lock; any
  // thread (the platform defers the host call to the main thread).
  static void ReportLatency(IPlugVST3& plug, int latency);
};

// Marks the plug-in as one whose parameters are stored in XML documents.
class IXMLParameters {};

// A message box waiting for the idle timer to show it (main thread only).
// Messages that arrive while one is pending wait behind it in order.
class ICMessageBox {
 public:
  std::string mText;
  std::string mCaption;
  bool mPending = false;
  std::deque<std::pair<std::string, std::string>> mQueued;  // text, caption

  // Fills the pending box, or queues the message behind it.
  void PostMessageBox(std::string text, std::string caption);
  // Moves the oldest queued message into the empty box; false when none.
  bool NextMessageBox();
};

class Quelmar5 : public IPlugVST3,
                 IMPlugPaths,
                 public IExtPDCHandler,
                 IXMLPreset,
                 public IXMLParameters,
                 ICMessageBox {
 public:
  // Called only by MakePlug, under the instance-creation mutex. Throws when
  // an allocation fails; everything built so far is released.
  explicit Quelmar5(const InstanceInfo& info);
  ~Quelmar5() override;

  // --- platform overrides ---
  void OnUIOpen() override;
  void OnUIClose() override;
  void OnParamChange(int paramIdx, EParamSource source, int sampleOffset) override;
  bool SerializeState(IByteChunk& chunk) override;
  int UnserializeState(const IByteChunk& chunk, int startPos) override;
  void OnIdle() override;
  void OnReset() override;
  void OnActivate(bool active) override;
  void ProcessBlock(double** inputs, double** outputs, int nFrames) override;
  // The host's name -> EHost (stored by the platform in mHost).
  int IdentifyHost(const char* hostName) override;
  // The editor's window for the host (editor library).
  Steinberg::IPlugView* CreateView() override;

  // Colour of a text "#rrggbb" (first character skipped) with the given
  // alpha; black when there are no digits or more than six.
  static IColor ColorFromHex(const char* hex, int alpha);

  // --- editor refresh (main thread; editor_refresh.cpp) ---
  // One channel strip: levels in dB, clip state 0..1 (editor_refresh.cpp).
  void UpdateMeterChannel(int meterIdx, int peakTextIdx, int lampIdx, double level, double peak, double clip);
  // One readout value text: "---" when not valid, "-inf" below floor, else
  // value (minus reference with offset on) with `precision` decimals.
  void SetReadoutText(int idx, bool offset, bool valid, int precision, double value, double reference,
                      double floor);
  // The editor's controls may be touched (main thread).
  bool EditorControlsReady();

  // The backing copy of a setting or button parameter as a double; NaN for
  // the output parameters and anything that is not a parameter index.
  double SettingValue(int paramIdx) const;

  // Clears every measurement and keeps the configuration (quelmar5_setup.cpp).
  // The caller holds mMutex.
  void ResetMeasurements();

  // The message box waiting for the editor (main thread).
  const ICMessageBox& PendingMessageBox() const { return *this; }

  // Data folder and format folder (see plug_paths.h).
  const std::string& DataPath() const { return mDataPath; }
  const std::string& PresetPath() const { return mPresetPath; }

  // Frees an analyzer record's buffers, then the record.
  struct AnalyzerDeleter {
    template <class T>
    void operator()(T* record) const {
      record->Free();
      delete record;
    }
  };
  template <class T>
  using AnalyzerPtr = std::unique_ptr<T, AnalyzerDeleter>;

  // --- set-up state (mMutex) ---
  double mSampleRate = 0.0;  // Hz the analyzers were built for
  int mBlockSize = 0;        // block size the analyzers were built for
  Published<int> mPluginLatency{0};  // samples the plug-in wants reported (read by every thread)
  bool mTransportRunning = false;

  // --- requests and refresh flags (raised by one thread, consumed by the idle timer) ---
  std::atomic<bool> mShowInfoRequested{false};
  std::atomic<bool> mUpdateCheckRequested{false};
  std::atomic<bool> mMetersDue{false};
  std::atomic<bool> mReadoutsDue{false};
  std::atomic<bool> mOutputParamsDue{false};
  std::atomic<bool> mGUIScaleChanged{false};
  std::atomic<bool> mTooltipsChanged{false};
  std::atomic<bool> mEditorOpen{false};

  // Plug-in menu texts, filled by the editor layout (main thread).
  std::string mChangeLogURL;
  std::string mManualPath;
  std::string mDataFolderText;

  std::recursive_mutex mMutex;

  double mFPS = 60.0;  // editor frames per second

  // --- setting copies: initial values are the parameters' defaults ---
  Published<double> mGUIScale{1.0};
  Published<int> mTooltips{1};
  Published<int> mUpdateCheck{1};
  Published<int> mTruePeak{1};
  Published<int> mNoResetOnSync{0};
  Published<int> mNoLinkOutput{0};
  Published<int> mType{kAnalyzerRMS};
  Published<int> mDAWSync{0};
  Published<int> mWriteAutomation{0};
  Published<int> mRMSChannelConfig{kRMSStereo};
  Published<int> mRMSMode{kRMSModeSUM};
  Published<double> mRMSWindow{600.0};  // ms
  Published<double> mRMSGain{0.0};      // dB
  Published<double> mRMSRefLevel{-18.0};  // dBFS
  Published<int> mRMSDelta{0};
  Published<int> mRMSWFilterMode{kWFilterOff};
  Published<int> mEBUChannelConfig{kLoudness2_0};
  Published<double> mEBUGain{0.0};       // LU
  Published<double> mEBURefLevel{-23.0};  // LUFS
  Published<int> mEBUDelta{0};
  Published<int> mDIALChannelConfig{kLoudness2_0};
  Published<double> mDIALGain{0.0};       // LK
  Published<double> mDIALRefLevel{-24.0};  // LKFS
  Published<int> mDIALDelta{0};
  Published<double> mDIALWindow{10000.0};  // ms
  Published<int> mReset{0};                // last value seen
  std::array<Published<int>, kNumMatchButtons> mMatchValues{};  // last values seen, kMatchRMSI..

  // --- refresh intervals (ms), periods and counts (samples; mMutex) ---
  double mMeterIntervalMs = 50.0;
  double mReadoutIntervalMs = 100.0;
  double mOutputParamIntervalMs = 50.0;
  int mMeterPeriod = 0, mMeterCount = 0;
  int mReadoutPeriod = 0, mReadoutCount = 0;
  int mOutputParamPeriod = 0, mOutputParamCount = 0;

  // --- the measurement (mMutex) ---
  AnalyzerPtr<RMSAnalyzer> mRMSAnalyzer;
  AnalyzerPtr<EBUAnalyzer> mEBUAnalyzer;
  AnalyzerPtr<DIALAnalyzer> mDIALAnalyzer;
  std::array<WeightingFilter, 6> mWeightingFilters{};  // RMS type, channels 1-6
  // Longer DIAL short windows and Leq(M) "ML" rings that host automation
  // asks for on the audio thread are made here, and the buffers they replace
  // freed here.
  BufferExchange mShortWindowBuffers;
  BufferExchange mLeqMWindowBuffers;
  // The longest Leq(M) ring asked of mLeqMWindowBuffers that has not come
  // yet (samples; 0: none; mMutex). A step that it fits asks for nothing.
  int32_t mLeqMRingAsked = 0;

  // Readers of analyzer fields outside the audio thread (the idle loop) hold
  // this while they read; a rebuild holds it while it replaces the records,
  // so no record is freed under a reader. Taken after mMutex, never before
  // it; the audio thread never takes it. The DIAL short window's buffer and
  // the Leq(M) ring are never read there, so they change hands without this
  // lock.
  std::mutex mAnalyzerLifetimeMutex;

  // Host notifications that a change on another thread asked for and the
  // idle loop carries out on the main thread: a value to write back per
  // parameter (plain value, mWriteBackValue) and the editor page update.
  std::array<std::atomic<bool>, kNumParams> mWriteBackPending{};
  std::array<Published<double>, kNumParams> mWriteBackValue{};
  std::atomic<bool> mPageUpdatePending{false};
  // When the editor last pressed each button (steady-clock ns, 0 none): the
  // host's echo of that press must not act a second time.
  std::array<std::atomic<int64_t>, kNumParams> mUIPressTime{};

  // The online update check of this instance (main thread).
  UpdateChecker mUpdateChecker{ProductSettings::kPluginName, ProductSettings::kVersionText};

  // The preset store: factory, user and default presets (main thread).
  PresetContainer mPresets;

  // --- editor (main thread) ---
  std::vector<int> mRMSControls, mEBUControls, mDIALControls;  // control indices per page
  int mUpdateControlIdx = -1;
  std::atomic<bool> mControlsAttached{false};
  // The editor's controls exist and may be refreshed: set by the layout,
  // cleared by OnUIClose before the controls go away. The audio thread
  // decides from this flag alone whether to raise the refresh flags.
  std::atomic<bool> mEditorReady{false};
  // Control indices filled by the layout (-1 until then); channels 0..5.
  int mPeakScaleLabelIdx = -1, mTruePeakScaleLabelIdx = -1;
  int mRMSBackgroundIdx = -1, mRMSLeqMBackgroundIdx = -1;
  std::array<int, 12> mRMSReadouts{};  // (value, unit) pairs
  std::array<int, 14> mEBUReadouts{};
  std::array<int, 14> mDIALReadouts{};
  std::array<int, 6> mChannelLabelIdx{}, mClipLampIdx{}, mDialClipLampIdx{}, mMeterIdx{}, mDialMeterIdx{},
      mPeakTextIdx{};

 private:
  void InitParams();
  // Rebuilds the analyzers, the weighting filters and the refresh periods
  // for mSampleRate from the current settings. The caller holds mMutex (or
  // is the constructor).
  void InitAnalyzers();

  // A ring buffer made before the lock is taken.
  struct FreshBuffer {
    double* data = nullptr;  // new[]; nullptr: none made
    int32_t capacity = 0;    // doubles
    bool refused = false;    // a longer buffer was needed and could not be had
  };
  struct FreshBuffers {
    FreshBuffer dial;  // DIAL short window
    FreshBuffer leqM;  // RMS Leq(M) "ML" ring
  };
  // Reset and reconfiguration of one parameter change. Takes mMutex for
  // the work itself only; off the audio thread (mayAllocate) a DIAL short
  // window or Leq(M) ring of another length is allocated before and the old
  // buffer freed after, so the lock is never held while memory is obtained
  // or released.
  void ResetAndReconfigure(bool reset, bool reconfigure, bool mayAllocate);
  FreshBuffers PrepareBuffers();
  // Audio thread, mMutex held: take over buffers the exchanges made.
  void TakeWindowBuffers();
  // mMutex held, allocates nothing: while the Leq(M) window waits for a
  // ring, asks for one (see RMSAnalyzer::LeqMWindowRingToAsk) unless one
  // that fits is already on its way.
  void AskForLeqMRing();

  // Set-up (quelmar5_setup.cpp). Callers hold mMutex.
  // RMS window length, meter mode and offsets. Without mayAllocate a Leq(M)
  // ring that does not fit the length waits for one (see RMSAnalyzer).
  void ConfigureRMSWindow(bool mayAllocate);
  // The window (ms) ConfigureRMSWindow leaves the RMS analyzer with: the
  // "RMS Window" setting, or the fixed window of the AES17 mode.
  double RMSWindowInForce() const;
  // RMS window, six weighting filters, DIAL short window. Each ring takes
  // its `fresh` buffer when it fits (the buffer given up is then left there),
  // reuses its own when the length fits it, and otherwise waits for one from
  // its exchange; it allocates nothing.
  void Reconfigure(FreshBuffers& fresh);
  // Block processing (quelmar5_process.cpp): audio thread, mMutex held.
  // nInputs/nOutputs: connected channels; samples are linear doubles.
  void ProcessMeters(double** inputs, double** outputs, int nFrames, int nInputs, int nOutputs);
  // Output parameters (quelmar5_idle.cpp): the idle loop's thread. value is
  // plain (dB, LUFS, LU, %), in the parameter's units.
  void WriteOutputParameters();
  void SendOutputParameter(int paramIdx, double value);
  void RunPendingHostWork();
  // Settings the host cannot automate but may set on the controller take
  // effect (as an editor change would); main thread, or the audio side's
  // idle loop of a host without a run loop.
  void TakeHostSetSettings();
  // Parameter handling (quelmar5_commands.cpp). RunMatch: any thread that
  // delivers parameter changes. WriteBack hands the host notification to the
  // idle loop when called off the main thread; PerformWriteBack tells the
  // host at once (off the main thread the platform queues it into the
  // processor's output). scale: editor scale factor (1 = 616 x 352).
  void RunMatch(int paramIdx);
  void WriteBack(int paramIdx, double value);
  void PerformWriteBack(int paramIdx, double value);
  void SetGUIScale(double scale);
  bool EditorExists() { return GetUI() != nullptr; }  // main thread

  // Seams of the editor and of the preset file commands (main thread).
  void UpdateEditorPage();
  void UpdateMeters();
  void UpdateReadouts();
  void ApplyEditorScale();
  void ApplyTooltips();
  bool PopupMenuShowing();
  void ShowPendingMessageBox();
  void SetUpdateIndicator(bool available);
  void EditorScaleCommand(int code);
  void PresetCommand(int code);
  // The plug-in menu's fixed GUI scale and the preset bar's file commands
  // (quelmar5_menu_commands.cpp); an editor exists.
  void FixedGUIScaleCommand();
  void LoadChosenPresetFile();
  void SaveChosenPresetFile();
  void SaveDefaultPresetFile();
  // Rebuilds the user preset list from the data folder (main thread).
  void RescanUserPresets();

  // Seams of the preset store, the factory presets, the default preset and
  // the editor's creation functions.
  void InitPresetStore();
  void MakeFactoryPresets();
  void LoadDefaultPreset();
  void InitPlugControls();
};

// The module's create function calls this (declared in factory.h).
IPlugVST3* MakePlug(const InstanceInfo& info);
