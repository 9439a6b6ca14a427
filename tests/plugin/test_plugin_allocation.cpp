// Memory: processing allocates nothing once set up, and a rebuild whose
// allocation fails leaves a plug-in that passes audio and reports nothing.
#include <atomic>
#include <cmath>
#include <chrono>
#include <thread>
#include <cstdlib>
#include <new>

#include "plugin_fixture.h"
#include "signals.h"

namespace {
std::atomic<long> gAllocations{0};
// > 0: the allocation with this number (counting from 1) fails.
std::atomic<long> gFailAt{0};
// Allocations and frees of the calling thread: the plug-in's own worker
// allocates and frees for the audio thread meanwhile.
thread_local long tAllocations = 0;
thread_local long tFrees = 0;
// Allocations of at least gRingBytes (0: none counted) on every thread but
// the one that counts: the rings the plug-in's worker makes.
std::atomic<size_t> gRingBytes{0};
std::atomic<long> gRings{0};
thread_local bool tCounter = false;

void Release(void* p) {
  if (p) ++tFrees;
  std::free(p);
}

void* Allocate(std::size_t size) {
  ++tAllocations;
  const size_t ringBytes = gRingBytes.load(std::memory_order_relaxed);
  if (ringBytes > 0 && size >= ringBytes && !tCounter) gRings.fetch_add(1, std::memory_order_relaxed);
  const long n = gAllocations.fetch_add(1, std::memory_order_relaxed) + 1;
  if (n == gFailAt.load(std::memory_order_relaxed)) return nullptr;
  return std::malloc(size ? size : 1);
}
}  // namespace

// The replacements pair malloc with free by design; the compiler cannot see
// that both sides are replaced.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }

using namespace q5plugin;

