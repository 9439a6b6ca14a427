/*
 * Converts between a preset's values and the XML preset document, and derives version text and
 * preset names. PrintPresetDocument builds the tree with TinyXML and prints it.
 * ParsePresetDocument runs the raw bytes through CheckPresetXmlText, parses them, then checks the
 * root, vendor, plug-in name, version, preset name and parameter list in that order, stopping at
 * the first failure with a fixed reason. Values are written through FormatPresetValue and read
 * through ParsePresetValue. No state is kept between calls.
 */
#include "preset_document.h"

#include <tinyxml.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "iparam.h"  // FormatFixed, ParseLeadingDouble
#include "preset_xml_check.h"

namespace {

// Both printing and parsing use this name, so only documents with this root read back.
const char* const kRootTag = "PresetXMLTree";

void SetError(std::string* error, const char* text) {
  if (error) *error = text;
}

// An element child named tag with text; null when the child is missing or
// not an element.
const TiXmlElement* ChildElement(const TiXmlNode* parent, const char* tag) {
  // Only the first child with this name is looked at; if that child is not an element, the result
  // is null.
  const TiXmlNode* node = parent->FirstChild(tag);
  return node ? node->ToElement() : nullptr;
}

std::string TextOf(const TiXmlElement* element) {
  const char* text = element->GetText();
  return text ? text : "";
}

void AddTextChild(TiXmlElement* parent, const char* tag, const std::string& text) {
  auto* element = new TiXmlElement(tag);
  element->LinkEndChild(new TiXmlText(text.c_str()));
  parent->LinkEndChild(element);
}

}  // namespace

// For example, 328455 = 5*65536 + 3*256 + 7 gives "v5.3.7". Major takes 16 bits; minor and patch
// take 8 bits each.
std::string PresetVersionText(int packedVersion) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "v%d.%d.%d", (packedVersion >> 16) & 0xFFFF, (packedVersion >> 8) & 0xFF,
                packedVersion & 0xFF);
  return buf;
}

std::string FormatPresetValue(double value) { return FormatFixed(value, 6); }

double ParsePresetValue(const char* text) {
  // A Param without a val attribute reads as 0.
  if (!text) return 0.0;
  // The blanks a C library's number reader skips.
  while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r' || *text == '\v' || *text == '\f') ++text;
  double v = 0.0;
  // A failed parse or a non-finite result reads as 0, the same as a missing attribute.
  if (!ParseLeadingDouble(text, &v) || !std::isfinite(v)) return 0.0;
  return v;
}

std::string PrintPresetDocument(const PresetDocIdentity& id, const std::string& presetName, int n,
                                const char* const* names, const double* values) {
  TiXmlDocument doc;
  doc.LinkEndChild(new TiXmlDeclaration("1.0", "", ""));
  auto* root = new TiXmlElement(kRootTag);
  root->SetAttribute("version", "1");
  doc.LinkEndChild(root);
  AddTextChild(root, "PluginVendor", id.vendor);
  AddTextChild(root, "PluginName", id.pluginName);
  AddTextChild(root, "PluginVersion", id.version);
  auto* preset = new TiXmlElement("Preset");
  preset->SetAttribute("name", presetName.c_str());
  root->LinkEndChild(preset);
  auto* parameters = new TiXmlElement("Parameter");
  preset->LinkEndChild(parameters);
  // names and values must each hold n entries. With n <= 0 the Parameter element is empty, which
  // ParsePresetDocument rejects as having no parameters.
  for (int i = 0; i < n; ++i) {
    auto* param = new TiXmlElement("Param");
    param->SetAttribute("name", names[i]);
    param->SetAttribute("val", FormatPresetValue(values[i]).c_str());
    parameters->LinkEndChild(param);
  }
  TiXmlPrinter printer;
  // A fixed indent and line break make the printed text independent of the library's defaults.
  printer.SetIndent("    ");
  printer.SetLineBreak("\n");
  doc.Accept(&printer);
  return printer.Str();
}

