/*
 * Factory functions that allocate each editor control with new and return it as an IControl
 * pointer for the caller to attach. Each one fixes the flags its class takes, so a caller passes
 * only the position, bitmap, parameter or command. MakePluginMenu and MakePresetBar tie their
 * controls to the plug-in object; the preset bar keeps a pointer to its preset store.
 */
#include "layout_controls.h"

#include "igraphics.h"
#include "info_menu.h"
#include "popup_button.h"
#include "preset_menu.h"
#include "quelmar5.h"
#include "switch_controls.h"
#include "update_controls.h"
#include "value_box.h"

IControl* MakeSwitchControl(const IBitmap& bitmap, int paramIdx, float x, float y) {
  return new IBSwitchControlOV(bitmap, paramIdx, true, false, x, y);
}

IControl* MakePushControl(int x, int y, const IBitmap& bitmap, int paramIdx) {
  return new IBPushControlOV(float(x), float(y), bitmap, paramIdx);
}

IControl* MakePopupButton(int x, int y, int paramIdx, const IBitmap& bitmap) {
  return new IBPopupMenuOV(x, y, paramIdx, bitmap, true, nullptr, false, false);
}

IControl* MakeValueBox(const IRECT& bounds, int paramIdx, const IText& text) {
  return new IVParameterControlOV(bounds, paramIdx, text, 0, false, 16.0, true);
}

IControl* MakeUpdateButton(int x, int y, const IBitmap& bitmap, int command) {
  return new IBUpdateControlOV(x, y, bitmap, command, false);
}

IControl* MakeHiddenClickArea(const IRECT& bounds, int clickCommand, int item1, int item2, int item3) {
  return new IVClickControlHiddenMenuOV(bounds, clickCommand, item1, item2, item3);
}

IControl* MakePluginMenu(Quelmar5& plug, int x, int y, const IBitmap& bitmap) {
  return new ISBInfoMenuOV(&plug, x, y, bitmap, MakePluginMenuEntries(plug), false);
}

IControl* MakePresetBar(Quelmar5& plug, IGraphics& g, const EditorTextStyles& styles, bool loadUserFromFile) {
  // Both arrow bitmaps are loaded from g with two frames, and the second frame is drawn while an
  // arrow is pressed. The two -1 codes leave the after-reset and after-load commands unsent,
  // because the bar sends only codes of zero or more.
  return new IBPresetMenuNewOV<kNumPresetGroups>(
      &plug, IRECT(235, 7, 475, 31), IRECT(235, 7, 419, 31), 423, 7, IRECT(239, 7, 397, 31), styles.presetName,
      g.LoadBitmap("button_previous.png", 2), 451, 7, g.LoadBitmap("button_next.png", 2), kPresetGroupNames,
      kCmdLoadPresetFile, kCmdSavePresetFile, kCmdSaveDefaultPreset, kCmdRescanUserPresets, -1, -1, &plug.mPresets,
      &plug.DataPath(), "qvs", "qvs", 19, false, true, loadUserFromFile);
}