namespace {

class Memory : public PluginHost {
 protected:
  // Processes blocks straight through the host, outside the fixture's
  // bookkeeping, so that only the plug-in can allocate.
  long AllocationsWhileProcessing(int blocks) {
    std::vector<std::vector<float>> in(channelCount, std::vector<float>(512, 0.25f)), out = in;
    std::vector<void*> ins, outs;
    for (int c = 0; c < channelCount; ++c) ins.push_back(in[c].data()), outs.push_back(out[c].data());
    const long before = gAllocations.load();
    for (int b = 0; b < blocks; ++b) inst->Process(ins.data(), outs.data(), 512);
    return gAllocations.load() - before;
  }
};

// Stereo float blocks straight through a processor, outside the host
// object's bookkeeping, so that only the plug-in runs. Holds pointers into
// itself: built in place.
struct DirectStereo {
  DirectStereo(int frames, float left, float right)
      : l(frames, left), r(frames, right), outL(frames), outR(frames) {
    inBus.numChannels = outBus.numChannels = 2;
    inBus.channelBuffers32 = ins;
    outBus.channelBuffers32 = outs;
    data.symbolicSampleSize = Steinberg::Vst::kSample32;
    data.numSamples = frames;
    data.numInputs = data.numOutputs = 1;
    data.inputs = &inBus;
    data.outputs = &outBus;
    data.outputParameterChanges = &outChanges;
  }
  DirectStereo(const DirectStereo&) = delete;
  std::vector<float> l, r, outL, outR;
  float* ins[2] = {l.data(), r.data()};
  float* outs[2] = {outL.data(), outR.data()};
  Steinberg::Vst::AudioBusBuffers inBus, outBus;
  q5host::ParameterChanges outChanges;
  Steinberg::Vst::ProcessData data;
};

// Half a second of stereo blocks straight through the processor (the host
// object may not have finished its set-up); true when every output equals
// its input and no output parameter left the plug-in.
bool PassesAudioUnmeasured(Steinberg::Vst::IAudioProcessor* processor) {
  DirectStereo d(512, 0.25f, -0.125f);
  for (int b = 0; b < 48; ++b) {
    if (processor->process(d.data) != Steinberg::kResultOk) return false;
    if (d.outL != d.l || d.outR != d.r) return false;
    for (const auto& q : d.outChanges.queues)
      if (IsOutputParam(static_cast<int>(q->getParameterId()))) return false;
  }
  return true;
}

TEST_F(Memory, ProcessingAllocatesNothing) {
  // With a run loop the output parameters leave on its ticks, not in process.
  Create({.offerRunLoop = true});
  ASSERT_TRUE(StartProcessing(48000.0, 512, 6));
  UISet(kWriteAutomation, 1);
  UISet(kDAWSync, 1);
  struct Row {
    int type, config, filter;
  };
  for (const Row r : {Row{kAnalyzerRMS, kRMS6Ch, kWFilterBS1770}, Row{kAnalyzerRMS, kRMSStereo, kWFilterLeqM},
                      Row{kAnalyzerEBU, kLoudness5_1, 0}, Row{kAnalyzerDIAL, kLoudness2_0, 0}}) {
    UISet(kType, r.type);
    UISet(r.type == kAnalyzerRMS ? kRMSChannelConfig : r.type == kAnalyzerEBU ? kEBUChannelConfig : kDIALChannelConfig,
          r.config);
    UISet(kRMSWFilterMode, r.filter);
    EXPECT_EQ(AllocationsWhileProcessing(400), 0) << r.type << " " << r.config;
  }
}

// Blocks that carry setting changes, resets and transport starts: the
// processing thread neither allocates nor frees, and a longer DIAL short
// window asked for there arrives from the worker and takes effect.
TEST_F(Memory, ChangesWithTheBlockAllocateNothing) {
  Create({.offerRunLoop = true});
  ASSERT_TRUE(StartProcessing(192000.0, 256, 2));
  UISet(kDAWSync, 1);
  struct Change {
    int idx;
    double value;
  };
  const Change changes[] = {
      {kType, kAnalyzerDIAL},        {kDIALWindow, 60000},         {kDIALWindow, 20},
      {kDIALWindow, 10000},          {kRMSWindow, 10000},          {kRMSMode, kRMSModeAES17},
      {kRMSMode, kRMSModeSUM},       {kRMSWFilterMode, kWFilterLeqM}, {kRMSWFilterMode, kWFilterLeqA},
      {kRMSChannelConfig, kRMS6Ch},  {kType, kAnalyzerEBU},        {kEBUChannelConfig, kLoudness5_1},
      {kReset, 1},                   {kReset, 0},                  {kType, kAnalyzerRMS},
      {kDIALWindow, 99999},
  };
  // Straight through the processor with queues built beforehand, so that
  // only the plug-in's process() is counted.
  using namespace Steinberg::Vst;
  DirectStereo d(256, 0.25f, 0.25f);
  q5host::ParameterChanges none;
  long allocations = 0, frees = 0;
  auto block = [&](bool playing, q5host::ParameterChanges& changes) {
    ProcessContext ctx{};
    ctx.state = (playing ? ProcessContext::kPlaying : 0) | ProcessContext::kTempoValid;
    ctx.sampleRate = 192000.0;
    ctx.tempo = 120.0;
    d.data.inputParameterChanges = &changes;
    d.data.processContext = &ctx;
    const long a = tAllocations, f = tFrees;
    EXPECT_EQ(inst->Processor()->process(d.data), Steinberg::kResultOk);
    allocations += tAllocations - a;
    frees += tFrees - f;
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.idx);
    q5host::ParameterChanges automation;
    automation.Add(static_cast<ParamID>(c.idx), 0, plug->GetParam(c.idx)->ToNormalized(c.value));
    block(true, automation);
    block(false, none);
    block(true, none);  // a transport start with Sync on: a reset
  }
  EXPECT_EQ(allocations, 0);
  EXPECT_EQ(frees, 0);
  // The longest window waits for its buffer (the bound only guards against a
  // worker that never answers, on a loaded machine too), then measures at
  // its length.
  ASSERT_TRUE(plug->mDIALAnalyzer);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (plug->mDIALAnalyzer->ShortWindowSuspended() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    block(true, none);
  }
  EXPECT_FALSE(plug->mDIALAnalyzer->ShortWindowSuspended());
  EXPECT_EQ(plug->mDIALAnalyzer->mShortWindow.mLength, 19199808);  // 99.999 s
  EXPECT_EQ(plug->mDIALAnalyzer->ShortWindowCapacity(), 19199808);
  EXPECT_EQ(allocations, 0);
  EXPECT_EQ(frees, 0);
}

