// The buttons of a message box: their labels read well (WCAG contrast of
// the drawn pixels), the button under the pointer lights and goes dark when
// the pointer leaves, and only the buttons are redrawn for it, while what
// lies under the box keeps redrawing.
#include <cmath>
#include <cstring>
#include <map>

#include "graphics_fixture.h"

using namespace q5gfx;

namespace {

// WCAG 2: relative luminance of an sRGB colour and the contrast of two.
double Luminance(uint32_t rgb) {
  auto lin = [](uint32_t c8) {
    const double c = double(c8 & 0xFF) / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * lin(rgb >> 16) + 0.7152 * lin(rgb >> 8) + 0.0722 * lin(rgb);
}
double Contrast(uint32_t a, uint32_t b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

struct Look {
  uint32_t fill = 0;    // the commonest pixel inside the button
  double label = 0.0;   // contrast of the pixel that stands out most from it
};

class MessageBoxButtons : public GraphicsContextTest {
 protected:
  MessageBoxButtons() : GraphicsContextTest(300, 160) {
    g.EnableMouseOver(true);
    under = static_cast<RecordingControl*>(g.AttachControl(new RecordingControl(IRECT(0, 0, 300, 160), log, "under")));
  }
  IRECT Px(const IRECT& r, float inset = 0.0f) const {
    const float s = g.GetDrawScale();
    return IRECT(std::floor((r.L + inset) * s), std::floor((r.T + inset) * s), std::ceil((r.R - inset) * s),
                 std::ceil((r.B - inset) * s));
  }
  Look LookOf(const IRECT& button) const {
    const IRECT px = Px(button, 3.0f);  // inside the frame and the round corners
    std::map<uint32_t, int> count;
    for (int y = int(px.T); y < int(px.B); ++y)
      for (int x = int(px.L); x < int(px.R); ++x) ++count[g.GetCanvas().At(x, y) & 0xFFFFFF];
    Look look;
    int most = 0;
    for (const auto& [c, n] : count)
      if (n > most) most = n, look.fill = c;
    for (const auto& [c, n] : count) look.label = std::max(look.label, Contrast(c, look.fill));
    return look;
  }
  std::vector<uint32_t> Pixels() const {
    const Canvas& c = g.GetCanvas();
    std::vector<uint32_t> out;
    for (int y = 0; y < c.H(); ++y)
      for (int x = 0; x < c.W(); ++x) out.push_back(c.At(x, y));
    return out;
  }
  ::testing::AssertionResult EqualsFullRedraw() {
    g.Draw();
    const std::vector<uint32_t> partial = Pixels();
    g.SetAllControlsDirty();
    g.Draw();
    const std::vector<uint32_t> full = Pixels();
    size_t differing = 0;
    for (size_t i = 0; i < full.size(); ++i) differing += full[i] != partial[i];
    if (differing == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << differing << " pixels differ from a redraw of everything";
  }
  // Every region the last Draw redrew lies inside r (points).
  ::testing::AssertionResult RedrewOnlyInside(const IRECT& r) const {
    const IRECT px = Px(r);
    for (const IRECT& d : g.GetDrawnRects())
      if (d.L < px.L || d.T < px.T || d.R > px.R || d.B > px.B)
        return ::testing::AssertionFailure() << "redrew " << d.L << "," << d.T << "-" << d.R << "," << d.B;
    return ::testing::AssertionSuccess();
  }
  void MoveTo(float x, float y) { g.OnMouseMove(x * g.GetDrawScale(), y * g.GetDrawScale(), IMouseMod()); }
  void Snapshot(const std::string& name) {
    if (const char* dir = getenv("Q5_SNAPSHOT_DIR")) {
      const std::string suffix = g.GetDrawScale() > 1.0f ? "@2x.png" : ".png";
      g.GetCanvas().WritePNG(std::string(dir) + "/" + name + suffix);
    }
  }

  RecordingControl* under = nullptr;
};

}  // namespace

TEST_F(MessageBoxButtons, LabelsReadWellAndTheButtonUnderThePointerLights) {
  for (float scale : {1.0f, 2.0f}) {
    SCOPED_TRACE(scale);
    g.Resize(300, 160, scale);
    g.ShowMessageBox("Plugin is up to date", "Update", EMsgBoxType::kOKCancel);
    g.Draw();
    const std::vector<IRECT> buttons = g.GetMessageBoxButtons();
    ASSERT_EQ(buttons.size(), 2u);
    const IRECT ok = buttons[0], cancel = buttons[1];
    const std::vector<uint32_t> unlit = Pixels();
    const Look plain = LookOf(ok);
    Snapshot("message_box_buttons");
    for (const IRECT& b : buttons) {
      EXPECT_GE(LookOf(b).label, 4.5) << "a label on its button";
      EXPECT_EQ(LookOf(b).fill, plain.fill);
    }

    // Over OK: OK alone lights, and only OK is redrawn.
    MoveTo(ok.MW(), ok.MH());
    g.Draw();
    EXPECT_TRUE(RedrewOnlyInside(ok));
    const Look lit = LookOf(ok);
    EXPECT_NE(lit.fill, plain.fill) << "no hover look";
    EXPECT_GE(lit.label, 4.5) << "a label on its lit button";
    EXPECT_EQ(LookOf(cancel).fill, plain.fill);
    Snapshot("message_box_buttons_hover");
    EXPECT_TRUE(EqualsFullRedraw());

    // Over Cancel: OK goes dark again; nothing but the buttons redraws.
    MoveTo(cancel.MW(), cancel.MH());
    g.Draw();
    EXPECT_TRUE(RedrewOnlyInside(ok.Union(cancel)));
    EXPECT_EQ(LookOf(ok).fill, plain.fill);
    EXPECT_EQ(LookOf(cancel).fill, lit.fill);
    // What lies under the box redraws meanwhile: the box stays as it is.
    under->color = IColor(255, 0, 90, 200);
    under->SetDirty(false);
    EXPECT_TRUE(EqualsFullRedraw());
    EXPECT_EQ(LookOf(cancel).fill, lit.fill);
    under->color = IColor(255, 200, 0, 0);
    under->SetDirty(false);
    g.Draw();

    // Off the buttons, or out of the editor: no button stays lit.
    MoveTo(ok.L - 4, ok.MH());
    g.Draw();
    EXPECT_TRUE(Pixels() == unlit) << "off the buttons inside the box";
    MoveTo(cancel.MW(), cancel.MH());
    g.Draw();
    g.OnMouseOut();
    g.Draw();
    EXPECT_TRUE(RedrewOnlyInside(cancel));
    EXPECT_TRUE(Pixels() == unlit) << "the pointer left the editor";
    EXPECT_TRUE(EqualsFullRedraw());
    g.OnKeyDown(kVK_ESCAPE);
    g.Draw();
  }
}

// A refused answer lays the box out anew: the light follows the pointer,
// not the button's old place.
TEST_F(MessageBoxButtons, TheLightFollowsThePointerWhenARefusalMovesTheButtons) {
  g.SetUseDialogPrograms(false);
  std::string file, folder = "/data/presets";
  g.PromptForFile(file, folder, EFileAction::kSave, "qvs", [](const std::string&, const std::string&) {}, "Save");
  const IRECT ok = g.GetMessageBoxButtons().at(0);
  const float x = ok.MW(), y = ok.T + 1;
  MoveTo(x, y);
  g.OnMouseDown(x, y, IMouseMod());  // an empty name is refused
  g.OnMouseUp(x, y, IMouseMod());
  ASSERT_TRUE(g.IsMessageBoxShowing());
  const IRECT moved = g.GetMessageBoxButtons().at(0), cancel = g.GetMessageBoxButtons().at(1);
  ASSERT_FALSE(moved.Contains(x, y)) << "the refusal's line moves the buttons from under the pointer";
  g.Draw();
  EXPECT_EQ(LookOf(moved).fill, LookOf(cancel).fill) << "lit away from the pointer";
  MoveTo(moved.MW(), moved.MH());
  g.Draw();
  EXPECT_NE(LookOf(moved).fill, LookOf(cancel).fill) << "not lit under the pointer";
}
