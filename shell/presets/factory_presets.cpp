// The factory presets: the meter set up for the loudness standards it serves.

#include <vector>

#include "params.h"
#include "preset_store.h"
#include "xml_preset.h"

namespace {

// Sentinel for rmsWFilterMode: a row holding it gets no kRMSWFilterMode entry from Values, so that
// parameter keeps the default the preset maker starts from.
constexpr int kNotSet = -1;

// One factory preset's measurement settings. The RMS channel configuration,
// summing mode and all gains are the same in every preset; the DIAL settings
// only appear in the dialogue presets.
struct FactoryPreset {
  const char* name;
  int group;
  int type;
  double rmsRefLevel;
  double rmsWindow;  // ms
  int rmsDelta;
  int rmsWFilterMode;  // kNotSet: left at its default
  int ebuChannelConfig;
  double ebuRefLevel;
  int ebuDelta;
  // When false, Values leaves out all five DIAL entries and the row's dial* fields are ignored;
  // every non-dialogue row zeroes them.
  bool dial;
  int dialChannelConfig;
  double dialRefLevel;
  int dialDelta;
  double dialWindow;  // ms
};

// Columns follow FactoryPreset's field order. Rows are built in this order, and SortPresetsByGroup
// keeps it within each group, since it moves presets group by group in their current order.
constexpr FactoryPreset kFactoryPresets[] = {
    {"LUFS EBU R128", kPresetGroupEBU, kAnalyzerEBU, -18, 300, 0, kNotSet, 1, -23, 0, false, 0, 0, 0, 0},
    {"LU EBU R128", kPresetGroupEBU, kAnalyzerEBU, -18, 300, 0, kNotSet, 1, -23, 1, false, 0, 0, 0, 0},
    {"LU -20 (-20LUFS)", kPresetGroupEBU, kAnalyzerEBU, -18, 300, 0, kNotSet, 1, -20, 1, false, 0, 0, 0, 0},
    {"LU -16 (-16LUFS)", kPresetGroupEBU, kAnalyzerEBU, -18, 300, 0, kNotSet, 1, -16, 1, false, 0, 0, 0, 0},
    {"LU -14 (-14LUFS)", kPresetGroupEBU, kAnalyzerEBU, -18, 300, 0, kNotSet, 1, -14, 1, false, 0, 0, 0, 0},
    {"LU -12 (-12LUFS)", kPresetGroupEBU, kAnalyzerEBU, -18, 300, 0, kNotSet, 1, -12, 1, false, 0, 0, 0, 0},
    {"LU -10 (-10LUFS)", kPresetGroupEBU, kAnalyzerEBU, -18, 300, 0, kNotSet, 1, -10, 1, false, 0, 0, 0, 0},
    {"LKFS ITU BS1770-4", kPresetGroupITU, kAnalyzerEBU, -18, 300, 0, kNotSet, 1, -24, 0, false, 0, 0, 0, 0},
    {"LKFS ATSC A/85", kPresetGroupATSC, kAnalyzerEBU, -18, 300, 0, kNotSet, 1, -24, 0, false, 0, 0, 0, 0},
    {"dB K-20", kPresetGroupKSystem, kAnalyzerRMS, -20, 600, 1, kNotSet, 0, -23, 0, false, 0, 0, 0, 0},
    {"dB K-16", kPresetGroupKSystem, kAnalyzerRMS, -16, 600, 1, kNotSet, 0, -23, 0, false, 0, 0, 0, 0},
    {"dB K-14", kPresetGroupKSystem, kAnalyzerRMS, -14, 600, 1, kNotSet, 0, -23, 0, false, 0, 0, 0, 0},
    {"dB K-12", kPresetGroupKSystem, kAnalyzerRMS, -12, 600, 1, kNotSet, 0, -23, 0, false, 0, 0, 0, 0},
    {"dB K-10", kPresetGroupKSystem, kAnalyzerRMS, -10, 600, 1, kNotSet, 0, -23, 0, false, 0, 0, 0, 0},
    {"TASA Leq(M)", kPresetGroupTASA, kAnalyzerRMS, -108, 3000, 1, kWFilterLeqM, 0, -23, 0, false, 0, 0, 0, 0},
    {"LKFS Dialog 10s", kPresetGroupDialog, kAnalyzerDIAL, -18, 600, 0, 0, 1, -23, 0, true, 1, -24, 0, 10000},
    {"LK Dialog 10s", kPresetGroupDialog, kAnalyzerDIAL, -18, 600, 0, 0, 1, -23, 0, true, 1, -24, 1, 10000},
    {"LKFS Dialog 3s", kPresetGroupDialog, kAnalyzerDIAL, -18, 600, 0, 0, 1, -23, 0, true, 1, -24, 0, 3000},
    {"LK Dialog 3s", kPresetGroupDialog, kAnalyzerDIAL, -18, 600, 0, 0, 1, -23, 0, true, 1, -24, 1, 3000},
    {"Netflix 2020 LKFS", kPresetGroupDialog, kAnalyzerDIAL, -18, 600, 0, 0, 1, -23, 0, true, 1, -27, 0, 3000},
};

// The maker's value list, in the order the settings are always given.
std::vector<PresetValue> Values(const FactoryPreset& p) {
  // The first row yields 11 entries: 7 RMS entries, no filter mode, and 4 EBU entries. The TASA
  // row adds a filter mode and yields 12. A dialogue row has filter mode 0, not kNotSet, so it
  // yields 8 + 4 + 5 = 17.
  std::vector<PresetValue> v = {
      {kType, double(p.type)},       {kRMSChannelConfig, kRMSStereo}, {kRMSGain, 0},
      {kRMSRefLevel, p.rmsRefLevel}, {kRMSMode, kRMSModeSUM},         {kRMSWindow, p.rmsWindow},
      {kRMSDelta, double(p.rmsDelta)},
  };
  if (p.rmsWFilterMode != kNotSet) v.push_back({kRMSWFilterMode, double(p.rmsWFilterMode)});
  v.insert(v.end(), {{kEBUChannelConfig, double(p.ebuChannelConfig)},
                     {kEBUGain, 0},
                     {kEBURefLevel, p.ebuRefLevel},
                     {kEBUDelta, double(p.ebuDelta)}});
  if (p.dial)
    v.insert(v.end(), {{kDIALChannelConfig, double(p.dialChannelConfig)},
                       {kDIALGain, 0},
                       {kDIALRefLevel, p.dialRefLevel},
                       {kDIALDelta, double(p.dialDelta)},
                       {kDIALWindow, p.dialWindow}});
  return v;
}

}  // namespace

// Returns Init plus one preset per row, 1 + 20 = 21, counted from the table and not from the
// results of the calls.
int MakeFactoryPresets(IXMLPreset& xml, PresetContainer& store) {
  // Init with no values holds the defaults only. It is written once into mDefaultPreset, which
  // gets no group, and once more as a listed preset in kPresetGroupInit.
  MakePresetFromNamedParamsNoGroup(xml, store.mDefaultPreset, "Init", {});
  MakePresetFromNamedParams(xml, store, "Init", kPresetGroupInit, {});
  // With its own list, the store's presets are not the plug-in's slots, so slot 0 is filled from
  // the default preset here. Otherwise Init already went into the first uninitialized slot.
  if (store.mUseOwnList) CopyPresetToSlot(xml.XMLPlug(), store.mDefaultPreset, 0);
  for (const FactoryPreset& p : kFactoryPresets) {
    const std::vector<PresetValue> values = Values(p);
    MakePresetFromNamedParams(xml, store, p.name, p.group, values);
  }
  // Only mFactoryPresets is reordered. Presets written into the plug-in's slots keep the order in
  // which they were made.
  SortPresetsByGroup(store.mFactoryPresets, kNumPresetGroups);
  return 1 + int(std::size(kFactoryPresets));
}