// The Leq(M) "ML" ring holds its window, not the longest one. A longer
// window that host automation asks for in Leq(M) mode, in one jump or step
// by step, comes from the worker while the processing thread neither
// allocates nor frees, and from then on "ML" reads exactly what an instance
// set up with that window reads: with a ring of its length after a jump,
// and with the longer ring that the steps' doublings leave.
TEST_F(Memory, LongerLeqMWindowArrivesAndMeasuresAsIfSetUpWithIt) {
  constexpr double kRate = 48000.0, kLongMs = 8000.0;
  constexpr int32_t kLongSamples = 384000;
  for (const double stepMs : {kLongMs - 600.0, 50.0}) {
    SCOPED_TRACE(stepMs);
    Create({});
    UISet(kRMSWFilterMode, kWFilterLeqM);
    ASSERT_TRUE(StartProcessing(kRate, 256, 2));
    ASSERT_TRUE(plug->mRMSAnalyzer);
    EXPECT_EQ(plug->mRMSAnalyzer->mLeqMShortWindow.mCapacity, 28800) << "600 ms, the default window";

    std::unique_ptr<q5host::Instance> refInst;
    Quelmar5* ref = nullptr;
    CreateHostedPlug(factory, refInst, {}, ref);
    ref->SetParameterValue(kRMSWFilterMode, ref->GetParam(kRMSWFilterMode)->ToNormalized(kWFilterLeqM));
    ref->SetParameterValue(kRMSWindow, ref->GetParam(kRMSWindow)->ToNormalized(kLongMs));
    ASSERT_TRUE(refInst->Setup(kRate, 256, Steinberg::Vst::kSample32, 2));

    using namespace Steinberg::Vst;
    DirectStereo d(256, 0.0f, 0.0f);
    q5host::ParameterChanges none;
    long allocations = 0, frees = 0;
    auto block = [&](IAudioProcessor* processor, q5host::ParameterChanges& changes) {
      d.data.inputParameterChanges = &changes;
      const long a = tAllocations, f = tFrees;
      EXPECT_EQ(processor->process(d.data), Steinberg::kResultOk);
      if (processor == inst->Processor()) allocations += tAllocations - a, frees += tFrees - f;
    };
    for (double ms = 600.0 + stepMs; ms <= kLongMs; ms += stepMs) {
      q5host::ParameterChanges step;
      step.Add(kRMSWindow, 0, plug->GetParam(kRMSWindow)->ToNormalized(ms));
      block(inst->Processor(), step);
    }
    // The bound only guards against a worker that never answers.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (plug->mRMSAnalyzer->LeqMWindowSuspended() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      block(inst->Processor(), none);
    }
    const int32_t capacity = plug->mRMSAnalyzer->mLeqMShortWindow.mCapacity;
    if (stepMs > 1000.0) {
      EXPECT_EQ(capacity, kLongSamples);
    } else {
      EXPECT_GT(capacity, kLongSamples);
    }
    EXPECT_EQ(plug->mRMSAnalyzer->mLeqMShortWindow.mLength, kLongSamples);
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(frees, 0);

    // Both start afresh, then take the same programme past one lap of the ring.
    for (Quelmar5* p : {plug, ref}) {
      p->SetParameterValue(kReset, 1.0);
      p->SetParameterValue(kReset, 0.0);
    }
    q5test::Noise noise(5);
    for (int b = 0; b < 2000; ++b) {
      for (int i = 0; i < 256; ++i) d.l[i] = static_cast<float>(0.3 * noise.Next()), d.r[i] = -0.5f * d.l[i];
      block(inst->Processor(), none);
      block(refInst->Processor(), none);
      if (b % 100 != 99) continue;
      ASSERT_EQ(plug->mRMSAnalyzer->mLeqMShortWindow.mMean, ref->mRMSAnalyzer->mLeqMShortWindow.mMean) << b;
      ASSERT_EQ(plug->mRMSAnalyzer->WindowLevel(), ref->mRMSAnalyzer->WindowLevel()) << b;
      ASSERT_EQ(plug->mRMSAnalyzer->WindowMaxLevel(), ref->mRMSAnalyzer->WindowMaxLevel()) << b;
    }
    EXPECT_GT(plug->mRMSAnalyzer->WindowLevel(), -30.0);
  }
}

