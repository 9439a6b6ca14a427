// Throughput of EBUAnalyzer against libebur128 on the same input, in one run:
// six-channel 48 kHz noise (L R C LFE Ls Rs), momentary, short-term,
// integrated, loudness range and true peak.
//
//   bench_ebu [seconds ...]     default: 60 3600
//
// For each duration it prints both throughputs (times real time and Mframes/s)
// and their ratio. For runs of two minutes or more it also prints the
// analyzer's cost per second of audio in the first and the last minute: the
// integrator and the range re-evaluate their stores at every block, and that
// must not grow with the store. Wall time drifts with the machine's load over
// a long run, so the last minute is also measured side by side with a fresh
// analyzer fed the same chunks in turn; that ratio is the steady one.
//
// Only the analyzers' calls are timed; making the noise is not. The noise
// level moves in 7 s steps so that the gates and the range have work to do.
// libebur128 computes its integrated value and range only when asked; it is
// asked once at the end, the analyzer evaluates continuously.
#include <ebur128.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "ebu_analyzer.h"
#include "signals.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kChannels = 6;
constexpr double kFs = 48000.0;
constexpr int kChunk = 4800;  // frames per call of libebur128 (100 ms)

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

struct Result {
  double ourSeconds = 0, peerSeconds = 0;
  // Analyzer time in the first and the last minute, plain and as six times
  // the quickest of their 10 s slices (which filters out interference from
  // other processes).
  double ourFirstMinute = 0, ourLastMinute = 0;
  double ourFirstMinuteBest = 0, ourLastMinuteBest = 0;
  // The last minute measured side by side: the analyzer that has run the
  // whole time (full stores) and a fresh one fed the same chunks in turn, so
  // that both see the same machine load.
  double agedLastMinute = 0, freshSameMinute = 0;
  double il = 0, lra = 0, tp = 0, peerIl = 0, peerLra = 0, peerTp = 0;
};

void Feed(EBUAnalyzer& a, const double* x, int frames) {
  for (int i = 0; i < frames; ++i, x += kChannels) {
    a.UpdatePeaks(kLoudness5_1, true, x[0], x[1], x[2], x[3], x[4], x[5]);
    a.UpdateLoudness(kLoudness5_1, true, false, x[0], x[1], x[2], x[3], x[4], x[5]);
  }
}

