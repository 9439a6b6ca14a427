#include "editor_layout.h"

#include "corner_resizer.h"
#include "igraphics.h"
#include "quelmar5.h"

void AttachEditorCornerResizer(IGraphics& g, const IBitmap& bitmap, const IRECT& bounds) {
  g.AttachCornerResizer(new ISBCornerResizerControlOV(bitmap, -1, -1, kCmdGUIScaleFromEditor,
                                                      kCmdToggleGUIScale, bounds, 0.0f, 0.0f, false),
                        EUIResizerMode::Scale, false);
}

void LayoutEditorControls(Quelmar5&, IGraphics&, const EditorTextStyles&) {}
