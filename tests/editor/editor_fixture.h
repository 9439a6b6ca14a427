// A Quelmar5 instance in a private HOME whose editor can be opened without a
// window; bitmaps and fonts come from the build's resource folder.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>

#include "../shell/temp_home.h"
#include "editor_host.h"
#include "igraphics.h"
#include "pluginterfaces/base/funknown.h"
#include "quelmar5.h"

namespace q5editor {

inline std::string ResourceDir() { return Q5_TEST_RESOURCE_DIR; }

class EditorTest : public TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    setenv("Q5_RESOURCE_DIR", ResourceDir().c_str(), 1);
    setenv("Q5_UPDATE_SERVER", "https://127.0.0.1:9", 1);
    plug = static_cast<Quelmar5*>(MakePlug(InstanceInfo()));
    object = plug->GetVST3Object();
  }
  void TearDown() override {
    session.reset();
    if (object) object->release();  // deletes the plug-in
    object = nullptr;
    unsetenv("Q5_RESOURCE_DIR");
    TempHome::TearDown();
  }
  IGraphics& Open() {
    session = std::make_unique<EditorSession>(*plug);
    EXPECT_TRUE(session->IsOpen());
    return *session->Graphics();
  }

  Quelmar5* plug = nullptr;
  Steinberg::FUnknown* object = nullptr;
  std::unique_ptr<EditorSession> session;
};

}  // namespace q5editor