// Host automation that raises the Leq(M) window step by step, as fast as
// the host's blocks or as slow as the worker needs to keep up with every
// step (the worst case), costs a handful of rings, not one per step:
// rings grow geometrically up to the longest window. The processing thread
// neither allocates nor frees, and the window ends at its length.
TEST_F(Memory, RisingLeqMWindowCostsAHandfulOfRings) {
  struct Ramp {
    double rate, stepMs;
    bool paced;  // each step waits until the window has its ring
  };
  constexpr double kFromMs = 600.0, kToMs = 10000.0;
  // Doublings from the first ring to the longest, and the last one capped.
  const long bound = static_cast<long>(std::log2(kToMs / kFromMs)) + 2;
  tCounter = true;
  std::vector<Ramp> ramps;
  for (double rate : {48000.0, 192000.0})
    for (double stepMs : {10.0, 1.0})
      for (bool paced : {true, false}) ramps.push_back({rate, stepMs, paced});
  for (const Ramp& ramp : ramps) {
    SCOPED_TRACE(testing::Message() << ramp.rate << " Hz, " << ramp.stepMs << " ms steps"
                                    << (ramp.paced ? ", paced" : ""));
    Create({});
    UISet(kRMSWFilterMode, kWFilterLeqM);
    ASSERT_TRUE(StartProcessing(ramp.rate, 64, 2));
    ASSERT_TRUE(plug->mRMSAnalyzer);
    const RMSAnalyzer& rms = *plug->mRMSAnalyzer;
    ASSERT_EQ(rms.LeqMWindowCapacity(), static_cast<int32_t>(kFromMs * 0.001 * ramp.rate));

    using namespace Steinberg::Vst;
    DirectStereo d(64, 0.25f, -0.25f);
    q5host::ParameterChanges none;
    long allocations = 0, frees = 0;
    auto block = [&](q5host::ParameterChanges& changes) {
      d.data.inputParameterChanges = &changes;
      const long a = tAllocations, f = tFrees;
      EXPECT_EQ(inst->Processor()->process(d.data), Steinberg::kResultOk);
      allocations += tAllocations - a, frees += tFrees - f;
    };
    // The bound only guards against a worker that never answers.
    auto settle = [&] {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
      while (rms.LeqMWindowSuspended() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        block(none);
      }
    };
    gRings = 0;
    gRingBytes = static_cast<size_t>(kFromMs * 0.001 * ramp.rate) * sizeof(double);
    // Ends early once past the bound, where a ring per step would take long.
    for (double ms = kFromMs + ramp.stepMs; ms <= kToMs && gRings <= bound; ms += ramp.stepMs) {
      q5host::ParameterChanges step;
      step.Add(kRMSWindow, 0, plug->GetParam(kRMSWindow)->ToNormalized(ms));
      block(step);
      if (ramp.paced) settle();
    }
    settle();
    gRingBytes = 0;
    EXPECT_LE(gRings, bound) << "rings made for the ramp";
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(frees, 0);
    if (gRings > bound) continue;
    EXPECT_FALSE(rms.LeqMWindowSuspended());
    EXPECT_EQ(rms.mLeqMShortWindow.mLength, static_cast<int32_t>(kToMs * 0.001 * ramp.rate));
  }
  tCounter = false;
}

TEST_F(Memory, FailedRebuildPassesAudioAndReportsNothing) {
  int missing = 0;
  UISet(kWriteAutomation, 1);
  UISet(kType, kAnalyzerEBU);
  // Each round fails one more allocation of a set-up at 44.1 kHz, then sets
  // up at 48 kHz without failing.
  for (long failAt = 1; failAt < 400; ++failAt) {
    const long start = gAllocations.load();
    gFailAt = start + failAt;
    const bool setUp = StartProcessing(44100.0, 512, 2);
    gFailAt = 0;
    const bool hit = gAllocations.load() - start >= failAt;
    if (!hit) {
      EXPECT_TRUE(setUp);
      break;  // every allocation of a set-up has failed once
    }
    if (!plug->mEBUAnalyzer) {
      ++missing;
      // The host may go on processing: the audio passes, nothing is reported.
      EXPECT_TRUE(PassesAudioUnmeasured(inst->Processor())) << failAt;
    }
    // A later set-up builds what is missing.
    ASSERT_TRUE(StartProcessing(48000.0, 512, 2)) << failAt;
    ASSERT_TRUE(plug->mRMSAnalyzer && plug->mEBUAnalyzer && plug->mDIALAnalyzer);
    Stream(24000, Sine(1000.0, -20.0, 48000.0));
    EXPECT_NEAR(Latest(kOutEBUML), -20.0, 0.1 + 1e-9) << failAt;
  }
  EXPECT_GT(missing, 0);  // some failure did hit an analyzer record
}

}  // namespace
