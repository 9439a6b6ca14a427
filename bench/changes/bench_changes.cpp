// What a setting change costs the audio thread: the worst time of one
// process() call (stereo, 256-frame blocks, noise) per kind of change, at
// 48 and 192 kHz, next to the worst time of the same blocks without changes.
// Each row runs three times and shows the smallest of the three worsts.
//
//   bench_changes [rounds]     changes per row, default 40
//
// The audio thread runs as a host's callback does: at a real-time priority
// (when permitted), one block, then asleep until the next block's time (256
// frames: 5.33 ms at 48 kHz, 1.33 ms at 192 kHz). It must sleep: the kernel
// lets real-time threads run for sched_rt_runtime_us of every
// sched_rt_period_us (by default 950 ms of each second) and stops them for
// the rest, so a real-time thread that runs blocks back to back stalls for
// about 50 ms once a second. Such a stall is the machine's making, yet the
// block it falls on reports it as its own cost (the rows whose audio runs
// longest, "UI change", "state" and "memory", caught it every time).
//
// Kinds:
//   automation   host automation delivered with the block (RMS window, mode
//                and weighting, "Dial S-Window" up to 99999 ms, type)
//   reset        the "Reset" button as host automation
//   transport    transport start with "Sync" on
//   UI change    the same settings changed on another thread (the editor's)
//                while the audio runs
//   state        setState of a saved state on another thread while the audio
//                runs (alternating two states with different windows)
//   memory       the reference: another thread allocates, zeroes and frees a
//                buffer as large as the longest DIAL short window, with no
//                plug-in call; what the machine's memory handling alone
//                costs the audio thread
// For the last three the plain figure comes from an equal run in which the
// other thread keeps the same pace without changing anything.
// Target: no change costs more than 0.2 ms beyond the block's normal cost.
#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <cerrno>

#include <algorithm>
#include <filesystem>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "quelmar5.h"
#include "signals.h"
#include "vst3_component.h"
#include "vst3host.h"

extern "C" Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory();

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kBlock = 256;
constexpr int kRepeats = 3;  // runs per row; the figure is the smallest worst

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Rig {
  Steinberg::IPluginFactory* factory = GetPluginFactory();
  std::unique_ptr<q5host::Instance> inst;
  Quelmar5* plug = nullptr;
  std::vector<std::vector<float>> in, out;
  std::vector<void*> ins, outs;
  q5test::Noise noise{11};

  explicit Rig(double rate) : mPeriodNs(static_cast<int64_t>(1e9 * kBlock / rate)) {
    std::string error;
    inst = q5host::Instance::Create(factory, {}, error);
    if (!inst) {
      std::fprintf(stderr, "bench_changes: %s\n", error.c_str());
      std::exit(1);
    }
    plug = &dynamic_cast<Quelmar5&>(static_cast<VST3Component*>(inst->Component())->Plug());
    inst->Setup(rate, kBlock, Steinberg::Vst::kSample32, 2);
    in.assign(2, std::vector<float>(kBlock));
    out = in;
    for (int c = 0; c < 2; ++c) ins.push_back(in[c].data()), outs.push_back(out[c].data());
  }
  ~Rig() {
    inst.reset();
    factory->release();
  }
  double Normalized(int idx, double plain) { return plug->GetParam(idx)->ToNormalized(plain); }
  void UISet(int idx, double plain) { plug->SetParameterValue(idx, Normalized(idx, plain)); }
  void HostSet(int idx, double plain) { inst->SetParam(idx, Normalized(idx, plain)); }
  // One block at its time; its process() time in ms.
  double Block(bool playing = true) {
    for (auto& ch : in)
      for (float& v : ch) v = static_cast<float>(0.1 * noise.Next());
    WaitForTurn();
    const auto t0 = Clock::now();
    inst->Process(ins.data(), outs.data(), kBlock, playing);
    return Ms(Clock::now() - t0);
  }
  // Sleeps until the block's deadline, one block period after the last. A
  // block that comes late starts at once; one late by a whole period starts
  // the pace afresh, as a callback does after a dropout.
  void WaitForTurn() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const int64_t nowNs = now.tv_sec * 1'000'000'000LL + now.tv_nsec;
    if (mNextNs == 0 || nowNs - mNextNs > mPeriodNs) mNextNs = nowNs;
    const timespec deadline{static_cast<time_t>(mNextNs / 1'000'000'000LL), static_cast<long>(mNextNs % 1'000'000'000LL)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
    mNextNs += mPeriodNs;
  }
  const int64_t mPeriodNs;
  int64_t mNextNs = 0;
  // Worst of n plain blocks.
  double Plain(int n) {
    double worst = 0.0;
    for (int i = 0; i < n; ++i) worst = std::max(worst, Block());
    return worst;
  }
};

// The settings a change cycles through: parameter and plain value.
struct Change {
  int idx;
  double value;
};
const std::vector<Change> kChanges = {
    {kRMSWindow, 3000}, {kRMSWindow, 600},       {kRMSMode, kRMSModeAES17}, {kRMSMode, kRMSModeSUM},
    {kRMSWFilterMode, kWFilterBS1770},           {kRMSWFilterMode, kWFilterOff},
    {kDIALWindow, 99999}, {kDIALWindow, 10000},  {kType, kAnalyzerEBU},     {kType, kAnalyzerDIAL},
};

struct Row {
  double plain;   // worst block without a change
  double change;  // worst block carrying (or running beside) a change
};

