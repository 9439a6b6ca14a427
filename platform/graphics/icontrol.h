// Controls of the graphics layer. A control is a rectangle in design points
// attached to one IGraphics, which owns it. It may be linked to one
// parameter of the editor delegate (its value is then that parameter's
// normalised value), be hidden (neither drawn nor hit), disabled (drawn with
// blend 0.25, not hit) or ignore the mouse (not hit; events reach what lies
// below). Everything here runs on the main thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ibitmap.h"
#include "igraphics_types.h"

class IGraphics;
class IEditorDelegate;
class IParam;
class IPopupMenu;
class IControl;

using IActionFunction = std::function<void(IControl*)>;

class IControl {
 public:
  explicit IControl(const IRECT& bounds, int paramIdx = kNoParameter, IActionFunction action = nullptr);
  virtual ~IControl() = default;
  IControl(const IControl&) = delete;
  IControl& operator=(const IControl&) = delete;

  // --- events, in design points (defaults do nothing unless stated) ---
  virtual void OnMouseDown(float x, float y, const IMouseMod& mod) {}
  virtual void OnMouseUp(float x, float y, const IMouseMod& mod) {}
  virtual void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod) {}
  // Default: a second OnMouseDown when the control takes double clicks as
  // single clicks, else nothing.
  virtual void OnMouseDblClick(float x, float y, const IMouseMod& mod);
  virtual void OnMouseWheel(float x, float y, const IMouseMod& mod, float d) {}
  // Default: remember the hover state and redraw.
  virtual void OnMouseOver(float x, float y, const IMouseMod& mod);
  virtual void OnMouseOut();
  virtual void OnDrop(const char* path) {}
  // Answer of a menu opened for this control; null when dismissed. Default:
  // for a linked parameter the chosen item's index becomes its plain value.
  virtual void OnPopupMenuSelection(IPopupMenu* menu, int valIdx);
  // Text committed in the layer's text entry. Default: parsed by the linked
  // parameter and applied.
  virtual void OnTextEntryCompletion(const char* str, int valIdx);
  virtual void OnAttached() {}
  virtual void OnRescale() {}
  virtual void OnResize() {}
  virtual bool IsHit(float x, float y) const { return mTargetRECT.Contains(x, y); }
  virtual void Draw(IGraphics& g) = 0;

  // --- value (normalised 0..1 for linked controls) ---
  double GetValue(int valIdx = 0) const { return valIdx >= 0 && valIdx < int(mValues.size()) ? mValues[valIdx] : 0.0; }
  void SetValue(double value, int valIdx = 0);
  int NVals() const { return int(mValues.size()); }
  // Marks the control for redrawing; with triggerAction the linked
  // parameter's value goes to the delegate (host informed, plug-in called)
  // and the action function runs.
  virtual void SetDirty(bool triggerAction = true, int valIdx = kNoValIdx);
  void SetClean() { mDirty = false; }
  bool IsDirty() const { return mDirty; }
  // A parameter changed elsewhere: take its value and redraw, send nothing.
  virtual void SetValueFromDelegate(double value, int valIdx = 0);
  // Sets and sends the value when it differs from the current one.
  virtual void SetValueFromUserInput(double value, int valIdx = 0);
  void SetValueToDefault(int valIdx = kNoValIdx);
  // Opens the layer's value entry for the linked parameter (a menu of its
  // display texts for lists, else a text field), unless prompting is off.
  void PromptUserInput(int valIdx = 0);
  int GetValIdxForPos(float x, float y) const { return mValues.size() > 1 ? -1 : 0; }

  // --- state ---
  virtual void Hide(bool hide);
  bool IsHidden() const { return mHide; }
  virtual void SetDisabled(bool disable);
  bool IsDisabled() const { return mDisabled; }
  void SetIgnoreMouse(bool ignore) { mIgnoreMouse = ignore; }
  bool GetIgnoreMouse() const { return mIgnoreMouse; }
  void SetMouseDblAsSingleClick(bool on) { mDblAsSingleClick = on; }
  bool GetMouseDblAsSingleClick() const { return mDblAsSingleClick; }
  bool GetMouseIsOver() const { return mMouseIsOver; }
  void SetPromptDisabled(bool off) { mPromptIsDisabled = off; }

  const IRECT& GetRECT() const { return mRECT; }
  // The area Draw may paint, which a redraw must cover: the rectangle, or
  // more where the control's drawing reaches past it.
  virtual IRECT GetDrawnRECT() const { return mRECT; }
  const IRECT& GetTargetRECT() const { return mTargetRECT; }
  void SetRECT(const IRECT& r) { mRECT = r; }
  void SetTargetRECT(const IRECT& r) { mTargetRECT = r; }
  void SetTargetAndDrawRECTs(const IRECT& r) { mRECT = mTargetRECT = r; }

  int GetTag() const { return mTag; }
  int GetParamIdx() const { return mParamIdx; }
  // The linked parameter, or null (no parameter, or not attached).
  const IParam* GetParam() const;
  const char* GetGroup() const { return mGroup.c_str(); }
  void SetTooltip(const char* text) { mTooltip = text ? text : ""; }
  const char* GetTooltip() const { return mTooltip.c_str(); }
  const IText& GetText() const { return mText; }
  void SetText(const IText& t) { mText = t; }
  const IBlend* GetBlend() const { return &mBlend; }
  void SetActionFunction(IActionFunction f) { mActionFunc = std::move(f); }

  IGraphics* GetUI() const { return mGraphics; }
  IEditorDelegate* GetDelegate() const;

 protected:
  IRECT mRECT, mTargetRECT;
  IText mText;
  IBlend mBlend;
  bool mMouseIsOver = false;
  bool mPromptIsDisabled = true;
  bool mDblAsSingleClick = false;

 private:
  friend class IGraphics;
  IGraphics* mGraphics = nullptr;
  int mTag = kNoTag;
  std::string mGroup;
  int mParamIdx = kNoParameter;
  std::vector<double> mValues{0.0};
  IActionFunction mActionFunc;
  std::string mTooltip;
  bool mDirty = true;
  bool mHide = false;
  bool mDisabled = false;
  bool mIgnoreMouse = false;
};

