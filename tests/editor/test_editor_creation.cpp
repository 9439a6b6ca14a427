// Editor creation: the two functions, the layout's set-up, the text styles,
// colours and fonts.
#include "editor_fixture.h"
#include "font.h"
#include "text_styles.h"

using namespace q5editor;

namespace {

// Each case gives a text, an alpha and the expected colour. The first character is skipped and the
// hex digits after it fill red, green and blue: "#89857b" gives 0x89=137, 0x85=133 and 0x7b=123.
// Fewer digits fill from the low end, so "#1a2g" reads 0x1a2, which is red 0, green 0x01 and blue
// 0xa2. No digits, or seven or more, give black with the requested alpha. An alpha of 300 is
// clamped to 255.
TEST(ColorFromHex, ParsesSixDigitsAndFallsBackToBlack) {
  struct Case {
    const char* text;
    int alpha;
    IColor want;
  };
  const Case cases[] = {
      {"#89857b", 255, IColor(255, 137, 133, 123)},
      {"#07daf8", 255, IColor(255, 7, 218, 248)},
      {"#FFFFE4", 128, IColor(128, 255, 255, 228)},
      {"x696759", 255, IColor(255, 105, 103, 89)},     // any first character is skipped
      {"#", 255, IColor(255, 0, 0, 0)},                // no digits: black
      {"", 255, IColor(255, 0, 0, 0)},
      {nullptr, 7, IColor(7, 0, 0, 0)},
      {"#1a2g", 255, IColor(255, 0, 1, 0xa2)},         // parsing stops at the first non-digit
      {"#ffffffffff", 255, IColor(255, 0, 0, 0)},       // more than six digits is no colour
      {"#1234567", 255, IColor(255, 0, 0, 0)},
      {"#b4b7bc", 300, IColor(255, 180, 183, 188)},    // alpha clamped
  };
  // The failure message names the input, and prints "null" for the null case because a null char
  // pointer cannot be streamed.
  for (const auto& c : cases) EXPECT_EQ(Quelmar5::ColorFromHex(c.text, c.alpha), c.want) << (c.text ? c.text : "null");
}

// Each row checks one style's font name, size, colour and horizontal alignment. Every style must
// also be centred vertically, have no rotation, and use black text on white for text entry.
TEST(TextStyles, MatchTheTable) {
  const EditorTextStyles s = MakeEditorTextStyles();
  struct Row {
    // A reference into s, so the rows are valid only while s exists inside this test.
    const IText& t;
    const char* font;
    float size;
    IColor color;
    EAlign align;
  };
  // Colours that several rows share. The grey is what ColorFromHex gives for "#89857b" in the test
  // above.
  const IColor cream(255, 255, 255, 228), grey(255, 137, 133, 123), cyan(255, 7, 218, 248);
  const Row rows[] = {
      {s.presetName, "Verdana Bold", 16, IColor(255, 180, 183, 188), EAlign::Center},
      {s.value, "Verdana Bold", 12, cream, EAlign::Center},
      {s.readout, "Verdana Bold", 30, cream, EAlign::Far},
      {s.readoutSmall, "Verdana Bold", 22, cream, EAlign::Far},
      {s.dialReadout, "Repet Normal", 30, cyan, EAlign::Far},
      {s.dialReadoutSmall, "Repet Normal", 22, cyan, EAlign::Far},
      {s.unit, "Verdana Bold", 13, IColor(255, 157, 154, 134), EAlign::Far},
      {s.dialUnit, "Verdana Bold", 13, IColor(255, 219, 212, 153), EAlign::Far},
      {s.channelLabel, "Verdana Bold", 13, grey, EAlign::Center},
      {s.peak, "Verdana Normal", 10, grey, EAlign::Far},
  };
  for (const auto& r : rows) {
    EXPECT_STREQ(r.t.mFont, r.font);
    EXPECT_EQ(r.t.mSize, r.size) << r.font;
    EXPECT_EQ(r.t.mFGColor, r.color) << r.font << " " << r.size;
    EXPECT_EQ(r.t.mAlign, r.align);
    EXPECT_EQ(r.t.mVAlign, EVAlign::Middle);
    EXPECT_EQ(r.t.mAngle, 0.0f);
    EXPECT_EQ(r.t.mTextEntryBGColor, COLOR_WHITE);
    EXPECT_EQ(r.t.mTextEntryFGColor, COLOR_BLACK);
  }
}

// The limit of 100 matches readout boxes such as 25..125 in the layout, and 69 matches the
// narrower 25..94 boxes. The sizes 30 and 22 are those of the readout and readoutSmall styles.
TEST(ReadoutFonts, KeepTheReadoutTextsInsideTheirBoxes) {
  // Box widths of the large and the small readouts.
  const std::string dir = ResourceDir();
  for (const char* file : {"DejaVuSans-Bold.ttf", "DejaVuSansCondensed-Bold.ttf"}) {
    auto font = Font::FromFile(dir + "/" + file);
    // ASSERT ends the test at the first file that fails to load, so that one fault is reported
    // once and not by every measurement after it.
    ASSERT_TRUE(font) << file;
    for (const char* text : {"-70.0", "-23.0", "---", "-inf", "-144.0"}) {
      EXPECT_LT(font->MeasureWidth(text, 30.0), 100.0) << file << " " << text;
      EXPECT_LT(font->MeasureWidth(text, 22.0), 69.0) << file << " " << text;
    }
  }
}

// Before Open the plug holds both functions and has no UI. Open must create the context, make it
// the plug's UI, load every font in kEditorFontTable, add the corner resizer, attach the controls
// and mark the editor open.
TEST_F(EditorTest, OpeningMakesTheContextAndRunsTheSetUp) {
  EXPECT_TRUE(plug->mMakeGraphicsFunc);
  EXPECT_TRUE(plug->mLayoutFunc);
  EXPECT_EQ(plug->GetUI(), nullptr);
  IGraphics& g = Open();
  EXPECT_EQ(plug->GetUI(), &g);
  EXPECT_EQ(g.Width(), PLUG_WIDTH);
  EXPECT_EQ(g.Height(), PLUG_HEIGHT);
  EXPECT_EQ(g.FPS(), 60);
  EXPECT_FLOAT_EQ(g.GetDrawScale(), 1.0f);
  EXPECT_EQ(g.GetBundleID(), "com.Orvalen.vst3.Quelmar5");
  EXPECT_EQ(g.GetAppGroupID(), "group.com.Orvalen.Quelmar5");
  EXPECT_EQ(g.GetSharedResourcesSubPath(), "Quelmar5");
  for (const auto& f : kEditorFontTable) EXPECT_TRUE(g.HasFont(f.id)) << f.id;
  EXPECT_TRUE(g.MouseOverEnabled());
  EXPECT_FALSE(g.MultiTouchEnabled());
  EXPECT_FLOAT_EQ(g.GetMinScale(), 0.5f);
  EXPECT_FLOAT_EQ(g.GetMaxScale(), 3.0f);
  ASSERT_NE(g.GetCornerResizer(), nullptr);
  // A 16-point square whose far corner is the 616x352 corner of the background bitmap.
  EXPECT_EQ(g.GetCornerResizer()->GetRECT(), IRECT(600, 336, 616, 352)) << "in the corner, bitmap-wide";
  EXPECT_TRUE(plug->mControlsAttached);
  EXPECT_TRUE(plug->mEditorOpen);

  // The window spans 308x176 to 1848x1056.
  g.Resize(PLUG_WIDTH, PLUG_HEIGHT, 0.25f);
  // 616x0.5=308 and 352x0.5=176, so the requested 0.25 is raised to the minimum scale of 0.5.
  EXPECT_EQ(g.WindowWidth(), 308);
  EXPECT_EQ(g.WindowHeight(), 176);
  g.Resize(PLUG_WIDTH, PLUG_HEIGHT, 4.0f);
  // 4.0 is lowered to the maximum of 3.0, giving 616x3=1848 by 352x3=1056.
  EXPECT_EQ(g.WindowWidth(), 1848);
  EXPECT_EQ(g.WindowHeight(), 1056);
}

TEST_F(EditorTest, TheGUIScaleSetsTheInitialDrawScale) {
  // The parameter is set before Open, and the new context takes it as its first draw scale:
  // 616x1.5=924.
  plug->SetParameterValue(kGUIScale, plug->GetParam(kGUIScale)->ToNormalized(1.5));
  IGraphics& g = Open();
  EXPECT_FLOAT_EQ(g.GetDrawScale(), 1.5f);
  EXPECT_EQ(g.WindowWidth(), 924);
}

// The layout function is called directly on a context that already has a control. It must return
// without attaching anything, adding a resizer, loading fonts or touching the page lists.
TEST_F(EditorTest, ALayoutOnAContextWithControlsDoesNothing) {
  struct Dummy : IControl {
    Dummy() : IControl(IRECT(0, 0, 1, 1)) {}
    void Draw(IGraphics&) override {}
  };
  std::unique_ptr<IGraphics> g(plug->mMakeGraphicsFunc());
  g->AttachControl(new Dummy());
  // Marker values that would be replaced or added to if the layout ran.
  plug->mRMSControls = {1, 2, 3};
  plug->mLayoutFunc(g.get());
  EXPECT_EQ(g->NControls(), 1);
  EXPECT_EQ(g->GetCornerResizer(), nullptr);
  EXPECT_FALSE(g->HasFont("Verdana Bold"));
  EXPECT_EQ(plug->mRMSControls.size(), 3u) << "the page lists are left alone";
}

TEST_F(EditorTest, ReopeningStartsFromEmptyPageLists) {
  Open();
  // Copies are needed because reopening rewrites the plug's lists in place.
  const std::vector<int> rms = plug->mRMSControls, ebu = plug->mEBUControls, dial = plug->mDIALControls;
  EXPECT_EQ(rms.size(), 40u);
  EXPECT_EQ(ebu.size(), 37u);
  EXPECT_EQ(dial.size(), 38u);
  // Ending the session closes the editor, which must clear the open flag and the UI pointer.
  session.reset();
  EXPECT_FALSE(plug->mEditorOpen);
  EXPECT_EQ(plug->GetUI(), nullptr);
  // Whatever the lists held, the new layout's lists are the same as the
  // first one's, not appended to what was there.
  plug->mEBUControls = {40, 41};
  // Opened again after mEBUControls was filled with other indices, to show the layout starts each
  // list empty.
  Open();
  EXPECT_EQ(plug->mRMSControls, rms);
  EXPECT_EQ(plug->mEBUControls, ebu);
  EXPECT_EQ(plug->mDIALControls, dial);
}

}  // namespace
