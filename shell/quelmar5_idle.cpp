// The idle loop (main thread, every 20 ms; on the audio side in hosts that
// offer no run loop), the output parameters, latency reports of the idle
// timer, and the editor open and close notifications.
#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <utility>

#include "loudness_math.h"
#include "quelmar5.h"
#include "services/about_text.h"

namespace {

// Hosts that want every output-parameter write bracketed as a host edit.
bool BracketsOutputWrites(int host) {
  return host == kHostCakewalk || host == kHostLogicPro || host == kHostGarageband || host == kHostBitwigStudio;
}

using OutputValues = std::array<std::pair<int, double>, 7>;

// The output parameters of one type, in parameter order; returns how many.
int CollectOutputs(int type, const RMSAnalyzer* rms, const EBUAnalyzer* ebu, const DIALAnalyzer* dial,
                   OutputValues& out) {
  switch (type) {
    case kAnalyzerRMS:
      if (!rms) return 0;
      out = {{{kOutRMSIL, rms->IntegratedLevel()},
              {kOutRMSML, rms->WindowLevel()},
              {kOutRMSMLMax, rms->WindowMaxLevel()},
              {kOutRMSPeakMax, rms->PeakMaxLevel()},
              {kOutRMSTPMax, rms->TruePeakMaxLevel()},
              {kOutRMSCrest, rms->GetCrest()}}};
      return 6;
    case kAnalyzerEBU:
      if (!ebu) return 0;
      out = {{{kOutEBUIL, ebu->IntegratedLoudness()},
              {kOutEBUML, ebu->MomentaryLoudness()},
              {kOutEBUMLMax, ebu->MomentaryMaxLoudness()},
              {kOutEBUSL, ebu->ShortTermLoudness()},
              {kOutEBUSLMax, ebu->ShortTermMaxLoudness()},
              {kOutEBUTPMax, ebu->TruePeakMax()},
              {kOutEBULRA, ebu->mRange.mRange.Load()}}};
      return 7;
    case kAnalyzerDIAL: {
      if (!dial) return 0;
      const DialogueGate& gate = dial->mDialogueGate;
      const int total = gate.mTotalBlocks;
      out = {{{kOutDIALIL, RoundedLoudness(gate.mMeanEnergy)},
              {kOutDIALLRA, dial->mRangeDialogue.mRange.Load()},
              {kOutDIALPercentage, total > 0 ? 100.0 * gate.mDialogueBlocks / total : 0.0},
              {kOutDIALSL, RoundedLoudness(dial->mShortWindow.mBlockEnergy)},
              {kOutDIALSLMax, RoundedLoudness(dial->mShortWindow.mMaxEnergy)},
              {kOutDIALTPMax, dial->TruePeakMax()},
              {kOutDIALLRAD, dial->mRange.mRange.Load()}}};
      return 7;
    }
    default:
      return 0;
  }
}

}  // namespace

void Quelmar5::OnIdle() {
  // 1. Latency (one host reports from processing instead).
  if (mHost != kHostProTools && mLatency != GetLatency()) ReportLatency(*this, mLatency);

  // Host notifications that changes on other threads left for this loop.
  RunPendingHostWork();

  // 2. Output parameters; while writing is off the request waits.
  if (mOutputParamsDue && mWriteAutomation == 1) {
    mOutputParamsDue = false;
    WriteOutputParameters();
  }

  // 3. Everything below is editor work, for the main thread only.
  if (!mEditorOpen || !IsMainThread()) return;

  // 4, 5. Scale and tooltips wait while a pop-up menu shows.
  if (mGUIScaleChanged && !PopupMenuShowing()) {
    mGUIScaleChanged = false;
    ApplyEditorScale();
  }
  if (mTooltipsChanged && !PopupMenuShowing()) {
    mTooltipsChanged = false;
    ApplyTooltips();
  }

  // 6. About text.
  if (mShowInfoRequested.exchange(false)) {
    AboutInfo info;
    info.manufacturer = GetMfrName();
    info.pluginName = GetPluginName();
    GetHostDisplayName(mHost, info.hostDisplayName);
    info.inputsConnected = NChannelsConnected(kInput);
    info.outputsConnected = NChannelsConnected(kOutput);
    info.maxInputs = MaxNChannels(kInput);
    info.maxOutputs = MaxNChannels(kOutput);
    info.latencySamples = GetLatency();
    info.sampleRate = GetSampleRate();
    info.blockSize = GetBlockSize();
    PostMessageBox(BuildInfoText(info), kAboutCaption);
  }

  // 7, 8. Automatic (once per process) and requested update checks; their
  // transfers run on the checker's worker, the outcome comes back here.
  mUpdateChecker.AutomaticCheck(mUpdateCheck > 0);
  if (mUpdateCheckRequested.exchange(false)) mUpdateChecker.RequestInteractiveCheck();
  if (auto text = mUpdateChecker.Poll()) PostMessageBox(*text, kUpdateCheckCaption);

  // 9. Update indicator.
  SetUpdateIndicator(mUpdateChecker.UpdateAvailable());

  // 10. Message boxes, one after the other (each is modal); one that no
  // editor can show yet stays pending with the rest behind it.
  while (mPending || NextMessageBox()) {
    ShowPendingMessageBox();
    if (mPending) break;
  }

  // 11, 12. Refreshes.
  if (mMetersDue.exchange(false)) UpdateMeters();
  if (mReadoutsDue.exchange(false)) UpdateReadouts();
}

