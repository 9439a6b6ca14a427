// The editor's window under an X server (Xvfb, started here when no display
// is set): the project's host creates the view, attaches it to an X11
// window, a synthetic click changes a parameter, and the window shows what
// the headless canvas shows.
#include "xlib.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "../shell/temp_home.h"
#include "basic_controls.h"
#include "canvas.h"
#include "editor_window.h"
#include "editor_x_window.h"
#include "igraphics.h"
#include "key_compose.h"
#include "menu_layout.h"
#include "scoped_env.h"
#include "pluginterfaces/gui/iplugview.h"
#include "popup_button.h"
#include "quelmar5.h"
#include "text_styles.h"
#include "value_box.h"
#include "vst3_component.h"
#include "vst3host.h"

extern "C" Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory();
extern char** environ;

// What the editor asks of Xlib while a test counts: waits for the server,
// swaps of the process-wide error handler (the host's), images put. Calls
// on the test's own connection (the host's) are not counted. Swaps of the
// process-wide I/O error handler are always counted.
namespace xcount {
Display* gHost = nullptr;
bool gOn = false;
int gSyncs = 0, gHandlerSwaps = 0, gPuts = 0;
template <class F>
F Real(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}
}  // namespace xcount

extern "C" int XSync(Display* d, int discard) {
  static auto real = xcount::Real<int (*)(Display*, int)>("XSync");
  if (xcount::gOn && d != xcount::gHost) ++xcount::gSyncs;
  return real(d, discard);
}
extern "C" XErrorHandler XSetErrorHandler(XErrorHandler handler) {
  static auto real = xcount::Real<XErrorHandler (*)(XErrorHandler)>("XSetErrorHandler");
  if (xcount::gOn) ++xcount::gHandlerSwaps;
  return real(handler);
}
extern "C" int XShmPutImage(Display* d, Drawable w, GC gc, XImage* image, int sx, int sy, int dx, int dy,
                            unsigned width, unsigned height, int sendEvent) {
  using Put = int (*)(Display*, Drawable, GC, XImage*, int, int, int, int, unsigned, unsigned, int);
  static auto real = xcount::Real<Put>("XShmPutImage");
  if (xcount::gOn && d != xcount::gHost) ++xcount::gPuts;
  return real(d, w, gc, image, sx, sy, dx, dy, width, height, sendEvent);
}
extern "C" int XPutImage(Display* d, Drawable w, GC gc, XImage* image, int sx, int sy, int dx, int dy, unsigned width,
                         unsigned height) {
  static auto real =
      xcount::Real<int (*)(Display*, Drawable, GC, XImage*, int, int, int, int, unsigned, unsigned)>("XPutImage");
  if (xcount::gOn && d != xcount::gHost) ++xcount::gPuts;
  return real(d, w, gc, image, sx, sy, dx, dy, width, height);
}

namespace {

using namespace Steinberg;

using editor_x::EditorIn;
using editor_x::KillOwnerOf;
using q5host::XServer;

// Moves the pointer (XTest) to a point of a window.
void FakeMotionIn(Display* display, Window window, int x, int y) {
  Window child = 0;
  int rx = 0, ry = 0;
  XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rx, &ry, &child);
  XTestFakeMotionEvent(display, -1, rx, ry, 0);
  XFlush(display);
}

// Window w read back as RGBA, w x h pixels from its corner.
std::vector<uint8_t> ReadWindow(Display* display, Window window, int w, int h) {
  std::vector<uint8_t> shot(size_t(w) * size_t(h) * 4, 0);
  XImage* img = XGetImage(display, window, 0, 0, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
  if (!img) return shot;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const unsigned long p = XGetPixel(img, x, y);
      uint8_t* o = &shot[(size_t(y) * w + x) * 4];
      o[0] = uint8_t((p & img->red_mask) >> 16), o[1] = uint8_t((p & img->green_mask) >> 8);
      o[2] = uint8_t(p & img->blue_mask), o[3] = 255;
    }
  XDestroyImage(img);
  return shot;
}

// The mean difference between a window and the canvas of the editor in it,
// once the last frame has reached the screen: `turn` runs the host's loop
// once between looks.
template <class Turn>
double ShownAgainstCanvas(Display* display, Window window, const IGraphics& g, Turn&& turn,
                          std::vector<uint8_t>* shotOut = nullptr) {
  const int w = g.WindowWidth(), h = g.WindowHeight();
  double mean = 255.0;
  for (int i = 0; i < 100 && mean >= 1.0; ++i) {
    turn();
    const std::vector<uint8_t> shot = ReadWindow(display, window, w, h);
    std::vector<uint8_t> canvas(g.GetCanvas().Pixels(), g.GetCanvas().Pixels() + shot.size());
    for (size_t k = 3; k < canvas.size(); k += 4) canvas[k] = 255;
    mean = CompareImages(shot.data(), w, h, canvas.data(), w, h).mean;
    if (shotOut) *shotOut = shot;
  }
  return mean;
}

