// What the layer draws over the live editor (message boxes, menus, the text
// field, tooltips) while a programme plays beneath it: after any sequence
// of partial redraws the canvas equals a redraw of everything, an overlay
// hides what changes under it, and closing one leaves nothing behind.
#include <cmath>
#include <cstring>

#include "basic_controls.h"
#include "canvas.h"
#include "hosted_editor.h"
#include "menu_layout.h"

using namespace q5editor;

namespace {

using Pixels = std::vector<uint8_t>;

class Overlays : public HostedEditor {
 protected:
  void SetUp() override {
    HostedEditor::SetUp();
    ASSERT_TRUE(StartProcessing(48000.0, 512, 2));
    OpenEditor();
    g->SetRecordURLs(true);
    c = AttachMenuControls(*plug, *g);
    ASSERT_TRUE(c.menu && c.bar);
    g->Draw();
  }
  // 0.2 s of a programme at another level each time, so readouts and
  // meters change; the editor refreshes and draws as the idle timer has it.
  void Play() {
    Stream(9600, q5plugin::Sine(997.0, -30.0 + 7.0 * double(step++ % 4), 48000.0));
    plug->mMetersDue = plug->mReadoutsDue = true;
    plug->OnIdle();
    g->Draw();
  }
  Pixels Canvas() const {
    const auto& cv = g->GetCanvas();
    return Pixels(cv.Pixels(), cv.Pixels() + 4 * size_t(cv.W()) * size_t(cv.H()));
  }
  // The canvas after the partial redraws against a redraw of everything.
  ::testing::AssertionResult EqualsFullRedraw() {
    g->Draw();
    const Pixels partial = Canvas();
    g->SetAllControlsDirty();
    g->Draw();
    const Pixels full = Canvas();
    size_t differing = 0;
    for (size_t i = 0; i < full.size(); i += 4) differing += std::memcmp(&full[i], &partial[i], 4) != 0;
    if (differing == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << differing << " pixels differ from a redraw of everything";
  }
  // The canvas pixels inside r (points).
  Pixels Area(const IRECT& r) const {
    const float s = g->GetDrawScale();
    Pixels out;
    for (int y = int(std::ceil(r.T * s)); y < int(std::floor(r.B * s)); ++y)
      for (int x = int(std::ceil(r.L * s)); x < int(std::floor(r.R * s)); ++x) {
        const uint32_t p = g->GetCanvas().At(x, y);
        out.insert(out.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)});
      }
    return out;
  }
  void MoveTo(float x, float y) {
    const float s = g->GetDrawScale();
    g->OnMouseMove(x * s, y * s, IMouseMod());
  }
  void Click(float x, float y) {
    const float s = g->GetDrawScale();
    g->OnMouseDown(x * s, y * s, IMouseMod());
    g->OnMouseUp(x * s, y * s, IMouseMod());
  }
  // The visible control linked to a parameter.
  IControl* Linked(int param) const {
    for (int i = 0; i < g->NControls(); ++i) {
      IControl* ctl = g->GetControl(i);
      if (!ctl->IsHidden() && ctl->GetParamIdx() == param && ctl->GetRECT().W() > 0) return ctl;
    }
    return nullptr;
  }

  MenuControls c;
  int step = 0;
};

}  // namespace

TEST_F(Overlays, MessageBoxDimIsEvenWhileReadoutsChangeAndGoneAfterOK) {
  for (float scale : {1.0f, 1.5f}) {
    SCOPED_TRACE(scale);
    g->Resize(PLUG_WIDTH, PLUG_HEIGHT, scale);
    Play();
    plug->OnParamChange(kCmdAbout, EParamSource::kUI, -1);
    Play();  // the idle loop shows the About box
    ASSERT_TRUE(g->IsMessageBoxShowing());
    EXPECT_TRUE(EqualsFullRedraw()) << "opened";
    // Readouts under the box change: the box stays as it is, the dim even.
    const IRECT box(160, 150, 456, 200);  // inside the box
    const Pixels shown = Area(box);
    for (int i = 0; i < 4; ++i) Play();
    EXPECT_TRUE(Area(box) == shown) << "nothing shows through the box";
    EXPECT_TRUE(EqualsFullRedraw()) << "open over a moving programme";
    // OK with the pointer still: nothing of the box or its dim is left.
    g->OnKeyDown(kVK_RETURN);
    EXPECT_FALSE(g->IsMessageBoxShowing());
    EXPECT_TRUE(EqualsFullRedraw()) << "closed";
  }
}

