// IXMLPreset: the plug-in's readers and writers of preset documents (preset
// files, the state chunk's payload, preset objects) and of the state chunk.
//
// A mixin of the plug-in class: it keeps a reference to the plug-in's
// platform base, whose parameters, identity and preset slots it reads and
// writes. Construct it after that base (the plug-in passes *this).
//
// Every reader treats its input as hostile and works all or nothing: the
// document is checked and every value worked out into a temporary set first;
// only a fully accepted document changes live parameters, and a rejected one
// changes nothing. Live values are written with the parameters' atomic
// stores; the plug-in's own copies follow through the change notifications
// (OnParamReset with kPresetRecall) that a state read ends with.
//
// Threads: the file operations run on the main thread; the state operations
// on whichever thread the host saves and restores state (also the main
// thread for the platform's preset slots). Not reentrant for one plug-in.
#pragma once

#include <string>
#include <vector>

#include "ibytechunk.h"
#include "plugin_base.h"
#include "preset_document.h"
#include "preset_dump.h"

class IXMLPreset {
 public:
  explicit IXMLPreset(IEditorDelegate& plug) : mXMLPlug(plug) {}
  IXMLPreset(const IXMLPreset&) = delete;
  IXMLPreset& operator=(const IXMLPreset&) = delete;

  // Parameters that preset loads set to their defaults first and, with
  // subsetOnly, the only ones taken from a document. Not owned.
  const PresetDumpRow* mParamSubset = nullptr;
  bool mUseParamSubset = false;
  // Further plug-in names a document may carry.
  std::vector<std::string> mAltPluginNames;
  bool mUseAltPluginNames = false;

  // --- writers ---
  // Writes the current values to path (replacing it only once the whole
  // document is on disk). False, with a reason in *error, when not written.
  bool SavePresetFile(const char* path, const char* presetName, std::string* error = nullptr);
  // Appends the payload (int32 length, then the text) for the current
  // values, named after the platform's preset slot 0.
  bool WriteStateXML(IByteChunk& chunk);
  // As WriteStateXML for values[0..NParams()-1] and the given name.
  bool WriteValuesXML(const double* values, IByteChunk& chunk, const char* presetName);

  // --- readers ---
  // Reads a preset file into the live parameters. checkOnly: only checks the
  // document (name into *presetName), touching nothing. noRestore: values are
  // stored and the current preset slot updated, without notifications (for
  // construction, before the host initialises the plug-in). Otherwise the
  // values are recalled through the current preset slot, which notifies the
  // plug-in of every parameter. subsetOnly limits the values taken to the
  // subset (ignored with noRestore).
  bool LoadPresetFile(const char* path, std::string* presetName, bool noRestore, bool checkOnly, bool subsetOnly,
                      std::string* error = nullptr);
  // Reads a preset file into values[0..NParams()-1] (unstepped, unclamped);
  // entries the document does not name keep what the caller put there
  // (subset entries become defaults first when the subset is in use).
  bool ReadPresetFileValues(const char* path, double* values, std::string* presetName, bool subsetOnly);
  // Reads the payload at pos into the live parameters and notifies every
  // parameter (kPresetRecall). Returns the position after the payload, or 0
  // when nothing was applied. subsetOnly takes only the rows of table.
  int ReadStateXML(const IByteChunk& chunk, int pos, bool subsetOnly, const PresetDumpRow* table);

  // --- the state record (state_chunk.h) ---
  bool WriteStateChunk(IByteChunk& chunk);
  // Returns the position after the record, or the header's failure result.
  // *applied (when given) tells whether the record's values were taken:
  // false after a header failure and after a rejected payload, whose record
  // is skipped as if read.
  int ReadStateChunk(const IByteChunk& chunk, int startPos, bool subsetOnly, const PresetDumpRow* table,
                     bool* applied = nullptr);

  // --- the default preset: folder/default.qvs ---
  // Loads it as at construction (noRestore); false when missing or rejected.
  // Leftovers of interrupted saves in the folder are removed first
  // (RemoveStaleSaveFiles).
  bool LoadDefaultPreset(const std::string& folder);
  // Writes every current value under the name "Init".
  bool SaveDefaultPreset(const std::string& folder, std::string* error = nullptr);

  PresetDocIdentity PresetIdentity() const;
  IEditorDelegate& XMLPlug() { return mXMLPlug; }
  const IEditorDelegate& XMLPlug() const { return mXMLPlug; }

 private:
  std::string PrintDocument(const double* values, const std::string& presetName) const;
  // Parses and checks text, then works out the values into *values (which
  // starts as the caller wants unnamed entries to stay): name matching, the
  // subset filter (table, when filter is set) and the version hook; live
  // readers also step and clamp.
  bool ReadDocumentValues(std::string_view text, const PresetDumpRow* filterTable, bool constrain,
                          std::vector<double>* values, std::string* presetName, std::string* error);
  void SetSubsetToDefaults(std::vector<double>& values) const;
  void CommitValues(const std::vector<double>& values);
  std::vector<double> CurrentValues() const;
  int ReadStateXMLWithin(const IByteChunk& chunk, int pos, int64_t limit, bool subsetOnly,
                         const PresetDumpRow* table);

  IEditorDelegate& mXMLPlug;
};

// folder + "/default.qvs"
std::string DefaultPresetPath(const std::string& folder);