class X11Window : public TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    if (!server.ok) GTEST_SKIP() << "no X server and no Xvfb";
    setenv("Q5_RESOURCE_DIR", Q5_TEST_RESOURCE_DIR, 1);
    setenv("Q5_UPDATE_SERVER", "https://127.0.0.1:9", 1);
    factory = GetPluginFactory();
    std::string error;
    q5host::Instance::Options options;
    options.offerRunLoop = true;
    inst = q5host::Instance::Create(factory, options, error);
    ASSERT_TRUE(inst) << error;
    plug = dynamic_cast<Quelmar5*>(&static_cast<VST3Component*>(inst->Component())->Plug());
    display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
  }
  void TearDown() override {
    if (view) view->release();
    inst.reset();
    if (factory) factory->release();
    if (display) {
      if (spareKey) {  // without symbols again, as it was found
        KeySym none = NoSymbol;
        XChangeKeyboardMapping(display, spareKey, 1, &none, 1);
      }
      if (parent) XDestroyWindow(display, parent);
      XCloseDisplay(display);
    }
    unsetenv("Q5_RESOURCE_DIR");
    TempHome::TearDown();
  }
  // Puts the view into a new top-level window of the host, as big as the
  // view says, with a plug frame on the host's run loop.
  ::testing::AssertionResult AttachToNewWindow() {
    ViewRect size;
    if (view->getSize(&size) != kResultOk) return ::testing::AssertionFailure() << "no size";
    parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, unsigned(size.getWidth()),
                                 unsigned(size.getHeight()), 0, 0, 0);
    XMapWindow(display, parent);
    XSync(display, 0);
    frame = std::make_unique<q5host::PlugFrame>(&inst->runLoop);
    view->setFrame(frame.get());
    if (view->attached(reinterpret_cast<void*>(parent), kPlatformTypeX11EmbedWindowID) != kResultOk)
      return ::testing::AssertionFailure() << "attached() failed";
    return ::testing::AssertionSuccess();
  }
  // The editor in a new host window, with a value box for "RMS Gain" at
  // (193, 20)-(273, 40).
  ::testing::AssertionResult OpenWithGainBox() {
    view = inst->Controller()->createView(Vst::ViewType::kEditor);
    if (!view) return ::testing::AssertionFailure() << "no view";
    if (auto attached = AttachToNewWindow(); !attached) return attached;
    plug->GetUI()->AttachControl(
        new IVParameterControlOV(IRECT(193, 20, 273, 40), kRMSGain, MakeEditorTextStyles().value));
    return ::testing::AssertionSuccess();
  }
  // The host's window has the keyboard focus and hears the keys the editor
  // gives back.
  void FocusHost() {
    XSelectInput(display, parent, KeyPressMask);
    XSetInputFocus(display, parent, RevertToParent, CurrentTime);
  }
  // XTest input at a point of the host's window.
  void MoveTo(int x, int y) {
    FakeMotionIn(display, parent, x, y);
    Pump(2);
  }
  void Button(bool down) {
    XTestFakeButtonEvent(display, 1, down, 0);
    XFlush(display);
    Pump(2);
  }
  void DoubleClick(int x, int y) {
    MoveTo(x, y);
    for (bool down : {true, false, true, false}) Button(down);
  }
  void Key(KeySym sym) {
    const KeyCode code = XKeysymToKeycode(display, sym);
    XTestFakeKeyEvent(display, code, 1, 0);
    XTestFakeKeyEvent(display, code, 0, 0);
    XFlush(display);
    Pump(3);
  }
  // sym pressed while the modifier key held is down.
  void Chord(KeySym held, KeySym sym) {
    const KeyCode h = XKeysymToKeycode(display, held);
    XTestFakeKeyEvent(display, h, 1, 0);
    Key(sym);
    XTestFakeKeyEvent(display, h, 0, 0);
    XFlush(display);
    Pump(3);
  }
  // Presses a key that the keyboard leaves without symbols, given sym for
  // the press (on both levels, so that Shift keeps it as it is), with the
  // modifier key `held` down when there is one. The test keyboard lacks
  // most of what layouts type; the key is emptied again when the test ends.
  void TypeOnSpareKey(KeySym sym, KeySym held = NoSymbol) {
    if (!spareKey) {
      int minCode = 0, maxCode = 0, perCode = 0;
      XDisplayKeycodes(display, &minCode, &maxCode);
      KeySym* map = XGetKeyboardMapping(display, KeyCode(minCode), maxCode - minCode + 1, &perCode);
      ASSERT_NE(map, nullptr);
      for (int code = maxCode; code >= minCode && !spareKey; --code) {
        bool empty = true;
        for (int k = 0; k < perCode; ++k) empty = empty && map[(code - minCode) * perCode + k] == NoSymbol;
        if (empty) spareKey = code;
      }
      XFree(map);
      ASSERT_NE(spareKey, 0) << "no spare key";
    }
    KeySym both[2] = {sym, sym};
    XChangeKeyboardMapping(display, spareKey, 2, both, 1);
    XSync(display, 0);
    Pump(3);
    const KeyCode h = held == NoSymbol ? 0 : XKeysymToKeycode(display, held);
    if (held != NoSymbol) {
      ASSERT_NE(h, 0) << XKeysymToString(held) << " is on no key";
    }
    if (h) XTestFakeKeyEvent(display, h, 1, 0);
    XTestFakeKeyEvent(display, unsigned(spareKey), 1, 0);
    XTestFakeKeyEvent(display, unsigned(spareKey), 0, 0);
    if (h) XTestFakeKeyEvent(display, h, 0, 0);
    XFlush(display);
    Pump(3);
  }
  // The Save prompt drawn in the editor, its name field empty.
  void OpenSavePrompt() {
    IGraphics* g = plug->GetUI();
    g->SetUseDialogPrograms(false);
    std::string file, folder = plug->DataPath();
    g->PromptForFile(file, folder, EFileAction::kSave, "qvs", [](const std::string&, const std::string&) {},
                     "Save preset");
    Pump(3);
  }
  std::pair<int, int> Pointer() {
    Window r = 0, c = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    XQueryPointer(display, parent, &r, &c, &rx, &ry, &wx, &wy, &mask);
    return {wx, wy};
  }
  // The host's record of edits of one parameter, as "b", "p", "e" letters.
  std::string Edits(int id) {
    std::string out;
    for (const auto& c : inst->handler.calls)
      if (c.id == Vst::ParamID(id) && c.kind != 'r') out += c.kind;
    return out;
  }
  void Pump(int ticks = 10) {
    for (int i = 0; i < ticks; ++i) {
      XSync(display, 0);
      inst->runLoop.Tick();
      usleep(5000);
    }
  }
  // Whether keys reached the host's window since the last call (it must
  // have selected KeyPressMask).
  bool HostGotKey() {
    XSync(display, 0);
    XEvent e;
    bool got = false;
    while (XCheckTypedWindowEvent(display, parent, KeyPress, &e)) got = true;
    return got;
  }
  // The keys that reached the host's window since the last call, without
  // the modifier keys themselves.
  std::vector<KeySym> HostKeys() {
    XSync(display, 0);
    XEvent e;
    std::vector<KeySym> keys;
    while (XCheckTypedWindowEvent(display, parent, KeyPress, &e))
      if (const KeySym sym = XLookupKeysym(&e.xkey, 0); !IsModifierKey(sym)) keys.push_back(sym);
    return keys;
  }
  // The host's window read back as RGBA, as large as the editor's window.
  std::vector<uint8_t> Shot() {
    IGraphics* g = plug->GetUI();
    return ReadWindow(display, parent, g->WindowWidth(), g->WindowHeight());
  }
  // The editor does not wait for the server, so a frame reaches the window
  // a tick or two after it was drawn: turn the loop (a bounded while) until
  // two shots in a row agree, and return the last.
  std::vector<uint8_t> SettledShot() {
    std::vector<uint8_t> last = Shot();
    for (int i = 0; i < 100; ++i) {
      Pump(1);
      std::vector<uint8_t> shot = Shot();
      if (shot == last) break;
      last = std::move(shot);
    }
    return last;
  }
  // The mean difference between the window and the editor's canvas once the
  // last frame has reached the screen.
  double WindowAgainstCanvas(std::vector<uint8_t>* shotOut = nullptr) {
    return ShownAgainstCanvas(display, parent, *plug->GetUI(), [&] { Pump(1); }, shotOut);
  }
  // The pixels of the settled window that differ from a redraw of
  // everything in the canvas.
  size_t WindowDiffersFromFullRedraw(const char* snapshot = nullptr) {
    const std::vector<uint8_t> shot = SettledShot();
    IGraphics* g = plug->GetUI();
    g->SetAllControlsDirty();
    g->Draw();
    const Canvas& c = g->GetCanvas();
    if (shot.size() != size_t(c.W()) * size_t(c.H()) * 4) return shot.size() + 1;
    if (const char* dir = getenv("Q5_SNAPSHOT_DIR"); dir && snapshot) {
      Canvas out(c.W(), c.H());
      std::copy(shot.begin(), shot.end(), out.Pixels());
      out.WritePNG(std::string(dir) + "/" + snapshot + ".png");
    }
    size_t differing = 0;
    for (size_t i = 0; i < size_t(c.W()) * size_t(c.H()); ++i)
      differing += std::memcmp(&shot[4 * i], c.Pixels() + 4 * i, 3) != 0;
    return differing;
  }
  // The settled window's pixels inside r (design points at scale 1).
  std::vector<uint8_t> ShotArea(const IRECT& r) {
    const std::vector<uint8_t> shot = SettledShot();
    const int w = plug->GetUI()->WindowWidth();
    std::vector<uint8_t> out;
    for (int y = int(r.T); y < int(r.B); ++y)
      out.insert(out.end(), &shot[(size_t(y) * w + size_t(r.L)) * 4], &shot[(size_t(y) * w + size_t(r.R)) * 4]);
    return out;
  }

  static XServer server;
  IPluginFactory* factory = nullptr;
  std::unique_ptr<q5host::Instance> inst;
  Quelmar5* plug = nullptr;
  Display* display = nullptr;
  Window parent = 0;
  IPlugView* view = nullptr;
  std::unique_ptr<q5host::PlugFrame> frame;
  int spareKey = 0;  // see TypeOnSpareKey
};
XServer X11Window::server;

TEST_F(X11Window, HostOpensClicksScreenshotsAndCloses) {
  view = inst->Controller()->createView(Vst::ViewType::kEditor);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultTrue);
  EXPECT_EQ(view->isPlatformTypeSupported("HWND"), kResultFalse);
  ViewRect size;
  ASSERT_EQ(view->getSize(&size), kResultOk);
  EXPECT_EQ(size.getWidth(), 616);
  EXPECT_EQ(size.getHeight(), 352);

  ASSERT_TRUE(AttachToNewWindow());
  EXPECT_EQ(inst->runLoop.handlers.size(), 1u);
  EXPECT_TRUE(plug->mEditorOpen);
  IGraphics* g = plug->GetUI();
  ASSERT_NE(g, nullptr);

  // A page background and a switch on "Sync" where the editor puts them.
  g->AttachControl(new IBBitmapControlOV(0, 0, g->LoadBitmap("background0.png")));
  g->AttachControl(new IBSwitchControl(53, 69, g->LoadBitmap("offon.png", 2), kDAWSync));
  Pump();
  Window root = DefaultRootWindow(display), child = 0;
  int rx = 0, ry = 0;
  XTranslateCoordinates(display, parent, root, 53 + 10, 69 + 10, &rx, &ry, &child);
  XTestFakeMotionEvent(display, -1, rx, ry, 0);
  XTestFakeButtonEvent(display, 1, 1, 0);
  XTestFakeButtonEvent(display, 1, 0, 0);
  XFlush(display);
  Pump(20);
  EXPECT_TRUE(plug->GetParam(kDAWSync)->Bool());
  bool performed = false;
  for (const auto& c : inst->handler.calls) performed = performed || (c.kind == 'p' && c.id == kDAWSync && c.value == 1.0);
  EXPECT_TRUE(performed) << "the host learns the new value";

  // Hiding the pointer for a drag brings it back where it was.
  g->HideMouseCursor(true, true);
  XTestFakeMotionEvent(display, -1, rx + 40, ry + 30, 0);
  Pump(3);
  g->HideMouseCursor(false, true);
  Pump(3);
  int px = 0, py = 0, wx = 0, wy = 0;
  unsigned mask = 0;
  Window r1 = 0, c1 = 0;
  XQueryPointer(display, root, &r1, &c1, &px, &py, &wx, &wy, &mask);
  EXPECT_EQ(px, rx);
  EXPECT_EQ(py, ry);

  // The window shows what the headless canvas holds.
  g->SetAllControlsDirty();
  std::vector<uint8_t> shot;
  const double mean = WindowAgainstCanvas(&shot);
  EXPECT_LT(mean, 1.0);
  RecordProperty("screenshot_mean_difference", std::to_string(mean));
  if (getenv("Q5_SNAPSHOT_DIR")) {  // for looking at the window
    Canvas c(616, 352);
    std::copy(shot.begin(), shot.end(), c.Pixels());
    c.WritePNG(std::string(getenv("Q5_SNAPSHOT_DIR")) + "/x11_window.png");
  }

  // A rescale asks the host for the new size.
  g->Resize(616, 352, 1.5f);
  ASSERT_FALSE(frame->resizes.empty());
  EXPECT_EQ(frame->resizes.back().getWidth(), 924);
  ASSERT_EQ(view->getSize(&size), kResultOk);
  EXPECT_EQ(size.getHeight(), 528);
  Pump(3);

  EXPECT_EQ(view->removed(), kResultOk);
  EXPECT_EQ(plug->GetUI(), nullptr);
  EXPECT_FALSE(plug->mEditorOpen);
  EXPECT_TRUE(inst->runLoop.handlers.empty());
}