void ICMessageBox::PostMessageBox(std::string text, std::string caption) {
  if (mPending) {
    mQueued.emplace_back(std::move(text), std::move(caption));
    return;
  }
  mText = std::move(text);
  mCaption = std::move(caption);
  mPending = true;
}

bool ICMessageBox::NextMessageBox() {
  if (mPending || mQueued.empty()) return false;
  mText = std::move(mQueued.front().first);
  mCaption = std::move(mQueued.front().second);
  mQueued.pop_front();
  mPending = true;
  return true;
}

void Quelmar5::RunPendingHostWork() {
  for (int p = 0; p < kNumParams; ++p)
    if (mWriteBackPending[p].exchange(false)) PerformWriteBack(p, mWriteBackValue[p]);
  TakeHostSetSettings();
  if (IsMainThread() && mPageUpdatePending.exchange(false)) UpdateEditorPage();
}

void Quelmar5::TakeHostSetSettings() {
  // The host may set the settings it cannot automate (its generic editor,
  // the controller's copy): the parameter, which the host shows and saves,
  // then holds a value the handler ignored. It takes effect here, as an
  // editor change would, so that what the host shows is what is in force.
  for (int p : {kGUIScale, kTooltips, kUpdateCheck}) {
    const IParam* param = GetParam(p);
    if (!param) continue;
    const double value = param->Value();
    if (SettingValue(p) != (p == kGUIScale ? value : std::trunc(value))) OnParamChange(p, EParamSource::kUI, -1);
  }
}

void Quelmar5::WriteOutputParameters() {
  OutputValues values;
  int n = 0;
  {
    std::lock_guard<std::mutex> readers(mAnalyzerLifetimeMutex);
    n = CollectOutputs(mType, mRMSAnalyzer.get(), mEBUAnalyzer.get(), mDIALAnalyzer.get(), values);
  }
  // Sent outside the lock: each send re-enters the parameter handler.
  for (int i = 0; i < n; ++i) SendOutputParameter(values[i].first, values[i].second);
}

void Quelmar5::SendOutputParameter(int paramIdx, double value) {
  const IParam* param = GetParam(paramIdx);
  if (!param) return;
  const bool bracket = BracketsOutputWrites(mHost);
  if (bracket) BeginInformHostOfParamChange(paramIdx);
  SendParameterValueFromUI(paramIdx, param->ToNormalized(value));
  if (bracket) EndInformHostOfParamChange(paramIdx);
}

void Quelmar5::OnUIOpen() {
  for (int i = 0; i < NParams(); ++i) SendParameterValueFromDelegate(i, GetParam(i)->GetNormalized(), true);
  mEditorOpen = true;
}

void Quelmar5::OnUIClose() {
  // First: the audio thread stops asking for refreshes of controls that
  // are about to go.
  mEditorReady = false;
  mEditorOpen = false;
}

// UpdateMeters, UpdateReadouts: editor/editor_refresh.cpp. ApplyEditorScale,
// ApplyTooltips, PopupMenuShowing, ShowPendingMessageBox and
// SetUpdateIndicator: editor/editor_services.cpp.
