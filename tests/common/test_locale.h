// Puts a locale in force for one test. Build machines often have no locale
// but C installed, so a missing one is made on the spot with localedef into
// a scratch folder (LOCPATH is set only while it is loaded).
#pragma once

#include <clocale>
#include <cstdlib>
#include <string>

// name: e.g. "de_DE.UTF-8"; source and charmap: localedef's -i and -f
// arguments. Returns false when the locale could neither be found nor made.
inline bool UseTestLocale(int category, const char* name, const char* source, const char* charmap,
                          const std::string& scratchDir) {
  if (std::setlocale(category, name)) return true;
  const std::string cmd = std::string("localedef -i ") + source + " -f " + charmap + " " + scratchDir + "/" + name +
                          " >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) return false;
  setenv("LOCPATH", scratchDir.c_str(), 1);
  const bool set = std::setlocale(category, name) != nullptr;
  unsetenv("LOCPATH");
  return set;
}

// Comma-decimal German, the usual trap for number formatting.
inline bool UseCommaDecimalLocale(const std::string& scratchDir) {
  return UseTestLocale(LC_ALL, "de_DE.UTF-8", "de_DE", "UTF-8", scratchDir);
}

// Back to the C locale when the test ends.
struct RestoreCLocale {
  ~RestoreCLocale() { std::setlocale(LC_ALL, "C"); }
};
