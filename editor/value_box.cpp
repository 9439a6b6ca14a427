/*
 * Implements the numeric value box on IKnobControlBase. A press stores the current normalised
 * value as the drag accumulator and hides the pointer. Each drag adds to that accumulator and, for
 * stepped parameters, snaps the result before SetValue. The wheel adds a fixed fraction per unit,
 * or one whole step for stepped parameters. Draw shows DisplayText, at half alpha while disabled.
 */
#include "value_box.h"

#include <cmath>

#include "igraphics.h"
#include "iparam.h"

IVParameterControlOV::IVParameterControlOV(const IRECT& bounds, int paramIdx, const IText& text, int direction,
                                           bool promptDisabled, double gearing, bool showLabel)
    : IKnobControlBase(bounds, paramIdx, nullptr, direction == 1 ? kHorizontal : kVertical, gearing),
      mShowLabel(showLabel) {
  mText = text;
  mHideCursorOnDrag = true;
  mPromptIsDisabled = promptDisabled;
  mDblAsSingleClick = false;
}

void IVParameterControlOV::OnMouseDown(float x, float y, const IMouseMod& mod) {
  mMouseDown = true;
  mMouseDragValue = GetValue();
  if (mHideCursorOnDrag && GetUI()) GetUI()->HideMouseCursor(true, true);
  // Control-click resets to the default here, and the drag handler returns early on Control so
  // that the reset is not overwritten.
  if (mod.C) SetValueToDefault(GetValIdxForPos(x, y));
}

void IVParameterControlOV::OnMouseUp(float, float, const IMouseMod&) {
  mMouseDown = false;
  if (mHideCursorOnDrag && GetUI()) GetUI()->HideMouseCursor(false, true);
  SetDirty(false);
}

void IVParameterControlOV::OnMouseDrag(float, float, float dX, float dY, const IMouseMod& mod) {
  if (mod.C) return;
  const double g = mod.S ? mGearing * 10.0 : mGearing;
  const IRECT& r = mTargetRECT;
  // T - B is negative, so dragging upward (negative dY) raises the value. For example, with a
  // 20-pixel-high box and gearing 16, 320 pixels upward move the value from 0 to 1.
  const double span = mDirection == kVertical ? double(r.T - r.B) : double(r.R - r.L);
  const double d = mDirection == kVertical ? dY : dX;
  // A zero-sized box, zero gearing or a non-finite delta would produce a non-finite value, so the
  // event is ignored.
  if (span == 0.0 || g == 0.0 || !std::isfinite(d)) return;
  // Accumulated unsnapped, so reversing at either end acts at once.
  mMouseDragValue = std::clamp(mMouseDragValue + d / span / g, 0.0, 1.0);
  double value = mMouseDragValue;
  if (const IParam* p = GetParam(); p && p->GetStepped() && p->GetStep() > 0.0 && p->GetRange() > 0.0) {
    // The remainder is dropped (values move toward zero). The drag value is
    // a sum of fractions, so a value a hair below a step counts as on it.
    const double s = p->GetStep();
    const double q = (mMouseDragValue * p->GetRange() + p->GetMin()) / s;
    // For example, with step 1, min 0, range 10 and a drag value of 0.37, q is 3.7, which
    // truncates to 3, giving 0.3. A q of 2.9999999999 becomes 3 through the 1e-9 nudge.
    const double v = std::trunc(q + std::copysign(1e-9, q)) * s;
    value = (v - p->GetMin()) / p->GetRange();
  }
  SetValue(value, 0);
  SetDirty(true, kNoValIdx);
}

void IVParameterControlOV::OnMouseDblClick(float x, float y, const IMouseMod&) {
  if (mPromptIsDisabled || !GetUI() || !GetParam()) return;
  GetUI()->PromptUserInput(*this, mRECT, std::max(GetValIdxForPos(x, y), 0));
}

void IVParameterControlOV::OnMouseWheel(float, float, const IMouseMod& mod, float d) {
  if (!std::isfinite(d)) return;
  const double k = mod.C ? 0.1 : mod.S ? 0.001 : 0.01;
  const double current = GetValue();
  double value = current + d * k;
  if (const IParam* p = GetParam(); p && p->GetStepped() && p->GetStep() > 0.0 && d != 0.0 && p->GetRange() > 0.0) {
    // One step per wheel event, whatever the delta.
    const double s = p->GetStep();
    // Moves back to the plain value and adds one step in the wheel's direction. For example, with
    // min 0, range 10, step 0.5 and value 0.4, the result is 4 + 0.5 = 4.5, normalised to 0.45.
    double v = current * p->GetRange() + p->GetMin() + (d > 0 ? s : -s);
    v = std::clamp(v, p->GetMin(), p->GetMax());
    v = std::round(v * 1000.0) / 1000.0;
    value = (v - p->GetMin()) / p->GetRange();
  }
  SetValue(value, 0);
  SetDirty(true, kNoValIdx);
}

std::string IVParameterControlOV::DisplayText() const {
  const IParam* p = GetParam();
  if (!p) return {};
  std::string text;
  p->GetDisplay(p->Value(), false, text, true);
  const char* label = p->GetLabel();
  if (mShowLabel && label && *label) text += std::string(" ") + label;
  return text;
}

void IVParameterControlOV::Draw(IGraphics& g) {
  if (!GetParam()) return;
  IText style = mText;
  if (IsDisabled()) style.mFGColor.A /= 2;
  g.DrawText(style, DisplayText().c_str(), mRECT, nullptr);
}
