/*
 * Adapts one IPlugVST3 plug-in to the VST3 interfaces, acting as component, audio processor, edit
 * controller and unit info in a single object whose last release deletes the plug-in. In
 * process(), transport is read, host parameter points are applied, host sample buffers are copied
 * into double scratch buffers in chunks for ProcessBlock, and values the plug-in queued for the
 * host are written out. The host's component handler is called only on the main thread outside
 * process(). Otherwise, parameter values and restart flags are parked in atomics and delivered by
 * the next process call or timer tick. A Linux run-loop timer drives the plug-in's idle work;
 * without one, a sample counter inside process does it. setupProcessing must run before process
 * produces any audio, because the scratch buffers are allocated there.
 */
#include "vst3_component.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>

#include "denormal_scope.h"
#include "iplug_vst3.h"
#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "pluginterfaces/vst/vstspeaker.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Set while this thread is inside process(): nothing reached from there may
// call the host's component handler.
thread_local bool tInProcess = false;

// Saves and restores the previous flag instead of clearing it, so a nested call on the same thread
// leaves the flag set until the outermost scope ends.
struct InProcessScope {
  bool previous;
  InProcessScope() : previous(tInProcess) { tInProcess = true; }
  ~InProcessScope() { tInProcess = previous; }
};

// Runs plug-in code so that no exception crosses the VST3 boundary.
template <class F>
tresult Guarded(F&& f) {
  // A result the lambda returns normally passes through unchanged. Only thrown exceptions are
  // turned into error codes.
  try {
    return f();
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  } catch (...) {
    return kInternalError;
  }
}

// Rejects NaN and both infinities; host-supplied doubles are screened with it before they reach
// the plug-in.
bool IsFinite(double v) { return std::isfinite(v); }

}  // namespace

