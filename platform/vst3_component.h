// The VST3 face of an IPlugVST3: component, audio processor, edit controller,
// unit info and process-context requirements in one reference-counted object.
// Internal to the platform layer (and its tests); plug-ins never see it.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstunits.h"

class IPlugVST3;

namespace q5vst3 {
// UTF-8 <-> UTF-16 for VST3 strings. Output is cut to fit (always
// terminated); invalid UTF-8 bytes become U+FFFD.
void Utf8ToUtf16(const char* in, Steinberg::Vst::TChar* out, int outChars);
std::string Utf16ToUtf8(const Steinberg::Vst::TChar* in, int maxChars);
}  // namespace q5vst3

class VST3Component final : public Steinberg::Vst::IComponent,
                      public Steinberg::Vst::IAudioProcessor,
                      public Steinberg::Vst::IEditController,
                      public Steinberg::Vst::IUnitInfo,
                      public Steinberg::Vst::IProcessContextRequirements {
 public:
  // Largest block handed to the plug-in at once; longer host blocks are
  // processed in pieces of this size.
  static constexpr int kMaxInternalBlock = 8192;
  // Refused sample rates lie outside this range (Hz).
  static constexpr double kMinSampleRate = 8000.0;
  static constexpr double kMaxSampleRate = 768000.0;
  // Largest state accepted from a host stream, bytes.
  static constexpr int kMaxStateBytes = 64 << 20;

  explicit VST3Component(IPlugVST3& plug);
  ~VST3Component();

  // FUnknown
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
  Steinberg::uint32 PLUGIN_API addRef() override;
  Steinberg::uint32 PLUGIN_API release() override;

  // IPluginBase
  Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) override;
  Steinberg::tresult PLUGIN_API terminate() override;

  // IComponent
  Steinberg::tresult PLUGIN_API getControllerClassId(Steinberg::TUID classId) override;
  Steinberg::tresult PLUGIN_API setIoMode(Steinberg::Vst::IoMode mode) override;
  Steinberg::int32 PLUGIN_API getBusCount(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir) override;
  Steinberg::tresult PLUGIN_API getBusInfo(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
                                           Steinberg::int32 index, Steinberg::Vst::BusInfo& bus) override;
  Steinberg::tresult PLUGIN_API getRoutingInfo(Steinberg::Vst::RoutingInfo& inInfo,
                                               Steinberg::Vst::RoutingInfo& outInfo) override;
  Steinberg::tresult PLUGIN_API activateBus(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
                                            Steinberg::int32 index, Steinberg::TBool state) override;
  Steinberg::tresult PLUGIN_API setActive(Steinberg::TBool state) override;
  Steinberg::tresult PLUGIN_API setState(Steinberg::IBStream* state) override;  // also IEditController
  Steinberg::tresult PLUGIN_API getState(Steinberg::IBStream* state) override;  // also IEditController

  // IAudioProcessor
  Steinberg::tresult PLUGIN_API setBusArrangements(Steinberg::Vst::SpeakerArrangement* inputs, Steinberg::int32 numIns,
                                                   Steinberg::Vst::SpeakerArrangement* outputs,
                                                   Steinberg::int32 numOuts) override;
  Steinberg::tresult PLUGIN_API getBusArrangement(Steinberg::Vst::BusDirection dir, Steinberg::int32 index,
                                                  Steinberg::Vst::SpeakerArrangement& arr) override;
  Steinberg::tresult PLUGIN_API canProcessSampleSize(Steinberg::int32 symbolicSampleSize) override;
  Steinberg::uint32 PLUGIN_API getLatencySamples() override;
  Steinberg::tresult PLUGIN_API setupProcessing(Steinberg::Vst::ProcessSetup& setup) override;
  Steinberg::tresult PLUGIN_API setProcessing(Steinberg::TBool state) override;
  Steinberg::tresult PLUGIN_API process(Steinberg::Vst::ProcessData& data) override;
  Steinberg::uint32 PLUGIN_API getTailSamples() override;

  // IEditController
  Steinberg::tresult PLUGIN_API setComponentState(Steinberg::IBStream* state) override;
  Steinberg::int32 PLUGIN_API getParameterCount() override;
  Steinberg::tresult PLUGIN_API getParameterInfo(Steinberg::int32 paramIndex, Steinberg::Vst::ParameterInfo& info) override;
  Steinberg::tresult PLUGIN_API getParamStringByValue(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue valueNormalized,
                                                      Steinberg::Vst::String128 string) override;
  Steinberg::tresult PLUGIN_API getParamValueByString(Steinberg::Vst::ParamID id, Steinberg::Vst::TChar* string,
                                                      Steinberg::Vst::ParamValue& valueNormalized) override;
  Steinberg::Vst::ParamValue PLUGIN_API normalizedParamToPlain(Steinberg::Vst::ParamID id,
                                                                Steinberg::Vst::ParamValue valueNormalized) override;
  Steinberg::Vst::ParamValue PLUGIN_API plainParamToNormalized(Steinberg::Vst::ParamID id,
                                                                Steinberg::Vst::ParamValue plainValue) override;
  Steinberg::Vst::ParamValue PLUGIN_API getParamNormalized(Steinberg::Vst::ParamID id) override;
  Steinberg::tresult PLUGIN_API setParamNormalized(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value) override;
  Steinberg::tresult PLUGIN_API setComponentHandler(Steinberg::Vst::IComponentHandler* handler) override;
  Steinberg::IPlugView* PLUGIN_API createView(Steinberg::FIDString name) override;

  // IUnitInfo
  Steinberg::int32 PLUGIN_API getUnitCount() override;
  Steinberg::tresult PLUGIN_API getUnitInfo(Steinberg::int32 unitIndex, Steinberg::Vst::UnitInfo& info) override;
  Steinberg::int32 PLUGIN_API getProgramListCount() override;
  Steinberg::tresult PLUGIN_API getProgramListInfo(Steinberg::int32 listIndex, Steinberg::Vst::ProgramListInfo& info) override;
  Steinberg::tresult PLUGIN_API getProgramName(Steinberg::Vst::ProgramListID listId, Steinberg::int32 programIndex,
                                               Steinberg::Vst::String128 name) override;
  Steinberg::tresult PLUGIN_API getProgramInfo(Steinberg::Vst::ProgramListID listId, Steinberg::int32 programIndex,
                                               Steinberg::Vst::CString attributeId, Steinberg::Vst::String128 attributeValue) override;
  Steinberg::tresult PLUGIN_API hasProgramPitchNames(Steinberg::Vst::ProgramListID listId, Steinberg::int32 programIndex) override;
  Steinberg::tresult PLUGIN_API getProgramPitchName(Steinberg::Vst::ProgramListID listId, Steinberg::int32 programIndex,
                                                    Steinberg::int16 midiPitch, Steinberg::Vst::String128 name) override;
  Steinberg::Vst::UnitID PLUGIN_API getSelectedUnit() override;
  Steinberg::tresult PLUGIN_API selectUnit(Steinberg::Vst::UnitID unitId) override;
  Steinberg::tresult PLUGIN_API getUnitByBus(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
                                             Steinberg::int32 busIndex, Steinberg::int32 channel,
                                             Steinberg::Vst::UnitID& unitId) override;
  Steinberg::tresult PLUGIN_API setUnitProgramData(Steinberg::int32 listOrUnitId, Steinberg::int32 programIndex,
                                                   Steinberg::IBStream* data) override;

  // IProcessContextRequirements
  Steinberg::uint32 PLUGIN_API getProcessContextRequirements() override;

  IPlugVST3& Plug() { return mPlug; }

  // --- used by IPlugVST3 ---
  bool CanCallHost() const;  // main thread, outside processing, handler present
  void InformHostOfParamChange(int paramIdx, double normalized);
  void BeginEdit(int paramIdx);
  void EndEdit(int paramIdx);
  void RequestRestart(Steinberg::int32 flags);
  void SetPlugFrame(Steinberg::IPlugFrame* frame);
  bool IsMainThread() const { return std::this_thread::get_id() == mMainThread; }
  bool TimerActive() const { return mTimerActive.load(); }
  // Main thread: one tick of the idle timer (public for hosts' timers in tests).
  void OnTimer();

 private:
  class IdleTimer;

  void BuildUnits();
  void AllocateBuffers(int capacity);
  void ReadTimeInfo(const Steinberg::Vst::ProcessContext* ctx);
  void ApplyInputChanges(Steinberg::Vst::IParameterChanges* changes);
  template <class Sample>
  void ProcessAudio(Steinberg::Vst::ProcessData& data, Sample** (*in)(Steinberg::Vst::AudioBusBuffers&),
                    Sample** (*out)(Steinberg::Vst::AudioBusBuffers&));
  void RunAudioSideIdle(int nFrames);
  void WriteOutputChanges(Steinberg::Vst::IParameterChanges* changes);
  // Main thread: the editor's controls take the values the host changed.
  void ShowHostChanges();
  void FlushPendingRestart();
  void StartTimer(Steinberg::Linux::IRunLoop* loop);
  void StopTimer();

  IPlugVST3& mPlug;
  std::atomic<Steinberg::uint32> mRefCount{1};
  std::thread::id mMainThread;
  bool mInitialized = false;

  Steinberg::Vst::IComponentHandler* mHandler = nullptr;  // main thread only
  Steinberg::Linux::IRunLoop* mContextRunLoop = nullptr;
  Steinberg::Linux::IRunLoop* mFrameRunLoop = nullptr;
  Steinberg::Linux::IRunLoop* mTimerLoop = nullptr;  // the loop the timer is registered with
  std::unique_ptr<IdleTimer> mTimer;
  std::atomic<bool> mTimerActive{false};
  std::atomic<Steinberg::int32> mPendingRestart{0};

  // Units: names in id order (index 0 is the root), and each parameter's unit.
  std::vector<std::string> mUnitNames;
  std::vector<int> mParamUnits;

  Steinberg::Vst::SpeakerArrangement mArrangement = 0;

  // Processing buffers, allocated by setupProcessing.
  int mCapacity = 0;
  std::vector<double> mInStore, mOutStore;
  double* mInPtrs[6] = {};
  double* mOutPtrs[6] = {};
  double mIdleSamples = 0.0;

  // Values for the host that leave through the next process call.
  std::unique_ptr<std::atomic<double>[]> mOutValues;
  std::unique_ptr<std::atomic<bool>[]> mOutDirty;
  // Parameters the host changed (processing or the controller) that the
  // editor's controls have not shown yet; the main thread's tick shows them.
  std::unique_ptr<std::atomic<bool>[]> mHostChanged;
};
