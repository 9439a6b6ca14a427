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

// The handler in front of the host's, and the host's own. Installing and
// putting back happen one at a time (gInstall), outside gMutex: Xlib takes
// its global lock for them, and the handler takes gMutex.
std::mutex gInstall;
std::atomic<XIOErrorHandler> gHostIOHandler{nullptr};

int ConnectionLost(Display* d) {
  {
    std::lock_guard<std::mutex> lock(gMutex);
    // The editor's: its exit handler marks it lost, and the call that met
    // the loss returns.
    if (Known(d)) return 0;
  }
  const XIOErrorHandler host = gHostIOHandler.load();
  return host ? host(d) : 0;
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
  bool first = false;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    first = gConnections.empty();
    gConnections.emplace_back(d, errors);
  }
  if (first) {
    const XIOErrorHandler host = XSetIOErrorHandler(ConnectionLost);
    // Ours may still stand from before (the host set another and then put
    // ours back): the host's own is the one kept.
    if (host != ConnectionLost) gHostIOHandler = host;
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
  // The host's handler goes back, unless the host has set another since
  // ours: then that one stays.
  const XIOErrorHandler current = XSetIOErrorHandler(gHostIOHandler.load());
  if (current != ConnectionLost) XSetIOErrorHandler(current);
}
