// Errors of the editor's own X connection. Xlib's error handler is one for
// the whole process and belongs to the host, which may be using Xlib on
// other threads: the editor never swaps it. Instead its connection drops
// its own protocol errors itself (a window the host took away, a server
// that cannot share memory) and counts those of the shared-memory
// requests, which the window back end needs to know about.
//
// The loss of the connection (xkill on the editor's window, a server gone)
// has no such hook: Xlib asks the process-wide I/O error handler first, and
// the usual ones (Xlib's own, the toolkits') end the process. So every
// editor connection that opens puts a handler in front of whatever handler
// the process has then, unless it is ours already, and remembers the one it
// found. That handler answers for the editor's connections alone and passes
// every other connection on to the handler found, unchanged; Xlib then asks
// the connection's own exit handler, which the editor sets, instead of
// ending the process. When the last editor connection goes, the handler
// found is put back, unless another has been set since ours.
//
// Others may keep a pointer to our handler after that (a toolkit that saved
// it and puts it back later, another module that found it in front of the
// host's), so it must outlive this module: the first time it is put in
// front, the module is pinned in memory (never unloaded, whatever the host
// does). With no editor connection open, it only passes every call on. A
// module that cannot be pinned puts no handler in: a lost editor
// connection is then the host's handler's to answer.
//
// What remains: a handler that the host sets while an editor is open
// stands in front of ours, and decides for that editor's connection (and
// the other open ones) until the next editor opens.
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
