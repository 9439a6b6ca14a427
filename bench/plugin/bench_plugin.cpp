// Cost of the whole plug-in: audio through the VST3 process call of a
// Quelmar5 instance (created through the module factory, driven by the
// project's host classes), for each measurement type, stereo and six
// channels at 48 kHz, host blocks of 32, 128 and 1024 samples. The bare
// analyzer of the type runs over the same input in the same run, sample by
// sample as the engine benchmarks feed it, as the peer.
//
//   bench_plugin [seconds]     audio per row, default 20
//
// Prints real-time multiples, the cost per host block, and the plug-in's
// throughput as a share of the bare analyzer's. Targets: at 1024-sample
// blocks within 25 % of the bare analyzer, at 32-sample blocks within 2x.
// Output parameters are written ("WriteAutomationData" on) as in use; true
// peak is on; RMS runs with "BS1770" weighting.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "dial_analyzer.h"
#include "ebu_analyzer.h"
#include "quelmar5.h"
#include "rms_analyzer.h"
#include "signals.h"
#include "vst3_component.h"
#include "vst3host.h"
#include "weighting_filter.h"

extern "C" Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory();

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kFs = 48000.0;

const char* kTypeNames[] = {"RMS", "EBU", "DIAL"};

// Planar noise around -20 dBFS, one second per channel, reused in a loop.
std::vector<std::vector<float>> MakeNoise(int channels) {
  std::vector<std::vector<float>> out(channels, std::vector<float>(static_cast<size_t>(kFs)));
  q5test::Noise noise(7);
  for (auto& ch : out)
    for (float& v : ch) v = static_cast<float>(0.1 * noise.Next());
  return out;
}

// Seconds spent processing `seconds` of audio through the plug-in.
double TimePlugin(int type, int channels, int block, long seconds, const std::vector<std::vector<float>>& noise) {
  Steinberg::IPluginFactory* factory = GetPluginFactory();
  std::string error;
  auto inst = q5host::Instance::Create(factory, {}, error);
  if (!inst) {
    std::fprintf(stderr, "bench_plugin: %s\n", error.c_str());
    std::exit(1);
  }
  Quelmar5& plug = dynamic_cast<Quelmar5&>(static_cast<VST3Component*>(inst->Component())->Plug());
  inst->Setup(kFs, block, Steinberg::Vst::kSample32, channels);
  auto set = [&](int idx, double v) { plug.SetParameterValue(idx, plug.GetParam(idx)->ToNormalized(v)); };
  set(kType, type);
  set(kWriteAutomation, 1);
  set(kRMSWFilterMode, kWFilterBS1770);
  const bool six = channels == 6;
  set(kRMSChannelConfig, six ? kRMS6Ch : kRMSStereo);
  set(kEBUChannelConfig, six ? kLoudness5_1 : kLoudness2_0);
  set(kDIALChannelConfig, six ? kLoudness5_1 : kLoudness2_0);

  std::vector<std::vector<float>> in(channels, std::vector<float>(block)), out = in;
  std::vector<void*> ins(channels), outs(channels);
  for (int c = 0; c < channels; ++c) ins[c] = in[c].data(), outs[c] = out[c].data();
  const long total = static_cast<long>(seconds * kFs);
  Clock::duration spent{};
  for (long pos = 0; pos < total; pos += block) {
    const size_t at = static_cast<size_t>(pos % static_cast<long>(kFs));
    const int n = static_cast<int>(std::min<long>(block, static_cast<long>(kFs) - static_cast<long>(at)));
    for (int c = 0; c < channels; ++c) std::copy_n(noise[c].begin() + at, n, in[c].begin());
    const auto t0 = Clock::now();
    inst->Process(ins.data(), outs.data(), n);
    spent += Clock::now() - t0;
  }
  inst.reset();
  factory->release();
  return std::chrono::duration<double>(spent).count();
}

