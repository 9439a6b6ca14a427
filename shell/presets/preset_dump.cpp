/*
 * Lists the measurement settings as rows of name, index and value kind, ending with a row whose
 * index is -1. It turns the plug-in's current values for those rows into text shaped as a call of
 * the factory-preset maker. PresetEntryText builds the text; DumpPresetEntry writes it to an open
 * file, and DumpPresetSource writes it atomically to preset.txt in a folder.
 */
#include "preset_dump.h"

#include "iparam.h"
#include "params.h"
#include "plugin_base.h"
#include "preset_files.h"

const PresetDumpRow PresetDumpTable[] = {
    {"kType", kType, 2, "%d"},
    {"kRMSChannelConfig", kRMSChannelConfig, 2, "%d"},
    {"kRMSGain", kRMSGain, 4, "%.1lf"},
    {"kRMSRefLevel", kRMSRefLevel, 4, "%.1lf"},
    {"kRMSMode", kRMSMode, 2, "%d"},
    {"kRMSWindow", kRMSWindow, 4, "%.1lf"},
    {"kRMSDelta", kRMSDelta, 2, "%d"},
    {"kRMSWFilterMode", kRMSWFilterMode, 2, "%d"},
    {"kEBUChannelConfig", kEBUChannelConfig, 2, "%d"},
    {"kEBUGain", kEBUGain, 4, "%.1lf"},
    {"kEBURefLevel", kEBURefLevel, 4, "%.1lf"},
    {"kEBUDelta", kEBUDelta, 2, "%d"},
    {"kDIALChannelConfig", kDIALChannelConfig, 2, "%d"},
    {"kDIALGain", kDIALGain, 4, "%.1lf"},
    {"kDIALRefLevel", kDIALRefLevel, 4, "%.1lf"},
    {"kDIALDelta", kDIALDelta, 2, "%d"},
    {"kDIALWindow", kDIALWindow, 4, "%.1lf"},
    {nullptr, -1, 0, nullptr},
};

// Stops at the first negative index; a null table gives false.
bool InPresetTable(const PresetDumpRow* table, int paramIdx) {
  for (const PresetDumpRow* row = table; row && row->index >= 0; ++row)
    if (row->index == paramIdx) return true;
  return false;
}

std::string PresetEntryText(const IPluginBase& plug, const PresetDumpRow* table, const char* presetName) {
  const std::string tabs(7, '\t');
  int k = 0;
  while (table && table[k].index >= 0) ++k;
  std::string out = "mmax_presets++;\n";
  out += "MakePresetFromNamedParams(\"" + std::string(presetName ? presetName : "xxx") + "\",\n";
  if (k == 0) {
    out += tabs + "0\n";
  } else {
    out += tabs + std::to_string(k) + ",\n";
    for (int r = 0; r < k; ++r) {
      const IParam* param = plug.GetParam(table[r].index);
      // A row whose index the plug-in has no parameter for dumps as 0.
      const double v = param ? param->Value() : 0.0;
      out += tabs + table[r].name + "," + "\t\t\t\t";
      // Written without the C library's formatting so the decimal point
      // does not follow the host's locale.
      if (table[r].type == 2 || table[r].type == 3)
        out += std::to_string(static_cast<int>(v));
      else if (table[r].type == 4)
        out += FormatFixed(v, 1);
      // The last value takes no comma, because the ");" line closes the call.
      out += r + 1 < k ? ",\n" : "\n";
    }
  }
  out += tabs + ");\n";
  return out;
}

void DumpPresetEntry(FILE* file, const IPluginBase& plug, const PresetDumpRow* table, const char* presetName) {
  const std::string text = PresetEntryText(plug, table, presetName);
  std::fwrite(text.data(), 1, text.size(), file);
}

bool DumpPresetSource(const IPluginBase& plug, const PresetDumpRow* table, const std::string& folder,
                      const char* presetName, std::string* error) {
  if (folder.empty()) {
    if (error) *error = "no data folder";
    return false;
  }
  // An empty folder is rejected first, so the path never becomes "/preset.txt".
  return WriteFileAtomically(folder + "/preset.txt", PresetEntryText(plug, table, presetName), error);
}
