// The idle loop: what waits for writing or for the editor, the about text
// and the update check it starts.
#include <chrono>
#include <thread>

#include "plugin_fixture.h"
#include "services/update_check.h"

using namespace q5plugin;

namespace {

class Idle : public PluginHost {
 protected:
  void SetUp() override {
    PluginHost::SetUp();
    q5host::Instance::Options options;
    options.hostName = "REAPER";
    options.offerRunLoop = true;
    Create(options);
    runLoop = false;  // the test calls the idle loop itself
    ASSERT_TRUE(StartProcessing(48000.0, 480, 2));
  }
};

TEST_F(Idle, OutputRequestWaitsWhileWritingIsOff) {
  UISet(kWriteAutomation, 1);
  Stream(2400, Sine(1000.0, -20.0, 48000.0));
  ASSERT_TRUE(plug->mOutputParamsDue);
  UISet(kWriteAutomation, 0);
  plug->OnIdle();
  Collect();
  EXPECT_TRUE(plug->mOutputParamsDue);
  EXPECT_EQ(writes[kOutRMSIL], 0);
  UISet(kWriteAutomation, 1);
  plug->OnIdle();
  Collect();
  EXPECT_FALSE(plug->mOutputParamsDue);
  EXPECT_EQ(writes[kOutRMSIL], 1);
}

TEST_F(Idle, EditorWorkWaitsForTheEditor) {
  plug->mShowInfoRequested = true;
  plug->mMetersDue = true;
  plug->OnIdle();
  EXPECT_TRUE(plug->mShowInfoRequested);
  EXPECT_TRUE(plug->mMetersDue);
  EXPECT_FALSE(plug->PendingMessageBox().mPending);

  plug->OnUIOpen();
  plug->OnIdle();
  EXPECT_FALSE(plug->mShowInfoRequested);
  EXPECT_FALSE(plug->mMetersDue);
  const ICMessageBox& box = plug->PendingMessageBox();
  EXPECT_TRUE(box.mPending);
  EXPECT_EQ(box.mCaption, "About");
  for (const char* part : {"Quelmar5", "Orvalen", "5.3.7", "VST3", "Reaper", "48000"})
    EXPECT_NE(box.mText.find(part), std::string::npos) << part << " in\n" << box.mText;
  plug->OnUIClose();
  EXPECT_FALSE(plug->mEditorOpen);
}

TEST_F(Idle, UpdateChecksRunWhileTheEditorIsOpen) {
  plug->OnUIOpen();
  plug->mUpdateCheckRequested = true;
  // The server named for tests refuses at once: the requested check shows
  // its outcome, the automatic one has been used up for the process.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (plug->PendingMessageBox().mCaption != kUpdateCheckCaption && std::chrono::steady_clock::now() < deadline) {
    plug->OnIdle();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_FALSE(plug->mUpdateCheckRequested);
  EXPECT_EQ(plug->PendingMessageBox().mText, "Service not available");
  EXPECT_TRUE(ProcessUpdateCheckFlags().mUpdateChecked);
  EXPECT_FALSE(ProcessUpdateCheckFlags().mUpdateAvailable);
}

TEST_F(Idle, MessagesOfOneTickWaitInTurn) {
  plug->OnUIOpen();
  plug->mShowInfoRequested = true;
  plug->mUpdateCheckRequested = true;
  // No editor window can show the about text, so the update outcome
  // arrives while it is still pending.
  const ICMessageBox& box = plug->PendingMessageBox();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (box.mQueued.empty() && std::chrono::steady_clock::now() < deadline) {
    plug->OnIdle();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(box.mPending);
  EXPECT_EQ(box.mCaption, "About");
  ASSERT_EQ(box.mQueued.size(), 1u);
  // Once the about box has been shown, the update outcome takes its place.
  const_cast<ICMessageBox&>(box).mPending = false;
  plug->OnIdle();
  EXPECT_TRUE(box.mPending);
  EXPECT_EQ(box.mCaption, kUpdateCheckCaption);
  EXPECT_EQ(box.mText, "Service not available");
  EXPECT_TRUE(box.mQueued.empty());
}

}  // namespace
