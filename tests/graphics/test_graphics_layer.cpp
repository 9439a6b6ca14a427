// The graphics layer: event dispatch, resizing, bitmaps, text, menus, text
// entry, dirty tracking and the platform services' test hooks.
#include <clocale>
#include <cstring>
#include <fstream>
#include <optional>

#include "graphics_fixture.h"
#include "test_locale.h"

using namespace q5gfx;

namespace {

// A 200 x 100 point editor at scale 1 with mouse-over tracking on. Every control attached through
// Add writes into the fixture's one shared log, so a test's expectations list events from all its
// controls in the order they arrived.
class GraphicsTest : public GraphicsContextTest {
 protected:
  GraphicsTest() : GraphicsContextTest(200, 100) {
    // The "over and out" case below expects "over" and "out" entries, and these come from mouse
    // moves, which rely on this switch.
    g.EnableMouseOver(true);
  }
  // AttachControl returns nullptr for a tag that is already taken (see AttachRefusesATakenTag), so
  // the pointer returned here can be null.
  RecordingControl* Add(const IRECT& r, const char* name, int param = kNoParameter, int tag = kNoTag) {
    return static_cast<RecordingControl*>(g.AttachControl(new RecordingControl(r, log, name, param), tag));
  }
  // Hands back the log and leaves it empty, so each check sees only the events since the previous
  // Take.
  std::vector<std::string> Take() { return std::exchange(log, {}); }