TEST_F(X11Window, AHostThatDestroysItsWindowFirstKeepsRunning) {
  view = inst->Controller()->createView(Vst::ViewType::kEditor);
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(AttachToNewWindow());
  Pump(3);
  XDestroyWindow(display, parent);
  parent = 0;
  XSync(display, 0);
  plug->GetUI()->SetAllControlsDirty();
  inst->runLoop.Tick();  // presents into a window that is gone
  EXPECT_EQ(view->removed(), kResultOk);
  EXPECT_EQ(plug->GetUI(), nullptr);
}

// A drag on a value box is one gesture in the host's record, and the hidden
// pointer is held in place: the drag goes on past the screen's edge and the
// pointer comes back where the press was.
TEST_F(X11Window, ValueBoxDragIsOneHostGestureAndNeverStopsAtTheScreenEdge) {
  ASSERT_TRUE(OpenWithGainBox());
  Pump();
  inst->handler.calls.clear();
  MoveTo(233, 30);
  const auto pressedAt = Pointer();
  Button(true);
  // 120 points up from 30 points below the screen's top: 16 x 20 points
  // take the whole 120 dB, so the drag ends 45 dB up.
  for (int i = 0; i < 6; ++i) {
    XTestFakeRelativeMotionEvent(display, 0, -20, 0);
    XFlush(display);
    Pump(3);
  }
  EXPECT_EQ(Pointer(), pressedAt) << "the hidden pointer stays where it was hidden";
  Button(false);
  Pump(3);
  EXPECT_NEAR(plug->GetParam(kRMSGain)->Value(), 45.0, 0.15);
  const std::string edits = Edits(kRMSGain);
  ASSERT_GE(edits.size(), 4u) << edits;
  EXPECT_EQ(edits.front(), 'b');
  EXPECT_EQ(edits.back(), 'e');
  EXPECT_EQ(edits.find_first_not_of('p', 1), edits.size() - 1) << "one bracket: " << edits;
  EXPECT_EQ(Pointer(), pressedAt);
}

// A corner drag to about 1.5x ends on the scale grid; the parameter follows
// and a reopened editor has the same size. Opening at a scale the editor
// holds as a float tells the host nothing.
TEST_F(X11Window, CornerDragRescalesAndTheEditorReopensAtThatSize) {
  plug->SetParameterValue(kGUIScale, plug->GetParam(kGUIScale)->ToNormalized(1.1));
  inst->handler.calls.clear();
  view = inst->Controller()->createView(Vst::ViewType::kEditor);
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(AttachToNewWindow());
  Pump();
  EXPECT_EQ(plug->GetUI()->GetDrawScale(), 1.1f);
  EXPECT_EQ(Edits(kGUIScale), "") << "opening writes nothing back";
  EXPECT_EQ(plug->GetParam(kGUIScale)->Value(), 1.1);
  plug->GetUI()->Resize(616, 352, 1.0f);
  Pump();

  MoveTo(608, 344);
  Button(true);
  for (int step = 1; step <= 4; ++step) MoveTo(608 + (925 - 608) * step / 4, 344 + (529 - 344) * step / 4);
  Button(false);
  Pump(5);
  EXPECT_EQ(plug->GetParam(kGUIScale)->Value(), 1.5);
  const std::string scaleEdits = Edits(kGUIScale);
  ASSERT_FALSE(scaleEdits.empty());
  for (size_t i = 0; i < scaleEdits.size(); i += 3) EXPECT_EQ(scaleEdits.substr(i, 3), "bpe") << scaleEdits;
  ASSERT_FALSE(frame->resizes.empty());
  EXPECT_EQ(frame->resizes.back().getWidth(), 924);
  EXPECT_EQ(frame->resizes.back().getHeight(), 528);
  ViewRect size;
  ASSERT_EQ(view->getSize(&size), kResultOk);
  EXPECT_EQ(size.getWidth(), 924);
  EXPECT_EQ(size.getHeight(), 528);
  for (int i = 0; i < 5; ++i) plug->OnIdle();
  EXPECT_EQ(plug->GetUI()->GetDrawScale(), 1.5f) << "no rescale loop";

  EXPECT_EQ(view->removed(), kResultOk);
  view->release();
  view = inst->Controller()->createView(Vst::ViewType::kEditor);
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->getSize(&size), kResultOk);
  EXPECT_EQ(size.getWidth(), 924);
  EXPECT_EQ(size.getHeight(), 528);
}

// The editor takes the keyboard only while a text field is open; other keys
// reach the host's window, also right after a click in the editor.
TEST_F(X11Window, KeysReachTheHostUnlessATextFieldIsOpen) {
  ASSERT_TRUE(OpenWithGainBox());
  IGraphics* g = plug->GetUI();
  FocusHost();
  Pump();
  auto hostGotKey = [&] { return HostGotKey(); };

  MoveTo(400, 200);
  Button(true);
  Button(false);
  Key(XK_space);
  EXPECT_TRUE(hostGotKey()) << "a key after a click in the editor";

  // A double click opens the value's text field: keys go into it, Escape
  // closes it and the keyboard goes back.
  DoubleClick(233, 30);  // the gain box's text field
  ASSERT_TRUE(g->IsTextEntryShowing());
  Key(XK_End);
  Key(XK_3);
  EXPECT_EQ(view->onKeyDown(u'7', 0, 0), kResultTrue) << "keys a host hands to the view";
  EXPECT_EQ(g->GetTextEntryText(), "0.037");
  EXPECT_FALSE(hostGotKey());
  Key(XK_Escape);
  EXPECT_FALSE(g->IsTextEntryShowing());
  EXPECT_EQ(view->onKeyDown(u' ', 7, 0), kResultFalse) << "unused keys go back to the host";
  Key(XK_space);
  EXPECT_TRUE(hostGotKey()) << "the keyboard is the host's again";

  // So does a menu: Escape closes it.
  g->AttachControl(new IBPopupMenuOV(13, 69, kType, g->LoadBitmap("pluginmode.png", 3)));
  Pump();
  MoveTo(20, 75);
  Button(true);
  Button(false);
  ASSERT_TRUE(g->IsPopupMenuShowing());
  Key(XK_Down);
  EXPECT_TRUE(g->IsPopupMenuShowing()) << "an open menu keeps its keys";
  EXPECT_FALSE(hostGotKey());
  Key(XK_Escape);
  EXPECT_FALSE(g->IsPopupMenuShowing());
  EXPECT_FALSE(hostGotKey());
  Key(XK_space);
  EXPECT_TRUE(hostGotKey());

  // A host that hands its keys on to the editor's window with XSendEvent
  // never gets back those the editor does not use, or the two would pass
  // one key back and forth for ever. A real key the open field does not use
  // still reaches the host.
  Window root = 0, up = 0, *children = nullptr;
  unsigned n = 0;
  ASSERT_TRUE(XQueryTree(display, parent, &root, &up, &children, &n) && n == 1);
  const Window editor = children[0];
  XFree(children);
  DoubleClick(233, 30);  // the gain box's text field
  ASSERT_TRUE(g->IsTextEntryShowing());
  XEvent forwarded{};
  forwarded.xkey.type = KeyPress;
  forwarded.xkey.display = display;
  forwarded.xkey.window = editor;
  forwarded.xkey.root = root;
  forwarded.xkey.same_screen = True;
  forwarded.xkey.keycode = XKeysymToKeycode(display, XK_F5);
  XSendEvent(display, editor, False, KeyPressMask, &forwarded);
  Pump(3);
  EXPECT_FALSE(hostGotKey()) << "a forwarded key";
  Key(XK_F5);
  EXPECT_TRUE(hostGotKey()) << "a real key the field does not use";
  Key(XK_Escape);
}