// Seconds the bare analyzer of the type spends on the same input.
double TimeBare(int type, int channels, long seconds, const std::vector<std::vector<float>>& noise) {
  const bool six = channels == 6;
  const int cfg = six ? kLoudness5_1 : kLoudness2_0;
  auto rms = std::make_unique<RMSAnalyzer>();
  auto ebu = std::make_unique<EBUAnalyzer>();
  auto dial = std::make_unique<DIALAnalyzer>();
  WeightingFilter filters[6];
  rms->Init(10.0, 10000.0, kFs);
  rms->SetWindow(600.0, 0.75, true);
  for (WeightingFilter& f : filters) f.Setup(kWFilterBS1770, kFs);
  ebu->Init(false, kFs);
  dial->Init(kFs, 10000.0);
  const uint32_t rmsCfg = six ? kRMS6Ch : kRMSStereo;
  Clock::duration spent{};
  for (long s = 0; s < seconds; ++s) {
    const auto t0 = Clock::now();
    for (size_t i = 0; i < noise[0].size(); ++i) {
      double x[6] = {};
      for (int c = 0; c < channels; ++c) x[c] = noise[c][i];
      switch (type) {
        case kAnalyzerRMS: {
          rms->UpdatePeaks(rmsCfg, x[0], x[1], x[2], x[3], x[4], x[5]);
          rms->UpdateTruePeak(rmsCfg, x[0], x[1], x[2], x[3], x[4], x[5], 1.0);
          double y[6] = {};
          for (int c = 0; c < channels; ++c) y[c] = filters[c].Process(x[c]);
          rms->UpdateLevel(rmsCfg, kRMSWeightBS1770, false, y[0], y[1], y[2], y[3], y[4], y[5]);
          break;
        }
        case kAnalyzerEBU:
          ebu->UpdatePeaks(cfg, true, x[0], x[1], x[2], x[3], x[4], x[5]);
          ebu->UpdateLoudness(cfg, true, false, x[0], x[1], x[2], x[3], x[4], x[5]);
          break;
        default:
          dial->UpdatePeaks(cfg, true, x[0], x[1], x[2], x[3], x[4], x[5]);
          dial->UpdateLoudness(cfg, true, x[0], x[1], x[2], x[3], x[4], x[5]);
          break;
      }
    }
    spent += Clock::now() - t0;
  }
  rms->Free();
  ebu->Free();
  dial->Free();
  return std::chrono::duration<double>(spent).count();
}

}  // namespace

int main(int argc, char** argv) {
  const long seconds = argc > 1 ? std::max(1L, std::atol(argv[1])) : 20;
  // The plug-in's data folder goes to a scratch home, not the user's.
  char home[] = "/tmp/q5-bench-XXXXXX";
  if (!mkdtemp(home)) return 1;
  setenv("HOME", home, 1);
  unsetenv("XDG_DATA_HOME");

  std::printf("Quelmar5 through its VST3 process call vs the bare analyzer, 48 kHz noise, %ld s per row\n", seconds);
  std::printf("%-5s %-3s %6s %12s %14s %12s %10s\n", "type", "ch", "block", "plug-in xRT", "us per block", "bare xRT",
              "plug/bare");
  for (int channels : {2, 6}) {
    const auto noise = MakeNoise(channels);
    for (int type : {kAnalyzerRMS, kAnalyzerEBU, kAnalyzerDIAL}) {
      const double bare = TimeBare(type, channels, seconds, noise);
      for (int block : {32, 128, 1024}) {
        const double t = TimePlugin(type, channels, block, seconds, noise);
        const double blocks = seconds * kFs / block;
        std::printf("%-5s %-3d %6d %12.0f %14.2f %12.0f %10.2f\n", kTypeNames[type], channels, block, seconds / t,
                    1e6 * t / blocks, seconds / bare, t / bare);
        std::fflush(stdout);
      }
    }
  }
  std::string cleanup = std::string("rm -rf ") + home;
  return std::system(cleanup.c_str()) == 0 ? 0 : 1;
}
