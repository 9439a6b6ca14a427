// What one more meter costs a session: N instances of the plug-in in one
// process (created through the module factory and driven by the project's
// host classes, stereo, default settings, processing set up, one second of
// noise through each), then left idle as on a stopped session. Per row:
//   RSS MiB       resident memory of the process (VmRSS)
//   MiB/inst      what the instances added to it, divided by N
//   threads       threads of the process, and what the instances added per
//                 instance
//   wake-ups/s    voluntary context switches a second of every thread but
//                 the benchmark's own, while idle: how often the plug-in
//                 wakes the machine when nothing happens
//   after         threads left once every instance is destroyed
// Each row runs in a process of its own, so memory freed by an earlier row
// cannot be reused by a later one. The last lines give the slope between
// the smallest and largest N of each rate: the cost of one more instance
// without what the first instance sets up once.
//
//   bench_instances [idle seconds] [N ...]    default 5 s; 1, 21 and 100
#include <dirent.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "signals.h"
#include "vst3host.h"

extern "C" Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory();

namespace {

constexpr int kBlock = 512;
constexpr int kChannels = 2;

struct Figures {
  double rssMiB = 0.0;      // process after the instances
  double addedMiB = 0.0;    // over the process before them
  int threads = 0;
  int addedThreads = 0;
  double wakeups = 0.0;     // per second, idle
  int threadsAfter = 0;     // once the instances are gone
};

// A field of /proc/<path>/status in its own unit (kB for sizes), or -1.
long StatusField(const std::string& path, const char* field) {
  std::ifstream in(path);
  std::string line;
  const size_t n = std::strlen(field);
  while (std::getline(in, line))
    if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':') return std::atol(line.c_str() + n + 1);
  return -1;
}

double RssMiB() { return StatusField("/proc/self/status", "VmRSS") / 1024.0; }

std::vector<long> ThreadIds() {
  std::vector<long> ids;
  if (DIR* d = opendir("/proc/self/task")) {
    while (const dirent* e = readdir(d))
      if (e->d_name[0] != '.') ids.push_back(std::atol(e->d_name));
    closedir(d);
  }
  return ids;
}

// Voluntary context switches of every thread of the process but this one.
long OtherThreadsSwitches() {
  long sum = 0;
  const long self = gettid();
  for (long id : ThreadIds()) {
    if (id == self) continue;
    const long v = StatusField("/proc/self/task/" + std::to_string(id) + "/status", "voluntary_ctxt_switches");
    if (v > 0) sum += v;
  }
  return sum;
}

Figures Row(double rate, int count, double idleSeconds) {
  Steinberg::IPluginFactory* factory = GetPluginFactory();
  Figures f;
  const double rss0 = RssMiB();
  const int threads0 = static_cast<int>(ThreadIds().size());
  {
    std::vector<std::unique_ptr<q5host::Instance>> instances;
    for (int i = 0; i < count; ++i) {
      std::string error;
      auto inst = q5host::Instance::Create(factory, {}, error);
      if (!inst || !inst->Setup(rate, kBlock, Steinberg::Vst::kSample32, kChannels)) {
        std::fprintf(stderr, "bench_instances: %s\n", error.empty() ? "set-up refused" : error.c_str());
        std::exit(1);
      }
      instances.push_back(std::move(inst));
    }
    // One second of programme through each, as a session that has played.
    std::vector<std::vector<float>> in(kChannels, std::vector<float>(kBlock)), out = in;
    std::vector<void*> ins, outs;
    for (int c = 0; c < kChannels; ++c) ins.push_back(in[c].data()), outs.push_back(out[c].data());
    q5test::Noise noise(3);
    for (auto& inst : instances) {
      for (int done = 0; done < static_cast<int>(rate); done += kBlock) {
        for (auto& ch : in)
          for (float& v : ch) v = static_cast<float>(0.1 * noise.Next());
        inst->Process(ins.data(), outs.data(), kBlock);
      }
    }
    // Work the set-up handed to other threads settles first.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    f.rssMiB = RssMiB();
    f.addedMiB = f.rssMiB - rss0;
    f.threads = static_cast<int>(ThreadIds().size());
    f.addedThreads = f.threads - threads0;
    const long before = OtherThreadsSwitches();
    const auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(idleSeconds));
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    f.wakeups = (OtherThreadsSwitches() - before) / elapsed;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  f.threadsAfter = static_cast<int>(ThreadIds().size());
  factory->release();
  return f;
}

// Runs one row in a child process; false when it failed.
bool RowInChild(double rate, int count, double idleSeconds, Figures& f) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return false;
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipeFds[0]);
    const Figures r = Row(rate, count, idleSeconds);
    const ssize_t n = write(pipeFds[1], &r, sizeof r);
    _exit(n == static_cast<ssize_t>(sizeof r) ? 0 : 1);
  }
  close(pipeFds[1]);
  bool ok = pid > 0 && read(pipeFds[0], &f, sizeof f) == static_cast<ssize_t>(sizeof f);
  close(pipeFds[0]);
  int status = 0;
  ok = pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0 && ok;
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  const double idleSeconds = argc > 1 ? std::max(1.0, std::atof(argv[1])) : 5.0;
  std::vector<int> counts;
  for (int i = 2; i < argc; ++i) counts.push_back(std::max(1, std::atoi(argv[i])));
  if (counts.empty()) counts = {1, 21, 100};
  std::sort(counts.begin(), counts.end());

  // The plug-in's data folder goes to a scratch home, not the user's.
  char home[] = "/tmp/q5-bench-XXXXXX";
  if (!mkdtemp(home)) return 1;
  setenv("HOME", home, 1);
  unsetenv("XDG_DATA_HOME");

  std::printf("Quelmar5 instances in one process: stereo, %d-frame blocks, default settings, 1 s of noise each,\n"
              "then %.0f s idle with processing set up\n",
              kBlock, idleSeconds);
  std::printf("%7s %4s %9s %9s %8s %9s %11s %6s\n", "rate", "N", "RSS MiB", "MiB/inst", "threads", "thr/inst",
              "wake-ups/s", "after");
  int status = 0;
  std::vector<std::string> slopes;
  for (double rate : {48000.0, 192000.0}) {
    Figures first, last;
    for (size_t i = 0; i < counts.size(); ++i) {
      Figures f;
      if (!RowInChild(rate, counts[i], idleSeconds, f)) {
        std::printf("%7.0f %4d  failed\n", rate, counts[i]);
        status = 1;
        continue;
      }
      std::printf("%7.0f %4d %9.1f %9.2f %8d %9.2f %11.1f %6d\n", rate, counts[i], f.rssMiB, f.addedMiB / counts[i],
                  f.threads, static_cast<double>(f.addedThreads) / counts[i], f.wakeups, f.threadsAfter);
      std::fflush(stdout);
      if (i == 0) first = f;
      last = f;
    }
    if (counts.size() > 1 && counts.back() > counts.front()) {
      const double n = counts.back() - counts.front();
      char line[160];
      std::snprintf(line, sizeof line, "%7.0f: one more instance adds %.2f MiB, %.2f threads, %.2f wake-ups/s", rate,
                    (last.addedMiB - first.addedMiB) / n, (last.addedThreads - first.addedThreads) / n,
                    (last.wakeups - first.wakeups) / n);
      slopes.push_back(line);
    }
  }
  for (const std::string& s : slopes) std::printf("%s\n", s.c_str());
  std::error_code ec;
  std::filesystem::remove_all(home, ec);
  if (ec) status = 1;
  return status;
}
