// A small headless VST3 host: loads a bundle, lists its classes and
// parameters, creates an instance, sets parameters, streams audio through
// process() and collects the output parameter changes it receives.
//
// Everything here runs on the calling thread, which acts as the host's main
// thread and (during Process) as its audio thread. Objects handed to the
// plug-in (host context, handler, run loop, streams) are owned by the host
// objects below and outlive the instance.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "pluginterfaces/vst/ivstunits.h"

namespace q5host {

std::string ToUtf8(const Steinberg::Vst::TChar* text, int maxChars = 128);

// A loaded module: dlopen + ModuleEntry + GetPluginFactory; the destructor
// releases the factory, calls ModuleExit and closes the library.
class Module {
 public:
  // bundle: a ".vst3" folder (the x86_64-linux binary inside is used) or a
  // shared object. Returns null and sets error on failure.
  static std::unique_ptr<Module> Load(const std::string& bundle, std::string& error);
  ~Module();
  Steinberg::IPluginFactory* Factory() const { return mFactory; }
  void* Symbol(const char* name) const;
  const std::string& Path() const { return mPath; }

 private:
  Module() = default;
  void* mHandle = nullptr;
  Steinberg::IPluginFactory* mFactory = nullptr;
  std::string mPath;
};

struct ClassEntry {
  Steinberg::TUID cid;
  std::string cidText;  // 32 hex digits
  std::string category, name, subCategories, vendor, version, sdkVersion;
  int32_t cardinality = 0;
  uint32_t classFlags = 0;
};
std::vector<ClassEntry> ListClasses(Steinberg::IPluginFactory* factory);

// Reference-counting helper for host objects that live on the stack or in a
// host object: counts are kept but never delete. The host objects are final:
// their owners delete them as themselves, and the SDK's interfaces have no
// virtual destructor.
#define Q5HOST_NOCOUNT                                            \
  Steinberg::uint32 PLUGIN_API addRef() override { return 1000; } \
  Steinberg::uint32 PLUGIN_API release() override { return 1000; }

// The host's run loop: collects timers and fires them on Tick().
class RunLoop final : public Steinberg::Linux::IRunLoop {
 public:
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
  Q5HOST_NOCOUNT
  Steinberg::tresult PLUGIN_API registerEventHandler(Steinberg::Linux::IEventHandler*, Steinberg::Linux::FileDescriptor) override;
  Steinberg::tresult PLUGIN_API unregisterEventHandler(Steinberg::Linux::IEventHandler*) override;
  Steinberg::tresult PLUGIN_API registerTimer(Steinberg::Linux::ITimerHandler* handler,
                                              Steinberg::Linux::TimerInterval ms) override;
  Steinberg::tresult PLUGIN_API unregisterTimer(Steinberg::Linux::ITimerHandler* handler) override;
  // Fires every registered timer once, then the event handlers whose file
  // descriptors are readable.
  void Tick();
  struct Timer {
    Steinberg::Linux::ITimerHandler* handler;
    Steinberg::Linux::TimerInterval ms;
  };
  std::vector<Timer> timers;
  int eventHandlers = 0;
  struct Handler {
    Steinberg::Linux::IEventHandler* handler;
    Steinberg::Linux::FileDescriptor fd;
  };
  std::vector<Handler> handlers;
};

// The frame given to an editor view: offers the run loop and carries out
// the view's resize requests (recorded; the window holding the view is
// resized through resizeWindow when set; then the view's onSize).
class PlugFrame final : public Steinberg::IPlugFrame {
 public:
  explicit PlugFrame(RunLoop* runLoop) : mRunLoop(runLoop) {}
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
  Q5HOST_NOCOUNT
  Steinberg::tresult PLUGIN_API resizeView(Steinberg::IPlugView* view, Steinberg::ViewRect* newSize) override;
  std::vector<Steinberg::ViewRect> resizes;
  std::function<void(int w, int h)> resizeWindow;

 private:
  RunLoop* mRunLoop;
};

// The context given to initialize: IHostApplication, plus IRunLoop when
// offered.
class HostContext final : public Steinberg::Vst::IHostApplication {
 public:
  HostContext(std::string name, RunLoop* runLoop) : mName(std::move(name)), mRunLoop(runLoop) {}
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
  Q5HOST_NOCOUNT
  Steinberg::tresult PLUGIN_API getName(Steinberg::Vst::String128 name) override;
  Steinberg::tresult PLUGIN_API createInstance(Steinberg::TUID cid, Steinberg::TUID iid, void** obj) override;

