/*
 * Implements IXMLPreset on top of the preset document printer and parser, the file helpers and the
 * state record framing. Readers copy the current values, let ReadDocumentValues work the document
 * into that copy, and only then write every parameter with CommitValues. Writers take a snapshot
 * with CurrentValues and print it with PrintDocument. State reads name platform slot 0 after the
 * document and end with OnParamReset, while file loads go through the current preset slot.
 */
#include "xml_preset.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "preset_files.h"
#include "preset_xml_check.h"
#include "state_chunk.h"

std::string DefaultPresetPath(const std::string& folder) { return folder + "/default.qvs"; }

// The alternative names are passed as a pointer to the member, so the identity is valid only while
// this object lives.
PresetDocIdentity IXMLPreset::PresetIdentity() const {
  PresetDocIdentity id;
  id.vendor = mXMLPlug.GetMfrName();
  id.pluginName = mXMLPlug.GetPluginName();
  id.version = PresetVersionText(mXMLPlug.GetPluginVersion());
  if (mUseAltPluginNames) id.altPluginNames = &mAltPluginNames;
  return id;
}

std::vector<double> IXMLPreset::CurrentValues() const {
  std::vector<double> values(size_t(mXMLPlug.NParams()));
  for (int i = 0; i < mXMLPlug.NParams(); ++i) values[size_t(i)] = mXMLPlug.GetParam(i)->Value();
  return values;
}

std::string IXMLPreset::PrintDocument(const double* values, const std::string& presetName) const {
  const int n = mXMLPlug.NParams();
  std::vector<const char*> names(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) names[size_t(i)] = mXMLPlug.GetParam(i)->GetName();
  return PrintPresetDocument(PresetIdentity(), presetName, n, names.data(), values);
}

void IXMLPreset::SetSubsetToDefaults(std::vector<double>& values) const {
  if (!mUseParamSubset) return;
  // The walk stops at the first negative index, and a null table does nothing. Rows for which
  // GetParam gives null are skipped.
  for (const PresetDumpRow* row = mParamSubset; row && row->index >= 0; ++row)
    if (const IParam* param = mXMLPlug.GetParam(row->index)) values[size_t(row->index)] = param->GetDefault();
}

void IXMLPreset::CommitValues(const std::vector<double>& values) {
  for (int i = 0; i < mXMLPlug.NParams(); ++i) mXMLPlug.GetParam(i)->Set(values[size_t(i)]);
}

bool IXMLPreset::ReadDocumentValues(std::string_view text, const PresetDumpRow* filterTable, bool constrain,
                                    std::vector<double>* values, std::string* presetName, std::string* error) {
  PresetDocument doc;
  if (!ParsePresetDocument(text.data(), text.size(), PresetIdentity(), &doc, error)) return false;
  if (presetName) *presetName = doc.presetName;
  const std::string ownVersion = PresetVersionText(mXMLPlug.GetPluginVersion());
  const int n = mXMLPlug.NParams();
  // Each document entry is matched by name against the parameters in index order, and the first
  // equal name wins. Unknown names are skipped, and a name given twice keeps the later value.
  for (const PresetDocParam& p : doc.params) {
    int idx = 0;
    while (idx < n && p.name != mXMLPlug.GetParam(idx)->GetName()) ++idx;
    if (idx == n) continue;
    if (filterTable && !InPresetTable(filterTable, idx)) continue;
    // The version hook gets the document's version, the plug-in's version and the index, before
    // any clamping.
    double v = mXMLPlug.ConvertPresetParamValue(doc.fileVersion.c_str(), ownVersion.c_str(), idx, p.value);
    if (constrain) {
      v = mXMLPlug.GetParam(idx)->Constrain(v);
    } else if (!std::isfinite(v)) {
      v = 0.0;
    }
    (*values)[size_t(idx)] = v;
  }
  return true;
}

bool IXMLPreset::SavePresetFile(const char* path, const char* presetName, std::string* error) {
  if (!path || !*path) {
    if (error) *error = "no file name";
    return false;
  }
  const std::vector<double> values = CurrentValues();
  const std::string text = PrintDocument(values.data(), CutPresetName(presetName ? presetName : ""));
  return WriteFileAtomically(path, text, error);
}

bool IXMLPreset::WriteStateXML(IByteChunk& chunk) {
  const std::vector<double> values = CurrentValues();
  return WriteValuesXML(values.data(), chunk, mXMLPlug.GetPresetName(0));
}

bool IXMLPreset::WriteValuesXML(const double* values, IByteChunk& chunk, const char* presetName) {
  const std::string text = PrintDocument(values, CutPresetName(presetName ? presetName : ""));
  // Even an empty text keeps its length word, so the record stays readable.
  PutStatePayload(chunk, text);
  // Returns false for an empty text, although the length word is already appended.
  return !text.empty();
}

