// The processing half of a plug-in: sample rate, block size, latency,
// connected channels, the host's time information and the processing hooks.
#pragma once

#include <atomic>
#include <string>
#include <utility>
#include <vector>

enum ERoute { kInput = 0, kOutput = 1 };

// The host's transport as seen at the start of the current block. mTempo is
// -1 when the host does not report a tempo.
struct ITimeInfo {
  double mTempo = -1.0;            // beats per minute
  double mSamplePos = 0.0;         // project position, samples
  double mPPQPos = 0.0;            // project position, quarter notes
  bool mTransportIsRunning = false;
  bool mTransportLoopEnabled = false;
  int mNumerator = 4;
  int mDenominator = 4;
};

class VST3Component;

class IPlugProcessor {
 public:
  static constexpr double kDefaultSampleRate = 44100.0;
  static constexpr int kDefaultBlockSize = 1024;
  static constexpr int kMaxChannels = 6;

  // channelIOStr lists the legal "in-out" channel pairs, blank-separated.
  IPlugProcessor(const char* channelIOStr, int latency);
  virtual ~IPlugProcessor() = default;

  // --- overridable hooks ---
  // Audio thread. inputs/outputs hold NChannelsConnected(kInput/kOutput)
  // buffers of nFrames doubles; the outputs start out holding the inputs
  // (silence on channels without input). The default leaves them so.
  virtual void ProcessBlock(double** inputs, double** outputs, int nFrames) {}
  // Set-up thread: processing was set up (rate or block size may differ).
  virtual void OnReset() {}
  // Set-up thread: processing was activated or deactivated.
  virtual void OnActivate(bool active) {}

  // --- state (readable from any thread) ---
  double GetSampleRate() const { return mProcSampleRate.load(std::memory_order_relaxed); }
  int GetBlockSize() const { return mProcBlockSize.load(std::memory_order_relaxed); }
  int GetLatency() const { return mProcLatency.load(std::memory_order_relaxed); }
  // Stores the latency in samples; IPlugVST3 also asks the host to restart.
  virtual void SetLatency(int latency) { mProcLatency.store(latency < 0 ? 0 : latency); }
  int NChannelsConnected(ERoute route) const {
    return mProcChannels[route].load(std::memory_order_relaxed);
  }
  bool IsChannelConnected(ERoute route, int ch) const { return ch >= 0 && ch < NChannelsConnected(route); }
  // Audio thread: valid during ProcessBlock and OnParamChange(kHost).
  const ITimeInfo& GetTimeInfo() const { return mProcTimeInfo; }
  double GetTempo() const { return mProcTimeInfo.mTempo; }
  bool GetTransportIsRunning() const { return mProcTimeInfo.mTransportIsRunning; }
  bool GetBypassed() const { return mProcBypassed.load(std::memory_order_relaxed); }

  // Channel pairs of the configuration string, in the order given.
  const std::vector<std::pair<int, int>>& LegalIO() const { return mProcIOConfigs; }
  bool IsLegalIO(int nIn, int nOut) const;
  int MaxNChannels(ERoute route) const;

 private:
  // Written only by the VST3 object; private so that they never collide
  // with a plug-in's own members of similar names.
  friend class VST3Component;
  std::atomic<double> mProcSampleRate{kDefaultSampleRate};
  std::atomic<int> mProcBlockSize{kDefaultBlockSize};
  std::atomic<int> mProcLatency{0};
  std::atomic<int> mProcChannels[2] = {{0}, {0}};
  std::atomic<bool> mProcBypassed{false};
  ITimeInfo mProcTimeInfo;
  std::vector<std::pair<int, int>> mProcIOConfigs;
};
