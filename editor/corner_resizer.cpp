/*
 * Picks the editor's resizer mode on each press, then lets the base class carry out the drag.
 * Which commands were set fixes mMode once, in the constructor. Later, a rescale sends the command
 * of the current mode, and a double click sends that mode's double-click command instead of
 * starting a drag. With mMode -1 the control never touches the mode and sends nothing.
 */
#include "corner_resizer.h"

#include "editor_commands.h"
#include "igraphics.h"

namespace {
constexpr float kFallbackSide = 16.0f;  // points, when the bitmap is missing

// Example: (-1, -1, 5, 6) has no Size commands and both Scale commands, so it gives 2. A pair with
// only one command set gives -1.
int ModeOf(int a, int b, int c, int d) {
  const bool sizeSet = a != kNoCommand && b != kNoCommand;
  const bool scaleSet = c != kNoCommand && d != kNoCommand;
  const bool sizeNone = a == kNoCommand && b == kNoCommand;
  const bool scaleNone = c == kNoCommand && d == kNoCommand;
  if (sizeSet && scaleSet) return 0;
  if (sizeSet && scaleNone) return 1;
  if (sizeNone && scaleSet) return 2;
  return -1;
}
}  // namespace

ISBCornerResizerControlOV::ISBCornerResizerControlOV(const IBitmap& bitmap, int sizeCmd, int sizeDblCmd, int scaleCmd,
                                                     int scaleDblCmd, const IRECT& graphicsBounds, float xOffset,
                                                     float yOffset, bool invert)
    : ICornerResizerControl(graphicsBounds, bitmap.IsValid() ? bitmap.W() : kFallbackSide),
      IBitmapBase(bitmap),
      mSizeCmd(sizeCmd),
      mSizeDblCmd(sizeDblCmd),
      mScaleCmd(scaleCmd),
      mScaleDblCmd(scaleDblCmd),
      mXOffset(xOffset),
      mYOffset(yOffset),
      mInvert(invert),
      mMode(ModeOf(sizeCmd, sizeDblCmd, scaleCmd, scaleDblCmd)) {}

bool ISBCornerResizerControlOV::ChooseResizerMode(const IMouseMod& mod) {
  IGraphics* g = GetUI();
  if (!g || mMode == -1) return false;
  // In mode 0, the Control modifier selects Scale and no modifier selects Size. Mode 1 always
  // selects Size and mode 2 always selects Scale; invert then swaps the result.
  bool size = mMode == 0 ? !mod.C : mMode == 1;
  if (mInvert) size = !size;
  g->SetResizerMode(size ? EUIResizerMode::Size : EUIResizerMode::Scale);
  return true;
}

void ISBCornerResizerControlOV::OnMouseDown(float x, float y, const IMouseMod& mod) {
  // The mode must be set before the base press, so that the drag that follows uses it.
  ChooseResizerMode(mod);
  ICornerResizerControl::OnMouseDown(x, y, mod);
}

void ISBCornerResizerControlOV::OnMouseDblClick(float, float, const IMouseMod& mod) {
  if (!ChooseResizerMode(mod)) return;
  // Reads back the mode that ChooseResizerMode just set, so the double-click command matches the
  // selected mode.
  SendEditorCommand(*this, GetUI()->GetResizerMode() == EUIResizerMode::Size ? mSizeDblCmd : mScaleDblCmd);
}

void ISBCornerResizerControlOV::OnRescale() {
  IGraphics* g = GetUI();
  if (!g || mMode == -1) return;
  // The mode here is the one the last press chose, so a rescale reports under the mode that drove
  // the drag.
  SendEditorCommand(*this, g->GetResizerMode() == EUIResizerMode::Size ? mSizeCmd : mScaleCmd);
}

void ISBCornerResizerControlOV::OnResize() { ICornerResizerControl::OnResize(); }

void ISBCornerResizerControlOV::Draw(IGraphics& g) {
  const bool active = mMouseIsOver || g.GetResizingInProcess();
  // Frame 2 is shown while the pointer hovers or a resize runs, and frame 1 otherwise.
  g.DrawBitmap(mBitmap, mRECT.GetTranslated(mXOffset, mYOffset), active ? 2 : 1, &mBlend);
}
