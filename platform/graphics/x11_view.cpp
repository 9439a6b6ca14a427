#include "x11_view.h"

#include "xlib.h"

#include <X11/Xatom.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "editor_host.h"
#include "iplug_vst3.h"
#include "key_compose.h"
#include "pluginterfaces/gui/iplugview.h"
#include "uri_list.h"
#include "x11_errors.h"

using namespace Steinberg;

namespace {

class X11EditorView final : public IPlugView, public Linux::IEventHandler, public Linux::ITimerHandler,
                            public IGraphicsWindow {
 public:
  explicit X11EditorView(IPlugVST3& plug) : mPlug(plug) {}
  ~X11EditorView() { Close(); }

  // FUnknown
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
    if (!obj) return kInvalidArgument;
    if (FUnknownPrivate::iidEqual(iid, IPlugView::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid)) {
      *obj = static_cast<IPlugView*>(this);
    } else if (FUnknownPrivate::iidEqual(iid, Linux::IEventHandler::iid)) {
      *obj = static_cast<Linux::IEventHandler*>(this);
    } else if (FUnknownPrivate::iidEqual(iid, Linux::ITimerHandler::iid)) {
      *obj = static_cast<Linux::ITimerHandler*>(this);
    } else {
      *obj = nullptr;
      return kNoInterface;
    }
    addRef();
    return kResultOk;
  }
  uint32 PLUGIN_API addRef() override { return ++mRefCount; }
  uint32 PLUGIN_API release() override {
    const uint32 left = --mRefCount;
    if (left == 0) delete this;
    return left;
  }

  // IPlugView
  tresult PLUGIN_API isPlatformTypeSupported(FIDString type) override {
    return type && std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0 ? kResultTrue : kResultFalse;
  }
  tresult PLUGIN_API attached(void* parent, FIDString type) override;
  tresult PLUGIN_API removed() override {
    Close();
    return kResultOk;
  }
  tresult PLUGIN_API onWheel(float) override { return kResultFalse; }
  tresult PLUGIN_API onKeyDown(char16 key, int16 keyCode, int16 modifiers) override;
  tresult PLUGIN_API onKeyUp(char16, int16, int16) override { return kResultFalse; }
  tresult PLUGIN_API getSize(ViewRect* size) override;
  tresult PLUGIN_API onSize(ViewRect* newSize) override;
  tresult PLUGIN_API onFocus(TBool) override { return kResultOk; }
  tresult PLUGIN_API setFrame(IPlugFrame* frame) override {
    mFrame = frame;
    return kResultOk;
  }
  tresult PLUGIN_API canResize() override { return kResultTrue; }
  tresult PLUGIN_API checkSizeConstraint(ViewRect* rect) override;

  // Linux::IEventHandler / ITimerHandler
  void PLUGIN_API onFDIsSet(Linux::FileDescriptor) override { Pump(); }
  void PLUGIN_API onTimer() override;

  // IGraphicsWindow
  void WindowResize(int w, int h) override;
  void HideCursor(bool hide, bool lock) override;

 private:
  IGraphics* G() const { return mSession ? mSession->Graphics() : nullptr; }
  // The connection is open and the server has not closed it (xkill on the
  // editor's window, a server that went away). Once it is lost only Close()
  // touches it, to free it: Xlib marks the connection failed and sends or
  // reads nothing more, but a request that no longer fits the unsent
  // buffer gets no room and crashes the call making it. So an Xlib call
  // that may meet the loss is checked before the next one; Pump() then
  // closes the editor as removed() would, the connection with it.
  bool Live() const { return mDisplay && !mLost; }
  // Xlib's exit handler for the view's connection, asked (instead of
  // exit()) when the host's I/O error handler returns. It runs inside the
  // Xlib call that met the loss: it only marks it, and that call returns.
  static void ConnectionLost(Display*, void* view) { static_cast<X11EditorView*>(view)->mLost = true; }
  // Calls that can fail because the host already took the window away. Their
  // errors never reach the process-wide handler: the view's connection drops
  // its own errors (x11_errors.h), whenever they arrive, so nothing waits here.
  template <class F>
  void Tolerant(Display* d, F&& f) {
    if (!Live()) return;
    f();
    if (!mLost) XFlush(d);
  }
  void Close();
  void Pump();
  void HandleEvent(XEvent& e);
  void Present();
  // The image the canvas is converted into: in memory shared with the
  // server when it offers that, else a plain client image.
  bool EnsureImage(int w, int h);
  void FreeImage();
  // Takes the keyboard while the editor wants it (a text field, a menu or
  // a message box is open) and hands it back to whoever had it afterwards.
  void UpdateKeyboard();
  // A key pressed while the editor has the keyboard, typed or composed
  // into what is open; false when nothing used it.
  bool TypeKey(XKeyEvent& ke);
  // A key the editor did not use goes to the host's window.
  void PassKeyToHost(XKeyEvent ke);
  void Drag(float x, float y, unsigned state);
  // Drag and drop (XDND, version 5) of "text/uri-list" from file managers.
  void AdvertiseDrops();
  void HandleClientMessage(const XClientMessageEvent& m);
  void HandleDropData(const XSelectionEvent& sel);
  void SendDndMessage(Window target, Atom type, long l1, long l2, long l3, long l4);
  IMouseMod Mods(unsigned state, unsigned button) const {
    IMouseMod m;
    m.L = button == Button1 || (state & Button1Mask);
    m.R = button == Button3 || (state & Button3Mask);
    m.S = state & ShiftMask;
    m.C = state & ControlMask;
    m.A = state & Mod1Mask;
    m.Super = state & Mod4Mask;
    return m;
  }