TEST_F(Overlays, AnOpenMenuLooksFreshWhateverThePointerDid) {
  for (float scale : {1.0f, 1.5f}) {
    SCOPED_TRACE(scale);
    g->Resize(PLUG_WIDTH, PLUG_HEIGHT, scale);
    Click(300, 15);
    ASSERT_TRUE(g->IsPopupMenuShowing());
    Play();
    const IGraphics::OpenMenuInfo root = g->GetOpenMenus().front();
    const IRECT panel = root.rect;
    const Pixels fresh = Area(panel);
    // Down every item (group submenus open on the way), back up to a plain
    // item, and out; the programme plays all along.
    for (float y = panel.T + 2; y < panel.B; y += 5) {
      MoveTo(panel.L + 30, y);
      Play();
    }
    float init = panel.T;
    for (int i = 0; std::strcmp(root.menu->GetItemText(i), "Init") != 0; ++i)
      init += root.menu->GetItem(i)->GetIsSeparator() ? 7.0f : 20.0f;
    MoveTo(panel.L + 30, init + 10);
    Play();
    EXPECT_EQ(g->GetOpenMenus().size(), 1u);
    MoveTo(panel.R + 60, panel.B - 5);
    Play();
    EXPECT_TRUE(Area(panel) == fresh);
    EXPECT_TRUE(EqualsFullRedraw());
    g->DismissMenu();
    EXPECT_TRUE(EqualsFullRedraw()) << "dismissed";
  }
}

TEST_F(Overlays, ALongTypedTextStaysInsideItsField) {
  IControl* gain = Linked(kRMSGain);
  IControl* ref = Linked(kRMSRefLevel);
  ASSERT_TRUE(gain && ref);
  const IRECT field = gain->GetRECT();
  const Pixels refBefore = Area(ref->GetRECT());
  g->OnMouseDblClick(field.MW(), field.MH(), IMouseMod());
  ASSERT_TRUE(g->IsTextEntryShowing());
  for (int i = 0; i < 30; ++i) g->OnKeyDown('0' + i % 10);
  Play();
  // Everything redrawn while the field is open (an exposure, a rescale):
  // the text stays inside its field, and the field shows the caret's end.
  EXPECT_TRUE(EqualsFullRedraw());
  EXPECT_TRUE(Area(ref->GetRECT()) == refBefore) << "while typing";
  const Pixels typed = Area(field);
  g->OnKeyDown('7');
  g->Draw();
  EXPECT_FALSE(Area(field) == typed) << "the end of the text, where the caret is, shows";
  g->OnKeyDown(kVK_RETURN);
  EXPECT_FALSE(g->IsTextEntryShowing());
  EXPECT_TRUE(EqualsFullRedraw());
  EXPECT_TRUE(Area(ref->GetRECT()) == refBefore) << "after Return";
}

// After a menu or message box closes, neither a tooltip nor a highlight of
// a control that is not under the pointer shows.
TEST_F(Overlays, NoTooltipOrHighlightIsLeftFromBeforeAnOverlay) {
  g->EnableTooltips(true);
  const IRECT button = c.menu->GetRECT();
  const Pixels unlit = Area(button);
  auto tooltipAfterAWhile = [&] {
    g->OnTimer(1000);
    g->OnTimer(1000);
    return g->GetShownTooltip();
  };

  // The plug-in menu: the heading chosen with a click.
  MoveTo(10, 10);
  Click(10, 10);
  ASSERT_TRUE(g->IsPopupMenuShowing());
  const IRECT panel = g->GetOpenMenus().front().rect;
  MoveTo(panel.L + 30, panel.T + 10);
  Click(panel.L + 30, panel.T + 10);
  ASSERT_FALSE(g->IsPopupMenuShowing());
  g->Draw();
  EXPECT_TRUE(Area(button) == unlit) << "the button is not lit";
  EXPECT_EQ(tooltipAfterAWhile(), "");

  // The preset menu: "Init" chosen with a click far below the bar.
  MoveTo(300, 15);
  Click(300, 15);
  ASSERT_TRUE(g->IsPopupMenuShowing());
  const IGraphics::OpenMenuInfo root = g->GetOpenMenus().front();
  float y = root.rect.T;
  for (int i = 0; std::strcmp(root.menu->GetItemText(i), "Init") != 0; ++i)
    y += root.menu->GetItem(i)->GetIsSeparator() ? 7.0f : 20.0f;
  MoveTo(root.rect.L + 30, y + 10);
  Click(root.rect.L + 30, y + 10);
  ASSERT_FALSE(g->IsPopupMenuShowing());
  EXPECT_EQ(tooltipAfterAWhile(), "") << "the bar is not under the pointer";

  // A message box that opens under a hovered control and closes by key.
  MoveTo(300, 15);
  EXPECT_EQ(tooltipAfterAWhile(), "Preset menu: Init");
  g->ShowMessageBox("Plugin is up to date", "Update", EMsgBoxType::kOK);
  EXPECT_EQ(g->GetShownTooltip(), "");
  MoveTo(100, 330);
  g->OnKeyDown(kVK_RETURN);
  EXPECT_EQ(tooltipAfterAWhile(), "");
  MoveTo(300, 15);
  EXPECT_EQ(tooltipAfterAWhile(), "Preset menu: Init") << "hovering works again";
}