// A message box takes the keyboard while it is open: Return answers OK,
// Escape Cancel where the box has one (else OK); then the keyboard is the
// host's again and, with the pointer still, nothing of the box is left.
TEST_F(X11Window, MessageBoxesAnswerReturnAndEscapeThenGiveTheKeyboardBack) {
  ASSERT_TRUE(OpenWithGainBox());
  IGraphics* g = plug->GetUI();
  FocusHost();
  MoveTo(400, 250);
  Pump();
  struct Case {
    const char* name;
    EMsgBoxType type;
    KeySym key;
    EMsgBoxResult answer;
  };
  const Case cases[] = {
      {"OK, Return", EMsgBoxType::kOK, XK_Return, EMsgBoxResult::kOK},
      {"OK, Escape", EMsgBoxType::kOK, XK_Escape, EMsgBoxResult::kOK},
      {"OK/Cancel, Return", EMsgBoxType::kOKCancel, XK_Return, EMsgBoxResult::kOK},
      {"OK/Cancel, Escape", EMsgBoxType::kOKCancel, XK_Escape, EMsgBoxResult::kCancel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EMsgBoxResult answer = EMsgBoxResult::kNoResult;
    g->ShowMessageBox("Plugin is up to date", "Update", c.type, [&](EMsgBoxResult r) { answer = r; });
    Pump(3);
    Key(XK_space);
    EXPECT_FALSE(HostGotKey()) << "the box has the keyboard";
    EXPECT_TRUE(g->IsMessageBoxShowing());
    Key(c.key);
    EXPECT_FALSE(g->IsMessageBoxShowing());
    EXPECT_EQ(answer, c.answer);
    EXPECT_FALSE(HostGotKey());
    Key(XK_space);
    EXPECT_TRUE(HostGotKey()) << "the keyboard is the host's again";
    EXPECT_EQ(WindowDiffersFromFullRedraw(), 0u);
  }
}

// The button of a message box under the pointer lights, and goes dark when
// the pointer leaves the editor's window; the window shows what a redraw of
// everything shows all along.
TEST_F(X11Window, MessageBoxButtonsLightUnderThePointerUntilItLeaves) {
  ASSERT_TRUE(OpenWithGainBox());
  IGraphics* g = plug->GetUI();
  MoveTo(400, 60);
  g->ShowMessageBox("Plugin is up to date", "Update", EMsgBoxType::kOKCancel);
  Pump(3);
  const IRECT ok = g->GetMessageBoxButtons().at(0);
  const std::vector<uint8_t> dark = ShotArea(ok);
  MoveTo(int(ok.MW()), int(ok.MH()));
  EXPECT_TRUE(ShotArea(ok) != dark) << "lit under the pointer";
  EXPECT_EQ(WindowDiffersFromFullRedraw(), 0u);
  XTestFakeMotionEvent(display, -1, DisplayWidth(display, 0) - 2, DisplayHeight(display, 0) - 2, 0);
  XFlush(display);
  Pump(3);
  EXPECT_TRUE(ShotArea(ok) == dark) << "the pointer left the window";
  EXPECT_EQ(WindowDiffersFromFullRedraw(), 0u);
  g->AnswerMessageBox(EMsgBoxResult::kCancel);
}

// Ctrl, Alt and Super never type into a text field, whether the key comes
// as an X event on the editor's window or from a host through the view:
// Ctrl+A selects the value's text, so "-5", Ctrl+A, "-6" sets -6 dB, and a
// command the field does not use goes back to the host.
TEST_F(X11Window, HeldModifiersNeverTypeAndCtrlASelectsAll) {
  ASSERT_TRUE(OpenWithGainBox());
  IGraphics* g = plug->GetUI();
  FocusHost();
  Pump();
  DoubleClick(233, 30);  // the gain box's text field
  ASSERT_TRUE(g->IsTextEntryShowing());
  Key(XK_minus);
  Key(XK_5);
  HostKeys();
  Chord(XK_Control_L, XK_a);
  EXPECT_EQ(HostKeys(), std::vector<KeySym>{}) << "Ctrl+A is the field's";
  Key(XK_minus);
  Key(XK_6);
  EXPECT_EQ(g->GetTextEntryText(), "-6");
  for (KeySym held : {XK_Control_L, XK_Alt_L, XK_Super_L}) {
    SCOPED_TRACE(XKeysymToString(held));
    Chord(held, XK_z);
    EXPECT_EQ(g->GetTextEntryText(), "-6");
    EXPECT_EQ(HostKeys(), std::vector<KeySym>{XK_z}) << "a command the field does not use";
  }
  Key(XK_Return);
  EXPECT_FALSE(g->IsTextEntryShowing());
  EXPECT_NEAR(plug->GetParam(kRMSGain)->Value(), -6.0, 1e-9);

  // The same through IPlugView::onKeyDown, modifiers as the SDK's bits.
  constexpr int16 kShiftKey = 1, kAlternateKey = 2, kCommandKey = 4, kControlKey = 8;
  DoubleClick(233, 30);
  ASSERT_TRUE(g->IsTextEntryShowing());
  for (char16 ch : std::u16string(u"-5")) EXPECT_EQ(view->onKeyDown(ch, 0, 0), kResultTrue);
  EXPECT_EQ(view->onKeyDown(u'a', 0, kCommandKey), kResultTrue) << "select all";
  for (int16 held : {kCommandKey, kAlternateKey, kControlKey, int16(kCommandKey | kShiftKey)}) {
    SCOPED_TRACE(held);
    EXPECT_EQ(view->onKeyDown(u'z', 0, held), kResultFalse) << "the host's";
  }
  EXPECT_EQ(view->onKeyDown(u'E', 0, kShiftKey), kResultTrue) << "Shift types";
  EXPECT_EQ(g->GetTextEntryText(), "E");
  EXPECT_EQ(view->onKeyDown(u'a', 0, kCommandKey), kResultTrue);
  for (char16 ch : std::u16string(u"-7")) view->onKeyDown(ch, 0, 0);
  EXPECT_EQ(view->onKeyDown(u'\0', 4, 0), kResultTrue);  // KEY_RETURN
  EXPECT_NEAR(plug->GetParam(kRMSGain)->Value(), -7.0, 1e-9);
}

// Keypad keys type and move as their main-keyboard twins: digits, sign and
// decimal point with NumLock on, caret movement with it off.
TEST_F(X11Window, KeypadTypesIntoAValueBox) {
  ASSERT_TRUE(OpenWithGainBox());
  IGraphics* g = plug->GetUI();
  auto numLockOn = [&] {
    XkbStateRec state{};
    XkbGetState(display, XkbUseCoreKbd, &state);
    return (state.locked_mods & XkbKeysymToModifiers(display, XK_Num_Lock)) != 0;
  };
  const bool wasOn = numLockOn();
  if (!wasOn) Key(XK_Num_Lock);
  ASSERT_TRUE(numLockOn());
  DoubleClick(233, 30);
  ASSERT_TRUE(g->IsTextEntryShowing());
  for (KeySym sym : {XK_KP_Subtract, XK_KP_1, XK_KP_2, XK_KP_Decimal, XK_KP_5}) Key(sym);
  EXPECT_EQ(g->GetTextEntryText(), "-12.5");
  Key(XK_Num_Lock);
  ASSERT_FALSE(numLockOn());
  for (KeySym sym : {XK_KP_4, XK_KP_4, XK_KP_Delete}) Key(sym);  // Left, Left, Delete without NumLock
  Key(XK_minus);
  EXPECT_EQ(g->GetTextEntryText(), "-12-5");
  for (KeySym sym : {XK_KP_7, XK_KP_Delete, XK_KP_1, XK_KP_Delete}) Key(sym);  // Home, Delete, End, Delete
  EXPECT_EQ(g->GetTextEntryText(), "12-5");
  Key(XK_Num_Lock);
  for (KeySym sym : {XK_BackSpace, XK_BackSpace, XK_BackSpace, XK_BackSpace, XK_KP_Subtract, XK_KP_9}) Key(sym);
  Key(XK_KP_Enter);
  EXPECT_FALSE(g->IsTextEntryShowing());
  EXPECT_NEAR(plug->GetParam(kRMSGain)->Value(), -9.0, 1e-9);
  if (numLockOn() != wasOn) Key(XK_Num_Lock);
}

// A character past U+FFFF is a character: typed on a key that has its
// keysym, it goes into the Save prompt's name and answers no box, whatever
// number it has. Through the view it can only come as two UTF-16 halves,
// and each is refused rather than typed as something else.
TEST_F(X11Window, CharactersPastTheBasicPlaneAreTypedNeverTakenForKeys) {
  ASSERT_TRUE(OpenWithGainBox());
  IGraphics* g = plug->GetUI();
  auto typeCharacter = [&](char32_t cp) { TypeOnSpareKey(0x01000000 + KeySym(cp)); };
  struct Case {
    char32_t cp;
    const char* utf8;
  };
  // U+10001, U+10007 and U+10008 once were Backspace, Return and Escape.
  const Case cases[] = {{0x10001, "\xF0\x90\x80\x81"}, {0x10007, "\xF0\x90\x80\x87"},
                        {0x10008, "\xF0\x90\x80\x88"}, {0x1F3B5, "\xF0\x9F\x8E\xB5"}};
  std::string chosen = "(none)";
  g->SetUseDialogPrograms(false);
  for (const Case& c : cases) {
    SCOPED_TRACE(unsigned(c.cp));
    std::string file, folder = plug->DataPath();
    g->PromptForFile(file, folder, EFileAction::kSave, "qvs",
                     [&](const std::string& f, const std::string&) { chosen = f; }, "Save preset");
    Pump(3);
    Key(XK_m);
    typeCharacter(c.cp);
    ASSERT_TRUE(g->IsMessageBoxShowing()) << "a character answered the prompt";
    EXPECT_EQ(g->GetTextEntryText(), std::string("m") + c.utf8);
    Key(XK_Escape);
    EXPECT_FALSE(g->IsMessageBoxShowing());
    EMsgBoxResult answer = EMsgBoxResult::kNoResult;
    g->ShowMessageBox("Plugin is up to date", "Update", EMsgBoxType::kOKCancel, [&](EMsgBoxResult r) { answer = r; });
    Pump(3);
    typeCharacter(c.cp);
    EXPECT_TRUE(g->IsMessageBoxShowing());
    EXPECT_EQ(answer, EMsgBoxResult::kNoResult);
    Key(XK_Escape);
    EXPECT_EQ(answer, EMsgBoxResult::kCancel);
  }
  EXPECT_EQ(chosen, "") << "every prompt was cancelled";

  // Halves of a pair handed to the view one at a time.
  DoubleClick(233, 30);  // the gain box's text field
  ASSERT_TRUE(g->IsTextEntryShowing());
  view->onKeyDown(u'1', 0, 0);
  for (char16 half : {char16(0xD83C), char16(0xDFB5)}) EXPECT_EQ(view->onKeyDown(half, 0, 0), kResultFalse);
  EXPECT_EQ(g->GetTextEntryText(), "1");
  Key(XK_Escape);
}

// Whatever a keyboard layout types reaches an open field as its character:
// other scripts, the Latin blocks past Latin-1, AltGr's level, the keypad's
// equals sign; dead keys and Compose sequences compose as the locale's table
// says, a key that ends no sequence cancels it and types nothing, and the
// field goes on typing after either. None of these keys reaches the host.
TEST_F(X11Window, EveryKeyALayoutTypesReachesAnOpenFieldAsItsCharacter) {
  // Sequences are the compose table's of the environment's locale: the
  // test names one rather than depend on the machine's.
  const ScopedEnv env{{"LC_ALL", nullptr}, {"LC_CTYPE", nullptr}, {"LANG", "C.UTF-8"}, {"XCOMPOSEFILE", nullptr},
                      {"XDG_CONFIG_HOME", nullptr}};
  ASSERT_TRUE(OpenWithGainBox());
  IGraphics* g = plug->GetUI();
  FocusHost();
  struct Case {
    const char* name;
    std::vector<KeySym> keys;
    KeySym heldForLast;
    const char* typed;
  };
  const Case cases[] = {
      {"Cyrillic", {XK_Cyrillic_ef}, NoSymbol, "\u0444"},
      {"Greek", {XK_Greek_alpha}, NoSymbol, "\u03B1"},
      {"Hebrew", {XK_hebrew_aleph}, NoSymbol, "\u05D0"},
      {"Arabic", {XK_Arabic_sheen}, NoSymbol, "\u0634"},
      {"Thai", {XK_Thai_kokai}, NoSymbol, "\u0E01"},
      {"Latin-2", {XK_Scaron}, NoSymbol, "\u0160"},
      {"Latin-9", {XK_oe}, NoSymbol, "\u0153"},
      {"euro", {XK_EuroSign}, NoSymbol, "\u20AC"},
      {"euro on AltGr's level", {XK_EuroSign}, XK_ISO_Level3_Shift, "\u20AC"},
      {"keypad equals", {XK_KP_Equal}, NoSymbol, "="},
      {"dead acute, e", {XK_dead_acute, XK_e}, NoSymbol, "\u00E9"},
      {"dead acute, Shift+E", {XK_dead_acute, XK_E}, XK_Shift_L, "\u00C9"},
      {"Compose, o, c", {XK_Multi_key, XK_o, XK_c}, NoSymbol, "\u00A9"},
      {"dead acute, q", {XK_dead_acute, XK_q}, NoSymbol, ""},
      {"dead acute, Return", {XK_dead_acute, XK_Return}, NoSymbol, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenSavePrompt();
    Key(XK_m);
    HostKeys();
    std::vector<KeySym> toHost;  // read key by key: the spare key changes its symbol
    for (size_t i = 0; i < c.keys.size(); ++i) {
      TypeOnSpareKey(c.keys[i], i + 1 == c.keys.size() ? c.heldForLast : NoSymbol);
      for (KeySym sym : HostKeys()) toHost.push_back(sym);
    }
    EXPECT_EQ(toHost, std::vector<KeySym>{}) << "the field's keys";
    ASSERT_TRUE(g->IsMessageBoxShowing());
    Key(XK_z);
    EXPECT_EQ(g->GetTextEntryText(), std::string("m") + c.typed + "z");
    Key(XK_Escape);
    ASSERT_FALSE(g->IsMessageBoxShowing());
  }

  // The characters drawn in the field, one the font lacks among them.
  OpenSavePrompt();
  for (KeySym sym : {XK_Cyrillic_ef, XK_Greek_alpha, XK_hebrew_aleph, XK_EuroSign, XK_Scaron})
    TypeOnSpareKey(sym);
  EXPECT_EQ(g->GetTextEntryText(), "\u0444\u03B1\u05D0\u20AC\u0160");
  EXPECT_EQ(WindowDiffersFromFullRedraw("keys_typed_into_prompt"), 0u);

  // A sequence begun in one field is not finished in the next.
  TypeOnSpareKey(XK_dead_acute);
  g->CancelTextEntry();
  Pump(3);
  OpenSavePrompt();
  Key(XK_e);
  EXPECT_EQ(g->GetTextEntryText(), "e");
  Key(XK_Escape);
}

// The compose table is the locale's that the C library would take from the
// environment, when that is a UTF-8 one; otherwise the C.UTF-8 table.
TEST(X11ComposeLocale, TheFirstLocaleSetCountsWhenItIsUTF8) {
  struct Case {
    const char *lcAll, *lcCtype, *lang, *locale;
  };
  const Case cases[] = {
      {nullptr, nullptr, nullptr, "C.UTF-8"},
      {"de_DE.UTF-8", "ru_RU.UTF-8", "el_GR.UTF-8", "de_DE.UTF-8"},
      {nullptr, "ru_RU.UTF-8", "el_GR.UTF-8", "ru_RU.UTF-8"},
      {"", "", "el_GR.utf8", "el_GR.utf8"},
      {nullptr, nullptr, "sr_RS.UTF-8@latin", "sr_RS.UTF-8@latin"},
      {"C", "ru_RU.UTF-8", nullptr, "C.UTF-8"},
      {nullptr, nullptr, "POSIX", "C.UTF-8"},
      {nullptr, nullptr, "de_DE", "C.UTF-8"},
      {nullptr, "de_DE.ISO-8859-15@euro", "de_DE.UTF-8", "C.UTF-8"},
      {nullptr, nullptr, "ja_JP.eucJP", "C.UTF-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lcAll ? c.lcAll : "-") + " " + (c.lcCtype ? c.lcCtype : "-") + " " +
                 (c.lang ? c.lang : "-"));
    EXPECT_EQ(ComposeLocale(c.lcAll, c.lcCtype, c.lang), c.locale);
  }
}

// A locale without a compose table composes nothing: a dead key is no
// character, and every other key types as it is.
TEST(X11ComposeLocale, WithoutATableKeysTypeAsTheyAre) {
  const ScopedEnv env{{"LC_ALL", nullptr},     {"LC_CTYPE", nullptr},        {"LANG", "xx_XX.UTF-8"},
                      {"XCOMPOSEFILE", nullptr}, {"XDG_CONFIG_HOME", nullptr}, {"HOME", "/nonexistent"}};
  KeyComposer composer;
  std::u32string composed;
  for (KeySym sym : {XK_dead_acute, XK_e, XK_Multi_key, XK_o, XK_c}) {
    SCOPED_TRACE(XKeysymToString(sym));
    EXPECT_EQ(composer.Feed(uint32_t(sym), composed), KeyComposer::Step::kNone);
    EXPECT_EQ(composed, U"");
  }
}

// A host that hands keys to the view may name one by its code alone: space
// and the keypad's digits and unambiguous operators type their characters;
// the keypad's separator (a point or a comma, as the layout has it) and the
// keys that name no character are the host's.
TEST_F(X11Window, KeyCodesAHostHandsOverWithoutACharacterTypeTheirCharacters) {
  ASSERT_TRUE(OpenWithGainBox());
  IGraphics* g = plug->GetUI();
  struct Case {
    int16 code;
    const char* typed;  // "": the host's
  };
  const Case cases[] = {{7, " "},  {24, "0"}, {29, "5"}, {33, "9"}, {34, "*"}, {35, "+"}, {37, "-"},
                        {38, "."}, {39, "/"}, {69, "="}, {36, ""},  {40, ""},  {64, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    OpenSavePrompt();
    EXPECT_EQ(view->onKeyDown(0, c.code, 0), *c.typed ? kResultTrue : kResultFalse);
    EXPECT_EQ(g->GetTextEntryText(), c.typed);
    g->CancelTextEntry();
  }
  // A key that comes with its character types that character, whatever its
  // code.
  OpenSavePrompt();
  EXPECT_EQ(view->onKeyDown(u'x', 24, 0), kResultTrue);
  EXPECT_EQ(view->onKeyDown(u',', 38, 0), kResultTrue);
  EXPECT_EQ(g->GetTextEntryText(), "x,");
  g->CancelTextEntry();
}

// The editor presents its frames without waiting for the server and
// without touching the process-wide Xlib error handler, which is the host's
// (it may use Xlib on other threads meanwhile). Errors on the editor's own
// connection, from a window the host destroyed first, never reach it.
int gHostErrors = 0;
int HostHandler(Display*, XErrorEvent*) { return ++gHostErrors, 0; }

TEST_F(X11Window, ScreenUpdatesLeaveTheErrorHandlerAloneAndNeverWait) {
  XSetErrorHandler(HostHandler);
  ASSERT_TRUE(OpenWithGainBox());
  Pump();
  IGraphics* g = plug->GetUI();
  xcount::gHost = display;
  xcount::gSyncs = xcount::gHandlerSwaps = xcount::gPuts = 0;
  xcount::gOn = true;
  for (int i = 1; i <= 10; ++i) {
    plug->SetParameterValue(kRMSGain, plug->GetParam(kRMSGain)->ToNormalized(i));
    plug->SendParameterValueFromDelegate(kRMSGain, i, false);
    Pump(2);
  }
  xcount::gOn = false;
  EXPECT_GE(xcount::gPuts, 10) << "every change was shown";
  EXPECT_EQ(xcount::gSyncs, 0);
  EXPECT_EQ(xcount::gHandlerSwaps, 0);

  EXPECT_LT(WindowAgainstCanvas(), 1.0) << "the window shows the last frame";

  XDestroyWindow(display, parent);
  parent = 0;
  XSync(display, 0);
  g->SetAllControlsDirty();
  Pump(3);  // presents into a window that is gone
  EXPECT_EQ(view->removed(), kResultOk);
  EXPECT_EQ(gHostErrors, 0);
  XSetErrorHandler(nullptr);
}

// The project's host: its window takes the size the editor asks for (a
// corner drag, a "Fixed GUI scale" choice), and a user who resizes the
// window gets an editor of that size, on the scale grid and within the
// scale limits.
TEST_F(X11Window, TheProjectHostsWindowFollowsTheEditorAndTheUser) {
  std::string error;
  auto window = q5host::EditorWindow::Open(*inst, error);
  ASSERT_TRUE(window) << error;
  auto pump = [&](int ticks) {
    for (int i = 0; i < ticks; ++i) {
      XSync(display, 0);
      inst->runLoop.Tick();
      window->IsOpen();
      usleep(5000);
    }
  };
  auto size = [&] {
    pump(5);
    int w = 0, h = 0;
    EXPECT_TRUE(window->Size(w, h));
    return std::make_pair(w, h);
  };
  const Window top = Window(window->WindowId());
  auto at = [&](int x, int y) {
    FakeMotionIn(display, top, x, y);
    pump(2);
  };
  EXPECT_EQ(size(), std::make_pair(616, 352));
  // The window manager learns the editor's range and its proportions, so
  // a drag of one edge resizes the whole window.
  auto expectHints = [&] {
    XSizeHints hints{};
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(display, top, &hints, &supplied));
    EXPECT_EQ(hints.flags & (PMinSize | PMaxSize | PAspect), PMinSize | PMaxSize | PAspect);
    EXPECT_EQ(std::make_pair(hints.min_width, hints.min_height), std::make_pair(308, 176));
    EXPECT_EQ(std::make_pair(hints.max_width, hints.max_height), std::make_pair(1848, 1056));
    EXPECT_EQ(hints.min_aspect.x, hints.max_aspect.x);
    EXPECT_EQ(hints.min_aspect.y, hints.max_aspect.y);
    EXPECT_GT(hints.min_aspect.y, 0);
    EXPECT_EQ(long(hints.min_aspect.x) * 352, long(hints.min_aspect.y) * 616)
        << hints.min_aspect.x << ":" << hints.min_aspect.y;
  };
  expectHints();

  at(608, 344);
  XTestFakeButtonEvent(display, 1, 1, 0);
  for (int step = 1; step <= 4; ++step) at(608 + (925 - 608) * step / 4, 344 + (529 - 344) * step / 4);
  XTestFakeButtonEvent(display, 1, 0, 0);
  EXPECT_EQ(size(), std::make_pair(924, 528)) << "after a corner drag";
  EXPECT_EQ(plug->GetParam(kGUIScale)->Value(), 1.5);

  IGraphics* g = plug->GetUI();
  ASSERT_NE(g, nullptr);
  at(15, 15);  // the plug-in menu, at 1.5x
  XTestFakeButtonEvent(display, 1, 1, 0);
  XTestFakeButtonEvent(display, 1, 0, 0);
  pump(3);
  ASSERT_TRUE(g->IsPopupMenuShowing());
  const IPopupMenu& root = *g->GetOpenMenus().front().menu;
  int fixed = -1;
  for (int i = 0; i < root.NItems(); ++i)
    if (std::string(root.GetItemText(i)) == "Fixed GUI scale") fixed = i;
  ASSERT_GE(fixed, 0);
  ASSERT_TRUE(g->ChooseMenuItem({fixed, 6}));  // "200%"
  EXPECT_EQ(size(), std::make_pair(1232, 704)) << "after a Fixed GUI scale choice";

  // The user (or a window manager) resizes the window.
  struct Case {
    int w, h;
    std::pair<int, int> size;
    float scale;
  };
  for (const Case& c : {Case{800, 600, {801, 458}, 1.3f}, Case{100, 100, {308, 176}, 0.5f},
                       Case{4000, 3000, {1848, 1056}, 3.0f}, Case{924, 528, {924, 528}, 1.5f}}) {
    SCOPED_TRACE(c.w);
    XResizeWindow(display, top, unsigned(c.w), unsigned(c.h));
    XFlush(display);
    EXPECT_EQ(size(), c.size);
    EXPECT_EQ(g->GetDrawScale(), c.scale);
    EXPECT_EQ(g->WindowWidth(), c.size.first);
    EXPECT_NEAR(plug->GetParam(kGUIScale)->Value(), c.scale, 1e-6);
    // The window shows the whole editor (once the last frame is on the
    // screen); a window larger than the screen (1280 x 1024) is read as far
    // as the screen reaches.
    std::vector<uint8_t> shot;
    int w = 0, h = 0;
    double mean = 255.0;
    for (int i = 0; i < 100 && mean >= 1.0; ++i) {
      pump(1);
      ASSERT_TRUE(window->Screenshot(shot, w, h));
      ASSERT_EQ(std::make_pair(w, h), c.size);
      const int cw = std::min(w, 1280), ch = std::min(h, 1024);
      std::vector<uint8_t> seen, drawn;
      for (int y = 0; y < ch; ++y) {
        const uint8_t* a = shot.data() + size_t(y) * size_t(w) * 4;
        const uint8_t* b = g->GetCanvas().Pixels() + size_t(y) * size_t(w) * 4;
        seen.insert(seen.end(), a, a + size_t(cw) * 4);
        drawn.insert(drawn.end(), b, b + size_t(cw) * 4);
      }
      for (size_t k = 3; k < drawn.size(); k += 4) drawn[k] = 255;
      mean = CompareImages(seen.data(), cw, ch, drawn.data(), cw, ch).mean;
    }
    EXPECT_LT(mean, 1.0);
    if (getenv("Q5_SNAPSHOT_DIR")) {  // for looking at the window
      Canvas picture(w, h);
      std::copy(shot.begin(), shot.end(), picture.Pixels());
      picture.WritePNG(std::string(getenv("Q5_SNAPSHOT_DIR")) + "/host_window_" + std::to_string(w) + ".png");
    }
  }
  expectHints();
}

// xkill on the editor's window closes the editor's own connection to the
// server. Whatever first meets the broken connection (the run loop, a
// resize the editor asks for, the host removing the view), the host's
// process, audio and window go on, and so does another instance's editor;
// the editor closes as if the host had removed it, its socket is closed,
// and the host opens it again: in the same view after removed(), or in a
// new one.
TEST_F(X11Window, AKilledEditorConnectionClosesTheEditorButNotTheHost) {
  // The host's I/O error handler, as a toolkit's: it would end the process
  // for any connection it is asked about.
  static std::vector<Display*> hostHandlerAsked;
  hostHandlerAsked.clear();
  const XIOErrorHandler hostHandler = [](Display* d) {
    hostHandlerAsked.push_back(d);
    return 0;
  };
  const XIOErrorHandler before = XSetIOErrorHandler(hostHandler);
  struct PutBack {
    XIOErrorHandler h;
    ~PutBack() { XSetIOErrorHandler(h); }
  } putBack{before};
  ASSERT_TRUE(inst->Setup(48000.0, 512, Vst::kSample32, 2));
  const double writeReadings = plug->GetParam(kWriteAutomation)->ToNormalized(1);
  inst->Controller()->setParamNormalized(kWriteAutomation, writeReadings);
  inst->SetParam(kWriteAutomation, writeReadings);
  // Returns how many readings the meter wrote.
  auto play = [&](double seconds) {
    q5host::PlayOptions opt;
    opt.realTime = false;  // the run loop ticks after every block
    size_t readings = 0;
    q5host::PlayRealTime(
        *inst, long(seconds * 48000.0), opt,
        [&](float* const* in, int n, long pos) {
          for (int i = 0; i < n; ++i) in[0][i] = in[1][i] = float(0.1 * std::sin(2.0 * M_PI * 997.0 * double(pos + i) / 48000.0));
        },
        [&] { return readings += inst->LastOutputs().size(), true; });
    return readings;
  };
  auto openFiles = [] {
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
  };

  std::string error;
  q5host::Instance::Options options;
  options.offerRunLoop = true;
  auto other = q5host::Instance::Create(factory, options, error);
  ASSERT_TRUE(other) << error;
  struct Release {
    IPlugView* v;
    ~Release() {
      if (v) v->removed(), v->release();
    }
  } otherView{other->Controller()->createView(Vst::ViewType::kEditor)};
  ASSERT_NE(otherView.v, nullptr);
  // Below the host's window, which never grows over it (the rescale comes
  // last).
  const Window otherWindow = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 400, 616, 352, 0, 0, 0);
  XMapWindow(display, otherWindow);
  XSync(display, 0);
  q5host::PlugFrame otherFrame(&other->runLoop);
  otherView.v->setFrame(&otherFrame);
  ASSERT_EQ(otherView.v->attached(reinterpret_cast<void*>(otherWindow), kPlatformTypeX11EmbedWindowID), kResultOk);
  IGraphics* otherUI = static_cast<VST3Component*>(other->Component())->Plug().GetUI();
  ASSERT_NE(otherUI, nullptr);

  const size_t filesBefore = openFiles();
  enum class First { kRunLoop, kRemoved, kResize };
  const char* const meets[] = {"the run loop", "removed()", "a resize"};
  view = inst->Controller()->createView(Vst::ViewType::kEditor);
  ASSERT_NE(view, nullptr);
  for (First first : {First::kRunLoop, First::kRemoved, First::kResize}) {
    SCOPED_TRACE(meets[int(first)]);
    if (parent) XDestroyWindow(display, parent);
    ASSERT_TRUE(AttachToNewWindow());
    play(0.2);
    ASSERT_NE(plug->GetUI(), nullptr);
    plug->GetUI()->SetAllControlsDirty();
    EXPECT_LT(WindowAgainstCanvas(), 1.0) << "the editor shows";

    const Window editorWindow = EditorIn(display, parent);
    KillOwnerOf(display, editorWindow);
    if (first == First::kResize) plug->GetUI()->Resize(616, 352, 1.5f);
    if (first == First::kRemoved) {
      EXPECT_EQ(view->removed(), kResultOk);
    }
    EXPECT_GT(play(0.2), 0u) << "the meter goes on";
    EXPECT_EQ(plug->GetUI(), nullptr) << "the editor closed";
    EXPECT_FALSE(plug->mEditorOpen);
    EXPECT_TRUE(inst->runLoop.handlers.empty()) << "the dead connection is not polled";
    EXPECT_TRUE(hostHandlerAsked.empty()) << "the host's handler never hears of the editor's connection";
    XWindowAttributes attr{};
    EXPECT_TRUE(XGetWindowAttributes(display, parent, &attr)) << "the host's window stays";
    if (first != First::kRemoved) {
      EXPECT_EQ(view->removed(), kResultOk);
    }
    if (first == First::kRemoved) {  // the next round opens a new view
      view->release();
      view = inst->Controller()->createView(Vst::ViewType::kEditor);
      ASSERT_NE(view, nullptr);
    }
  }
  EXPECT_EQ(openFiles(), filesBefore) << "no connection is left open";
  // Any other connection lost meanwhile is still the host's handler's.
  Display* hosts = XOpenDisplay(nullptr);
  ASSERT_NE(hosts, nullptr);
  XSetIOErrorExitHandler(hosts, [](Display*, void*) {}, nullptr);  // where the host would end
  const Window hostsWindow = XCreateSimpleWindow(hosts, DefaultRootWindow(hosts), 0, 0, 8, 8, 0, 0, 0);
  XSync(hosts, 0);
  KillOwnerOf(display, hostsWindow);
  XSync(hosts, 0);
  EXPECT_EQ(hostHandlerAsked, std::vector<Display*>{hosts});
  XCloseDisplay(hosts);
  EXPECT_EQ(other->runLoop.handlers.size(), 1u);
  otherUI->SetAllControlsDirty();
  EXPECT_LT(ShownAgainstCanvas(display, otherWindow, *otherUI, [&] {
              XSync(display, 0);
              other->runLoop.Tick();
              usleep(5000);
            }),
            1.0)
      << "the other instance's editor shows";
  // With the last editor closed, the host's handler is the process's again.
  otherView.v->removed();
  otherView.v->release();
  otherView.v = nullptr;
  const XIOErrorHandler after = XSetIOErrorHandler(before);
  putBack.h = before;
  EXPECT_EQ(after, hostHandler);
}

// The project's host as a user runs it, on an X server of its own (the
// test kills a client of it and must find the right one), with its output
// and complaints in files of the private HOME.
class ProjectHost : public TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    if (const char* d = getenv("DISPLAY")) savedDisplay = d;
    server = std::make_unique<XServer>("1280x1024x24", true);
    if (!server->ok) GTEST_SKIP() << "no Xvfb";
    display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
  }
  void TearDown() override {
    if (display) XCloseDisplay(display);
    server.reset();
    if (savedDisplay) setenv("DISPLAY", savedDisplay->c_str(), 1);
    TempHome::TearDown();
  }
  pid_t Start(std::vector<std::string> args) {
    args.insert(args.begin(), Q5_HOST_TOOL);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, STDOUT_FILENO, (mHome + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, STDERR_FILENO, (mHome + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return pid;
  }
  // The exit status once the host ended (within a minute; else it is
  // killed and -1 is returned).
  static int Finish(pid_t pid) {
    int status = 0;
    for (int i = 0; i < 1200; ++i, usleep(50000))
      if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
  }
  std::string Read(const char* name) const {
    std::ifstream in(mHome + "/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The editor's window inside the host's top-level window, once there.
  Window FindEditor() {
    Window root = 0, up = 0, *children = nullptr;
    unsigned n = 0;
    Window editor = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &up, &children, &n))
      for (unsigned i = 0; i < n && !editor; ++i) editor = EditorIn(display, children[i]);
    if (children) XFree(children);
    return editor;
  }

  std::optional<std::string> savedDisplay;
  std::unique_ptr<XServer> server;
  Display* display = nullptr;
};

// The host plays a programme with the editor open; xkill on the editor's
// window: the run goes on to its end and prints its readings.
TEST_F(ProjectHost, PlaysOnWhenTheEditorsConnectionIsKilled) {
  const pid_t pid = Start({"--editor", "--seconds", "3", "--set", "WriteAutomationData=On", Q5_BUNDLE});
  ASSERT_GT(pid, 0) << Q5_HOST_TOOL;
  Window editor = 0;
  for (int i = 0; i < 400 && !editor; ++i, usleep(50000)) editor = FindEditor();
  if (editor) {
    usleep(500000);  // playing, the editor drawing
    KillOwnerOf(display, editor);
  }
  const int status = Finish(pid);
  const std::string printed = Read("out"), complained = Read("err");
  ASSERT_NE(editor, 0u) << "the editor never opened\n" << complained;
  EXPECT_EQ(status, 0) << complained;
  EXPECT_NE(printed.find("processed 144000 frames"), std::string::npos) << printed << complained;
  EXPECT_NE(printed.find("\nt=   3.00s  OUT:"), std::string::npos) << "the last readings\n" << printed;
}

}  // namespace

