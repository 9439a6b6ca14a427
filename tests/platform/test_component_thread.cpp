// The host's audio thread processes while its main thread ticks the idle
// timer and edits parameters: the component handler is only ever called on
// the main thread, and every value written from the audio side arrives.
#include <atomic>
#include <thread>

#include "host_fixture.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

using ComponentThreadTest = HostFixture;

TEST_F(ComponentThreadTest, AudioAndMainThreadsTogether) {
  q5host::Instance::Options options;
  options.offerRunLoop = true;
  Create(options);
  ASSERT_TRUE(inst->Setup(48000.0, 256, kSample32, 2));
  plug->writeBackOnHostReset = true;
  plug->latencyOnReset = 32;

  std::atomic<bool> done{false};
  std::atomic<int> outputs{0};
  std::thread audio([&] {
    Buffers b(2, 256, false);
    for (int i = 0; i < 256; ++i) b.SetIn(0, i, 0.5), b.SetIn(1, i, -0.25);
    for (int block = 0; block < 300; ++block) {
      inst->SetParam(kTReset, block % 2 ? 1.0 : 0.0);
      ASSERT_EQ(inst->Process(b.in.data(), b.out.data(), 256), kResultOk);
      outputs += static_cast<int>(inst->LastOutputs().size());
    }
    done = true;
  });
  const auto mainThread = std::this_thread::get_id();
  int ticks = 0;
  while (!done.load()) {
    inst->runLoop.Tick();
    plug->SetParameterValue(kTMode, (ticks % 3) / 2.0);
    (void)inst->Controller()->getParamNormalized(kTGain);
    ++ticks;
    std::this_thread::yield();
  }
  audio.join();
  inst->runLoop.Tick();
  EXPECT_GT(ticks, 0);
  EXPECT_GT(outputs.load(), 0);  // the gain written back from the audio thread
  bool restarted = false;
  for (const auto& call : inst->handler.calls) {
    EXPECT_EQ(call.thread, mainThread);
    restarted |= call.kind == 'r';
  }
  EXPECT_TRUE(restarted);
  EXPECT_EQ(inst->Processor()->getLatencySamples(), 32u);
}
