// A hosted plug-in instance whose editor the test opens without a window,
// with the editor's resources from the build.
#pragma once

#include <cstdlib>
#include <memory>

#include "../plugin/plugin_fixture.h"
#include "editor_host.h"
#include "igraphics.h"

class HostedEditor : public q5plugin::PluginHost {
 protected:
  void SetUp() override {
    setenv("Q5_RESOURCE_DIR", Q5_TEST_RESOURCE_DIR, 1);
    q5plugin::PluginHost::SetUp();
  }
  void TearDown() override {
    session.reset();
    g = nullptr;
    q5plugin::PluginHost::TearDown();
    unsetenv("Q5_RESOURCE_DIR");
  }
  // Opens the editor afresh (closing one that is open) and returns its
  // graphics context.
  IGraphics& OpenEditor() {
    session.reset();
    session = std::make_unique<EditorSession>(*plug);
    EXPECT_TRUE(session->IsOpen());
    g = session->Graphics();
    return *g;
  }

  std::unique_ptr<EditorSession> session;
  IGraphics* g = nullptr;
};