  // Default modifiers, passed unchanged to every synthetic event.
  IMouseMod mod;
};

// a covers x 0..100 and b covers x 50..150. The hidden, disabled and ignoring controls cover the
// whole editor and are attached last, yet no case logs them: each of those states takes a control
// out of hit testing.
TEST_F(GraphicsTest, DispatchFollowsOrderCaptureAndStates) {
  Add(IRECT(0, 0, 100, 100), "a");
  RecordingControl* b = Add(IRECT(50, 0, 150, 100), "b");
  RecordingControl* hidden = Add(IRECT(0, 0, 200, 100), "hidden");
  hidden->Hide(true);
  RecordingControl* disabled = Add(IRECT(0, 0, 200, 100), "disabled");
  disabled->SetDisabled(true);
  RecordingControl* ignoring = Add(IRECT(0, 0, 200, 100), "ignoring");
  ignoring->SetIgnoreMouse(true);

  struct Case {
    const char* what;
    std::function<void()> act;
    std::vector<std::string> expect;
  };
  // The cases run in order on one editor, and each ends with its button released so no capture
  // carries into the next. In "over and out" the move to 12,10 logs nothing, because
  // RecordingControl logs "over" only while GetMouseIsOver is still false.
  const std::vector<Case> cases = {
      {"later control is hit first", [&] { g.OnMouseDown(60, 10, mod); g.OnMouseUp(60, 10, mod); },
       {"b down 60,10", "b up 60,10"}},
      {"only the first covers x<50", [&] { g.OnMouseDown(10, 10, mod); g.OnMouseUp(10, 10, mod); },
       {"a down 10,10", "a up 10,10"}},
      {"drag stays with the control that got the down",
       [&] { g.OnMouseDown(10, 10, mod); g.OnMouseDrag(120, 10, 110, 0, mod); g.OnMouseUp(120, 10, mod); },
       {"a down 10,10", "a drag 120,10", "a up 120,10"}},
      {"double click reaches OnMouseDblClick", [&] { g.OnMouseDblClick(10, 10, mod); g.OnMouseUp(10, 10, mod); },
       {"a dbl 10,10", "a up 10,10"}},
      {"over and out", [&] { g.OnMouseMove(10, 10, mod); g.OnMouseMove(12, 10, mod); g.OnMouseMove(120, 10, mod); g.OnMouseOut(); },
       {"a over 10,10", "a out", "b over 120,10", "b out"}},
      {"nothing outside every control", [&] { g.OnMouseDown(190, 90, mod); g.OnMouseUp(190, 90, mod); }, {}},
      {"wheel and drop go to the control under the point",
       [&] { g.OnMouseWheel(60, 10, mod, 1.0f); g.OnDrop("/x.qvs", 10, 10); },
       {"b wheel 60,10", "a drop /x.qvs"}},
  };
  for (const auto& c : cases) {
    c.act();
    EXPECT_EQ(Take(), c.expect) << c.what;
  }
  // A disabled control is drawn with its blend weight lowered to 0.25.
  EXPECT_FLOAT_EQ(disabled->GetBlend()->mWeight, 0.25f);

  b->SetMouseDblAsSingleClick(true);
  // With the double-click-as-single flag set, the double click reaches b's OnMouseDown, so it is
  // logged as "down" and not "dbl".
  g.OnMouseDblClick(60, 10, mod);
  EXPECT_EQ(Take(), std::vector<std::string>{"b down 60,10"}) << "double click as single click";
}

TEST_F(GraphicsTest, EventsAreConvertedFromWindowPixels) {
  Add(IRECT(0, 0, 200, 100), "a");
  // At scale 2 the window is 400 x 200 pixels. The down at pixel 100,50 is divided by the scale
  // and reaches the control at point 50,25.
  g.Resize(200, 100, 2.0f);
  g.OnMouseDown(100, 50, mod);
  EXPECT_EQ(Take(), std::vector<std::string>{"a down 50,25"});
}

TEST_F(GraphicsTest, CornerResizerIsHitBeforeControlsAndScalesByDragging) {
  Add(IRECT(0, 0, 200, 100), "a");
  g.SetScaleConstraints(0.5f, 3.0f);
  // A 10-point resizer on the 200 x 100 bounds sits at the bottom-right corner, 190,90 to 200,100.
  g.AttachCornerResizer(new ICornerResizerControl(g.GetBounds(), 10), EUIResizerMode::Scale, false);
  EXPECT_EQ(g.GetCornerResizer()->GetRECT(), IRECT(190, 90, 200, 100));
  g.OnMouseDown(195, 95, mod);
  EXPECT_TRUE(Take().empty()) << "the resizer lies above the list";
  EXPECT_TRUE(g.GetResizingInProcess());
  // Dragging from the 200 x 100 corner to pixel 400,200 doubles both sides, so the scale becomes
  // 2.
  g.OnMouseDrag(400, 200, 205, 105, mod);
  EXPECT_FLOAT_EQ(g.GetDrawScale(), 2.0f);
  // A drag far past the window asks for a much larger scale, which is clamped to the 3.0 upper
  // constraint.
  g.OnMouseDrag(5000, 5000, 0, 0, mod);
  EXPECT_FLOAT_EQ(g.GetDrawScale(), 3.0f);
  g.OnMouseUp(5000, 5000, mod);
  EXPECT_FALSE(g.GetResizingInProcess());
  EXPECT_EQ(g.GetCornerResizer()->GetRECT(), IRECT(190, 90, 200, 100)) << "design points do not change";
}

TEST_F(GraphicsTest, ResizeClampsScaleAndIgnoresNoChange) {
  // A fake window that records each size the editor asks the host for.
  struct Window : IGraphicsWindow {
    void WindowResize(int w, int h) override { sizes.push_back({w, h}); }
    std::vector<std::pair<int, int>> sizes;
  } window;
  struct Rescaled : IControl {
    Rescaled() : IControl(IRECT(0, 0, 1, 1)) {}
    void OnRescale() override { ++count; }
    void Draw(IGraphics&) override {}
    int count = 0;
  };
  auto* r = static_cast<Rescaled*>(g.AttachControl(new Rescaled()));
  g.SetWindow(&window);
  g.SetScaleConstraints(0.5f, 3.0f);
  // Scale 0.1 is clamped to 0.5, and the window is the design size times the scale: 616 x 0.5 =
  // 308 and 352 x 0.5 = 176.
  g.Resize(616, 352, 0.1f);
  EXPECT_FLOAT_EQ(g.GetDrawScale(), 0.5f);
  EXPECT_EQ(g.WindowWidth(), 308);
  EXPECT_EQ(g.WindowHeight(), 176);
  // Scale 9 is clamped to 3, giving 1848 x 1056 pixels, and the canvas is sized in pixels to
  // match.
  g.Resize(616, 352, 9.0f);
  EXPECT_EQ(g.WindowWidth(), 1848);
  EXPECT_EQ(g.WindowHeight(), 1056);
  EXPECT_EQ(g.GetCanvas().W(), 1848);
  const int rescales = r->count;
  // Scale 3 is already in force and a NaN scale is ignored. Neither call rescales the control or
  // reaches the window, so window.sizes records exactly two calls.
  g.Resize(616, 352, 3.0f);
  g.Resize(616, 352, std::nanf(""));
  EXPECT_EQ(r->count, rescales) << "an unchanged size and scale does nothing";
  EXPECT_EQ(window.sizes, (std::vector<std::pair<int, int>>{{308, 176}, {1848, 1056}}));
  // Detaches the local window before it goes out of scope, since the fixture's graphics object
  // outlives this test body.
  g.SetWindow(nullptr);
}

TEST_F(GraphicsTest, FrameSelectionFollowsValue) {
  struct Case {
    int frames;
    double value;
    int frame;
  };
  // The frame is 1 + round(value x (frames - 1)), clamped to 1..frames, with NaN giving 1.
  // Example: 3 frames at 0.26 gives 0.52, which rounds to 1, so frame 2; at 0.24 it gives 0.48,
  // which rounds to 0, so frame 1.
  const Case cases[] = {{1, 0.7, 1}, {2, 0.0, 1}, {2, 0.49, 1}, {2, 0.5, 2}, {2, 1.0, 2}, {3, 0.5, 2},
                        {3, 0.24, 1}, {3, 0.26, 2}, {7, 1.0 / 6.0 * 5.0, 6}, {5, -3.0, 1}, {5, 9.0, 5}, {2, NAN, 1}};
  for (const auto& c : cases) {
    // The bitmap is 2 pixels wide and 2 pixels tall per frame, with empty pixel data: only the
    // frame count matters to FrameForValue.
    IBitmapBase b(IBitmap(std::make_shared<BitmapData>(BitmapData{2, 2 * c.frames, 1, {}}), c.frames, false, "x"));
    EXPECT_EQ(b.FrameForValue(c.value), c.frame) << c.frames << " frames, value " << c.value;
  }
}

// Writes a fixture bitmap: `frames` vertical frames of w x h pixels at the
// given density, every pixel a distinct colour.
void WriteFixture(const std::string& path, int w, int h, int frames) {
  // All frames are stacked in one canvas. Each pixel's red grows with x and its green and blue
  // follow y, so a pixel copied from the wrong place shows up as a wrong colour.
  Canvas c(w, h * frames);
  for (int y = 0; y < c.H(); ++y)
    for (int x = 0; x < w; ++x) c.FillRect(IRECT(float(x), float(y), x + 1.0f, y + 1.0f), IColor(255, 10 + x * 20, 5 + y * 9, 200 - y));
  ASSERT_TRUE(c.WritePNG(path));
}

TEST_F(GraphicsTest, BitmapsCopyExactlyAtScalesOneAndTwo) {
  TempDir dir;
  WriteFixture(dir.path + "/fix.png", 4, 3, 2);
  // The @2x file holds the same 4 x 3 point frames at twice the pixel density.
  WriteFixture(dir.path + "/fix@2x.png", 8, 6, 2);
  g.SetResourcePath(dir.path);
  for (float scale : {1.0f, 2.0f}) {
    g.Resize(200, 100, scale);
    // At scale 2 the loader picks the @2x file, which GetScale reports, while FW and FH stay in
    // points (4 x 3).
    const IBitmap bmp = g.LoadBitmap("fix.png", 2);
    ASSERT_TRUE(bmp.IsValid());
    EXPECT_EQ(bmp.GetScale(), int(scale));
    EXPECT_FLOAT_EQ(bmp.FW(), 4.0f);
    EXPECT_FLOAT_EQ(bmp.FH(), 3.0f);
    // A full frame is drawn before the bitmap so the canvas starts from a known background.
    g.Draw();
    g.DrawBitmap(bmp, IRECT(10, 20, 14, 23), 2);
    const BitmapData& d = *bmp.GetData();
    // fh is the frame height in pixels. Frame 2 starts at row fh, so destination row y is compared
    // with source row fh + y.
    const int s = int(scale), fh = d.h / 2;
    for (int y = 0; y < fh; ++y)
      for (int x = 0; x < d.w; ++x) {
        const uint8_t* p = &d.rgba[(size_t(fh + y) * d.w + x) * 4];
        // Packs the source RGBA bytes as opaque 0xAARRGGBB, the canvas's layout.
        const uint32_t want = 0xFF000000u | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
        ASSERT_EQ(g.GetCanvas().At(10 * s + x, 20 * s + y), want) << "scale " << scale << " at " << x << "," << y;
      }
    // Source offsets cut the bitmap without moving its pixels.
    g.DrawBitmap(bmp, IRECT(50, 21, 54, 26), 0.0f, 1.0f, nullptr);
    // Shows that the destination's top-left pixel holds the bitmap's row 1 x s, column 0, in the
    // frame selected by these arguments.
    const uint8_t* p = &d.rgba[(size_t(1 * s) * d.w) * 4];
    EXPECT_EQ(g.GetCanvas().At(50 * s, 21 * s), 0xFF000000u | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2]);
  }
  EXPECT_FALSE(g.LoadBitmap("missing.png").IsValid());
  // A relative name that climbs out of the resource folder is not loaded.
  EXPECT_FALSE(g.LoadBitmap("../fix.png").IsValid()) << "names stay inside the resource folder";
}