  IPlugVST3& mPlug;
  std::atomic<uint32> mRefCount{1};
  IPlugFrame* mFrame = nullptr;
  Linux::IRunLoop* mLoop = nullptr;
  Display* mDisplay = nullptr;
  bool mLost = false;
  X11OwnErrors mErrors;
  Window mWindow = 0;
  GC mGC = nullptr;
  Visual* mVisual = nullptr;
  int mDepth = 0;
  std::unique_ptr<EditorSession> mSession;
  std::vector<uint32_t> mPixels;
  XImage* mImage = nullptr;
  XShmSegmentInfo mShm{};
  bool mShmTried = false, mShmOffered = false;
  // The server reads a shared image after the put returns: until its
  // completion event arrives (or the put failed) the image is not written.
  bool mShmBusy = false;
  int mShmCompletion = -1;  // event type of the completion, -1 unknown
  unsigned long mShmPutFailuresSeen = 0;
  bool mNeedsPresent = true;               // the whole window
  std::vector<IRECT> mPendingRects;        // redrawn canvas pixels not yet shown
  bool mInResize = false;
  float mLastX = 0, mLastY = 0;
  Time mLastClickTime = 0;
  int mLastClickX = -100, mLastClickY = -100;
  unsigned mLastClickButton = 0;
  std::chrono::steady_clock::time_point mLastTimer = std::chrono::steady_clock::now();
  Cursor mBlankCursor = 0;
  int mHiddenAtX = 0, mHiddenAtY = 0;
  bool mPointerHeld = false;  // hidden and locked: kept where it was hidden
  Window mParent = 0;
  bool mHasKeyboard = false;
  // What has the keyboard (text field, menu, message box bits): a change
  // drops a sequence in progress, which belongs to what it was begun in.
  int mKeyboardOwner = 0;
  KeyComposer mCompose;
  Window mPreviousFocus = 0;  // the focus before the editor took it (may be PointerRoot)
  int mPreviousRevert = RevertToParent;
  // Where the keyboard goes back to, and where unused keys are sent: the
  // previous focus window, else the host's window.
  Window HostKeyWindow() const { return mPreviousFocus > PointerRoot && mPreviousFocus != mWindow ? mPreviousFocus : mParent; }
  void GiveKeyboardBack();
  struct DndAtoms {
    Atom aware, enter, position, status, leave, drop, finished, selection, typeList, actionCopy, uriList, property;
  } mDnd{};
  Window mDndSource = 0;
  bool mDndAccept = false;
  float mDndX = 0, mDndY = 0;  // window pixels
};

constexpr long kBaseEventMask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask | LeaveWindowMask |
                                EnterWindowMask | ExposureMask | StructureNotifyMask;

void X11EditorView::AdvertiseDrops() {
  auto atom = [&](const char* name) { return mLost ? Atom(0) : XInternAtom(mDisplay, name, 0); };
  mDnd = {atom("XdndAware"), atom("XdndEnter"), atom("XdndPosition"), atom("XdndStatus"),
          atom("XdndLeave"), atom("XdndDrop"), atom("XdndFinished"), atom("XdndSelection"),
          atom("XdndTypeList"), atom("XdndActionCopy"), atom("text/uri-list"), atom("Q5_DROP")};
  if (mLost) return;
  const long version = 5;
  XChangeProperty(mDisplay, mWindow, mDnd.aware, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&version), 1);
}

void X11EditorView::SendDndMessage(Window target, Atom type, long l1, long l2, long l3, long l4) {
  XEvent reply{};
  reply.xclient.type = ClientMessage;
  reply.xclient.display = mDisplay;
  reply.xclient.window = target;
  reply.xclient.message_type = type;
  reply.xclient.format = 32;
  reply.xclient.data.l[0] = long(mWindow);
  reply.xclient.data.l[1] = l1;
  reply.xclient.data.l[2] = l2;
  reply.xclient.data.l[3] = l3;
  reply.xclient.data.l[4] = l4;
  Tolerant(mDisplay, [&] { XSendEvent(mDisplay, target, 0, NoEventMask, &reply); });
}