namespace q5vst3 {

// outChars is the capacity in TChars including the terminator. Example: "é" is C3 A9; the lead
// byte gives cp 0x03 with one extra byte, then (0x03 << 6) | 0x29 = 0xE9.
void Utf8ToUtf16(const char* in, TChar* out, int outChars) {
  // A capacity of zero or less writes nothing, not even a terminator.
  if (outChars <= 0) return;
  int o = 0;
  // A null input is read as an empty string, so out receives only the terminator.
  const auto* p = reinterpret_cast<const unsigned char*>(in ? in : "");
  // One slot is always kept back for the terminator written after the loop.
  while (*p && o < outChars - 1) {
    uint32 cp = 0xFFFD;
    int extra = 0;
    // The lead byte is classified as ASCII or as the start of a 2-, 3- or 4-byte sequence. A stray
    // continuation byte or a byte from F8 up gets extra -1 and becomes one U+FFFD.
    if (*p < 0x80) cp = *p, extra = 0;
    else if ((*p & 0xE0) == 0xC0) cp = *p & 0x1F, extra = 1;
    else if ((*p & 0xF0) == 0xE0) cp = *p & 0x0F, extra = 2;
    else if ((*p & 0xF8) == 0xF0) cp = *p & 0x07, extra = 3;
    else extra = -1;
    // The lead byte is consumed here, before its continuation bytes are read.
    ++p;
    if (extra < 0) {
      cp = 0xFFFD;
    } else {
      for (int i = 0; i < extra; ++i, ++p) {
        // On a bad continuation byte the loop breaks before advancing, so that byte is read again
        // as the next lead. A terminating zero mid-sequence also lands here, and the outer loop
        // then stops on it.
        if ((*p & 0xC0) != 0x80) {
          cp = 0xFFFD;
          break;
        }
        cp = (cp << 6) | (*p & 0x3F);
      }
    }
    // Values above U+10FFFF and encoded surrogate halves are replaced, because neither can be
    // written as valid UTF-16.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    // Example: U+1F600 minus 0x10000 is 0xF600. The high unit is 0xD800 + 0x3D = 0xD83D and the
    // low unit is 0xDC00 + 0x200 = 0xDE00.
    if (cp >= 0x10000) {
      // If only one slot remains before the terminator, the pair is not split; conversion ends
      // here.
      if (o + 2 > outChars - 1) break;
      cp -= 0x10000;
      out[o++] = static_cast<TChar>(0xD800 + (cp >> 10));
      out[o++] = static_cast<TChar>(0xDC00 + (cp & 0x3FF));
    } else {
      out[o++] = static_cast<TChar>(cp);
    }
  }
  // o never passes outChars - 1, so the terminator fits.
  out[o] = 0;
}

// Reads at most maxChars units, stopping early at a zero unit, and encodes each code point as 1 to
// 4 UTF-8 bytes.
std::string Utf16ToUtf8(const TChar* in, int maxChars) {
  std::string s;
  if (!in) return s;
  for (int i = 0; i < maxChars && in[i]; ++i) {
    uint32 cp = static_cast<uint16>(in[i]);
    // A high surrogate is joined only with a low surrogate that also lies within maxChars.
    // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < maxChars && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<uint16>(in[i + 1]) - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    // Example: 0xE9 is below 0x800, so it becomes 0xC0 | 3 = C3 followed by 0x80 | 0x29 = A9.
    if (cp < 0x80) {
      s += static_cast<char>(cp);
    } else if (cp < 0x800) {
      s += static_cast<char>(0xC0 | (cp >> 6));
      s += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      s += static_cast<char>(0xE0 | (cp >> 12));
      s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      s += static_cast<char>(0xF0 | (cp >> 18));
      s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      s += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return s;
}

}  // namespace q5vst3

// The timer object registered with a host run loop. Its lifetime is the
// component's; hosts' references to it are not counted.
class VST3Component::IdleTimer final : public Linux::ITimerHandler {
 public:
  explicit IdleTimer(VST3Component& owner) : mOwner(owner) {}
  // Both answered interfaces return the same pointer. The reference counting below is a no-op, so
  // nothing is added here.
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
    if (FUnknownPrivate::iidEqual(iid, Linux::ITimerHandler::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid)) {
      *obj = static_cast<Linux::ITimerHandler*>(this);
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  uint32 PLUGIN_API addRef() override { return 1; }
  uint32 PLUGIN_API release() override { return 1; }
  // Runs on the host's run-loop thread, forwarding each tick to the owning component.
  void PLUGIN_API onTimer() override { mOwner.OnTimer(); }

 private:
  VST3Component& mOwner;
};

// The constructing thread is recorded as the main thread until initialize records its own. The
// three per-parameter arrays get at least one element, so a plug-in with no parameters still
// allocates. They are sized once here from NParams.
VST3Component::VST3Component(IPlugVST3& plug)
    : mPlug(plug), mMainThread(std::this_thread::get_id()), mTimer(std::make_unique<IdleTimer>(*this)) {
  const int n = plug.NParams();
  mOutValues = std::make_unique<std::atomic<double>[]>(n > 0 ? n : 1);
  mOutDirty = std::make_unique<std::atomic<bool>[]>(n > 0 ? n : 1);
  mHostChanged = std::make_unique<std::atomic<bool>[]>(n > 0 ? n : 1);
  for (int i = 0; i < n; ++i) {
    mOutValues[i].store(0.0);
    mOutDirty[i].store(false);
    mHostChanged[i].store(false);
  }
  const int nCh = plug.NChannelsConnected(::kInput);
  // Example: 1 channel gives mono and 2 gives stereo. 3 channels give one bit per channel, 0b111.
  // 0 channels leave the arrangement at 0.
  mArrangement = nCh == 1 ? SpeakerArr::kMono : nCh == 2 ? SpeakerArr::kStereo : 0;
  if (!mArrangement) {
    for (int i = 0; i < nCh; ++i) mArrangement |= SpeakerArrangement(1) << i;
  }
}

// The timer is unregistered before any run-loop reference is released. terminate nulls these
// pointers, so references it already released are not released again here.
VST3Component::~VST3Component() {
  StopTimer();
  if (mHandler) mHandler->release();
  if (mContextRunLoop) mContextRunLoop->release();
  if (mFrameRunLoop) mFrameRunLoop->release();
}

// Unit 0 is the root. Each distinct non-empty group gets the next index in order of first
// appearance. Example: groups "", "Filter", "Amp", "Filter" give units Root, Filter, Amp and
// parameter units 0, 1, 2, 1.
void VST3Component::BuildUnits() {
  mUnitNames.assign(1, "Root");
  mParamUnits.assign(mPlug.NParams(), kRootUnitId);
  for (int i = 0; i < mPlug.NParams(); ++i) {
    const std::string group = mPlug.GetParam(i)->GetGroup();
    if (group.empty()) continue;
    // The search skips index 0, so a group literally named "Root" gets its own unit instead of
    // joining the root.
    auto it = std::find(mUnitNames.begin() + 1, mUnitNames.end(), group);
    if (it == mUnitNames.end()) it = mUnitNames.insert(mUnitNames.end(), group);
    mParamUnits[i] = static_cast<int>(it - mUnitNames.begin());
  }
}

// --- FUnknown ---

tresult PLUGIN_API VST3Component::queryInterface(const TUID iid, void** obj) {
  // A null out-pointer is refused before any interface is matched.
  if (!obj) return kInvalidArgument;
// Via selects the base subobject first. This makes the casts to FUnknown and IPluginBase, which
// several bases share, unambiguous. Each successful match adds a reference that the caller must
// release.
#define Q5_QUERY(Interface, Via)                                            \
  if (FUnknownPrivate::iidEqual(iid, Interface::iid)) {                     \
    *obj = static_cast<Interface*>(static_cast<Via*>(this));               \
    addRef();                                                               \
    return kResultOk;                                                       \
  }
  Q5_QUERY(FUnknown, IComponent)
  Q5_QUERY(Steinberg::IPluginBase, IComponent)
  Q5_QUERY(IComponent, IComponent)
  Q5_QUERY(IAudioProcessor, IAudioProcessor)
  Q5_QUERY(IEditController, IEditController)
  Q5_QUERY(IUnitInfo, IUnitInfo)
  Q5_QUERY(IProcessContextRequirements, IProcessContextRequirements)
#undef Q5_QUERY
  *obj = nullptr;
  return kNoInterface;
}

uint32 PLUGIN_API VST3Component::addRef() { return ++mRefCount; }

uint32 PLUGIN_API VST3Component::release() {
  // The count is copied to a local because the member no longer exists once the plug-in is
  // deleted.
  const uint32 left = --mRefCount;
  if (left == 0) {
    // The plug-in owns this object; deleting it ends both. Nothing of this
    // object may be touched afterwards.
    IPlugVST3* plug = &mPlug;
    delete plug;
  }
  return left;
}

// --- IPluginBase ---

tresult PLUGIN_API VST3Component::initialize(FUnknown* context) {
  // A second initialize without a terminate in between is refused.
  if (mInitialized) return kResultFalse;
  // The initializing thread becomes the main thread that IsMainThread and CanCallHost compare
  // against.
  mMainThread = std::this_thread::get_id();
  BuildUnits();
  return Guarded([&]() -> tresult {
    std::string hostName;
    if (context) {
      IHostApplication* app = nullptr;
      // The host name is taken only when the context offers IHostApplication, and that reference
      // is released at once. Without it, SetHost receives an empty string.
      if (context->queryInterface(IHostApplication::iid, reinterpret_cast<void**>(&app)) == kResultOk && app) {
        String128 name = {};
        if (app->getName(name) == kResultOk) hostName = q5vst3::Utf16ToUtf8(name, 128);
        app->release();
      }
      Linux::IRunLoop* loop = nullptr;
      // The context's run loop is kept until terminate or destruction and is the first candidate
      // for the idle timer.
      if (context->queryInterface(Linux::IRunLoop::iid, reinterpret_cast<void**>(&loop)) == kResultOk && loop) {
        mContextRunLoop = loop;
        StartTimer(loop);
      }
    }
    mPlug.SetHost(hostName.c_str());
    // This is set only after every earlier step returned; an exception leaves it false, so
    // initialize can be tried again.
    mInitialized = true;
    mPlug.OnParamReset(EParamSource::kReset);
    return kResultOk;
  });
}

// The timer is stopped before its loops are released, and the handler is dropped too. Afterwards,
// initialize is accepted again.
tresult PLUGIN_API VST3Component::terminate() {
  StopTimer();
  if (mContextRunLoop) mContextRunLoop->release(), mContextRunLoop = nullptr;
  if (mFrameRunLoop) mFrameRunLoop->release(), mFrameRunLoop = nullptr;
  if (mHandler) mHandler->release(), mHandler = nullptr;
  mInitialized = false;
  return kResultOk;
}

// --- timer and host calls ---

void VST3Component::StartTimer(Linux::IRunLoop* loop) {
  // Only one registration exists at a time. While the timer is registered with one loop, any later
  // loop is ignored. A failed registration leaves mTimerActive false, so process keeps driving
  // idle work.
  if (mTimerLoop || !loop) return;
  if (loop->registerTimer(mTimer.get(), static_cast<Linux::TimerInterval>(IPlugVST3::kIdleIntervalMs)) == kResultOk) {
    mTimerLoop = loop;
    mTimerActive.store(true);
  }
}

// Does nothing when the timer is not registered.
void VST3Component::StopTimer() {
  if (!mTimerLoop) return;
  mTimerLoop->unregisterTimer(mTimer.get());
  mTimerLoop = nullptr;
  mTimerActive.store(false);
}

// An earlier frame's loop is dropped first, and the timer is stopped only if it ran on that loop.
// A null frame just detaches. If the timer already runs on the context loop, the new frame's loop
// is kept but not used.
void VST3Component::SetPlugFrame(IPlugFrame* frame) {
  if (mFrameRunLoop) {
    if (mTimerLoop == mFrameRunLoop) StopTimer();
    mFrameRunLoop->release();
    mFrameRunLoop = nullptr;
  }
  if (!frame) return;
  Linux::IRunLoop* loop = nullptr;
  if (frame->queryInterface(Linux::IRunLoop::iid, reinterpret_cast<void**>(&loop)) == kResultOk && loop) {
    mFrameRunLoop = loop;
    StartTimer(loop);
  }
}

void VST3Component::OnTimer() {
  // Restart flags parked since the last tick are delivered first, because this runs on the main
  // thread where the handler may be called.
  FlushPendingRestart();
  try {
    ShowHostChanges();
    mPlug.OnIdle();
  } catch (...) {
    // An idle failure must not unwind into the host's run loop.
  }
}

void VST3Component::ShowHostChanges() {
  for (int i = 0; i < mPlug.NParams(); ++i) {
    // The relaxed load cheaply skips clean entries. The acquiring exchange clears the flag and
    // pairs with the release store that set it. Because the flag is cleared before the value is
    // read, a change that arrives meanwhile sets it again and is shown on the next tick.
    if (!mHostChanged[i].load(std::memory_order_relaxed)) continue;
    if (!mHostChanged[i].exchange(false, std::memory_order_acquire)) continue;
    mPlug.SendParameterValueFromDelegate(i, mPlug.GetParam(i)->GetNormalized(), true);
  }
}

// The handler pointer belongs to the main thread: look at it only there.
bool VST3Component::CanCallHost() const { return !tInProcess && IsMainThread() && mHandler; }

void VST3Component::InformHostOfParamChange(int paramIdx, double normalized) {
  // Out-of-range indices and non-finite values are dropped.
  if (paramIdx < 0 || paramIdx >= mPlug.NParams() || !IsFinite(normalized)) return;
  if (CanCallHost()) {
    mHandler->performEdit(static_cast<ParamID>(paramIdx), normalized);
    return;
  }
  // Parked values overwrite each other, so only the latest value per parameter reaches the host.
  // The value is stored before the releasing flag, so the reader in WriteOutputChanges sees it.
  mOutValues[paramIdx].store(normalized, std::memory_order_relaxed);
  mOutDirty[paramIdx].store(true, std::memory_order_release);
}

void VST3Component::BeginEdit(int paramIdx) {
  // Unlike values, begin and end gestures are not parked; they are dropped when the host cannot be
  // called.
  if (paramIdx >= 0 && paramIdx < mPlug.NParams() && CanCallHost()) mHandler->beginEdit(static_cast<ParamID>(paramIdx));
}

void VST3Component::EndEdit(int paramIdx) {
  if (paramIdx >= 0 && paramIdx < mPlug.NParams() && CanCallHost()) mHandler->endEdit(static_cast<ParamID>(paramIdx));
}

void VST3Component::RequestRestart(int32 flags) {
  if (CanCallHost()) {
    // A direct call also takes any parked flags, so nothing queued earlier is lost.
    mHandler->restartComponent(flags | mPendingRestart.exchange(0));
    return;
  }
  // Example: requests with 0x1 and then 0x4 are merged to 0x5 and delivered once by the next
  // successful flush.
  mPendingRestart.fetch_or(flags);
}

void VST3Component::FlushPendingRestart() {
  if (!CanCallHost()) return;
  // The flags are cleared before the host is called, so flags raised during that call wait for the
  // next flush.
  const int32 flags = mPendingRestart.exchange(0);
  if (flags) mHandler->restartComponent(flags);
}

// --- IComponent ---

tresult PLUGIN_API VST3Component::getControllerClassId(TUID classId) { return kResultFalse; }

tresult PLUGIN_API VST3Component::setIoMode(IoMode mode) { return kResultOk; }

int32 PLUGIN_API VST3Component::getBusCount(MediaType type, BusDirection dir) {
  // One audio bus in each direction and no event buses, whatever dir is.
  return type == kAudio ? 1 : 0;
}

tresult PLUGIN_API VST3Component::getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) {
  if (type != kAudio || index != 0 || (dir != Vst::kInput && dir != Vst::kOutput)) return kInvalidArgument;
  bus.mediaType = kAudio;
  bus.direction = dir;
  // The channel count is the plug-in's connected count for that direction, and the name is cut to
  // fit the 128-TChar field.
  bus.channelCount = mPlug.NChannelsConnected(dir == Vst::kInput ? ERoute::kInput : ERoute::kOutput);
  q5vst3::Utf8ToUtf16(dir == Vst::kInput ? "Input" : "Output", bus.name, 128);
  bus.busType = kMain;
  bus.flags = BusInfo::kDefaultActive;
  return kResultOk;
}

tresult PLUGIN_API VST3Component::getRoutingInfo(RoutingInfo&, RoutingInfo&) { return kNotImplemented; }

tresult PLUGIN_API VST3Component::activateBus(MediaType type, BusDirection dir, int32 index, TBool) {
  // The single audio bus accepts any state; nothing changes.
  return type == kAudio && index == 0 ? kResultOk : kInvalidArgument;
}

tresult PLUGIN_API VST3Component::setActive(TBool state) {
  // Pending restarts are delivered only if this runs on the main thread with a handler present.
  FlushPendingRestart();
  return Guarded([&]() -> tresult {
    mPlug.OnActivate(state != 0);
    return kResultOk;
  });
}

// The whole state is written even when the stream takes fewer bytes per call. Example: 10000 bytes
// written 4096 at a time take three calls, of 4096, 4096 and 1808 bytes. An error or a zero-byte
// write fails rather than looping forever.
tresult PLUGIN_API VST3Component::getState(IBStream* stream) {
  if (!stream) return kInvalidArgument;
  return Guarded([&]() -> tresult {
    IByteChunk chunk;
    if (!mPlug.SerializeState(chunk)) return kResultFalse;
    const uint8_t* data = chunk.GetData();
    int left = chunk.Size();
    while (left > 0) {
      int32 written = 0;
      if (stream->write(const_cast<uint8_t*>(data), left, &written) != kResultOk || written <= 0) return kResultFalse;
      data += written;
      left -= written;
    }
    return kResultOk;
  });
}

// Reads 64 KiB pieces until an error or an empty read. Bytes from a final read that reports an
// error are still kept. A total above kMaxStateBytes is refused before the bytes are appended, and
// an empty stream is refused.
tresult PLUGIN_API VST3Component::setState(IBStream* stream) {
  if (!stream) return kInvalidArgument;
  return Guarded([&]() -> tresult {
    IByteChunk chunk;
    uint8_t buffer[65536];
    for (;;) {
      int32 got = 0;
      const tresult r = stream->read(buffer, sizeof buffer, &got);
      if (got > 0) {
        if (chunk.Size() + static_cast<int64_t>(got) > kMaxStateBytes) return kResultFalse;
        chunk.PutBytes(buffer, got);
      }
      if (r != kResultOk || got <= 0) break;
    }
    if (chunk.Size() == 0) return kResultFalse;
    // Parsing starts at position 0, and a result below 1 counts as failure.
    return mPlug.UnserializeState(chunk, 0) >= 1 ? kResultOk : kResultFalse;
  });
}

// --- IAudioProcessor ---

tresult PLUGIN_API VST3Component::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                     SpeakerArrangement* outputs, int32 numOuts) {
  // Exactly one bus each way, equal channel counts and a layout the plug-in accepts. Any other
  // request is refused and the current arrangement is kept.
  if (numIns != 1 || numOuts != 1 || !inputs || !outputs) return kResultFalse;
  const int nIn = SpeakerArr::getChannelCount(inputs[0]);
  const int nOut = SpeakerArr::getChannelCount(outputs[0]);
  // Channels are used by position, so any arrangement with a legal count
  // is fine.
  if (nIn != nOut || !mPlug.IsLegalIO(nIn, nOut)) return kResultFalse;
  mArrangement = inputs[0];
  // The channel counts are published atomically for the plug-in to read.
  mPlug.mProcChannels[ERoute::kInput].store(nIn);
  mPlug.mProcChannels[ERoute::kOutput].store(nOut);
  return kResultTrue;
}

tresult PLUGIN_API VST3Component::getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) {
  if (index != 0 || (dir != Vst::kInput && dir != Vst::kOutput)) return kInvalidArgument;
  // The one stored arrangement is reported for both input and output.
  arr = mArrangement;
  return kResultOk;
}

