// File input and output for preset documents and the preset source dump.
//
// Reading treats every path as hostile: the file is opened without blocking
// (a FIFO or device dropped into the data folder must not hang the host),
// only regular files are read, and nothing larger than maxBytes is read.
// Writing never reports success for a file that was not written: the text
// goes to a new temporary file in the target's folder (created exclusively,
// so no link is followed), every write is checked, the file is flushed,
// synced, read back and closed, and only then renamed over the target, which
// therefore holds either its old content or the complete new one. The
// temporary file stays locked (flock, exclusive) until the rename. A write
// beyond the process's file-size limit fails like any other (the signal it
// raises does not end the host).
//
// Main thread (or any thread that owns the paths involved); no shared state.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Reads the whole regular file at path into *text. False, with a short
// reason in *error (when given), when the file cannot be opened, is not a
// regular file, is larger than maxBytes or cannot be read.
bool ReadRegularFile(const std::string& path, size_t maxBytes, std::string* text, std::string* error = nullptr);

// Mode of every file written, whatever the umask (the folders get 0700).
inline constexpr unsigned kSavedFileMode = 0600;

// Replaces (or creates) the file at path with data, as described above, with
// mode kSavedFileMode. False, with a reason in *error (when given), when the
// file was not replaced; no temporary file is left behind. Leftovers of saves
// into the same folder that never finished are removed first (see below).
bool WriteFileAtomically(const std::string& path, std::string_view data, std::string* error = nullptr);

// Seconds a temporary file of a save is left alone even when unlocked: it may
// be a save that has not locked it yet.
inline constexpr long kStaleSaveSeconds = 60;

// Removes, directly in folder, the temporary files that saves left behind
// when their process ended mid-save: regular files (never links, folders or
// anything they lead to) named like the temporary files (".q5save-" and six
// letters or digits), last modified more than kStaleSaveSeconds ago and not
// locked, so a save under way keeps its file however long it stalls. Each
// is locked while it is removed. Returns the number removed; a folder that
// cannot be read, or a file system without locks, removes nothing.
int RemoveStaleSaveFiles(const std::string& folder);