// The inked columns and rows of the canvas inside r (pixels).
IRECT InkBounds(const Canvas& c, const IRECT& r) {
  // Starts inverted so that the first inked pixel sets all four edges. With no ink the result
  // stays inverted (L > R).
  IRECT ink(1e9f, 1e9f, -1e9f, -1e9f);
  for (int y = int(r.T); y < int(r.B); ++y)
    for (int x = int(r.L); x < int(r.R); ++x)
      if ((c.At(x, y) & 0xFFFFFF) != 0) {
        ink.L = std::min(ink.L, float(x)), ink.R = std::max(ink.R, x + 1.0f);
        ink.T = std::min(ink.T, float(y)), ink.B = std::max(ink.B, y + 1.0f);
      }
  return ink;
}

TEST_F(GraphicsTest, TextAlignsByTheFontsMetrics) {
  ASSERT_TRUE(g.HasFont("Roboto-Regular"));
  const IRECT box(20, 20, 180, 80);
  for (EAlign a : {EAlign::Near, EAlign::Center, EAlign::Far}) {
    for (EVAlign v : {EVAlign::Top, EVAlign::Middle, EVAlign::Bottom}) {
      IText t(30.0f, COLOR_WHITE, "Roboto-Regular", a, v);
      IRECT text = box;
      // MeasureText returns the text width and rewrites text to the aligned box the text would
      // occupy inside box.
      const float w = g.MeasureText(t, "Hg-70", text);
      EXPECT_NEAR(text.H(), 30.0f, 1e-4f) << "size is ascender to descender";
      EXPECT_NEAR(text.W(), w, 1e-4f);
      const float wantL = a == EAlign::Near ? box.L : a == EAlign::Center ? box.MW() - w / 2 : box.R - w;
      // Middle centres the 30-point box: for box rows 20..80 the top is 50 - 15 = 35. Bottom puts
      // the top 30 points above box.B.
      const float wantT = v == EVAlign::Top ? box.T : v == EVAlign::Middle ? box.MH() - 15 : box.B - 30;
      EXPECT_NEAR(text.L, wantL, 1e-3f);
      EXPECT_NEAR(text.T, wantT, 1e-3f);
      // The editor is repainted before each draw so that ink from the previous alignment is not
      // counted.
      g.SetAllControlsDirty();
      g.Draw();
      g.DrawText(t, "Hg-70", box);
      const IRECT ink = InkBounds(g.GetCanvas(), IRECT(0, 0, 200, 100));
      EXPECT_GE(ink.L, text.L - 1.5f);
      EXPECT_LE(ink.R, text.R + 1.5f);
      EXPECT_GE(ink.T, text.T - 1.0f) << "glyphs stay inside the ascender-descender box";
      EXPECT_LE(ink.B, text.B + 1.0f);
      // 'H' reaches the cap height, 'g' the descender: the box is used.
      EXPECT_GT(ink.H(), 0.7f * 30.0f);
    }
  }
  // An unknown font name and malformed UTF-8 must not stop drawing, and measuring bytes that are
  // not valid UTF-8 still gives a positive width.
  g.DrawText(IText(14, COLOR_WHITE, "no such font"), "falls back", box);
  const char bad[] = {'a', char(0xE2), char(0x82), 0};  // truncated sequence at the end
  g.DrawText(IText(14, COLOR_WHITE), bad, box);
  IRECT r = box;
  EXPECT_GT(g.MeasureText(IText(14, COLOR_WHITE), "\xff\xfe\xc0", r), 0.0f);
}