tresult PLUGIN_API VST3Component::canProcessSampleSize(int32 size) {
  // Both widths are accepted because process converts either one to double.
  return size == kSample32 || size == kSample64 ? kResultTrue : kResultFalse;
}

uint32 PLUGIN_API VST3Component::getLatencySamples() { return static_cast<uint32>(mPlug.GetLatency()); }

uint32 PLUGIN_API VST3Component::getTailSamples() { return 0; }

// One contiguous vector per direction holds kMaxChannels slices of capacity samples each, with
// channel c starting at c * capacity. The swap frees the old storage when the locals go out of
// scope. Pointers and capacity are replaced together.
void VST3Component::AllocateBuffers(int capacity) {
  constexpr int kCh = IPlugProcessor::kMaxChannels;
  std::vector<double> in(static_cast<size_t>(capacity) * kCh), out(static_cast<size_t>(capacity) * kCh);
  mInStore.swap(in);
  mOutStore.swap(out);
  for (int c = 0; c < kCh; ++c) {
    mInPtrs[c] = mInStore.data() + static_cast<size_t>(c) * capacity;
    mOutPtrs[c] = mOutStore.data() + static_cast<size_t>(c) * capacity;
  }
  mCapacity = capacity;
}

tresult PLUGIN_API VST3Component::setupProcessing(ProcessSetup& setup) {
  const double rate = setup.sampleRate;
  // The sample rate, block size and sample width are all checked before anything is allocated or
  // changed.
  if (!IsFinite(rate) || rate < kMinSampleRate || rate > kMaxSampleRate) return kInvalidArgument;
  if (setup.maxSamplesPerBlock < 1) return kInvalidArgument;
  if (setup.symbolicSampleSize != kSample32 && setup.symbolicSampleSize != kSample64) return kInvalidArgument;
  return Guarded([&]() -> tresult {
    // Example: a host maximum of 16384 gives capacity 8192, so process splits such blocks in two.
    // The plug-in is still told the host's uncapped maximum.
    AllocateBuffers(std::min<int>(setup.maxSamplesPerBlock, kMaxInternalBlock));
    mPlug.mProcSampleRate.store(rate);
    mPlug.mProcBlockSize.store(setup.maxSamplesPerBlock);
    // The idle sample counter restarts with the new rate, and OnReset runs after the rate and
    // block size are stored.
    mIdleSamples = 0.0;
    mPlug.OnReset();
    return kResultOk;
  });
}

