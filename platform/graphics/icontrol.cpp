/*
 * Implements shared control behaviour and the stock controls: value storage, the path by which a
 * change reaches delegate, host and action function, mouse handling for switches, knobs and the
 * corner resizer, and bitmap frame choice. User changes go through SetValueFromUserInput or
 * SetDirty(true), which send the linked value; delegate changes use SetValueFromDelegate, which
 * only redraws. Until attached, GetParam and GetDelegate return null, so linked behaviour stays
 * off.
 */
#include "icontrol.h"

#include "igraphics.h"
#include "iparam.h"
#include "plugin_base.h"

IControl::IControl(const IRECT& bounds, int paramIdx, IActionFunction action)
    : mRECT(bounds), mTargetRECT(bounds), mParamIdx(paramIdx), mActionFunc(std::move(action)) {}

IEditorDelegate* IControl::GetDelegate() const { return mGraphics ? mGraphics->GetDelegate() : nullptr; }

const IParam* IControl::GetParam() const {
  IEditorDelegate* dlg = GetDelegate();
  return dlg && mParamIdx >= 0 ? dlg->GetParam(mParamIdx) : nullptr;
}

void IControl::SetValue(double value, int valIdx) {
  // Out-of-range indices and non-finite values are dropped; anything else is clamped into 0..1.
  if (valIdx < 0 || valIdx >= int(mValues.size()) || !std::isfinite(value)) return;
  mValues[valIdx] = std::clamp(value, 0.0, 1.0);
}

void IControl::SetDirty(bool triggerAction, int valIdx) {
  mDirty = true;
  if (mGraphics && mGraphics->mWindow) mGraphics->mWindow->RequestRedraw();
  if (!triggerAction) return;
  // A non-null delegate implies mGraphics is set, so the calls on it below need no check. Only
  // value 0 is sent whatever valIdx is; the action runs even for unlinked controls.
  if (IEditorDelegate* dlg = GetDelegate(); dlg && GetParam()) {
    // While the mouse holds this control its values join one host gesture
    // that the release ends; anything else is a gesture of its own.
    if (mGraphics->InGesture(this)) {
      mGraphics->AddToGesture(mParamIdx);
      dlg->SendParameterValueFromUI(mParamIdx, GetValue(0));
    } else {
      // Begin and end reach the host only when the delegate is a plug-in API base.
      auto* api = dynamic_cast<IPlugAPIBase*>(dlg);
      if (api) api->BeginInformHostOfParamChange(mParamIdx);
      dlg->SendParameterValueFromUI(mParamIdx, GetValue(0));
      if (api) api->EndInformHostOfParamChange(mParamIdx);
    }
  }
  if (mActionFunc) mActionFunc(this);
}

void IControl::SetValueFromDelegate(double value, int valIdx) {
  // SetDirty(false) sends nothing, so applying a delegate's value does not notify the host again.
  if (GetValue(std::max(valIdx, 0)) == value) return;
  SetValue(value, std::max(valIdx, 0));
  SetDirty(false);
}

void IControl::SetValueFromUserInput(double value, int valIdx) {
  const int idx = std::max(valIdx, 0);
  if (GetValue(idx) == value) return;
  SetValue(value, idx);
  SetDirty(true, idx);
}

void IControl::SetValueToDefault(int valIdx) {
  if (const IParam* p = GetParam()) {
    // A negative index writes value 0; SetValue clamps the default into 0..1.
    SetValue(p->GetDefault(true), std::max(valIdx, 0));
    SetDirty(true, valIdx);
  }
}

void IControl::PromptUserInput(int valIdx) {
  if (mGraphics && GetParam() && !mPromptIsDisabled) mGraphics->PromptUserInput(*this, mRECT, valIdx);
}

void IControl::OnMouseDblClick(float x, float y, const IMouseMod& mod) {
  if (mDblAsSingleClick) OnMouseDown(x, y, mod);
}

void IControl::OnMouseOver(float, float, const IMouseMod&) {
  const bool was = mMouseIsOver;
  mMouseIsOver = true;
  if (!was) SetDirty(false);
}

void IControl::OnMouseOut() {
  const bool was = mMouseIsOver;
  mMouseIsOver = false;
  if (was) SetDirty(false);
}

