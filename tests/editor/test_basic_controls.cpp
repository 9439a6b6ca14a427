// Pictures, bar meters, text labels and hidden parameter holders.
#include "../graphics/graphics_fixture.h"
#include "basic_controls.h"

using namespace q5gfx;

namespace {

// Each test gets a fresh 100 x 220 graphics context at scale 1 over a recording delegate. Its
// resource path points at a temporary folder holding the two pictures the constructor writes, so
// the tests do not depend on the build's resources.
class BasicControls : public ::testing::Test {
 protected:
  BasicControls() : g(dlg, 100, 220, 60, 1.0f) {
    // A one-frame 4 x 200 meter picture whose rows are coded by colour, and
    // a two-frame lamp.
    Canvas meter(4, 200);
    // Row y gets red y, green 255 - y and blue 7, so every row has its own colour that Row can
    // rebuild; for example, row 100 is red 100, green 155, blue 7.
    for (int y = 0; y < 200; ++y) meter.FillRect(IRECT(0, float(y), 4, y + 1.0f), IColor(255, y, 255 - y, 7));
    EXPECT_TRUE(meter.WritePNG(dir.path + "/meter.png"));
    Canvas lamp(4, 4);
    lamp.FillRect(IRECT(0, 0, 4, 2), IColor(255, 60, 0, 0));
    lamp.FillRect(IRECT(0, 2, 4, 4), IColor(255, 250, 0, 0));
    EXPECT_TRUE(lamp.WritePNG(dir.path + "/lamp.png"));
    g.SetResourcePath(dir.path);
  }
  // The colour the meter picture has in row y.
  static uint32_t Row(int y) { return 0xFF000000u | (uint32_t(y) << 16) | (uint32_t(255 - y) << 8) | 7u; }

