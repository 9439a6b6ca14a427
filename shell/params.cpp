/*
 * Defines the constant description of every host parameter and the order InitParams visits them,
 * and checks both tables at compile time. Small constexpr helpers fill every ParamSpec field for
 * one kind of parameter: settings, value lists, off/on switches, buttons and outputs. NoAutomation
 * returns a copy marked as not automatable. IsOutputParam classifies an index by the three OUT
 * ranges, which match the output entries of the spec table.
 */
#include "params.h"

namespace {

// Short names keep the table rows narrow.
constexpr EParamKind D = EParamKind::kDouble;
constexpr EParamKind E = EParamKind::kEnum;
constexpr EParamKind I = EParamKind::kInt;

constexpr ParamSpec Setting(EParams idx, const char* name, EParamKind kind, double def, double min,
                            double max, double step, const char* unit, const char* group) {
  // A continuous or integer setting: automatable and without value texts.
  return {idx, name, kind, def, min, max, step, unit, group, false, 0, {}};
}

constexpr ParamSpec List(EParams idx, const char* name, double def, const char* group,
                         std::array<const char*, 7> texts, int n) {
  // The range runs from 0 to n-1 in steps of 1. For example, n = 3 gives max 2 for "Type". Text
  // slots past n stay null.
  return {idx, name, E, def, 0, double(n - 1), 1, "", group, false, n, texts};
}

constexpr ParamSpec OffOn(EParams idx, const char* name, double def, const char* group) {
  // Always two values, "Off" = 0 and "On" = 1, with the caller's default.
  return List(idx, name, def, group, {"Off", "On"}, 2);
}

constexpr ParamSpec Button(EParams idx, const char* name) {
  // Every button is an automatable int from 0 to 1 with default 0, grouped under "Analyzer".
  return {idx, name, I, 0, 0, 1, 1, "", "Analyzer", false, 0, {}};
}

// Output parameters: written by the plug-in, recorded by hosts as automation.
constexpr ParamSpec Out(EParams idx, const char* name, double min, double max, const char* unit,
                        double def) {
  // Every output has step 0.1 and group "Automation". The default comes last, so the callers above
  // pass their minimum, such as -144, -70 or 0, as the idle value.
  return {idx, name, D, def, min, max, 0.1, unit, "Automation", false, 0, {}};
}

// Takes the spec by value and returns the changed copy, so it can wrap any helper call inside the
// constexpr table.
constexpr ParamSpec NoAutomation(ParamSpec spec) {
  spec.cannotAutomate = true;
  return spec;
}

// Shared by the EBU and DIAL channel configs. Only five of the seven slots hold texts, matching
// the n = 5 both rows pass.
constexpr std::array<const char*, 7> kLoudnessConfigTexts = {"1.0", "2.0", "4.0", "4.1", "5.1"};

}  // namespace

