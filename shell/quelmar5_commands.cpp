// Parameter changes and the editor's commands. Reached on the audio thread
// (host automation, before the block), the main thread (editor, write-backs,
// the idle loop) and whichever thread the host restores state on.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>

#include "igraphics.h"
#include "loudness_math.h"
#include "quelmar5.h"

namespace {

// A host change of a button within this time after the editor pressed it is
// the host handing the same press back, not a new one.
constexpr int64_t kEchoWindowNs = 2'000'000'000;

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Hosts that are told the latency again after every handled change.
bool ReportsLatencyOnChange(int host) {
  return host == kHostFLStudio || host == kHostLogicPro || host == kHostGarageband || host == kHostStudioOne ||
         host == kHostWaveform || host == kHostSadie;
}

// Stores `value` into `copy` when it differs (a value that is not a number
// always counts as different); true when it did.
template <class T>
bool StoreIfChanged(Published<T>& copy, T value) {
  if (copy.Load() == value) return false;
  copy = value;
  return true;
}

// The parameter's plain value as an int copy: truncated toward zero, and 0
// for a value that is not a number.
int IntValue(double v) { return std::isfinite(v) ? static_cast<int>(v) : 0; }

struct MatchTarget {
  int gainParam;
  double minimum;  // the measured value must lie above this
};

MatchTarget TargetOf(int matchIdx) {
  if (matchIdx <= kMatchRMSTPMax) return {kRMSGain, kSilenceDb};
  if (matchIdx <= kMatchEBUTPMax) return {kEBUGain, matchIdx == kMatchEBUI ? -70.0 : kSilenceDb};
  return {kDIALGain, matchIdx == kMatchDIALI ? -70.0 : kSilenceDb};
}

struct RMSReading {
  double shown;  // the readout, display offsets included
  bool holds;    // a match may be taken from it
};

// "IL" (integrated) or "ML Max" of the RMS type for a match. Silence is
// judged on the level before every display offset: the Leq(M) +0.691 and the
// "AES17" +3.0103 would lift it to -143.3 or -141 and a match would take it
// for a programme, setting the gain to its maximum. The measurement must also
// hold a block: an integrated sample or, in Leq(M), a step of a filled
// 200 ms block; for "ML Max" a filled window. A filling window reads low and
// a match would add the shortfall as gain (a second press just after the
// first).
RMSReading MatchReading(const RMSAnalyzer& rms, bool integrated) {
  const bool leqM = rms.mLeqMMode;
  double level;
  bool block;
  if (integrated) {
    const LeqIntegrator& leq = rms.mLeqIntegrator;
    level = leqM ? leq.mIntegratedDb.Load() : LevelFromAmplitude(std::sqrt(rms.mIntegratedMeanSquare.Load()));
    block = leqM ? rms.mLeqMBlockWindow.mFull != 0 && (leq.mCount > 0 || leq.mWrapped != 0)
                 : rms.mIntegratedCount > 0;
  } else {
    level = leqM ? LoudnessFromEnergy(rms.mLeqMShortWindow.mMax.Load())
                 : LevelFromAmplitude(std::sqrt(rms.mWindowMeanSquareMax.Load()));
    block = leqM ? rms.mLeqMShortWindow.mFull != 0 : rms.mFull != 0;
  }
  return {integrated ? rms.IntegratedLevel() : rms.WindowMaxLevel(), block && RoundToTenth(level) > kSilenceDb};
}

}  // namespace

