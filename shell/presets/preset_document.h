// The preset document: one XML document shared by preset files, the payload
// of the state chunk and the preset objects.
//
//   <?xml version="1.0" ?>
//   <PresetXMLTree version="1">
//       <PluginVendor>Orvalen</PluginVendor>
//       <PluginName>Quelmar5</PluginName>
//       <PluginVersion>v5.3.7</PluginVersion>
//       <Preset name="Init">
//           <Parameter>
//               <Param name="GUI Scale" val="1.000000" />
//               ... one Param per parameter, in index order ...
//           </Parameter>
//       </Preset>
//   </PresetXMLTree>
//
// Parameters are matched by name, never by position, so documents stay
// readable when parameters are added or reordered. Values are written with
// six decimals and read as decimal numbers, both independently of the
// process's locale (hosts may run with a comma as decimal separator).
//
// Everything here is a pure function of its arguments: any thread.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Who a document belongs to.
struct PresetDocIdentity {
  std::string vendor;      // "Orvalen"
  std::string pluginName;  // "Quelmar5"
  std::string version;     // "v5.3.7"
  // Further plug-in names accepted on reading; null when none are.
  const std::vector<std::string>* altPluginNames = nullptr;
};

// "v%d.%d.%d" of a packed version (major * 65536 + minor * 256 + patch).
std::string PresetVersionText(int packedVersion);

// Value text as written into documents: "%f" in the C locale (-18 gives
// "-18.000000").
std::string FormatPresetValue(double value);

// Reads a "val" attribute: the decimal number at the start of text (after
// blanks). Missing text, text without a number, and numbers that are not
// finite (nan, inf, beyond the double range) read as 0.
double ParsePresetValue(const char* text);

// The printed document: four spaces per nesting level, "\n" after every
// line, escaping as the XML library does. names[i] and values[i] for the n
// parameters in index order.
std::string PrintPresetDocument(const PresetDocIdentity& id, const std::string& presetName, int n,
                                const char* const* names, const double* values);

struct PresetDocParam {
  std::string name;  // never empty
  double value;      // ParsePresetValue of "val"
};

struct PresetDocument {
  std::string presetName;   // the Preset element's "name"
  std::string fileVersion;  // PluginVersion's text, possibly empty
  // The Param elements with a name, in document order.
  std::vector<PresetDocParam> params;
};

// Checks the text (size, nesting, encoding; see preset_xml_check.h), parses
// it and checks the document: root, vendor, plug-in name, version, preset
// name, and that the parameter list holds only Param elements. On failure
// returns false with a short reason in *error (when given) and leaves *doc
// unspecified. Nothing is applied anywhere: callers decide what to do with
// the values.
bool ParsePresetDocument(const char* text, size_t size, const PresetDocIdentity& id, PresetDocument* doc,
                         std::string* error = nullptr);

// Cuts a preset name to at most maxBytes bytes without splitting a UTF-8
// character.
std::string CutPresetName(const std::string& name, size_t maxBytes = 255);

// The name a preset saved to path gets: the file name without its folder
// and without the extension after its last dot (a leading dot is part of the
// name), at most 1023 bytes.
std::string PresetNameFromPath(const std::string& path);