bool ParsePresetDocument(const char* text, size_t size, const PresetDocIdentity& id, PresetDocument* doc,
                         std::string* error) {
  // The raw bytes are checked before TinyXML sees them, so the size, nesting and encoding limits
  // hold for any input.
  if (EXmlCheck check = CheckPresetXmlText(text, size); check != EXmlCheck::kOk) {
    SetError(error, XmlCheckText(check));
    return false;
  }
  // The check guarantees a NUL-free text; the parser wants it terminated.
  const std::string terminated(text, size);
  TiXmlDocument xml;
  xml.Parse(terminated.c_str(), nullptr, TIXML_ENCODING_UNKNOWN);
  if (xml.Error()) {
    SetError(error, "the document could not be parsed");
    return false;
  }
  // Only a root element with this name is accepted; its version attribute is never read.
  const TiXmlElement* root = xml.FirstChildElement(kRootTag);
  if (!root) {
    SetError(error, "the document is not a preset");
    return false;
  }
  const TiXmlElement* vendor = ChildElement(root, "PluginVendor");
  // The vendor must match exactly. An empty PluginVendor element has no text and fails.
  if (!vendor || !vendor->GetText() || id.vendor != vendor->GetText()) {
    SetError(error, "the preset belongs to another vendor");
    return false;
  }
  const TiXmlElement* plugin = ChildElement(root, "PluginName");
  bool nameMatches = false;
  if (plugin && plugin->GetText()) {
    const std::string name = plugin->GetText();
    nameMatches = name == id.pluginName;
    // Alternative names are tried only when the main name differs; any single match accepts the
    // document.
    if (!nameMatches && id.altPluginNames)
      for (const std::string& alt : *id.altPluginNames) nameMatches = nameMatches || alt == name;
  }
  if (!nameMatches) {
    SetError(error, "the preset belongs to another plug-in");
    return false;
  }
  // Only the element's presence is required. An empty element gives an empty fileVersion.
  const TiXmlElement* version = ChildElement(root, "PluginVersion");
  if (!version) {
    SetError(error, "the preset has no version");
    return false;
  }
  const TiXmlElement* preset = ChildElement(root, "Preset");
  // The name must be the Preset element's first attribute, so <Preset id="x" name="y"> is
  // rejected.
  const TiXmlAttribute* nameAttr = preset ? preset->FirstAttribute() : nullptr;
  if (!nameAttr || std::strcmp(nameAttr->Name(), "name") != 0) {
    SetError(error, "the preset has no name");
    return false;
  }
  const TiXmlElement* parameters = ChildElement(preset, "Parameter");
  // The first child must be an element, so text or a comment before the first Param fails.
  // Non-element nodes between Params are skipped by NextSiblingElement.
  const TiXmlNode* first = parameters ? parameters->FirstChild() : nullptr;
  if (!first || !first->ToElement()) {
    SetError(error, "the preset has no parameters");
    return false;
  }
  // A non-Param element found later still returns false, with *doc already partly filled.
  doc->presetName = nameAttr->Value();
  doc->fileVersion = TextOf(version);
  doc->params.clear();
  for (const TiXmlElement* e = first->ToElement(); e; e = e->NextSiblingElement()) {
    if (std::strcmp(e->Value(), "Param") != 0) {
      SetError(error, "the parameter list holds something else than parameters");
      return false;
    }
    const char* name = e->Attribute("name");
    // A Param with a missing or empty name is dropped without error, which keeps every
    // PresetDocParam name non-empty.
    if (!name || !*name) continue;
    doc->params.push_back({name, ParsePresetValue(e->Attribute("val"))});
  }
  return true;
}

std::string CutPresetName(const std::string& name, size_t maxBytes) {
  if (name.size() <= maxBytes) return name;
  // For "aé" (bytes 61 C3 A9) and maxBytes 2, name[2] is the continuation byte A9, so end steps
  // back to 1 and the result is "a".
  size_t end = maxBytes;
  // Step back over continuation bytes to the start of the cut character.
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  return name.substr(0, end);
}

std::string PresetNameFromPath(const std::string& path) {
  // Only '/' separates folders. "/x/a.b.xml" gives "a.b", and "/x/.hidden" gives ".hidden" because
  // that dot is not after start.
  const size_t slash = path.rfind('/');
  const size_t start = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = path.rfind('.');
  // A dot in the folder part is ignored: "/a.b/c" gives "c".
  const size_t end = dot != std::string::npos && dot > start ? dot : path.size();
  return CutPresetName(path.substr(start, end - start), 1023);
}