void Quelmar5::OnParamChange(int paramIdx, EParamSource source, int sampleOffset) {
  switch (source) {
    case EParamSource::kHost: {
      const IParam* param = GetParam(paramIdx);
      if (!param || !param->GetCanAutomate()) return;
      break;
    }
    case EParamSource::kReset:
    case EParamSource::kPresetRecall:
    case EParamSource::kUI:
      break;
    default:
      return;
  }

  bool reset = false, reconfigure = false, page = false;
  const IParam* param = GetParam(paramIdx);
  const double value = param ? param->Value() : 0.0;
  const int intValue = IntValue(value);

  switch (paramIdx) {
    case kGUIScale:
      if (StoreIfChanged(mGUIScale, value)) mGUIScaleChanged = true;
      break;
    case kTooltips:
      if (StoreIfChanged(mTooltips, intValue)) mTooltipsChanged = true;
      break;
    case kType: reset = page = StoreIfChanged(mType, intValue); break;
    case kDAWSync: mDAWSync = intValue; break;
    case kWriteAutomation: mWriteAutomation = intValue; break;
    case kRMSChannelConfig: reset = page = StoreIfChanged(mRMSChannelConfig, intValue); break;
    case kRMSGain: mRMSGain = value; break;
    case kRMSRefLevel: mRMSRefLevel = value; break;
    case kRMSDelta: page = StoreIfChanged(mRMSDelta, intValue); break;
    case kRMSMode: reset = reconfigure = page = StoreIfChanged(mRMSMode, intValue); break;
    case kRMSWindow: reset = reconfigure = StoreIfChanged(mRMSWindow, value); break;
    case kRMSWFilterMode: reset = reconfigure = page = StoreIfChanged(mRMSWFilterMode, intValue); break;
    case kEBUChannelConfig: reset = page = StoreIfChanged(mEBUChannelConfig, intValue); break;
    case kEBUGain: mEBUGain = value; break;
    case kEBURefLevel: mEBURefLevel = value; break;
    case kEBUDelta: page = StoreIfChanged(mEBUDelta, intValue); break;
    case kDIALChannelConfig: reset = page = StoreIfChanged(mDIALChannelConfig, intValue); break;
    case kDIALGain: mDIALGain = value; break;
    case kDIALRefLevel: mDIALRefLevel = value; break;
    case kDIALDelta: page = StoreIfChanged(mDIALDelta, intValue); break;
    case kDIALWindow: reset = reconfigure = StoreIfChanged(mDIALWindow, value); break;
    case kTruePeak: page = StoreIfChanged(mTruePeak, intValue); break;
    case kNoResetOnSync: mNoResetOnSync = intValue; break;
    case kUpdateCheck: mUpdateCheck = intValue; break;
    case kNoLinkOutput: mNoLinkOutput = intValue; break;

    case kReset:
    case kMatchRMSI: case kMatchRMSMLMax: case kMatchRMSPeakMax: case kMatchRMSTPMax:
    case kMatchEBUI: case kMatchEBUSLMax: case kMatchEBUMLMax: case kMatchEBUTPMax:
    case kMatchDIALI: case kMatchDIALSLMax: case kMatchDIALTPMax: {
      Published<int>& last = paramIdx == kReset ? mReset : mMatchValues[paramIdx - kMatchRMSI];
      // One exchange: the editor's press and the host's echo of it may land
      // on two threads at once, and only one of them may see the change.
      const bool pressed = last.Exchange(intValue) != intValue && intValue == 1;
      // The host echoes what the editor sent it: a press the editor made
      // shortly before is the same press, and acts only once.
      bool echo = false;
      if (source == EParamSource::kHost && intValue == 1) {
        const int64_t pressedAt = mUIPressTime[paramIdx].exchange(0);
        echo = pressedAt != 0 && NowNs() - pressedAt < kEchoWindowNs;
      } else if (source == EParamSource::kUI && pressed) {
        mUIPressTime[paramIdx] = NowNs();
      }
      if (pressed && !echo) {
        if (paramIdx == kReset) reset = true;
        else RunMatch(paramIdx);
      }
      break;
    }

    case kCmdAbout:
      if (EditorExists()) mShowInfoRequested = true;
      break;
    case kCmdCheckForUpdate:
      if (EditorExists()) mUpdateCheckRequested = true;
      break;
    case kCmdDumpPresets:
      PresetCommand(paramIdx);
      break;
    case kCmdLoadPresetFile:
    case kCmdSavePresetFile:
    case kCmdSaveDefaultPreset:
    case kCmdRescanUserPresets:
      if (EditorExists()) PresetCommand(paramIdx);
      break;
    case kCmdToggleGUIScale:
      SetGUIScale(std::fabs(1.0 - mGUIScale) < 0.01 ? 1.5 : 1.0);
      mGUIScaleChanged = true;
      break;
    case kCmdMinGUIScale:
      SetGUIScale(GetParam(kGUIScale)->GetMin());
      mGUIScaleChanged = true;
      break;
    case kCmdGUIScaleFromEditor:
      if (EditorExists()) EditorScaleCommand(paramIdx);
      break;
    case kCmdFixedGUIScale:
      if (EditorExists()) FixedGUIScaleCommand();
      break;
    default:  // output parameters, command 60, unused codes
      break;
  }

  // A reset and the reconfiguration of the same change go under one hold of
  // the mutex, so no block sees a half-applied setting.
  if (reset || reconfigure) ResetAndReconfigure(reset, reconfigure, source != EParamSource::kHost);
  if (page) {
    // The editor is the main thread's; other threads leave the page to the
    // idle loop.
    if (IsMainThread()) UpdateEditorPage();
    else mPageUpdatePending = true;
  }

  // Common tail.
  mMetersDue = true;
  mReadoutsDue = true;
  mLatency = mPluginLatency;
  if (ReportsLatencyOnChange(mHost) && GetLatency() != mLatency) ReportLatency(*this, mLatency);
}

