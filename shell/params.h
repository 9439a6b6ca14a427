// The plug-in's 57 host parameters, the editor's command codes and the value
// sets of the list parameters.
//
// The parameter descriptions are plain constant data, readable from any
// thread. Quelmar5::InitParams turns them into the platform's parameter
// objects once, in the constructor.
#pragma once

#include <array>

#include "loudness_blocks.h"   // ELoudnessChannelConfig
#include "weighting_filter.h"  // EWFilterMode

// Parameter indices; the platform exposes parameter i to the host with the
// identifier i. Stored projects and preset files depend on these numbers.
enum EParams : int {
  kGUIScale = 0,
  kTooltips = 1,
  kType = 2,
  kDAWSync = 3,
  kWriteAutomation = 4,
  kRMSChannelConfig = 5,
  kRMSGain = 6,
  kRMSRefLevel = 7,
  kRMSDelta = 8,
  kRMSMode = 9,
  kRMSWindow = 10,
  kRMSWFilterMode = 11,
  kOutRMSIL = 12,
  kOutRMSML = 13,
  kOutRMSMLMax = 14,
  kOutRMSPeakMax = 15,
  kOutRMSTPMax = 16,
  kOutRMSCrest = 17,
  kEBUChannelConfig = 18,
  kEBUGain = 19,
  kEBURefLevel = 20,
  kEBUDelta = 21,
  kOutEBUIL = 22,
  kOutEBUML = 23,
  kOutEBUMLMax = 24,
  kOutEBUSL = 25,
  kOutEBUSLMax = 26,
  kOutEBUTPMax = 27,
  kOutEBULRA = 28,
  kDIALChannelConfig = 29,
  kDIALGain = 30,
  kDIALRefLevel = 31,
  kDIALDelta = 32,
  kDIALWindow = 33,
  kOutDIALIL = 34,
  kOutDIALLRA = 35,
  kOutDIALPercentage = 36,
  kOutDIALSL = 37,
  kOutDIALSLMax = 38,
  kOutDIALTPMax = 39,
  kOutDIALLRAD = 40,
  kReset = 41,
  kTruePeak = 42,
  kNoResetOnSync = 43,
  kMatchRMSI = 44,
  kMatchRMSMLMax = 45,
  kMatchRMSPeakMax = 46,
  kMatchRMSTPMax = 47,
  kMatchEBUI = 48,
  kMatchEBUSLMax = 49,
  kMatchEBUMLMax = 50,
  kMatchEBUTPMax = 51,
  kMatchDIALI = 52,
  kMatchDIALSLMax = 53,
  kMatchDIALTPMax = 54,
  kUpdateCheck = 55,
  kNoLinkOutput = 56,
  kNumParams = 57
};

inline constexpr int kNumMatchButtons = kMatchDIALTPMax - kMatchRMSI + 1;

// Codes the editor's controls send to OnParamChange in place of a parameter
// index. 57 is deliberately unused.
enum ECommands : int {
  kCmdAbout = 58,
  kCmdCheckForUpdate = 59,
  kCmdHiddenClick = 60,
  kCmdDumpPresets = 61,
  kCmdLoadPresetFile = 62,
  kCmdSavePresetFile = 63,
  kCmdSaveDefaultPreset = 64,
  kCmdRescanUserPresets = 65,
  kCmdGUIScaleFromEditor = 66,
  kCmdToggleGUIScale = 67,
  kCmdMinGUIScale = 68,
  kCmdFixedGUIScale = 69,
  kFirstCommand = kCmdAbout,
  kLastCommand = kCmdFixedGUIScale
};

// "Type".
enum EAnalyzerType : int { kAnalyzerRMS = 0, kAnalyzerEBU = 1, kAnalyzerDIAL = 2, kNumAnalyzerTypes = 3 };

// "RMS Channel Config".
enum ERMSChannelConfig : int {
  kRMSStereo = 0,  // channels 1, 2
  kRMSLeft = 1,    // channel 1
  kRMSRight = 2,   // channel 2
  kRMS4Ch = 3,     // channels 1-4
  kRMS6Ch = 4,     // channels 1-6
  kNumRMSChannelConfigs = 5
};

// "RMS Meter Mode".
enum ERMSMode : int { kRMSModeSUM = 0, kRMSModeAES17 = 1, kRMSModeAVG = 2, kNumRMSModes = 3 };

// How the platform records a parameter.
enum class EParamKind {
  kDouble,  // continuous, with the range and step given
  kEnum,    // list of value texts, range 0..n-1, step 1
  kInt      // 0..1 button without value texts, step 1
};

// One parameter as the host sees it. For setting parameters the default
// below is the initial value of the plug-in's setting copy; InitParams
// takes the default from that copy, so a test can compare the two.
struct ParamSpec {
  EParams index;
  const char* name;
  EParamKind kind;
  double defaultValue;
  double min;   // kDouble only; enum and int ranges follow from the kind
  double max;
  double step;  // kDouble only
  const char* unit;
  const char* group;
  bool cannotAutomate;
  int numTexts;  // kEnum: number of values
  std::array<const char*, 7> texts;
};

// Description of each parameter, indexed by EParams.
extern const std::array<ParamSpec, kNumParams> kParamSpecs;

// The order in which InitParams initialises the parameters (each index
// exactly once).
extern const std::array<int, kNumParams> kParamInitOrder;

// True for the 20 "OUT:" parameters that the plug-in writes itself.
bool IsOutputParam(int paramIdx);