void X11EditorView::HandleClientMessage(const XClientMessageEvent& m) {
  const Atom type = m.message_type;
  const Window source = Window(m.data.l[0]);
  if (type == mDnd.enter) {
    mDndSource = source;
    mDndAccept = false;
    if (m.data.l[1] & 1) {  // more than three types: the list is a property of the source
      Tolerant(mDisplay, [&] {
        Atom actual = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(mDisplay, source, mDnd.typeList, 0, 1024, 0, XA_ATOM, &actual, &format, &count, &after,
                               &data) == Success && data && format == 32)
          for (unsigned long i = 0; i < count; ++i) mDndAccept = mDndAccept || reinterpret_cast<Atom*>(data)[i] == mDnd.uriList;
        if (data) XFree(data);
      });
    } else {
      for (int i = 2; i < 5; ++i) mDndAccept = mDndAccept || Atom(m.data.l[i]) == mDnd.uriList;
    }
  } else if (type == mDnd.position && source == mDndSource) {
    Window child = 0;
    int x = 0, y = 0;
    XTranslateCoordinates(mDisplay, DefaultRootWindow(mDisplay), mWindow, int((m.data.l[2] >> 16) & 0xFFFF),
                          int(m.data.l[2] & 0xFFFF), &x, &y, &child);
    mDndX = float(x), mDndY = float(y);
    SendDndMessage(source, mDnd.status, mDndAccept ? 1 : 0, 0, 0, mDndAccept ? long(mDnd.actionCopy) : 0);
  } else if (type == mDnd.leave && source == mDndSource) {
    mDndSource = 0;
    mDndAccept = false;
  } else if (type == mDnd.drop && source == mDndSource) {
    if (mDndAccept) {
      XConvertSelection(mDisplay, mDnd.selection, mDnd.uriList, mDnd.property, mWindow, Time(m.data.l[2]));
    } else {
      SendDndMessage(source, mDnd.finished, 0, 0, 0, 0);
      mDndSource = 0;
    }
  }
}

void X11EditorView::HandleDropData(const XSelectionEvent& sel) {
  const Window source = mDndSource;
  mDndSource = 0;
  if (!source || sel.property == 0) {
    if (source) SendDndMessage(source, mDnd.finished, 0, 0, 0, 0);
    return;
  }
  std::string list;
  Atom actual = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // A list of a few paths is small; anything beyond 64 KiB is not read.
  if (XGetWindowProperty(mDisplay, mWindow, mDnd.property, 0, 16384, 1, AnyPropertyType, &actual, &format, &count,
                         &after, &data) == Success && data && format == 8)
    list.assign(reinterpret_cast<const char*>(data), count);
  if (data) XFree(data);
  bool taken = false;
  IGraphics* g = G();
  const std::vector<std::string> paths = LocalPathsFromUriList(list);
  if (g && !paths.empty()) taken = g->OnDrop(paths.front().c_str(), mDndX, mDndY);
  SendDndMessage(source, mDnd.finished, taken ? 1 : 0, taken ? long(mDnd.actionCopy) : 0, 0, 0);
}

void X11EditorView::HideCursor(bool hide, bool lock) {
  if (!Live() || !mWindow) return;
  if (hide) {
    if (!mBlankCursor) {
      static const char kEmpty[1] = {0};
      Pixmap p = XCreateBitmapFromData(mDisplay, mWindow, kEmpty, 1, 1);
      XColor black{};
      mBlankCursor = XCreatePixmapCursor(mDisplay, p, p, &black, &black, 0, 0);
      XFreePixmap(mDisplay, p);
    }
    mHiddenAtX = int(mLastX), mHiddenAtY = int(mLastY);
    mPointerHeld = lock;
    XDefineCursor(mDisplay, mWindow, mBlankCursor);
  } else {
    mPointerHeld = false;
    XUndefineCursor(mDisplay, mWindow);
    if (lock) XWarpPointer(mDisplay, 0, mWindow, 0, 0, 0, 0, mHiddenAtX, mHiddenAtY);
  }
  XFlush(mDisplay);
}

tresult X11EditorView::attached(void* parent, FIDString type) {
  if (isPlatformTypeSupported(type) != kResultTrue || !parent || mSession) return kResultFalse;
  mDisplay = XOpenDisplay(nullptr);
  if (!mDisplay) return kResultFalse;
  mLost = false;
  // A lost connection must not end the host's process (see Live()).
  XSetIOErrorExitHandler(mDisplay, ConnectionLost, this);
  KeepOwnErrors(mDisplay, &mErrors);
  mSession = std::make_unique<EditorSession>(mPlug);
  if (!mSession->IsOpen()) {
    Close();
    return kResultFalse;
  }
  IGraphics* g = G();
  g->SetWindow(this);
  const Window parentWindow = static_cast<Window>(reinterpret_cast<uintptr_t>(parent));
  mWindow = XCreateSimpleWindow(mDisplay, parentWindow, 0, 0, unsigned(g->WindowWidth()), unsigned(g->WindowHeight()),
                                0, 0, 0);
  mParent = parentWindow;
  // No key events until a text field, a menu or a message box wants them:
  // keys typed over the editor go on to the host's window.
  XSelectInput(mDisplay, mWindow, kBaseEventMask);
  XWindowAttributes attr{};
  XGetWindowAttributes(mDisplay, mWindow, &attr);
  if (!mLost) {
    mVisual = attr.visual;
    mDepth = attr.depth;
    mGC = XCreateGC(mDisplay, mWindow, 0, nullptr);
    AdvertiseDrops();
  }
  if (!mLost) {
    XMapWindow(mDisplay, mWindow);
    XFlush(mDisplay);
  }
  if (mLost) {
    Close();
    return kResultFalse;
  }
  if (mFrame && mFrame->queryInterface(Linux::IRunLoop::iid, reinterpret_cast<void**>(&mLoop)) == kResultOk && mLoop) {
    mLoop->registerEventHandler(this, ConnectionNumber(mDisplay));
    mLoop->registerTimer(this, Linux::TimerInterval(std::max(1, 1000 / std::max(1, g->FPS()))));
  }
  mPlug.SetPlugFrame(mFrame);
  g->SetAllControlsDirty();
  mNeedsPresent = true;
  return kResultOk;
}

