// The plug-in menu button and the preset bar of an open editor (tags 1 and
// 3): the layout's own, or, for a bar that loads user presets from files,
// a fresh pair on an editor emptied of the layout's controls.
#pragma once

#include "igraphics.h"
#include "info_menu.h"
#include "preset_menu.h"
#include "quelmar5.h"
#include "text_styles.h"

namespace q5editor {

using PresetBar = IBPresetMenuNewOV<kNumPresetGroups>;

struct MenuControls {
  ISBInfoMenuOV* menu = nullptr;
  PresetBar* bar = nullptr;
};

inline MenuControls AttachMenuControls(Quelmar5& plug, IGraphics& g, bool loadUserFromFile = false) {
  if (g.GetControlWithTag(1) && g.GetControlWithTag(3)) {
    if (!loadUserFromFile)
      return {static_cast<ISBInfoMenuOV*>(g.GetControlWithTag(1)), static_cast<PresetBar*>(g.GetControlWithTag(3))};
    g.RemoveAllControls();
  }
  SetPluginMenuTexts(plug);
  MenuControls c;
  c.menu = static_cast<ISBInfoMenuOV*>(g.AttachControl(
      new ISBInfoMenuOV(&plug, 7, 7, g.LoadBitmap("pluginmenu.png", 2), MakePluginMenuEntries(plug), false), 1));
  if (c.menu) c.menu->SetTooltip("Plugin menu");
  const IText text = MakeEditorTextStyles().presetName;
  c.bar = static_cast<PresetBar*>(g.AttachControl(
      new PresetBar(&plug, IRECT(235, 7, 475, 31), IRECT(235, 7, 419, 31), 423, 7, IRECT(239, 7, 397, 31), text,
                    g.LoadBitmap("button_previous.png", 2), 451, 7, g.LoadBitmap("button_next.png", 2),
                    kPresetGroupNames, kCmdLoadPresetFile, kCmdSavePresetFile, kCmdSaveDefaultPreset,
                    kCmdRescanUserPresets, -1, -1, &plug.mPresets, &plug.DataPath(), "qvs", "qvs", 19, false, true,
                    loadUserFromFile),
      3));
  if (c.bar) c.bar->SetTooltip("Preset menu");
  return c;
}

}  // namespace q5editor
