// Errors of the editor's own X connection. Xlib's error handler is one for
// the whole process and belongs to the host, which may be using Xlib on
// other threads: the editor never swaps it. Instead its connection drops
// its own protocol errors itself (a window the host took away, a server
// that cannot share memory) and counts those of the shared-memory
// requests, which the window back end needs to know about.
//
// The loss of the connection (xkill on the editor's window, a server gone)
// has no such hook: Xlib asks the process-wide I/O error handler first, and
// the usual ones (Xlib's own, the toolkits') end the process. So while an
// editor connection is open, a handler that answers for the editor's
// connections alone sits in front of the host's and passes every other
// connection on to it unchanged; Xlib then asks the connection's own exit
// handler, which the editor sets, instead of ending the process. When the
// last editor connection goes, the host's handler is put back, unless the
// host has set another since.
#pragma once

#include "xlib.h"

struct X11OwnErrors {
  int shmMajor = 0;  // request code of the shared-memory extension (0: none)
  unsigned long shmAttachFailures = 0;
  unsigned long shmPutFailures = 0;
};

// Once per connection, before its first request that can fail: from then
// on every protocol error of d is dropped and counted into *errors, and the
// loss of d ends no process (d still needs an exit handler of its own,
// XSetIOErrorExitHandler, that returns). d must be used on one thread
// only; Forget after XCloseDisplay(d). Main thread.
void KeepOwnErrors(Display* d, X11OwnErrors* errors);
void ForgetOwnErrors(Display* d);
