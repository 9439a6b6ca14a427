// Throughput of the RMS measurement type: six channels at 48 kHz through the
// six weighting filters and RMSAnalyzer::UpdateLevel, per weighting mode, in
// multiples of real time on one core.
//
//   bench_rms [seconds]     default: 60
//
// Rows: weighting off, "BS1770", "Leq(A)" and "Leq(M)" with "6 Ch." (all six
// filters run), and the same with "Stereo" (the filters of the inactive
// channels do not run). Target: 300x real time for six channels in every
// mode. As a peer, libebur128 (K-weighting and 400 ms momentary loudness of
// six channels, the nearest equivalent of the "BS1770" row) runs on the same
// input in the same run when it is installed.
//
// Only the measured calls are timed, in CPU time of the running thread (the
// machine may be shared, and time spent preempted is not the code's); the
// noise is made beforehand, one second at a time.
#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "rms_analyzer.h"
#include "signals.h"
#include "weighting_filter.h"

#ifdef Q5_BENCH_WITH_EBUR128
#include <ebur128.h>
#endif

namespace {

double ThreadSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

constexpr int kChannels = 6;
constexpr double kFs = 48000.0;
constexpr int kBlock = 48000;  // frames made per batch of noise

struct Row {
  const char* name;
  uint32_t mode;
  uint32_t weighting;
};

// Feeds `seconds` of interleaved six-channel noise around -20 dBFS, one
// second per call of measure(frames), and returns the seconds spent inside
// measure only. Every run sees the same noise.
template <class Measure>
double TimeOnNoise(long seconds, Measure&& measure) {
  std::vector<double> buf(static_cast<size_t>(kBlock) * kChannels);
  q5test::Noise noise(99);
  double spent = 0.0;
  for (long s = 0; s < seconds; ++s) {
    for (double& v : buf) v = 0.1 * noise.Next();
    const double t0 = ThreadSeconds();
    measure(static_cast<const double*>(buf.data()));
    spent += ThreadSeconds() - t0;
  }
  return spent;
}

double RunAnalyzer(const Row& row, uint32_t channelConfig, int activeChannels, long seconds, double* il) {
  auto analyzer = std::make_unique<RMSAnalyzer>();
  if (!analyzer->Init(10.0, 10000.0, kFs) || !analyzer->SetWindow(3000.0, 0.75, true)) {
    std::fprintf(stderr, "RMSAnalyzer::Init failed\n");
    std::exit(1);
  }
  WeightingFilter filters[kChannels];
  for (WeightingFilter& f : filters) f.Setup(row.mode, kFs);
  const bool leqM = row.mode == kWFilterLeqM;

  const double spent = TimeOnNoise(seconds, [&](const double* x) {
    for (int i = 0; i < kBlock; ++i, x += kChannels) {
      double y[kChannels] = {0, 0, 0, 0, 0, 0};
      for (int c = 0; c < activeChannels; ++c) y[c] = filters[c].Process(x[c]);
      analyzer->UpdateLevel(channelConfig, row.weighting, leqM, y[0], y[1], y[2], y[3], y[4], y[5], 1.0);
    }
  });
  *il = analyzer->IntegratedLevel();
  return spent;
}

#ifdef Q5_BENCH_WITH_EBUR128
double RunPeer(long seconds, double* momentary) {
  ebur128_state* st = ebur128_init(kChannels, static_cast<unsigned long>(kFs), EBUR128_MODE_M);
  if (!st) {
    std::fprintf(stderr, "ebur128_init failed\n");
    std::exit(1);
  }
  const double spent =
      TimeOnNoise(seconds, [&](const double* x) { ebur128_add_frames_double(st, x, static_cast<size_t>(kBlock)); });
  ebur128_loudness_momentary(st, momentary);
  ebur128_destroy(&st);
  return spent;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  const long seconds = argc > 1 ? std::max(1L, std::atol(argv[1])) : 60;
  const Row rows[] = {{"off", kWFilterOff, kRMSWeightFlat},
                      {"BS1770", kWFilterBS1770, kRMSWeightBS1770},
                      {"Leq(A)", kWFilterLeqA, kRMSWeightFlat},
                      {"Leq(M)", kWFilterLeqM, kRMSWeightLeqM}};
  std::printf("RMS type, 48 kHz noise, %ld s of audio per row, weighting filters + RMSAnalyzer::UpdateLevel\n",
              seconds);
  std::printf("target: 300x real time for six channels in every mode\n\n");
  std::printf("  %-8s %-8s %10s %14s %12s\n", "mode", "set", "seconds", "x real time", "IL (dBFS)");
  for (const Row& row : rows) {
    struct Set {
      const char* name;
      uint32_t config;
      int channels;
    };
    for (const Set& set : {Set{"6 Ch.", 4, 6}, Set{"Stereo", 0, 2}}) {
      double il = 0.0;
      const double t = RunAnalyzer(row, set.config, set.channels, seconds, &il);
      std::printf("  %-8s %-8s %10.3f %14.1f %12.1f\n", row.name, set.name, t, seconds / t, il);
    }
  }
#ifdef Q5_BENCH_WITH_EBUR128
  double momentary = 0.0;
  const double t = RunPeer(seconds, &momentary);
  int major = 0, minor = 0, patch = 0;
  ebur128_get_version(&major, &minor, &patch);
  std::printf("\npeer: libebur128 %d.%d.%d, mode M (K-weighting + 400 ms momentary), 6 channels\n", major, minor,
              patch);
  std::printf("  %10.3f s %14.1fx real time  (momentary %.1f LUFS)\n", t, seconds / t, momentary);
#endif
  return 0;
}
