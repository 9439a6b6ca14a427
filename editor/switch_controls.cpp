#include "switch_controls.h"

#include <utility>

#include "igraphics.h"
#include "text_styles.h"

IBSwitchControlOV::IBSwitchControlOV(const IBitmap& bitmap, int paramIdx, bool draw, bool highlight, float x, float y)
    : ISwitchControlBase(IRECT(x, y, x + bitmap.FW(), y + bitmap.FH()), paramIdx, nullptr, 2),
      IBitmapBase(bitmap),
      mDraw(draw),
      mHighlight(highlight) {}

void IBSwitchControlOV::OnMouseDown(float, float, const IMouseMod&) {
  // The wrap is decided on the stepped value itself: the control's value is
  // clamped to 1 when set, so a value past the last state could no longer
  // be told from the last state afterwards.
  double v = GetValue() + (mNumStates >= 2 ? 1.0 / (mNumStates - 1) : 1.0);
  if (v > 1.001) v = 0.0;
  SetValue(v);
  mMouseDown = true;
  SetDirty(true, kNoValIdx);
}

void IBSwitchControlOV::Draw(IGraphics& g) {
  if (!mDraw) return;
  if (mHighlight && mMouseIsOver)
    g.FillRoundRect(kHoverColor, mRECT.GetCentredInside(mBitmap.FW(), mBitmap.FH()), 2.0f, &mBlend);
  DrawBitmap(g, *this);
}

IBPushControlOV::IBPushControlOV(float x, float y, const IBitmap& bitmap, int paramIdx)
    : IBSwitchControl(x, y, bitmap, paramIdx) {
  // A second click of a double click is no second press.
  mDblAsSingleClick = false;
}

void IBPushControlOV::OnMouseDown(float, float, const IMouseMod&) {
  mMouseDown = true;
  SetValue(1.0);
  SetDirty(true, kNoValIdx);
}

void IBPushControlOV::OnMouseUp(float, float, const IMouseMod&) {
  // The release of a double click's second click follows no press.
  if (!std::exchange(mMouseDown, false)) return;
  SetValue(0.0);
  SetDirty(true, kNoValIdx);
}
