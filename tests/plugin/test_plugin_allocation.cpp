// Memory: processing allocates nothing once set up, and a rebuild whose
// allocation fails leaves a plug-in that passes audio and reports nothing.
#include <atomic>
#include <cstdlib>
#include <new>

#include "plugin_fixture.h"

namespace {
std::atomic<long> gAllocations{0};
// > 0: the allocation with this number (counting from 1) fails.
std::atomic<long> gFailAt{0};

void* Allocate(std::size_t size) {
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
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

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

// Half a second of stereo blocks straight through the processor (the host
// object may not have finished its set-up); true when every output equals
// its input and no output parameter left the plug-in.
bool PassesAudioUnmeasured(Steinberg::Vst::IAudioProcessor* processor) {
  using namespace Steinberg::Vst;
  std::vector<float> l(512, 0.25f), r(512, -0.125f), outL(512), outR(512);
  float* ins[2] = {l.data(), r.data()};
  float* outs[2] = {outL.data(), outR.data()};
  AudioBusBuffers inBus, outBus;
  inBus.numChannels = outBus.numChannels = 2;
  inBus.channelBuffers32 = ins;
  outBus.channelBuffers32 = outs;
  q5host::ParameterChanges outChanges;
  ProcessData data;
  data.symbolicSampleSize = kSample32;
  data.numSamples = 512;
  data.numInputs = data.numOutputs = 1;
  data.inputs = &inBus;
  data.outputs = &outBus;
  data.outputParameterChanges = &outChanges;
  for (int b = 0; b < 48; ++b) {
    if (processor->process(data) != Steinberg::kResultOk) return false;
    if (outL != l || outR != r) return false;
    for (const auto& q : outChanges.queues)
      if (IsOutputParam(static_cast<int>(q->getParameterId()))) return false;
  }
  return true;
}

TEST_F(Memory, ProcessingAllocatesNothing) {
  // With a run loop the output parameters leave on its ticks, not in process.
  Create({.offerRunLoop = true});
  ASSERT_TRUE(Setup(48000.0, 512, 6));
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

TEST_F(Memory, FailedRebuildPassesAudioAndReportsNothing) {
  int missing = 0;
  UISet(kWriteAutomation, 1);
  UISet(kType, kAnalyzerEBU);
  // Each round fails one more allocation of a set-up at 44.1 kHz, then sets
  // up at 48 kHz without failing.
  for (long failAt = 1; failAt < 400; ++failAt) {
    const long start = gAllocations.load();
    gFailAt = start + failAt;
    const bool setUp = Setup(44100.0, 512, 2);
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
    ASSERT_TRUE(Setup(48000.0, 512, 2)) << failAt;
    ASSERT_TRUE(plug->mRMSAnalyzer && plug->mEBUAnalyzer && plug->mDIALAnalyzer);
    Stream(24000, Sine(1000.0, -20.0, 48000.0));
    EXPECT_NEAR(Latest(kOutEBUML), -20.0, 0.1 + 1e-9) << failAt;
  }
  EXPECT_GT(missing, 0);  // some failure did hit an analyzer record
}

}  // namespace