void X11EditorView::Close() {
  if (mLoop) {
    mLoop->unregisterEventHandler(this);
    mLoop->unregisterTimer(this);
    mLoop->release();
    mLoop = nullptr;
  }
  if (mHasKeyboard) GiveKeyboardBack();  // before the window goes
  mCompose.Free();
  mKeyboardOwner = 0;
  if (mSession) {
    mPlug.SetPlugFrame(nullptr);
    if (G()) G()->SetWindow(nullptr);
    mSession.reset();
  }
  if (mDisplay) {
    FreeImage();
    if (Live() && mBlankCursor) XFreeCursor(mDisplay, mBlankCursor);
    if (mWindow) Tolerant(mDisplay, [&] { XDestroyWindow(mDisplay, mWindow); });
    // Also after a loss, once no Xlib call on the connection is under way:
    // the server freed what the connection made, and on a connection Xlib
    // marked failed freeing the GC and closing send and wait for nothing;
    // they free this process's memory and close the socket.
    if (mGC) XFreeGC(mDisplay, mGC);
    XCloseDisplay(mDisplay);
    ForgetOwnErrors(mDisplay);
  }
  mGC = nullptr;
  mBlankCursor = 0;
  mWindow = 0;
  mDisplay = nullptr;
  mLost = false;
  // A later attached() may reach another server: what this one offered is
  // asked again.
  mErrors = X11OwnErrors{};
  mShmTried = mShmOffered = mShmBusy = false;
  mShmCompletion = -1;
  mShmPutFailuresSeen = 0;
  mPendingRects.clear();
  mPointerHeld = false;
}

tresult X11EditorView::getSize(ViewRect* size) {
  if (!size) return kInvalidArgument;
  int w = 0, h = 0;
  if (IGraphics* g = G()) {
    w = g->WindowWidth(), h = g->WindowHeight();
  } else if (mPlug.mMakeGraphicsFunc) {
    std::unique_ptr<IGraphics> probe(mPlug.mMakeGraphicsFunc());
    if (probe) w = probe->WindowWidth(), h = probe->WindowHeight();
  }
  if (w <= 0 || h <= 0) return kResultFalse;
  *size = ViewRect(0, 0, w, h);
  return kResultOk;
}

// The scale a window of width w pixels shows the editor at. The editor
// scales as a whole, within its scale limits, on the 0.01 grid a corner
// drag ends on, so the window a user sizes is one the editor reopens at.
float ScaleForWidth(const IGraphics& g, int w) {
  const float s = std::round(float(w) / float(g.Width()) * 100.0f) / 100.0f;
  return std::clamp(s, g.GetMinScale(), g.GetMaxScale());
}

tresult X11EditorView::checkSizeConstraint(ViewRect* rect) {
  IGraphics* g = G();
  if (!rect || !g) return kResultFalse;
  const float s = ScaleForWidth(*g, rect->getWidth());
  rect->right = rect->left + int(std::lround(g->Width() * s));
  rect->bottom = rect->top + int(std::lround(g->Height() * s));
  return kResultOk;
}

tresult X11EditorView::onSize(ViewRect* newSize) {
  IGraphics* g = G();
  if (!newSize) return kInvalidArgument;
  if (!g || mInResize) return kResultOk;
  if (newSize->getWidth() != g->WindowWidth() || newSize->getHeight() != g->WindowHeight()) {
    // The host has sized its window already: the editor follows without
    // asking it again.
    mInResize = true;
    g->Resize(g->Width(), g->Height(), ScaleForWidth(*g, newSize->getWidth()));
    mInResize = false;
  }
  return kResultOk;
}

void X11EditorView::WindowResize(int w, int h) {
  if (!Live() || !mWindow || w <= 0 || h <= 0) return;
  XResizeWindow(mDisplay, mWindow, unsigned(w), unsigned(h));
  XFlush(mDisplay);
  mNeedsPresent = true;
  if (mFrame && !mInResize && !mLost) {
    mInResize = true;
    ViewRect r(0, 0, w, h);
    mFrame->resizeView(this, &r);
    mInResize = false;
  }
}

