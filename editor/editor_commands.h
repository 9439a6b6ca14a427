// How the editor's command controls reach the plug-in: a command code sent
// as a parameter change from the editor. A code of -1 means "send nothing".
// Main thread only.
#pragma once

#include "icontrol.h"
#include "plugin_base.h"

inline constexpr int kNoCommand = -1;

inline void SendEditorCommand(const IControl& control, int code) {
  if (code == kNoCommand) return;
  if (IEditorDelegate* dlg = control.GetDelegate()) dlg->OnParamChange(code, EParamSource::kUI, -1);
}