// Holds a bitmap for a control and draws its frames.
class IBitmapBase {
 public:
  explicit IBitmapBase(const IBitmap& bitmap) : mBitmap(bitmap) {}
  const IBitmap& GetBitmap() const { return mBitmap; }
  // Frame 1..N chosen by the control's value: clamp(1 + int(0.5 + v(N-1)), 1, N);
  // frame 1 for a one-frame bitmap. Drawn in a one-frame rectangle centred
  // in the control's rectangle with the control's blend.
  void DrawBitmap(IGraphics& g, const IControl& c) const;
  int FrameForValue(double value) const;
  // The control rectangle of one frame at (x, y).
  IRECT FrameRECT(float x, float y) const { return {x, y, x + mBitmap.FW(), y + mBitmap.FH()}; }
  // Takes the same resource at g's current draw scale; the graphics layer
  // calls it for every control on every rescale, so a rescaled editor draws
  // the pixels of one opened at that scale.
  void RescaleBitmap(IGraphics& g);

 protected:
  IBitmap mBitmap;
};

// A control holding a text, its style and a background colour.
class ITextControl : public IControl {
 public:
  ITextControl(const IRECT& bounds, const char* str = "", const IText& text = DefaultText(),
               const IColor& bg = COLOR_TRANSPARENT, bool setBoundsBasedOnStr = false);
  virtual void SetStr(const char* str);
  void ClearStr() { SetStr(""); }
  // Glyphs may reach past the box (a right-aligned "f", a descender).
  IRECT GetDrawnRECT() const override;
  const char* GetStr() const { return mStr.c_str(); }
  void Draw(IGraphics& g) override;

 protected:
  std::string mStr;
  IColor mBGColor;
};

// A control stepping through a fixed number of states.
class ISwitchControlBase : public IControl {
 public:
  ISwitchControlBase(const IRECT& bounds, int paramIdx = kNoParameter, IActionFunction action = nullptr,
                     int numStates = 2);
  // Takes the number of states from the linked parameter's range.
  void OnAttached() override;
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseUp(float x, float y, const IMouseMod& mod) override;
  int NumStates() const { return mNumStates; }

 protected:
  int mNumStates;
  bool mMouseDown = false;
};

// A two-or-more-state switch drawn from a bitmap, one frame per state.
class IBSwitchControl : public ISwitchControlBase, public IBitmapBase {
 public:
  IBSwitchControl(float x, float y, const IBitmap& bitmap, int paramIdx = kNoParameter);
  void Draw(IGraphics& g) override { DrawBitmap(g, *this); }
};

// A control changed by dragging (vertical or horizontal) with a gearing.
class IKnobControlBase : public IControl {
 public:
  enum EDirection { kVertical = 0, kHorizontal = 1 };
  IKnobControlBase(const IRECT& bounds, int paramIdx = kNoParameter, IActionFunction action = nullptr,
                   EDirection direction = kVertical, double gearing = 4.0);
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseUp(float x, float y, const IMouseMod& mod) override;
  void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod) override;
  void OnMouseWheel(float x, float y, const IMouseMod& mod, float d) override;

 protected:
  bool mHideCursorOnDrag = true;
  EDirection mDirection;
  double mGearing;
  bool mMouseDown = false;
  double mMouseDragValue = 0.0;
};

// The square in the editor's corner that resizes it. The layer performs the
// drag itself in the editor's resizer mode; the control only starts it.
class ICornerResizerControl : public IControl {
 public:
  ICornerResizerControl(const IRECT& graphicsBounds, float size, const IColor& color = COLOR_GRAY,
                        const IColor& mouseOverColor = COLOR_WHITE, const IColor& dragColor = COLOR_WHITE);
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseDblClick(float x, float y, const IMouseMod& mod) override {}
  void OnMouseOver(float x, float y, const IMouseMod& mod) override;
  void OnMouseOut() override;
  void OnResize() override;
  void Draw(IGraphics& g) override;

 protected:
  float mSize;
  IColor mColor, mMouseOverColor, mDragColor;
};
