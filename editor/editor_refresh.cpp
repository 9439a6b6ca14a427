// The editor's page switching and its meter and readout refresh: the plug-in
// writes into the controls the layout recorded. Main thread only; the
// analyzers are read under the lifetime lock so a rebuild never frees a
// record under the refresh.
#include <algorithm>
#include <array>
#include <cstdio>
#include <mutex>

#include "basic_controls.h"
#include "igraphics.h"
#include "loudness_math.h"
#include "meter_scale.h"
#include "quelmar5.h"

namespace {

void SetText(IGraphics& g, int idx, const char* text) {
  if (auto* t = dynamic_cast<ITextControl*>(g.GetControl(idx))) t->SetStr(text);
}

void HideAll(IGraphics& g, const std::vector<int>& list, bool hide) {
  for (int idx : list)
    if (IControl* c = g.GetControl(idx)) c->Hide(hide);
}

void Hide(IGraphics& g, int idx, bool hide) {
  if (IControl* c = g.GetControl(idx)) c->Hide(hide);
}

// Sets a control's value and redraws it, only when the value changes.
void SetValueIfChanged(IGraphics& g, int idx, double v) {
  IControl* c = g.GetControl(idx);
  // Skipping unchanged values keeps idle refreshes from marking controls dirty.
  if (!c || c->GetValue() == v) return;
  c->SetValue(v);
  c->SetDirty(true, kNoValIdx);
}

// The unit texts of the first `n` readout pairs.
template <size_t N>
void SetUnits(IGraphics& g, const std::array<int, N>& pairs, int n, const char* unit) {
  // Pairs alternate value-text and unit-text indices, so the unit of pair i sits at 2*i+1: n = 3
  // writes indices 1, 3 and 5.
  for (int i = 0; i < n; ++i) SetText(g, pairs[2 * i + 1], unit);
}

using ChannelNames = std::array<const char*, 6>;
// Channel labels of the loudness configurations "1.0" .. "5.1".
constexpr std::array<ChannelNames, 5> kLoudnessChannelNames = {{
    {"M", "", "", "", "", ""},
    {"L", "R", "", "", "", ""},
    {"L", "R", "Ls", "Rs", "", ""},
    {"L", "R", "Ls", "Rs", "LFE", ""},
    {"L", "R", "C", "LFE", "Ls", "Rs"},
}};
// RMS labels do not depend on a channel configuration; the channels after the stereo pair are only
// numbered.
constexpr ChannelNames kRMSChannelNames = {"L", "R", "3", "4", "5", "6"};

}  // namespace

// Each refresh below returns early unless an editor exists, the layout has marked its controls
// attached, and the graphics layer holds controls.
bool Quelmar5::EditorControlsReady() {
  IGraphics* g = GetUI();
  return g && mControlsAttached && g->NControls() > 0;
}

void Quelmar5::UpdateEditorPage() {
  if (!EditorControlsReady()) return;
  IGraphics& g = *GetUI();
  mTooltipsChanged = true;

  // All pages are hidden first so that only the current type's page is shown again; an unknown
  // type leaves every page hidden.
  HideAll(g, mRMSControls, true);
  HideAll(g, mEBUControls, true);
  HideAll(g, mDIALControls, true);
  const int type = mType;
  const bool leqM = mRMSWFilterMode == kWFilterLeqM;
  switch (type) {
    case kAnalyzerRMS:
      HideAll(g, mRMSControls, false);
      // The RMS list holds both backgrounds, and the one that does not match the weighting filter
      // is hidden again; with Leq(M), the plain background goes.
      Hide(g, leqM ? mRMSBackgroundIdx : mRMSLeqMBackgroundIdx, true);
      break;
    case kAnalyzerEBU: HideAll(g, mEBUControls, false); break;
    case kAnalyzerDIAL: HideAll(g, mDIALControls, false); break;
    default: break;
  }

  // Unit texts of every type, visible or not.
  const int rmsDelta = mRMSDelta, ebuDelta = mEBUDelta, dialDelta = mDIALDelta;
  // Only delta modes 0 (absolute) and 1 (relative) have unit texts; any other value leaves the
  // texts as they are.
  if (rmsDelta == 0 || rmsDelta == 1) {
    SetUnits(g, mRMSReadouts, 3, rmsDelta ? "dB" : "dBFS");
    // With the Leq(M) filter, this unit overrides the dB unit just written.
    if (leqM) SetUnits(g, mRMSReadouts, 3, "Leq(M)");
  }
  if (ebuDelta == 0 || ebuDelta == 1) SetUnits(g, mEBUReadouts, 5, ebuDelta ? "LU" : "LUFS");
  if (dialDelta == 0 || dialDelta == 1) SetUnits(g, mDIALReadouts, 3, dialDelta ? "LK" : "LKFS");

  // The scale labels and channel names below need a known type.
  if (type < kAnalyzerRMS || type > kAnalyzerDIAL) return;

  // The two labels are toggled opposite, so one is shown: RMS always shows the plain peak label,
  // and loudness pages show the true-peak label when mTruePeak is set.
  const bool truePeak = type != kAnalyzerRMS && mTruePeak != 0;
  Hide(g, mPeakScaleLabelIdx, truePeak);
  Hide(g, mTruePeakScaleLabelIdx, !truePeak);

  const ChannelNames* names = &kRMSChannelNames;
  if (type != kAnalyzerRMS) {
    const int config = type == kAnalyzerEBU ? mEBUChannelConfig : mDIALChannelConfig;
    // A configuration outside the five tables leaves the channel labels unchanged.
    if (config < 0 || config >= int(kLoudnessChannelNames.size())) return;
    names = &kLoudnessChannelNames[size_t(config)];
  }
  // All six labels are written, and empty strings blank the channels a configuration lacks:
  // configuration 1 shows L, R and four blanks.
  for (size_t ch = 0; ch < 6; ++ch) SetText(g, mChannelLabelIdx[ch], (*names)[ch]);
}

