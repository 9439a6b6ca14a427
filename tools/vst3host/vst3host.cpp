/*
 * Hosts one VST3 plug-in without a user interface. Module::Load opens the library and fetches its
 * factory, ListClasses reads class info, and Instance::Create picks a class, initialises it with a
 * HostContext, obtains the processor and controller interfaces and installs the ComponentHandler.
 * Setup then activates processing, and Process runs one block at a time. The host objects given to
 * the plug-in answer queryInterface through QueryOne, which accepts only their own interface and
 * FUnknown. Changes queued with SetParam go into mInputChanges and are consumed by the next
 * Process call; what the plug-in writes to mOutputChanges is copied into mLastOutputs.
 */
#include "vst3host.h"

#include <poll.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "pluginterfaces/vst/vstspeaker.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace q5host {

namespace {

// False when stat fails, so a missing path is treated as a plain file.
bool IsDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A path that is not a directory is returned unchanged. For a bundle, trailing slashes are trimmed
// so the last component can be found; for example "/p/Foo.vst3/" becomes
// "/p/Foo.vst3/Contents/x86_64-linux/Foo.so". With no '/', find_last_of gives npos, and npos + 1
// is 0, so the whole string is taken as the name.
std::string BinaryPath(const std::string& bundle) {
  if (!IsDirectory(bundle)) return bundle;
  std::string base = bundle;
  while (!base.empty() && base.back() == '/') base.pop_back();
  std::string name = base.substr(base.find_last_of('/') + 1);
  // Requiring a length above 5 keeps a name that is exactly ".vst3" from being cut to nothing.
  if (name.size() > 5 && name.compare(name.size() - 5, 5, ".vst3") == 0) name.resize(name.size() - 5);
  return base + "/Contents/x86_64-linux/" + name + ".so";
}

// Hands back self for Interface::iid or FUnknown::iid, and sets *obj to null with kNoInterface
// otherwise. A null obj gives kInvalidArgument.
template <class Interface>
tresult QueryOne(Interface* self, const TUID iid, void** obj) {
  if (!obj) return kInvalidArgument;
  if (FUnknownPrivate::iidEqual(iid, Interface::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid)) {
    *obj = self;
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

// Counts 1, 2, 4, 5 and 6 map to named arrangements. Any other count sets its lowest bits, capped
// at 64: 3 gives 0b111, and 0 or a negative count gives 0.
SpeakerArrangement ArrangementFor(int channels) {
  switch (channels) {
    case 1: return SpeakerArr::kMono;
    case 2: return SpeakerArr::kStereo;
    case 4: return SpeakerArr::k40Music;
    case 5: return SpeakerArr::k50;
    case 6: return SpeakerArr::k51;
    default: {
      SpeakerArrangement a = 0;
      for (int i = 0; i < channels && i < 64; ++i) a |= SpeakerArrangement(1) << i;
      return a;
    }
  }
}

}  // namespace

// Stops at a NUL, at maxChars or on null text. Each 16-bit unit is encoded on its own as one to
// three bytes; for example 0xE9 becomes C3 A9 and 0x20AC becomes E2 82 AC.
std::string ToUtf8(const TChar* text, int maxChars) {
  std::string s;
  for (int i = 0; text && i < maxChars && text[i]; ++i) {
    const unsigned c = static_cast<uint16>(text[i]);
    if (c < 0x80) {
      s += static_cast<char>(c);
    } else if (c < 0x800) {
      s += static_cast<char>(0xC0 | (c >> 6));
      s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      s += static_cast<char>(0xE0 | (c >> 12));
      s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      s += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return s;
}

// --- Module ---

std::unique_ptr<Module> Module::Load(const std::string& bundle, std::string& error) {
  // Building the Module before anything can fail means each early return destroys it, and its
  // destructor closes whatever was already opened.
  std::unique_ptr<Module> m(new Module);
  m->mPath = BinaryPath(bundle);
  // RTLD_NOW resolves every symbol now, so unresolved references fail here rather than later in a
  // call. RTLD_LOCAL keeps the plug-in's symbols out of the global namespace.
  m->mHandle = ::dlopen(m->mPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!m->mHandle) {
    const char* e = ::dlerror();
    error = "cannot load " + m->mPath + ": " + (e ? e : "unknown error");
    return nullptr;
  }
  using EntryFn = bool (*)(void*);
  auto entry = reinterpret_cast<EntryFn>(m->Symbol("ModuleEntry"));
  if (!entry || !entry(m->mHandle)) {
    error = "ModuleEntry missing or failed";
    return nullptr;
  }
  using FactoryFn = IPluginFactory* (*)();
  auto getFactory = reinterpret_cast<FactoryFn>(m->Symbol("GetPluginFactory"));
  // The factory reference is kept and released by the destructor.
  m->mFactory = getFactory ? getFactory() : nullptr;
  if (!m->mFactory) {
    error = "GetPluginFactory missing or failed";
    return nullptr;
  }
  return m;
}

// The factory is released before ModuleExit and dlclose, because its code lives in the library
// being unloaded.
Module::~Module() {
  if (mFactory) mFactory->release();
  if (mHandle) {
    if (auto exitFn = reinterpret_cast<bool (*)()>(Symbol("ModuleExit"))) exitFn();
    ::dlclose(mHandle);
  }
}

void* Module::Symbol(const char* name) const { return mHandle ? ::dlsym(mHandle, name) : nullptr; }

// Prefers IPluginFactory2, whose info adds subcategories, vendor, versions and flags. Otherwise it
// falls back to PClassInfo and leaves those fields empty. Classes for which both calls fail are
// skipped, and a null factory gives an empty list.
std::vector<ClassEntry> ListClasses(IPluginFactory* factory) {
  std::vector<ClassEntry> out;
  if (!factory) return out;
  IPluginFactory2* f2 = nullptr;
  factory->queryInterface(IPluginFactory2::iid, reinterpret_cast<void**>(&f2));
  for (int32 i = 0; i < factory->countClasses(); ++i) {
    ClassEntry e;
    PClassInfo2 info2;
    PClassInfo info;
    if (f2 && f2->getClassInfo2(i, &info2) == kResultOk) {
      std::memcpy(e.cid, info2.cid, sizeof(TUID));
      e.category = info2.category;
      e.name = info2.name;
      e.subCategories = info2.subCategories;
      e.vendor = info2.vendor;
      e.version = info2.version;
      e.sdkVersion = info2.sdkVersion;
      e.cardinality = info2.cardinality;
      e.classFlags = info2.classFlags;
    } else if (factory->getClassInfo(i, &info) == kResultOk) {
      std::memcpy(e.cid, info.cid, sizeof(TUID));
      e.category = info.category;
      e.name = info.name;
      e.cardinality = info.cardinality;
    } else {
      continue;
    }
    // 32 hex digits plus the terminating NUL.
    char text[33] = {};
    FUID::fromTUID(e.cid).toString(text);
    e.cidText = text;
    out.push_back(e);
  }
  if (f2) f2->release();
  return out;
}

// --- host objects ---

tresult PLUGIN_API RunLoop::queryInterface(const TUID iid, void** obj) { return QueryOne<Linux::IRunLoop>(this, iid, obj); }

// The same handler may be registered more than once, and each registration adds an entry.
// eventHandlers counts the entries alongside the vector.
tresult PLUGIN_API RunLoop::registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd) {
  if (!handler) return kInvalidArgument;
  ++eventHandlers;
  handlers.push_back({handler, fd});
  return kResultOk;
}

// Removes only the first entry for this handler; an unknown handler gives kResultFalse.
tresult PLUGIN_API RunLoop::unregisterEventHandler(Linux::IEventHandler* handler) {
  auto it = std::find_if(handlers.begin(), handlers.end(), [&](const Handler& h) { return h.handler == handler; });
  if (it == handlers.end()) return kResultFalse;
  handlers.erase(it);
  --eventHandlers;
  return kResultOk;
}

// The interval is stored, but Tick does not read it, so every timer fires on every tick.
tresult PLUGIN_API RunLoop::registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval ms) {
  if (!handler) return kInvalidArgument;
  timers.push_back({handler, ms});
  return kResultOk;
}

tresult PLUGIN_API RunLoop::unregisterTimer(Linux::ITimerHandler* handler) {
  auto it = std::find_if(timers.begin(), timers.end(), [&](const Timer& t) { return t.handler == handler; });
  if (it == timers.end()) return kResultFalse;
  timers.erase(it);
  return kResultOk;
}

// Iterates over copies, so handlers that register or unregister during their callbacks cannot
// invalidate the loop; a timer removed mid-tick still fires in this tick. poll with a zero timeout
// returns at once, so Tick never waits on a descriptor.
void RunLoop::Tick() {
  const auto snapshot = timers;
  for (const auto& t : snapshot) t.handler->onTimer();
  const auto ready = handlers;
  for (const auto& h : ready) {
    pollfd p{h.fd, POLLIN, 0};
    if (poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) h.handler->onFDIsSet(h.fd);
  }
}

// IRunLoop is offered only when a run loop was supplied; every other query goes to QueryOne.
tresult PLUGIN_API PlugFrame::queryInterface(const TUID iid, void** obj) {
  if (mRunLoop && FUnknownPrivate::iidEqual(iid, Linux::IRunLoop::iid)) {
    *obj = static_cast<Linux::IRunLoop*>(mRunLoop);
    return kResultOk;
  }
  return QueryOne<IPlugFrame>(this, iid, obj);
}

// Rejects a null view or rect and any non-positive size. Otherwise it records the rect, resizes
// the host window when a callback is set, and returns the view's own onSize result.
tresult PLUGIN_API PlugFrame::resizeView(IPlugView* view, ViewRect* newSize) {
  if (!view || !newSize || newSize->getWidth() <= 0 || newSize->getHeight() <= 0) return kInvalidArgument;
  resizes.push_back(*newSize);
  if (resizeWindow) resizeWindow(newSize->getWidth(), newSize->getHeight());
  return view->onSize(newSize);
}

tresult PLUGIN_API HostContext::queryInterface(const TUID iid, void** obj) {
  if (mRunLoop && FUnknownPrivate::iidEqual(iid, Linux::IRunLoop::iid)) {
    *obj = static_cast<Linux::IRunLoop*>(mRunLoop);
    return kResultOk;
  }
  return QueryOne<IHostApplication>(this, iid, obj);
}

// Each byte is widened to one TChar, so only ASCII names come through unchanged. At most 127
// characters plus the terminator fit String128.
tresult PLUGIN_API HostContext::getName(String128 name) {
  size_t i = 0;
  for (; i < mName.size() && i < 127; ++i) name[i] = static_cast<TChar>(static_cast<unsigned char>(mName[i]));
  name[i] = 0;
  return kResultOk;
}

// This host creates no objects for the plug-in.
tresult PLUGIN_API HostContext::createInstance(TUID, TUID, void** obj) {
  *obj = nullptr;
  return kResultFalse;
}

tresult PLUGIN_API ComponentHandler::queryInterface(const TUID iid, void** obj) {
  return QueryOne<IComponentHandler>(this, iid, obj);
}
// Each call is stored with its thread id so callers can see which thread made it; main.cpp reads
// the 'p' values as parameter output.
tresult PLUGIN_API ComponentHandler::beginEdit(ParamID id) {
  calls.push_back({'b', id, 0.0, std::this_thread::get_id()});
  return kResultOk;
}
tresult PLUGIN_API ComponentHandler::performEdit(ParamID id, ParamValue value) {
  calls.push_back({'p', id, value, std::this_thread::get_id()});
  return kResultOk;
}
tresult PLUGIN_API ComponentHandler::endEdit(ParamID id) {
  calls.push_back({'e', id, 0.0, std::this_thread::get_id()});
  return kResultOk;
}
// The restart flags are stored in value, with id 0.
tresult PLUGIN_API ComponentHandler::restartComponent(int32 flags) {
  calls.push_back({'r', 0, static_cast<double>(flags), std::this_thread::get_id()});
  return kResultOk;
}

tresult PLUGIN_API ParamValueQueue::queryInterface(const TUID iid, void** obj) {
  return QueryOne<IParamValueQueue>(this, iid, obj);
}
tresult PLUGIN_API ParamValueQueue::getPoint(int32 index, int32& offset, ParamValue& value) {
  if (index < 0 || index >= getPointCount()) return kInvalidArgument;
  offset = points[index].first;
  value = points[index].second;
  return kResultOk;
}
// Points are appended in call order, without sorting or merging by offset; index is the new
// point's position.
tresult PLUGIN_API ParamValueQueue::addPoint(int32 offset, ParamValue value, int32& index) {
  index = getPointCount();
  points.emplace_back(offset, value);
  return kResultOk;
}

tresult PLUGIN_API ParameterChanges::queryInterface(const TUID iid, void** obj) {
  return QueryOne<IParameterChanges>(this, iid, obj);
}
// An index out of range gives null.
IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData(int32 index) {
  return index >= 0 && index < getParameterCount() ? queues[index].get() : nullptr;
}
// Reuses an existing queue for the id, so each id has at most one queue, and index reports its
// position.
IParamValueQueue* PLUGIN_API ParameterChanges::addParameterData(const ParamID& id, int32& index) {
  for (size_t i = 0; i < queues.size(); ++i) {
    if (queues[i]->getParameterId() == id) {
      index = static_cast<int32>(i);
      return queues[i].get();
    }
  }
  index = getParameterCount();
  queues.push_back(std::make_unique<ParamValueQueue>(id));
  return queues.back().get();
}
void ParameterChanges::Add(ParamID id, int32 offset, double value) {
  int32 index = 0, point = 0;
  addParameterData(id, index)->addPoint(offset, value, point);
}

tresult PLUGIN_API MemoryStream::queryInterface(const TUID iid, void** obj) { return QueryOne<IBStream>(this, iid, obj); }
// n is the smaller of the request and the bytes left after pos, then capped by maxChunk. For
// example, 10 bytes at pos 8 with a request of 5 reads 2. A pos past the end reads 0 bytes and
// still returns kResultOk.
tresult PLUGIN_API MemoryStream::read(void* buffer, int32 numBytes, int32* numBytesRead) {
  if (numBytes < 0) return kInvalidArgument;
  size_t n = std::min(static_cast<size_t>(numBytes), data.size() - std::min(pos, data.size()));
  if (maxChunk > 0) n = std::min(n, static_cast<size_t>(maxChunk));
  if (n) std::memcpy(buffer, data.data() + pos, n);
  pos += n;
  if (numBytesRead) *numBytesRead = static_cast<int32>(n);
  return kResultOk;
}
tresult PLUGIN_API MemoryStream::write(void* buffer, int32 numBytes, int32* numBytesWritten) {
  if (numBytes < 0) return kInvalidArgument;
  size_t n = static_cast<size_t>(numBytes);
  if (maxChunk > 0) n = std::min(n, static_cast<size_t>(maxChunk));
  // Growing to pos + n means a write after seeking past the end fills the gap with zero bytes.
  if (pos + n > data.size()) data.resize(pos + n);
  if (n) std::memcpy(data.data() + pos, buffer, n);
  pos += n;
  if (numBytesWritten) *numBytesWritten = static_cast<int32>(n);
  return kResultOk;
}
tresult PLUGIN_API MemoryStream::seek(int64 p, int32 mode, int64* result) {
  // Any mode other than set or current counts from the end. Positions past the end are allowed;
  // only negative results are refused.
  int64 base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? static_cast<int64>(pos) : static_cast<int64>(data.size());
  if (base + p < 0) return kInvalidArgument;
  pos = static_cast<size_t>(base + p);
  if (result) *result = static_cast<int64>(pos);
  return kResultOk;
}
tresult PLUGIN_API MemoryStream::tell(int64* p) {
  if (p) *p = static_cast<int64>(pos);
  return kResultOk;
}

// --- Instance ---

std::unique_ptr<Instance> Instance::Create(IPluginFactory* factory, const Options& options, std::string& error,
                                           const TUID* cid) {
  if (!factory) {
    error = "no factory";
    return nullptr;
  }
  std::unique_ptr<Instance> inst(new Instance);
  TUID chosen;
  bool found = false;
  // A given cid is used as is, without checking its category.
  if (cid) {
    std::memcpy(chosen, *cid, sizeof(TUID));
    found = true;
  } else {
    for (const auto& c : ListClasses(factory)) {
      if (c.category == kVstAudioEffectClass) {
        std::memcpy(chosen, c.cid, sizeof(TUID));
        found = true;
        break;
      }
    }
  }
  if (!found) {
    error = "no audio module class";
    return nullptr;
  }
  if (factory->createInstance(chosen, IComponent::iid, reinterpret_cast<void**>(&inst->mComponent)) != kResultOk ||
      !inst->mComponent) {
    error = "createInstance failed";
    inst->mComponent = nullptr;
    return nullptr;
  }
  // The context is owned by the instance. It carries the run loop only when one is offered, so a
  // plug-in asking for IRunLoop otherwise gets kNoInterface.
  inst->mContextStore = std::make_unique<HostContext>(options.hostName, options.offerRunLoop ? &inst->runLoop : nullptr);
  inst->mContext = inst->mContextStore.get();
  // Returning null here destroys the instance, whose destructor terminates and releases the
  // component.
  if (inst->mComponent->initialize(inst->mContext) != kResultOk) {
    error = "initialize failed";
    return nullptr;
  }
  inst->mComponent->queryInterface(IAudioProcessor::iid, reinterpret_cast<void**>(&inst->mProcessor));
  // The controller is queried from the component itself, so a plug-in whose controller is a
  // separate class fails the check below.
  inst->mComponent->queryInterface(IEditController::iid, reinterpret_cast<void**>(&inst->mController));
  inst->mComponent->queryInterface(IUnitInfo::iid, reinterpret_cast<void**>(&inst->mUnits));
  if (!inst->mProcessor || !inst->mController) {
    error = "processor or controller interface missing";
    return nullptr;
  }
  inst->mController->setComponentHandler(&inst->handler);
  return inst;
}

// Order: deactivate, detach the handler, terminate, then release each interface reference obtained
// in Create.
Instance::~Instance() {
  Stop();
  if (mController) mController->setComponentHandler(nullptr);
  if (mComponent) mComponent->terminate();
  if (mUnits) mUnits->release();
  if (mController) mController->release();
  if (mProcessor) mProcessor->release();
  if (mComponent) mComponent->release();
}

std::vector<ParamEntry> Instance::Parameters() const {
  std::vector<ParamEntry> out;
  // Indices whose info cannot be read are skipped, so the result can be shorter than
  // getParameterCount().
  for (int32 i = 0; i < mController->getParameterCount(); ++i) {
    ParamEntry e;
    if (mController->getParameterInfo(i, e.info) != kResultOk) continue;
    e.title = ToUtf8(e.info.title);
    e.units = ToUtf8(e.info.units);
    out.push_back(e);
  }
  return out;
}

std::string Instance::ValueText(ParamID id, double normalized) const {
  String128 text = {};
  // "?" stands for a value the controller cannot format.
  if (mController->getParamStringByValue(id, normalized, text) != kResultOk) return "?";
  return ToUtf8(text);
}

bool Instance::Setup(double sampleRate, int maxBlock, int sampleSize, int channels) {
  // Stopping first lets Setup be called again to reconfigure an active instance.
  Stop();
  SpeakerArrangement in = ArrangementFor(channels), out = ArrangementFor(channels);
  // setBusArrangements must return kResultTrue; a kResultFalse means the plug-in refused the
  // layout.
  if (mProcessor->setBusArrangements(&in, 1, &out, 1) != kResultTrue) return false;
  // Process mode, symbolic sample size, largest block in samples, sample rate.
  ProcessSetup setup{kRealtime, sampleSize, maxBlock, sampleRate};
  if (mProcessor->setupProcessing(setup) != kResultOk) return false;
  if (mComponent->setActive(true) != kResultOk) return false;
  // Set only after setActive succeeds, so Stop undoes exactly what was done. The result of
  // setProcessing is not checked.
  mActive = true;
  mProcessor->setProcessing(true);
  mChannels = channels;
  mSampleSize = sampleSize;
  mSampleRate = sampleRate;
  mSamplePos = 0;
  return true;
}

void Instance::Stop() {
  // mActive makes repeated calls do nothing.
  if (!mActive) return;
  mProcessor->setProcessing(false);
  mComponent->setActive(false);
  mActive = false;
}

// Wraps the caller's channel-pointer arrays as one input and one output bus; a null in or out
// means no bus on that side. The context always marks tempo as valid and marks playing only on
// request.
tresult Instance::Process(void** in, void** out, int nFrames, bool playing, double tempo) {
  AudioBusBuffers inBus, outBus;
  inBus.numChannels = outBus.numChannels = mChannels;
  if (mSampleSize == kSample64) {
    inBus.channelBuffers64 = reinterpret_cast<Sample64**>(in);
    outBus.channelBuffers64 = reinterpret_cast<Sample64**>(out);
  } else {
    inBus.channelBuffers32 = reinterpret_cast<Sample32**>(in);
    outBus.channelBuffers32 = reinterpret_cast<Sample32**>(out);
  }
  ProcessContext ctx{};
  ctx.state = (playing ? ProcessContext::kPlaying : 0) | ProcessContext::kTempoValid;
  ctx.sampleRate = mSampleRate;
  ctx.projectTimeSamples = mSamplePos;
  ctx.tempo = tempo;
  ProcessData data;
  data.processMode = kRealtime;
  data.symbolicSampleSize = mSampleSize;
  data.numSamples = nFrames;
  data.numInputs = in ? 1 : 0;
  data.numOutputs = out ? 1 : 0;
  data.inputs = in ? &inBus : nullptr;
  data.outputs = out ? &outBus : nullptr;
  data.inputParameterChanges = &mInputChanges;
  data.outputParameterChanges = &mOutputChanges;
  data.processContext = &ctx;
  // Cleared before process, so the output queues hold only this block's changes.
  mOutputChanges.Clear();
  const tresult r = mProcessor->process(data);
  // Cleared after process, so changes queued with SetParam apply to exactly one block.
  mInputChanges.Clear();
  mLastOutputs.clear();
  // Flattens every queue into one list; for example, queues with 3 and 1 points give 4 entries.
  for (auto& q : mOutputChanges.queues)
    for (auto& p : q->points) mLastOutputs.push_back({q->getParameterId(), p.first, p.second});
  // The project position advances only while playing; stopped blocks leave it unchanged.
  if (playing && nFrames > 0) mSamplePos += nFrames;
  return r;
}

}  // namespace q5host
