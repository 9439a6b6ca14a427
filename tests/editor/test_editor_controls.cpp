// The editor's interactive controls on the graphics layer without a
// plug-in: a delegate records what reaches the host (begin/perform/end) and
// the plug-in (parameter changes and command codes).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "basic_controls.h"
#include "corner_resizer.h"
#include "editor_host.h"
#include "igraphics.h"
#include "iparam.h"
#include "plugin_base.h"
#include "popup_button.h"
#include "switch_controls.h"
#include "test_locale.h"
#include "text_styles.h"
#include "update_controls.h"
#include "value_box.h"

namespace {

// Indices of RecordingDelegate's parameters. The log prints them as numbers, so kMode appears as 1
// and kButton as 5.
enum { kGain, kMode, kSwitch, kSteps, kOne, kButton, kSigned, kHalf, kNumParams };

// %g keeps the log short: 1.0 prints as "1" and 0.5125 stays "0.5125".
std::string Num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

// Parameters of the kinds the editor links to, and a record of every call.
class RecordingDelegate : public IPlugAPIBase {
 public:
  // Gain spans 40 dB in 0.1 steps. Mode has three named entries, so its normalised values are 0,
  // 0.5 and 1. Steps is an integer over the same span of 40. One is an enum with a single entry,
  // Reset is the 0/1 value behind the push button, Offset displays its sign, and Half has a step
  // of 1.
  RecordingDelegate() : IPlugAPIBase(kNumParams, 1) {
    GetParam(kGain)->InitDouble("Gain", 0.0, -20.0, 20.0, 0.1, "dB");
    static const char* const modes[] = {"SUM", "AES17", "AVG"};
    GetParam(kMode)->InitEnum("Mode", 0, 3, "md", 0, "", modes);
    GetParam(kSwitch)->InitBool("Switch", false);
    GetParam(kSteps)->InitInt("Steps", 0, -20, 20, "st");
    static const char* const one[] = {"Only"};
    GetParam(kOne)->InitEnum("One", 0, 1, "", 0, "", one);
    GetParam(kButton)->InitInt("Reset", 0, 0, 1);
    GetParam(kSigned)->InitDouble("Offset", 0.0, -10.0, 10.0, 0.1, "LU", IParam::kFlagSignDisplay);
    GetParam(kHalf)->InitDouble("Half", 0.0, -10.0, 10.0, 1.0, "");
  }
  // Each override appends one line. "c" is a change applied to the plug-in and "p" a value told to
  // the host, with its normalised value. "b" and "e" bracket a host gesture, and "close" marks the
  // editor closing.
  void OnParamChange(int idx, EParamSource, int) override { log.push_back("c " + std::to_string(idx)); }
  void InformHostOfParamChange(int idx, double v) override { log.push_back("p " + std::to_string(idx) + " " + Num(v)); }
  void BeginInformHostOfParamChange(int idx) override { log.push_back("b " + std::to_string(idx)); }
  void EndInformHostOfParamChange(int idx) override { log.push_back("e " + std::to_string(idx)); }
  void OnUIClose() override { log.push_back("close"); }
  std::vector<std::string> log;
};

using Log = std::vector<std::string>;

// One host gesture of parameter idx carrying these normalised values.
Log Gesture(int idx, std::vector<double> values) {
  // For example, Gesture(5, {1, 0}) gives "b 5", "p 5 1", "c 5", "p 5 0", "c 5", "e 5". Each value
  // is told to the host and then applied, all inside one begin/end pair.
  Log out{"b " + std::to_string(idx)};
  for (double v : values) out.push_back("p " + std::to_string(idx) + " " + Num(v)), out.push_back("c " + std::to_string(idx));
  out.push_back("e " + std::to_string(idx));
  return out;
}

class EditorControls : public ::testing::Test {
 protected:
  // The context is 200 x 120 points at scale 1. Fonts, the text entry, the popup menu and
  // mouse-over tracking are attached because value boxes, popup buttons and the resizer's hover
  // frame need them.
  EditorControls() : g(dlg, 200, 120, 60, 1.0f) {
    g.SetResourcePath(Q5_TEST_RESOURCE_DIR);
    for (const auto& f : kEditorFontTable) g.LoadFont(f.id, f.file);
    g.AttachTextEntryControl();
    g.AttachPopupMenuControl();
    g.EnableMouseOver(true);
  }
  template <class T>
  T* Attach(T* c) {
    return static_cast<T*>(g.AttachControl(c));
  }
  // Hands back the log gathered so far and leaves it empty, so each check sees only what the last
  // action sent.
  Log Take() { return std::exchange(dlg.log, {}); }
  void Click(float x, float y, const IMouseMod& m = IMouseMod()) {
    g.OnMouseDown(x, y, m);
    g.OnMouseUp(x, y, m);
  }
  // Sets the plain value and pushes its normalised form to the controls as the delegate would.
  // ValueBox.ControlClickResetsToTheDefault shows that this adds no log lines.
  void SetPlain(int idx, double v) {
    dlg.GetParam(idx)->Set(v);
    g.SetControlValuesFromDelegate(idx, dlg.GetParam(idx)->GetNormalized());
  }
  double Plain(int idx) { return dlg.GetParam(idx)->Value(); }
  static IMouseMod Mod(bool shift, bool ctrl) {
    IMouseMod m;
    m.S = shift, m.C = ctrl;
    return m;
  }