// Each round: settle, then one block carrying the change.
Row Automation(double rate, int rounds, bool reset) {
  Rig rig(rate);
  Row r{rig.Plain(400), 0.0};
  for (int i = 0; i < rounds; ++i) {
    r.plain = std::max(r.plain, rig.Plain(8));
    if (reset) {
      rig.HostSet(kReset, 1);
      r.change = std::max(r.change, rig.Block());
      rig.HostSet(kReset, 0);
      rig.Block();
    } else {
      const Change& c = kChanges[i % kChanges.size()];
      rig.HostSet(c.idx, c.value);
      r.change = std::max(r.change, rig.Block());
    }
  }
  return r;
}

Row Transport(double rate, int rounds) {
  Rig rig(rate);
  rig.UISet(kDAWSync, 1);
  Row r{rig.Plain(400), 0.0};
  for (int i = 0; i < rounds; ++i) {
    r.plain = std::max(r.plain, rig.Plain(8));
    rig.Block(false);
    r.change = std::max(r.change, rig.Block(true));
  }
  return r;
}

// Audio on this thread while another runs `work(change)` twice: once with
// change false (it only keeps the same pace, so the row's plain figure sees
// the same scheduling as the changes do), then with change true. The worst
// block of each pass.
template <class Work>
Row Beside(Rig& rig, Work&& work) {
  Row r{0.0, 0.0};
  for (bool change : {false, true}) {
    rig.Plain(200);
    std::atomic<bool> done{false};
    std::thread other([&] {
      work(change);
      done = true;
    });
    double worst = 0.0;
    while (!done) worst = std::max(worst, rig.Block());
    other.join();
    (change ? r.change : r.plain) = worst;
  }
  return r;
}

Row UIChange(double rate, int rounds) {
  Rig rig(rate);
  return Beside(rig, [&](bool change) {
    for (int i = 0; i < rounds; ++i) {
      const Change& c = kChanges[i % kChanges.size()];
      if (change) rig.UISet(c.idx, c.value);
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
  });
}

Row StateRestore(double rate, int rounds) {
  Rig rig(rate);
  q5host::MemoryStream states[2];
  rig.UISet(kDIALWindow, 99999);
  rig.UISet(kRMSWindow, 5000);
  rig.inst->Component()->getState(&states[0]);
  rig.UISet(kDIALWindow, 10000);
  rig.UISet(kRMSWindow, 600);
  rig.inst->Component()->getState(&states[1]);
  return Beside(rig, [&](bool change) {
    for (int i = 0; i < rounds; ++i) {
      q5host::MemoryStream& s = states[i % 2];
      s.pos = 0;
      if (change) rig.inst->Component()->setState(&s);
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
  });
}

// The machine's share: the same audio while another thread allocates,
// zeroes and frees a buffer of the longest DIAL short window, with no plug-in
// code involved; what remains here is the cost of memory handling on this
// machine (page faults, the kernel returning pages), not the plug-in's.
Row MemoryBeside(double rate, int rounds) {
  Rig rig(rate);
  const size_t samples = static_cast<size_t>(99.999 * rate);
  return Beside(rig, [&](bool change) {
    for (int i = 0; i < rounds; ++i) {
      if (change) {
        double* volatile buffer = new double[samples]();
        delete[] buffer;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
  });
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;
  char home[] = "/tmp/q5-bench-XXXXXX";
  if (!mkdtemp(home)) return 1;
  setenv("HOME", home, 1);
  unsetenv("XDG_DATA_HOME");

  // The audio thread runs at a real-time priority, as hosts run theirs, so
  // that other programs on the machine do not stand in for the plug-in's
  // own waits; without the permission it runs as it is (and says so). It
  // sleeps between blocks, so the kernel's real-time throttling never
  // applies to it.
  sched_param param{};
  param.sched_priority = 80;
  const bool realtime = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
  std::printf("audio thread: %s, one block per block period (%.3f ms at 48 kHz, %.3f ms at 192 kHz)\n",
              realtime ? "SCHED_FIFO 80" : "normal priority (no permission for SCHED_FIFO)", 1e3 * kBlock / 48000.0,
              1e3 * kBlock / 192000.0);
  std::printf("Worst process() time per kind of change, stereo, %d-frame blocks, %d changes per row\n", kBlock,
              rounds);
  std::printf("%-11s %7s %14s %15s %11s\n", "kind", "rate", "plain ms", "with change ms", "excess ms");
  for (double rate : {48000.0, 192000.0}) {
    const struct {
      const char* name;
      Row (*run)(double rate, int rounds);
    } kinds[] = {
        {"automation", [](double fs, int n) { return Automation(fs, n, false); }},
        {"reset", [](double fs, int n) { return Automation(fs, n, true); }},
        {"transport", Transport},
        {"UI change", UIChange},
        {"state", StateRestore},
        {"memory", MemoryBeside},
    };
    for (const auto& k : kinds) {
      // A cost the change itself brings shows in every repetition; a stall
      // the machine causes now and then does not, so the smallest worst of
      // the repetitions is the figure.
      Row r{1e9, 1e9};
      for (int rep = 0; rep < kRepeats; ++rep) {
        const Row once = k.run(rate, rounds);
        r.plain = std::min(r.plain, once.plain);
        r.change = std::min(r.change, once.change);
      }
      std::printf("%-11s %7.0f %14.3f %15.3f %11.3f\n", k.name, rate, r.plain, r.change,
                  std::max(0.0, r.change - r.plain));
    }
  }
  std::error_code ec;
  std::filesystem::remove_all(home, ec);
  return ec ? 1 : 0;
}
