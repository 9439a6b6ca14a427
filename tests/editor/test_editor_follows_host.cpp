// An open editor of a hosted instance follows what the host and the user do
// to it: values the host sets (through processing or the edit controller)
// show on their controls at the next tick, and a rescale while open, by
// whatever path, draws what an editor opened at that scale draws. A scale
// the host set while the editor was closed is the one it opens at.
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "canvas.h"
#include "hosted_editor.h"
#include "igraphics.h"
#include "menu_layout.h"

using namespace q5editor;

namespace {

class EditorFollowsHost : public HostedEditor {
 protected:
  void SetUp() override {
    HostedEditor::SetUp();
    Create({.offerRunLoop = true});
  }
  IGraphics& Open() { return OpenEditor(); }
  // The whole editor as it stands, meters and readouts refreshed.
  std::vector<uint8_t> Canvas() {
    plug->mMetersDue = plug->mReadoutsDue = true;
    plug->OnIdle();
    IGraphics& g = *session->Graphics();
    g.SetAllControlsDirty();
    g.Draw();
    const ::Canvas& c = g.GetCanvas();
    return std::vector<uint8_t>(c.Pixels(), c.Pixels() + size_t(c.W()) * size_t(c.H()) * 4);
  }
  void Snapshot(const std::string& name) {
    if (const char* dir = std::getenv("Q5_SNAPSHOT_DIR"))
      session->Graphics()->SaveSnapshot(std::string(dir) + "/" + name);
  }
  int HostEdits(int id) const {
    int n = 0;
    for (const auto& call : inst->handler.calls) n += call.kind == 'p' && int(call.id) == id;
    return n;
  }
  double Normalized(int idx, double plain) const { return plug->GetParam(idx)->ToNormalized(plain); }
};

int FindItem(const IPopupMenu& m, const std::string& text) {
  for (int i = 0; i < m.NItems(); ++i)
    if (text == m.GetItemText(i)) return i;
  return -1;
}

// Settings, switches and lists set by the host while the editor is open:
// every control linked to the parameter shows the value after one tick, and
// the next click on a switch toggles from there.
TEST_F(EditorFollowsHost, HostChangesShowOnTheirControlsAtTheNextTick) {
  ASSERT_TRUE(StartProcessing(48000.0, 512, 2));
  IGraphics& g = Open();
  struct Row {
    int idx;
    double plain;
    bool controller;  // through the edit controller, else through processing
  };
  const Row rows[] = {
      {kDAWSync, 1, false},           {kWriteAutomation, 1, false},     {kRMSDelta, 1, false},
      {kType, kAnalyzerEBU, false},   {kType, kAnalyzerRMS, false},     {kRMSChannelConfig, kRMS6Ch, false},
      {kRMSMode, kRMSModeAES17, false}, {kRMSWFilterMode, kWFilterLeqA, false}, {kRMSGain, 6.5, false},
      {kEBUChannelConfig, kLoudness5_1, true}, {kEBUDelta, 1, true},    {kTruePeak, 0, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.idx);
    if (r.controller) {
      inst->Controller()->setParamNormalized(Steinberg::Vst::ParamID(r.idx), Normalized(r.idx, r.plain));
      inst->runLoop.Tick();
    } else {
      HostSet(r.idx, r.plain);
      Stream(512, [](int, int64_t) { return 0.0; });  // one block, then one tick
    }
    int linked = 0;
    for (int i = 0; i < g.NControls(); ++i)
      if (const IControl* c = g.GetControl(i); c->GetParamIdx() == r.idx) {
        ++linked;
        EXPECT_EQ(c->GetValue(), Normalized(r.idx, r.plain)) << "control " << i;
      }
    EXPECT_GT(linked, 0);
  }
  // The host turned "Sync" on: a click turns it off.
  g.OnMouseDown(60, 75, IMouseMod());
  g.OnMouseUp(60, 75, IMouseMod());
  EXPECT_EQ(plug->GetParam(kDAWSync)->Value(), 0.0);

  // What the editor shows is what a new editor on these values shows.
  const std::vector<uint8_t> shown = Canvas();
  Open();
  const std::vector<uint8_t> fresh = Canvas();
  const ImageDiff d = CompareImages(shown.data(), 616, 352, fresh.data(), 616, 352);
  EXPECT_EQ(d.max, 0) << "mean " << d.mean;
}

// A corner drag, a "Fixed GUI scale" choice and a host change of "GUI Scale"
// give the pixels of an editor opened at the new scale: every bitmap is the
// one drawn for that scale, not the old one stretched.
TEST_F(EditorFollowsHost, RescaleWhileOpenDrawsWhatOpeningAtThatScaleDraws) {
  using Path = std::function<void(IGraphics&, double)>;
  const std::pair<const char*, Path> paths[] = {
      {"corner", [](IGraphics& g, double s) {
         g.OnMouseDown(610, 346, IMouseMod());
         g.OnMouseDrag(float(616 * s), float(352 * s), 1, 1, IMouseMod());
         g.OnMouseUp(float(616 * s), float(352 * s), IMouseMod());
       }},
      {"menu", [this](IGraphics& g, double s) {
         const MenuControls c = AttachMenuControls(*plug, g);
         ASSERT_NE(c.menu, nullptr);
         g.OnMouseDown(10, 10, IMouseMod());
         g.OnMouseUp(10, 10, IMouseMod());
         ASSERT_TRUE(g.IsPopupMenuShowing());
         const IPopupMenu& root = *g.GetOpenMenus().front().menu;
         const int item = FindItem(root, "Fixed GUI scale");
         ASSERT_GE(item, 0);
         const std::string percent = std::to_string(int(std::lround(s * 100))) + "%";
         ASSERT_TRUE(g.ChooseMenuItem({item, FindItem(*root.GetItem(item)->GetSubmenu(), percent)}));
         inst->runLoop.Tick();
       }},
      {"host", [this](IGraphics&, double s) {
         inst->Controller()->setParamNormalized(kGUIScale, Normalized(kGUIScale, s));
         inst->runLoop.Tick();
       }},
  };
  for (const auto& [name, rescale] : paths)
    for (double scale : {1.5, 2.0}) {
      SCOPED_TRACE(std::string(name) + " " + std::to_string(scale));
      plug->SetParameterValue(kGUIScale, Normalized(kGUIScale, 1.0));
      IGraphics& g = Open();
      Canvas();
      rescale(g, scale);
      ASSERT_EQ(g.GetDrawScale(), float(scale));
      EXPECT_EQ(plug->GetParam(kGUIScale)->Value(), scale);
      const std::vector<uint8_t> rescaled = Canvas();
      Snapshot(std::string("rescaled_") + name + "_" + std::to_string(int(scale * 100)) + ".png");

      IGraphics& opened = Open();
      ASSERT_EQ(opened.GetDrawScale(), float(scale));
      const std::vector<uint8_t> fresh = Canvas();
      const int w = opened.WindowWidth(), h = opened.WindowHeight();
      const ImageDiff d = CompareImages(rescaled.data(), w, h, fresh.data(), w, h);
      EXPECT_LT(d.mean, 0.01);
      EXPECT_LE(d.max, 2);
    }
}

// "GUI Scale" set by the host on the controller while no editor is open:
// the view reports the scaled size before it is attached, the editor opens
// at that scale, and nothing writes the old scale back over it.
TEST_F(EditorFollowsHost, AScaleSetWhileClosedIsTheOneTheEditorOpensAt) {
  inst->Controller()->setParamNormalized(kGUIScale, Normalized(kGUIScale, 1.5));
  Steinberg::IPlugView* view = inst->Controller()->createView(Steinberg::Vst::ViewType::kEditor);
  ASSERT_NE(view, nullptr);
  Steinberg::ViewRect size;
  ASSERT_EQ(view->getSize(&size), Steinberg::kResultOk);
  EXPECT_EQ(size.getWidth(), 924);
  EXPECT_EQ(size.getHeight(), 528);
  view->release();

  inst->handler.calls.clear();
  IGraphics& g = Open();
  for (int i = 0; i < 3; ++i) inst->runLoop.Tick();
  EXPECT_EQ(g.GetDrawScale(), 1.5f);
  EXPECT_EQ(g.WindowWidth(), 924);
  EXPECT_EQ(plug->GetParam(kGUIScale)->Value(), 1.5);
  EXPECT_EQ(HostEdits(kGUIScale), 0) << "the host's value stands";
}

}  // namespace