 private:
  std::string mName;
  RunLoop* mRunLoop;
};

// Records every call the plug-in makes on the component handler, with the
// calling thread.
class ComponentHandler final : public Steinberg::Vst::IComponentHandler {
 public:
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
  Q5HOST_NOCOUNT
  Steinberg::tresult PLUGIN_API beginEdit(Steinberg::Vst::ParamID id) override;
  Steinberg::tresult PLUGIN_API performEdit(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value) override;
  Steinberg::tresult PLUGIN_API endEdit(Steinberg::Vst::ParamID id) override;
  Steinberg::tresult PLUGIN_API restartComponent(Steinberg::int32 flags) override;
  struct Call {
    char kind;  // 'b' begin, 'p' perform, 'e' end, 'r' restart
    Steinberg::Vst::ParamID id;
    double value;
    std::thread::id thread;
  };
  std::vector<Call> calls;
};

class ParamValueQueue final : public Steinberg::Vst::IParamValueQueue {
 public:
  explicit ParamValueQueue(Steinberg::Vst::ParamID id) : mId(id) {}
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
  Q5HOST_NOCOUNT
  Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return mId; }
  Steinberg::int32 PLUGIN_API getPointCount() override { return static_cast<Steinberg::int32>(points.size()); }
  Steinberg::tresult PLUGIN_API getPoint(Steinberg::int32 index, Steinberg::int32& offset,
                                         Steinberg::Vst::ParamValue& value) override;
  Steinberg::tresult PLUGIN_API addPoint(Steinberg::int32 offset, Steinberg::Vst::ParamValue value,
                                         Steinberg::int32& index) override;
  std::vector<std::pair<Steinberg::int32, double>> points;

 private:
  Steinberg::Vst::ParamID mId;
};

class ParameterChanges final : public Steinberg::Vst::IParameterChanges {
 public:
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
  Q5HOST_NOCOUNT
  Steinberg::int32 PLUGIN_API getParameterCount() override { return static_cast<Steinberg::int32>(queues.size()); }
  Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData(Steinberg::int32 index) override;
  Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData(const Steinberg::Vst::ParamID& id,
                                                                Steinberg::int32& index) override;
  void Add(Steinberg::Vst::ParamID id, Steinberg::int32 offset, double value);
  void Clear() { queues.clear(); }
  std::vector<std::unique_ptr<ParamValueQueue>> queues;
};

class MemoryStream final : public Steinberg::IBStream {
 public:
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
  Q5HOST_NOCOUNT
  Steinberg::tresult PLUGIN_API read(void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesRead) override;
  Steinberg::tresult PLUGIN_API write(void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesWritten) override;
  Steinberg::tresult PLUGIN_API seek(Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result) override;
  Steinberg::tresult PLUGIN_API tell(Steinberg::int64* pos) override;
  std::vector<uint8_t> data;
  size_t pos = 0;
  int maxChunk = 0;  // > 0: reads and writes move at most this many bytes per call
};

struct ParamEntry {
  Steinberg::Vst::ParameterInfo info;
  std::string title, units;
};

struct OutputChange {
  Steinberg::Vst::ParamID id;
  Steinberg::int32 offset;
  double value;
};

// One plug-in instance with its host objects.
class Instance {
 public:
  struct Options {
    std::string hostName = "Quelmar5 Test Host";
    bool offerRunLoop = false;
  };
  // Creates and initialises the first "Audio Module Class" of the module
  // (or the class cid when given). Returns null and sets error on failure.
  static std::unique_ptr<Instance> Create(Steinberg::IPluginFactory* factory, const Options& options,
                                          std::string& error, const Steinberg::TUID* cid = nullptr);
  ~Instance();  // deactivates, terminates and releases

  Steinberg::Vst::IComponent* Component() const { return mComponent; }
  Steinberg::Vst::IAudioProcessor* Processor() const { return mProcessor; }
  Steinberg::Vst::IEditController* Controller() const { return mController; }
  Steinberg::Vst::IUnitInfo* Units() const { return mUnits; }

  std::vector<ParamEntry> Parameters() const;
  std::string ValueText(Steinberg::Vst::ParamID id, double normalized) const;

  // Bus arrangement with the same channel count in and out, processing set
  // up, component active and processing on. False when the plug-in refuses.
  bool Setup(double sampleRate, int maxBlock, int sampleSize, int channels);
  void Stop();  // processing off, inactive (idempotent)

  // Queues a parameter change for the next Process call.
  void SetParam(Steinberg::Vst::ParamID id, double normalized, int offset = 0) { mInputChanges.Add(id, offset, normalized); }

  // Processes one block (channels as set up). in/out are float or double
  // buffers matching the sample size set up; in may equal out (in place).
  Steinberg::tresult Process(void** in, void** out, int nFrames, bool playing = true, double tempo = 120.0);
  // Output parameter changes received by the last Process call.
  const std::vector<OutputChange>& LastOutputs() const { return mLastOutputs; }

  RunLoop runLoop;
  ComponentHandler handler;

 private:
  Instance() = default;
  HostContext* mContext = nullptr;
  std::unique_ptr<HostContext> mContextStore;
  Steinberg::Vst::IComponent* mComponent = nullptr;
  Steinberg::Vst::IAudioProcessor* mProcessor = nullptr;
  Steinberg::Vst::IEditController* mController = nullptr;
  Steinberg::Vst::IUnitInfo* mUnits = nullptr;
  bool mActive = false;
  int mChannels = 0;
  int mSampleSize = Steinberg::Vst::kSample32;
  double mSampleRate = 48000.0;
  Steinberg::int64 mSamplePos = 0;
  ParameterChanges mInputChanges, mOutputChanges;
  std::vector<OutputChange> mLastOutputs;
};

}  // namespace q5host
