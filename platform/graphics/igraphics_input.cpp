// The graphics context's input: hit testing, mouse, keys, timer and tooltips.
#include "igraphics.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <utility>

#include "igraphics_internal.h"
#include "iparam.h"
#include "plugin_base.h"
#include "text_field.h"

using namespace igraphics_detail;

// --- input ---

IControl* IGraphics::HitTest(float x, float y) const {
  // The corner resizer is tested before any control, so it takes the press even where a control
  // overlaps the corner.
  if (mCornerResizer && !mCornerResizer->IsHidden() && !mCornerResizer->IsDisabled() && mCornerResizer->IsHit(x, y))
    return mCornerResizer.get();
  // Controls are searched from last to first, so the one drawn on top wins; hidden, disabled and
  // mouse-ignoring controls let the point fall through to those beneath.
  for (auto it = mControls.rbegin(); it != mControls.rend(); ++it) {
    const IControl* c = it->get();
    if (c->IsHidden() || c->IsDisabled() || c->GetIgnoreMouse()) continue;
    if (c->IsHit(x, y)) return it->get();
  }
  return nullptr;
}

void IGraphics::OnMouseDown(float xPx, float yPx, const IMouseMod& mod) {
  // Positions arrive in device pixels and are divided by mDrawScale into points; the overlays then
  // take the press in turn (message box, menus, text entry), so nothing behind an open one is hit.
  ReleaseCapture();  // a press whose release never came
  const float x = xPx / mDrawScale, y = yPx / mDrawScale;
  mLastX = x, mLastY = y;
  HideTooltip();
  if (mMsgBox) {
    MsgBoxMouseDown(x, y);
    return;
  }
  if (!mMenuPanels.empty()) {
    MenuMouseDown(x, y);
    return;
  }
  if (mTextEntry) {
    if (mTextEntry->rect.Contains(x, y)) {
      FieldClick(*mTextEntry, x);
      return;
    }
    // A press outside the field ends entry without committing, and it does not reach the control
    // under it.
    EndTextEntry(false);
    return;
  }
  mCapture = mGestureOwner = HitTest(x, y);
  if (!mCapture) return;
  mCapture->OnMouseDown(x, y, mod);
  // The control's press opened a menu: the press point is kept so a drag then release over an
  // entry can choose it.
  if (!mMenuPanels.empty()) {
    mMenuFromPress = true, mMenuDragged = false;
    mMenuPressX = x, mMenuPressY = y;
  }
}

void IGraphics::OnMouseUp(float xPx, float yPx, const IMouseMod& mod) {
  const float x = xPx / mDrawScale, y = yPx / mDrawScale;
  IControl* c = mCapture;
  // Capture is cleared before the control's OnMouseUp runs, so a ReleaseCapture reached from
  // inside it only ends gestures and does not release twice.
  mCapture = nullptr;
  // Press, drag to an entry, release there: the entry is chosen. A release
  // where the press was leaves the menu open for a click.
  if (std::exchange(mMenuFromPress, false) && mMenuDragged && !mMenuPanels.empty()) MenuMouseDown(x, y, false);
  if (c) {
    if (c == mCornerResizer.get() && mResizingInProcess) {
      mResizingInProcess = false;
      c->SetDirty(false);
    }
    c->OnMouseUp(x, y, mod);
  }
  // Every release closes the host parameter gestures opened during the press and drag.
  EndGestures();
}

void IGraphics::ReleaseCapture() {
  // mLastX and mLastY are points, so they are scaled back to pixels because OnMouseUp divides by
  // mDrawScale again.
  if (mCapture) OnMouseUp(mLastX * mDrawScale, mLastY * mDrawScale, IMouseMod());
  else EndGestures();
}

void IGraphics::AddToGesture(int paramIdx) {
  // A parameter already in the gesture is ignored, so the host gets one Begin per parameter,
  // matched by one End in EndGestures.
  if (std::find(mGestureParams.begin(), mGestureParams.end(), paramIdx) != mGestureParams.end()) return;
  mGestureParams.push_back(paramIdx);
  if (auto* api = dynamic_cast<IPlugAPIBase*>(&mDelegate)) api->BeginInformHostOfParamChange(paramIdx);
}

void IGraphics::EndGestures() {
  mGestureOwner = nullptr;
  // The list is emptied before the Ends are sent, so a call made while they are sent finds nothing
  // left to end.
  const std::vector<int> open = std::exchange(mGestureParams, {});
  if (auto* api = dynamic_cast<IPlugAPIBase*>(&mDelegate))
    for (int p : open) api->EndInformHostOfParamChange(p);
}

