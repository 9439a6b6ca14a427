// Pictures of the three pages against goldens (small tolerance). With
// Q5_REVIEW_DIR set, the pages are also written there at 1x, 1.5x and 2x for
// a look; with Q5_UPDATE_GOLDENS set, the goldens are rewritten.
#include <cstdlib>

#include "editor_fixture.h"

using namespace q5editor;

namespace {

const char* const kPages[] = {"rms", "ebu", "dial"};

std::string GoldenPath(const char* page) {
  return std::string(Q5_SOURCE_TREE) + "/tests/editor/golden/page_" + page + ".png";
}

}  // namespace

TEST_F(EditorTest, PagesMatchTheirGoldens) {
  IGraphics& g = Open();
  const char* review = std::getenv("Q5_REVIEW_DIR");
  const bool update = std::getenv("Q5_UPDATE_GOLDENS") != nullptr;
  for (int type = 0; type < 3; ++type) {
    const double normalized = plug->GetParam(kType)->ToNormalized(type);
    plug->SendParameterValueFromUI(kType, normalized);
    plug->SendParameterValueFromDelegate(kType, normalized, true);  // the Type picture follows
    if (review) {
      for (float scale : {1.5f, 2.0f}) {
        g.Resize(PLUG_WIDTH, PLUG_HEIGHT, scale);
        char name[64];
        std::snprintf(name, sizeof name, "/page_%s_%.1fx.png", kPages[type], scale);
        EXPECT_TRUE(g.SaveSnapshot(review + std::string(name)));
      }
      g.Resize(PLUG_WIDTH, PLUG_HEIGHT, 1.0f);
      EXPECT_TRUE(g.SaveSnapshot(review + std::string("/page_") + kPages[type] + "_1.0x.png"));
    }
    const std::string golden = GoldenPath(kPages[type]);
    if (update) {
      ASSERT_TRUE(g.SaveSnapshot(golden));
      continue;
    }
    g.SetAllControlsDirty();
    g.Draw();
    const Canvas& c = g.GetCanvas();
    auto want = LoadImageFile(golden, 1);
    ASSERT_TRUE(want) << golden;
    const ImageDiff d = CompareImages(want->rgba.data(), want->w, want->h, c.Pixels(), c.W(), c.H());
    EXPECT_LT(d.mean, 0.5) << kPages[type];
    EXPECT_LT(d.max, 128) << kPages[type];
  }
  if (review) {  // the about box over the page, for a look
    plug->OnParamChange(kCmdAbout, EParamSource::kUI, -1);
    plug->OnIdle();
    EXPECT_TRUE(g.SaveSnapshot(review + std::string("/about_1.0x.png")));
  }
}