tresult PLUGIN_API VST3Component::setProcessing(TBool) {
  // Processing state changes are used only as a chance to deliver parked restarts.
  FlushPendingRestart();
  return kResultOk;
}

// A null context resets every field to its defaults. Tempo and musical position are trusted only
// when flagged valid and finite, falling back to -1 and 0. The time signature keeps its previous
// value when not flagged. The sample position is always copied.
void VST3Component::ReadTimeInfo(const ProcessContext* ctx) {
  ITimeInfo& t = mPlug.mProcTimeInfo;
  if (!ctx) {
    t = ITimeInfo();  // tempo -1: the host tells nothing about its transport
    return;
  }
  t.mTempo = (ctx->state & ProcessContext::kTempoValid) && IsFinite(ctx->tempo) ? ctx->tempo : -1.0;
  t.mTransportIsRunning = (ctx->state & ProcessContext::kPlaying) != 0;
  t.mTransportLoopEnabled = (ctx->state & ProcessContext::kCycleActive) != 0;
  t.mSamplePos = static_cast<double>(ctx->projectTimeSamples);
  t.mPPQPos = (ctx->state & ProcessContext::kProjectTimeMusicValid) && IsFinite(ctx->projectTimeMusic)
                  ? ctx->projectTimeMusic : 0.0;
  if (ctx->state & ProcessContext::kTimeSigValid) {
    t.mNumerator = ctx->timeSigNumerator;
    t.mDenominator = ctx->timeSigDenominator;
  }
}