TEST_F(GraphicsTest, MenusAnswerThroughSubmenusAndDismissal) {
  RecordingControl* c = Add(IRECT(10, 10, 60, 30), "menu");
  IPopupMenu menu("");
  // Root indices: 0 Heading, 1 separator, 2 More (the submenu), 3 Last. ChooseMenuItem takes a
  // path of indices, so {2, 1} is "two" inside More.
  menu.AddItem("Heading");
  menu.AddSeparator();
  auto* sub = new IPopupMenu("");
  sub->AddItem("one");
  sub->AddItem("two");
  sub->AddItem("off", -1, IPopupMenu::Item::kDisabled);
  menu.AddItem("More", sub);
  menu.AddItem("Last", -1, IPopupMenu::Item::kChecked);

  g.CreatePopupMenu(*c, menu, c->GetRECT());
  EXPECT_TRUE(g.IsPopupMenuShowing());
  EXPECT_EQ(c->menuAnswers, 0) << "the answer comes later";
  // Refused paths deliver no answer, so menuAnswers is not counted for them.
  EXPECT_FALSE(g.ChooseMenuItem({1})) << "a separator is no choice";
  EXPECT_FALSE(g.ChooseMenuItem({2, 2})) << "a disabled item is no choice";
  ASSERT_TRUE(g.ChooseMenuItem({2, 1}));
  EXPECT_EQ(c->chosenMenu, sub);
  EXPECT_EQ(c->chosenIdx, 1);
  EXPECT_FALSE(g.IsPopupMenuShowing());

  // The same with the mouse: hover opens the submenu, a click chooses.
  g.CreatePopupMenu(*c, menu, c->GetRECT());
  auto open = g.GetOpenMenus();
  ASSERT_EQ(open.size(), 1u);
  const IRECT root = open[0].rect;
  EXPECT_GE(root.T, c->GetRECT().B);
  g.OnMouseMove(root.L + 5, root.T + 20 + 7 + 10, mod);  // "More"
  open = g.GetOpenMenus();
  ASSERT_EQ(open.size(), 2u);
  EXPECT_EQ(open[1].menu, sub);
  EXPECT_LE(open[1].rect.R, 200.0f) << "menus stay inside the editor";
  // A click near the submenu's top picks its first item, "one", at index 0.
  g.OnMouseDown(open[1].rect.L + 5, open[1].rect.T + 5, mod);
  EXPECT_EQ(c->chosenMenu, sub);
  EXPECT_EQ(c->chosenIdx, 0);

  g.CreatePopupMenu(*c, menu, c->GetRECT());
  // A click outside every open menu answers with a null menu and is consumed, not dispatched.
  g.OnMouseDown(199, 99, mod);
  EXPECT_EQ(c->chosenMenu, nullptr) << "a click elsewhere dismisses";
  EXPECT_TRUE(Take().size() == 0) << "and reaches no control";
  g.CreatePopupMenu(*c, menu, c->GetRECT());
  EXPECT_TRUE(g.OnKeyDown(kVK_ESCAPE));
  // Four answers reached OnPopupMenuSelection: the chosen path, the mouse choice, the outside
  // click and Escape.
  EXPECT_EQ(c->menuAnswers, 4);
}

