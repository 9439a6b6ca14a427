// Xlib for the window back end and its tests, with the names Xlib defines
// as macros or typedefs that collide with the SDK and this layer undone:
// Xlib's "Font" is known as XlibFont here. The synthetic-input extension's
// declarations and the keyboard extension's (lock state) come along for tests; the shared-memory extension's for
// presenting.
#pragma once

#define Font XlibFont
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#undef Font
#undef None
#undef Bool
#undef Status
#undef Always