void X11EditorView::onTimer() {
  const auto now = std::chrono::steady_clock::now();
  const double ms = std::chrono::duration<double, std::milli>(now - mLastTimer).count();
  mLastTimer = now;
  if (IGraphics* g = G()) g->OnTimer(ms);
  Pump();
}

void X11EditorView::Pump() {
  // XNextEvent only takes what XPending has read: it never reads itself.
  while (Live() && XPending(mDisplay) > 0) {
    XEvent e;
    XNextEvent(mDisplay, &e);
    HandleEvent(e);
  }
  IGraphics* g = G();
  if (g && Live()) {
    UpdateKeyboard();
    if (g->Draw()) mPendingRects.insert(mPendingRects.end(), g->GetDrawnRects().begin(), g->GetDrawnRects().end());
    if (mNeedsPresent || !mPendingRects.empty()) Present();
  }
  // The server closed the connection, met here or earlier (a resize the
  // editor asked for): the editor is closed as removed() would, and the
  // host's run loop no longer polls the dead socket. The host may open the
  // editor again.
  if (mLost) Close();
}

void X11EditorView::UpdateKeyboard() {
  IGraphics* g = G();
  if (!g || !Live() || !mWindow) return;
  const int owner = (g->IsTextEntryShowing() ? 1 : 0) | (g->IsPopupMenuShowing() ? 2 : 0) |
                    (g->IsMessageBoxShowing() ? 4 : 0);
  if (owner != mKeyboardOwner) mCompose.Reset();
  mKeyboardOwner = owner;
  const bool wants = g->WantsKeyboard();
  if (wants == mHasKeyboard) return;
  if (wants) {
    mHasKeyboard = true;
    XGetInputFocus(mDisplay, &mPreviousFocus, &mPreviousRevert);
    Tolerant(mDisplay, [&] {
      XSelectInput(mDisplay, mWindow, kBaseEventMask | KeyPressMask);
      XSetInputFocus(mDisplay, mWindow, RevertToParent, CurrentTime);
    });
  } else {
    GiveKeyboardBack();
  }
  if (Live()) XFlush(mDisplay);
}

void X11EditorView::GiveKeyboardBack() {
  mHasKeyboard = false;
  if (!Live() || !mWindow) {
    mPreviousFocus = 0;
    return;
  }
  // The host may have taken the windows away already.
  Tolerant(mDisplay, [&] {
    XSelectInput(mDisplay, mWindow, kBaseEventMask);
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(mDisplay, &focus, &revert);
    // Only while the editor still holds it: the user may have moved on.
    if (mLost || focus != mWindow) return;
    const bool restorable = mPreviousFocus == PointerRoot || (mPreviousFocus > PointerRoot && mPreviousFocus != mWindow);
    XSetInputFocus(mDisplay, restorable ? mPreviousFocus : mParent, restorable ? mPreviousRevert : RevertToParent,
                   CurrentTime);
  });
  mPreviousFocus = 0;
}

void X11EditorView::PassKeyToHost(XKeyEvent ke) {
  const Window to = HostKeyWindow();
  if (!to || !mDisplay) return;
  ke.window = to;
  ke.subwindow = 0;
  ke.send_event = True;
  XEvent e{};
  e.xkey = ke;
  Tolerant(mDisplay, [&] { XSendEvent(mDisplay, to, True, KeyPressMask, &e); });
}

void X11EditorView::Drag(float x, float y, unsigned state) {
  IGraphics* g = G();
  if (!mPointerHeld) {
    g->OnMouseDrag(x, y, x - mLastX, y - mLastY, Mods(state, 0));
    mLastX = x, mLastY = y;
    return;
  }
  // The pointer is hidden for a value drag: it is put back where it was
  // hidden after every move, so it never stops at the edge of the screen
  // and the drag only sees the moves. The warp's own motion event moves
  // nothing and is skipped.
  const float dx = x - mLastX, dy = y - mLastY;
  if (dx == 0.0f && dy == 0.0f) return;
  const float hx = float(mHiddenAtX), hy = float(mHiddenAtY);
  g->OnMouseDrag(hx, hy, dx, dy, Mods(state, 0));
  if (mPointerHeld && Live() && mWindow) {
    Tolerant(mDisplay, [&] { XWarpPointer(mDisplay, 0, mWindow, 0, 0, 0, 0, mHiddenAtX, mHiddenAtY); });
    mLastX = hx, mLastY = hy;
  } else {
    mLastX = x, mLastY = y;
  }
}

// The modifier bits of IPlugView::onKeyDown (the SDK's KeyModifier). On
// this platform the SDK's command key is Ctrl, and its control key is the
// one left, Super.
enum ViewKeyModifier : int16 { kShiftKey = 1 << 0, kAlternateKey = 1 << 1, kCommandKey = 1 << 2, kControlKey = 1 << 3 };