bool IXMLPreset::LoadPresetFile(const char* path, std::string* presetName, bool noRestore, bool checkOnly,
                                bool subsetOnly, std::string* error) {
  std::string text;
  if (!path || !ReadRegularFile(path, kMaxPresetXmlBytes, &text, error)) return false;
  if (checkOnly) {
    PresetDocument doc;
    if (!ParsePresetDocument(text.data(), text.size(), PresetIdentity(), &doc, error)) return false;
    if (presetName) *presetName = doc.presetName;
    return true;
  }
  std::string name;
  std::vector<double> values = CurrentValues();
  // Subset parameters the document does not name end at their defaults.
  SetSubsetToDefaults(values);
  // With noRestore the subset filter is off, so a load at construction takes every named
  // parameter.
  const bool filter = subsetOnly && mUseParamSubset && !noRestore;
  if (!ReadDocumentValues(text, filter ? mParamSubset : nullptr, true, &values, &name, error)) return false;
  if (presetName) *presetName = name;
  CommitValues(values);
  const std::string slotName = CutPresetName(name);
  // The current slot takes the values and the cut name before any notification; with noRestore
  // this is the whole effect.
  mXMLPlug.ModifyCurrentPreset(slotName.c_str());
  if (noRestore) return true;
  mXMLPlug.RestorePreset(mXMLPlug.GetCurrentPresetIdx());
  mXMLPlug.ModifyCurrentPreset(slotName.c_str());
  mXMLPlug.InformHostOfPresetChange();
  return true;
}

bool IXMLPreset::ReadPresetFileValues(const char* path, double* values, std::string* presetName, bool subsetOnly) {
  std::string text;
  if (!path || !ReadRegularFile(path, kMaxPresetXmlBytes, &text)) return false;
  const size_t n = size_t(mXMLPlug.NParams());
  // Works on a copy, so the caller's array is untouched when the document is rejected. values must
  // hold NParams() entries.
  std::vector<double> work(values, values + n);
  SetSubsetToDefaults(work);
  const bool filter = subsetOnly && mUseParamSubset;
  if (!ReadDocumentValues(text, filter ? mParamSubset : nullptr, false, &work, presetName, nullptr)) return false;
  std::copy(work.begin(), work.end(), values);
  return true;
}

int IXMLPreset::ReadStateXMLWithin(const IByteChunk& chunk, int pos, int64_t limit, bool subsetOnly,
                                   const PresetDumpRow* table) {
  if (pos < 0 || int64_t(pos) + 4 > chunk.Size()) return 0;
  // The length word is read here as well because the return value is pos + 4 + n, the declared
  // end, even when the text was cut at a zero byte.
  int32_t n = 0;
  chunk.Get(&n, pos);
  const std::string_view text = StatePayloadText(chunk, pos, limit);
  if (text.empty()) return 0;
  std::vector<double> values = CurrentValues();
  std::string name;
  if (!ReadDocumentValues(text, subsetOnly ? table : nullptr, true, &values, &name, nullptr)) return 0;
  if (mXMLPlug.NPresets() > 0) {
    IPreset* slot = mXMLPlug.GetPreset(0);
    // snprintf truncates the name to the slot's buffer and always terminates it.
    std::snprintf(slot->mName, sizeof slot->mName, "%s", CutPresetName(name).c_str());
  }
  CommitValues(values);
  mXMLPlug.OnParamReset(EParamSource::kPresetRecall);
  // Never 0 on success, since n is positive, so 0 can mean that nothing was applied.
  return pos + 4 + n;
}

int IXMLPreset::ReadStateXML(const IByteChunk& chunk, int pos, bool subsetOnly, const PresetDumpRow* table) {
  return ReadStateXMLWithin(chunk, pos, chunk.Size(), subsetOnly, table);
}

bool IXMLPreset::WriteStateChunk(IByteChunk& chunk) {
  const int start = BeginStateRecord(chunk);
  const bool written = WriteStateXML(chunk);
  // FinishStateRecord is evaluated first, so the record is always closed with its sizes, even when
  // the document text was empty.
  return FinishStateRecord(chunk, start) && written;
}

int IXMLPreset::ReadStateChunk(const IByteChunk& chunk, int startPos, bool subsetOnly, const PresetDumpRow* table,
                               bool* applied) {
  const StateRecordHeader header = ReadStateRecordHeader(chunk, startPos);
  if (applied) *applied = false;
  if (!header.ok) return header.failure;
  // The payload must lie inside the record; a rejected one is skipped.
  const int read = ReadStateXMLWithin(chunk, header.payloadPos, header.end, subsetOnly, table);
  if (applied) *applied = read > 0;
  // Returns the record's end even when the payload was rejected, so a caller can go on reading
  // after it.
  return header.end;
}

bool IXMLPreset::LoadDefaultPreset(const std::string& folder) {
  if (folder.empty()) return false;
  // Nothing else looks into the format folder: leftovers of an interrupted
  // "Save as default" go here.
  RemoveStaleSaveFiles(folder);
  // With noRestore, values and the slot are set without notifications, and with subsetOnly false
  // no subset filter applies.
  return LoadPresetFile(DefaultPresetPath(folder).c_str(), nullptr, true, false, false);
}

bool IXMLPreset::SaveDefaultPreset(const std::string& folder, std::string* error) {
  if (folder.empty()) {
    if (error) *error = "no data folder";
    return false;
  }
  return SavePresetFile(DefaultPresetPath(folder).c_str(), "Init", error);
}
