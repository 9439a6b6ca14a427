// An instance of the test plug-in created through the module factory and
// driven by the project's host classes, with the plug-in object at hand.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "hosted_plug.h"
#include "testplug.h"
#include "vst3_component.h"
#include "vst3host.h"


class HostFixture : public ::testing::Test {
 protected:
  void SetUp() override { Create({}); }
  // The instance goes before the factory reference is released; factory may still be null if
  // creation failed.
  void TearDown() override {
    inst.reset();
    if (factory) factory->release();
  }

  void Create(const q5host::Instance::Options& options) { CreateHostedPlug(factory, inst, options, plug); }

  // Converts a gain in dB to the normalized value through the plug's own parameter.
  double GainNorm(double db) const { return plug->GetParam(kTGain)->ToNormalized(db); }

  Steinberg::IPluginFactory* factory = nullptr;
  std::unique_ptr<q5host::Instance> inst;
  TestPlug* plug = nullptr;
};

// Planar buffers for the host's Process in either sample size.
struct Buffers {
  // One array holds inputs then outputs, each channel frames long; with 2 channels and 256 frames,
  // input 1 starts at 256 and outputs at 512 and 768. Both sample sizes are allocated, but
  // pointers go only into the one wide picks.
  Buffers(int channels, int frames, bool wide) : wide(wide), frames(frames) {
    f32.assign(static_cast<size_t>(channels) * frames * 2, 0.0f);
    f64.assign(static_cast<size_t>(channels) * frames * 2, 0.0);
    for (int c = 0; c < channels; ++c) {
      in.push_back(wide ? static_cast<void*>(&f64[static_cast<size_t>(c) * frames])
                        : static_cast<void*>(&f32[static_cast<size_t>(c) * frames]));
      out.push_back(wide ? static_cast<void*>(&f64[static_cast<size_t>(channels + c) * frames])
                         : static_cast<void*>(&f32[static_cast<size_t>(channels + c) * frames]));
    }
  }
  // Channel and frame are indexes into the planar buffers, and a 32-bit buffer stores the value
  // rounded to float.
  void SetIn(int c, int i, double v) {
    if (wide) static_cast<double*>(in[c])[i] = v;
    else static_cast<float*>(in[c])[i] = static_cast<float>(v);
  }
  double In(int c, int i) const { return wide ? static_cast<double*>(in[c])[i] : static_cast<float*>(in[c])[i]; }
  double Out(int c, int i) const { return wide ? static_cast<double*>(out[c])[i] : static_cast<float*>(out[c])[i]; }
  bool wide;
  int frames;
  std::vector<float> f32;
  std::vector<double> f64;
  std::vector<void*> in, out;
};