TEST_F(GraphicsTest, TallMenusScrollInsideTheEditor) {
  // The control sits near the bottom-right corner, and 20 items do not fit in 100 points, so the
  // menu is placed and clipped inside the editor.
  RecordingControl* c = Add(IRECT(150, 80, 190, 95), "menu");
  IPopupMenu menu("");
  for (int i = 0; i < 20; ++i) menu.AddItem(("item " + std::to_string(i)).c_str());
  g.CreatePopupMenu(*c, menu, c->GetRECT());
  const IRECT r = g.GetOpenMenus()[0].rect;
  EXPECT_GE(r.L, 0.0f);
  EXPECT_GE(r.T, 0.0f);
  EXPECT_LE(r.R, 200.0f);
  EXPECT_LE(r.B, 100.0f);
  // A large negative wheel step scrolls to the end, so the bottom row is then the last item, index
  // 19.
  g.OnMouseWheel(r.L + 5, r.T + 5, mod, -100.0f);  // to the end
  g.OnMouseDown(r.L + 5, r.B - 5, mod);
  EXPECT_EQ(c->chosenIdx, 19);
}

TEST_F(GraphicsTest, ListParametersPromptWithAMenu) {
  RecordingControl* c = Add(IRECT(10, 10, 60, 30), "mode", kParamMode);
  c->SetPromptDisabled(false);
  // An enum parameter prompts with a menu of its three labels, with the current value (index 0)
  // checked.
  c->PromptUserInput();
  const auto open = g.GetOpenMenus();
  ASSERT_EQ(open.size(), 1u);
  ASSERT_EQ(open[0].menu->NItems(), 3);
  EXPECT_STREQ(open[0].menu->GetItemText(1), "AES17");
  EXPECT_TRUE(open[0].menu->GetItem(0)->GetChecked());
  // Choosing index 2 sets the parameter to 2 and reports the change with the UI as its source.
  ASSERT_TRUE(g.ChooseMenuItem({2}));
  EXPECT_DOUBLE_EQ(dlg.GetParam(kParamMode)->Value(), 2.0);
  ASSERT_FALSE(dlg.changes.empty());
  EXPECT_EQ(dlg.changes.back().idx, kParamMode);
  EXPECT_EQ(dlg.changes.back().source, EParamSource::kUI);
}

TEST_F(GraphicsTest, TextEntryCommitsOrCancels) {
  RecordingControl* c = Add(IRECT(10, 10, 90, 30), "gain", kParamGain);
  c->SetPromptDisabled(false);
  c->PromptUserInput();
  ASSERT_TRUE(g.IsTextEntryShowing());
  // The entry opens on the parameter's display text, selected, so the first typed key replaces it.
  EXPECT_EQ(g.GetTextEntryText(), "0.0");
  for (int ch : std::string("-12.34")) g.OnKeyDown(ch);  // replaces the selection
  g.OnKeyDown(kVK_BACK);
  // "-12.34" minus one backspace gives "-12.3".
  EXPECT_EQ(g.GetTextEntryText(), "-12.3");
  g.OnKeyDown(kVK_HOME);
  // Home then Delete removes the leading '-', and typing '-' puts it back, so the commit sends
  // "-12.3".
  g.OnKeyDown(kVK_DELETE);
  g.OnKeyDown('-');
  g.OnKeyDown(kVK_RETURN);
  EXPECT_FALSE(g.IsTextEntryShowing());
  EXPECT_EQ(c->entered, std::vector<std::string>{"-12.3"});
  EXPECT_DOUBLE_EQ(dlg.GetParam(kParamGain)->Value(), -12.3);

  // A click lands where the text is drawn: from the field's left edge,
  // whatever the control's own alignment.
  c->PromptUserInput();
  IRECT box;
  const float w = g.MeasureText(c->GetText(), "-12.3", box);
  // The click falls just inside the end of the measured text, which puts the caret at the end, so
  // the typed '5' is appended.
  g.OnMouseDown(10 + 2 + w - 1, 20, mod);
  g.OnKeyDown('5');
  EXPECT_EQ(g.GetTextEntryText(), "-12.35");
  // Escape closes the entry without a commit, so entered keeps one item and the parameter keeps
  // -12.3.
  g.OnKeyDown(kVK_ESCAPE);
  EXPECT_EQ(c->entered.size(), 1u) << "escape sends nothing";
  c->PromptUserInput();
  g.OnMouseDown(150, 90, mod);
  EXPECT_FALSE(g.IsTextEntryShowing()) << "a click elsewhere cancels";
  EXPECT_EQ(c->entered.size(), 1u);
  EXPECT_DOUBLE_EQ(dlg.GetParam(kParamGain)->Value(), -12.3);
}

TEST_F(GraphicsTest, ACommaDecimalLocaleChangesNothing) {
  TempDir dir;
  // Skips the test when no comma-decimal locale can be installed in the temporary folder.
  if (!UseCommaDecimalLocale(dir.path)) GTEST_SKIP() << "no comma-decimal locale available";
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 1.5);
  EXPECT_STREQ(probe, "1,5") << "the locale is in force";
  RecordingControl* c = Add(IRECT(10, 10, 90, 30), "gain", kParamGain);
  c->SetPromptDisabled(false);
  c->PromptUserInput();
  // The value is typed with a point even though the locale's decimal separator is a comma.
  for (int ch : std::string("1.5")) g.OnKeyDown(ch);
  g.OnKeyDown(kVK_RETURN);
  std::string shown;
  dlg.GetParam(kParamGain)->GetDisplay(shown);
  // Restores the C locale before the checks, so later tests in the process do not run under the
  // comma locale.
  std::setlocale(LC_ALL, "C");
  EXPECT_DOUBLE_EQ(dlg.GetParam(kParamGain)->Value(), 1.5);
  EXPECT_EQ(shown, "1.5");
}