  TempDir dir;
  TestDelegate dlg;
  IGraphics g;
  // Lines the full-size RecordingControl appends, such as "below down 60,60".
  std::vector<std::string> log;
};

TEST_F(BasicControls, MeterUncoversItsPictureInPlace) {
  auto* m = static_cast<IBMeterControlOV*>(g.AttachControl(new IBMeterControlOV(10, 10, g.LoadBitmap("meter.png"))));
  EXPECT_EQ(m->GetRECT(), IRECT(10, 10, 14, 210));
  struct Case {
    double value;
    int litFrom;  // first bitmap row drawn (200: none)
  };
  // A meter fills from the bottom of its 200 rows. So 0.5 uncovers rows 100 to 199 and 0.25 only
  // the lowest 50, rows 150 to 199. Values at or below 0, and NaN, uncover nothing, and values at
  // or above 1 uncover all rows.
  const Case cases[] = {{0.5, 100}, {0.0, 200}, {-0.3, 200}, {1.0, 0}, {1.7, 0}, {0.25, 150}, {NAN, 200}};
  for (const auto& c : cases) {
    // Each case starts from 0, so its outcome does not depend on the case before it.
    m->SetValue(0.0);
    m->SetValue(c.value);  // SetValue clamps; Draw clamps again
    g.SetAllControlsDirty();
    g.Draw();
    for (int y = 0; y < 200; ++y) {
      // Column 11 lies inside the meter's span of x 10 to 14. Rows that are not uncovered keep the
      // canvas's opaque black.
      const uint32_t want = y >= c.litFrom ? Row(y) : 0xFF000000u;
      ASSERT_EQ(g.GetCanvas().At(11, 10 + y), want) << "value " << c.value << " row " << y;
    }
  }
  // The last constructor argument inverts the meter. At 0.25 it shows rows 0 to 149, the part
  // above the level, and leaves the lowest 50 rows black.
  auto* inv = static_cast<IBMeterControlOV*>(g.AttachControl(new IBMeterControlOV(50, 10, g.LoadBitmap("meter.png"), true)));
  inv->SetValue(0.25);
  g.SetAllControlsDirty();
  g.Draw();
  EXPECT_EQ(g.GetCanvas().At(51, 10), Row(0));
  EXPECT_EQ(g.GetCanvas().At(51, 10 + 149), Row(149));
  EXPECT_EQ(g.GetCanvas().At(51, 10 + 150), 0xFF000000u) << "inverted: the part above the level";
}

TEST_F(BasicControls, PictureShowsTheFrameOfItsValue) {
  // The 4 x 4 picture holds two frames stacked vertically, so the control is one 4 x 2 frame.
  auto* lamp = g.AttachControl(new IBBitmapControlOV(5, 5, g.LoadBitmap("lamp.png", 2)));
  EXPECT_EQ(lamp->GetRECT(), IRECT(5, 5, 9, 7));
  for (double v : {0.0, 1.0, 0.0}) {
    lamp->SetValue(v);
    lamp->SetDirty(false);
    g.Draw();
    // Frame one is red 60 (0x3C) and frame two is red 250 (0xFA). Any value above 0 selects the
    // second frame, and the 0, 1, 0 sequence checks that the picture switches back.
    EXPECT_EQ(g.GetCanvas().At(6, 6), v > 0 ? 0xFFFA0000u : 0xFF3C0000u);
  }
  // After the loop the lamp shows its first frame, red 0x3C, so dimming must bring red below that.
  lamp->SetDisabled(true);
  g.Draw();
  EXPECT_LT((g.GetCanvas().At(6, 6) >> 16) & 0xFF, 0x3Cu) << "disabled controls are dimmed";
}

TEST_F(BasicControls, ClicksStopAtPicturesAndPassThroughTexts) {
  // The recorder spans the whole canvas and is attached first, so every later control lies above
  // it.
  auto* below = static_cast<RecordingControl*>(g.AttachControl(new RecordingControl(IRECT(0, 0, 100, 220), log, "below")));
  g.AttachControl(new IBBitmapControlOV(0, 0, g.LoadBitmap("lamp.png", 2)));
  g.AttachControl(new IBMeterControlOV(10, 10, g.LoadBitmap("meter.png")));
  g.AttachControl(new IVTextControlOV(IRECT(50, 50, 90, 70), "-144.0", IText()));
  g.AttachControl(new IVParameterControlHiddenOV(IRECT(), kParamGain));
  const IMouseMod mod;
  // (1,1) lies on the lamp, which covers x 0 to 4 and y 0 to 2. (11,100) lies on the meter.
  for (auto [x, y] : {std::pair{1.0f, 1.0f}, {11.0f, 100.0f}}) {
    g.OnMouseDown(x, y, mod);
    g.OnMouseDblClick(x, y, mod);
    g.OnMouseWheel(x, y, mod, 1.0f);
    g.OnMouseUp(x, y, mod);
  }
  EXPECT_TRUE(log.empty()) << "pictures and meters swallow clicks";
  // (60,60) lies in the text's box and on no picture, so only the recorder below can take it.
  g.OnMouseDown(60, 60, mod);
  EXPECT_EQ(log, std::vector<std::string>{"below down 60,60"}) << "texts let clicks through";
  g.OnMouseUp(60, 60, mod);
  // (0,0) lies on the lamp and on the zero-size rectangle of the hidden holder. The log must not
  // grow past the recorded release.
  g.OnMouseDown(0, 0, mod);  // the empty hidden holder is never hit
  EXPECT_EQ(log.back(), "below up 60,60");
  (void)below;
}

TEST_F(BasicControls, TextRedrawsOnlyWhenItChanges) {
  auto* t = static_cast<IVTextControlOV*>(g.AttachControl(new IVTextControlOV(IRECT(0, 0, 50, 20), "-144.0", IText())));
  EXPECT_TRUE(t->GetIgnoreMouse());
  g.Draw();
  IRECT r;
  t->SetStr("-144.0");
  // IsDirty fills r with the area waiting to be drawn; setting the same string marks none.
  EXPECT_FALSE(g.IsDirty(r)) << "the same text costs no redraw";
  t->SetStr("-23.0");
  EXPECT_TRUE(g.IsDirty(r));
  // The text's box and the room its glyphs may reach past it.
  EXPECT_EQ(r, t->GetDrawnRECT().Intersect(g.GetBounds()));
  // A union with the control's rectangle that leaves r unchanged shows that r covers the whole
  // box.
  EXPECT_EQ(r.Union(t->GetRECT()), r);
  g.Draw();
  t->SetStr("-23.0");
  EXPECT_FALSE(g.IsDirty(r));
  t->ClearStr();
  EXPECT_STREQ(t->GetStr(), "");
  EXPECT_TRUE(g.IsDirty(r));
  g.Draw();
  // The text is already empty after ClearStr and the draw, so null compares equal and marks
  // nothing.
  t->SetStr(nullptr);
  EXPECT_FALSE(g.IsDirty(r)) << "null is the empty text";
  EXPECT_TRUE(dlg.changes.empty()) << "texts send nothing";
}

TEST_F(BasicControls, HiddenHolderFollowsItsParameter) {
  auto* h = g.AttachControl(new IVParameterControlHiddenOV(IRECT(), kParamMode));
  // The delegate pushes the normalised value; the holder takes it and sends nothing back.
  g.SetControlValuesFromDelegate(kParamMode, 1.0);
  EXPECT_DOUBLE_EQ(h->GetValue(), 1.0);
  EXPECT_TRUE(dlg.changes.empty());
  g.SetAllControlsDirty();
  // With only the zero-size holder marked dirty, Draw still reports that it drew.
  EXPECT_TRUE(g.Draw());
}

}  // namespace