void Quelmar5::RunMatch(int matchIdx) {
  const MatchTarget target = TargetOf(matchIdx);
  const IParam* gainParam = GetParam(target.gainParam);
  Published<double>& gain = target.gainParam == kRMSGain ? mRMSGain : target.gainParam == kEBUGain ? mEBUGain : mDIALGain;
  const double ref = target.gainParam == kRMSGain ? mRMSRefLevel : target.gainParam == kEBUGain ? mEBURefLevel
                                                                                                 : mDIALRefLevel;
  double newGain = 0.0;
  {
    // Values of one moment: the audio thread cannot move them meanwhile,
    // and the new gain and the reset reach the next block together.
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    bool holds = false;  // the value is a measurement, not the silence or start value
    double v = kSilenceDb;
    switch (matchIdx) {
      case kMatchRMSI:
      case kMatchRMSMLMax:
        if (mRMSAnalyzer) {
          const RMSReading r = MatchReading(*mRMSAnalyzer, matchIdx == kMatchRMSI);
          v = r.shown, holds = r.holds;
        }
        break;
      case kMatchRMSPeakMax:
        if (mRMSAnalyzer) v = mRMSAnalyzer->PeakMaxLevel(), holds = true;
        break;
      case kMatchRMSTPMax:
        if (mRMSAnalyzer) v = mRMSAnalyzer->TruePeakMaxLevel(), holds = true;
        break;
      case kMatchEBUI:
        if (mEBUAnalyzer) v = mEBUAnalyzer->IntegratedLoudness(), holds = mEBUAnalyzer->HasIntegratedLoudness();
        break;
      case kMatchEBUSLMax:
      case kMatchEBUMLMax:
        if (mEBUAnalyzer) {
          const LoudnessWindow& w = matchIdx == kMatchEBUSLMax ? mEBUAnalyzer->mShortTerm : mEBUAnalyzer->mMomentary;
          v = RoundedLoudness(w.mMaxEnergy);
          holds = w.mHasBlock != 0;
        }
        break;
      case kMatchEBUTPMax:
        if (mEBUAnalyzer) v = mEBUAnalyzer->TruePeakMax(), holds = true;
        break;
      case kMatchDIALI:
        if (mDIALAnalyzer) {
          const DialogueGate& gate = mDIALAnalyzer->mDialogueGate;
          v = RoundedLoudness(gate.mMeanEnergy);
          holds = gate.HasDialogue();
        }
        break;
      case kMatchDIALSLMax:
        if (mDIALAnalyzer) {
          const LoudnessWindow& w = mDIALAnalyzer->mShortWindow;
          v = RoundedLoudness(w.mMaxEnergy);
          holds = w.mHasBlock != 0;
        }
        break;
      case kMatchDIALTPMax:
        if (mDIALAnalyzer) {
          v = mDIALAnalyzer->TruePeakMax(), holds = true;
        }
        break;
      default:
        return;
    }
    if (!holds || !(v > target.minimum)) return;
    // Clamped before it is stored: no block runs with a gain the parameter
    // cannot hold.
    newGain = std::clamp(ref - (v - gain), gainParam->GetMin(), gainParam->GetMax());
    if (!std::isfinite(newGain)) return;
    gain = newGain;
    ResetMeasurements();
    mMetersDue = true;
    mReadoutsDue = true;
  }
  if (newGain != gainParam->Value()) WriteBack(target.gainParam, newGain);
}

