// Commands of the plug-in menu and the preset bar that need the editor's
// controls: the fixed GUI scale chosen in the menu, and the preset files the
// bar chose. Main thread, with an editor.
#include <array>
#include <string>

#include "igraphics.h"
#include "info_menu.h"
#include "preset_document.h"
#include "preset_menu.h"
#include "quelmar5.h"

namespace {

constexpr int kPluginMenuTag = 1;
constexpr int kPresetBarTag = 3;

// The preset bar of the open editor, or null.
IBPresetMenuNewOV<kNumPresetGroups>* PresetBar(IGraphics* g) {
  return g ? dynamic_cast<IBPresetMenuNewOV<kNumPresetGroups>*>(g->GetControlWithTag(kPresetBarTag)) : nullptr;
}

// Tells the user what failed, on which file, and why, under the caption of
// the bar's prompts ("Load preset", "Save preset").
void ShowFileError(IGraphics* g, const char* caption, const char* what, const std::string& path,
                   const std::string& why) {
  if (!g) return;
  const std::string text = std::string(what) + "\n" + path + (why.empty() ? "" : "\n(" + why + ")");
  g->ShowMessageBox(text.c_str(), caption, EMsgBoxType::kOK);
}

}  // namespace

void Quelmar5::FixedGUIScaleCommand() {
  IGraphics* g = GetUI();
  const auto* menu = g ? dynamic_cast<const ISBInfoMenuOV*>(g->GetControlWithTag(kPluginMenuTag)) : nullptr;
  if (!menu) return;
  const IParam* scale = GetParam(kGUIScale);
  // Positions of "50%" ... "300%"; the ends are the parameter's limits.
  static constexpr std::array<double, 9> kInner = {0.75, 1.0, 1.25, 1.5, 1.75, 2.0, 2.25, 2.5, 2.75};
  const int choice = menu->mGroupChoice;
  double s = scale->GetDefault();
  if (choice == 0) s = scale->GetMin();
  else if (choice == 10) s = scale->GetMax();
  else if (choice >= 1 && choice <= 9) s = kInner[size_t(choice - 1)];
  SetGUIScale(s);
  mGUIScaleChanged = true;
}

void Quelmar5::LoadChosenPresetFile() {
  auto* bar = PresetBar(GetUI());
  if (!bar || bar->mChosenFile.empty()) return;
  const std::string path = bar->mChosenFile;
  std::string error;
  const bool loaded = LoadPresetFile(path.c_str(), nullptr, false, false, mPresets.mRecallSubsetOnly, &error);
  bar->mChosenFileOK = loaded;
  if (!loaded) ShowFileError(GetUI(), "Load preset", "The preset could not be loaded:", path, error);
}

void Quelmar5::SaveChosenPresetFile() {
  auto* bar = PresetBar(GetUI());
  if (!bar || bar->mChosenFile.empty()) return;
  const std::string path = bar->mChosenFile;
  std::string error;
  // Written beside the target and renamed over it only when complete, so a
  // failure leaves an existing file as it was.
  const bool saved = SavePresetFile(path.c_str(), PresetNameFromPath(path).c_str(), &error);
  bar->mChosenFileOK = saved;
  if (!saved) ShowFileError(GetUI(), "Save preset", "The preset could not be saved:", path, error);
}

void Quelmar5::SaveDefaultPresetFile() {
  std::string error;
  if (!SaveDefaultPreset(mPresetPath, &error))
    ShowFileError(GetUI(), "Save preset", "The default preset could not be saved:", DefaultPresetPath(mPresetPath),
                  error);
}
