// Construction of the editor's interactive controls for the layout: one
// function per class, taking the class's constructor arguments as the
// layout passes them. Where a class is not part of the build the function
// returns a stand-in of the same rectangle and parameter, so the control
// indices stay the same. Main thread only; the caller attaches the result.
#pragma once

#include "ibitmap.h"
#include "icontrol.h"
#include "igraphics_types.h"
#include "text_styles.h"

class IGraphics;
class Quelmar5;

IControl* MakeSwitchControl(const IBitmap& bitmap, int paramIdx, float x, float y);
IControl* MakePushControl(int x, int y, const IBitmap& bitmap, int paramIdx);
IControl* MakePopupButton(int x, int y, int paramIdx, const IBitmap& bitmap);
IControl* MakeValueBox(const IRECT& bounds, int paramIdx, const IText& text);
IControl* MakeUpdateButton(int x, int y, const IBitmap& bitmap, int command);
IControl* MakeHiddenClickArea(const IRECT& bounds, int clickCommand, int item1, int item2, int item3);
// The plug-in menu button at (x, y) with the plug-in's menu entries.
IControl* MakePluginMenu(Quelmar5& plug, int x, int y, const IBitmap& bitmap);
// The preset bar with its arrows (bitmaps loaded from g).
IControl* MakePresetBar(Quelmar5& plug, IGraphics& g, const EditorTextStyles& styles);
