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
  {
    std::lock_guard<std::mutex> lock(gMutex);
    gConnections.emplace_back(d, errors);
  }
  for (int code = 1; code < 256; ++code) XESetWireToError(d, code, DropError);
}

void ForgetOwnErrors(Display* d) {
  std::lock_guard<std::mutex> lock(gMutex);
  for (auto it = gConnections.begin(); it != gConnections.end();)
    it = it->first == d ? gConnections.erase(it) : it + 1;
}
