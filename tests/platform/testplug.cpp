/*
 * Defines the test plug-in. The constructor counts how many constructors run at once and can be
 * made to throw before any parameter is set up; after that it initialises the five parameters.
 * OnParamChange records every change under a mutex, and a host press of Reset can write the gain
 * back or set a latency. ProcessBlock applies the gain and keeps the output peak, which OnIdle
 * turns into a dBFS value for the output parameter. MakePlug builds the object through
 * MakePlugLocked.
 */
#include "testplug.h"

#include <chrono>
#include <stdexcept>

#include "factory.h"

std::atomic<int> TestPlug::sConstructing{0};
std::atomic<int> TestPlug::sMaxConstructing{0};
std::atomic<bool> TestPlug::sFailConstruction{false};

namespace {
// The channel string declares matching input and output counts of 1, 2, 4, 5 and 6, which are the
// layouts the component tests walk through.
Config MakeConfig() {
  Config c;
  c.nParams = kTNumParams;
  c.nPresets = 1;
  c.channelIOStr = "1-1 2-2 4-4 5-5 6-6";
  c.pluginName = c.productName = "TestPlug";
  c.mfrName = "Orvalen";
  c.vendorVersion = PackVersion(1, 2, 3);
  c.uniqueID = FourCC("TSTP");
  c.mfrID = FourCC("ORVN");
  return c;
}
}  // namespace

TestPlug::TestPlug(const InstanceInfo& info) : IPlugVST3(info, MakeConfig()) {
  // Raises the running count, then lifts the maximum with a compare-and-swap loop. A failed
  // compare_exchange_weak reloads seen, so the loop ends once the maximum is at least now.
  const int now = ++sConstructing;
  int seen = sMaxConstructing.load();
  while (now > seen && !sMaxConstructing.compare_exchange_weak(seen, now)) {
  }
  // The pause widens the window in which a second constructor would overlap, so the maximum would
  // show any parallel construction.
  std::this_thread::sleep_for(std::chrono::microseconds(200));
  --sConstructing;
  // The count is lowered before the throw, so a failed construction leaves sConstructing balanced.
  // The environment variable forces the same failure from outside the test.
  if (sFailConstruction.load() || std::getenv("Q5_TESTPLUG_FAIL")) throw std::runtime_error("construction failed");

  GetParam(kTGain)->InitDouble("Gain", 0.0, -60.0, 12.0, 0.1, "dB", 0, "Processing");
  GetParam(kTMode)->InitEnum("Mode", 1, 3, "", 0, "Analyzer");
  GetParam(kTMode)->SetDisplayText(0, "Off");
  GetParam(kTMode)->SetDisplayText(1, "Slow");
  GetParam(kTMode)->SetDisplayText(2, "Fast");
  GetParam(kTReset)->InitInt("Reset", 0, 0, 1, "", 0, "Analyzer");
  GetParam(kTLocked)->InitDouble("Locked", 1.0, 0.5, 3.0, 0.01, "", IParam::kFlagCannotAutomate, "GUI");
  GetParam(kTOutLevel)->InitDouble("OUT:Level", -144.0, -144.0, 24.0, 0.1, "dBFS", 0, "Automation");
}

TestPlug::~TestPlug() = default;

void TestPlug::OnParamChange(int paramIdx, EParamSource source, int sampleOffset) {
  {
    std::lock_guard<std::mutex> lock(changesMutex);
    // The thread id is kept with each change so tests can check which thread delivered it.
    changes.push_back({paramIdx, source, sampleOffset, std::this_thread::get_id()});
  }
  // Only a host change that sets Reset to 1 writes the gain back, to -6 dB. It runs on whichever
  // thread delivers host changes, which is the audio side during process.
  if (source == EParamSource::kHost && paramIdx == kTReset && GetParam(kTReset)->Value() == 1.0 &&
      writeBackOnHostReset)
    SetParameterValue(kTGain, GetParam(kTGain)->ToNormalized(-6.0));
  // Any host change of Reset reports latencyOnReset as the new latency, unless it is negative.
  if (source == EParamSource::kHost && paramIdx == kTReset && latencyOnReset >= 0) SetLatency(latencyOnReset);
}

void TestPlug::ProcessBlock(double** inputs, double** outputs, int nFrames) {
  if (throwInProcess) throw std::runtime_error("process failed");
  maxBlock = std::max(maxBlock, nFrames);
  lastChannelsIn = NChannelsConnected(kInput);
  lastChannelsOut = NChannelsConnected(kOutput);
  const double g = std::pow(10.0, GetParam(kTGain)->Value() / 20.0);
  for (int c = 0; c < lastChannelsOut; ++c)
    for (int i = 0; i < nFrames; ++i) {
      outputs[c][i] = inputs[c][i] * g;
      // peak only grows. It holds the largest absolute output sample seen so far on any channel.
      peak.store(std::max(peak.load(), std::fabs(outputs[c][i])));
    }
}

void TestPlug::OnIdle() {
  ++idles;
  idleThread = std::this_thread::get_id();
  if (!writeOutputs) return;
  // A zero peak maps to -144, the parameter's minimum, so log10 is never given 0.
  const double level = peak > 0.0 ? 20.0 * std::log10(peak) : -144.0;
  // Sent as a UI write, so the platform chooses how the value reaches the host: through the
  // handler or as an output of the next process call.
  SendParameterValueFromUI(kTOutLevel, GetParam(kTOutLevel)->ToNormalized(level));
}

IPlugVST3* MakePlug(const InstanceInfo& info) { return MakePlugLocked<TestPlug>(info); }
