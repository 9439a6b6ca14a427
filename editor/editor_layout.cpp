#include "editor_layout.h"

#include "igraphics.h"
#include "quelmar5.h"

namespace {
// The corner square drawn from its two-frame bitmap: frame 2 while hovered
// or resizing.
class BitmapCornerResizer : public ICornerResizerControl, public IBitmapBase {
 public:
  BitmapCornerResizer(const IRECT& bounds, const IBitmap& bitmap)
      : ICornerResizerControl(bounds, bitmap.IsValid() ? bitmap.W() : 16.0f), IBitmapBase(bitmap) {}
  void Draw(IGraphics& g) override {
    const bool active = mMouseIsOver || (GetUI() && GetUI()->GetResizingInProcess());
    g.DrawBitmap(mBitmap, mRECT, active ? 2 : 1, &mBlend);
  }
};
}  // namespace

void AttachEditorCornerResizer(IGraphics& g, const IBitmap& bitmap, const IRECT& bounds) {
  g.AttachCornerResizer(new BitmapCornerResizer(bounds, bitmap), EUIResizerMode::Scale, false);
}

void LayoutEditorControls(Quelmar5&, IGraphics&, const EditorTextStyles&) {}
