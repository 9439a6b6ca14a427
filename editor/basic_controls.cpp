/*
 * Draws the passive controls. The meter crops its single-frame bitmap by its value instead of
 * scaling it. The text label sets itself dirty only when its text actually changes.
 */
#include "basic_controls.h"

#include <algorithm>
#include <cmath>

#include "igraphics.h"

IBBitmapControlOV::IBBitmapControlOV(int x, int y, const IBitmap& bitmap)
    : IControl(IRECT(float(x), float(y), x + bitmap.FW(), y + bitmap.FH())), IBitmapBase(bitmap) {}

void IBMeterControlOV::Draw(IGraphics& g) {
  // Centring keeps the meter at its bitmap's size, even when the control's rectangle is larger.
  const IRECT d = mRECT.GetCentredInside(mBitmap.FW(), mBitmap.FH());
  const float h = d.H();
  double v = GetValue();
  // A NaN or infinite value draws as 0: empty, or full when inverted.
  v = std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0;
  if (!mInverted) {
    if (v <= 0.0) return;
    // Example: h = 200 and v = 0.25 give o = 150, so only the bottom 50 points are drawn. The
    // source offset of 150 keeps those pixels where they belong.
    const float o = float(h * (1.0 - v));
    g.DrawBitmap(mBitmap, IRECT(d.L, d.T + o, d.R, d.B), 0.0f, o, &mBlend);
  } else {
    if (v >= 1.0) return;
    g.DrawBitmap(mBitmap, IRECT(d.L, d.T, d.R, d.B - float(h * v)), 0.0f, 0.0f, &mBlend);
  }
}

IVTextControlOV::IVTextControlOV(const IRECT& bounds, const char* str, const IText& text, const IColor& bg,
                                 bool setBoundsBasedOnStr)
    : ITextControl(bounds, str, text, bg, setBoundsBasedOnStr) {
  SetIgnoreMouse(true);
}

void IVTextControlOV::SetStr(const char* str) {
  // A null text is treated as empty.
  const char* s = str ? str : "";
  if (mStr == s) return;
  mStr = s;
  SetDirty(true, kNoValIdx);
}
