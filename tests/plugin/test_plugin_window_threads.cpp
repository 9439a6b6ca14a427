// The DIAL short window's buffers change hands between the audio thread, the
// plug-in's worker and the threads that change settings or restore state,
// without any of them waiting on an allocation (this file also runs under
// ThreadSanitizer).
#include <atomic>
#include <chrono>
#include <thread>

#include "buffer_exchange.h"
#include "plugin_fixture.h"

using namespace q5plugin;

namespace {

TEST(BufferExchangeTest, LatestRequestIsMadeAndRetiredBuffersAreFreed) {
  BufferExchange exchange;
  EXPECT_EQ(exchange.TakeReady(), nullptr);
  exchange.Request(1000);
  exchange.Request(3000);  // replaces the first while it may still wait
  BufferExchange::Buffer* made = nullptr;
  for (int i = 0; i < 5000 && !made; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    made = exchange.TakeReady();
    // A buffer for the first request may come before the second is seen.
    if (made && made->capacity != 3000) exchange.Retire(made), made = nullptr;
  }
  ASSERT_NE(made, nullptr);
  ASSERT_NE(made->data, nullptr);
  EXPECT_EQ(made->data[0], 0.0);
  EXPECT_EQ(made->data[2999], 0.0);
  // Retired records go back to the worker (the sanitizer build sees a leak
  // otherwise); one left untaken is freed by the destructor.
  exchange.Retire(made);
  exchange.Request(10);
}

using WindowThreads = PluginHost;

TEST_F(WindowThreads, AutomationEditsAndRestoresSideBySide) {
  ASSERT_TRUE(Setup(48000.0, 256, 2));
  UISet(kType, kAnalyzerDIAL);
  q5host::MemoryStream states[2];
  UISet(kDIALWindow, 40000);
  inst->Component()->getState(&states[0]);
  UISet(kDIALWindow, 3000);
  inst->Component()->getState(&states[1]);

  std::atomic<bool> stop{false};
  std::thread audio([&] {
    int n = 0;
    while (!stop) {
      // Growths the buffer held cannot take, and lengths it can.
      if (n % 4 == 0) HostSet(kDIALWindow, 5000.0 + 7000.0 * (n / 4 % 5));
      if (n % 9 == 0) HostSet(kReset, n % 18 == 0 ? 1 : 0);
      Stream(256, Sine(500.0, -20.0, 48000.0), {.block = 256, .playing = n % 7 != 0, .collect = false});
      ++n;
    }
  });
  for (int i = 0; i < 60; ++i) {
    if (i % 3 == 0) {
      q5host::MemoryStream& s = states[i % 2];
      s.pos = 0;
      inst->Component()->setState(&s);
    } else {
      UISet(kDIALWindow, 2000.0 + 1000.0 * i);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  stop = true;
  audio.join();

  // Settled: the window measures at the length in force.
  for (int i = 0; i < 2000 && plug->mDIALAnalyzer->ShortWindowSuspended(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Stream(256, Sine(500.0, -20.0, 48000.0));
  }
  ASSERT_FALSE(plug->mDIALAnalyzer->ShortWindowSuspended());
  EXPECT_EQ(plug->mDIALAnalyzer->mShortWindow.mLength, plug->mDIALAnalyzer->ShortWindowSamples(plug->mDIALWindow));
}

}  // namespace
