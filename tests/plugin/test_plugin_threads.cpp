// Threads: host automation on the audio thread hands its host and editor
// work to the main thread, and processing, parameter changes, rebuilds and
// the idle loop run side by side (this file also runs under ThreadSanitizer).
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "plugin_fixture.h"

using namespace q5plugin;

namespace {

using Threads = PluginHost;

// The main thread's id, for checking who called the host.
bool AllOnThisThread(const std::vector<q5host::ComponentHandler::Call>& calls) {
  for (const auto& c : calls)
    if (c.thread != std::this_thread::get_id()) return false;
  return true;
}

TEST_F(Threads, AudioThreadMatchIsWrittenBackByTheMainThread) {
  for (bool withRunLoop : {true, false}) {
    SCOPED_TRACE(withRunLoop ? "run loop" : "no run loop");
    Create({.offerRunLoop = withRunLoop});
    runLoop = false;
    ASSERT_TRUE(StartProcessing(48000.0, 480, 2));
    UISet(kRMSMode, kRMSModeAVG);
    std::vector<q5host::OutputChange> sent;
    std::thread audio([&] {
      Stream(2 * 48000, Sine(1000.0, -20.4, 48000.0));
      HostSet(kMatchRMSI, 1);
      HostSet(kEBUChannelConfig, kLoudness5_1);  // a page-shaping change
      Stream(480, Sine(1000.0, -20.4, 48000.0));
      for (int i = 0; i < 10; ++i) {
        Stream(480, Sine(1000.0, -20.4, 48000.0));
        sent.insert(sent.end(), inst->LastOutputs().begin(), inst->LastOutputs().end());
      }
    });
    audio.join();
    EXPECT_NEAR(plug->mRMSGain.Load(), 5.4, 1e-9);
    EXPECT_TRUE(AllOnThisThread(handlerLog));
    EXPECT_TRUE(AllOnThisThread(inst->handler.calls));
    if (withRunLoop) {
      // Waiting for the main thread's idle tick.
      EXPECT_TRUE(plug->mWriteBackPending[kRMSGain]);
      EXPECT_TRUE(plug->mPageUpdatePending);
      inst->handler.calls.clear();
      inst->runLoop.Tick();
      EXPECT_FALSE(plug->mWriteBackPending[kRMSGain]);
      EXPECT_FALSE(plug->mPageUpdatePending);
      // One write-back, bracketed as one edit.
      const auto& calls = inst->handler.calls;
      ASSERT_EQ(calls.size(), 3u);
      EXPECT_EQ(std::string({calls[0].kind, calls[1].kind, calls[2].kind}), "bpe");
      for (const auto& c : calls) EXPECT_EQ(c.id, static_cast<Steinberg::Vst::ParamID>(kRMSGain));
      EXPECT_NEAR(plug->GetParam(kRMSGain)->FromNormalized(calls[1].value), 5.4, 1e-9);
    } else {
      // No main-thread loop: the value left through the processor's output.
      bool found = false;
      for (const auto& o : sent)
        if (o.id == static_cast<Steinberg::Vst::ParamID>(kRMSGain))
          found = std::abs(plug->GetParam(kRMSGain)->FromNormalized(o.value) - 5.4) < 1e-9;
      EXPECT_TRUE(found);
    }
  }
}

TEST_F(Threads, ProcessingChangesRebuildsAndIdleSideBySide) {
  Create({.offerRunLoop = true});
  runLoop = false;
  ASSERT_TRUE(StartProcessing(48000.0, 256, 6));
  UISet(kWriteAutomation, 1);
  std::atomic<bool> stop{false};

  std::thread audio([&] {
    int n = 0;
    while (!stop) {
      // Host automation arrives on this thread, before the block.
      switch (n++ % 8) {
        case 0: HostSet(kType, n % 3); break;
        case 1: HostSet(kMatchEBUI + n % 7, 1); break;
        case 2: HostSet(kMatchEBUI + n % 7, 0); break;
        case 3: HostSet(kDIALWindow, 500.0 + n % 5 * 100.0); break;
        case 4: HostSet(kEBUGain, n % 10 - 5.0); break;
        default: break;
      }
      Stream(256, Sine(997.0, -18.0, 48000.0), {.block = 256, .collect = false});
    }
  });
  std::thread setup([&] {
    while (!stop) {
      {
        // Forces the next set-up call to rebuild, as a new rate would.
        std::lock_guard<std::recursive_mutex> lock(plug->mMutex);
        plug->mBlockSize = -1;
      }
      plug->OnReset();
      std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
  });

  // Main thread: editor-style changes and the idle loop.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  for (int n = 0; std::chrono::steady_clock::now() < end; ++n) {
    switch (n % 6) {
      case 0: UISet(kRMSWindow, 400.0 + n % 7 * 50.0); break;
      case 1: UISet(kRMSMode, n % 3); break;
      case 2: UISet(kMatchRMSI + n % 11, 1), UISet(kMatchRMSI + n % 11, 0); break;
      case 3: UISet(kRMSWFilterMode, n % 7); break;
      case 4: plug->OnParamChange(kCmdToggleGUIScale, EParamSource::kUI, -1); break;
      default: break;
    }
    // Writes the outputs on every tick, whatever the audio thread reached.
    plug->mOutputParamsDue = true;
    inst->runLoop.Tick();
    inst->handler.calls.clear();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  stop = true;
  audio.join();
  setup.join();
  EXPECT_TRUE(plug->mRMSAnalyzer && plug->mEBUAnalyzer && plug->mDIALAnalyzer);
}

// An editor press and the host's change of the same button reaching the
// handler at once on two threads act once. A second match would read the
// measurement the first one reset (a silent peak) and drive the gain to its
// maximum.
TEST_F(Threads, SimultaneousPressesFromEditorAndHostActOnce) {
  ASSERT_TRUE(StartProcessing(48000.0, 480, 2));
  constexpr int kRounds = 20000;
  constexpr int kButton = kMatchRMSPeakMax;
  plug->GetParam(kButton)->Set(1.0);  // both sides deliver a value of 1
  std::atomic<int> go{0}, done{0};
  std::thread audio([&] {
    for (int round = 1; round <= kRounds; ++round) {
      while (go.load() < round) {
      }
      plug->OnParamChange(kButton, EParamSource::kHost, 0);
      done.store(round);
    }
  });
  int acted = 0, twice = 0;
  for (int round = 1; round <= kRounds; ++round) {
    {
      std::lock_guard<std::recursive_mutex> lock(plug->mMutex);
      plug->mRMSAnalyzer->mPeakMax = 0.1;  // -20 dBFS: one match gives +2 dB
    }
    plug->mRMSGain = 0.0;
    plug->mMatchValues[kButton - kMatchRMSI] = 0;
    plug->mUIPressTime[kButton] = 0;
    go.store(round);
    plug->OnParamChange(kButton, EParamSource::kUI, -1);
    while (done.load() < round) {
    }
    const double gain = plug->mRMSGain.Load();
    acted += std::abs(gain - 2.0) < 1e-9;
    twice += gain > 50.0;
  }
  audio.join();
  EXPECT_EQ(twice, 0);
  EXPECT_EQ(acted, kRounds);
}

}  // namespace
