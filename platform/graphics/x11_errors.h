// Protocol errors of the editor's own X connection. Xlib's error handler is
// one for the whole process and belongs to the host, which may be using Xlib
// on other threads: the editor never swaps it. Instead its connection drops
// its own errors itself (a window the host took away, a server that cannot
// share memory) and counts those of the shared-memory requests, which the
// window back end needs to know about.
#pragma once

#include "xlib.h"

struct X11OwnErrors {
  int shmMajor = 0;  // request code of the shared-memory extension (0: none)
  unsigned long shmAttachFailures = 0;
  unsigned long shmPutFailures = 0;
};

// Once per connection, before its first request that can fail: from then
// on every protocol error of d is dropped and counted into *errors. d must
// be used on one thread only; Forget after XCloseDisplay(d).
void KeepOwnErrors(Display* d, X11OwnErrors* errors);
void ForgetOwnErrors(Display* d);
