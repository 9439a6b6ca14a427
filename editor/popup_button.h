// A bitmap button for a list parameter: its frame shows the current entry,
// a press opens a menu of the parameter's display texts (a press, a drag to
// an entry and a release there chooses it; so does a click on the button
// and a click on the entry), and the wheel steps through the entries.
// Main thread only.
#pragma once

#include "icontrol.h"

class IBPopupMenuOV : public IControl, public IBitmapBase {
 public:
  // Rectangle (x, y) to (x + frame width, y + frame height). wheel: wheel
  // stepping on. hidden: nothing is drawn. hoverFrames: a two-frame bitmap
  // drawn by hover state (frame 2 while hovered) instead of by value.
  IBPopupMenuOV(int x, int y, int paramIdx, const IBitmap& bitmap, bool wheel = true, IActionFunction action = nullptr,
                bool hidden = false, bool hoverFrames = false);

  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseWheel(float x, float y, const IMouseMod& mod, float d) override;
  void Draw(IGraphics& g) override;

 private:
  bool mWheel;
  bool mHidden;
  bool mHoverFrames;
};