void IGraphics::OnMouseDrag(float xPx, float yPx, float dXPx, float dYPx, const IMouseMod& mod) {
  if (!mMenuPanels.empty()) {
    const float x = xPx / mDrawScale, y = yPx / mDrawScale;
    // Movement beyond 3 points on either axis counts as a drag: a press at (10,10) and a pointer
    // at (12,14) gives max(2,4) = 4 > 3.
    if (mMenuFromPress && std::max(std::fabs(x - mMenuPressX), std::fabs(y - mMenuPressY)) > 3.0f) mMenuDragged = true;
    MenuMouseMove(x, y);
    return;
  }
  if (!mCapture) return;
  if (mCapture == mCornerResizer.get() && mResizingInProcess) {
    // During a resize the raw pixel position goes to FinishResizeDrag, and mLastX and mLastY are
    // left as they were.
    FinishResizeDrag(xPx, yPx);
    return;
  }
  const float x = xPx / mDrawScale, y = yPx / mDrawScale;
  mLastX = x, mLastY = y;
  mCapture->OnMouseDrag(x, y, dXPx / mDrawScale, dYPx / mDrawScale, mod);
}

void IGraphics::FinishResizeDrag(float xPx, float yPx) {
  if (!std::isfinite(xPx) || !std::isfinite(yPx)) return;
  xPx = std::clamp(xPx, 1.0f, 65536.0f), yPx = std::clamp(yPx, 1.0f, 65536.0f);
  if (mResizerMode == EUIResizerMode::Scale) {
    // On the 0.01 grid: the scale the drag ends on is the one the plug-in's
    // scale parameter can hold, so reopening the editor gives the same size.
    const float s = std::min(std::max(xPx, 1.0f) / float(mWidth), std::max(yPx, 1.0f) / float(mHeight));
    Resize(mWidth, mHeight, std::round(s * 100.0f) / 100.0f);
  } else {
    // Otherwise the size in points changes and the scale stays: 900 px at scale 1.5 gives 600
    // points.
    Resize(int(std::lround(xPx / mDrawScale)), int(std::lround(yPx / mDrawScale)), mDrawScale);
  }
}

void IGraphics::OnMouseDblClick(float xPx, float yPx, const IMouseMod& mod) {
  const float x = xPx / mDrawScale, y = yPx / mDrawScale;
  // With an overlay open, a double click is handled as an ordinary press.
  if (mMsgBox || !mMenuPanels.empty() || mTextEntry) {
    OnMouseDown(xPx, yPx, mod);
    return;
  }
  ReleaseCapture();
  mCapture = mGestureOwner = HitTest(x, y);
  if (!mCapture) return;
  // Controls that ask for it get the double click as a second press.
  if (mCapture->GetMouseDblAsSingleClick()) mCapture->OnMouseDown(x, y, mod);
  else mCapture->OnMouseDblClick(x, y, mod);
}

void IGraphics::OnMouseMove(float xPx, float yPx, const IMouseMod& mod) {
  const float x = xPx / mDrawScale, y = yPx / mDrawScale;
  mLastX = x, mLastY = y;
  if (!mMenuPanels.empty()) {
    MenuMouseMove(x, y);
    return;
  }
  if (mMsgBox) {
    MsgBoxHover(x, y);
    return;
  }
  if (!mMouseOverEnabled) return;
  IControl* over = HitTest(x, y);
  // A new hover target restarts the tooltip delay, and the old control gets OnMouseOut before the
  // new one gets OnMouseOver.
  if (over != mMouseOver) {
    HideTooltip();
    mHoverMs = 0.0;
    if (mMouseOver) mMouseOver->OnMouseOut();
    mMouseOver = over;
  }
  if (over) over->OnMouseOver(x, y, mod);
}

void IGraphics::LeaveHover() {
  HideTooltip();
  mHoverMs = 0.0;
  // The pointer is over the menu or box now, not over the control: it must
  // not stay lit, nor show its tooltip once the overlay has gone. The next
  // move finds what lies under the pointer again.
  if (IControl* c = std::exchange(mMouseOver, nullptr)) c->OnMouseOut();
}

void IGraphics::OnMouseOut() {
  HideTooltip();
  // No button lies at (-1,-1), so the box's hover highlight is cleared.
  if (mMsgBox) MsgBoxHover(-1.0f, -1.0f);  // no button lies outside the editor
  if (mMouseOver) mMouseOver->OnMouseOut();
  mMouseOver = nullptr;
}