void VST3Component::ApplyInputChanges(IParameterChanges* changes) {
  if (!changes) return;
  const int32 nQueues = changes->getParameterCount();
  for (int32 q = 0; q < nQueues; ++q) {
    IParamValueQueue* queue = changes->getParameterData(q);
    if (!queue) continue;
    const ParamID id = queue->getParameterId();
    const int32 nPoints = queue->getPointCount();
    if (id == static_cast<ParamID>(IPlugVST3::kBypassParamID)) {
      // The bypass queue is scanned backwards, and its last valid point decides the state for the
      // whole block. Example: points 0.0 and then 1.0 make the block bypassed.
      for (int32 p = nPoints - 1; p >= 0; --p) {
        int32 offset = 0;
        ParamValue v = 0.0;
        if (queue->getPoint(p, offset, v) == kResultOk && IsFinite(v)) {
          mPlug.mProcBypassed.store(v >= 0.5);
          break;
        }
      }
      continue;
    }
    // Only the plug-in's own parameters; anything else (command codes
    // included) is ignored.
    if (id >= static_cast<ParamID>(mPlug.NParams())) continue;
    IParam* param = mPlug.GetParam(static_cast<int>(id));
    // Every valid point is applied in order with its sample offset. All of them are applied before
    // audio runs, so the block is processed at the value of the last point.
    for (int32 p = 0; p < nPoints; ++p) {
      int32 offset = 0;
      ParamValue v = 0.0;
      if (queue->getPoint(p, offset, v) != kResultOk || !IsFinite(v)) continue;
      param->SetNormalized(v);
      mPlug.OnParamChange(static_cast<int>(id), EParamSource::kHost, offset);
      // The editor belongs to the main thread: its next tick shows the value
      // (a flag only: nothing here may allocate or wait).
      mHostChanged[id].store(true, std::memory_order_release);
    }
  }
}

