// Command controls of the editor's top row without a parameter: the update
// icon (a press sends its command; frame 2 and the tooltip "Update
// available" while its value is above 0) and an invisible click area that
// sends a command on a press. Main thread only.
#pragma once

#include "icontrol.h"
#include "ipopupmenu.h"

class IBUpdateControlOV : public IControl, public IBitmapBase {
 public:
  // Rectangle (x, y) to (x + frame width, y + frame height); bitmap frames:
  // 1 no update known, 2 update available.
  IBUpdateControlOV(int x, int y, const IBitmap& bitmap, int command, bool highlight);

  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseUp(float x, float y, const IMouseMod& mod) override;
  void OnMouseDrag(float, float, float, float, const IMouseMod&) override {}
  void OnMouseDblClick(float, float, const IMouseMod&) override {}
  void OnMouseWheel(float, float, const IMouseMod&, float) override {}
  void Draw(IGraphics& g) override;

 private:
  int mCommand;
  bool mHighlight;
};

class IVClickControlHiddenMenuOV : public IControl {
 public:
  // clickCommand is sent on every press. The three item commands belong to
  // a menu the control owns but never fills or opens, so they are never
  // sent and not kept.
  IVClickControlHiddenMenuOV(const IRECT& bounds, int clickCommand, int itemCommand1, int itemCommand2,
                             int itemCommand3);

  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void Draw(IGraphics&) override {}

 private:
  int mClickCommand;
  IPopupMenu mMenu;
};