TEST_F(GraphicsTest, DirtyControlsRedrawOnlyTheirRegion) {
  RecordingControl* a = Add(IRECT(0, 0, 50, 50), "a");
  RecordingControl* b = Add(IRECT(100, 0, 150, 50), "b");
  IRECT r;
  // The first Draw paints everything; after it nothing is dirty and a second Draw reports no work.
  EXPECT_TRUE(g.Draw());
  EXPECT_FALSE(g.IsDirty(r));
  EXPECT_FALSE(g.Draw());
  a->color = IColor(255, 0, 255, 0);
  b->color = IColor(255, 0, 0, 255);
  a->SetDirty(false);
  ASSERT_TRUE(g.IsDirty(r));
  // Marking a dirty reports exactly a's rectangle as the dirty region.
  EXPECT_EQ(r, a->GetRECT());
  g.Draw();
  EXPECT_EQ(g.GetCanvas().At(10, 10), 0xFF00FF00u);
  // b keeps the fixture's default red, IColor(255, 200, 0, 0), read back as 0xFFC80000, because
  // only a's region was repainted.
  EXPECT_EQ(g.GetCanvas().At(110, 10), 0xFFC80000u) << "b was not redrawn";
  b->Hide(true);
  g.Draw();
  // Hiding b makes its region dirty, and that region is repainted as background.
  EXPECT_EQ(g.GetCanvas().At(110, 10), 0xFF000000u) << "a hidden control is erased";
}

TEST_F(GraphicsTest, LinkedControlsSendAndFollowParameterValues) {
  EditorSession session(dlg);  // no make-graphics function: nothing opens
  EXPECT_FALSE(session.IsOpen());
  TestDelegate d2;
  // d2 creates a 200 x 100 editor, and its layout function attaches one control linked to the
  // switch parameter.
  d2.mMakeGraphicsFunc = [&] { return MakeGraphics(d2, 200, 100, 60, 1.0f); };
  RecordingControl* linked = nullptr;
  d2.mLayoutFunc = [&](IGraphics* gr) {
    linked = static_cast<RecordingControl*>(gr->AttachControl(new RecordingControl(IRECT(0, 0, 9, 9), log, "l", kParamSwitch)));
  };
  {
    EditorSession open(d2);
    ASSERT_TRUE(open.IsOpen());
    EXPECT_EQ(d2.GetUI(), open.Graphics());
    EXPECT_EQ(d2.opened, 1);
    // Setting the linked control's value and marking it dirty with the flag on writes the
    // parameter, informs the host once, and reports a UI-sourced change.
    linked->SetValue(1.0);
    linked->SetDirty(true);
    EXPECT_TRUE(d2.GetParam(kParamSwitch)->Bool());
    ASSERT_EQ(d2.informed.size(), 1u);
    EXPECT_EQ(d2.changes.back().source, EParamSource::kUI);
    // A value sent from the delegate reaches the linked control in the open editor.
    d2.SendParameterValueFromDelegate(kParamSwitch, 0.0, false);
    EXPECT_DOUBLE_EQ(linked->GetValue(), 0.0);
  }
  // Leaving the scope closed the session: OnUIClose ran once and the delegate holds no UI.
  EXPECT_EQ(d2.closed, 1);
  EXPECT_EQ(d2.GetUI(), nullptr);
  d2.SendParameterValueFromDelegate(kParamSwitch, 1.0, true);  // no editor: nothing to reach
}

TEST_F(GraphicsTest, AttachRefusesATakenTag) {
  // Tag 3 is taken by x, so y is refused and never attached: the editor ends with two controls,
  // and tag 3 still finds the first.
  EXPECT_NE(Add(IRECT(0, 0, 1, 1), "x", kNoParameter, 3), nullptr);
  EXPECT_EQ(Add(IRECT(0, 0, 1, 1), "y", kNoParameter, 3), nullptr);
  EXPECT_NE(Add(IRECT(0, 0, 1, 1), "z"), nullptr);
  EXPECT_EQ(g.NControls(), 2);
  EXPECT_EQ(g.GetControlWithTag(3), g.GetControl(0));
}

