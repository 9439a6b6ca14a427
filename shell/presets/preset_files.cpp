#include "preset_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

void SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

std::string SystemError(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// A write beyond the file-size limit (RLIMIT_FSIZE) raises SIGXFSZ, whose
// default action ends the whole host. While a guard lives the signal is
// blocked for this thread, so the write fails with EFBIG instead; a signal
// the write raised is taken off before the caller's mask returns.
class FileSizeSignalGuard {
 public:
  FileSizeSignalGuard() {
    sigemptyset(&mSet);
    sigaddset(&mSet, SIGXFSZ);
    pthread_sigmask(SIG_BLOCK, &mSet, &mCallerMask);
    sigset_t pending;
    mWasPending = sigpending(&pending) == 0 && sigismember(&pending, SIGXFSZ) == 1;
  }
  ~FileSizeSignalGuard() {
    sigset_t pending;
    if (!mWasPending && sigpending(&pending) == 0 && sigismember(&pending, SIGXFSZ) == 1) {
      const timespec now{0, 0};
      (void)sigtimedwait(&mSet, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &mCallerMask, nullptr);
  }
  FileSizeSignalGuard(const FileSizeSignalGuard&) = delete;
  FileSizeSignalGuard& operator=(const FileSizeSignalGuard&) = delete;

 private:
  sigset_t mSet, mCallerMask;
  bool mWasPending = false;
};

// Temporary files of a save: this prefix and mkostemp's six letters or digits.
constexpr char kSaveTempPrefix[] = ".q5save-";
constexpr size_t kSaveTempPrefixLength = sizeof kSaveTempPrefix - 1;
constexpr size_t kSaveTempSuffixLength = 6;

bool IsSaveTempName(const char* name) {
  if (std::strncmp(name, kSaveTempPrefix, kSaveTempPrefixLength) != 0) return false;
  const char* suffix = name + kSaveTempPrefixLength;
  for (size_t i = 0; i < kSaveTempSuffixLength; ++i) {
    const char c = suffix[i];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  return suffix[kSaveTempSuffixLength] == '\0';
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= size_t(n);
  }
  return true;
}

}  // namespace

bool ReadRegularFile(const std::string& path, size_t maxBytes, std::string* text, std::string* error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    SetError(error, SystemError("cannot open the file"));
    return false;
  }
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0;
  if (!ok) {
    SetError(error, SystemError("cannot examine the file"));
  } else if (!S_ISREG(st.st_mode)) {
    SetError(error, "not a regular file");
    ok = false;
  } else if (uint64_t(st.st_size) > maxBytes) {
    SetError(error, "the file is too large");
    ok = false;
  }
  std::string data;
  // The size may change while reading: read at most one byte beyond the
  // limit to notice.
  while (ok) {
    char buf[16384];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      SetError(error, SystemError("cannot read the file"));
      ok = false;
    } else if (n == 0) {
      break;
    } else if (data.size() + size_t(n) > maxBytes) {
      SetError(error, "the file is too large");
      ok = false;
    } else {
      data.append(buf, size_t(n));
    }
  }
  ::close(fd);
  if (ok) *text = std::move(data);
  return ok;
}

bool WriteFileAtomically(const std::string& path, std::string_view data, std::string* error) {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty()) {
    SetError(error, "no file name");
    return false;
  }
  RemoveStaleSaveFiles(folder);
  // A short hidden name: the target's own name may already be as long as
  // the file system allows.
  std::string temp = folder + "/" + kSaveTempPrefix + "XXXXXX";
  const FileSizeSignalGuard noSignal;
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    SetError(error, SystemError("cannot create the file"));
    return false;
  }
  // Held until the rename: a save that stalls (a slow disk, a stopped
  // process) must not lose its file to another instance's clean-up, which
  // leaves locked files alone. A duplicate holds it past the close, whose
  // result the save still has to judge. A file system without locks saves
  // unprotected, as a clean-up there removes nothing. Another clean-up can
  // only have taken the file in the instant before the lock; the name then
  // leads elsewhere or nowhere.
  const int lockFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (lockFd >= 0) {
    while (::flock(lockFd, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  struct stat opened {}, named {};
  const bool ours = ::fstat(fd, &opened) == 0 && ::lstat(temp.c_str(), &named) == 0 && SameFile(opened, named);
  bool ok = ours;
  if (!ok) SetError(error, "the file was removed while being saved");
  // An explicit mode: a umask that took the owner's bits would leave a file
  // that the next instance cannot read. Some file systems keep no modes and
  // refuse; the read-back below judges the outcome.
  if (ok) (void)::fchmod(fd, kSavedFileMode);
  if (ok && !WriteAll(fd, data.data(), data.size())) {
    SetError(error, SystemError("cannot write the file"));
    ok = false;
  }
  if (ok && ::fsync(fd) != 0) {
    SetError(error, SystemError("cannot sync the file"));
    ok = false;
  }
  // Whatever the file system made of it, what was saved must read back,
  // through its name as the next reader will open it.
  std::string back;
  if (ok && !(ReadRegularFile(temp, data.size(), &back) && back == data)) {
    SetError(error, "the saved file cannot be read back");
    ok = false;
  }
  if (::close(fd) != 0 && ok) {
    SetError(error, SystemError("cannot close the file"));
    ok = false;
  }
  if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
    SetError(error, SystemError("cannot replace the file"));
    ok = false;
  }
  // A name that no longer leads to this save's file is not its to remove.
  if (!ok && ours) ::unlink(temp.c_str());
  if (lockFd >= 0) ::close(lockFd);
  if (!ok) return false;
  // Make the rename itself durable; failing here loses nothing already
  // reported.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

namespace {

// Opens the entry `name` of the folder dirFd for locking, never through a
// link and never waiting on a FIFO. Writable where it can be: a file
// system that emulates flock with record locks wants that for an exclusive
// lock.
int OpenSaveTemp(int dirFd, const char* name) {
  constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  const int fd = ::openat(dirFd, name, O_RDWR | kFlags);
  return fd >= 0 || (errno != EACCES && errno != EROFS) ? fd : ::openat(dirFd, name, O_RDONLY | kFlags);
}

}  // namespace

int RemoveStaleSaveFiles(const std::string& folder) {
  if (folder.empty()) return 0;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return 0;
  const int fd = ::dirfd(dir);
  const time_t now = std::time(nullptr);
  const auto stale = [now](const struct stat& st) { return S_ISREG(st.st_mode) && now - st.st_mtime > kStaleSaveSeconds; };
  int removed = 0;
  while (const struct dirent* entry = ::readdir(dir)) {
    if (!IsSaveTempName(entry->d_name)) continue;
    // The entry itself, not what a link leads to.
    struct stat st {};
    if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !stale(st)) continue;
    // A save under way holds its file locked, however long it has stalled.
    // The lock is taken on the file the name leads to and held across the
    // unlink, so no save can take up the file in between, and the name is
    // checked to still lead to the locked file.
    const int file = OpenSaveTemp(fd, entry->d_name);
    if (file < 0) continue;
    struct stat locked {};
    if (::flock(file, LOCK_EX | LOCK_NB) == 0 && ::fstat(file, &locked) == 0 && stale(locked) &&
        ::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(st, locked) &&
        ::unlinkat(fd, entry->d_name, 0) == 0) {
      ++removed;
    }
    ::close(file);
  }
  ::closedir(dir);
  return removed;
}
