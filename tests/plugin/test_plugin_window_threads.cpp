// The DIAL short window's and the Leq(M) ring's buffers change hands between
// the audio thread, the process's worker and the threads that change
// settings, restore state or create and destroy instances, without any of
// them waiting on an allocation (this file also runs under ThreadSanitizer).
#include <dirent.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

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
  for (int i = 0; i < 20000 && !made; ++i) {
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

int ThreadsOfTheProcess() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/task")) {
    while (const dirent* e = readdir(d)) n += e->d_name[0] != '.';
    closedir(d);
  }
  return n;
}

// A line "field: value" of a thread's status in /proc, or -1.
long TaskStatusField(const std::string& tid, const char* field) {
  std::ifstream in("/proc/self/task/" + tid + "/status");
  const std::string prefix = std::string(field) + ":";
  for (std::string line; std::getline(in, line);)
    if (line.compare(0, prefix.size(), prefix) == 0) return std::atol(line.c_str() + prefix.size());
  return -1;
}

// The thread id of the exchanges' worker ("" when there is none).
std::string WorkerTid() {
  std::string found;
  if (DIR* d = opendir("/proc/self/task")) {
    while (const dirent* e = readdir(d)) {
      if (e->d_name[0] == '.') continue;
      std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
      std::string name;
      if (std::getline(comm, name) && name == BufferExchange::kWorkerName) found = e->d_name;
    }
    closedir(d);
  }
  return found;
}

// Waits for a buffer the exchange makes (the bound only guards against a
// worker that never answers).
BufferExchange::Buffer* AwaitReady(BufferExchange& exchange) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  BufferExchange::Buffer* made = nullptr;
  while (!(made = exchange.TakeReady()) && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  return made;
}

// One worker serves every exchange of the process, however many requests
// and retirements arrive side by side and while exchanges come and go; it
// is joined when the last exchange goes, and the next exchange starts it
// again (a module unloaded and loaded again).
TEST(BufferExchangeTest, OneWorkerServesEveryExchangeAndEndsWithTheLast) {
  for (int life = 0; life < 2; ++life) {
    SCOPED_TRACE(life);
    ASSERT_EQ(BufferExchange::WorkerThreads(), 0);
    std::vector<std::unique_ptr<BufferExchange>> exchanges;
    exchanges.push_back(std::make_unique<BufferExchange>());
    const int threadsWithOne = ThreadsOfTheProcess();
    for (int k = 1; k < 6; ++k) exchanges.push_back(std::make_unique<BufferExchange>());
    EXPECT_EQ(BufferExchange::WorkerThreads(), 1);
    EXPECT_EQ(ThreadsOfTheProcess(), threadsWithOne) << "more exchanges, no more threads";

    constexpr int kUsers = 4, kRounds = 40;
    std::atomic<int> wrong{0};
    std::vector<std::thread> users;
    for (int k = 0; k < kUsers; ++k)
      users.emplace_back([&, k] {
        BufferExchange& exchange = *exchanges[size_t(k)];
        for (int round = 0; round < kRounds; ++round) {
          const int32_t samples = 1000 + 977 * k + 31 * round;
          exchange.Request(samples);
          BufferExchange::Buffer* made = AwaitReady(exchange);
          if (!made || !made->data || made->capacity != samples || made->data[0] != 0.0 ||
              made->data[samples - 1] != 0.0) {
            ++wrong;
          }
          exchange.Retire(made);
        }
      });
    // Exchanges made and destroyed meanwhile, some with a request pending
    // or a buffer made and never taken.
    for (int i = 0; i < 40; ++i) {
      BufferExchange passing;
      passing.Request(2000 + i);
      if (i % 3 == 0) passing.Retire(AwaitReady(passing));
    }
    for (std::thread& t : users) t.join();
    EXPECT_EQ(wrong, 0);
    exchanges[size_t(kUsers)]->Request(500);  // left untaken
    exchanges.clear();
    EXPECT_EQ(BufferExchange::WorkerThreads(), 0);
  }
}

// The worker sleeps until it is asked for something: with the exchanges
// idle it does not wake at all, however many there are (a session of
// stopped instances must not wake the machine). Counted as the worker's
// voluntary context switches, which a loaded machine does not add to.
TEST(BufferExchangeTest, IdleWorkerNeverWakes) {
  std::vector<std::unique_ptr<BufferExchange>> exchanges;
  for (int k = 0; k < 8; ++k) exchanges.push_back(std::make_unique<BufferExchange>());
  // Work first, so the worker has been through its wait and its pass.
  for (auto& exchange : exchanges) {
    exchange->Request(4096);
    exchange->Retire(AwaitReady(*exchange));
  }
  const std::string tid = WorkerTid();
  ASSERT_FALSE(tid.empty());
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the last retirement's pass ends
  const long before = TaskStatusField(tid, "voluntary_ctxt_switches");
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const long after = TaskStatusField(tid, "voluntary_ctxt_switches");
  ASSERT_GE(before, 0);
  EXPECT_LE(after - before, 1) << "wake-ups of the idle worker in one second";
}