TEST_F(GraphicsTest, ServicesAnswerThroughTheirHooks) {
  // URLs: recorded, and option-like addresses refused.
  g.SetRecordURLs(true);
  EXPECT_TRUE(g.OpenURL("https://example.invalid/products/quelmar#Changelog"));
  EXPECT_FALSE(g.OpenURL("--help"));
  EXPECT_FALSE(g.OpenURL(""));
  EXPECT_EQ(g.GetOpenedURLs(), std::vector<std::string>{"https://example.invalid/products/quelmar#Changelog"});

  // File dialogs: scripted answers, then a drawn path field.
  std::string file = "stale", path = "/start";
  // Scripted answers are used in order. The first answers the open prompt and sets path to its
  // folder; nullopt answers the save prompt as a cancel, which empties file.
  g.ScriptFileDialog(std::string("/data/presets/a.qvs"));
  g.ScriptFileDialog(std::nullopt);
  g.PromptForFile(file, path, EFileAction::kOpen, "qvs");
  EXPECT_EQ(file, "/data/presets/a.qvs");
  EXPECT_EQ(path, "/data/presets");
  g.PromptForFile(file, path, EFileAction::kSave, "qvs");
  EXPECT_EQ(file, "");
  // Without dialog programs the prompt is an in-editor text entry that starts empty, and a bare
  // name is resolved against the current path, /data/presets.
  g.SetUseDialogPrograms(false);
  std::string answered;
  g.PromptForFile(file, path, EFileAction::kOpen, "qvs", [&](const std::string& f, const std::string&) { answered = f; });
  ASSERT_TRUE(g.IsTextEntryShowing());
  EXPECT_EQ(g.GetTextEntryText(), "");
  for (int ch : std::string("b.qvs")) g.OnKeyDown(ch);
  g.OnKeyDown(kVK_RETURN);
  EXPECT_EQ(answered, "/data/presets/b.qvs");

  // Message boxes: drawn inside the editor, answered by click or key.
  EMsgBoxResult result = EMsgBoxResult::kNoResult;
  // The message box is modal: a click does not reach the control under it, every key is kept, and
  // Escape answers Cancel.
  g.ShowMessageBox("Plugin is up to date", "Update", EMsgBoxType::kOKCancel, [&](EMsgBoxResult r) { result = r; });
  EXPECT_EQ(g.GetMessageBoxText(), "Plugin is up to date");
  Add(IRECT(0, 0, 200, 100), "under");
  g.OnMouseDown(1, 1, mod);
  EXPECT_TRUE(Take().empty()) << "the box is modal";
  EXPECT_TRUE(g.WantsKeyboard());
  EXPECT_TRUE(g.OnKeyDown('x')) << "and keeps every key";
  g.OnKeyDown(kVK_ESCAPE);
  EXPECT_EQ(result, EMsgBoxResult::kCancel);
  EXPECT_FALSE(g.IsMessageBoxShowing());
}

// Without a dialog program the file prompt is a box in the editor with a
// caption, a name field, OK and Cancel: a name alone lies in the folder the
// prompt starts in, "~/" in the home folder, a file to open is found with
// the extension a save adds, and an empty name or a folder is refused in the
// box, which keeps what was typed.
TEST_F(GraphicsTest, FilePromptInTheEditorResolvesNamesAndRefusesFolders) {
  TempDir dir;
  const std::string d = dir.path, home = d + "/home";
  std::filesystem::create_directory(d + "/sub");
  std::filesystem::create_directory(home);
  // A folder holding a.qvs, b with no extension, and c.txt.qvs, plus the sub and home folders.
  for (const char* f : {"/a.qvs", "/b", "/c.txt.qvs"}) std::ofstream(d + f) << "x";
  // Restores or unsets HOME when the test body ends, including an early return from a failed
  // ASSERT.
  struct HomeBack {
    std::optional<std::string> saved = getenv("HOME") ? std::optional<std::string>(getenv("HOME")) : std::nullopt;
    ~HomeBack() { saved ? setenv("HOME", saved->c_str(), 1) : unsetenv("HOME"); }
  } homeBack;
  setenv("HOME", home.c_str(), 1);
  g.SetUseDialogPrograms(false);
  const EFileAction kOpen = EFileAction::kOpen, kSave = EFileAction::kSave;
  struct Case {
    EFileAction action;
    std::string folder, typed;
    std::string chosen;   // the answer when taken
    const char* refusal;  // part of the box's text when refused
  };
  // For open: "a" finds a.qvs, "b" exists as typed, "c.txt" finds c.txt.qvs, and "sub/none" gets
  // .qvs. Only a leading "~/" or a lone "~" means home ("~x" and "sub/~/x" stay relative). A
  // relative name with no starting folder is refused.
  const Case cases[] = {
      {kSave, d, "mine", d + "/mine", nullptr},
      {kSave, d, "sub/mine.qvs", d + "/sub/mine.qvs", nullptr},
      {kOpen, d, "/elsewhere/a b.qvs", "/elsewhere/a b.qvs", nullptr},
      {kSave, d, ".hidden", d + "/.hidden", nullptr},
      {kSave, d, "", "", "Please type a file name."},
      {kSave, d, "   ", "", "Please type a file name."},
      {kSave, d, ".qvs", "", "Please type a file name."},
      {kOpen, d, "sub", "", "is a folder"},
      {kSave, d, "sub/", "", "is a folder"},
      {kSave, d, d, "", "is a folder"},
      {kOpen, d, "..", "", "is a folder"},
      {kSave, "", "mine", "", "full path"},
      {kOpen, d, "a", d + "/a.qvs", nullptr},
      {kOpen, d, "a.qvs", d + "/a.qvs", nullptr},
      {kOpen, d, "b", d + "/b", nullptr},
      {kOpen, d, "c.txt", d + "/c.txt.qvs", nullptr},
      {kOpen, d, "sub/none", d + "/sub/none.qvs", nullptr},
      {kOpen, d, "x.txt", d + "/x.txt", nullptr},
      {kSave, d, "~/mine", home + "/mine", nullptr},
      {kOpen, "", "~/sub/a", home + "/sub/a.qvs", nullptr},
      {kSave, d, "~x", d + "/~x", nullptr},
      {kSave, d, "sub/~/x", d + "/sub/~/x", nullptr},
      {kOpen, d, "~", "", "is a folder"},
      {kSave, d, "~/", "", "is a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.typed + "\" in \"" + c.folder + "\"");
    // "stale" and "none" are sentinels that show whether the callback ran and what it was given.
    std::string file = "stale", path = c.folder, answer = "none";
    g.PromptForFile(file, path, c.action, "qvs", [&](const std::string& f, const std::string&) { answer = f; },
                    c.action == kSave ? "Save preset" : "Load preset");
    ASSERT_TRUE(g.IsMessageBoxShowing());
    ASSERT_TRUE(g.IsTextEntryShowing());
    EXPECT_TRUE(g.WantsKeyboard());
    EXPECT_EQ(g.GetMessageBoxCaption(), c.action == kSave ? "Save preset" : "Load preset");
    if (!c.folder.empty()) { EXPECT_NE(g.GetMessageBoxText().find(c.folder), std::string::npos); }
    for (char ch : c.typed) g.OnKeyDown(ch);
    g.OnKeyDown(kVK_RETURN);
    if (!c.refusal) {
      EXPECT_EQ(answer, c.chosen);
      EXPECT_FALSE(g.IsMessageBoxShowing());
      continue;
    }
    EXPECT_EQ(answer, "none");
    ASSERT_TRUE(g.IsMessageBoxShowing());
    EXPECT_NE(g.GetMessageBoxText().find(c.refusal), std::string::npos) << g.GetMessageBoxText();
    EXPECT_EQ(g.GetTextEntryText(), c.typed) << "what was typed stays";
    // Escape cancels a refused prompt with an empty answer, so the next case starts with no box
    // showing.
    g.OnKeyDown(kVK_ESCAPE);
    EXPECT_EQ(answer, "") << "Escape cancels";
    EXPECT_FALSE(g.IsMessageBoxShowing());
  }
}

