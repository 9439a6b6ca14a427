// Block processing: gain, routing, DAW synchronisation, the active analyzer
// and the refresh counters. Audio thread; nothing here allocates or calls the
// host directly (a latency report is queued by the platform).
#include <algorithm>
#include <cmath>
#include <mutex>

#include "level_meters.h"
#include "loudness_math.h"
#include "quelmar5.h"

namespace {

constexpr int kMaxChannels = 6;

// Channel bit mask (bit k = channel k + 1) of a type's channel configuration.
uint32_t ActiveChannelMask(int type, int config) {
  if (type == kAnalyzerRMS) return RMSAnalyzer::ActiveChannels(static_cast<uint32_t>(config));
  // The loudness configurations take their first n channels.
  return (1u << LoudnessPeakChannels(config)) - 1u;
}

// What one block needs to know, read once at its start.
struct BlockSetup {
  double** inputs;
  double** outputs;
  int nFrames;
  int nIn;   // channels with input, at most 6
  int nOut;  // channels with output, at most 6
  uint32_t active;
  double gain;
  bool integrate;
  bool truePeak;
  bool passAll;  // "No link output to chan conf": every output carries its own input
};

// Runs the per-frame loop: routing into x (what the analyzer sees) and s
// (what the outputs carry), measure(x), then the outputs.
template <class Measure>
void RunFrames(const BlockSetup& b, Measure&& measure) {
  for (int i = 0; i < b.nFrames; ++i) {
    double x[kMaxChannels], s[kMaxChannels];
    for (int k = 0; k < kMaxChannels; ++k) {
      const double in = k < b.nIn ? b.inputs[k][i] : 0.0;
      const bool on = (b.active >> k) & 1u;
      s[k] = on ? in * b.gain : in;
      // A sample that is not finite passes on as it came but is measured as
      // silence: once inside a filter state or a running sum it would stay.
      x[k] = on && std::isfinite(s[k]) ? s[k] : 0.0;
    }
    measure(x);
    // Outside the configuration: the own input with the link off, silence
    // otherwise, so no output carries whatever the buffer held before.
    for (int k = 0; k < b.nOut; ++k)
      b.outputs[k][i] = b.passAll || ((b.active >> k) & 1u) ? s[k] : 0.0;
  }
}

}  // namespace

void Quelmar5::ProcessBlock(double** inputs, double** outputs, int nFrames) {
  std::lock_guard<std::recursive_mutex> lock(mMutex);
  if (mHost == kHostProTools && mLatency != GetLatency()) ReportLatency(*this, mLatency);
  const int nIn = NChannelsConnected(kInput);
  const int nOut = NChannelsConnected(kOutput);
  if (std::min(nIn, nOut) <= 0 || nFrames <= 0) return;
  TakeWindowBuffers();
  ProcessMeters(inputs, outputs, nFrames, nIn, nOut);

  if (mEditorReady) {
    mMeterCount += nFrames;
    if (mMeterCount >= mMeterPeriod) {
      mMeterCount %= mMeterPeriod;
      mMetersDue = true;
    }
    mReadoutCount += nFrames;
    if (mReadoutCount >= mReadoutPeriod) {
      mReadoutCount %= mReadoutPeriod;
      mReadoutsDue = true;
    }
  }
}

