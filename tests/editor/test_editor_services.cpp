// The idle loop's editor work through the graphics layer: scale and
// tooltip changes (waiting while a menu is open), message boxes and the
// update indicator.
#include <chrono>
#include <thread>

#include "editor_fixture.h"

using namespace q5editor;

namespace {

void UISet(Quelmar5* plug, int idx, double plain) {
  plug->SetParameterValue(idx, plug->GetParam(idx)->ToNormalized(plain));
}

TEST_F(EditorTest, ScaleAndTooltipChangesWaitForAnOpenMenu) {
  IGraphics& g = Open();
  plug->OnIdle();
  UISet(plug, kGUIScale, 2.0);
  UISet(plug, kTooltips, 0);
  struct Holder : IControl {
    Holder() : IControl(IRECT(0, 0, 10, 10)) {}
    void Draw(IGraphics&) override {}
  };
  IControl* c = g.AttachControl(new Holder());
  IPopupMenu menu("");
  menu.AddItem("a");
  g.CreatePopupMenu(*c, menu, c->GetRECT());
  plug->OnIdle();
  EXPECT_FLOAT_EQ(g.GetDrawScale(), 1.0f) << "waits while the menu shows";
  g.DismissMenu();
  plug->OnIdle();
  EXPECT_FLOAT_EQ(g.GetDrawScale(), 2.0f);
  EXPECT_EQ(g.WindowWidth(), 1232);
  EXPECT_FALSE(g.TooltipsEnabled());
  UISet(plug, kTooltips, 1);
  plug->OnIdle();
  EXPECT_TRUE(g.TooltipsEnabled());
}

TEST_F(EditorTest, TheAboutTextShowsInAMessageBox) {
  IGraphics& g = Open();
  plug->OnParamChange(kCmdAbout, EParamSource::kUI, -1);
  plug->OnIdle();
  ASSERT_TRUE(g.IsMessageBoxShowing());
  EXPECT_NE(g.GetMessageBoxText().find("Quelmar5"), std::string::npos);
  g.AnswerMessageBox(EMsgBoxResult::kOK);
  plug->OnIdle();
  EXPECT_FALSE(g.IsMessageBoxShowing()) << "shown once";
}

// Boxes the idle loop shows come one after the other: a message that
// arrives while a box is open waits until the user has closed it.
TEST_F(EditorTest, AMessageArrivingWhileABoxIsOpenWaitsForIt) {
  IGraphics& g = Open();
  plug->OnParamChange(kCmdAbout, EParamSource::kUI, -1);
  plug->OnParamChange(kCmdCheckForUpdate, EParamSource::kUI, -1);
  plug->OnIdle();
  ASSERT_TRUE(g.IsMessageBoxShowing());
  const std::string about = g.GetMessageBoxText();
  // The check fails at once (nothing listens there); its answer comes back
  // through a later idle call.
  const UpdateChecker& checker = plug->mUpdateChecker;
  for (int i = 0; i < 500 && (checker.Busy() || checker.UpdateResult() == -1); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    plug->OnIdle();
  }
  ASSERT_FALSE(checker.Busy());
  plug->OnIdle();
  EXPECT_EQ(g.GetMessageBoxText(), about) << "the About box stays until it is answered";
  g.AnswerMessageBox(EMsgBoxResult::kOK);
  plug->OnIdle();
  ASSERT_TRUE(g.IsMessageBoxShowing());
  EXPECT_NE(g.GetMessageBoxText(), about) << "then the update check's answer shows";
  g.AnswerMessageBox(EMsgBoxResult::kOK);
  plug->OnIdle();
  EXPECT_FALSE(g.IsMessageBoxShowing());
}

}  // namespace
