// X queries the window tests share: the editor's window inside a host's,
// and what xkill does to a window's client. Needs the graphics layer's
// Xlib header on the include path.
#pragma once

#include "xlib.h"

namespace editor_x {

// The one child of a host's window: the editor's window (0 when there is
// none, or more than one).
inline Window EditorIn(Display* display, Window host) {
  Window root = 0, up = 0, *children = nullptr;
  unsigned n = 0;
  Window editor = 0;
  if (XQueryTree(display, host, &root, &up, &children, &n) && n == 1) editor = children[0];
  if (children) XFree(children);
  return editor;
}

// What xkill does: the server closes the connection of the client that
// made the window, asked from another connection.
inline void KillOwnerOf(Display* display, Window w) {
  XKillClient(display, w);
  XSync(display, 0);
}

}  // namespace editor_x
