// Analyzer set-up, measurement reset and the host's set-up calls.
#include <algorithm>
#include <climits>
#include <cmath>
#include <mutex>

#include "quelmar5.h"

namespace {

// Samples per refresh interval at `sampleRate`. At least one sample, so the
// counters' remainders stay defined at any rate the platform lets through.
int PeriodSamples(double intervalMs, double sampleRate) {
  const double samples = intervalMs * 0.001 * sampleRate;
  return std::isfinite(samples) ? static_cast<int>(std::clamp(samples, 1.0, double(INT_MAX))) : 1;
}

}  // namespace

void Quelmar5::InitAnalyzers() {
  mMeterPeriod = PeriodSamples(mMeterIntervalMs, mSampleRate);
  mReadoutPeriod = PeriodSamples(mReadoutIntervalMs, mSampleRate);
  mOutputParamPeriod = PeriodSamples(mOutputParamIntervalMs, mSampleRate);
  mMeterCount = mReadoutCount = mOutputParamCount = 0;

  // Idle readers wait while the records change hands.
  std::lock_guard<std::mutex> readers(mAnalyzerLifetimeMutex);

  // Each old record goes before its replacement is made, so a failed
  // allocation leaves the pointer empty, never dangling; processing and the
  // readers skip a missing record, and the next set-up call builds again.
  mRMSAnalyzer.reset();
  mRMSAnalyzer.reset(new RMSAnalyzer());
  mRMSAnalyzer->Init(10.0, 10000.0, mSampleRate);
  ConfigureRMSWindow();

  mEBUAnalyzer.reset();
  mEBUAnalyzer.reset(new EBUAnalyzer());
  mEBUAnalyzer->Init(false, mSampleRate);

  mDIALAnalyzer.reset();
  mDIALAnalyzer.reset(new DIALAnalyzer());
  mDIALAnalyzer->Init(mSampleRate, mDIALWindow);

  for (WeightingFilter& filter : mWeightingFilters)
    filter.Setup(static_cast<uint32_t>(int(mRMSWFilterMode)), mSampleRate);

  mPluginLatency = 0;
}

void Quelmar5::ConfigureRMSWindow() {
  if (!mRMSAnalyzer) return;
  RMSAnalyzer& rms = *mRMSAnalyzer;
  const double windowMs = mRMSWindow;
  rms.SetWindow(windowMs, 1.0 - 100.0 / std::max(400.0, windowMs));
  rms.mMeterMode = mRMSMode;
  rms.mLevelOffset = 0.0;
  rms.mPeakOffset = 0.0;
  if (mRMSMode == kRMSModeAES17) {
    // The mode's defined offset, not 10 log10(2), over a fixed 600 ms.
    rms.mLevelOffset = 3.0103;
    rms.SetWindow(600.0, 0.75);
  }
}

void Quelmar5::Reconfigure() {
  ConfigureRMSWindow();
  for (WeightingFilter& filter : mWeightingFilters)
    filter.Setup(static_cast<uint32_t>(int(mRMSWFilterMode)), mSampleRate);
  // When the new buffer cannot be had the previous window stays in use.
  if (mDIALAnalyzer) mDIALAnalyzer->InitShortWindow(mDIALWindow);
}

void Quelmar5::ResetMeasurements() {
  if (mRMSAnalyzer) mRMSAnalyzer->Reset();
  if (mEBUAnalyzer) {
    mEBUAnalyzer->ResetPeaks();
    mEBUAnalyzer->ResetLoudness();
  }
  if (mDIALAnalyzer) mDIALAnalyzer->Reset();
  for (WeightingFilter& filter : mWeightingFilters) filter.Reset();
}

void Quelmar5::OnReset() {
  std::lock_guard<std::recursive_mutex> lock(mMutex);
  const double rate = GetSampleRate();
  const int block = GetBlockSize();
  // A rate that compares unordered counts as a change; a rebuild that failed
  // earlier is tried again.
  const bool complete = mRMSAnalyzer && mEBUAnalyzer && mDIALAnalyzer;
  if (rate == mSampleRate && block == mBlockSize && complete) return;
  mBlockSize = block;
  mSampleRate = rate;
  InitAnalyzers();
  mLatency = mPluginLatency;
  if (mPluginLatency != GetLatency()) ReportLatency(*this, mPluginLatency);
}

void Quelmar5::OnActivate(bool active) {
  std::lock_guard<std::recursive_mutex> lock(mMutex);
  if (active && mHost == kHostIzotopeRX && mDAWSync == 1 && mNoResetOnSync == 0) ResetMeasurements();
}
