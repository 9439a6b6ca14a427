// The idle refresh of an open editor beside analyzer rebuilds on the host's
// set-up thread: the refresh never reads a record that is being replaced.
// Host changes on the audio thread reach the open editor's controls through
// the main thread.
#include <atomic>
#include <chrono>
#include <thread>

#include "../plugin/plugin_fixture.h"
#include "editor_fixture.h"
#include "hosted_editor.h"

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

using HostChangesBesideTheEditor = HostedEditor;

// Switches and lists the host changes on the audio thread while the main
// thread's ticks hand the values to the open editor's controls: after the
// last tick every control shows its parameter.
TEST_F(HostChangesBesideTheEditor, AudioThreadChangesReachTheOpenEditor) {
  Create({.offerRunLoop = true});
  runLoop = false;  // the main thread below ticks
  ASSERT_TRUE(StartProcessing(48000.0, 256, 2));
  IGraphics& editor = OpenEditor();
  std::atomic<bool> done{false};
  std::thread audio([&] {
    for (int n = 0; n < 400; ++n) {
      HostSet(kDAWSync, n % 2);
      HostSet(kRMSDelta, (n / 2) % 2);
      if (n % 8 == 0) HostSet(kType, (n / 8) % 3);
      Stream(256, [](int, int64_t) { return 0.0; }, {.block = 256, .collect = false});
    }
    done = true;
  });
  while (!done) {
    inst->runLoop.Tick();
    editor.Draw();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  audio.join();
  inst->runLoop.Tick();
  for (int i = 0; i < editor.NControls(); ++i) {
    if (const IParam* p = editor.GetControl(i)->GetParam()) {
      EXPECT_EQ(editor.GetControl(i)->GetValue(), p->GetNormalized()) << i;
    }
  }
}
