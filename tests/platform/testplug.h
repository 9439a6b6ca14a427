// A small plug-in on the platform layer for the platform's own tests: one
// parameter of each kind, a gain stage and an output parameter written from
// the idle loop, with hooks that record how the platform calls it.
#pragma once

#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

#include "iplug_vst3.h"

enum ETestParams { kTGain = 0, kTMode, kTReset, kTLocked, kTOutLevel, kTNumParams };

class TestPlug : public IPlugVST3 {
 public:
  explicit TestPlug(const InstanceInfo& info);
  ~TestPlug() override;

  void OnParamChange(int paramIdx, EParamSource source, int sampleOffset) override;
  void ProcessBlock(double** inputs, double** outputs, int nFrames) override;
  void OnReset() override { ++resets; }
  void OnActivate(bool active) override { activations.push_back(active); }
  void OnIdle() override;
  int IdentifyHost(const char* name) override { return std::string(name) == "Known Host" ? 7 : 0; }

  struct Change {
    int idx;
    EParamSource source;
    int offset;
    std::thread::id thread;
  };
  std::vector<Change> changes;  // guarded by changesMutex
  std::mutex changesMutex;
  std::atomic<int> resets{0};
  std::vector<bool> activations;
  std::atomic<int> idles{0};
  std::thread::id idleThread;
  int maxBlock = 0;
  int lastChannelsIn = 0, lastChannelsOut = 0;
  std::atomic<double> peak{0.0};
  bool writeOutputs = true;         // OnIdle sends kTOutLevel
  bool writeBackOnHostReset = false;  // a host "Reset" press writes the gain back (from the audio thread)
  bool throwInProcess = false;
  int latencyOnReset = -1;          // >= 0: OnReset reports this latency

  // Largest number of constructors seen running at once, process-wide.
  static std::atomic<int> sConstructing, sMaxConstructing;
  // When set, the constructor throws after building the base.
  static std::atomic<bool> sFailConstruction;
};