void Quelmar5::UpdateMeterChannel(int meterIdx, int peakTextIdx, int lampIdx, double level, double peak,
                                  double clip) {
  IGraphics* g = GetUI();
  if (!g) return;
  // The dB level maps to the meter's value through the meter scale.
  SetValueIfChanged(*g, meterIdx, MeterValueForDb(level));
  // Rounding first makes the silence test agree with the one decimal shown; anything at or below
  // kSilenceDb reads "-inf".
  const double p = RoundToTenth(peak);
  char text[32];
  if (p > kSilenceDb) std::snprintf(text, sizeof text, " %.1lf", p);
  else std::snprintf(text, sizeof text, "-inf");
  SetText(*g, peakTextIdx, text);
  // A clip value above 0.5 lights the lamp.
  SetValueIfChanged(*g, lampIdx, clip > 0.5 ? 1.0 : 0.0);
}

void Quelmar5::UpdateMeters() {
  if (!EditorControlsReady()) return;
  // Held across the whole loop so the analyzer cannot be freed between one channel and the next.
  std::lock_guard<std::mutex> readers(mAnalyzerLifetimeMutex);
  const int type = mType;
  for (int k = 0; k < 6; ++k) {
    double level = 0.0, peak = 0.0, clip = 0.0;
    // Both the type and the analyzer pointers are fixed under the lock, so a missing analyzer or
    // an unknown type returns on the first pass, before any meter is touched.
    if (type == kAnalyzerRMS && mRMSAnalyzer) {
      level = mRMSAnalyzer->mPeak[k].mLevel, peak = mRMSAnalyzer->mPeak[k].mMax;
      clip = mRMSAnalyzer->mClip[k].mValue;
    } else if (type == kAnalyzerEBU && mEBUAnalyzer) {
      level = mEBUAnalyzer->mPeak[k].mLevel, peak = mEBUAnalyzer->mPeak[k].mMax;
      clip = mEBUAnalyzer->mClip[k].mValue;
    } else if (type == kAnalyzerDIAL && mDIALAnalyzer) {
      level = mDIALAnalyzer->mPeak[k].mLevel, peak = mDIALAnalyzer->mPeak[k].mMax;
      clip = mDIALAnalyzer->mClip[k].mValue;
    } else {
      return;
    }
    const bool dial = type == kAnalyzerDIAL;
    // The DIAL page has its own meters and clip lamps, while the peak texts are shared by all
    // types; amplitudes become dB here.
    UpdateMeterChannel(dial ? mDialMeterIdx[k] : mMeterIdx[k], mPeakTextIdx[k],
                       dial ? mDialClipLampIdx[k] : mClipLampIdx[k], LevelFromAmplitude(level),
                       LevelFromAmplitude(peak), clip);
  }
}

void Quelmar5::SetReadoutText(int idx, bool offset, bool valid, int precision, double value, double reference,
                              double floor) {
  IGraphics* g = GetUI();
  if (!g) return;
  char text[64];
  if (!valid) {
    std::snprintf(text, sizeof text, "---");
  } else if (value < floor) {
    std::snprintf(text, sizeof text, "-inf");
  } else {
    const double shown = offset ? value - reference : value;
    std::snprintf(text, sizeof text, "%.*f", std::clamp(precision, 0, 9), shown);
  }
  SetText(*g, idx, text);
}