// Pictures of the overlays over a playing programme at 1x, 1.5x and 2x,
// and of a box rescaled while open, for looking at (written only when
// Q5_SNAPSHOT_DIR names a folder).
TEST_F(Overlays, Snapshots) {
  const char* dir = getenv("Q5_SNAPSHOT_DIR");
  if (!dir) GTEST_SKIP() << "Q5_SNAPSHOT_DIR not set";
  g->SetUseDialogPrograms(false);
  for (float scale : {1.0f, 1.5f, 2.0f}) {
    const std::string suffix = scale == 1.0f ? ".png" : scale == 1.5f ? "@1.5x.png" : "@2x.png";
    auto snap = [&](const char* name) { EXPECT_TRUE(g->SaveSnapshot(std::string(dir) + "/" + name + suffix)); };
    // A box with a path too long for a line, opened at another scale.
    g->Resize(PLUG_WIDTH, PLUG_HEIGHT, scale == 1.0f ? 2.0f : 1.0f);
    g->ShowMessageBox("The preset could not be saved:\n/home/someone/.local/share/Quelmar5/presets-of-the-big-project/"
                      "second-season/episode-twelve/final-mix-versions/My-Mix-number-two.qvs",
                      "Save preset", EMsgBoxType::kOK);
    Play();
    g->Resize(PLUG_WIDTH, PLUG_HEIGHT, scale);
    Play();
    snap("overlay_long_path_rescaled");
    g->OnKeyDown(kVK_RETURN);
    Play();
    g->ShowMessageBox("The preset could not be loaded: it cannot be found.\n/home/user/presets/missing.qvs", "Load preset",
                      EMsgBoxType::kOK);
    Play();
    snap("overlay_message_box");
    const IRECT ok = g->GetMessageBoxButtons().front();
    MoveTo(ok.MW(), ok.MH());
    snap("overlay_message_box_hover");
    g->OnKeyDown(kVK_RETURN);
    IControl* gain = Linked(kRMSGain);
    g->OnMouseDblClick(gain->GetRECT().MW() * scale, gain->GetRECT().MH() * scale, IMouseMod());
    for (int i = 0; i < 30; ++i) g->OnKeyDown('0' + i % 10);
    Play();
    snap("overlay_text_field");
    g->OnKeyDown(kVK_ESCAPE);
    Click(300, 15);
    const IGraphics::OpenMenuInfo root = g->GetOpenMenus().front();
    float y = root.rect.T;
    for (int i = 0; std::strcmp(root.menu->GetItemText(i), "TASA") != 0; ++i)
      y += root.menu->GetItem(i)->GetIsSeparator() ? 7.0f : 20.0f;
    MoveTo(root.rect.L + 30, y + 10);
    Play();
    snap("overlay_preset_menu");
    g->DismissMenu();
    std::string file, folder = plug->DataPath();
    g->PromptForFile(file, folder, EFileAction::kSave, "qvs", [](const std::string&, const std::string&) {},
                     "Save preset");
    for (char ch : std::string("My preset")) g->OnKeyDown(ch);
    Play();
    snap("overlay_prompt");
    for (int i = 0; i < 9; ++i) g->OnKeyDown(kVK_BACK);
    g->OnKeyDown(kVK_RETURN);
    Play();
    snap("overlay_prompt_refused");
    g->OnKeyDown(kVK_ESCAPE);
  }
}
