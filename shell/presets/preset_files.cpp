#include "preset_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

void SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

std::string SystemError(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// The process's umask without changing it (Linux reports it in /proc).
mode_t CurrentUmask() {
  mode_t mask = 022;
  if (FILE* f = std::fopen("/proc/self/status", "re")) {
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
      unsigned value = 0;
      if (std::sscanf(line, "Umask: %o", &value) == 1) {
        mask = mode_t(value & 0777);
        break;
      }
    }
    std::fclose(f);
  }
  return mask;
}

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
  // A short hidden name: the target's own name may already be as long as
  // the file system allows.
  std::string temp = folder + "/.q5save-XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    SetError(error, SystemError("cannot create the file"));
    return false;
  }
  // The mode a plainly created file would get; failing to set it is harmless.
  (void)::fchmod(fd, 0666 & ~CurrentUmask());
  bool ok = WriteAll(fd, data.data(), data.size());
  if (!ok) SetError(error, SystemError("cannot write the file"));
  if (ok && ::fsync(fd) != 0) {
    SetError(error, SystemError("cannot sync the file"));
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
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  // Make the rename itself durable; failing here loses nothing already
  // reported.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}