Result Run(long seconds) {
  Result r;
  auto a = std::make_unique<EBUAnalyzer>();
  a->Init(false, kFs);
  ebur128_state* st = ebur128_init(kChannels, static_cast<unsigned long>(kFs),
                                   EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I |
                                       EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK);
  if (!st) {
    std::fprintf(stderr, "ebur128_init failed\n");
    std::exit(1);
  }
  // L R C LFE Ls Rs, the layout the analyzer's "5.1" weights.
  const int map[kChannels] = {EBUR128_LEFT, EBUR128_RIGHT, EBUR128_CENTER, EBUR128_UNUSED,
                              EBUR128_LEFT_SURROUND, EBUR128_RIGHT_SURROUND};
  for (int c = 0; c < kChannels; ++c) ebur128_set_channel(st, static_cast<unsigned>(c), map[c]);

  std::vector<double> buf(static_cast<size_t>(kChunk) * kChannels);
  q5test::Noise noise(12345);
  const long totalFrames = static_cast<long>(seconds * kFs);
  const long framesPerMinute = static_cast<long>(60 * kFs);
  const long framesPerSlice = static_cast<long>(10 * kFs);
  Clock::duration ours{}, peer{}, minute{}, slice{};
  const bool sideBySide = totalFrames >= 2 * framesPerMinute;
  std::unique_ptr<EBUAnalyzer> fresh;
  double bestSlice = 1e30;
  long frame = 0;
  while (frame < totalFrames) {
    const int n = static_cast<int>(std::min<long>(kChunk, totalFrames - frame));
    // Level steps between about -40 and -10 dBFS every 7 s.
    const long step = frame / static_cast<long>(7 * kFs);
    const double gain = std::pow(10.0, (-40.0 + static_cast<double>((step * 37) % 31)) / 20.0);
    for (double& s : buf) s = gain * noise.Next();

    const auto t0 = Clock::now();
    Feed(*a, buf.data(), n);
    const auto t1 = Clock::now();
    ebur128_add_frames_double(st, buf.data(), static_cast<size_t>(n));
    const auto t2 = Clock::now();
    ours += t1 - t0;
    peer += t2 - t1;
    if (sideBySide && frame >= totalFrames - framesPerMinute) {
      if (!fresh) {
        fresh = std::make_unique<EBUAnalyzer>();
        fresh->Init(false, kFs);
      }
      const auto t3 = Clock::now();
      Feed(*fresh, buf.data(), n);
      const auto t4 = Clock::now();
      // The aged analyzer once more on the same chunk is not possible (its
      // state moved on), so its time from above is paired with this one.
      r.agedLastMinute += Seconds(t1 - t0);
      r.freshSameMinute += Seconds(t4 - t3);
    }
    minute += t1 - t0;
    slice += t1 - t0;
    frame += n;
    if (frame % framesPerSlice == 0) {
      bestSlice = std::min(bestSlice, Seconds(slice));
      slice = {};
    }
    if (frame % framesPerMinute == 0) {
      const long m = frame / framesPerMinute;
      if (m == 1) {
        r.ourFirstMinute = Seconds(minute);
        r.ourFirstMinuteBest = 6 * bestSlice;
      }
      if (frame == totalFrames && m >= 2) {
        r.ourLastMinute = Seconds(minute);
        r.ourLastMinuteBest = 6 * bestSlice;
      }
      minute = {};
      bestSlice = 1e30;
    }
  }
  // The peer's evaluation at the end is part of its work.
  const auto t3 = Clock::now();
  ebur128_loudness_global(st, &r.peerIl);
  ebur128_loudness_range(st, &r.peerLra);
  double tpMax = 0.0;
  for (unsigned c = 0; c < kChannels; ++c) {
    double tp = 0.0;
    ebur128_true_peak(st, c, &tp);
    tpMax = std::max(tpMax, tp);
  }
  peer += Clock::now() - t3;
  r.peerTp = 20.0 * std::log10(tpMax);

  r.ourSeconds = Seconds(ours);
  r.peerSeconds = Seconds(peer);
  r.il = a->mIntegrated.mIntegratedDb;
  r.lra = a->LoudnessRangeLU();
  r.tp = a->TruePeakMax();
  ebur128_destroy(&st);
  a->Free();
  if (fresh) fresh->Free();
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<long> durations;
  for (int i = 1; i < argc; ++i) durations.push_back(std::max(1L, std::atol(argv[i])));
  if (durations.empty()) durations = {60, 3600};

  int major = 0, minor = 0, patch = 0;
  ebur128_get_version(&major, &minor, &patch);
  std::printf("EBUAnalyzer vs libebur128 %d.%d.%d: 6 channels (5.1), 48 kHz noise, M+S+I+LRA+true peak\n",
              major, minor, patch);
  for (long s : durations) {
    const Result r = Run(s);
    const double ourRt = s / r.ourSeconds, peerRt = s / r.peerSeconds;
    std::printf("\n%ld s of audio\n", s);
    std::printf("  EBUAnalyzer  %8.2f s  %8.1fx real time  %7.2f Mframes/s\n", r.ourSeconds, ourRt,
                s * kFs / r.ourSeconds / 1e6);
    std::printf("  libebur128   %8.2f s  %8.1fx real time  %7.2f Mframes/s\n", r.peerSeconds, peerRt,
                s * kFs / r.peerSeconds / 1e6);
    std::printf("  ratio (EBUAnalyzer throughput / libebur128): %.2f\n", ourRt / peerRt);
    if (r.ourFirstMinute > 0 && r.ourLastMinute > 0) {
      std::printf("  EBUAnalyzer per second of audio: first minute %.3f ms, last minute %.3f ms, ratio %.3f\n",
                  r.ourFirstMinute / 60 * 1e3, r.ourLastMinute / 60 * 1e3,
                  r.ourLastMinute / r.ourFirstMinute);
      std::printf("    (quickest 10 s slice of each: first %.3f ms, last %.3f ms, ratio %.3f)\n",
                  r.ourFirstMinuteBest / 60 * 1e3, r.ourLastMinuteBest / 60 * 1e3,
                  r.ourLastMinuteBest / r.ourFirstMinuteBest);
      std::printf("    (last minute side by side with a fresh analyzer: %.3f ms against %.3f ms, ratio %.3f)\n",
                  r.agedLastMinute / 60 * 1e3, r.freshSameMinute / 60 * 1e3,
                  r.agedLastMinute / r.freshSameMinute);
    }
    std::printf("  results: IL %.2f / %.2f LUFS, LRA %.1f / %.2f LU, TP %.2f / %.2f dBTP (analyzer / libebur128)\n",
                r.il, r.peerIl, r.lra, r.peerLra, r.tp, r.peerTp);
  }
  return 0;
}