namespace {
// These return the channel pointer array of the matching width; process passes them in as function
// pointers.
Sample32** Buffers32(AudioBusBuffers& b) { return b.channelBuffers32; }
Sample64** Buffers64(AudioBusBuffers& b) { return b.channelBuffers64; }
}  // namespace

// Nothing happens for an empty block or before setupProcessing sets a capacity. Missing buses
// count as zero channels, and host channel counts are clamped to kMaxChannels. Example: with
// capacity 512, 1200 frames run as pieces of 512, 512 and 176.
template <class Sample>
void VST3Component::ProcessAudio(ProcessData& data, Sample** (*in)(AudioBusBuffers&),
                                 Sample** (*out)(AudioBusBuffers&)) {
  const int nFrames = data.numSamples;
  if (nFrames <= 0 || mCapacity <= 0) return;
  Sample** inBufs = data.numInputs > 0 && data.inputs ? in(data.inputs[0]) : nullptr;
  Sample** outBufs = data.numOutputs > 0 && data.outputs ? out(data.outputs[0]) : nullptr;
  const int nIn = inBufs ? std::clamp<int>(data.inputs[0].numChannels, 0, IPlugProcessor::kMaxChannels) : 0;
  const int nOut = outBufs ? std::clamp<int>(data.outputs[0].numChannels, 0, IPlugProcessor::kMaxChannels) : 0;
  // Bypass is read once per call, so a change takes effect from the next call.
  const bool bypassed = mPlug.GetBypassed();

  for (int start = 0; start < nFrames; start += mCapacity) {
    const int n = std::min(mCapacity, nFrames - start);
    // All kMaxChannels scratch inputs are filled, with zeros beyond the host's channels, so the
    // plug-in never reads stale samples.
    for (int c = 0; c < IPlugProcessor::kMaxChannels; ++c) {
      const Sample* src = c < nIn ? inBufs[c] : nullptr;
      double* dst = mInPtrs[c];
      if (src) {
        for (int i = 0; i < n; ++i) dst[i] = static_cast<double>(src[start + i]);
      } else {
        std::fill(dst, dst + n, 0.0);
      }
      // Outputs start as the inputs: channels the plug-in leaves alone pass
      // through, which is also what an in-place host would show.
      std::copy(dst, dst + n, mOutPtrs[c]);
    }
    // When bypassed, the copied inputs leave unchanged as the outputs.
    if (!bypassed) mPlug.ProcessBlock(mInPtrs, mOutPtrs, n);
    for (int c = 0; c < nOut; ++c) {
      Sample* dst = outBufs[c];
      // Host output channels with null pointers are skipped.
      if (!dst) continue;
      const double* src = mOutPtrs[c];
      for (int i = 0; i < n; ++i) dst[start + i] = static_cast<Sample>(src[i]);
    }
  }
  // The silence flags are cleared because the content of the output is not tracked.
  if (outBufs) data.outputs[0].silenceFlags = 0;
}

// Runs only while no run-loop timer is registered. Example: with a 960-sample period and 512-frame
// blocks, the second block reaches 1024, calls OnIdle and keeps 64. A 3000-frame block calls
// OnIdle once and keeps 120.
void VST3Component::RunAudioSideIdle(int nFrames) {
  if (mTimerActive.load() || nFrames <= 0) return;
  mIdleSamples += nFrames;
  const double period = mPlug.GetSampleRate() * IPlugVST3::kIdleIntervalMs * 0.001;
  if (mIdleSamples < period) return;
  mIdleSamples = std::fmod(mIdleSamples, period);
  mPlug.OnIdle();
}

// Each parked parameter goes out as one point at offset 0 carrying its latest value. The
// clean-skip and clearing follow the same pattern as ShowHostChanges.
void VST3Component::WriteOutputChanges(IParameterChanges* changes) {
  if (!changes) return;
  for (int i = 0; i < mPlug.NParams(); ++i) {
    if (!mOutDirty[i].load(std::memory_order_relaxed)) continue;
    if (!mOutDirty[i].exchange(false, std::memory_order_acquire)) continue;
    int32 queueIndex = 0;
    IParamValueQueue* queue = changes->addParameterData(static_cast<ParamID>(i), queueIndex);
    if (!queue) continue;
    int32 pointIndex = 0;
    queue->addPoint(0, mOutValues[i].load(std::memory_order_relaxed), pointIndex);
  }
}

