// Construction of the editor's interactive controls for the layout: one
// function per class with the arguments that vary between instances; the
// rest are this editor's fixed choices. Main thread only; the caller
// attaches the result.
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
// The preset bar with its arrows (bitmaps loaded from g); with
// loadUserFromFile, user presets are loaded through the load command.
IControl* MakePresetBar(Quelmar5& plug, IGraphics& g, const EditorTextStyles& styles, bool loadUserFromFile = false);