TEST_F(GraphicsTest, TooltipsShowAfterAShortHoverWhileEnabled) {
  RecordingControl* c = Add(IRECT(0, 0, 50, 50), "tip");
  c->SetTooltip("Reset measurement");
  g.OnMouseMove(10, 10, mod);
  // While tooltips are disabled, hover time passed through OnTimer shows nothing.
  g.OnTimer(1000);
  EXPECT_EQ(g.GetShownTooltip(), "") << "tooltips are off";
  g.EnableTooltips(true);
  g.OnTimer(200);
  EXPECT_EQ(g.GetShownTooltip(), "");
  // 200 of hover time is not enough, but after a further 400 the tooltip shows.
  g.OnTimer(400);
  EXPECT_EQ(g.GetShownTooltip(), "Reset measurement");
  // Moving off the control hides the tooltip.
  g.OnMouseMove(150, 80, mod);
  EXPECT_EQ(g.GetShownTooltip(), "");
  g.OnMouseMove(10, 10, mod);
  g.OnTimer(600);
  // Disabling tooltips also hides one that is already shown.
  g.EnableTooltips(false);
  EXPECT_EQ(g.GetShownTooltip(), "");
}

TEST_F(GraphicsTest, UnusableNumbersAreIgnored) {
  RecordingControl* a = Add(IRECT(0, 0, 200, 100), "a");
  const float nan = std::nanf(""), inf = INFINITY;
  g.SetAllControlsDirty();
  g.Draw();
  const uint32_t before = g.GetCanvas().At(5, 5);
  g.FillRect(COLOR_WHITE, IRECT(nan, 0, 10, 10));
  g.FillRoundRect(COLOR_WHITE, IRECT(0, 0, inf, 10), nan);
  g.DrawText(IText(nan, COLOR_WHITE), "x", IRECT(0, 0, 10, 10));
  g.DrawText(IText(1e9f, COLOR_WHITE), "x", IRECT(0, 0, 10, 10));
  // Shapes and text with NaN, infinite or absurd sizes draw nothing, so the sampled pixel keeps
  // its earlier colour.
  EXPECT_EQ(g.GetCanvas().At(5, 5), before);
  a->SetValue(nan);
  // A NaN value is replaced by 0.
  EXPECT_EQ(a->GetValue(), 0.0);
  g.OnMouseWheel(5, 5, mod, nan);
  g.OnMouseDown(nan, nan, mod);
  g.AttachCornerResizer(new ICornerResizerControl(g.GetBounds(), 10), EUIResizerMode::Size, false);
  g.OnMouseDown(195, 95, mod);
  // In size mode, non-finite and enormous drags must not grow the canvas past 65536 pixels wide.
  g.OnMouseDrag(nan, inf, 0, 0, mod);
  g.OnMouseDrag(1e30f, 1e30f, 0, 0, mod);
  EXPECT_LE(g.GetCanvas().W(), 65536);
  g.OnMouseUp(0, 0, mod);
  // 2^20 points at scale 3 is refused, leaving a zero-width canvas, and saving a snapshot into a
  // folder that does not exist fails.
  IGraphics huge(dlg, 1 << 20, 1 << 20, 60, 3.0f);
  EXPECT_EQ(huge.GetCanvas().W(), 0) << "no canvas beyond any screen";
  EXPECT_FALSE(huge.SaveSnapshot("/nonexistent/x.png"));
}

}  // namespace