// The SDK's virtual key codes that a host may send without the character
// (key 0) although they name one: space and the keypad's. Its decimal key
// types a point, the one a value box reads; its separator key is left out,
// a point or a comma as the layout has it.
struct ViewKeyCharacter {
  int16 code;
  char16 character;
};
constexpr ViewKeyCharacter kViewKeyCharacters[] = {
    {7, u' '},                                                   // KEY_SPACE
    {24, u'0'}, {25, u'1'}, {26, u'2'}, {27, u'3'}, {28, u'4'},  // KEY_NUMPAD0 ...
    {29, u'5'}, {30, u'6'}, {31, u'7'}, {32, u'8'}, {33, u'9'},  // ... KEY_NUMPAD9
    {34, u'*'}, {35, u'+'}, {37, u'-'}, {38, u'.'}, {39, u'/'},  // KEY_MULTIPLY ... KEY_DIVIDE
    {69, u'='},                                                  // KEY_EQUALS
};

tresult X11EditorView::onKeyDown(char16 key, int16 keyCode, int16 modifiers) {
  // Hosts that deliver keys through the view: the editor takes what a text
  // field, a menu or a message box uses, everything else stays with the
  // host. A key comes as one UTF-16 unit, so a character past U+FFFF would
  // come as two halves: each is refused, never typed.
  IGraphics* g = G();
  if (!g || !g->WantsKeyboard()) return kResultFalse;
  IMouseMod mod;
  mod.L = false;
  mod.S = modifiers & kShiftKey;
  mod.A = modifiers & kAlternateKey;
  mod.C = modifiers & kCommandKey;
  mod.Super = modifiers & kControlKey;
  if (key == 0)
    for (const ViewKeyCharacter& c : kViewKeyCharacters)
      if (c.code == keyCode) key = c.character;
  int k = -1;
  switch (keyCode) {
    case 1: k = kVK_BACK; break;       // KEY_BACK
    case 2: k = kVK_TAB; break;        // KEY_TAB
    case 4: case 19: k = kVK_RETURN; break;  // KEY_RETURN, KEY_ENTER
    case 6: k = kVK_ESCAPE; break;     // KEY_ESCAPE
    case 9: k = kVK_END; break;
    case 10: k = kVK_HOME; break;
    case 11: k = kVK_LEFT; break;
    case 12: k = kVK_UP; break;
    case 13: k = kVK_RIGHT; break;
    case 14: k = kVK_DOWN; break;
    case 22: k = kVK_DELETE; break;
    default: k = key >= 0x20 ? int(key) : -1; break;
  }
  return k >= 0 && g->OnKeyDown(k, mod) ? kResultTrue : kResultFalse;
}

// The layer's key for a keysym that is no part of a compose sequence: its
// editing keys, else the character the keysym names; -1 for none (function
// keys, modifiers). text (n bytes) is what XLookupString wrote for the key.
static int KeyFromX(KeySym sym, const char* text, int n) {
  switch (sym) {
    case XK_BackSpace: return kVK_BACK;
    case XK_Delete: case XK_KP_Delete: return kVK_DELETE;
    case XK_Left: case XK_KP_Left: return kVK_LEFT;
    case XK_Right: case XK_KP_Right: return kVK_RIGHT;
    case XK_Up: case XK_KP_Up: return kVK_UP;
    case XK_Down: case XK_KP_Down: return kVK_DOWN;
    case XK_Home: case XK_KP_Home: return kVK_HOME;
    case XK_End: case XK_KP_End: return kVK_END;
    case XK_Return: case XK_KP_Enter: return kVK_RETURN;
    case XK_Escape: return kVK_ESCAPE;
    case XK_Tab: return kVK_TAB;
    default: break;
  }
  // Keypad characters (NumLock on) as the layout writes them: its decimal
  // key gives a point or a comma, which the keysym alone does not say.
  if (sym >= XK_KP_Space && sym <= XK_KP_9 && n == 1 && text[0] >= 0x20 && text[0] < 0x7F) return text[0];
  // Every script's keysyms, the legacy blocks and the Unicode ones alike.
  // Control characters are keys, not text: the layer's own are above.
  const uint32_t c = xkb_keysym_to_utf32(uint32_t(sym));
  if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return -1;
  return int(c);
}

bool X11EditorView::TypeKey(XKeyEvent& ke) {
  IGraphics* g = G();
  char text[8] = {};
  KeySym sym = 0;
  const int n = XLookupString(&ke, text, sizeof text, &sym, nullptr);
  const IMouseMod mod = Mods(ke.state, 0);
  // A key held with Ctrl, Alt or Super is a command, no part of a
  // sequence; AltGr (a level of the layout) is none of these.
  if (g->WantsKeyboard() && !mod.C && !mod.A && !mod.Super) {
    std::u32string composed;
    switch (mCompose.Feed(uint32_t(sym), composed)) {
      case KeyComposer::Step::kPending:
      case KeyComposer::Step::kCancelled:
        return true;
      case KeyComposer::Step::kComposed:
        for (char32_t c : composed) g->OnKeyDown(int(c), mod);
        return true;
      case KeyComposer::Step::kNone:
        break;
    }
  }
  const int key = KeyFromX(sym, text, n);
  return key >= 0 && g->OnKeyDown(key, mod);
}

