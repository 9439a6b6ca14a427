#include "editor_window.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <thread>
#include <utility>
#include <vector>

#include "pluginterfaces/gui/iplugview.h"
#include "xlib.h"

extern char** environ;

namespace q5host {

using namespace Steinberg;

XServer::XServer(const char* screen, bool forcePrivate) {
  if (const char* d = getenv("DISPLAY"); d && *d && !forcePrivate) {
    if (Display* probe = XOpenDisplay(nullptr)) {
      XCloseDisplay(probe);
      ok = true;
      return;
    }
  }
  // Xvfb picks a free display itself and tells its number through a pipe,
  // so servers started side by side never collide. It must not reset when
  // its last client leaves: the probe below is one, and a connection made
  // while the server resets is refused.
  int fds[2];
  if (pipe(fds) != 0) return;
  std::vector<std::string> args = {"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 3);
  posix_spawn_file_actions_addopen(&fa, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const int rc = posix_spawnp(&mPid, "Xvfb", &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  close(fds[1]);
  if (rc != 0) {
    mPid = -1;
    close(fds[0]);
    return;
  }
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  char c = 0;
  while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  const std::string name = ":" + number;
  if (!number.empty()) {
    if (Display* probe = XOpenDisplay(name.c_str())) {
      XCloseDisplay(probe);
      setenv("DISPLAY", name.c_str(), 1);
      ok = true;
    }
  }
  if (!ok) Stop();
}

XServer::~XServer() { Stop(); }

void XServer::Stop() {
  if (mPid <= 0) return;
  kill(mPid, SIGTERM);
  waitpid(mPid, nullptr, 0);
  mPid = -1;
  unsetenv("DISPLAY");
}

struct EditorWindow::Impl {
  Display* display = nullptr;
  Window window = 0;
  Atom deleteAtom = 0;
  IPlugView* view = nullptr;
  std::unique_ptr<PlugFrame> frame;
  bool open = false;
  // Sizes this host asked the window for, oldest first: their configure
  // events are echoes, not a user's resize.
  std::deque<std::pair<int, int>> requested;
  std::pair<int, int> shown;  // the size the last configure event told

  void ResizeWindow(int w, int h) {
    if (requested.size() >= 64) requested.pop_front();
    requested.emplace_back(w, h);
    XResizeWindow(display, window, unsigned(w), unsigned(h));
    SetSizeHints(w, h);
    XFlush(display);
  }
  // Tells a window manager how far the window may be resized: the view's
  // smallest and largest sizes, or only its current one when it cannot
  // resize. A view whose smallest and largest sizes have one proportion
  // (within a pixel) keeps it in between: the window manager is told so,
  // and a drag of one edge resizes both sides instead of snapping back.
  void SetSizeHints(int w, int h) {
    XSizeHints hints{};
    hints.flags = PMinSize | PMaxSize;
    hints.min_width = hints.max_width = w;
    hints.min_height = hints.max_height = h;
    ViewRect lo(0, 0, 1, 1), hi(0, 0, 1 << 15, 1 << 15);
    if (view->canResize() == kResultTrue && view->checkSizeConstraint(&lo) == kResultOk &&
        view->checkSizeConstraint(&hi) == kResultOk) {
      hints.min_width = lo.getWidth(), hints.min_height = lo.getHeight();
      hints.max_width = hi.getWidth(), hints.max_height = hi.getHeight();
      const long cross = long(lo.getWidth()) * hi.getHeight() - long(hi.getWidth()) * lo.getHeight();
      if (lo.getWidth() > 0 && lo.getHeight() > 0 && std::labs(cross) <= long(hi.getWidth()) + hi.getHeight()) {
        hints.flags |= PAspect;
        hints.min_aspect.x = hints.max_aspect.x = hi.getWidth();
        hints.min_aspect.y = hints.max_aspect.y = hi.getHeight();
      }
    }
    XSetWMNormalHints(display, window, &hints);
  }
  // The window became w x h: an echo of a size asked for, or a resize by
  // the user, which the view follows within its constraints (the window
  // then takes the size the view can have).
  void Configured(int w, int h) {
    if (shown == std::make_pair(w, h)) return;  // moved or restacked, not resized
    shown = {w, h};
    for (auto it = requested.begin(); it != requested.end(); ++it)
      if (it->first == w && it->second == h) {
        requested.erase(requested.begin(), it + 1);
        return;
      }
    requested.clear();
    ViewRect now;
    if (view->getSize(&now) != kResultOk || (now.getWidth() == w && now.getHeight() == h)) return;
    ViewRect r(0, 0, w, h);
    if (view->canResize() != kResultTrue || view->checkSizeConstraint(&r) != kResultOk)
      r = ViewRect(0, 0, now.getWidth(), now.getHeight());
    if (r.getWidth() != w || r.getHeight() != h) ResizeWindow(r.getWidth(), r.getHeight());
    if (r.getWidth() != now.getWidth() || r.getHeight() != now.getHeight()) view->onSize(&r);
  }
};

std::unique_ptr<EditorWindow> EditorWindow::Open(Instance& inst, std::string& error, const char* title) {
  std::unique_ptr<EditorWindow> w(new EditorWindow());
  w->mImpl = std::make_unique<Impl>();
  Impl& m = *w->mImpl;
  m.display = XOpenDisplay(nullptr);
  if (!m.display) {
    error = "no X display";
    return nullptr;
  }
  m.view = inst.Controller()->createView(Vst::ViewType::kEditor);
  if (!m.view) {
    error = "the plug-in has no editor";
    return nullptr;
  }
  ViewRect size;
  if (m.view->getSize(&size) != kResultOk) {
    error = "the editor has no size";
    return nullptr;
  }
  m.window = XCreateSimpleWindow(m.display, DefaultRootWindow(m.display), 0, 0, unsigned(size.getWidth()),
                                 unsigned(size.getHeight()), 0, 0, 0);
  XStoreName(m.display, m.window, title);
  m.deleteAtom = XInternAtom(m.display, "WM_DELETE_WINDOW", 0);
  XSetWMProtocols(m.display, m.window, &m.deleteAtom, 1);
  XSelectInput(m.display, m.window, StructureNotifyMask);
  m.shown = {size.getWidth(), size.getHeight()};
  XMapWindow(m.display, m.window);
  XSync(m.display, 0);
  m.frame = std::make_unique<PlugFrame>(&inst.runLoop);
  Impl* impl = &m;
  m.frame->resizeWindow = [impl](int fw, int fh) { impl->ResizeWindow(fw, fh); };
  m.view->setFrame(m.frame.get());
  if (m.view->attached(reinterpret_cast<void*>(m.window), kPlatformTypeX11EmbedWindowID) != kResultOk) {
    error = "the editor refused the window";
    return nullptr;
  }
  m.open = true;
  // The constraints hold once the view is attached.
  m.SetSizeHints(size.getWidth(), size.getHeight());
  XFlush(m.display);
  return w;
}

EditorWindow::~EditorWindow() {
  if (!mImpl) return;
  Impl& m = *mImpl;
  if (m.view) {
    if (m.open) m.view->removed();
    m.view->setFrame(nullptr);
    m.view->release();
  }
  if (m.display) {
    if (m.window) XDestroyWindow(m.display, m.window);
    XCloseDisplay(m.display);
  }
}

bool EditorWindow::IsOpen() {
  Impl& m = *mImpl;
  while (m.open && XPending(m.display) > 0) {
    XEvent e;
    XNextEvent(m.display, &e);
    if (e.type == ClientMessage && Atom(e.xclient.data.l[0]) == m.deleteAtom) {
      m.view->removed();
      m.open = false;
    } else if (e.type == ConfigureNotify && e.xconfigure.window == m.window) {
      // Only the latest size of a run of resizes counts.
      while (XCheckTypedWindowEvent(m.display, m.window, ConfigureNotify, &e)) {
      }
      m.Configured(e.xconfigure.width, e.xconfigure.height);
    }
  }
  return m.open;
}

unsigned long EditorWindow::WindowId() const { return mImpl->window; }

bool EditorWindow::Size(int& w, int& h) {
  Impl& m = *mImpl;
  XWindowAttributes attr{};
  if (!XGetWindowAttributes(m.display, m.window, &attr)) return false;
  w = attr.width, h = attr.height;
  return true;
}

bool EditorWindow::Screenshot(std::vector<uint8_t>& rgba, int& w, int& h) {
  Impl& m = *mImpl;
  XWindowAttributes attr{};
  if (!XGetWindowAttributes(m.display, m.window, &attr)) return false;
  // Only the part on the screen can be read (the server refuses the rest,
  // and Xlib's default answer to that ends the process): what lies beyond
  // the screen's edge stays black.
  XWindowAttributes rootAttr{};
  Window child = 0;
  int ox = 0, oy = 0;
  if (!XGetWindowAttributes(m.display, DefaultRootWindow(m.display), &rootAttr) ||
      !XTranslateCoordinates(m.display, m.window, DefaultRootWindow(m.display), 0, 0, &ox, &oy, &child))
    return false;
  const int x0 = std::max(0, -ox), y0 = std::max(0, -oy);
  const int x1 = std::min(attr.width, rootAttr.width - ox), y1 = std::min(attr.height, rootAttr.height - oy);
  if (x1 <= x0 || y1 <= y0) return false;
  XImage* img = XGetImage(m.display, m.window, x0, y0, unsigned(x1 - x0), unsigned(y1 - y0), AllPlanes, ZPixmap);
  if (!img) return false;
  w = attr.width, h = attr.height;
  rgba.assign(size_t(w) * size_t(h) * 4, 0);
  for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
  auto shift = [](unsigned long mask) {
    int s = 0;
    while (mask && !(mask & 1)) mask >>= 1, ++s;
    return s;
  };
  const int rs = shift(img->red_mask), gs = shift(img->green_mask), bs = shift(img->blue_mask);
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const unsigned long p = XGetPixel(img, x - x0, y - y0);
      uint8_t* o = &rgba[(size_t(y) * w + x) * 4];
      o[0] = uint8_t((p & img->red_mask) >> rs), o[1] = uint8_t((p & img->green_mask) >> gs);
      o[2] = uint8_t((p & img->blue_mask) >> bs);
    }
  XDestroyImage(img);
  return true;
}

void PlayRealTime(Instance& inst, long frames, const PlayOptions& opt,
                  const std::function<void(float* const* in, int n, long pos)>& fill,
                  const std::function<bool()>& afterBlock) {
  using Clock = std::chrono::steady_clock;
  const int channels = opt.channels, block = opt.block;
  std::vector<float> in(size_t(block) * channels), out(size_t(block) * channels);
  std::vector<float*> inPtrs(channels), outPtrs(channels);
  for (int c = 0; c < channels; ++c) inPtrs[c] = in.data() + size_t(c) * block, outPtrs[c] = out.data() + size_t(c) * block;
  const auto start = Clock::now();
  auto at = [&](double seconds) { return start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)); };
  double nextTick = 0.0;
  for (long pos = 0; pos < frames;) {
    const int n = int(std::min<long>(block, frames - pos));
    const double due = pos / opt.rate;
    // Between blocks the main thread's run loop keeps its pace.
    while (opt.realTime && Clock::now() < at(due)) {
      if (Clock::now() >= at(nextTick)) {
        inst.runLoop.Tick();
        nextTick += opt.tickMs / 1000.0;
      }
      std::this_thread::sleep_until(std::min(at(due), at(nextTick)));
    }
    fill(inPtrs.data(), n, pos);
    inst.Process(reinterpret_cast<void**>(inPtrs.data()), reinterpret_cast<void**>(outPtrs.data()), n);
    pos += n;
    if (!opt.realTime) inst.runLoop.Tick();
    if (afterBlock && !afterBlock()) break;
  }
}

}  // namespace q5host