void IControl::OnPopupMenuSelection(IPopupMenu* menu, int valIdx) {
  const IParam* p = GetParam();
  if (!menu || !p) return;
  const int chosen = menu->GetChosenItemIdx();
  if (chosen < 0) return;
  // The item index counts plain steps from the minimum: minimum 1 and item 2 give plain 3,
  // normalised before it is applied.
  SetValueFromUserInput(p->ToNormalized(p->GetMin() + chosen), valIdx);
}

void IControl::OnTextEntryCompletion(const char* str, int valIdx) {
  const IParam* p = GetParam();
  if (!p || !str) return;
  // A text that is no usable number changes nothing.
  const double v = p->StringToValue(str);
  if (std::isfinite(v)) SetValueFromUserInput(p->ToNormalized(v), valIdx);
}

void IControl::Hide(bool hide) {
  if (mHide == hide) return;
  mHide = hide;
  mDirty = true;
  // Marks the area instead of calling SetDirty, so hiding repaints without sending the value or
  // running the action.
  if (mGraphics) mGraphics->MarkDirty(mRECT);
}

void IControl::SetDisabled(bool disable) {
  mDisabled = disable;
  mBlend.mWeight = disable ? 0.25f : 1.0f;
  SetDirty(false);
}

// --- IBitmapBase ---

int IBitmapBase::FrameForValue(double value) const {
  const int n = mBitmap.N();
  // Five frames with v 0.6 give 1 + floor(0.5 + 2.4) = 3. Clamping v to -1..2 keeps the int
  // conversion in range; a non-finite value picks frame 1.
  if (n <= 1) return 1;
  const double v = std::isfinite(value) ? value : 0.0;
  const double f = 1.0 + std::floor(0.5 + std::clamp(v, -1.0, 2.0) * (n - 1));
  return std::clamp(int(f), 1, n);
}

void IBitmapBase::RescaleBitmap(IGraphics& g) { mBitmap = g.GetScaledBitmap(mBitmap); }

void IBitmapBase::DrawBitmap(IGraphics& g, const IControl& c) const {
  const IRECT r = c.GetRECT().GetCentredInside(mBitmap.FW(), mBitmap.FH());
  g.DrawBitmap(mBitmap, r, FrameForValue(c.GetValue()), c.GetBlend());
}

// --- ITextControl ---

ITextControl::ITextControl(const IRECT& bounds, const char* str, const IText& text, const IColor& bg,
                           bool setBoundsBasedOnStr)
    : IControl(bounds), mStr(str ? str : ""), mBGColor(bg) {
  mText = text;
}

void ITextControl::SetStr(const char* str) {
  mStr = str ? str : "";
  SetDirty(false);
}

IRECT ITextControl::GetDrawnRECT() const {
  // A quarter of the text size on each side, e.g. 3 points for size 12.
  const float m = mText.mSize * 0.25f;
  return IRECT(mRECT.L - m, mRECT.T - m, mRECT.R + m, mRECT.B + m);
}

void ITextControl::Draw(IGraphics& g) {
  if (mBGColor.A) g.FillRect(mBGColor, mRECT, &mBlend);
  if (!mStr.empty()) g.DrawText(mText, mStr.c_str(), mRECT, &mBlend);
}

// --- ISwitchControlBase ---

ISwitchControlBase::ISwitchControlBase(const IRECT& bounds, int paramIdx, IActionFunction action, int numStates)
    : IControl(bounds, paramIdx, std::move(action)), mNumStates(std::max(numStates, 1)) {
  // The second click of a double click steps the switch once more.
  mDblAsSingleClick = true;
}

void ISwitchControlBase::OnAttached() {
  if (const IParam* p = GetParam()) {
    // Range over step plus one, e.g. range 3 with step 1 gives 4; the 1e-9 floor avoids dividing
    // by zero, and double parameters or counts of 1000 or more keep the constructor's count.
    const int n = int(std::lround(p->GetRange() / std::max(p->GetStep(), 1e-9))) + 1;
    if (p->Type() != IParam::kTypeDouble && n >= 1 && n < 1000) mNumStates = n;
  }
}