void X11EditorView::HandleEvent(XEvent& e) {
  if (e.type == mShmCompletion) {
    mShmBusy = false;
    return;
  }
  IGraphics* g = G();
  if (!g || !mWindow || e.xany.window != mWindow) return;
  switch (e.type) {
    case ButtonPress: {
      const auto& b = e.xbutton;
      const IMouseMod mod = Mods(b.state, b.button);
      if (b.button == Button4 || b.button == Button5) {
        g->OnMouseWheel(float(b.x), float(b.y), mod, b.button == Button4 ? 1.0f : -1.0f);
        break;
      }
      if (b.button != Button1 && b.button != Button3) break;
      // A click moves the caret or opens another field: a sequence begun
      // before it would land elsewhere.
      mCompose.Reset();
      const bool dbl = b.button == mLastClickButton && b.time - mLastClickTime < 400 &&
                       std::abs(b.x - mLastClickX) < 4 && std::abs(b.y - mLastClickY) < 4;
      mLastClickTime = dbl ? 0 : b.time;
      mLastClickX = b.x, mLastClickY = b.y, mLastClickButton = b.button;
      mLastX = float(b.x), mLastY = float(b.y);
      if (dbl) g->OnMouseDblClick(float(b.x), float(b.y), mod);
      else g->OnMouseDown(float(b.x), float(b.y), mod);
      break;
    }
    case ButtonRelease:
      if (e.xbutton.button == Button1 || e.xbutton.button == Button3)
        g->OnMouseUp(float(e.xbutton.x), float(e.xbutton.y), Mods(e.xbutton.state, e.xbutton.button));
      break;
    case MotionNotify: {
      XEvent next;
      // Only the latest position counts (held-pointer drags warp the
      // pointer back and must not see stale positions).
      while (XCheckTypedWindowEvent(mDisplay, mWindow, MotionNotify, &next)) e = next;
      const float x = float(e.xmotion.x), y = float(e.xmotion.y);
      const unsigned state = e.xmotion.state;
      if (state & (Button1Mask | Button3Mask)) {
        Drag(x, y, state);
        break;
      }
      // No button is held, yet a press is open: its release went elsewhere.
      if (g->HasCapture()) g->ReleaseCapture();
      g->OnMouseMove(x, y, Mods(state, 0));
      mLastX = x, mLastY = y;
      break;
    }
    case LeaveNotify:
      // Another client grabbed the pointer: the held press is over.
      if (e.xcrossing.mode == NotifyGrab) g->ReleaseCapture();
      if (!(e.xcrossing.state & (Button1Mask | Button3Mask))) g->OnMouseOut();
      break;
    case Expose:
      mNeedsPresent = true;
      break;
    case DestroyNotify:  // the host destroyed its window, and ours with it
      mWindow = 0;
      break;
    case ClientMessage:
      HandleClientMessage(e.xclient);
      break;
    case SelectionNotify:
      if (e.xselection.selection == mDnd.selection) HandleDropData(e.xselection);
      break;
    case KeyPress: {
      const bool used = TypeKey(e.xkey);
      // A key another client sent us is one the host has already passed on
      // to the editor: handing it back would bounce it between the two for
      // ever.
      if (!used && !e.xkey.send_event) PassKeyToHost(e.xkey);
      break;
    }
    default:
      break;
  }
}

