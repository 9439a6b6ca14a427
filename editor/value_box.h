// The numeric value box: shows its parameter's display text (and unit) and
// changes it by a vertical or horizontal drag (Shift: ten times finer;
// Control: no change), the wheel (Control: coarse, Shift: fine; stepped
// parameters move one step), a Control-click to the default, or a typed
// value after a double click. The pointer is hidden while dragging and comes
// back where it was hidden. A drag is one host gesture. Main thread only.
#pragma once

#include "icontrol.h"

class IVParameterControlOV : public IKnobControlBase {
 public:
  // direction: 0 vertical, 1 horizontal. promptDisabled: no text entry.
  // gearing: the whole range takes gearing x the box's extent of travel.
  // showLabel: the parameter's unit label follows the value.
  IVParameterControlOV(const IRECT& bounds, int paramIdx, const IText& text, int direction = 0,
                       bool promptDisabled = false, double gearing = 16.0, bool showLabel = true);

  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseUp(float x, float y, const IMouseMod& mod) override;
  void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod) override;
  void OnMouseDblClick(float x, float y, const IMouseMod& mod) override;
  void OnMouseWheel(float x, float y, const IMouseMod& mod, float d) override;
  void Draw(IGraphics& g) override;

  // The text Draw shows: display text, then " " and the unit label.
  std::string DisplayText() const;

 private:
  bool mShowLabel;
};