tresult PLUGIN_API VST3Component::process(ProcessData& data) {
  // Marks the thread so CanCallHost is false throughout, which routes handler calls into the
  // parked atomics.
  InProcessScope scope;
  const DenormalFlushScope flush;
  return Guarded([&]() -> tresult {
    if (data.numSamples < 0) return kInvalidArgument;
    // Output changes are written last, so values the plug-in parks during ProcessBlock or OnIdle
    // leave in this same call. Parameter changes are applied before an unknown sample size is
    // refused.
    ReadTimeInfo(data.processContext);
    ApplyInputChanges(data.inputParameterChanges);
    if (data.symbolicSampleSize == kSample64) ProcessAudio<Sample64>(data, Buffers64, Buffers64);
    else if (data.symbolicSampleSize == kSample32) ProcessAudio<Sample32>(data, Buffers32, Buffers32);
    else return kInvalidArgument;
    RunAudioSideIdle(data.numSamples);
    WriteOutputChanges(data.outputParameterChanges);
    return kResultOk;
  });
}

uint32 PLUGIN_API VST3Component::getProcessContextRequirements() {
  // Asks for tempo and transport state, the fields ReadTimeInfo reads.
  return IProcessContextRequirements::kNeedTempo | IProcessContextRequirements::kNeedTransportState;
}

// --- IEditController ---

tresult PLUGIN_API VST3Component::setComponentState(IBStream*) {
  // Processor and controller are one object: setState has applied it.
  return kResultOk;
}

// One extra parameter for bypass. Bypass is listed at index 0, so the plug-in's parameter i
// appears at index i + 1 with id i.
int32 PLUGIN_API VST3Component::getParameterCount() { return mPlug.NParams() + 1; }

tresult PLUGIN_API VST3Component::getParameterInfo(int32 index, ParameterInfo& info) {
  // Index NParams is valid and is the plug-in's last parameter. Units are rebuilt if the parameter
  // count no longer matches them.
  if (index < 0 || index > mPlug.NParams()) return kInvalidArgument;
  if (mParamUnits.size() != static_cast<size_t>(mPlug.NParams())) BuildUnits();
  info = ParameterInfo();
  if (index == 0) {
    info.id = IPlugVST3::kBypassParamID;
    q5vst3::Utf8ToUtf16("Bypass", info.title, 128);
    q5vst3::Utf8ToUtf16("Bypass", info.shortTitle, 128);
    info.stepCount = 1;
    info.defaultNormalizedValue = 0.0;
    info.unitId = kRootUnitId;
    // Bypass is a two-state list flagged kIsBypass.
    info.flags = ParameterInfo::kCanAutomate | ParameterInfo::kIsBypass | ParameterInfo::kIsList;
    return kResultOk;
  }
  const int idx = index - 1;
  const IParam* p = mPlug.GetParam(idx);
  info.id = static_cast<ParamID>(idx);
  q5vst3::Utf8ToUtf16(p->GetName(), info.title, 128);
  q5vst3::Utf8ToUtf16(p->GetName(), info.shortTitle, 128);
  q5vst3::Utf8ToUtf16(p->GetLabelText(), info.units, 128);
  info.stepCount = p->GetNumSteps();
  info.defaultNormalizedValue = p->GetDefault(true);
  info.unitId = mParamUnits[idx];
  info.flags = 0;
  if (p->GetCanAutomate()) info.flags |= ParameterInfo::kCanAutomate;
  // Enum and bool parameters are reported as lists. The step count and the normalized default come
  // from the plug-in.
  if (p->Type() == IParam::kTypeEnum || p->Type() == IParam::kTypeBool) info.flags |= ParameterInfo::kIsList;
  return kResultOk;
}

tresult PLUGIN_API VST3Component::getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string) {
  if (!string || !IsFinite(valueNormalized)) return kInvalidArgument;
  if (id == static_cast<ParamID>(IPlugVST3::kBypassParamID)) {
    // Bypass text is "on" from 0.5 up and "off" below.
    q5vst3::Utf8ToUtf16(valueNormalized >= 0.5 ? "on" : "off", string, 128);
    return kResultOk;
  }
  // An id outside the plug-in's range is passed as -1, and a null result is refused.
  const IParam* p = mPlug.GetParam(id < static_cast<ParamID>(mPlug.NParams()) ? static_cast<int>(id) : -1);
  if (!p) return kInvalidArgument;
  std::string text;
  p->GetDisplay(valueNormalized, true, text);
  q5vst3::Utf8ToUtf16(text.c_str(), string, 128);
  return kResultOk;
}

tresult PLUGIN_API VST3Component::getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized) {
  if (!string) return kInvalidArgument;
  const std::string text = q5vst3::Utf16ToUtf8(string, 128);
  if (id == static_cast<ParamID>(IPlugVST3::kBypassParamID)) {
    // Only the exact lowercase "on" and "off" are understood for bypass.
    if (text == "on") valueNormalized = 1.0;
    else if (text == "off") valueNormalized = 0.0;
    else return kResultFalse;
    return kResultOk;
  }
  const IParam* p = mPlug.GetParam(id < static_cast<ParamID>(mPlug.NParams()) ? static_cast<int>(id) : -1);
  if (!p) return kInvalidArgument;
  // A text that gives no usable value is refused; the host keeps its value.
  const double plain = p->StringToValue(text.c_str());
  if (!IsFinite(plain)) return kResultFalse;
  valueNormalized = p->ToNormalized(plain);
  return kResultOk;
}

