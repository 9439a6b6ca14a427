// A Quelmar5 instance created through the module factory and driven by the
// project's host classes in this process, with the plug-in object at hand,
// inside a private HOME.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "hosted_plug.h"
#include "quelmar5.h"
#include "../shell/temp_home.h"
#include "vst3_component.h"
#include "vst3host.h"


namespace q5plugin {

// Signal of channel c (0-based) at sample i.
using Signal = std::function<double(int c, int64_t i)>;

struct StreamOptions {
  int block = 512;
  bool playing = true;
  bool tempoValid = true;
  bool inPlace = false;
  bool collect = true;  // false: leave the host's records alone (another thread reads them)
};

class PluginHost : public TempHome {
 protected:
  static constexpr float kSentinel = 7.0f;

  void SetUp() override {
    TempHome::SetUp();
    // Any update check started by a test goes nowhere near the network.
    setenv("Q5_UPDATE_SERVER", "https://127.0.0.1:9", 1);
    Create({});
  }
  void TearDown() override {
    inst.reset();
    if (factory) factory->release();
    factory = nullptr;
    TempHome::TearDown();
  }

  void Create(const q5host::Instance::Options& options) {
    CreateHostedPlug(factory, inst, options, plug);
    runLoop = options.offerRunLoop;
  }

  bool StartProcessing(double rate, int block, int channels, bool wide = false) {
    channelCount = channels;
    sampleSize = wide ? Steinberg::Vst::kSample64 : Steinberg::Vst::kSample32;
    maxBlock = block;
    return inst->Setup(rate, block, sampleSize, channels);
  }

  // Queues a plain value for the next process call, as host automation.
  void HostSet(int idx, double plain) { inst->SetParam(idx, plug->GetParam(idx)->ToNormalized(plain)); }
  // Changes a parameter as the editor does (main thread).
  void UISet(int idx, double plain) { plug->SetParameterValue(idx, plug->GetParam(idx)->ToNormalized(plain)); }

  // Streams `frames` frames of `signal` in blocks, keeping the outputs of
  // the last block and the output-parameter values the host received.
  void Stream(int64_t frames, const Signal& signal, const StreamOptions& o = {}) {
    const int block = std::min(o.block, maxBlock);
    std::vector<std::vector<float>> in32(channelCount, std::vector<float>(block)), out32 = in32;
    std::vector<std::vector<double>> in64(channelCount, std::vector<double>(block)), out64 = in64;
    std::vector<void*> in(channelCount), out(channelCount);
    const bool wide = sampleSize == Steinberg::Vst::kSample64;
    for (int c = 0; c < channelCount; ++c) {
      in[c] = wide ? static_cast<void*>(in64[c].data()) : static_cast<void*>(in32[c].data());
      out[c] = o.inPlace ? in[c] : wide ? static_cast<void*>(out64[c].data()) : static_cast<void*>(out32[c].data());
    }
    for (int64_t done = 0; done < frames;) {
      const int n = static_cast<int>(std::min<int64_t>(block, frames - done));
      // Outputs start with a sentinel, so a channel the plug-in leaves alone shows.
      if (!o.inPlace)
        for (int c = 0; c < channelCount; ++c) {
          std::fill(out32[c].begin(), out32[c].end(), kSentinel);
          std::fill(out64[c].begin(), out64[c].end(), kSentinel);
        }
      for (int c = 0; c < channelCount; ++c)
        for (int i = 0; i < n; ++i) {
          const double v = signal(c, done + i);
          if (wide) in64[c][i] = v;
          else in32[c][i] = static_cast<float>(v);
        }
      ASSERT_EQ(inst->Process(in.data(), out.data(), n, o.playing, o.tempoValid ? 120.0 : -1.0),
                Steinberg::kResultOk);
      if (runLoop) inst->runLoop.Tick();
      if (o.collect) Collect();
      lastOut.assign(channelCount, std::vector<double>(n));
      for (int c = 0; c < channelCount; ++c)
        for (int i = 0; i < n; ++i)
          lastOut[c][i] = wide ? static_cast<double*>(out[c])[i] : static_cast<float*>(out[c])[i];
      done += n;
    }
  }

  // Picks up what reached the host: output parameter changes of the last
  // process call and the handler's edits.
  void Collect() {
    for (const auto& o : inst->LastOutputs()) Received(o.id, o.value);
    for (const auto& call : inst->handler.calls)
      if (call.kind == 'p') Received(call.id, call.value);
    handlerLog.insert(handlerLog.end(), inst->handler.calls.begin(), inst->handler.calls.end());
    inst->handler.calls.clear();
  }

  void Received(Steinberg::Vst::ParamID id, double normalized) {
    if (id >= kNumParams) return;
    latest[static_cast<int>(id)] = plug->GetParam(static_cast<int>(id))->FromNormalized(normalized);
    ++writes[static_cast<int>(id)];
  }

  // The last plain value the host received for idx (NaN: none).
  double Latest(int idx) const {
    auto it = latest.find(idx);
    return it == latest.end() ? std::nan("") : it->second;
  }

  Steinberg::IPluginFactory* factory = nullptr;
  std::unique_ptr<q5host::Instance> inst;
  Quelmar5* plug = nullptr;
  bool runLoop = false;
  int channelCount = 2;
  int sampleSize = Steinberg::Vst::kSample32;
  int maxBlock = 512;
  std::vector<std::vector<double>> lastOut;
  std::map<int, double> latest;
  std::map<int, int> writes;
  std::vector<q5host::ComponentHandler::Call> handlerLog;
};

// A sine of `peakDb` dBFS peak at `hz` on every channel listed in `mask`
// (bit c = channel c + 1), at rate fs.
inline Signal Sine(double hz, double peakDb, double fs, uint32_t mask = 0x3F) {
  const double a = std::pow(10.0, peakDb / 20.0), w = 2.0 * 3.14159265358979323846 * hz / fs;
  return [=](int c, int64_t i) { return (mask >> c) & 1u ? a * std::sin(w * static_cast<double>(i)) : 0.0; };
}

}  // namespace q5plugin