void Quelmar5::UpdateReadouts() {
  if (!EditorControlsReady()) return;
  std::lock_guard<std::mutex> readers(mAnalyzerLifetimeMutex);
  // One readout: whether the reference is subtracted, whether a value exists yet, its decimals,
  // its value, and the floor below which it reads "-inf".
  struct Row {
    bool offset, valid;
    int precision;
    double value, floor;
  };
  const int type = mType;
  // Zero-initialised; RMS fills six rows and sets n = 6, so the seventh row is never read.
  std::array<Row, 7> rows{};
  // Left null for RMS, which makes the loop use mRMSReadouts.
  const std::array<int, 14>* pairs = nullptr;
  int n = 0;
  double ref = 0.0;
  if (type == kAnalyzerRMS && mRMSAnalyzer) {
    const RMSAnalyzer& a = *mRMSAnalyzer;
    const bool off = mRMSDelta == 1;
    ref = mRMSRefLevel;
    // Only the three level rows follow the delta mode; the peak and crest rows always show
    // absolute values.
    rows = {{{off, true, 1, a.IntegratedLevel(), -143.0},
             {off, true, 1, a.WindowLevel(), -143.0},
             {off, true, 1, a.WindowMaxLevel(), -143.0},
             {false, true, 1, a.PeakMaxLevel(), -143.0},
             {false, true, 1, a.TruePeakMaxLevel(), -143.0},
             {false, true, 1, a.GetCrest(), -143.0}}};
    n = 6;
  } else if (type == kAnalyzerEBU && mEBUAnalyzer) {
    const EBUAnalyzer& a = *mEBUAnalyzer;
    const bool off = mEBUDelta == 1;
    ref = mEBURefLevel;
    // Integrated loudness and loudness range read "---" until the analyzer reports that it has
    // them.
    rows = {{{off, a.HasIntegratedLoudness(), 1, a.IntegratedLoudness(), -70.0},
             {off, true, 1, a.ShortTermLoudness(), -70.0},
             {off, true, 1, a.ShortTermMaxLoudness(), -70.0},
             {off, true, 1, a.MomentaryLoudness(), -70.0},
             {off, true, 1, a.MomentaryMaxLoudness(), -70.0},
             {false, true, 1, a.TruePeakMax(), -143.0},
             {false, a.HasLoudnessRange(), 1, a.LoudnessRangeLU(), 0.0}}};
    pairs = &mEBUReadouts;
    n = 7;
  } else if (type == kAnalyzerDIAL && mDIALAnalyzer) {
    const DIALAnalyzer& a = *mDIALAnalyzer;
    const DialogueGate& gate = a.mDialogueGate;
    const bool off = mDIALDelta == 1;
    // The dialogue store "has values" also after it wrapped (its count is
    // back at 0 then), so an hour-long programme keeps its readouts.
    const bool gated = gate.HasDialogue();
    // A range counts as filled once it holds blocks or has wrapped.
    auto hasRange = [](const LoudnessRange& r) { return r.mCount > 0 || r.mWrapped; };
    ref = mDIALRefLevel;
    // Dialogue range and percent also need gated dialogue; the percent is shown with no decimals.
    rows = {{{off, gated, 1, RoundedLoudness(gate.mMeanEnergy), -70.0},
             {off, true, 1, RoundedLoudness(a.mShortWindow.mBlockEnergy), -70.0},
             {off, true, 1, RoundedLoudness(a.mShortWindow.mMaxEnergy), -70.0},
             {false, hasRange(a.mRangeDialogue) && gated, 1, a.mRangeDialogue.mRange, 0.0},
             {false, gated, 0, a.DialoguePercent(), 0.0},
             {false, true, 1, a.TruePeakMax(), -143.0},
             {false, hasRange(a.mRange), 1, a.mRange.mRange, 0.0}}};
    pairs = &mDIALReadouts;
    n = 7;
  } else {
    return;
  }
  for (int i = 0; i < n; ++i) {
    // Value texts sit at even indices of the pairs, so row 2 writes index 4.
    const int idx = pairs ? (*pairs)[size_t(2 * i)] : mRMSReadouts[size_t(2 * i)];
    const Row& r = rows[size_t(i)];
    SetReadoutText(idx, r.offset, r.valid, r.precision, r.value, ref, r.floor);
  }
}
