#include "plug_paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace {

void StripTrailingSeparators(std::string& path) {
  while (!path.empty() && path.back() == '/') path.pop_back();
}

std::string HomeFolder() {
  // A relative HOME would make the folder depend on the host's working
  // directory: it is refused like a relative XDG_DATA_HOME.
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return home;
  // HOME can be missing in service contexts; the account's home is the
  // next best answer.
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* result = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result &&
      result->pw_dir && result->pw_dir[0] == '/')
    return result->pw_dir;
  return {};
}

// mkdir with an exact mode: the umask may only take bits away, and a umask
// that took the owner's own bits would leave a folder the plug-in cannot use.
bool MakeFolder(const std::string& path) {
  if (mkdir(path.c_str(), 0700) == 0) return chmod(path.c_str(), 0700) == 0;
  return errno == EEXIST;
}

void EnsureFolder(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) CreateFolderWithParents(path);
}

}  // namespace

std::string AppSupportPath() {
  std::string path;
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // Relative values are invalid by the base-directory convention and would
  // make the folder depend on the host's working directory.
  if (xdg && xdg[0] == '/') {
    path = xdg;
  } else {
    path = HomeFolder();
    if (path.empty()) return {};
    StripTrailingSeparators(path);
    path += "/.local/share";
  }
  StripTrailingSeparators(path);
  return path;
}

bool CreateFolderWithParents(const std::string& path) {
  if (path.empty() || path[0] != '/') return false;
  struct stat st;
  // Walk the prefixes ending before each separator, then the whole path.
  for (size_t pos = path.find('/', 1);; pos = path.find('/', pos + 1)) {
    const std::string prefix = path.substr(0, pos);
    if (!prefix.empty() && prefix.back() != '/' && stat(prefix.c_str(), &st) != 0 &&
        !MakeFolder(prefix))
      return false;
    if (pos == std::string::npos) break;
  }
  return stat(path.c_str(), &st) == 0;
}

void IMPlugPaths::InitPaths() {
  mDataPath.clear();
  mPresetPath.clear();
  const std::string base = AppSupportPath();
  if (base.empty()) return;
  mDataPath = base + "/" + kPluginName;
  EnsureFolder(mDataPath);
  mPresetPath = mDataPath + "/" + kFormatFolderName;
  EnsureFolder(mPresetPath);
}
