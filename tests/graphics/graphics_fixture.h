// A small editor delegate with three parameters and a control that records
// its events, for tests of the graphics layer without a plug-in.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "canvas.h"
#include "editor_host.h"
#include "igraphics.h"
#include "iparam.h"
#include "plugin_base.h"

namespace q5gfx {

enum { kParamGain = 0, kParamMode = 1, kParamSwitch = 2, kNumTestParams = 3 };

class TestDelegate : public IPlugAPIBase {
 public:
  TestDelegate() : IPlugAPIBase(kNumTestParams, 1) {
    GetParam(kParamGain)->InitDouble("Gain", 0.0, -20.0, 20.0, 0.1, "dB");
    static const char* const modes[] = {"SUM", "AES17", "AVG"};
    GetParam(kParamMode)->InitEnum("Mode", 0, 3, "", 0, "", modes);
    GetParam(kParamSwitch)->InitBool("Switch", false);
  }
  void OnParamChange(int idx, EParamSource source, int) override { changes.push_back({idx, source}); }
  void InformHostOfParamChange(int idx, double normalized) override { informed.push_back({idx, normalized}); }
  void OnUIOpen() override { ++opened; }
  void OnUIClose() override { ++closed; }

  struct Change {
    int idx;
    EParamSource source;
  };
  std::vector<Change> changes;
  std::vector<std::pair<int, double>> informed;
  int opened = 0, closed = 0;
};

// Logs every event it receives as text ("down 10,12" ...).
class RecordingControl : public IControl {
 public:
  RecordingControl(const IRECT& r, std::vector<std::string>& log, const char* name, int param = kNoParameter)
      : IControl(r, param), mLog(log), mName(name) {}
  void OnMouseDown(float x, float y, const IMouseMod&) override { Add("down", x, y); }
  void OnMouseUp(float x, float y, const IMouseMod&) override { Add("up", x, y); }
  void OnMouseDrag(float x, float y, float, float, const IMouseMod&) override { Add("drag", x, y); }
  void OnMouseDblClick(float x, float y, const IMouseMod&) override { Add("dbl", x, y); }
  void OnMouseWheel(float x, float y, const IMouseMod&, float) override { Add("wheel", x, y); }
  void OnMouseOver(float x, float y, const IMouseMod& m) override {
    if (!GetMouseIsOver()) Add("over", x, y);
    IControl::OnMouseOver(x, y, m);
  }
  void OnMouseOut() override {
    mLog.push_back(mName + " out");
    IControl::OnMouseOut();
  }
  void OnDrop(const char* path) override { mLog.push_back(mName + " drop " + path); }
  void OnPopupMenuSelection(IPopupMenu* menu, int valIdx) override {
    chosenMenu = menu;
    chosenIdx = menu ? menu->GetChosenItemIdx() : -1;
    ++menuAnswers;
    IControl::OnPopupMenuSelection(menu, valIdx);
  }
  void OnTextEntryCompletion(const char* str, int valIdx) override {
    entered.push_back(str);
    IControl::OnTextEntryCompletion(str, valIdx);
  }
  void Draw(IGraphics& g) override { g.FillRect(color, mRECT, &mBlend); }

  IColor color{255, 200, 0, 0};
  IPopupMenu* chosenMenu = nullptr;
  int chosenIdx = -1;
  int menuAnswers = 0;
  std::vector<std::string> entered;

 private:
  void Add(const char* what, float x, float y) {
    mLog.push_back(mName + " " + what + " " + std::to_string(int(x)) + "," + std::to_string(int(y)));
  }
  std::vector<std::string>& mLog;
  std::string mName;
};

// The folder the build writes the editor's bitmaps and fonts to.
inline std::string ResourceDir() {
#ifdef Q5_TEST_RESOURCE_DIR
  return Q5_TEST_RESOURCE_DIR;
#else
  return "";
#endif
}

// A test with a graphics context of w x h points at scale 1 on a test
// delegate, the editor's font loaded, and a log for recording controls.
class GraphicsContextTest : public ::testing::Test {
 protected:
  GraphicsContextTest(int w, int h) : g(dlg, w, h, 60, 1.0f) {
    g.SetResourcePath(ResourceDir());
    g.LoadFont("Roboto-Regular", "Roboto-Regular.ttf");
  }

  TestDelegate dlg;
  IGraphics g;
  std::vector<std::string> log;
};

// A private temporary folder, removed at destruction.
struct TempDir {
  TempDir() {
    char pattern[] = "/tmp/q5-gfx-XXXXXX";
    if (mkdtemp(pattern)) path = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
  std::string path;
};

}  // namespace q5gfx
