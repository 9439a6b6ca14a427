// The editor's window for VST3 hosts on Linux: an IPlugView of the
// "X11EmbedWindowID" platform type. attached() opens the editor (the
// delegate's OnUIOpen) in a child window of the host's window, removed()
// closes it (OnUIClose). X events arrive through the host's run loop event
// handler for the display connection, drawing and tooltips through its
// timer; while attached the plug-in's idle timer runs on the frame's run
// loop. Size changes go to the host through IPlugFrame::resizeView.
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