void ISwitchControlBase::OnMouseDown(float, float, const IMouseMod&) {
  // With 3 states the value goes 0, 0.5, 1, then 1.5 wraps to 0; the 0.001 slack lets a sum
  // rounding just above 1 still count as the last state.
  double v = GetValue() + (mNumStates >= 2 ? 1.0 / (mNumStates - 1) : 1.0);
  if (v > 1.001) v = 0.0;
  SetValue(v);
  mMouseDown = true;
  SetDirty(true);
}

void ISwitchControlBase::OnMouseUp(float, float, const IMouseMod&) {
  mMouseDown = false;
  SetDirty(false);
}

// --- IBSwitchControl ---

IBSwitchControl::IBSwitchControl(float x, float y, const IBitmap& bitmap, int paramIdx)
    : ISwitchControlBase(IRECT(x, y, x + bitmap.FW(), y + bitmap.FH()), paramIdx, nullptr, bitmap.N()),
      IBitmapBase(bitmap) {}

// --- IKnobControlBase ---

IKnobControlBase::IKnobControlBase(const IRECT& bounds, int paramIdx, IActionFunction action, EDirection direction,
                                   double gearing)
    : IControl(bounds, paramIdx, std::move(action)), mDirection(direction), mGearing(gearing) {}

void IKnobControlBase::OnMouseDown(float, float, const IMouseMod&) {
  mMouseDown = true;
  // Dragging accumulates from this start value rather than from GetValue.
  mMouseDragValue = GetValue();
  if (mHideCursorOnDrag && GetUI()) GetUI()->HideMouseCursor(true, true);
}

void IKnobControlBase::OnMouseUp(float, float, const IMouseMod&) {
  mMouseDown = false;
  if (mHideCursorOnDrag && GetUI()) GetUI()->HideMouseCursor(false, true);
  SetDirty(false);
}

void IKnobControlBase::OnMouseDrag(float, float, float dX, float dY, const IMouseMod& mod) {
  const double g = mod.S ? mGearing * 10.0 : mGearing;
  const IRECT& r = mTargetRECT;
  // T - B is opposite in sign to R - L, so dY counts the other way from dX: with T - B = -100 and
  // gearing 4, dY -40 gives +0.1. Shift makes the gearing ten times finer.
  const double span = mDirection == kVertical ? double(r.T - r.B) : double(r.R - r.L);
  if (span == 0.0 || g == 0.0) return;
  mMouseDragValue = std::clamp(mMouseDragValue + (mDirection == kVertical ? dY : dX) / span / g, 0.0, 1.0);
  SetValue(mMouseDragValue);
  SetDirty(true);
}

void IKnobControlBase::OnMouseWheel(float, float, const IMouseMod& mod, float d) {
  // Control moves 0.1 per wheel unit, Shift 0.001, otherwise 0.01; SetValue clamps the result.
  const double k = mod.C ? 0.1 : mod.S ? 0.001 : 0.01;
  SetValue(GetValue() + d * k);
  SetDirty(true);
}

// --- ICornerResizerControl ---

ICornerResizerControl::ICornerResizerControl(const IRECT& graphicsBounds, float size, const IColor& color,
                                             const IColor& mouseOverColor, const IColor& dragColor)
    : IControl(IRECT(graphicsBounds.R - size, graphicsBounds.B - size, graphicsBounds.R, graphicsBounds.B)),
      mSize(size), mColor(color), mMouseOverColor(mouseOverColor), mDragColor(dragColor) {}

void ICornerResizerControl::OnMouseDown(float, float, const IMouseMod&) {
  if (GetUI()) GetUI()->SetResizingInProcess(true);
}

void ICornerResizerControl::OnMouseOver(float x, float y, const IMouseMod& mod) { IControl::OnMouseOver(x, y, mod); }
void ICornerResizerControl::OnMouseOut() { IControl::OnMouseOut(); }

void ICornerResizerControl::OnResize() {
  if (!GetUI()) return;
  const float w = float(GetUI()->Width()), h = float(GetUI()->Height());
  // Re-anchors the square to the bottom-right corner of the current editor size.
  SetTargetAndDrawRECTs(IRECT(w - mSize, h - mSize, w, h));
}

void ICornerResizerControl::Draw(IGraphics& g) {
  const bool active = GetUI() && GetUI()->GetResizingInProcess();
  // During a resize the drag colour wins over the hover colour.
  g.FillRect(active ? mDragColor : mMouseIsOver ? mMouseOverColor : mColor, mRECT, &mBlend);
}
