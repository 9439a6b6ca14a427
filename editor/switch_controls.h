// Bitmap buttons linked to a parameter: a latching switch that steps
// through its parameter's states on each press, and a momentary push button
// whose parameter is 1 while held and 0 after release. Both reach the
// plug-in only through the parameter-value path (host informed, plug-in
// told with EParamSource::kUI). Main thread only.
#pragma once

#include "icontrol.h"

class IBSwitchControlOV : public ISwitchControlBase, public IBitmapBase {
 public:
  // The bitmap holds one frame per state; rectangle (x, y) to (x + frame
  // width, y + frame height). draw false: nothing is drawn. highlight: a
  // hover highlight behind the bitmap.
  IBSwitchControlOV(const IBitmap& bitmap, int paramIdx, bool draw, bool highlight, float x, float y);

  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void Draw(IGraphics& g) override;

 private:
  bool mDraw;
  bool mHighlight;
};

class IBPushControlOV : public IBSwitchControl {
 public:
  IBPushControlOV(float x, float y, const IBitmap& bitmap, int paramIdx);

  // Press sends 1; release sends 0, wherever the pointer is. The graphics
  // layer also delivers the release when the editor closes or loses the
  // mouse while the button is held, so the parameter never stays at 1.
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseUp(float x, float y, const IMouseMod& mod) override;
  void OnMouseDrag(float, float, float, float, const IMouseMod&) override {}
  void OnMouseDblClick(float, float, const IMouseMod&) override {}
  void OnMouseWheel(float, float, const IMouseMod&, float) override {}
};
