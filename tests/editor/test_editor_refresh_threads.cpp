// The idle refresh of an open editor beside analyzer rebuilds on the host's
// set-up thread: the refresh never reads a record that is being replaced.
#include <atomic>
#include <chrono>
#include <thread>

#include "editor_fixture.h"

using namespace q5editor;

TEST_F(EditorTest, IdleRefreshBesideRebuilds) {
  IGraphics& g = Open();
  std::atomic<bool> stop{false};
  std::thread setup([&] {
    while (!stop) {
      {
        // Forces the next set-up call to rebuild, as a new rate would.
        std::lock_guard<std::recursive_mutex> lock(plug->mMutex);
        plug->mBlockSize = -1;
      }
      plug->OnReset();
      {
        std::lock_guard<std::recursive_mutex> lock(plug->mMutex);
        plug->ResetMeasurements();
      }
      // The mutex is not fair: without a pause this thread would take it back
      // at once and starve the editor's side (for minutes under a sanitizer).
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  for (int n = 0; std::chrono::steady_clock::now() < end; ++n) {
    plug->SendParameterValueFromUI(kType, plug->GetParam(kType)->ToNormalized(n % 3));
    plug->mMetersDue = true;
    plug->mReadoutsDue = true;
    plug->OnIdle();
    g.Draw();
  }
  stop = true;
  setup.join();
  EXPECT_TRUE(plug->mRMSAnalyzer && plug->mEBUAnalyzer && plug->mDIALAnalyzer);
}

TEST_F(EditorTest, EditorReadyFollowsTheControlsLifetime) {
  EXPECT_FALSE(plug->mEditorReady);
  Open();
  EXPECT_TRUE(plug->mEditorReady);
  session.reset();
  EXPECT_FALSE(plug->mEditorReady);
  EXPECT_TRUE(plug->mControlsAttached) << "stays set once laid out";
}