// --- the preset bar through the window ---

namespace {

using q5editor::AttachMenuControls;

// Window pixels of the middle of item `item` of an open menu panel.
std::pair<int, int> MenuItemCentre(const IGraphics::OpenMenuInfo& panel, int item) {
  float y = panel.rect.T;
  for (int i = 0; i < item; ++i) y += panel.menu->GetItem(i)->GetIsSeparator() ? 7.0f : 20.0f;
  return {int(panel.rect.L + 20), int(y + 10)};
}

class X11Presets : public X11Window {
 protected:
  void SetUp() override {
    X11Window::SetUp();
    if (IsSkipped()) return;
    view = inst->Controller()->createView(Vst::ViewType::kEditor);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(AttachToNewWindow());
    g = plug->GetUI();
    ASSERT_NE(g, nullptr);
    controls = AttachMenuControls(*plug, *g);
    Pump();
  }
  void ClickAt(int x, int y) {
    Window root = DefaultRootWindow(display), child = 0;
    int rx = 0, ry = 0;
    XTranslateCoordinates(display, parent, root, x, y, &rx, &ry, &child);
    XTestFakeMotionEvent(display, -1, rx, ry, 0);
    XTestFakeButtonEvent(display, 1, 1, 0);
    XTestFakeButtonEvent(display, 1, 0, 0);
    XFlush(display);
    Pump(10);
  }
  double HostValue(int id) {
    return plug->GetParam(id)->FromNormalized(inst->Controller()->getParamNormalized(Vst::ParamID(id)));
  }
  IGraphics* g = nullptr;
  q5editor::MenuControls controls;
};

TEST_F(X11Presets, AGroupSubmenuChoiceReachesTheHost) {
  ClickAt(300, 15);
  auto menus = g->GetOpenMenus();
  ASSERT_EQ(menus.size(), 1u);
  int dialog = -1;
  for (int i = 0; i < menus[0].menu->NItems(); ++i)
    if (std::string(menus[0].menu->GetItemText(i)) == "Dialog") dialog = i;
  ASSERT_GE(dialog, 0);
  auto [dx, dy] = MenuItemCentre(menus[0], dialog);
  ClickAt(dx, dy);
  menus = g->GetOpenMenus();
  ASSERT_EQ(menus.size(), 2u) << "the group's submenu opens";
  ASSERT_STREQ(menus[1].menu->GetItemText(3), "LK Dialog 3s");
  inst->handler.calls.clear();
  auto [px, py] = MenuItemCentre(menus[1], 3);
  ClickAt(px, py);
  EXPECT_FALSE(g->IsPopupMenuShowing());
  EXPECT_STREQ(plug->GetPresetName(0), "LK Dialog 3s");
  bool told = false;
  for (const auto& c : inst->handler.calls)
    told = told || (c.kind == 'r' && (int(c.value) & Vst::kParamValuesChanged));
  EXPECT_TRUE(told) << "the host is told to read the values again";
  const std::pair<int, double> expected[] = {
      {kType, 2},          {kRMSChannelConfig, 0}, {kRMSRefLevel, -18},     {kRMSWindow, 600},
      {kRMSDelta, 0},      {kEBUChannelConfig, 1}, {kEBURefLevel, -23},     {kDIALChannelConfig, 1},
      {kDIALRefLevel, -24}, {kDIALDelta, 1},       {kDIALWindow, 3000},     {kRMSWFilterMode, 0},
  };
  for (auto [id, value] : expected) {
    EXPECT_NEAR(HostValue(id), value, 1e-6) << plug->GetParam(id)->GetName();
    EXPECT_NEAR(plug->GetParam(id)->Value(), value, 1e-6) << plug->GetParam(id)->GetName();
  }
}

// Overlays over a programme that plays, with the pointer driven through
// the X server: the preset menu after the pointer ran down its items and
// out again looks as freshly opened, and the About box keeps an even dim
// over changing readouts and leaves nothing behind after Return with the
// pointer still. The window always shows what a redraw of everything shows.
TEST_F(X11Presets, MenusAndBoxesOverAPlayingProgramme) {
  ASSERT_TRUE(inst->Setup(48000.0, 512, Steinberg::Vst::kSample32, 2));
  int level = 0;
  auto play = [&](double seconds) {
    const double amp = std::pow(10.0, (-30.0 + 7.0 * (level++ % 4)) / 20.0);
    q5host::PlayOptions opt;
    opt.realTime = false;
    q5host::PlayRealTime(*inst, long(seconds * 48000.0), opt, [&](float* const* in, int n, long pos) {
      for (int i = 0; i < n; ++i) in[0][i] = in[1][i] = float(amp * std::sin(2.0 * M_PI * 997.0 * double(pos + i) / 48000.0));
    });
    Pump(3);
  };
  play(0.3);

  ClickAt(300, 15);
  ASSERT_TRUE(g->IsPopupMenuShowing());
  play(0.2);
  const IGraphics::OpenMenuInfo root = g->GetOpenMenus().front();
  const std::vector<uint8_t> fresh = ShotArea(root.rect);
  EXPECT_EQ(WindowDiffersFromFullRedraw("overlay_menu_fresh"), 0u);
  int init = -1;
  for (int i = 0; i < root.menu->NItems(); ++i)
    if (std::string(root.menu->GetItemText(i)) == "Init") init = i;
  ASSERT_GE(init, 0);
  for (int i = 0; i < root.menu->NItems(); ++i) {
    auto [x, y] = MenuItemCentre(root, i);
    MoveTo(x, y);
    play(0.1);
  }
  auto [ix, iy] = MenuItemCentre(root, init);
  MoveTo(ix, iy);
  play(0.1);
  MoveTo(int(root.rect.R) + 60, int(root.rect.B) - 5);
  play(0.3);
  EXPECT_EQ(g->GetOpenMenus().size(), 1u);
  EXPECT_TRUE(ShotArea(root.rect) == fresh) << "the menu looks freshly opened";
  EXPECT_EQ(WindowDiffersFromFullRedraw("overlay_menu_after"), 0u);
  Key(XK_Escape);
  EXPECT_FALSE(g->IsPopupMenuShowing());

  plug->OnParamChange(kCmdAbout, EParamSource::kUI, -1);
  play(0.2);
  ASSERT_TRUE(g->IsMessageBoxShowing());
  const IRECT inside(160, 150, 456, 200);
  const std::vector<uint8_t> box = ShotArea(inside);
  play(0.5);
  EXPECT_TRUE(ShotArea(inside) == box) << "nothing shows through the box";
  EXPECT_EQ(WindowDiffersFromFullRedraw("overlay_about"), 0u);
  Key(XK_Return);
  EXPECT_FALSE(g->IsMessageBoxShowing());
  Pump(3);
  EXPECT_EQ(WindowDiffersFromFullRedraw("overlay_after_ok"), 0u) << "nothing of the box or its dim is left";
}

TEST_F(X11Presets, AFileDroppedFromAnotherClientLoads) {
  // A preset file with a space and a non-ASCII letter in its name.
  const std::string path = plug->DataPath() + "/drop me \xC3\xA9.qvs";
  plug->SetParameterValue(kRMSWindow, plug->GetParam(kRMSWindow)->ToNormalized(1234));
  g->ScriptFileDialog(path);
  g->OnMouseDown(300, 15, IMouseMod());
  ASSERT_TRUE(g->ChooseMenuItem({5}));
  ASSERT_TRUE(std::filesystem::is_regular_file(path));
  plug->SetParameterValue(kRMSWindow, plug->GetParam(kRMSWindow)->ToNormalized(600));
  std::string uri = "file://";
  for (unsigned char ch : path) {
    static const char* hex = "0123456789ABCDEF";
    if (std::isalnum(ch) || ch == '/' || ch == '.' || ch == '-' || ch == '_') uri += char(ch);
    else uri += std::string("%") + hex[ch >> 4] + hex[ch & 15];
  }
  uri += "\r\n";

  // The view's window, below the host's, says it takes drops.
  Window rootRet = 0, parentRet = 0, *children = nullptr;
  unsigned n = 0;
  ASSERT_TRUE(XQueryTree(display, parent, &rootRet, &parentRet, &children, &n) && n == 1);
  const Window target = children[0];
  XFree(children);
  auto atom = [&](const char* name) { return XInternAtom(display, name, 0); };
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  ASSERT_EQ(XGetWindowProperty(display, target, atom("XdndAware"), 0, 1, 0, AnyPropertyType, &type, &format, &count,
                               &after, &data), Success);
  ASSERT_TRUE(data && count == 1);
  EXPECT_EQ(*reinterpret_cast<long*>(data), 5);
  XFree(data);

  // The dragging client.
  const Window source = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  const Atom uriList = atom("text/uri-list"), selection = atom("XdndSelection"), copy = atom("XdndActionCopy");
  XSetSelectionOwner(display, selection, source, CurrentTime);
  auto send = [&](const char* message, long l1, long l2, long l3, long l4) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = target;
    e.xclient.message_type = atom(message);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(source);
    e.xclient.data.l[1] = l1, e.xclient.data.l[2] = l2, e.xclient.data.l[3] = l3, e.xclient.data.l[4] = l4;
    XSendEvent(display, target, 0, NoEventMask, &e);
    XFlush(display);
  };
  // Runs the view and answers its requests until a message of `kind` comes.
  auto await = [&](const char* kind) -> std::optional<XClientMessageEvent> {
    for (int i = 0; i < 200; ++i) {
      Pump(1);
      while (XPending(display)) {
        XEvent e;
        XNextEvent(display, &e);
        if (e.type == SelectionRequest) {
          const XSelectionRequestEvent& r = e.xselectionrequest;
          XEvent reply{};
          reply.xselection.type = SelectionNotify;
          reply.xselection.requestor = r.requestor;
          reply.xselection.selection = r.selection;
          reply.xselection.target = r.target;
          reply.xselection.time = r.time;
          reply.xselection.property = r.target == uriList ? r.property : 0;
          if (r.target == uriList)
            XChangeProperty(display, r.requestor, r.property, uriList, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(uri.data()), int(uri.size()));
          XSendEvent(display, r.requestor, 0, NoEventMask, &reply);
          XFlush(display);
        } else if (e.type == ClientMessage && e.xclient.message_type == atom(kind)) {
          return e.xclient;
        }
      }
    }
    return std::nullopt;
  };
  Window root = DefaultRootWindow(display), child = 0;
  int rx = 0, ry = 0;
  XTranslateCoordinates(display, parent, root, 300, 15, &rx, &ry, &child);
  send("XdndEnter", 5L << 24, long(uriList), 0, 0);
  send("XdndPosition", 0, (long(rx) << 16) | ry, CurrentTime, long(copy));
  auto status = await("XdndStatus");
  ASSERT_TRUE(status);
  EXPECT_EQ(status->data.l[1] & 1, 1) << "the drop is accepted";
  send("XdndDrop", 0, CurrentTime, 0, 0);
  auto finished = await("XdndFinished");
  ASSERT_TRUE(finished);
  EXPECT_EQ(finished->data.l[1] & 1, 1);
  EXPECT_EQ(plug->GetParam(kRMSWindow)->Value(), 1234.0);
  EXPECT_FALSE(g->IsMessageBoxShowing());
  XDestroyWindow(display, source);
}

}  // namespace
