#include "editor_layout.h"

#include "igraphics.h"
#include "quelmar5.h"

void AttachEditorCornerResizer(IGraphics& g, const IBitmap& bitmap, const IRECT& bounds) {
  const float size = bitmap.IsValid() ? bitmap.W() : 16.0f;
  g.AttachCornerResizer(new ICornerResizerControl(bounds, size), EUIResizerMode::Scale, false);
}

void LayoutEditorControls(Quelmar5&, IGraphics&, const EditorTextStyles&) {}
