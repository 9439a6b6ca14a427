// Parameter changes and commands: the handling of every index, the match
// commands and the GUI-scale commands.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "child_process.h"
#include "dial_programme.h"
#include "loudness_math.h"

#include "plugin_fixture.h"

using namespace q5plugin;

namespace {

class Commands : public PluginHost {
 protected:
  void SetUp() override {
    PluginHost::SetUp();
    ASSERT_TRUE(StartProcessing(48000.0, 480, 2));
  }
  void Measure(double seconds, const Signal& s) { Stream(static_cast<int64_t>(seconds * 48000), s); }
  void Command(int code) { plug->OnParamChange(code, EParamSource::kUI, -1); }
  bool EBUMeasured() const { return plug->mEBUAnalyzer->HasIntegratedLoudness(); }
  int GainWrites(int idx) const {
    int n = 0;
    for (const auto& call : handlerLog) n += call.kind == 'p' && static_cast<int>(call.id) == idx;
    return n;
  }
};

TEST_F(Commands, HandlingOfEveryParameter) {
  struct Row {
    int idx;
    double value;
    bool resets;
  };
  const Row rows[] = {
      {kTooltips, 0, false},         {kType, kAnalyzerRMS, true},   {kDAWSync, 1, false},
      {kWriteAutomation, 1, false},  {kRMSChannelConfig, 3, true},  {kRMSGain, 5.5, false},
      {kRMSRefLevel, -20, false},    {kRMSDelta, 1, false},         {kRMSMode, kRMSModeAVG, true},
      {kRMSWindow, 1000, true},      {kRMSWFilterMode, kWFilterLeqA, true},
      {kEBUChannelConfig, 0, true},  {kEBUGain, -1.5, false},       {kEBURefLevel, -16, false},
      {kEBUDelta, 1, false},         {kDIALChannelConfig, 4, true}, {kDIALGain, 2, false},
      {kDIALRefLevel, -27, false},   {kDIALDelta, 1, false},        {kDIALWindow, 4000, true},
      {kReset, 1, true},             {kTruePeak, 0, false},         {kNoResetOnSync, 1, false},
      {kUpdateCheck, 0, false},      {kNoLinkOutput, 1, false},     {kOutEBUIL, -10, false},
      {kOutRMSCrest, 12, false},     {kOutDIALLRAD, 3, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(plug->GetParam(r.idx)->GetName());
    UISet(kType, kAnalyzerEBU);
    Measure(0.5, Sine(1000.0, -20.0, 48000.0));
    ASSERT_TRUE(EBUMeasured());
    plug->mMetersDue = plug->mReadoutsDue = false;
    UISet(r.idx, r.value);
    EXPECT_EQ(!EBUMeasured(), r.resets);
    if (!IsOutputParam(r.idx)) {
      EXPECT_NEAR(plug->SettingValue(r.idx), r.value, 1e-9);
    }
    // Every handled change asks for a refresh.
    EXPECT_TRUE(plug->mMetersDue && plug->mReadoutsDue);

    // The same value again changes nothing but the refresh flags.
    if (r.idx == kReset || r.idx == kType) continue;
    Measure(0.5, Sine(1000.0, -20.0, 48000.0));
    ASSERT_TRUE(EBUMeasured());
    UISet(r.idx, r.value);
    EXPECT_TRUE(EBUMeasured());
  }
  EXPECT_TRUE(plug->mTooltipsChanged);
}

TEST_F(Commands, ReconfigurationRebuildsWindowsAndFilters) {
  UISet(kRMSWindow, 1000.0);
  EXPECT_EQ(plug->mRMSAnalyzer->mWindowMs, 1000.0);
  UISet(kRMSWFilterMode, kWFilterLeqC);
  for (const WeightingFilter& f : plug->mWeightingFilters) EXPECT_EQ(f.mMode, static_cast<int>(kWFilterLeqC));
  UISet(kDIALWindow, 2500.0);
  EXPECT_EQ(plug->mDIALAnalyzer->mShortWindow.mLength, 120000);
  EXPECT_EQ(plug->mDIALAnalyzer->mShortWindow.mHop, 4800);
  UISet(kRMSMode, kRMSModeAES17);
  EXPECT_EQ(plug->mRMSAnalyzer->mWindowMs, 600.0);
  EXPECT_EQ(plug->mRMSAnalyzer->mLevelOffset.Load(), 3.0103);
}

TEST_F(Commands, HostCannotAutomateEditorSettings) {
  HostSet(kGUIScale, 2.0);
  HostSet(kTooltips, 0);
  HostSet(kUpdateCheck, 0);
  HostSet(kRMSRefLevel, -10.0);
  Measure(0.01, Sine(1000.0, -20.0, 48000.0));
  EXPECT_EQ(plug->mGUIScale.Load(), 1.0);
  EXPECT_FALSE(plug->mGUIScaleChanged);
  EXPECT_EQ(plug->mTooltips.Load(), 1);
  EXPECT_EQ(plug->mUpdateCheck.Load(), 1);
  EXPECT_EQ(plug->mRMSRefLevel.Load(), -10.0);
}

// What the host shows and saves of the settings it cannot automate is what
// is in force: its edits, in processing or on the controller's copy, take
// effect at the next idle tick.
TEST_F(Commands, HostEditsOfEditorSettingsTakeEffect) {
  struct Row {
    int idx;
    double value;
    bool viaController;
  };
  const Row rows[] = {
      {kGUIScale, 2.0, false}, {kTooltips, 0, false}, {kUpdateCheck, 0, false},
      {kGUIScale, 0.75, true}, {kTooltips, 1, true},  {kUpdateCheck, 1, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message() << plug->GetParam(r.idx)->GetName() << (r.viaController ? " controller" : " process"));
    plug->mGUIScaleChanged = plug->mTooltipsChanged = false;
    const double normalized = plug->GetParam(r.idx)->ToNormalized(r.value);
    if (r.viaController) inst->Controller()->setParamNormalized(r.idx, normalized);
    else HostSet(r.idx, r.value);
    Measure(0.01, Sine(1000.0, -20.0, 48000.0));
    plug->OnIdle();
    EXPECT_EQ(plug->SettingValue(r.idx), r.value);
    EXPECT_EQ(plug->GetParam(r.idx)->Value(), r.value);
    EXPECT_EQ(inst->Controller()->getParamNormalized(r.idx), normalized);
    if (r.idx == kGUIScale) {
      EXPECT_TRUE(plug->mGUIScaleChanged);
    }
    if (r.idx == kTooltips) {
      EXPECT_TRUE(plug->mTooltipsChanged);
    }
  }
  // The state the host saves now holds the values in force.
  IByteChunk state;
  ASSERT_TRUE(plug->SerializeState(state));
  Create({});
  ASSERT_GT(plug->UnserializeState(state, 0), 0);
  EXPECT_EQ(plug->mGUIScale.Load(), 0.75);
  EXPECT_EQ(plug->mTooltips.Load(), 1);
  EXPECT_EQ(plug->mUpdateCheck.Load(), 1);
}

TEST_F(Commands, GUIScaleCommands) {
  struct Row {
    double from;
    int code;
    double to;
  };
  const Row rows[] = {
      {1.0, kCmdToggleGUIScale, 1.5}, {1.5, kCmdToggleGUIScale, 1.0}, {1.005, kCmdToggleGUIScale, 1.5},
      {1.02, kCmdToggleGUIScale, 1.0}, {2.0, kCmdMinGUIScale, 0.5},
  };
  for (const Row& r : rows) {
    UISet(kGUIScale, r.from);
    plug->mGUIScaleChanged = false;
    Command(r.code);
    EXPECT_NEAR(plug->mGUIScale.Load(), r.to, 1e-9) << r.from << " " << r.code;
    EXPECT_NEAR(plug->GetParam(kGUIScale)->Value(), r.to, 1e-9);
    EXPECT_TRUE(plug->mGUIScaleChanged);
  }
  // Without an editor the editor's own commands do nothing.
  for (int code : std::initializer_list<int>{kCmdAbout, kCmdCheckForUpdate, kCmdGUIScaleFromEditor, kCmdFixedGUIScale, kCmdHiddenClick, 57, 70})
    Command(code);
  EXPECT_FALSE(plug->mShowInfoRequested);
  EXPECT_FALSE(plug->mUpdateCheckRequested);
  EXPECT_NEAR(plug->mGUIScale.Load(), 0.5, 1e-9);
}

// A save the file-size limit stops tells the user why, and the host lives on.
TEST_F(Commands, FailedSaveIsReported) {
  const int status = child_process::Run([&] {
    if (!child_process::LimitFileSize(16)) return 1;
    Command(kCmdDumpPresets);
    const ICMessageBox& box = plug->PendingMessageBox();
    if (!box.mPending || box.mText.find("could not be written") == std::string::npos) return 2;
    return 0;
  });
  EXPECT_TRUE(child_process::Passed(status)) << "wait status " << status;
  EXPECT_FALSE(std::filesystem::exists(plug->DataPath() + "/preset.txt"));
}

// A 10 Hz sine: its true peak is its peak, up to the meter's calibration.
Signal SlowSine(double peakDb) { return Sine(10.0, peakDb, 48000.0); }

double LargestTruePeak(const TruePeakMeter (&meters)[6]) {
  double peak = 0.0;
  for (const TruePeakMeter& m : meters) peak = std::max(peak, m.mMax.Load());
  return peak;
}

TEST_F(Commands, Matches) {
  using Reading = double (*)(Quelmar5&);
  struct Row {
    const char* what;
    int type, match, gainParam;
    double refLevel;
    Signal signal;
    bool truePeak;
    Reading measured;  // the value the match brings to the reference; null: no match
    double approx;     // what that value is for the signal, roughly
  };
  const Row rows[] = {
      // "AVG" of a -20.4 dBFS sine reads -23.4 dBFS: gain 0 + (-18 - -23.4) = 5.4.
      {"RMS I", kAnalyzerRMS, kMatchRMSI, kRMSGain, -18, Sine(1000, -20.4, 48000), true,
       [](Quelmar5& p) { return p.mRMSAnalyzer->IntegratedLevel(); }, -23.4},
      {"RMS ML Max", kAnalyzerRMS, kMatchRMSMLMax, kRMSGain, -18, Sine(1000, -20.4, 48000), true,
       [](Quelmar5& p) { return p.mRMSAnalyzer->WindowMaxLevel(); }, -23.4},
      {"RMS Peak Max", kAnalyzerRMS, kMatchRMSPeakMax, kRMSGain, -18, SlowSine(-20.4), true,
       [](Quelmar5& p) { return RoundToTenth(LevelFromAmplitude(p.mRMSAnalyzer->mPeakMax)); }, -20.4},
      // Rounded before the match.
      {"RMS TP Max", kAnalyzerRMS, kMatchRMSTPMax, kRMSGain, -18, SlowSine(-3.14), true,
       [](Quelmar5& p) { return RoundToTenth(LevelFromAmplitude(LargestTruePeak(p.mRMSAnalyzer->mTruePeak))); }, -3.1},
      // 123.4 dB lands on the range limit.
      {"RMS I clamped", kAnalyzerRMS, kMatchRMSI, kRMSGain, 100, Sine(1000, -20.4, 48000), true,
       [](Quelmar5& p) { return p.mRMSAnalyzer->IntegratedLevel(); }, -23.4},
      {"EBU I", kAnalyzerEBU, kMatchEBUI, kEBUGain, -23, Sine(1000, -20.4, 48000), true,
       [](Quelmar5& p) { return RoundToTenth(p.mEBUAnalyzer->mIntegrated.mIntegratedDb); }, -20.4},
      // After 1.5 s the 3 s window is half full.
      {"EBU SL Max", kAnalyzerEBU, kMatchEBUSLMax, kEBUGain, -23, Sine(1000, -20.4, 48000), true,
       [](Quelmar5& p) { return RoundToTenth(LoudnessFromEnergy(p.mEBUAnalyzer->mShortTerm.mMaxEnergy)); }, -23.4},
      {"EBU ML Max", kAnalyzerEBU, kMatchEBUMLMax, kEBUGain, -23, Sine(1000, -20.4, 48000), true,
       [](Quelmar5& p) { return RoundToTenth(LoudnessFromEnergy(p.mEBUAnalyzer->mMomentary.mMaxEnergy)); }, -20.4},
      // Not rounded.
      {"EBU TP Max", kAnalyzerEBU, kMatchEBUTPMax, kEBUGain, -23, SlowSine(-3.14), true,
       [](Quelmar5& p) { return LevelFromAmplitude(LargestTruePeak(p.mEBUAnalyzer->mTruePeak)); }, -3.14},
      // The 10 s window is 15 % full: -20.4 + 10 log10(0.15).
      {"DIAL SL Max", kAnalyzerDIAL, kMatchDIALSLMax, kDIALGain, -24, Sine(1000, -20.4, 48000), true,
       [](Quelmar5& p) { return RoundToTenth(LoudnessFromEnergy(p.mDIALAnalyzer->mShortWindow.mMaxEnergy)); }, -28.6},
      {"DIAL TP Max", kAnalyzerDIAL, kMatchDIALTPMax, kDIALGain, -24, SlowSine(-6.0), true,
       [](Quelmar5& p) { return LevelFromAmplitude(LargestTruePeak(p.mDIALAnalyzer->mTruePeak)); }, -6.0},
      // A tone is no dialogue: no gated value to match.
      {"DIAL I no dialogue", kAnalyzerDIAL, kMatchDIALI, kDIALGain, -24, Sine(1000, -20.4, 48000), true, nullptr, 0},
      // True peak off: nothing measured, nothing matched.
      {"RMS TP Max off", kAnalyzerRMS, kMatchRMSTPMax, kRMSGain, -18, SlowSine(-3.14), false, nullptr, 0},
      {"EBU TP Max off", kAnalyzerEBU, kMatchEBUTPMax, kEBUGain, -23, SlowSine(-3.14), false, nullptr, 0},
      {"DIAL TP Max off", kAnalyzerDIAL, kMatchDIALTPMax, kDIALGain, -24, SlowSine(-3.14), false, nullptr, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    UISet(r.gainParam, 0.0);
    UISet(kType, r.type);
    UISet(kRMSMode, kRMSModeAVG);
    UISet(kTruePeak, r.truePeak ? 1 : 0);
    UISet(r.gainParam + 1, r.refLevel);  // the reference level follows its gain
    UISet(kReset, 1);
    UISet(kReset, 0);
    Measure(1.5, r.signal);
    handlerLog.clear();
    const double v = r.measured ? r.measured(*plug) : 0.0;
    UISet(r.match, 1);
    UISet(r.match, 0);
    Collect();
    const double gain = plug->GetParam(r.gainParam)->Value();
    if (!r.measured) {
      EXPECT_EQ(gain, 0.0);
      EXPECT_EQ(GainWrites(r.gainParam), 0);
      continue;
    }
    EXPECT_NEAR(v, r.approx, 0.6);  // the first partly filled blocks pull the gated value down
    EXPECT_NEAR(gain, std::clamp(r.refLevel - v, -60.0, 60.0), 1e-9);
    EXPECT_EQ(plug->SettingValue(r.gainParam), gain);
    EXPECT_EQ(GainWrites(r.gainParam), 1);  // the host hears the new gain
    // The measurement starts again with the new gain.
    EXPECT_EQ(plug->mRMSAnalyzer->mIntegratedMeanSquare.Load(), 0.0);
    EXPECT_FALSE(plug->mEBUAnalyzer->mMomentary.mHasBlock);
    EXPECT_EQ(plug->mDIALAnalyzer->mTruePeak[0].mMax.Load(), 0.0);
  }
}

TEST_F(Commands, DialogueMatchAndOutputs) {
  const std::vector<float> speech = dial_programme::Speech(48000.0, 8.0, 0);
  ASSERT_FALSE(speech.empty());
  UISet(kType, kAnalyzerDIAL);
  UISet(kWriteAutomation, 1);
  Stream(static_cast<int64_t>(speech.size()), [&](int, int64_t i) { return 0.5 * speech[i]; });
  const DialogueGate& gate = plug->mDIALAnalyzer->mDialogueGate;
  ASSERT_TRUE(gate.HasDialogue());
  EXPECT_GT(Latest(kOutDIALPercentage), 0.0);
  EXPECT_GT(Latest(kOutDIALIL), -70.0);
  const double v = RoundToTenth(LoudnessFromEnergy(gate.mMeanEnergy));
  // As after an hour of dialogue: the store has wrapped and its count is
  // back at 0, yet it holds values.
  {
    std::lock_guard<std::recursive_mutex> lock(plug->mMutex);
    plug->mDIALAnalyzer->mDialogueGate.mCount = 0;
    plug->mDIALAnalyzer->mDialogueGate.mWrapped = 1;
  }
  UISet(kMatchDIALI, 1);
  EXPECT_NEAR(plug->GetParam(kDIALGain)->Value(), -24.0 - v, 1e-9);
  EXPECT_FALSE(gate.HasDialogue());  // measured afresh with the new gain
}

TEST_F(Commands, UnroundedMatchIsShownRounded) {
  UISet(kType, kAnalyzerEBU);
  Measure(1.0, SlowSine(-3.265));
  UISet(kMatchEBUTPMax, 1);
  const double gain = plug->GetParam(kEBUGain)->Value();
  EXPECT_NE(gain, RoundToTenth(gain));  // not stepped on the way
  char text[16];
  std::snprintf(text, sizeof text, "%.1f", gain);
  EXPECT_EQ(inst->ValueText(kEBUGain, plug->GetParam(kEBUGain)->GetNormalized()), text);
}

TEST_F(Commands, NoMatchOnSilenceOrBeforeAnyBlock) {
  for (int type : {kAnalyzerRMS, kAnalyzerEBU, kAnalyzerDIAL}) {
    UISet(kType, type);
    for (int mode : {kRMSModeSUM, kRMSModeAES17}) {
      UISet(kRMSMode, mode);
      for (bool measured : {false, true}) {
        if (measured) Measure(1.0, [](int, int64_t) { return 0.0; });
        for (int match = kMatchRMSI; match <= kMatchDIALTPMax; ++match) {
          UISet(match, 1);
          UISet(match, 0);
        }
        for (int gain : {kRMSGain, kEBUGain, kDIALGain})
          EXPECT_EQ(plug->GetParam(gain)->Value(), 0.0) << type << " " << mode << " " << measured << " " << gain;
      }
    }
  }
}

// Every weighting and summing mode: "Match RMS I" and "Match RMS ML Max"
// never take silence, a stopped transport, or a measurement younger than its
// first block for a programme; a display offset (Leq(M) +0.691, "AES17"
// +3.0103) would otherwise lift silence above -144 and the gain to +60 dB.
TEST_F(Commands, RMSMatchNeverTakesSilenceOrAnEmptyMeasurement) {
  const Signal tone = Sine(1000, -20.4, 48000), silence = [](int, int64_t) { return 0.0; };
  const auto press = [&](int match) {
    UISet(match, 1);
    UISet(match, 0);
    return plug->GetParam(kRMSGain)->Value();
  };
  const auto restart = [&] {
    UISet(kReset, 1);
    UISet(kReset, 0);
  };
  UISet(kType, kAnalyzerRMS);
  for (int weighting = kWFilterOff; weighting <= int(kWFilterLeqA3); ++weighting)
    for (int mode : {kRMSModeSUM, kRMSModeAES17, kRMSModeAVG})
      for (int match : {kMatchRMSI, kMatchRMSMLMax}) {
        SCOPED_TRACE(::testing::Message() << "weighting " << weighting << " mode " << mode << " match " << match);
        UISet(kRMSGain, 0.0);
        UISet(kRMSWFilterMode, weighting);
        UISet(kRMSMode, mode);
        UISet(kDAWSync, 0);
        restart();
        EXPECT_EQ(press(match), 0.0) << "nothing measured yet";
        Measure(1.0, silence);
        EXPECT_EQ(press(match), 0.0) << "silence";
        UISet(kDAWSync, 1);
        restart();
        Stream(48000, tone, {.playing = false});
        EXPECT_EQ(press(match), 0.0) << "transport stopped";
        UISet(kDAWSync, 0);

        // A programme matches; a second press 50 ms later or a press within
        // 0.2 s of a reset keeps that gain or lands next to it.
        Measure(2.0, tone);
        const double matched = press(match);
        ASSERT_GT(matched, -15.0);
        ASSERT_LT(matched, 15.0);
        Measure(0.05, tone);
        EXPECT_NEAR(press(match), matched, 1.5) << "double press";
        for (double after : {0.01, 0.1, 0.15, 0.2}) {
          restart();
          Measure(after, tone);
          EXPECT_NEAR(press(match), matched, 1.5) << after << " s after a reset";
        }
      }
}

TEST_F(Commands, OnePressOneMatch) {
  UISet(kRMSMode, kRMSModeAVG);
  Measure(2.0, Sine(1000, -20.4, 48000));
  // The editor's click: press and release.
  UISet(kMatchRMSI, 1);
  UISet(kMatchRMSI, 0);
  ASSERT_NEAR(plug->GetParam(kRMSGain)->Value(), 5.4, 1e-9);
  Measure(2.0, Sine(1000, -20.4, 48000));
  const double measured = plug->mRMSAnalyzer->mIntegratedMeanSquare;
  ASSERT_GT(measured, 0.0);

  // The host hands the same press back: no second match (which would reset).
  HostSet(kMatchRMSI, 1);
  Measure(0.01, Sine(1000, -20.4, 48000));
  HostSet(kMatchRMSI, 0);
  Measure(0.01, Sine(1000, -20.4, 48000));
  EXPECT_GT(plug->mRMSAnalyzer->mIntegratedCount, 2 * 48000);

  // A press of the host's own does match.
  HostSet(kMatchRMSI, 1);
  Measure(0.01, Sine(1000, -20.4, 48000));
  EXPECT_LT(plug->mRMSAnalyzer->mIntegratedCount, 48000);
}

}  // namespace