// A window parameter changed from three sides at once: host automation on
// an audio thread (with resets and transport gaps), the editor's thread
// setting it, and state restores of two saved values.
class WindowThreads : public PluginHost {
 protected:
  void SaveStates(int param, double a, double b) {
    UISet(param, a);
    inst->Component()->getState(&states[0]);
    UISet(param, b);
    inst->Component()->getState(&states[1]);
  }
  // Starts the audio thread: every fourth block automates param to
  // automated(n), until stop.
  std::thread Automate(int param, std::function<double(int)> automated, bool transportGaps) {
    return std::thread([this, param, automated, transportGaps] {
      for (int n = 0; !stop; ++n) {
        if (n % 4 == 0) HostSet(param, automated(n / 4));
        if (n % 9 == 0) HostSet(kReset, n % 18 == 0 ? 1 : 0);
        Stream(256, Sine(500.0, -20.0, 48000.0),
               {.block = 256, .playing = !transportGaps || n % 7 != 0, .collect = false});
      }
    });
  }
  // The editor's side: restores every third step, else sets param to
  // edited(i).
  void EditAndRestore(int param, std::function<double(int)> edited) {
    for (int i = 0; i < 60; ++i) {
      if (i % 3 == 0) {
        q5host::MemoryStream& s = states[i % 2];
        s.pos = 0;
        inst->Component()->setState(&s);
      } else {
        UISet(param, edited(i));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  // Processes (bounded by wall time) until the window stops waiting for its
  // buffer.
  void Settle(const std::function<bool()>& waiting) {
    for (int i = 0; i < 20000 && waiting(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      Stream(256, Sine(500.0, -20.0, 48000.0));
    }
  }

  q5host::MemoryStream states[2];
  std::atomic<bool> stop{false};
};

TEST_F(WindowThreads, AutomationEditsAndRestoresSideBySide) {
  ASSERT_TRUE(StartProcessing(48000.0, 256, 2));
  UISet(kType, kAnalyzerDIAL);
  SaveStates(kDIALWindow, 40000, 3000);
  // Growths the buffer held cannot take, and lengths it can.
  std::thread audio = Automate(kDIALWindow, [](int k) { return 5000.0 + 7000.0 * (k % 5); }, true);
  EditAndRestore(kDIALWindow, [](int i) { return 2000.0 + 1000.0 * i; });
  stop = true;
  audio.join();

  // Settled: the window measures at the length in force.
  Settle([&] { return plug->mDIALAnalyzer->ShortWindowSuspended(); });
  ASSERT_FALSE(plug->mDIALAnalyzer->ShortWindowSuspended());
  EXPECT_EQ(plug->mDIALAnalyzer->mShortWindow.mLength, plug->mDIALAnalyzer->ShortWindowSamples(plug->mDIALWindow));
}

}  // namespace

namespace {

// The Leq(M) ring grows under host automation while the editor's thread
// changes the window and restores states, and another thread creates,
// drives and destroys whole instances that ask the same worker for rings.
TEST_F(WindowThreads, LeqMRingGrowsBesideEditsRestoresAndOtherInstances) {
  UISet(kRMSWFilterMode, kWFilterLeqM);
  ASSERT_TRUE(StartProcessing(48000.0, 256, 2));
  SaveStates(kRMSWindow, 9000, 700);
  std::thread audio = Automate(kRMSWindow, [](int k) { return 1000.0 + 2000.0 * (k % 5); }, false);
  std::thread others([&] {
    Steinberg::IPluginFactory* otherFactory = GetPluginFactory();
    for (int i = 0; i < 6; ++i) {
      std::string error;
      auto other = q5host::Instance::Create(otherFactory, {}, error);
      if (!other || !other->Setup(48000.0, 256, Steinberg::Vst::kSample32, 2)) {
        ADD_FAILURE() << error;
        break;
      }
      Quelmar5& p = dynamic_cast<Quelmar5&>(static_cast<VST3Component*>(other->Component())->Plug());
      std::vector<float> l(256, 0.1f), r(256, -0.1f), outL(256), outR(256);
      void* ins[2] = {l.data(), r.data()};
      void* outs[2] = {outL.data(), outR.data()};
      for (int b = 0; b < 8; ++b) {
        // Longer windows than the rings held, so requests reach the worker.
        if (b % 2 == 0) other->SetParam(kRMSWindow, p.GetParam(kRMSWindow)->ToNormalized(3000.0 + 1000.0 * b));
        if (b % 4 == 0) other->SetParam(kDIALWindow, p.GetParam(kDIALWindow)->ToNormalized(20000.0 + 1000.0 * b));
        other->Process(ins, outs, 256);
      }
    }
    otherFactory->release();
  });
  EditAndRestore(kRMSWindow, [](int i) { return 500.0 + 150.0 * i; });
  others.join();
  stop = true;
  audio.join();

  // Settled: the Leq(M) window measures at the length in force.
  Settle([&] { return plug->mRMSAnalyzer->LeqMWindowSuspended(); });
  const RMSAnalyzer& rms = *plug->mRMSAnalyzer;
  ASSERT_FALSE(rms.LeqMWindowSuspended());
  EXPECT_EQ(rms.mLeqMShortWindow.mLength, rms.mWindowLength);
  EXPECT_GE(rms.LeqMWindowCapacity(), rms.mWindowLength);
}

}  // namespace
