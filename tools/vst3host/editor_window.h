// The host's editor window: an X server to show it on (the desktop's, or a
// private Xvfb), a top-level window holding a plug-in's editor view, and a
// real-time loop that plays audio through the instance while the run loop
// ticks, as a host's audio and main threads would. Main thread only.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vst3host.h"

namespace q5host {

// DISPLAY when a server answers there; otherwise a private Xvfb of the given
// screen size, started here and stopped (DISPLAY unset) by the destructor.
class XServer {
 public:
  explicit XServer(const char* screen = "1280x1024x24", bool forcePrivate = false);
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  bool ok = false;
  pid_t PrivatePid() const { return mPid; }  // -1 when DISPLAY's server is used

 private:
  void Stop();
  pid_t mPid = -1;
};

// The instance's editor view in a new top-level window of its size, with a
// plug frame on the instance's run loop (the instance must offer one). The
// window follows the view's resize requests; a user (or window manager)
// may resize the window itself when the view can resize, within the view's
// size constraints, and the view follows.
class EditorWindow {
 public:
  static std::unique_ptr<EditorWindow> Open(Instance& inst, std::string& error, const char* title = "Quelmar5");
  ~EditorWindow();  // view removed and released, window destroyed
  EditorWindow(const EditorWindow&) = delete;
  EditorWindow& operator=(const EditorWindow&) = delete;
  // Handles the window's events (closing, resizing); false once the user
  // closed the window.
  bool IsOpen();
  // What the window shows, as RGBA (alpha 255; black where the window
  // reaches past the screen's edge); false when it cannot be read.
  bool Screenshot(std::vector<uint8_t>& rgba, int& w, int& h);
  // The window's size as the X server has it; false when it cannot be read.
  bool Size(int& w, int& h);
  // The top-level X window (for what a window manager does to it).
  unsigned long WindowId() const;

 private:
  EditorWindow() = default;
  struct Impl;
  std::unique_ptr<Impl> mImpl;
};

// Plays `frames` frames through the instance in blocks of `block`, paced to
// the wall clock at `rate`, ticking the run loop every `tickMs` between
// blocks; `fill` writes each block's planar input (channel pointers, frames)
// and `afterBlock`, when given, sees each processed block and may stop the
// loop by returning false. Buffers are 32-bit float.
struct PlayOptions {
  double rate = 48000.0;
  int block = 512;
  int channels = 2;
  double tickMs = 16.0;
  bool realTime = true;
};
void PlayRealTime(Instance& inst, long frames, const PlayOptions& opt,
                  const std::function<void(float* const* in, int n, long pos)>& fill,
                  const std::function<bool()>& afterBlock = nullptr);

}  // namespace q5host
