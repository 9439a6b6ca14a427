// Shared helpers of the detector tests: blocks allocated at exactly the size
// the detector asks for, a deterministic voice-like test signal, and a log of
// everything each classification produced.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "dialogue_detector.h"
#include "dialogue_detector_probe.h"

namespace detector_test {

// A detector block from malloc, exactly GetStateSize bytes, so that the
// sanitizers catch any access past it.
struct Block
{
  void* p = nullptr;
  size_t size = 0;
  Block(int rate, unsigned maxBlock)
  {
    size = DialogueDetector::GetStateSize(rate, maxBlock);
    if (size > 0)
      p = std::malloc(size);
    if (p && DialogueDetector::Init(p, size, rate, maxBlock) != 0) {
      std::free(p);
      p = nullptr;
    }
  }
  ~Block() { std::free(p); }
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  DialogueDetectorProbe Probe() const
  {
    DialogueDetectorProbe probe{};
    ReadDialogueDetectorProbe(p, &probe);
    return probe;
  }
};

// What one classification produced: the feature vector and the decision.
struct Classification
{
  float features[7];
  int decision;
  bool operator==(const Classification& o) const
  {
    return std::memcmp(features, o.features, sizeof features) == 0 && decision == o.decision;
  }
};

// Feeds x in calls of the given sizes (cycled) and logs every classification.
// Calls must be shorter than the 0.512 s between classifications.
inline std::vector<Classification> FeedLogged(Block& b, const std::vector<float>& x,
                                              const std::vector<unsigned>& callSizes)
{
  std::vector<Classification> log;
  uint32_t seen = b.Probe().classifications;
  size_t at = 0, call = 0;
  while (at < x.size()) {
    unsigned n = callSizes[call++ % callSizes.size()];
    if (n > x.size() - at)
      n = static_cast<unsigned>(x.size() - at);
    const int d = DialogueDetector::Process(b.p, x.data() + at, n);
    at += n;
    const DialogueDetectorProbe probe = b.Probe();
    if (probe.classifications != seen) {
      Classification c;
      std::memcpy(c.features, probe.features, sizeof c.features);
      c.decision = d;
      log.push_back(c);
      seen = probe.classifications;
    }
  }
  return log;
}

// Voice-like test signal: syllables of 120-260 ms of a gliding harmonic
// series with a rough formant shape and a little breath noise, separated by
// short near-silent gaps. Deterministic for a seed; full scale +-1.
inline std::vector<float> VoiceLike(int rate, double seconds, unsigned seed, float level = 0.3f)
{
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::normal_distribution<double> noise(0.0, 1.0);
  const size_t total = static_cast<size_t>(seconds * rate);
  std::vector<float> x;
  x.reserve(total);
  double phase = 0.0;
  while (x.size() < total) {
    const size_t syllable = static_cast<size_t>((0.12 + 0.14 * u(gen)) * rate);
    const size_t gap = static_cast<size_t>((0.03 + 0.12 * u(gen)) * rate);
    const double f0a = 100.0 + 120.0 * u(gen), f0b = 100.0 + 120.0 * u(gen);
    const double formant = 400.0 + 1800.0 * u(gen);
    for (size_t i = 0; i < syllable && x.size() < total; ++i) {
      const double t = double(i) / syllable;
      const double f0 = f0a + (f0b - f0a) * t;
      phase += 2.0 * M_PI * f0 / rate;
      double v = 0.0;
      for (int h = 1; h * f0 < 0.45 * rate && h <= 24; ++h) {
        const double f = h * f0;
        v += std::sin(h * phase) / (1.0 + std::pow((f - formant) / 300.0, 2)) / h;
      }
      const double env = std::sin(M_PI * t);
      x.push_back(static_cast<float>(level * env * (v + 0.02 * noise(gen))));
    }
    for (size_t i = 0; i < gap && x.size() < total; ++i)
      x.push_back(static_cast<float>(level * 0.001 * noise(gen)));
  }
  return x;
}

// Runs a fixed shell pipeline that writes raw 32-bit float samples to its
// standard output and returns them (empty when it cannot run).
inline std::vector<float> Capture(const std::string& command)
{
  std::vector<float> x;
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (!pipe)
    return x;
  float buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, sizeof(float), 4096, pipe)) > 0)
    x.insert(x.end(), buffer, buffer + n);
  pclose(pipe);
  return x;
}

}  // namespace detector_test