ParamValue PLUGIN_API VST3Component::normalizedParamToPlain(ParamID id, ParamValue valueNormalized) {
  const IParam* p = mPlug.GetParam(id < static_cast<ParamID>(mPlug.NParams()) ? static_cast<int>(id) : -1);
  // Unknown ids pass the value through unchanged, and a non-finite value becomes 0.
  if (!p) return IsFinite(valueNormalized) ? valueNormalized : 0.0;
  return p->FromNormalized(valueNormalized);
}

ParamValue PLUGIN_API VST3Component::plainParamToNormalized(ParamID id, ParamValue plainValue) {
  const IParam* p = mPlug.GetParam(id < static_cast<ParamID>(mPlug.NParams()) ? static_cast<int>(id) : -1);
  // Unknown ids are clamped to 0..1, for example 1.7 becomes 1.0, and a non-finite value becomes
  // 0.
  if (!p) return IsFinite(plainValue) ? std::clamp(plainValue, 0.0, 1.0) : 0.0;
  return p->ToNormalized(plainValue);
}

ParamValue PLUGIN_API VST3Component::getParamNormalized(ParamID id) {
  // Bypass reports 1.0 or 0.0 from the plug-in's bypass state.
  if (id == static_cast<ParamID>(IPlugVST3::kBypassParamID)) return mPlug.GetBypassed() ? 1.0 : 0.0;
  const IParam* p = mPlug.GetParam(id < static_cast<ParamID>(mPlug.NParams()) ? static_cast<int>(id) : -1);
  return p ? p->GetNormalized() : 0.0;
}

tresult PLUGIN_API VST3Component::setParamNormalized(ParamID id, ParamValue value) {
  if (!IsFinite(value)) return kInvalidArgument;
  if (id == static_cast<ParamID>(IPlugVST3::kBypassParamID)) {
    // Bypass is stored in the same atomic that a bypass point in process writes.
    mPlug.mProcBypassed.store(value >= 0.5);
    return kResultOk;
  }
  IParam* p = mPlug.GetParam(id < static_cast<ParamID>(mPlug.NParams()) ? static_cast<int>(id) : -1);
  if (!p) return kInvalidArgument;
  // The controller copy only: the processor learns changes through process.
  p->SetNormalized(value);
  // The editor shows the new value on the next main-thread tick.
  mHostChanged[id].store(true, std::memory_order_release);
  return kResultOk;
}

tresult PLUGIN_API VST3Component::setComponentHandler(IComponentHandler* handler) {
  // Setting the same handler again changes nothing. A null handler clears it, after which values
  // are parked instead of sent.
  if (handler == mHandler) return kResultOk;
  if (handler) handler->addRef();
  if (mHandler) mHandler->release();
  mHandler = handler;
  return kResultOk;
}

IPlugView* PLUGIN_API VST3Component::createView(FIDString name) {
  // Only the editor view type is served, and only if the plug-in has a UI; a failure while
  // creating the view returns null.
  if (!name || std::strcmp(name, ViewType::kEditor) != 0 || !mPlug.GetConfig().plugHasUI) return nullptr;
  try {
    return mPlug.CreateView();
  } catch (...) {
    return nullptr;
  }
}

// --- IUnitInfo ---

int32 PLUGIN_API VST3Component::getUnitCount() {
  // Units are built on demand if the host asks before initialize.
  if (mUnitNames.empty()) BuildUnits();
  return static_cast<int32>(mUnitNames.size());
}

tresult PLUGIN_API VST3Component::getUnitInfo(int32 unitIndex, UnitInfo& info) {
  if (mUnitNames.empty()) BuildUnits();
  if (unitIndex < 0 || unitIndex >= static_cast<int32>(mUnitNames.size())) return kInvalidArgument;
  // Unit ids are indices into mUnitNames, and every non-root unit is a direct child of the root.
  info.id = unitIndex;
  info.parentUnitId = unitIndex == 0 ? kNoParentUnitId : kRootUnitId;
  q5vst3::Utf8ToUtf16(mUnitNames[unitIndex].c_str(), info.name, 128);
  info.programListId = kNoProgramListId;
  return kResultOk;
}

// No program lists exist, so the program queries below refuse or report nothing.
int32 PLUGIN_API VST3Component::getProgramListCount() { return 0; }
tresult PLUGIN_API VST3Component::getProgramListInfo(int32, ProgramListInfo&) { return kInvalidArgument; }
tresult PLUGIN_API VST3Component::getProgramName(ProgramListID, int32, String128) { return kInvalidArgument; }
tresult PLUGIN_API VST3Component::getProgramInfo(ProgramListID, int32, Vst::CString, String128) { return kInvalidArgument; }
tresult PLUGIN_API VST3Component::hasProgramPitchNames(ProgramListID, int32) { return kResultFalse; }
tresult PLUGIN_API VST3Component::getProgramPitchName(ProgramListID, int32, int16, String128) { return kResultFalse; }
UnitID PLUGIN_API VST3Component::getSelectedUnit() { return kRootUnitId; }
tresult PLUGIN_API VST3Component::selectUnit(UnitID) { return kResultOk; }
// Every bus and channel maps to the root unit.
tresult PLUGIN_API VST3Component::getUnitByBus(MediaType, BusDirection, int32, int32, UnitID& unitId) {
  unitId = kRootUnitId;
  return kResultOk;
}
tresult PLUGIN_API VST3Component::setUnitProgramData(int32, int32, IBStream*) { return kNotImplemented; }
