// Throughput of the whole DIAL type on the labelled test programme (speech,
// music, noise and silence), stereo at 48 kHz with the real detector, peaks
// with true peak on. Measured in the same run on the same audio: the
// detector alone on the DIAL downmix, the EBU analyzer and libebur128
// (momentary, short-term, integrated, range and true peak).
//
//   bench_dial [minutes]     default: 10
//
// Only the analyzers' calls are timed; building the programme (espeak-ng,
// sox) is not. Each figure is given by the wall clock and by the thread's
// CPU time: on a shared machine the CPU time is the one-core figure.
#include <ebur128.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "dial_analyzer.h"
#include "dial_programme.h"
#include "dialogue_detector.h"
#include "ebu_analyzer.h"
#include "loudness_math.h"

namespace {

using Clock = std::chrono::steady_clock;
using dial_programme::Kind;

constexpr double kFs = 48000.0;
constexpr int kBlock = 4800;  // 100 ms

double ThreadCpuSeconds()
{
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Wall-clock and CPU seconds of one timed stretch; Add accumulates.
struct Timer
{
  double wall = 0.0, cpu = 0.0;
  Clock::time_point wallStart;
  double cpuStart = 0.0;

  void Start()
  {
    wallStart = Clock::now();
    cpuStart = ThreadCpuSeconds();
  }
  void Stop()
  {
    cpu += ThreadCpuSeconds() - cpuStart;
    wall += std::chrono::duration<double>(Clock::now() - wallStart).count();
  }
};

void Report(const char* name, double audioSeconds, const Timer& t)
{
  std::printf("  %-22s %8.3f s wall %8.1fx real time   %8.3f s CPU %8.1fx real time\n", name, t.wall,
              audioSeconds / t.wall, t.cpu, audioSeconds / t.cpu);
}

}  // namespace

int main(int argc, char** argv)
{
  const double minutes = argc > 1 ? std::max(0.1, std::atof(argv[1])) : 10.0;
  const dial_programme::Programme p = dial_programme::Build(
    {
      {Kind::kSilence, 3.0, 0},     {Kind::kSpeech, 20.0, -23.0}, {Kind::kMusic, 15.0, -20.0},
      {Kind::kSpeech, 15.0, -27.0}, {Kind::kNoise, 10.0, -30.0},  {Kind::kSilence, 5.0, 0},
      {Kind::kSpeech, 15.0, -24.0}, {Kind::kMusic, 10.0, -18.0},
    },
    kFs);
  if (p.samples.empty())
  {
    std::fprintf(stderr, "building the programme failed (espeak-ng and sox are needed)\n");
    return 1;
  }

  // Stereo: the programme on the left, the same a little quieter and 7 ms
  // later on the right.
  const std::size_t frames = static_cast<std::size_t>(minutes * 60.0 * kFs);
  std::vector<double> left(frames), right(frames);
  for (std::size_t i = 0; i < frames; ++i)
  {
    left[i] = p.samples[i % p.samples.size()];
    right[i] = 0.8 * p.samples[(i + p.samples.size() - 336) % p.samples.size()];
  }
  const double audioSeconds = static_cast<double>(frames) / kFs;

  std::printf("DIAL type, stereo 48 kHz, %.1f min of speech, music, noise and silence (%zu s loop)\n",
              minutes, p.samples.size() / static_cast<std::size_t>(kFs));

  // The whole DIAL type, as block processing drives it.
  auto dial = std::make_unique<DIALAnalyzer>();
  dial->Init(kFs, DIALAnalyzer::kDefaultShortWindowMs);
  Timer dialTime;
  dialTime.Start();
  for (std::size_t i = 0; i < frames; ++i)
  {
    dial->UpdatePeaks(kLoudness2_0, true, left[i], right[i], 0, 0, 0, 0);
    dial->UpdateLoudness(kLoudness2_0, true, left[i], right[i], 0, 0, 0, 0);
  }
  dialTime.Stop();

  // The detector alone on every 100 ms block of the same downmix.
  std::vector<float> downmix(frames);
  for (std::size_t i = 0; i < frames; ++i)
    downmix[i] = static_cast<float>((left[i] + right[i]) * 0.5);
  const std::size_t size = DialogueDetector::GetStateSize(48000, kBlock);
  void* state = std::malloc(size);
  if (!state || DialogueDetector::Init(state, size, 48000, kBlock) < 0)
  {
    std::fprintf(stderr, "detector set-up failed\n");
    return 1;
  }
  Timer detectorTime;
  detectorTime.Start();
  for (std::size_t i = 0; i + kBlock <= frames; i += kBlock)
    DialogueDetector::Process(state, downmix.data() + i, kBlock);
  detectorTime.Stop();
  std::free(state);

  auto ebu = std::make_unique<EBUAnalyzer>();
  ebu->Init(false, kFs);
  Timer ebuTime;
  ebuTime.Start();
  for (std::size_t i = 0; i < frames; ++i)
  {
    ebu->UpdatePeaks(kLoudness2_0, true, left[i], right[i], 0, 0, 0, 0);
    ebu->UpdateLoudness(kLoudness2_0, true, false, left[i], right[i], 0, 0, 0, 0);
  }
  ebuTime.Stop();

  ebur128_state* st = ebur128_init(2, 48000, EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I |
                                                 EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK);
  if (!st)
  {
    std::fprintf(stderr, "ebur128_init failed\n");
    return 1;
  }
  std::vector<double> interleaved(2 * static_cast<std::size_t>(kBlock));
  double peerIl = 0.0;
  Timer peerTime;
  for (std::size_t i = 0; i < frames; i += kBlock)
  {
    const std::size_t n = std::min<std::size_t>(kBlock, frames - i);
    for (std::size_t k = 0; k < n; ++k)
    {
      interleaved[2 * k] = left[i + k];
      interleaved[2 * k + 1] = right[i + k];
    }
    peerTime.Start();
    ebur128_add_frames_double(st, interleaved.data(), n);
    peerTime.Stop();
  }
  peerTime.Start();
  ebur128_loudness_global(st, &peerIl);
  peerTime.Stop();
  ebur128_destroy(&st);

  Report("DIALAnalyzer (whole)", audioSeconds, dialTime);
  Report("detector alone", audioSeconds, detectorTime);
  Report("EBUAnalyzer", audioSeconds, ebuTime);
  Report("libebur128", audioSeconds, peerTime);
  std::printf("  DIAL results: IL %.1f LUFS, dialogue %.1f %%, LRA %.1f LU, LRAD %.1f LU"
              " (EBU IL %.1f LUFS, libebur128 IL %.1f LUFS)\n",
              LoudnessFromEnergy(dial->mDialogueGate.mMeanEnergy), dial->DialoguePercent(),
              double(dial->mRangeDialogue.mRange), double(dial->mRange.mRange),
              double(ebu->mIntegrated.mIntegratedDb), peerIl);
  return 0;
}
