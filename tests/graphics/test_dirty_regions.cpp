// Drawing only what changed: separate dirty regions are redrawn and
// reported one by one, overlapping ones merged, and an unchanged editor
// draws nothing.
#include "graphics_fixture.h"

using namespace q5gfx;

namespace {

struct Case {
  float scale;
  std::vector<IRECT> dirty;     // controls marked dirty (points)
  std::vector<IRECT> expected;  // regions drawn (pixels)
};

// n separate 5 x 5 squares, eight to a row, 15 points apart.
std::vector<IRECT> Grid(int n) {
  std::vector<IRECT> v;
  for (int i = 0; i < n; ++i) {
    const float x = 10.0f + 20.0f * float(i % 8), y = 10.0f + 20.0f * float(i / 8);
    v.emplace_back(x, y, x + 5.0f, y + 5.0f);
  }
  return v;
}

}  // namespace

TEST(DirtyRegions, RedrawsEachRegionOnItsOwn) {
  const Case cases[] = {
      {1.0f, {{10, 10, 20, 20}, {100, 100, 110, 104}}, {{10, 10, 20, 20}, {100, 100, 110, 104}}},
      {1.0f, {{10, 10, 20, 20}, {15, 15, 30, 30}}, {{10, 10, 30, 30}}},
      {2.0f, {{10, 10, 20, 20}, {100, 100, 110, 104}}, {{20, 20, 40, 40}, {200, 200, 220, 208}}},
      {1.5f, {{11, 11, 20, 20}}, {{16, 16, 30, 30}}},  // whole pixels around 16.5..30
      {1.0f, {}, {}},
      // Up to 24 separate regions are drawn one by one; past that, one
      // region covering them all.
      {1.0f, Grid(24), Grid(24)},
      {1.0f, Grid(25), {{10, 10, 155, 75}}},
  };
  for (const Case& c : cases) {
    TestDelegate dlg;
    IGraphics g(dlg, 200, 150, 60, c.scale);
    std::vector<std::string> log;
    std::vector<RecordingControl*> controls;
    for (const IRECT& r : c.dirty) controls.push_back(static_cast<RecordingControl*>(g.AttachControl(new RecordingControl(r, log, "c"))));
    ASSERT_TRUE(g.Draw());  // the first frame draws everything
    EXPECT_EQ(g.GetDrawnRects().size(), 1u);
    // A sentinel between the regions shows what a frame leaves alone.
    for (RecordingControl* rc : controls) {
      rc->color = IColor(255, 0, 200, 0);
      rc->SetDirty(false);
    }
    EXPECT_EQ(g.Draw(), !c.expected.empty()) << c.scale;
    EXPECT_EQ(g.GetDrawnRects(), c.expected) << c.scale;
    for (const IRECT& px : c.expected)
      EXPECT_EQ(g.GetCanvas().At(int(px.L) + 1, int(px.T) + 1) & 0xFFFFFF, 0x00C800u) << c.scale;
    EXPECT_FALSE(g.Draw()) << "nothing changed";
    EXPECT_TRUE(g.GetDrawnRects().empty());
  }
}
