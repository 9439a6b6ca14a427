/*
 * Builds presets, each a name, a group and a chunk holding one state record of all parameter
 * values, starting from the parameters' defaults. Factory presets go either into the store's own
 * list or into the plug-in's first free slots, as mUseOwnList decides. User presets are rebuilt
 * from the preset files in the data folder, in name order. CopyPresetToSlot copies a built preset
 * into a plug-in slot, and SortPresetsByGroup orders the store's list by group.
 */
#include "preset_store.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "preset_document.h"
#include "preset_files.h"
#include "state_chunk.h"
#include "xml_preset.h"

PresetContainer::PresetContainer() = default;

namespace {

// Entry i is parameter i, so a PresetValue's index addresses its entry directly.
std::vector<double> DefaultValues(const IPluginBase& plug) {
  std::vector<double> values(size_t(plug.NParams()));
  for (int i = 0; i < plug.NParams(); ++i) values[size_t(i)] = plug.GetParam(i)->GetDefault();
  return values;
}

void SetPresetName(IPreset& preset, const std::string& name) {
  // The name is cut at a UTF-8 character boundary, keeping one byte of mName for the terminator.
  std::snprintf(preset.mName, sizeof preset.mName, "%s", CutPresetName(name, sizeof preset.mName - 1).c_str());
}

// The preset's chunk becomes one state record of values.
void WritePresetRecord(IXMLPreset& xml, IPreset& preset, const std::vector<double>& values) {
  // Clearing first makes the chunk hold exactly this one record, not a record appended to older
  // contents.
  preset.mChunk.Clear();
  // The position returned here must be handed to FinishStateRecord after the values are written.
  const int start = BeginStateRecord(preset.mChunk);
  xml.WriteValuesXML(values.data(), preset.mChunk, preset.mName);
  FinishStateRecord(preset.mChunk, start);
}

}  // namespace

bool MakePresetFromNamedParamsNoGroup(IXMLPreset& xml, IPreset& preset, const char* name,
                                      std::span<const PresetValue> values) {
  std::vector<double> array = DefaultValues(xml.XMLPlug());
  bool ok = true;
  for (const PresetValue& v : values) {
    // An out-of-range index is skipped and makes the result false, but the preset is still built
    // from the other values.
    if (v.index < 0 || v.index >= int(array.size())) {
      ok = false;
      continue;
    }
    array[size_t(v.index)] = v.value;
  }
  // The preset is marked before the record is written, so even a call that returns false occupies
  // its slot.
  preset.mInitialized = true;
  SetPresetName(preset, name ? name : "");
  WritePresetRecord(xml, preset, array);
  return ok;
}

bool MakePresetFromNamedParams(IXMLPreset& xml, PresetContainer& store, const char* name, int group,
                               std::span<const PresetValue> values) {
  IPreset* target = nullptr;
  if (store.mUseOwnList) {
    target = store.mFactoryPresets.emplace_back(std::make_unique<IPreset>()).get();
  } else {
    IPluginBase& plug = xml.XMLPlug();
    // Each build marks its slot as initialized, so successive calls fill free slots in call order.
    for (int i = 0; i < plug.NPresets() && !target; ++i)
      if (!plug.GetPreset(i)->mInitialized) target = plug.GetPreset(i);
    // When every slot is initialized, nothing is written and false is returned.
    if (!target) return false;
  }
  target->mGroup = group;
  return MakePresetFromNamedParamsNoGroup(xml, *target, name, values);
}

void MakePresetFromFile(IXMLPreset& xml, IPreset& preset, const char* path, bool subsetOnly) {
  preset.mInitialized = true;
  std::vector<double> values = DefaultValues(xml.XMLPlug());
  std::string name;
  // Parameters the file does not set keep their defaults. The name stays empty unless the read
  // sets it.
  xml.ReadPresetFileValues(path, values.data(), &name, subsetOnly);
  SetPresetName(preset, name);
  WritePresetRecord(xml, preset, values);
}

bool CopyPresetToSlot(IPluginBase& plug, const IPreset& preset, int slot) {
  IPreset* target = plug.GetPreset(slot);
  if (!target) return false;
  // Copying a preset onto itself would clear the very chunk being copied.
  if (target == &preset) return true;
  target->mChunk.Clear();
  target->mChunk.PutChunk(&preset.mChunk);
  target->mInitialized = true;
  target->mGroup = preset.mGroup;
  // The terminator is forced in case the source name filled the whole buffer.
  std::memcpy(target->mName, preset.mName, sizeof target->mName);
  target->mName[sizeof target->mName - 1] = '\0';
  return true;
}

// Groups 2,0,2,1 for presets A,B,C,D give the order B,D,A,C. Presets whose group is outside
// 0..nGroups-1 follow in their old order, and null entries are dropped.
void SortPresetsByGroup(std::vector<std::unique_ptr<IPreset>>& presets, int nGroups) {
  std::vector<std::unique_ptr<IPreset>> sorted;
  sorted.reserve(presets.size());
  for (int g = 0; g < nGroups; ++g)
    for (auto& p : presets)
      if (p && p->mGroup == g) sorted.push_back(std::move(p));
  for (auto& p : presets)
    if (p) sorted.push_back(std::move(p));
  presets = std::move(sorted);
}

void RescanUserPresets(IXMLPreset& xml, PresetContainer& store, const std::string& dataFolder) {
  store.mUserPresets.clear();
  store.mUserPresetPaths.clear();
  store.mSpareList.clear();
  // The lists are cleared first, so a missing or unreadable folder leaves no user presets.
  if (dataFolder.empty()) return;
  RemoveStaleSaveFiles(dataFolder);
  struct dirent** entries = nullptr;
  // alphasort yields the presets in name order. A failed scan leaves the lists empty.
  const int n = ::scandir(dataFolder.c_str(), &entries, nullptr, alphasort);
  if (n < 0) return;
  for (int i = 0; i < n; ++i) {
    const struct dirent* entry = entries[i];
    const std::string path = dataFolder + "/" + entry->d_name;
    bool regular = entry->d_type == DT_REG;
    // lstat is used so that a link is not counted as a regular file.
    if (entry->d_type == DT_UNKNOWN) {
      // Some file systems leave the type to a separate look-up.
      struct stat st {};
      regular = ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    }
    // The file name only has to contain ".qvs" somewhere, and the file must pass the loading call;
    // files that fail are skipped silently. mUserPresets and mUserPresetPaths grow together, so
    // equal indices refer to the same preset.
    if (regular && std::strstr(entry->d_name, ".qvs") &&
        xml.LoadPresetFile(path.c_str(), nullptr, false, true, false)) {
      auto preset = std::make_unique<IPreset>();
      MakePresetFromFile(xml, *preset, path.c_str(), store.mRecallSubsetOnly);
      store.mUserPresets.push_back(std::move(preset));
      store.mUserPresetPaths.push_back(path);
    }
  }
  // scandir allocates each entry and the array with malloc, so both are released with free.
  for (int i = 0; i < n; ++i) std::free(entries[i]);
  std::free(entries);
}
