// Cost of the dialogue detector: one 100 ms block at 32, 44.1 and 48 kHz,
// averaged over a few minutes of synthetic speech, and the cost of Init.
// Usage: bench_detector [minutes of speech, default 3] [one rate only]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <time.h>
#include <vector>

#include "detector_test_support.h"

namespace {

using detector_test::Capture;
using Clock = std::chrono::steady_clock;

const char* const kVoices[] = {"en-us", "de", "fr", "es+f3", "en-gb+f2"};
const char* const kText =
    "The committee met on Thursday to discuss the budget for next year. Several members raised "
    "concerns about the schedule, and the chair asked for a revised plan by the end of the month. "
    "After a short break the discussion turned to staffing, training and the new premises.";

// Speech from several voices, repeated up to the wanted length.
std::vector<float> Speech(int rate, double seconds)
{
  std::vector<float> once;
  for (const char* voice : kVoices) {
    const std::vector<float> part =
        Capture(std::string("espeak-ng -v ") + voice + " --stdout \"" + kText +
                "\" | sox -t wav - -t f32 -r " + std::to_string(rate) + " -c 1 -");
    once.insert(once.end(), part.begin(), part.end());
  }
  if (once.empty()) {
    std::fprintf(stderr, "espeak-ng/sox unavailable: using the voice-like test signal\n");
    once = detector_test::VoiceLike(rate, 60.0, 1);
  }
  std::vector<float> x;
  const size_t total = static_cast<size_t>(seconds * rate);
  while (x.size() < total)
    x.insert(x.end(), once.begin(), once.begin() + std::min(once.size(), total - x.size()));
  return x;
}

double ThreadCpuMicroseconds()
{
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e6 + t.tv_nsec * 1e-3;
}

}  // namespace

int main(int argc, char** argv)
{
  const double minutes = argc > 1 ? std::atof(argv[1]) : 3.0;
  std::printf("dialogue detector, %.1f min of speech per rate, 100 ms blocks, one core\n", minutes);
  std::printf("%-8s %14s %14s %12s %12s %12s\n", "rate", "us/block CPU", "us/block max", "x realtime",
              "Init us", "block bytes");
  const int only = argc > 2 ? std::atoi(argv[2]) : 0;
  for (int rate : {32000, 44100, 48000}) {
    if (only != 0 && rate != only)
      continue;
    const std::vector<float> x = Speech(rate, minutes * 60.0);
    const unsigned block = rate / 10;
    detector_test::Block b(rate, block);
    if (!b.p)
      return 1;

    // Best of three passes in thread CPU time (other processes on the
    // machine add wall time but not CPU time); worst single block in wall time.
    double mean = 1e30, worst = 0.0;
    int dialogue = 0, blocks = 0;
    for (int pass = 0; pass < 3; ++pass) {
      DialogueDetector::Init(b.p, b.size, rate, block);
      dialogue = blocks = 0;
      const double cpu0 = ThreadCpuMicroseconds();
      for (size_t at = 0; at + block <= x.size(); at += block) {
        const auto t0 = Clock::now();
        dialogue += DialogueDetector::Process(b.p, x.data() + at, block) == 1;
        worst = std::max(worst, std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        ++blocks;
      }
      mean = std::min(mean, (ThreadCpuMicroseconds() - cpu0) / blocks);
    }

    const int inits = 2000;
    const auto i0 = Clock::now();
    for (int i = 0; i < inits; ++i)
      DialogueDetector::Init(b.p, b.size, rate, block);
    const double initUs = std::chrono::duration<double, std::micro>(Clock::now() - i0).count() / inits;

    std::printf("%-8d %14.2f %14.2f %12.0f %12.2f %12zu   (%d%% of blocks dialogue)\n", rate, mean, worst,
                100000.0 / mean, initUs, b.size, blocks ? 100 * dialogue / blocks : 0);
  }
  std::printf("target: at most 100 us per 100 ms block at 48 kHz (1000x real time)\n");
  return 0;
}