void Quelmar5::ProcessMeters(double** inputs, double** outputs, int nFrames, int nInputs, int nOutputs) {
  // Settings are read once per block: a change made meanwhile on another
  // thread applies from the next block on, never half-way through one.
  const int type = mType;
  const int config = type == kAnalyzerRMS ? mRMSChannelConfig : type == kAnalyzerEBU ? mEBUChannelConfig
                                                                                      : mDIALChannelConfig;
  const double gainDb = type == kAnalyzerRMS ? mRMSGain : type == kAnalyzerEBU ? mEBUGain : mDIALGain;

  BlockSetup b;
  b.inputs = inputs;
  b.outputs = outputs;
  b.nFrames = nFrames;
  b.nIn = std::clamp(nInputs, 0, kMaxChannels);
  b.nOut = std::clamp(nOutputs, 0, kMaxChannels);
  b.active = ActiveChannelMask(type, config);
  // 10^(G/20); a gain at or below -144 dB (or not a number) mutes.
  b.gain = gainDb > kSilenceDb ? std::exp(0.11512925464970228 * gainDb) : 0.0;
  b.passAll = mNoLinkOutput == 1;

  // The host's transport is one state per block, so only the block's first
  // frame can see it start.
  b.integrate = true;
  if (mDAWSync != 0) {
    if (GetTempo() == -1.0) {
      mTransportRunning = true;
    } else if (!GetTransportIsRunning()) {
      mTransportRunning = false;
    } else {
      if (!mTransportRunning && mNoResetOnSync == 0) ResetMeasurements();
      mTransportRunning = true;
    }
    b.integrate = mTransportRunning;
  }

  // Output parameters fall due every period of processed audio, counted
  // whether or not writing is on.
  const int period = std::max(1, mOutputParamPeriod);
  const long long count = static_cast<long long>(mOutputParamCount) + nFrames;
  mOutputParamCount = static_cast<int>(count % period);
  if (count >= period && mWriteAutomation != 0) mOutputParamsDue = true;

  switch (type) {
    case kAnalyzerRMS: {
      if (!mRMSAnalyzer) break;
      RMSAnalyzer& rms = *mRMSAnalyzer;
      const int mode = mRMSWFilterMode;
      const uint32_t weighting = mode == kWFilterBS1770 ? kRMSWeightBS1770
                                 : mode == kWFilterLeqM ? kRMSWeightLeqM
                                                        : kRMSWeightFlat;
      const bool leqM = mode == kWFilterLeqM;
      const double truePeak = mTruePeak != 0 ? 1.0 : 0.0;
      const uint32_t cfg = static_cast<uint32_t>(config);
      RunFrames(b, [&](const double* x) {
        rms.UpdatePeaks(cfg, x[0], x[1], x[2], x[3], x[4], x[5]);
        if (!b.integrate) return;
        rms.UpdateTruePeak(cfg, x[0], x[1], x[2], x[3], x[4], x[5], truePeak);
        // Channels outside the configuration carry no weight in the level,
        // so their filters need not run.
        double y[kMaxChannels];
        for (int k = 0; k < kMaxChannels; ++k)
          y[k] = (b.active >> k) & 1u ? mWeightingFilters[k].Process(x[k]) : 0.0;
        rms.UpdateLevel(cfg, weighting, leqM, y[0], y[1], y[2], y[3], y[4], y[5], 1.0);
      });
      return;
    }
    case kAnalyzerEBU: {
      if (!mEBUAnalyzer) break;
      EBUAnalyzer& ebu = *mEBUAnalyzer;
      const bool truePeak = mTruePeak == 1;
      RunFrames(b, [&](const double* x) {
        ebu.UpdatePeaks(config, truePeak, x[0], x[1], x[2], x[3], x[4], x[5]);
        ebu.UpdateLoudness(config, b.integrate, false, x[0], x[1], x[2], x[3], x[4], x[5]);
      });
      return;
    }
    case kAnalyzerDIAL: {
      if (!mDIALAnalyzer) break;
      DIALAnalyzer& dial = *mDIALAnalyzer;
      const bool truePeak = mTruePeak == 1;
      RunFrames(b, [&](const double* x) {
        dial.UpdatePeaks(config, truePeak, x[0], x[1], x[2], x[3], x[4], x[5]);
        dial.UpdateLoudness(config, b.integrate, x[0], x[1], x[2], x[3], x[4], x[5]);
      });
      return;
    }
    default:
      break;
  }
  // No analyzer to feed (a failed rebuild, or a type outside the list):
  // the audio still passes.
  RunFrames(b, [](const double*) {});
}