  RecordingDelegate dlg;
  IGraphics g;
};

TEST_F(EditorControls, SwitchStepsThroughItsStatesAndWrapsAfterTheLast) {
  struct Case {
    int param;
    const char* bitmap;
    int frames;
    std::vector<double> values;  // after each click
    std::vector<int> shown;      // frame after each click
  };
  const Case cases[] = {
      {kSwitch, "offon.png", 2, {1.0, 0.0, 1.0}, {2, 1, 2}},
      {kMode, "pluginmode.png", 3, {0.5, 1.0, 0.0, 0.5}, {2, 3, 1, 2}},
  };
  // The switch's values 0 and 1 show frames 1 and 2, and the mode's 0, 0.5 and 1 show frames 1, 2
  // and 3. A click past the last state wraps to 0.
  for (const Case& c : cases) {
    g.RemoveAllControls();
    // Each case starts at 0 on a freshly attached switch, so the first click always goes to the
    // second state.
    SetPlain(c.param, 0.0);
    auto* sw = Attach(new IBSwitchControlOV(g.LoadBitmap(c.bitmap, c.frames), c.param, true, false, 10, 10));
    EXPECT_EQ(sw->NumStates(), c.frames);
    Take();
    for (size_t i = 0; i < c.values.size(); ++i) {
      Click(15, 15);
      EXPECT_DOUBLE_EQ(sw->GetValue(), c.values[i]) << c.bitmap << " click " << i;
      EXPECT_EQ(sw->FrameForValue(sw->GetValue()), c.shown[i]);
      EXPECT_EQ(Take(), Gesture(c.param, {c.values[i]})) << "one bracket per click";
    }
  }
  // A double click is two clicks.
  SetPlain(kSwitch, 0.0);
  g.RemoveAllControls();
  auto* sw = Attach(new IBSwitchControlOV(g.LoadBitmap("offon.png", 2), kSwitch, true, false, 10, 10));
  Click(15, 15);
  // The double click counts as one more click, so the value goes 0, 1, 0.
  g.OnMouseDblClick(15, 15, IMouseMod());
  g.OnMouseUp(15, 15, IMouseMod());
  EXPECT_EQ(sw->GetValue(), 0.0);
  EXPECT_FALSE(dlg.GetParam(kSwitch)->Bool());
}

TEST_F(EditorControls, SwitchWithoutDrawingLeavesTheCanvasAlone) {
  // With false as the third argument the switch is attached without drawing, so the canvas inside
  // its area stays black.
  Attach(new IBSwitchControlOV(g.LoadBitmap("offon.png", 2), kSwitch, false, false, 10, 10));
  g.Draw();
  EXPECT_EQ(g.GetCanvas().At(20, 15), 0xFF000000u);
}

TEST_F(EditorControls, PushButtonIsOneWhileHeldAndAlwaysReturnsToZero) {
  const IBitmap reset = g.LoadBitmap("reset.png", 2);
  struct Case {
    const char* what;
    std::function<void()> act;
    Log expect;
  };
  // Every case must leave both the control and the parameter at 0, whatever happened to the
  // release.
  const std::vector<Case> cases = {
      {"click", [&] { Click(15, 15); }, Gesture(kButton, {1, 0})},
      {"released outside",
       [&] {
         g.OnMouseDown(15, 15, IMouseMod());
         // The drag ends at 150,100, well outside the button placed at 10,10.
         g.OnMouseDrag(150, 100, 135, 85, IMouseMod());
         g.OnMouseUp(150, 100, IMouseMod());
       },
       Gesture(kButton, {1, 0})},
      {"capture lost", [&] { g.OnMouseDown(15, 15, IMouseMod()); g.ReleaseCapture(); }, Gesture(kButton, {1, 0})},
      {"next press before a lost release",
       [&] { g.OnMouseDown(15, 15, IMouseMod()); g.OnMouseDown(15, 15, IMouseMod()); g.OnMouseUp(15, 15, IMouseMod()); },
       [] {
         Log l = Gesture(kButton, {1, 0});
         Log second = Gesture(kButton, {1, 0});
         l.insert(l.end(), second.begin(), second.end());
         return l;
       }()},
      {"double click is one press",
       [&] {
         Click(15, 15);
         g.OnMouseDblClick(15, 15, IMouseMod());
         g.OnMouseUp(15, 15, IMouseMod());
       },
       Gesture(kButton, {1, 0})},
      {"drag and wheel do nothing",
       [&] {
         // Only the wheel is sent, and it must add no entries.
         g.OnMouseWheel(15, 15, IMouseMod(), 1.0f);
       },
       {}},
  };
  for (const Case& c : cases) {
    g.RemoveAllControls();
    auto* b = Attach(new IBPushControlOV(10, 10, reset, kButton));
    Take();
    c.act();
    EXPECT_EQ(Take(), c.expect) << c.what;
    EXPECT_EQ(b->GetValue(), 0.0) << c.what;
    EXPECT_EQ(Plain(kButton), 0.0) << c.what;
  }
  // While held the button shows its pressed frame.
  g.RemoveAllControls();
  auto* b = Attach(new IBPushControlOV(10, 10, reset, kButton));
  g.OnMouseDown(15, 15, IMouseMod());
  // The held value 1 shows frame 2; after the release the value 0 shows frame 1.
  EXPECT_EQ(b->FrameForValue(b->GetValue()), 2);
  g.OnMouseUp(15, 15, IMouseMod());
  EXPECT_EQ(b->FrameForValue(b->GetValue()), 1);
}

TEST_F(EditorControls, PushButtonHeldWhileTheEditorClosesSendsItsRelease) {
  // EditorSession builds its graphics and layout through these two delegate hooks.
  dlg.mMakeGraphicsFunc = [this] {
    auto* gg = new IGraphics(dlg, 200, 120);
    gg->SetResourcePath(Q5_TEST_RESOURCE_DIR);
    return gg;
  };
  dlg.mLayoutFunc = [](IGraphics* gg) { gg->AttachControl(new IBPushControlOV(10, 10, gg->LoadBitmap("reset.png", 2), kButton)); };
  {
    EditorSession session(dlg);
    ASSERT_TRUE(session.IsOpen());
    session.Graphics()->OnMouseDown(15, 15, IMouseMod());
    EXPECT_EQ(Plain(kButton), 1.0);
    // Take drops the press's entries, so only what closing the editor sends is compared.
    Take();
  }
  // Closing sends the missing release: the host hears 0 for parameter 5, the plug-in applies it,
  // the gesture opened by the press ends, and only then comes "close".
  Log expect = {"p 5 0", "c 5", "e 5", "close"};
  EXPECT_EQ(Take(), expect) << "the release reaches host and plug-in before the editor is gone";
  EXPECT_EQ(Plain(kButton), 0.0);
}

TEST_F(EditorControls, PopupMenuChoosesByClickOrPressDragRelease) {
  auto* pop = Attach(new IBPopupMenuOV(10, 10, kMode, g.LoadBitmap("pluginmode.png", 3)));
  const float bx = 20, by = 15;
  // Aims at the middle of entry i, assuming entries 20 points tall from the top of the first open
  // menu and 10 points in from its left edge.
  auto itemPoint = [&](int i) {
    const IRECT r = g.GetOpenMenus().at(0).rect;
    return std::pair{r.L + 10.0f, r.T + 20.0f * float(i) + 10.0f};
  };

  g.OnMouseDown(bx, by, IMouseMod());
  ASSERT_TRUE(g.IsPopupMenuShowing());
  const IPopupMenu* menu = g.GetOpenMenus()[0].menu;
  ASSERT_EQ(menu->NItems(), 3);
  EXPECT_STREQ(menu->GetItemText(1), "AES17");
  // Mode's plain value is 0, so the first entry carries the check mark.
  EXPECT_TRUE(menu->GetItem(0)->GetChecked());
  g.OnMouseUp(bx, by, IMouseMod());
  EXPECT_TRUE(g.IsPopupMenuShowing()) << "a release where the press was leaves the menu open";
  Take();
  auto [x2, y2] = itemPoint(2);
  Click(x2, y2);
  EXPECT_FALSE(g.IsPopupMenuShowing());
  EXPECT_EQ(Plain(kMode), 2.0);
  // Entry 2 of three is normalised 1, sent as one gesture with one value.
  EXPECT_EQ(Take(), Gesture(kMode, {1}));

  // Press on the button, drag to an entry, release there.
  g.OnMouseDown(bx, by, IMouseMod());
  auto [x1, y1] = itemPoint(1);
  g.OnMouseDrag(x1, y1, x1 - bx, y1 - by, IMouseMod());
  g.OnMouseUp(x1, y1, IMouseMod());
  EXPECT_FALSE(g.IsPopupMenuShowing());
  EXPECT_EQ(Plain(kMode), 1.0);
  // Entry 1 is normalised 0.5, and the button then shows frame 2.
  EXPECT_EQ(Take(), Gesture(kMode, {0.5})) << "the choice is one host gesture";
  EXPECT_EQ(pop->FrameForValue(pop->GetValue()), 2);

  // Choosing the current entry sends nothing.
  g.OnMouseDown(bx, by, IMouseMod());
  g.OnMouseUp(bx, by, IMouseMod());
  // Reopens the menu with a press and release on the button, then clicks entry 1, which is already
  // the current value.
  Click(x1, y1);
  EXPECT_TRUE(Take().empty());
}

TEST_F(EditorControls, PopupWheelStepsThroughTheListAndStopsAtItsEnds) {
  struct Case {
    int param;
    double start;
    float delta;
    double expect;
  };
  // A positive delta moves to the previous entry, so 2 goes to 1. The list stops at its ends, 0
  // and 2. A delta of 0.5 does not step, and -3 from 1 ends on the last entry, 2. The single-entry
  // One never moves.
  const Case cases[] = {
      {kMode, 2, 1.0f, 1},  {kMode, 0, 1.0f, 0},  {kMode, 2, -1.0f, 2}, {kMode, 1, 0.5f, 1},
      {kMode, 1, -3.0f, 2}, {kOne, 0, 1.0f, 0},   {kOne, 0, -1.0f, 0},
  };
  for (const Case& c : cases) {
    g.RemoveAllControls();
    SetPlain(c.param, c.start);
    Attach(new IBPopupMenuOV(10, 10, c.param, g.LoadBitmap("pluginmode.png", 3)));
    Take();
    g.OnMouseWheel(15, 15, IMouseMod(), c.delta);
    EXPECT_EQ(Plain(c.param), c.expect) << c.param << " from " << c.start << " by " << c.delta;
    const IParam* p = dlg.GetParam(c.param);
    // One gesture is sent even when the value stays, carrying the current normalised value.
    EXPECT_EQ(Take(), Gesture(c.param, {p->GetNormalized()})) << "sent even when unchanged";
  }
  g.RemoveAllControls();
  // False as the fifth argument turns wheel stepping off.
  Attach(new IBPopupMenuOV(10, 10, kMode, g.LoadBitmap("pluginmode.png", 3), false));
  Take();
  g.OnMouseWheel(15, 15, IMouseMod(), 1.0f);
  EXPECT_TRUE(Take().empty()) << "wheel stepping off";
}

TEST_F(EditorControls, UpdateIconAndHiddenAreaSendTheirCommandsOnPress) {
  // The icon sends command 59 and the hidden area at 100..190 x 10..40 sends 60. The second icon
  // has -1 and sends nothing.
  auto* icon = Attach(new IBUpdateControlOV(10, 10, g.LoadBitmap("iconupdateavailable.png", 2), 59, false));
  Attach(new IVClickControlHiddenMenuOV(IRECT(100, 10, 190, 40), 60, 61, -1, -1));
  Attach(new IBUpdateControlOV(50, 50, g.LoadBitmap("iconupdateavailable.png", 2), -1, false));
  struct Case {
    const char* what;
    std::function<void()> act;
    Log expect;
  };
  // Commands reach the delegate as "c" lines. Only a press sends, so the double click, wheel and
  // drag cases add nothing beyond their single press.
  const std::vector<Case> cases = {
      {"icon click", [&] { Click(15, 15); }, {"c 59"}},
      {"icon click while an update is known",
       [&] {
         icon->SetValue(1.0);
         Click(15, 15);
       },
       {"c 59"}},
      {"icon double click sends once",
       [&] {
         Click(15, 15);
         g.OnMouseDblClick(15, 15, IMouseMod());
         g.OnMouseUp(15, 15, IMouseMod());
       },
       {"c 59"}},
      {"icon wheel and drag", [&] { g.OnMouseWheel(15, 15, IMouseMod(), 1); g.OnMouseDown(15, 15, IMouseMod()); g.OnMouseDrag(30, 30, 15, 15, IMouseMod()); g.OnMouseUp(30, 30, IMouseMod()); }, {"c 59"}},
      {"icon without a command", [&] { Click(53, 53); }, {}},
      {"hidden area press", [&] { Click(150, 20); }, {"c 60"}},
      {"hidden area double click and wheel",
       [&] {
         g.OnMouseDblClick(150, 20, IMouseMod());
         g.OnMouseUp(150, 20, IMouseMod());
         g.OnMouseWheel(150, 20, IMouseMod(), 1);
       },
       {}},
  };
  for (const Case& c : cases) {
    Take();
    c.act();
    EXPECT_EQ(Take(), c.expect) << c.what;
  }
  icon->SetValue(1.0);
  g.Draw();
  // The tooltip follows the icon's value once it is drawn.
  EXPECT_STREQ(icon->GetTooltip(), "Update available");
  icon->SetValue(0.0);
  icon->SetDirty(false);
  g.Draw();
  EXPECT_STREQ(icon->GetTooltip(), "Click to check for updates");
}

TEST_F(EditorControls, CornerResizerModesAndCommands) {
  const IBitmap bitmap = g.LoadBitmap("button_resize.png", 2);
  struct ModeCase {
    int a, b, c, d;
    bool invert, ctrl;
    int mode;
    EUIResizerMode chosen;  // Size before the press: unchanged for mode -1
  };
  using M = EUIResizerMode;
  // The mode comes from the four codes. Both pairs set give mode 0, only a and b give 1, only c
  // and d give 2, and a half-set first pair (1, -1) gives -1. Mode 2 picks Scale and mode 1 picks
  // Size, and inverting swaps each. Mode 0 picks Size, with control or inverting switching to
  // Scale and both together cancelling out. Mode -1 keeps the Size set before the press.
  const ModeCase modes[] = {
      {-1, -1, 66, 67, false, false, 2, M::Scale}, {-1, -1, 66, 67, true, false, 2, M::Size},
      {1, 2, 3, 4, false, false, 0, M::Size},      {1, 2, 3, 4, false, true, 0, M::Scale},
      {1, 2, 3, 4, true, false, 0, M::Scale},      {1, 2, 3, 4, true, true, 0, M::Size},
      {1, 2, -1, -1, false, false, 1, M::Size},    {1, 2, -1, -1, true, false, 1, M::Scale},
      {1, -1, 66, 67, false, false, -1, M::Size},
  };
  for (const ModeCase& m : modes) {
    auto* c = new ISBCornerResizerControlOV(bitmap, m.a, m.b, m.c, m.d, g.GetBounds(), 0, 0, m.invert);
    EXPECT_EQ(c->Mode(), m.mode);
    g.AttachCornerResizer(c, EUIResizerMode::Scale);
    g.SetResizerMode(EUIResizerMode::Size);
    // 195,115 lies in the resizer's 16 x 16 square at the bottom-right corner, x 184..199 and y
    // 104..119.
    g.OnMouseDown(195, 115, Mod(false, m.ctrl));
    EXPECT_EQ(g.GetResizerMode(), m.chosen) << m.a << m.b << m.c << m.d << m.invert << m.ctrl;
    EXPECT_TRUE(g.GetResizingInProcess());
    g.OnMouseUp(195, 115, IMouseMod());
    EXPECT_FALSE(g.GetResizingInProcess());
  }

  // This editor's resizer: Scale commands only.
  Take();
  g.AttachCornerResizer(new ISBCornerResizerControlOV(bitmap, -1, -1, 66, 67, g.GetBounds()), EUIResizerMode::Scale);
  // In Scale mode, c (66) is reported on attaching and on every rescale, and d (67) on a double
  // click.
  EXPECT_EQ(Take(), Log{"c 66"}) << "attaching reports the scale";
  g.Resize(200, 120, 1.25f);
  EXPECT_EQ(Take(), Log{"c 66"}) << "every rescale reports it";
  // Mouse positions are multiplied by the draw scale, 1.25 here, to stay on the resizer in the
  // rescaled editor.
  g.OnMouseDblClick(195 * 1.25f, 115 * 1.25f, IMouseMod());
  g.OnMouseUp(195 * 1.25f, 115 * 1.25f, IMouseMod());
  EXPECT_EQ(Take(), Log{"c 67"});
  EXPECT_EQ(g.GetResizerMode(), EUIResizerMode::Scale);

  // A drag rescales on the 0.01 grid and reports each rescale.
  g.Resize(200, 120, 1.0f);
  Take();
  g.OnMouseDown(195, 115, IMouseMod());
  // Each drag rescales and is reported, so two drags give two "c 66". The end point near
  // 300.8,180.9 still yields exactly 1.5 on the 0.01 grid.
  g.OnMouseDrag(250.3f, 150.2f, 55, 35, IMouseMod());
  g.OnMouseDrag(300.8f, 180.9f, 50, 30, IMouseMod());
  g.OnMouseUp(300.8f, 180.9f, IMouseMod());
  EXPECT_EQ(g.GetDrawScale(), 1.5f);
  EXPECT_EQ(Take(), (Log{"c 66", "c 66"}));

  // Size commands: reported after a rescale in the Size kind; the control
  // sits in the new corner after a resize.
  g.Resize(200, 120, 1.0f);
  Take();
  // In Size mode, a (70) is reported on attaching and b (71) on a double click.
  g.AttachCornerResizer(new ISBCornerResizerControlOV(bitmap, 70, 71, -1, -1, g.GetBounds()), EUIResizerMode::Size);
  EXPECT_EQ(Take(), Log{"c 70"});
  g.OnMouseDown(195, 115, IMouseMod());
  g.OnMouseDrag(300, 200, 105, 85, IMouseMod());
  g.OnMouseUp(300, 200, IMouseMod());
  EXPECT_EQ(g.Width(), 300);
  // After the editor grows to 300 x 200, the resizer moves to the new 16 x 16 corner.
  EXPECT_EQ(g.GetCornerResizer()->GetRECT(), IRECT(284, 184, 300, 200));
  g.OnMouseDblClick(290, 190, IMouseMod());
  g.OnMouseUp(290, 190, IMouseMod());
  // The resize itself adds entries, so only the last one, from the double click, is checked.
  EXPECT_EQ(Take().back(), "c 71");
}

TEST_F(EditorControls, CornerResizerShowsItsSecondFrameWhileHoveredOrResizing) {
  const IBitmap bitmap = g.LoadBitmap("button_resize.png", 2);
  g.AttachCornerResizer(new ISBCornerResizerControlOV(bitmap, -1, -1, 66, 67, g.GetBounds()), EUIResizerMode::Scale);
  // Reads the 16 x 16 corner where the resizer is drawn.
  auto square = [&] {
    g.SetAllControlsDirty();
    g.Draw();
    std::vector<uint32_t> px;
    for (int y = 104; y < 120; ++y)
      for (int x = 184; x < 200; ++x) px.push_back(g.GetCanvas().At(x, y));
    return px;
  };
  const auto normal = square();
  g.OnMouseMove(192, 112, IMouseMod());
  const auto hovered = square();
  g.OnMouseOut();
  EXPECT_EQ(square(), normal);
  g.SetResizingInProcess(true);
  const auto resizing = square();
  g.SetResizingInProcess(false);
  EXPECT_NE(normal, hovered);
  // Hovering and resizing show the same second frame, and both differ from the first.
  EXPECT_EQ(hovered, resizing);
}

class ValueBox : public EditorControls {
 protected:
  // The value box spans 10..90 x 10..30. Take drops whatever attaching sent, so a test's log
  // starts empty.
  IVParameterControlOV* Box(int param, bool promptDisabled = false, bool showLabel = true) {
    g.RemoveAllControls();
    auto* b = Attach(new IVParameterControlOV(IRECT(10, 10, 90, 30), param, MakeEditorTextStyles().value, 0,
                                              promptDisabled, 16.0, showLabel));
    Take();
    return b;
  }
  // Drags by dY points in steps of at most 4.
  void Drag(float dY, const IMouseMod& m) {
    g.OnMouseDown(50, 20, m);
    float y = 20;
    for (float left = dY; left != 0.0f;) {
      const float step = std::clamp(left, -4.0f, 4.0f);
      y += step, left -= step;
      g.OnMouseDrag(50, y, 0, step, m);
    }
    g.OnMouseUp(50, y, m);
  }
  void Type(const std::string& text) {
    // End followed by 40 backspaces empties the prefilled text before typing.
    g.OnKeyDown(kVK_END);
    for (int i = 0; i < 40; ++i) g.OnKeyDown(kVK_BACK);
    for (char ch : text) g.OnKeyDown(static_cast<unsigned char>(ch));
  }
};

TEST_F(ValueBox, DragsWithGearingShiftAndControl) {
  struct Case {
    const char* what;
    int param;
    double start;
    std::vector<std::pair<float, IMouseMod>> drags;  // dY, modifiers
    double expect;
  };
  const IMouseMod none, shift = Mod(true, false), ctrl = Mod(false, true);
  // Stepped values: 29.6 points at 0.125 per point is 3.7 steps, and the box keeps 3 in both
  // directions, dropping the fraction toward 0.
  const std::vector<Case> cases = {
      // 16 x 20 points of travel take the whole 40 dB: 1 point is 0.125 dB.
      {"up 16", kGain, 0.0, {{-16, none}}, 2.0},
      {"down 16", kGain, 0.0, {{16, none}}, -2.0},
      {"shift is ten times finer", kGain, 0.0, {{-16, shift}}, 0.2},
      {"control changes nothing", kGain, 0.0, {{-16, ctrl}}, 0.0},
      {"past the top, then back", kGain, 0.0, {{-400, none}}, 20.0},
      {"stepped values drop the remainder upward", kSteps, 0.0, {{-29.6f, none}}, 3.0},
      {"stepped values drop the remainder downward", kSteps, 0.0, {{29.6f, none}}, -3.0},
  };
  for (const Case& c : cases) {
    Box(c.param);
    SetPlain(c.param, c.start);
    for (const auto& [dy, m] : c.drags) Drag(dy, m);
    EXPECT_NEAR(Plain(c.param), c.expect, 1e-9) << c.what;
  }
  // Reversing at the end acts at once: one drag up past the end and down.
  Box(kGain);
  SetPlain(kGain, 0.0);
  g.OnMouseDown(50, 20, none);
  // The first drag pins Gain at 20 dB and keeps none of the excess travel, so 16 points back down
  // give 20 - 2 = 18 at once.
  g.OnMouseDrag(50, 0, 0, -400, none);
  g.OnMouseDrag(50, 16, 0, 16, none);
  g.OnMouseUp(50, 16, none);
  EXPECT_NEAR(Plain(kGain), 18.0, 1e-9);
}

TEST_F(ValueBox, OneDragIsOneHostGestureAndHidesThePointer) {
  Box(kGain);
  g.OnMouseDown(50, 20, IMouseMod());
  EXPECT_TRUE(g.IsCursorHidden());
  for (int i = 1; i <= 3; ++i) g.OnMouseDrag(50, 20.0f - 4 * i, 0, -4, IMouseMod());
  g.OnMouseUp(50, 8, IMouseMod());
  EXPECT_FALSE(g.IsCursorHidden());
  // Each 4-point step is 0.5 dB, or 0.0125 of the normalised range, giving 0.5125, 0.525 and
  // 0.5375 inside one begin/end pair.
  EXPECT_EQ(Take(), Gesture(kGain, {0.5125, 0.525, 0.5375}));
}

TEST_F(ValueBox, ControlClickResetsToTheDefault) {
  Box(kGain);
  SetPlain(kGain, 7.5);
  // The control click sends the default, 0 dB, which is 0.5 normalised.
  Click(50, 20, Mod(false, true));
  EXPECT_EQ(Plain(kGain), 0.0);
  EXPECT_EQ(Take(), Gesture(kGain, {0.5}));
}

TEST_F(ValueBox, WheelSteps) {
  struct Case {
    int param;
    double start;
    IMouseMod mod;
    float d;
    double expect;
  };
  // For Gain, one notch is 0.4 dB (1% of 40 dB); control makes it ten times larger and shift ten
  // times smaller. Steps moves one step per wheel event whatever the delta, so ±5 gives ±1, and it
  // holds at ±20.
  const Case cases[] = {
      {kGain, 0.0, Mod(false, false), 1.0f, 0.4},   {kGain, 0.0, Mod(false, true), 1.0f, 4.0},
      {kGain, 0.0, Mod(true, false), 1.0f, 0.04},   {kGain, 0.0, Mod(false, false), -2.0f, -0.8},
      {kSteps, 0.0, Mod(false, false), 5.0f, 1.0}, {kSteps, 0.0, Mod(false, false), -5.0f, -1.0},
      {kSteps, 20.0, Mod(false, false), 1.0f, 20.0}, {kSteps, -20.0, Mod(false, true), -1.0f, -20.0},
  };
  for (const Case& c : cases) {
    Box(c.param);
    SetPlain(c.param, c.start);
    g.OnMouseWheel(50, 20, c.mod, c.d);
    EXPECT_NEAR(Plain(c.param), c.expect, 1e-9) << c.param << " " << c.start << " " << c.d;
  }
}

TEST_F(ValueBox, TypedValuesAreReadLocaleFreeAndRefusedWhenUnusable) {
  struct Case {
    const char* text;
    double expect;  // from 1.0
  };
  // A comma decimal is read like a point, and unit text after the number is ignored. Out-of-range
  // numbers clamp: 99 becomes 20 and -1e300 becomes -20. Text that is not a finite number is
  // refused and leaves 1.0.
  const Case cases[] = {{"-6,5", -6.5}, {"3.25 dB", 3.25}, {"99", 20.0},   {"-1e300", -20.0}, {"abc", 1.0},
                        {"nan", 1.0},   {"1e400", 1.0},    {"", 1.0},      {"inf", 1.0},      {"-", 1.0}};
  auto run = [&](const char* pass) {
    for (const Case& c : cases) {
      Box(kGain);
      SetPlain(kGain, 1.0);
      g.OnMouseDblClick(50, 20, IMouseMod());
      g.OnMouseUp(50, 20, IMouseMod());
      ASSERT_TRUE(g.IsTextEntryShowing());
      // The entry opens holding the value without its unit.
      EXPECT_EQ(g.GetTextEntryText(), "1.0");
      Type(c.text);
      g.OnKeyDown(kVK_RETURN);
      EXPECT_FALSE(g.IsTextEntryShowing());
      EXPECT_DOUBLE_EQ(Plain(kGain), c.expect) << pass << " \"" << c.text << "\"";
    }
  };
  run("C locale");
  {
    std::filesystem::path scratch = std::filesystem::temp_directory_path() / "q5-controls-locale";
    std::filesystem::create_directories(scratch);
    // Puts the C locale back when the block ends. The comma pass runs only if such a locale can be
    // set up.
    RestoreCLocale restore;
    if (UseCommaDecimalLocale(scratch.string())) run("comma locale");
    std::filesystem::remove_all(scratch);
  }
  // Escape cancels.
  Box(kGain);
  SetPlain(kGain, 1.0);
  g.OnMouseDblClick(50, 20, IMouseMod());
  Type("5");
  g.OnKeyDown(kVK_ESCAPE);
  EXPECT_EQ(Plain(kGain), 1.0);
  // Without prompting a double click opens nothing.
  Box(kGain, true);
  g.OnMouseDblClick(50, 20, IMouseMod());
  EXPECT_FALSE(g.IsTextEntryShowing());
}

TEST_F(ValueBox, DisplayTexts) {
  struct Case {
    int param;
    double plain;
    bool label;
    const char* text;
  };
  // Half rounds to whole numbers, 2.5 showing "3" and -2.5 showing "-3". Offset puts "+" before
  // positive values but not before 0. Mode shows the entry's name, and false for the label drops
  // the unit.
  const Case cases[] = {
      {kGain, 0.0, true, "0.0 dB"},    {kGain, -6.5, true, "-6.5 dB"},  {kGain, -6.5, false, "-6.5"},
      {kHalf, 2.5, true, "3"},         {kHalf, -2.5, true, "-3"},       {kSigned, 0.0, true, "0.0 LU"},
      {kSigned, 1.0, true, "+1.0 LU"}, {kSigned, -1.0, true, "-1.0 LU"}, {kMode, 2.0, true, "AVG"},
      {kSteps, -3.0, true, "-3 st"},
  };
  for (const Case& c : cases) {
    auto* b = Box(c.param, false, c.label);
    SetPlain(c.param, c.plain);
    EXPECT_EQ(b->DisplayText(), c.text);
  }
}

TEST_F(ValueBox, DisabledBoxStillShowsItsValueDimmed) {
  auto* b = Box(kGain);
  auto brightest = [&] {
    g.SetAllControlsDirty();
    g.Draw();
    int best = 0;
    for (int y = 10; y < 30; ++y)
      for (int x = 10; x < 90; ++x) best = std::max(best, int((g.GetCanvas().At(x, y) >> 16) & 0xFF));
    return best;
  };
  const int enabled = brightest();
  b->SetDisabled(true);
  const int disabled = brightest();
  EXPECT_GT(enabled, 200);
  EXPECT_GT(disabled, 60);
  // The disabled text is dimmed, yet still above 60 so it can be read.
  EXPECT_LT(disabled, enabled * 3 / 4);
}

// The meter's bar is the bitmap's own pixels at every scale and level: the
// rows it draws equal those of the whole bitmap drawn in place.
TEST(MeterBlit, BarRowsEqualTheWholeBitmapAtFractionalScalesAndLevels) {
  RecordingDelegate dlg;
  for (float scale : {1.0f, 1.5f, 2.0f}) {
    for (double level : {0.3137, 0.5, 0.7771, 0.9}) {
      auto render = [&](double v) {
        // A fresh context per render, so the full and partial meters are drawn under the same
        // conditions.
        IGraphics g(dlg, 40, 240, 60, scale);
        g.SetResourcePath(Q5_TEST_RESOURCE_DIR);
        auto* m = g.AttachControl(new IBMeterControlOV(8, 8, g.LoadBitmap("meter0.png")));
        m->SetValue(v);
        g.Draw();
        return std::vector<uint8_t>(g.GetCanvas().Pixels(), g.GetCanvas().Pixels() + g.GetCanvas().W() * g.GetCanvas().H() * 4);
      };
      const std::vector<uint8_t> full = render(1.0), bar = render(level);
      const int w = int(std::lround(40 * scale));
      // The meter picture starts at 8 and is 216 points tall; cut is the first pixel row at or
      // below the level. For example, at scale 1.5 and level 0.3137, (8 + 216 x 0.6863) x 1.5 =
      // 234.36, so cut is 234 and bottom is 336.
      const int cut = int(std::lround((8 + 216 * (1 - level)) * scale));
      const int bottom = int(std::lround((8 + 216) * scale));
      int differing = 0;
      for (int y = cut; y < bottom; ++y)
        for (int x = 0; x < w * 4; ++x) differing += full[size_t(y) * w * 4 + x] != bar[size_t(y) * w * 4 + x];
      EXPECT_EQ(differing, 0) << "scale " << scale << " level " << level;
      // The first byte of each pixel in the row just above cut must be zero.
      for (int x = 0; x < w; ++x) EXPECT_EQ(bar[(size_t(cut - 1) * w + x) * 4], 0) << "nothing above the level";
    }
  }
}

// Pictures of every control's states at 1x and 2x for looking at; written
// only when Q5_SNAPSHOT_DIR names a folder.
TEST(ControlSnapshots, StatesAt1xAnd2x) {
  const char* dir = std::getenv("Q5_SNAPSHOT_DIR");
  // Snapshots are written only when the variable names a non-empty folder; otherwise the test is
  // skipped.
  if (!dir || !*dir) GTEST_SKIP() << "Q5_SNAPSHOT_DIR not set";
  RecordingDelegate dlg;
  for (float scale : {1.0f, 2.0f}) {
    IGraphics g(dlg, 420, 150, 60, scale);
    g.SetResourcePath(Q5_TEST_RESOURCE_DIR);
    for (const auto& f : kEditorFontTable) g.LoadFont(f.id, f.file);
    g.AttachTextEntryControl();
    g.AttachPopupMenuControl();
    g.EnableMouseOver(true);
    // The background is attached first, so every later control is drawn over it.
    g.AttachControl(new IBBitmapControlOV(0, 0, g.LoadBitmap("background0.png")));
    // Row 1: switch off/on, push released/held, update none/available.
    auto* off = g.AttachControl(new IBSwitchControlOV(g.LoadBitmap("offon.png", 2), kSwitch, true, true, 10, 10));
    auto* on = g.AttachControl(new IBSwitchControlOV(g.LoadBitmap("offon.png", 2), kSwitch, true, true, 60, 10));
    on->SetValue(1.0);
    g.AttachControl(new IBPushControlOV(110, 10, g.LoadBitmap("reset.png", 2), kButton));
    auto* held = g.AttachControl(new IBPushControlOV(180, 10, g.LoadBitmap("reset.png", 2), kButton));
    held->SetValue(1.0);
    g.AttachControl(new IBUpdateControlOV(250, 14, g.LoadBitmap("iconupdateavailable.png", 2), 59, false));
    auto* avail = g.AttachControl(new IBUpdateControlOV(270, 14, g.LoadBitmap("iconupdateavailable.png", 2), 59, false));
    avail->SetValue(1.0);
    // Row 2: pop-up buttons on each entry.
    for (int i = 0; i < 3; ++i) {
      auto* p = g.AttachControl(new IBPopupMenuOV(10 + 40 * i, 40, kMode, g.LoadBitmap("pluginmode.png", 3)));
      p->SetValue(i / 2.0);
    }
    // Row 3: value boxes over their frames, enabled and disabled.
    const IText valueText = MakeEditorTextStyles().value;
    for (int i = 0; i < 3; ++i) {
      g.AttachControl(new IBBitmapControlOV(10 + 90 * i, 70, g.LoadBitmap("value.png")));
      auto* v = g.AttachControl(new IVParameterControlOV(IRECT(10 + 90 * i, 70, 90 + 90 * i, 90), i == 1 ? kSigned : kGain,
                                                        valueText));
      if (i == 2) v->SetDisabled(true);
    }
    dlg.GetParam(kGain)->Set(-6.5);
    dlg.GetParam(kSigned)->Set(1.0);
    g.AttachCornerResizer(new ISBCornerResizerControlOV(g.LoadBitmap("button_resize.png", 2), -1, -1, 66, 67, g.GetBounds()),
                          EUIResizerMode::Scale);
    // Mouse positions are given in scaled pixels, so 20 x scale reaches the first switch at 10,10
    // at any scale.
    g.OnMouseMove(20 * scale, 20 * scale, IMouseMod());  // hover highlight on the first switch
    const std::string tag = scale == 1.0f ? "1x" : "2x";
    EXPECT_TRUE(g.SaveSnapshot(std::string(dir) + "/controls_" + tag + ".png"));
    // The open menu of a pop-up button, and the resizer hovered.
    g.OnMouseDown(20 * scale, 50 * scale, IMouseMod());
    g.OnMouseUp(20 * scale, 50 * scale, IMouseMod());
    g.OnMouseMove(412 * scale, 142 * scale, IMouseMod());
    EXPECT_TRUE(g.SaveSnapshot(std::string(dir) + "/controls_menu_" + tag + ".png"));
    g.DismissMenu();
    // A double click on the first value box, which holds Gain, opens its text entry for the third
    // picture.
    g.OnMouseDblClick(50 * scale, 80 * scale, IMouseMod());
    g.OnMouseUp(50 * scale, 80 * scale, IMouseMod());
    EXPECT_TRUE(g.SaveSnapshot(std::string(dir) + "/controls_entry_" + tag + ".png"));
    (void)off;
  }
  // The corner resizer alone, normal and hovered.
  for (float scale : {1.0f, 2.0f}) {
    IGraphics g(dlg, 32, 32, 60, scale);
    g.SetResourcePath(Q5_TEST_RESOURCE_DIR);
    g.EnableMouseOver(true);
    g.AttachCornerResizer(new ISBCornerResizerControlOV(g.LoadBitmap("button_resize.png", 2), -1, -1, 66, 67, g.GetBounds()),
                          EUIResizerMode::Scale);
    const std::string tag = scale == 1.0f ? "1x" : "2x";
    EXPECT_TRUE(g.SaveSnapshot(std::string(dir) + "/resizer_" + tag + ".png"));
    g.OnMouseMove(24 * scale, 24 * scale, IMouseMod());
    EXPECT_TRUE(g.SaveSnapshot(std::string(dir) + "/resizer_hovered_" + tag + ".png"));
  }
  // Meters at fractional levels, at 1x, 1.5x and 2x.
  for (float scale : {1.0f, 1.5f, 2.0f}) {
    IGraphics g(dlg, 120, 232, 60, scale);
    g.SetResourcePath(Q5_TEST_RESOURCE_DIR);
    const double levels[] = {0.3137, 0.5, 0.7771, 0.9, 1.0};
    for (int i = 0; i < 5; ++i) g.AttachControl(new IBMeterControlOV(8 + 22 * i, 8, g.LoadBitmap("meter0.png")))->SetValue(levels[i]);
    char name[64];
    // %.1f gives names such as meters_1.5x.png.
    std::snprintf(name, sizeof name, "/meters_%.1fx.png", scale);
    EXPECT_TRUE(g.SaveSnapshot(std::string(dir) + name));
  }
}

}  // namespace
