// Runs a piece of a test in a child process, for what may end a process
// (signals from resource limits) or changes process-wide state (resource
// limits, user id, umask) that must not reach the rest of the test run.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

namespace child_process {

// The child's wait status. body returns the child's exit code; 0 stands for
// success, any other value names the check that failed.
inline int Run(const std::function<int()>& body) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return status;
}

// True when status is a normal exit with code 0.
inline bool Passed(int status) { return status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0; }

// Limits the size of files this process may write (bytes).
inline bool LimitFileSize(rlim_t bytes) {
  const rlimit limit{bytes, bytes};
  return setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

}  // namespace child_process