void X11EditorView::Present() {
  IGraphics* g = G();
  if (!g || !Live() || !mWindow || !mVisual) return;
  // A put whose completion never comes failed: the image is free again.
  if (mShmBusy && mErrors.shmPutFailures != mShmPutFailuresSeen) mShmBusy = false;
  // The server still reads the shared image: what changed waits for the
  // next pump after the completion.
  if (mShmBusy) return;
  const Canvas& c = g->GetCanvas();
  const int w = c.W(), h = c.H();
  if (w <= 0 || h <= 0 || (mDepth != 24 && mDepth != 32)) return;
  // Channel positions from the visual's masks (TrueColor).
  auto shift = [](unsigned long mask) {
    int s = 0;
    while (mask && !(mask & 1)) mask >>= 1, ++s;
    return s;
  };
  const int rs = shift(mVisual->red_mask), gs = shift(mVisual->green_mask), bs = shift(mVisual->blue_mask);
  if (!EnsureImage(w, h)) return;
  // Only the regions drawn since the last present, unless the whole window
  // needs it (exposed, attached, resized).
  const IRECT whole(0, 0, float(w), float(h));
  std::vector<IRECT> rects;
  if (mNeedsPresent) rects.push_back(whole);
  else
    for (const IRECT& r : mPendingRects)
      if (IRECT i = r.Intersect(whole); i.W() > 0 && i.H() > 0) rects.push_back(i);
  const uint32_t alpha = mDepth == 32 ? 0xFF000000u : 0u;
  for (const IRECT& r : rects) {
    const int x0 = int(r.L), x1 = int(r.R);
    for (int y = int(r.T); y < int(r.B); ++y) {
      const uint8_t* src = c.Pixels() + (size_t(y) * w + size_t(x0)) * 4;
      auto* dst = reinterpret_cast<uint32_t*>(mImage->data + size_t(y) * size_t(mImage->bytes_per_line)) + x0;
      for (int x = x0; x < x1; ++x, src += 4)
        *dst++ = (uint32_t(src[0]) << rs) | (uint32_t(src[1]) << gs) | (uint32_t(src[2]) << bs) | alpha;
    }
  }
  // Nothing waits for the server: a plain put copies the pixels into the
  // request, and a shared one reports its completion as an event (the last
  // put's, since the server handles them in order).
  for (size_t i = 0; i < rects.size() && !mLost; ++i) {
    const IRECT& r = rects[i];
    const int x = int(r.L), y = int(r.T);
    const unsigned rw = unsigned(r.W()), rh = unsigned(r.H());
    if (mShmOffered) XShmPutImage(mDisplay, mWindow, mGC, mImage, x, y, x, y, rw, rh, i + 1 == rects.size());
    else XPutImage(mDisplay, mWindow, mGC, mImage, x, y, x, y, rw, rh);
  }
  if (mLost) return;
  if (mShmOffered && !rects.empty()) {
    mShmBusy = true;
    mShmPutFailuresSeen = mErrors.shmPutFailures;
  }
  XFlush(mDisplay);
  mPendingRects.clear();
  mNeedsPresent = false;
}

bool X11EditorView::EnsureImage(int w, int h) {
  if (mImage && mImage->width == w && mImage->height == h) return true;
  FreeImage();
  mNeedsPresent = true;
  if (!mShmTried) {
    mShmTried = true;
    int firstEvent = 0, firstError = 0;
    mShmOffered = XShmQueryExtension(mDisplay) != 0 &&
                  XQueryExtension(mDisplay, "MIT-SHM", &mErrors.shmMajor, &firstEvent, &firstError);
    mShmCompletion = mShmOffered ? firstEvent + ShmCompletion : -1;
    if (mLost) return false;
  }
  if (mShmOffered) {
    mImage = XShmCreateImage(mDisplay, mVisual, unsigned(mDepth), ZPixmap, nullptr, &mShm, unsigned(w), unsigned(h));
    if (mImage && mImage->bits_per_pixel == 32) {
      mShm.shmid = shmget(IPC_PRIVATE, size_t(mImage->bytes_per_line) * size_t(h), IPC_CREAT | 0600);
      if (mShm.shmid >= 0) {
        mShm.shmaddr = mImage->data = static_cast<char*>(shmat(mShm.shmid, nullptr, 0));
        mShm.readOnly = 0;
        // The one wait for the server: whether it could attach our memory
        // (it cannot on a remote display).
        const unsigned long failed = mErrors.shmAttachFailures;
        const bool attached = mShm.shmaddr != reinterpret_cast<char*>(-1) && XShmAttach(mDisplay, &mShm);
        if (!mLost) XSync(mDisplay, 0);
        // Marked for removal now: it goes when both sides have detached.
        shmctl(mShm.shmid, IPC_RMID, nullptr);
        if (attached && !mLost && mErrors.shmAttachFailures == failed) return true;
        if (mShm.shmaddr != reinterpret_cast<char*>(-1)) shmdt(mShm.shmaddr);
      }
      mImage->data = nullptr;
    }
    if (mImage) XDestroyImage(mImage);
    mImage = nullptr;
    mShm = XShmSegmentInfo{};
    mShmOffered = false;  // this server cannot share memory with us
  }
  if (mLost) return false;
  mPixels.assign(size_t(w) * size_t(h), 0);
  mImage = XCreateImage(mDisplay, mVisual, unsigned(mDepth), ZPixmap, 0, reinterpret_cast<char*>(mPixels.data()),
                        unsigned(w), unsigned(h), 32, w * 4);
  return mImage != nullptr;
}

void X11EditorView::FreeImage() {
  if (!mImage) return;
  if (mShmOffered && mShm.shmaddr) {
    // Also waits for a put the server may still be reading. A server that
    // closed the connection detached the memory itself.
    if (Live()) {
      XShmDetach(mDisplay, &mShm);
      XSync(mDisplay, 0);
    }
    shmdt(mShm.shmaddr);
    mShm = XShmSegmentInfo{};
  }
  mShmBusy = false;
  mImage->data = nullptr;  // shared memory or mPixels: not Xlib's to free
  XDestroyImage(mImage);   // memory of this process only
  mImage = nullptr;
}

}  // namespace

IPlugView* MakeX11EditorView(IPlugVST3& plug) { return new X11EditorView(plug); }
