// The plug-in's own preset store: factory presets, user presets found in the
// data folder, and the default ("Init") preset.
//
// The platform keeps a single preset slot, the current preset, which hosts
// save and restore; the store's presets are recalled by copying them into
// that slot. Each preset holds a state record (state_chunk.h) with every
// parameter's value.
//
// Threads: everything here runs on the main thread (construction, editor
// commands, destruction); the audio thread never touches the store.
#pragma once

#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "plugin_base.h"  // IPreset
#include "preset_dump.h"

class IXMLPreset;

// Menu groups of presets.
enum EPresetGroup : int {
  kPresetGroupNone = -1,
  kPresetGroupInit = 0,
  kPresetGroupEBU = 1,
  kPresetGroupITU = 2,
  kPresetGroupATSC = 3,
  kPresetGroupKSystem = 4,
  kPresetGroupTASA = 5,
  kPresetGroupDialog = 6,
  kNumPresetGroups = 7
};

// One setting of a preset: a parameter index and its plain value (enum and
// switch values as their index).
struct PresetValue {
  int index;
  double value;
};

class PresetContainer {
 public:
  PresetContainer();

  // Owned presets, factory ones ordered by group, user ones by file name.
  std::vector<std::unique_ptr<IPreset>> mFactoryPresets;
  std::vector<std::unique_ptr<IPreset>> mUserPresets;
  // The file each user preset was read from (same order as mUserPresets):
  // a user preset's location is never derived from the name inside it.
  std::vector<std::string> mUserPresetPaths;
  // Not owned; emptied by a rescan and by destruction, filled by nothing.
  std::vector<IPreset*> mSpareList;
  // "Init": every parameter at its default.
  IPreset mDefaultPreset;
  // The makers add to mFactoryPresets rather than to the platform's slots.
  bool mUseOwnList = false;
  // Raised by the preset bar around its recalls: state records then apply
  // only the rows of mSubsetTable.
  bool mRecallSubsetOnly = false;
  const PresetDumpRow* mSubsetTable = nullptr;
};

// Adds a preset with the given values, every other parameter at its default:
// to the store's factory list (mUseOwnList) or else to the first empty
// platform slot. False when there is no room or a value names no parameter.
bool MakePresetFromNamedParams(IXMLPreset& xml, PresetContainer& store, const char* name, int group,
                               std::span<const PresetValue> values);
inline bool MakePresetFromNamedParams(IXMLPreset& xml, PresetContainer& store, const char* name, int group,
                                      std::initializer_list<PresetValue> values) {
  return MakePresetFromNamedParams(xml, store, name, group, std::span(values.begin(), values.size()));
}
// Fills preset the same way; its group stays as it is.
bool MakePresetFromNamedParamsNoGroup(IXMLPreset& xml, IPreset& preset, const char* name,
                                      std::span<const PresetValue> values);
// Fills preset from a preset file: the name stored in the file and every
// value it names, the other parameters at their defaults.
void MakePresetFromFile(IXMLPreset& xml, IPreset& preset, const char* path, bool subsetOnly);
// Copies a preset into platform slot `slot`; false when there is no such slot.
bool CopyPresetToSlot(IPluginBase& plug, const IPreset& preset, int slot);
// Stable reorder: groups 0 .. nGroups-1, then the ungrouped (and any group
// outside that range) in their former order.
void SortPresetsByGroup(std::vector<std::unique_ptr<IPreset>>& presets, int nGroups);
// Rebuilds store.mUserPresets from the regular files of dataFolder whose
// names contain ".qvs", in alphasort order of the names; rejected files are
// skipped. Leftovers of interrupted saves in the folder are removed first
// (RemoveStaleSaveFiles).
void RescanUserPresets(IXMLPreset& xml, PresetContainer& store, const std::string& dataFolder);

// Builds the 21 factory presets (and the store's default preset, copied into
// platform slot 0) and returns their number.
int MakeFactoryPresets(IXMLPreset& xml, PresetContainer& store);