void Quelmar5::WriteBack(int paramIdx, double value) {
  if (paramIdx < 0 || paramIdx >= kNumParams) return;
  if (IsMainThread()) {
    PerformWriteBack(paramIdx, value);
    return;
  }
  // Host and editor calls belong to the main thread: the idle loop makes them.
  mWriteBackValue[paramIdx] = value;
  mWriteBackPending[paramIdx] = true;
}

void Quelmar5::PerformWriteBack(int paramIdx, double value) {
  IParam* param = GetParam(paramIdx);
  if (!param) return;
  // Off the main thread (the idle loop of a host without a run loop runs on
  // the audio side) the platform sends the value through the processor's
  // output parameter changes instead of calling the host.
  // Hosts take edits only inside a begin/end bracket (they build undo steps
  // from them); the bracket reaches them on the main thread only.
  BeginInformHostOfParamChange(paramIdx);
  SetParameterValue(paramIdx, param->ToNormalized(value));
  EndInformHostOfParamChange(paramIdx);
  if (IsMainThread()) SendParameterValueFromDelegate(paramIdx, value, false);
}

void Quelmar5::SetGUIScale(double scale) {
  mGUIScale = scale;
  if (scale != GetParam(kGUIScale)->Value()) WriteBack(kGUIScale, scale);
}

// --- seams: the editor's scale commands and the preset files ---

void Quelmar5::EditorScaleCommand(int code) {
  IGraphics* g = GetUI();
  if (!g) return;
  switch (code) {
    case kCmdGUIScaleFromEditor: {
      // The editor keeps its scale as a float, the parameter as a double on
      // its step grid: within a hair they are the same scale, and writing it
      // back would show the host an edit nobody made. A new scale is stored
      // as the parameter will hold it, so the write-back's own change
      // notification finds nothing to rescale.
      constexpr double kSameScale = 1e-4;
      const IParam* param = GetParam(kGUIScale);
      const double s = double(g->GetDrawScale());
      if (std::fabs(s - param->Value()) < kSameScale) {
        mGUIScale = param->Value();
        break;
      }
      const double stored = param->Constrain(s);
      mGUIScale = stored;
      if (stored != param->Value()) WriteBack(kGUIScale, stored);
      break;
    }
    default:
      break;
  }
}

void Quelmar5::PresetCommand(int code) {
  std::string error;
  switch (code) {
    case kCmdDumpPresets:
      if (!DumpPresetSource(*this, PresetDumpTable, mDataPath, nullptr, &error))
        PostMessageBox("The preset list could not be written: " + error, GetPluginName());
      break;
    case kCmdSaveDefaultPreset:
      SaveDefaultPresetFile();
      break;
    case kCmdRescanUserPresets:
      RescanUserPresets();
      break;
    case kCmdLoadPresetFile:
      LoadChosenPresetFile();
      break;
    case kCmdSavePresetFile:
      SaveChosenPresetFile();
      break;
    default:
      break;
  }
}
