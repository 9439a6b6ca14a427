// The plug-in menu button and the preset bar of an open editor (tags 1 and
// 3): the layout's own, or, for a bar that loads user presets from files,
// a fresh pair on an editor emptied of the layout's controls.
#pragma once

#include "igraphics.h"
#include "info_menu.h"
#include "layout_controls.h"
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
  c.menu = static_cast<ISBInfoMenuOV*>(g.AttachControl(MakePluginMenu(plug, 7, 7, g.LoadBitmap("pluginmenu.png", 2)), 1));
  if (c.menu) c.menu->SetTooltip("Plugin menu");
  c.bar = static_cast<PresetBar*>(g.AttachControl(MakePresetBar(plug, g, MakeEditorTextStyles(), loadUserFromFile), 3));
  if (c.bar) c.bar->SetTooltip("Preset menu");
  return c;
}

}  // namespace q5editor
