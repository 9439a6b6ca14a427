// The editor's creation: the two functions the plug-in hands the editor
// layer, and everything the layout does before it places the controls.
#include <cctype>
#include <cstdint>

#include "editor_host.h"
#include "editor_layout.h"
#include "igraphics.h"
#include "quelmar5.h"
#include "text_styles.h"
#include "x11_view.h"

IColor Quelmar5::ColorFromHex(const char* hex, int alpha) {
  IColor c(std::clamp(alpha, 0, 255), 0, 0, 0);
  if (!hex || !*hex) return c;
  // The first character (normally '#') is skipped unchecked; parsing stops
  // at the first non-digit. More than six digits cannot be a colour and are
  // refused rather than overflowing.
  uint32_t n = 0;
  int digits = 0;
  for (const char* p = hex + 1; std::isxdigit(static_cast<unsigned char>(*p)); ++p) {
    if (++digits > 6) return c;
    const char ch = char(std::tolower(static_cast<unsigned char>(*p)));
    n = n * 16 + uint32_t(ch <= '9' ? ch - '0' : ch - 'a' + 10);
  }
  c.R = int(n / 65536);
  c.G = int((n / 256) % 256);
  c.B = int(n % 256);
  return c;
}

EditorTextStyles MakeEditorTextStyles() {
  auto style = [](const char* font, float size, const char* hex, EAlign align) {
    return IText(size, Quelmar5::ColorFromHex(hex, 255), font, align, EVAlign::Middle, 0.0f, COLOR_WHITE,
                 COLOR_BLACK);
  };
  EditorTextStyles s;
  s.presetName = style("Verdana Bold", 16, "#b4b7bc", EAlign::Center);
  s.value = style("Verdana Bold", 12, "#ffffe4", EAlign::Center);
  s.readout = style("Verdana Bold", 30, "#ffffe4", EAlign::Far);
  s.readoutSmall = style("Verdana Bold", 22, "#ffffe4", EAlign::Far);
  s.dialReadout = style("Repet Normal", 30, "#07daf8", EAlign::Far);
  s.dialReadoutSmall = style("Repet Normal", 22, "#07daf8", EAlign::Far);
  // Lighter than the panel by 5:1, so the units stay legible.
  s.unit = style("Verdana Bold", 13, "#9d9a86", EAlign::Far);
  s.dialUnit = style("Verdana Bold", 13, "#dbd499", EAlign::Far);
  s.channelLabel = style("Verdana Bold", 13, "#89857b", EAlign::Center);
  s.peak = style("Verdana Normal", 10, "#89857b", EAlign::Far);
  return s;
}

void Quelmar5::InitPlugControls() {
  std::function<IGraphics*()> make = [this]() {
    // A scale the host set on the controller since the last idle tick is
    // the one to open at (and the size to report before the window exists);
    // opening at the old one would write the old one back over it.
    TakeHostSetSettings();
    return MakeGraphics(*this, PLUG_WIDTH, PLUG_HEIGHT, int(mFPS), float(double(mGUIScale)));
  };
  std::function<void(IGraphics*)> layout = [this](IGraphics* g) {
    if (!g || g->NControls() > 0) return;  // one layout per context
    mRMSControls = {};
    mEBUControls = {};
    mDIALControls = {};
    for (const auto& font : kEditorFontTable) g->LoadFont(font.id, font.file);
    g->AttachTextEntryControl();
    g->AttachPopupMenuControl(DefaultText(), IRECT());
    (void)g->PlatformSupportsMultiTouch();
    g->EnableMultiTouch(false);
    g->EnableMouseOver(true);
    const IBitmap resize = g->LoadBitmap("button_resize.png", 2);
    AttachEditorCornerResizer(*g, resize, IRECT(0, 0, float(g->Width()), float(g->Height())));
    const IParam* scale = GetParam(kGUIScale);
    g->SetScaleConstraints(float(scale->GetMin()), float(scale->GetMax()));
    const EditorTextStyles styles = MakeEditorTextStyles();
    LayoutEditorControls(*this, *g, styles);
    mControlsAttached = true;
    mEditorReady = true;
    UpdateEditorPage();
  };
  mMakeGraphicsFunc.swap(make);
  mLayoutFunc.swap(layout);
}

Steinberg::IPlugView* Quelmar5::CreateView() { return MakeX11EditorView(*this); }
