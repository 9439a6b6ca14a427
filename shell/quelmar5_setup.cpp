// Analyzer set-up, measurement reset and the host's set-up calls.
#include <algorithm>
#include <climits>
#include <cmath>
#include <mutex>
#include <new>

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
  ConfigureRMSWindow(true);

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

namespace {
constexpr double kAES17WindowMs = 600.0;
}  // namespace

double Quelmar5::RMSWindowInForce() const { return mRMSMode == kRMSModeAES17 ? kAES17WindowMs : double(mRMSWindow); }

void Quelmar5::ConfigureRMSWindow(bool mayAllocate) {
  if (!mRMSAnalyzer) return;
  RMSAnalyzer& rms = *mRMSAnalyzer;
  const double windowMs = mRMSWindow;
  rms.SetWindow(windowMs, 1.0 - 100.0 / std::max(400.0, windowMs), mayAllocate);
  rms.mMeterMode = mRMSMode;
  rms.mLevelOffset = 0.0;
  rms.mPeakOffset = 0.0;
  if (mRMSMode == kRMSModeAES17) {
    // The mode's defined offset, not 10 log10(2), over a fixed 600 ms.
    rms.mLevelOffset = 3.0103;
    rms.SetWindow(kAES17WindowMs, 0.75, mayAllocate);
  }
}

void Quelmar5::Reconfigure(FreshBuffers& fresh) {
  ConfigureRMSWindow(false);
  if (mRMSAnalyzer) {
    RMSAnalyzer& rms = *mRMSAnalyzer;
    if (fresh.leqM.data) fresh.leqM.data = rms.AdoptLeqMWindow(fresh.leqM.data, fresh.leqM.capacity);
    // Until the longer ring arrives the Leq(M) "ML" window stands still; a
    // refused one leaves the previous window in use.
    if (rms.LeqMWindowSuspended()) {
      if (fresh.leqM.refused) rms.ResumeLeqMWindow();
      else AskForLeqMRing();
    }
  }
  for (WeightingFilter& filter : mWeightingFilters)
    filter.Setup(static_cast<uint32_t>(int(mRMSWFilterMode)), mSampleRate);
  if (!mDIALAnalyzer) return;
  DIALAnalyzer& dial = *mDIALAnalyzer;
  const double ms = mDIALWindow;
  if (fresh.dial.data) {
    double* const offered = fresh.dial.data;
    fresh.dial.data = dial.AdoptShortWindow(ms, offered, fresh.dial.capacity);
    if (fresh.dial.data != offered) return;
  }
  if (dial.ShortWindowFits(ms)) {
    dial.InitShortWindow(ms);  // the buffer held is long enough: nothing allocates
  } else if (!fresh.dial.refused && dial.ShortWindowSamples(ms) > 0) {
    // Until the longer buffer arrives the short window stands still.
    dial.SuspendShortWindow();
    mShortWindowBuffers.Request(dial.ShortWindowSamples(ms));
  }
  // A refused buffer leaves the previous window in use.
}

Quelmar5::FreshBuffers Quelmar5::PrepareBuffers() {
  int32_t dialSamples = 0, leqMSamples = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    // The same length keeps its buffer; any other gets one of its own size,
    // so a shorter window gives the memory back.
    if (mDIALAnalyzer) {
      const int32_t samples = mDIALAnalyzer->ShortWindowSamples(mDIALWindow);
      if (samples > 0 && samples != mDIALAnalyzer->ShortWindowCapacity()) dialSamples = samples;
    }
    if (mRMSAnalyzer) {
      const int32_t samples = mRMSAnalyzer->LeqMWindowSamples(RMSWindowInForce());
      if (samples > 0 && samples != mRMSAnalyzer->LeqMWindowCapacity()) leqMSamples = samples;
    }
  }
  // A zeroed buffer; refused when it cannot be had.
  auto make = [](int32_t samples) {
    FreshBuffer made;
    made.data = new (std::nothrow) double[static_cast<size_t>(samples)]();
    made.capacity = made.data ? samples : 0;
    made.refused = !made.data;
    return made;
  };
  FreshBuffers fresh;
  if (dialSamples > 0) fresh.dial = make(dialSamples);
  if (leqMSamples > 0) fresh.leqM = make(leqMSamples);
  return fresh;
}

void Quelmar5::ResetAndReconfigure(bool reset, bool reconfigure, bool mayAllocate) {
  FreshBuffers fresh;
  if (reconfigure && mayAllocate) fresh = PrepareBuffers();
  {
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    if (reset) ResetMeasurements();
    if (reconfigure) Reconfigure(fresh);
  }
  // The buffers given up, or the ones not taken.
  delete[] fresh.dial.data;
  delete[] fresh.leqM.data;
}

namespace {

// Hands the buffer `exchange` made, if any, to a window that waits for one:
// adopt(data, capacity) returns the buffer given up, or data itself when it
// is too short (the length grew meanwhile: askAgain asks for a longer one);
// a buffer that could not be had leaves the previous window in use
// (resume). Whatever is left goes back to the exchange. Returns the
// capacity that came (0: no memory), or -1 when nothing came.
template <class Adopt, class Resume, class AskAgain>
int32_t HandOver(BufferExchange& exchange, bool waiting, Adopt&& adopt, Resume&& resume, AskAgain&& askAgain) {
  BufferExchange::Buffer* made = exchange.TakeReady();
  if (!made) return -1;
  const int32_t capacity = made->data ? made->capacity : 0;
  if (waiting) {
    if (!made->data) {
      resume();
    } else {
      double* const offered = made->data;
      made->data = adopt(offered, made->capacity);
      if (made->data == offered) askAgain();
    }
  }
  exchange.Retire(made);
  return capacity;
}

}  // namespace

void Quelmar5::TakeWindowBuffers() {
  DIALAnalyzer* const dial = mDIALAnalyzer.get();
  const double dialMs = mDIALWindow;
  HandOver(
      mShortWindowBuffers, dial && dial->ShortWindowSuspended(),
      [&](double* data, int32_t capacity) { return dial->AdoptShortWindow(dialMs, data, capacity); },
      [&] { dial->ResumeShortWindow(); }, [&] { mShortWindowBuffers.Request(dial->ShortWindowSamples(dialMs)); });

  RMSAnalyzer* const rms = mRMSAnalyzer.get();
  const int32_t came = HandOver(
      mLeqMWindowBuffers, rms && rms->LeqMWindowSuspended(),
      [&](double* data, int32_t capacity) { return rms->AdoptLeqMWindow(data, capacity); },
      [&] { rms->ResumeLeqMWindow(); }, [&] { AskForLeqMRing(); });
  // The ring asked for last has come, or none could be had: nothing is on
  // its way any more.
  if (came == 0 || came >= mLeqMRingAsked) mLeqMRingAsked = 0;
}

void Quelmar5::AskForLeqMRing() {
  if (!mRMSAnalyzer || !mRMSAnalyzer->LeqMWindowSuspended()) return;
  const RMSAnalyzer& rms = *mRMSAnalyzer;
  if (rms.LeqMWindowLength() <= mLeqMRingAsked) return;  // one that fits is on its way
  mLeqMRingAsked = rms.LeqMWindowRingToAsk(mLeqMRingAsked);
  mLeqMWindowBuffers.Request(mLeqMRingAsked);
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
