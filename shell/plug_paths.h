// Data folders of the plug-in (and the state the update check keeps beside
// them, filled by the update-check service).
//
// Linux locations:
//   user data folder: $XDG_DATA_HOME when it is an absolute path, otherwise
//                     $HOME/.local/share (the password database's home
//                     folder when HOME is unset or empty)
//   data folder:      <user data folder>/Quelmar5      (user presets, dump)
//   format folder:    <user data folder>/Quelmar5/VST3 (default preset)
// Missing folders, and missing parents on the way, are created with mode
// 0700 without touching the process's umask: a folder that other users can
// write would let them plant presets or links that the plug-in then reads or
// writes.
//
// Threads: InitPaths runs once on the thread that constructs the plug-in
// (under the instance-creation mutex); afterwards the paths are read-only and
// may be read from any thread.
#pragma once

#include <cstdint>
#include <string>

class Quelmar5;

// The user's data folder (see above), absolute and without a trailing
// separator. Empty when no home folder can be found at all.
std::string AppSupportPath();

// Creates `path` and any missing parent with mode 0700. Existing folders
// (and existing non-folders) are left as they are. Returns true when `path`
// exists afterwards. `path` must be absolute.
bool CreateFolderWithParents(const std::string& path);

class IMPlugPaths {
 public:
  static constexpr const char* kPluginName = "Quelmar5";
  static constexpr const char* kFormatFolderName = "VST3";

  // Error text of the last update check's transfer, zero-terminated.
  char mUpdateMessage[1024] = {};
  // Result code of the last update check's transfer (-1 while one runs).
  int32_t mUpdateResult = 0;
  // The owning plug-in; set by its constructor before InitPaths. Not owned.
  Quelmar5* mPlug = nullptr;
  // Data folder and format folder, absolute, no trailing separator. Both
  // empty when no home folder exists (then nothing is created or read).
  std::string mDataPath;
  std::string mPresetPath;

  // Works out both paths and creates the folders that are missing. Failures
  // to create are not reported: the later file operations fail on their own.
  void InitPaths();
};
