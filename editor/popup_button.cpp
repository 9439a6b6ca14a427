#include "popup_button.h"

#include <cmath>

#include "igraphics.h"
#include "iparam.h"

IBPopupMenuOV::IBPopupMenuOV(int x, int y, int paramIdx, const IBitmap& bitmap, bool wheel, IActionFunction action,
                             bool hidden, bool hoverFrames)
    : IControl(IRECT(float(x), float(y), x + bitmap.FW(), y + bitmap.FH()), paramIdx, std::move(action)),
      IBitmapBase(bitmap),
      mWheel(wheel),
      mHidden(hidden),
      mHoverFrames(hoverFrames) {
  mPromptIsDisabled = false;
  mDblAsSingleClick = true;
}

void IBPopupMenuOV::OnMouseDown(float, float, const IMouseMod&) { PromptUserInput(0); }

void IBPopupMenuOV::OnMouseWheel(float, float, const IMouseMod&, float d) {
  const IParam* p = GetParam();
  if (!mWheel || !p || !std::isfinite(d)) return;
  // A positive delta selects the previous entry; a delta below one step
  // keeps the entry.
  const double i = std::trunc(p->Value()) - std::trunc(double(d));
  const double r = p->GetRange();
  // A one-entry list has no range to divide by: it stays on its entry.
  const double value = r > 0.0 ? std::clamp(i / r, 0.0, 1.0) : 0.0;
  SetValue(value, 0);
  SetDirty(true, kNoValIdx);
}

void IBPopupMenuOV::Draw(IGraphics& g) {
  if (mHidden) return;
  if (!mHoverFrames) {
    DrawBitmap(g, *this);
    return;
  }
  g.DrawBitmap(mBitmap, mRECT.GetCentredInside(mBitmap.FW(), mBitmap.FH()), mMouseIsOver ? 2 : 1, &mBlend);
}
