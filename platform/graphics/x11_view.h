// The editor's window for VST3 hosts on Linux: an IPlugView of the
// "X11EmbedWindowID" platform type. attached() opens the editor (the
// delegate's OnUIOpen) in a child window of the host's window, removed()
// closes it (OnUIClose). X events arrive through the host's run loop event
// handler for the display connection, drawing and tooltips through its
// timer; while attached the plug-in's idle timer runs on the frame's run
// loop. Size changes go to the host through IPlugFrame::resizeView.
//
// Keys: the editor takes the keyboard only while a text field, a menu or a
// message box is open (IGraphics::WantsKeyboard); other keys stay the
// host's. Then a key's keysym (as the layout and its levels give it,
// AltGr's included) types the character libxkbcommon maps it to, in any
// script; the keypad's keys with NumLock on type what the layout writes
// (its decimal key a point or a comma). Dead keys and Compose sequences
// compose as the compose table of the locale that LC_ALL, LC_CTYPE or LANG
// names (key_compose.h): a key inside a sequence is the editor's, a
// sequence that ends with no match types nothing, and a click or a change
// of what is open drops a half sequence. A key held with Ctrl, Alt or
// Super is a command: it types nothing and goes back to the host when the
// open text field does not use it, and so do keys that name no character
// (function keys). The table is loaded at the first key the editor gets
// and freed when the editor closes. Hosts that deliver keys through
// onKeyDown give a UTF-16 unit; a key without one types its character when
// its virtual key code names one (space, the keypad's digits, operators
// and decimal point).
//
// All calls come from the host's UI thread. The view must be released
// before the plug-in it belongs to.
#pragma once

namespace Steinberg {
class IPlugView;
}
class IPlugVST3;

// A new view with one reference (the host releases it).
Steinberg::IPlugView* MakeX11EditorView(IPlugVST3& plug);