void IGraphics::OnMouseWheel(float xPx, float yPx, const IMouseMod& mod, float d) {
  const float x = xPx / mDrawScale, y = yPx / mDrawScale;
  if (!std::isfinite(d)) return;
  if (!mMenuPanels.empty()) {
    for (auto& p : mMenuPanels) {
      if (!p->rect.Contains(x, y)) continue;
      const float maxScroll = std::max(0.0f, p->contentH - p->rect.H());
      // With a contentH of 300 and a panel 200 high, scroll is kept between 0 and 100, and each
      // wheel step moves it by one item height.
      p->scroll = std::clamp(p->scroll - d * kMenuItemH, 0.0f, maxScroll);
      MarkDirty(p->rect);
    }
    return;
  }
  if (mMsgBox || mTextEntry) return;
  if (IControl* c = HitTest(x, y)) c->OnMouseWheel(x, y, mod, d);
}

bool IGraphics::OnDrop(const char* path, float xPx, float yPx) {
  // Drops are refused while a box or menu is open; false tells the caller nothing took the drop.
  if (!path || mMsgBox || !mMenuPanels.empty()) return false;
  IControl* c = HitTest(xPx / mDrawScale, yPx / mDrawScale);
  if (!c) return false;
  c->OnDrop(path);
  return true;
}

bool IGraphics::OnKeyDown(int key, const IMouseMod& mod) {
  if (mMsgBox) {
    // Modal as a menu is: no key reaches what lies behind the box.
    if (key == kVK_RETURN) AnswerMessageBox(mMsgBox->buttons.front().first);
    else if (key == kVK_ESCAPE) AnswerMessageBox(mMsgBox->buttons.back().first);
    else if (mMsgBox->field) FieldKey(*mMsgBox->field, key, mod);
    return true;
  }
  if (!mMenuPanels.empty()) {
    // An open menu is modal, as on every desktop: Escape closes it and no
    // other key reaches what lies behind it.
    if (key == kVK_ESCAPE) DismissMenu();
    return true;
  }
  // With no overlay, false lets the key go on to the host.
  if (!mTextEntry) return false;
  if (key == kVK_RETURN) EndTextEntry(true);
  else if (key == kVK_ESCAPE) EndTextEntry(false);
  else return FieldKey(*mTextEntry, key, mod);
  return true;
}

void IGraphics::OnTimer(double elapsedMs) {
  // Child processes are reaped and file and URL jobs are polled on every tick, before the tooltip
  // is considered.
  ReapChildren();
  PollFileJob();
  PollURLJobs();
  const bool canShow = mTooltipsEnabled && mMouseOver && *mMouseOver->GetTooltip() && !mCapture &&
                       mMenuPanels.empty() && !mMsgBox && !mTextEntry;
  if (!canShow) {
    HideTooltip();
    return;
  }
  mHoverMs += elapsedMs;
  // The tooltip appears once hover time reaches kTooltipDelayMs; comparing its text stops the same
  // tooltip being rebuilt on every tick.
  if (mHoverMs < kTooltipDelayMs || mShownTooltip == mMouseOver->GetTooltip()) return;
  HideTooltip();
  mShownTooltip = mMouseOver->GetTooltip();
  IText t = mMenuText;
  t.mSize = 12.0f;
  IRECT box(0, 0, 0, 0);
  const float w = MeasureText(t, mShownTooltip.c_str(), box) + 8.0f;
  float l = std::clamp(mLastX + 8.0f, 0.0f, std::max(0.0f, mWidth - w));
  float top = mLastY + 18.0f;
  // The box sits 8 points right of and 18 below the pointer; if its bottom would pass mHeight it
  // moves above: mLastY 290 with mHeight 300 gives top 308, 326 > 300, so top becomes 268.
  if (top + 18.0f > mHeight) top = std::max(0.0f, mLastY - 22.0f);
  mTooltipRect = IRECT(l, top, l + w, top + 18.0f);
  MarkDirty(mTooltipRect);
}

void IGraphics::HideTooltip() {
  if (mShownTooltip.empty()) return;
  mShownTooltip.clear();
  MarkDirty(mTooltipRect);
}

void IGraphics::DrawTooltip() {
  // The tooltip is skipped for regions it does not touch; ClipToRegion afterwards restores the
  // region's clip for the overlays drawn next.
  if (mShownTooltip.empty() || !InRegion(mTooltipRect)) return;
  ClipTo(mTooltipRect);
  FillRect(IColor(240, 250, 250, 220), mTooltipRect);
  DrawRect(IColor(255, 60, 60, 60), mTooltipRect);
  IText t(12.0f, COLOR_BLACK, mMenuText.mFont, EAlign::Center);
  DrawText(t, mShownTooltip.c_str(), mTooltipRect);
  ClipToRegion();
}
