// The editor's passive controls: pictures, bar meters, text labels and
// invisible parameter holders. None of them sends anything to the plug-in;
// the plug-in's refresh and page switching set their values, texts and
// visibility. Main thread only.
#pragma once

#include "icontrol.h"

// A picture whose frame follows its value; clicks on it do nothing and do
// not reach what lies below.
class IBBitmapControlOV : public IControl, public IBitmapBase {
 public:
  // Rectangle: (x, y) to (x + frame width, y + frame height), points.
  IBBitmapControlOV(int x, int y, const IBitmap& bitmap);
  void OnMouseDown(float, float, const IMouseMod&) override {}
  void OnMouseUp(float, float, const IMouseMod&) override {}
  void OnMouseDrag(float, float, float, float, const IMouseMod&) override {}
  void OnMouseDblClick(float, float, const IMouseMod&) override {}
  void OnMouseWheel(float, float, const IMouseMod&, float) override {}
  void Draw(IGraphics& g) override { DrawBitmap(g, *this); }
};

// A vertical bar meter cut out of a one-frame bitmap: the value (0..1)
// uncovers the bitmap from the bottom (from the top when inverted); the
// pixels stay in place.
class IBMeterControlOV : public IBBitmapControlOV {
 public:
  IBMeterControlOV(int x, int y, const IBitmap& bitmap, bool inverted = false)
      : IBBitmapControlOV(x, y, bitmap), mInverted(inverted) {}
  void Draw(IGraphics& g) override;
  bool IsInverted() const { return mInverted; }

 private:
  bool mInverted;
};

// A text label that ignores the mouse and redraws only when its text
// changes (byte comparison).
class IVTextControlOV : public ITextControl {
 public:
  IVTextControlOV(const IRECT& bounds, const char* str, const IText& text, const IColor& bg = COLOR_TRANSPARENT,
                  bool setBoundsBasedOnStr = false);
  void SetStr(const char* str) override;
};

// An invisible, unhittable control that keeps a parameter's value in step
// like any linked control.
class IVParameterControlHiddenOV : public IControl {
 public:
  IVParameterControlHiddenOV(const IRECT& bounds, int paramIdx) : IControl(bounds, paramIdx) {}
  void Draw(IGraphics&) override {}
};
