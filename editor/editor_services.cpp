// The plug-in's idle-time editor work that only needs the graphics layer:
// scale, tooltips, the open menu, message boxes and the update indicator.
#include "igraphics.h"
#include "quelmar5.h"

void Quelmar5::ApplyEditorScale() {
  if (IGraphics* g = GetUI()) g->Resize(PLUG_WIDTH, PLUG_HEIGHT, float(double(mGUIScale)));
}

void Quelmar5::ApplyTooltips() {
  if (IGraphics* g = GetUI()) g->EnableTooltips(mTooltips > 0);
}

bool Quelmar5::PopupMenuShowing() {
  IGraphics* g = GetUI();
  return g && g->IsPopupMenuShowing();
}

void Quelmar5::ShowPendingMessageBox() {
  IGraphics* g = GetUI();
  // Stays pending until an editor can show it, and, one box after the
  // other, until the box on show is closed: showing it now would take the
  // open one away unanswered.
  if (!g || g->IsMessageBoxShowing()) return;
  mPending = false;
  g->ShowMessageBox(mText.c_str(), mCaption.c_str(), EMsgBoxType::kOK);
}

void Quelmar5::SetUpdateIndicator(bool available) {
  IGraphics* g = GetUI();
  IControl* c = g ? g->GetControl(mUpdateControlIdx) : nullptr;
  if (!c) return;
  if (c->GetValue() == 0.0 && available) {
    c->SetValue(1.0);
    c->SetDirty(true, kNoValIdx);
  } else if (c->GetValue() == 1.0 && !available) {
    c->SetValue(0.0);
    c->SetDirty(true, kNoValIdx);
  }
}
