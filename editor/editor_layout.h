// The editor's layout steps that follow its creation: the corner resizer
// and the controls of the three pages.
#pragma once

#include "ibitmap.h"
#include "igraphics_types.h"
#include "text_styles.h"

class IGraphics;
class Quelmar5;

// Attaches the corner resizer (scale mode, no re-layout) drawn from the
// two-frame bitmap, over the editor's bounds.
void AttachEditorCornerResizer(IGraphics& g, const IBitmap& bitmap, const IRECT& bounds);

// Creates and attaches the editor's controls and records their indices in
// the plug-in.
void LayoutEditorControls(Quelmar5& plug, IGraphics& g, const EditorTextStyles& styles);
