// The measurement settings as a table, and the preset source dump.
//
// PresetDumpTable lists the 17 settings that define a measurement. It is the
// parameter subset of preset recall (only these are taken from a preset while
// the preset bar recalls one) and the list of settings the dump writes.
//
// The dump is a development aid: it writes the current settings as a call of
// the factory-preset maker, ready to be pasted into the factory list.
//
// Main thread.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

class IPluginBase;

struct PresetDumpRow {
  const char* name;    // the parameter's enumerator name, null in the last row
  int32_t index;       // parameter index, -1 in the last row
  int32_t type;        // 2 integer, 4 double
  const char* format;  // "%d" or "%.1lf", for the reader of the table
};

// 17 rows, then {null, -1, 0, null}.
extern const PresetDumpRow PresetDumpTable[];

// True when paramIdx is one of the table's rows (table may be null: false).
bool InPresetTable(const PresetDumpRow* table, int paramIdx);

// The text DumpPresetEntry writes; presetName null writes the name xxx.
std::string PresetEntryText(const IPluginBase& plug, const PresetDumpRow* table, const char* presetName);

// Writes PresetEntryText to an open file.
void DumpPresetEntry(FILE* file, const IPluginBase& plug, const PresetDumpRow* table, const char* presetName);

// Replaces folder/preset.txt with one entry. False, with a reason in
// *error (when given), when the file could not be written (it is then left
// as it was).
bool DumpPresetSource(const IPluginBase& plug, const PresetDumpRow* table, const std::string& folder,
                      const char* presetName, std::string* error = nullptr);