// Each row must sit at its own index; the compile-time check below rejects a row that is out of
// place.
constexpr std::array<ParamSpec, kNumParams> kParamSpecs = {{
    NoAutomation(Setting(kGUIScale, "GUI Scale", D, 1.0, 0.5, 3.0, 0.01, "", "GUI")),
    NoAutomation(List(kTooltips, "Toggle Tooltips", 1, "GUI", {"off", "on"}, 2)),
    List(kType, "Type", 0, "Analyzer", {"RMS", "EBU", "DIAL"}, 3),
    OffOn(kDAWSync, "Sync", 0, "DAW"),
    OffOn(kWriteAutomation, "WriteAutomationData", 0, "Automation"),
    List(kRMSChannelConfig, "RMS Channel Config", 0, "Analyzer",
         {"Stereo", "Left", "Right", "4 Ch.", "6 Ch."}, 5),
    Setting(kRMSGain, "RMS Gain", D, 0, -60, 60, 0.1, "dB", "Processing"),
    Setting(kRMSRefLevel, "RMS RefLevel", D, -18, -120, 120, 0.1, "dBFS", "Analyzer"),
    OffOn(kRMSDelta, "RMS Offset", 0, "Analyzer"),
    List(kRMSMode, "RMS Meter Mode", 0, "Analyzer", {"SUM", "AES17", "AVG"}, 3),
    Setting(kRMSWindow, "RMS Window", D, 600, 10, 10000, 1, "ms", "Analyzer"),
    // The name's spelling is what hosts show and what preset files match on.
    List(kRMSWFilterMode, "RMS Weighting Filer Mode", 0, "Analyzer",
         {"---", "BS1770", "Leq(A)", "Leq(B)", "Leq(C)", "Leq(M)", "Leq(A)+3"}, kNumWFilterModes),
    Out(kOutRMSIL, "OUT:RMS IL", -144, 24, "dBFS", -144),
    Out(kOutRMSML, "OUT:RMS ML", -144, 24, "dBFS", -144),
    Out(kOutRMSMLMax, "OUT:RMS ML Max", -144, 24, "dBFS", -144),
    Out(kOutRMSPeakMax, "OUT:RMS Peak Max", -144, 24, "dBFS", -144),
    Out(kOutRMSTPMax, "OUT:RMS TP Max", -144, 24, "dBTP", -144),
    Out(kOutRMSCrest, "OUT:RMS Crest", -3, 144, "dB", 0),
    List(kEBUChannelConfig, "EBU Channel Config", 1, "Analyzer", kLoudnessConfigTexts, 5),
    Setting(kEBUGain, "EBU Gain", D, 0, -60, 60, 0.1, "LU", "Processing"),
    Setting(kEBURefLevel, "EBU RefLevel", D, -23, -60, 12, 0.1, "LUFS", "Analyzer"),
    OffOn(kEBUDelta, "EBU Offset", 0, "Analyzer"),
    Out(kOutEBUIL, "OUT:EBU IL", -70, 24, "LUFS", -70),
    Out(kOutEBUML, "OUT:EBU ML", -144, 24, "LUFS", -144),
    Out(kOutEBUMLMax, "OUT:EBU ML Max", -144, 24, "LUFS", -144),
    Out(kOutEBUSL, "OUT:EBU SL", -144, 24, "LUFS", -144),
    Out(kOutEBUSLMax, "OUT:EBU SL Max", -144, 24, "LUFS", -144),
    Out(kOutEBUTPMax, "OUT:EBU TP Max", -144, 24, "dBTP", -144),
    Out(kOutEBULRA, "OUT:EBU LRA", 0, 144, "LU", 0),
    List(kDIALChannelConfig, "Dial Channel Config", 1, "Analyzer", kLoudnessConfigTexts, 5),
    Setting(kDIALGain, "Dial Gain", D, 0, -60, 60, 0.1, "LK", "Processing"),
    Setting(kDIALRefLevel, "Dial RefLevel", D, -24, -60, 12, 0.1, "LKFS", "Analyzer"),
    OffOn(kDIALDelta, "Dial Offset", 0, "Analyzer"),
    Setting(kDIALWindow, "Dial S-Window", D, 10000, 10, 99999, 1, "ms", "Analyzer"),
    Out(kOutDIALIL, "OUT:DIAL IL", -70, 24, "LKFS", -70),
    Out(kOutDIALLRA, "OUT:DIAL LRA", 0, 144, "LK", 0),
    Out(kOutDIALPercentage, "OUT:DIAL Percentage", 0, 100, "%", 0),
    Out(kOutDIALSL, "OUT:DIAL SL", -144, 24, "LKFS", -144),
    Out(kOutDIALSLMax, "OUT:DIAL SL Max", -144, 24, "LKFS", -144),
    Out(kOutDIALTPMax, "OUT:DIAL TP Max", -144, 24, "dBTP", -144),
    Out(kOutDIALLRAD, "OUT:DIAL LRAD", 0, 144, "LK", 0),
    Button(kReset, "Reset"),
    OffOn(kTruePeak, "Toggle TruePeak measurement", 1, "Analyzer"),
    OffOn(kNoResetOnSync, "No reset during DAW sync", 0, "Analyzer"),
    Button(kMatchRMSI, "Match RMS I"),
    Button(kMatchRMSMLMax, "Match RMS ML Max"),
    Button(kMatchRMSPeakMax, "Match RMS Peak Max"),
    Button(kMatchRMSTPMax, "Match RMS TP Max"),
    Button(kMatchEBUI, "Match EBU I"),
    Button(kMatchEBUSLMax, "Match EBU SL Max"),
    Button(kMatchEBUMLMax, "Match EBU ML Max"),
    Button(kMatchEBUTPMax, "Match EBU TP Max"),
    Button(kMatchDIALI, "Match DIAL I"),
    Button(kMatchDIALSLMax, "Match DIAL SL Max"),
    Button(kMatchDIALTPMax, "Match DIAL TP Max"),
    NoAutomation(List(kUpdateCheck, "Online Update Check", 1, "GUI", {"off", "on"}, 2)),
    OffOn(kNoLinkOutput, "No link output to chan conf", 0, "Processing"),
}};

// The settings first (the GUI switches together), then the outputs, then
// the buttons.
constexpr std::array<int, kNumParams> kParamInitOrder = {
    0,  1,  55, 2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 18, 19, 20, 21, 29, 30,
    31, 32, 33, 12, 13, 14, 15, 16, 17, 22, 23, 24, 25, 26, 27, 28, 34, 35, 36,
    37, 38, 39, 40, 42, 43, 41, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 56};

namespace {

// Runs only at compile time. It fails when a row's index differs from its position, when a list
// has fewer than two values, or when kParamInitOrder names an index zero times or more than once.
consteval bool TablesConsistent() {
  std::array<int, kNumParams> seen{};
  for (int i = 0; i < kNumParams; ++i) {
    if (kParamSpecs[i].index != i) return false;
    if (kParamSpecs[i].kind == EParamKind::kEnum && kParamSpecs[i].numTexts < 2) return false;
    // Counts how often each index appears in the init order. Because there are kNumParams entries,
    // a missing index forces another to appear twice, and either shows up as a count other than 1.
    ++seen[kParamInitOrder[i]];
  }
  for (int count : seen)
    if (count != 1) return false;
  return true;
}
static_assert(TablesConsistent(), "a parameter is out of place or initialised twice");

}  // namespace

// Covers 12..17, 22..28 and 34..40, which is 6 + 7 + 7 = 20 indices. A setting between the ranges,
// such as 18 (EBU Channel Config), and any command code return false.
bool IsOutputParam(int paramIdx) {
  return (paramIdx >= kOutRMSIL && paramIdx <= kOutRMSCrest) ||
         (paramIdx >= kOutEBUIL && paramIdx <= kOutEBULRA) ||
         (paramIdx >= kOutDIALIL && paramIdx <= kOutDIALLRAD);
}
