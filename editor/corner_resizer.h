// The bitmap square in the editor's bottom-right corner that resizes the
// editor. The graphics layer performs the drag in the editor's resizer mode;
// this control picks that mode on a press, draws its two-frame bitmap
// (frame 2 while hovered or resizing), stays in the corner after every
// resize and tells the plug-in about rescales through command codes.
// Main thread only.
#pragma once

#include "icontrol.h"

class ISBCornerResizerControlOV : public ICornerResizerControl, public IBitmapBase {
 public:
  // Commands (-1: none): sizeCmd after a rescale in the Size mode,
  // sizeDblCmd on a double click that selects Size; scaleCmd and
  // scaleDblCmd likewise for the Scale mode. The square's side is the
  // bitmap's width; the bitmap is drawn at the control's rectangle moved by
  // (xOffset, yOffset). invert swaps the two modes.
  ISBCornerResizerControlOV(const IBitmap& bitmap, int sizeCmd, int sizeDblCmd, int scaleCmd, int scaleDblCmd,
                            const IRECT& graphicsBounds, float xOffset = 0.0f, float yOffset = 0.0f,
                            bool invert = false);

  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseDblClick(float x, float y, const IMouseMod& mod) override;
  void OnRescale() override;
  void OnResize() override;
  void Draw(IGraphics& g) override;

  // 0: all four commands set; 1: only the Size commands; 2: only the Scale
  // commands; -1: anything else (the mode is then never changed).
  int Mode() const { return mMode; }

 private:
  // Sets the editor's resizer mode for a press with these modifiers;
  // false when the mode leaves it unchanged.
  bool ChooseResizerMode(const IMouseMod& mod);

  int mSizeCmd, mSizeDblCmd, mScaleCmd, mScaleDblCmd;
  float mXOffset, mYOffset;
  bool mInvert;
  int mMode;
};
