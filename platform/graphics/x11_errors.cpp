#include <dlfcn.h>
#include <link.h>

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

// Xlib's extension-writer header before the project's Xlib header, which
// undoes names (Bool, Status) it needs; its min and max macros go at once.
#include <X11/Xlibint.h>
#include <X11/extensions/shmproto.h>
#undef min
#undef max

#include "x11_errors.h"

namespace {

std::mutex gMutex;
std::vector<std::pair<Display*, X11OwnErrors*>> gConnections;
bool Known(Display* d) {
  for (const auto& entry : gConnections)
    if (entry.first == d) return true;
  return false;
}

// The handlers ours was put in front of: the first one (the host's, as it
// was when an editor first opened) and the latest. Installing and putting
// back happen one at a time (gInstall), outside gMutex: Xlib takes its
// global lock for them, and the handler takes gMutex.
std::mutex gInstall;
std::atomic<XIOErrorHandler> gFirstFound{nullptr}, gLatestFound{nullptr};

// How deep the thread is in ConnectionLost: another module's handler, put
// in front of ours and found by ours in turn, passes a loss back to us.
thread_local int tDepth = 0;

int ConnectionLost(Display* d) {
  {
    std::lock_guard<std::mutex> lock(gMutex);
    // The editor's: its exit handler marks it lost, and the call that met
    // the loss returns.
    if (Known(d)) return 0;
  }
  // A loss that comes round again went through a circle of handlers that
  // pass on to each other (two modules each opened an editor in front of
  // the other's): the second time it goes to the handler that came before
  // all of them, and a third time nowhere, so the host's handler is still
  // asked once and the stack never overflows.
  struct Depth {
    Depth() { ++tDepth; }
    ~Depth() { --tDepth; }
  } depth;
  const XIOErrorHandler next = tDepth == 1 ? gLatestFound.load() : tDepth == 2 ? gFirstFound.load() : nullptr;
  return next && next != ConnectionLost ? next(d) : 0;
}

// Keeps the module that holds ConnectionLost mapped for the life of the
// process. Nothing to do when it is the program itself.
bool PinHandlersModule() {
  static const bool pinned = [] {
    Dl_info info{};
    link_map* module = nullptr;
    if (!dladdr1(reinterpret_cast<void*>(&ConnectionLost), &info, reinterpret_cast<void**>(&module),
                 RTLD_DL_LINKMAP) ||
        !module || !module->l_name)
      return false;
    if (module->l_name[0] == '\0') return true;
    // The handle is never closed: the module stays, as RTLD_NODELETE says
    // anyway.
    return dlopen(module->l_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
  }();
  return pinned;
}

// Xlib asks this, per connection and error code, whether to report an
// error; 0 (False) drops it before the process-wide handler sees it.
int DropError(Display* d, XErrorEvent*, xError* wire) {
  std::lock_guard<std::mutex> lock(gMutex);
  for (auto& [display, errors] : gConnections) {
    if (display != d || !errors || !wire || errors->shmMajor == 0 || wire->majorCode != errors->shmMajor) continue;
    if (wire->minorCode == X_ShmAttach) ++errors->shmAttachFailures;
    else if (wire->minorCode == X_ShmPutImage) ++errors->shmPutFailures;
  }
  return 0;
}

}  // namespace

void KeepOwnErrors(Display* d, X11OwnErrors* errors) {
  if (!d) return;
  std::lock_guard<std::mutex> install(gInstall);
  {
    std::lock_guard<std::mutex> lock(gMutex);
    gConnections.emplace_back(d, errors);
  }
  // Every editor, not only the first: the host (a toolkit it set up late)
  // may have put its own handler in front of ours since.
  if (PinHandlersModule()) {
    const XIOErrorHandler found = XSetIOErrorHandler(ConnectionLost);
    // Ours may stand already (the first editor's, or put back by whoever
    // saved it): passing on to it would be passing on to itself.
    if (found != ConnectionLost) {
      if (!gFirstFound.load()) gFirstFound = found;
      gLatestFound = found;
    }
  }
  for (int code = 1; code < 256; ++code) XESetWireToError(d, code, DropError);
}

void ForgetOwnErrors(Display* d) {
  std::lock_guard<std::mutex> install(gInstall);
  bool last = false;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    const size_t before = gConnections.size();
    for (auto it = gConnections.begin(); it != gConnections.end();)
      it = it->first == d ? gConnections.erase(it) : it + 1;
    last = before > 0 && gConnections.empty();
  }
  if (!last) return;
  // The handler found goes back, unless another has been set since ours:
  // then that one stays. Without a handler found, ours never went in.
  const XIOErrorHandler found = gLatestFound.load();
  if (!found) return;
  const XIOErrorHandler current = XSetIOErrorHandler(found);
  if (current != ConnectionLost) XSetIOErrorHandler(current);
}
