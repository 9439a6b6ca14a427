// End to end in the project's host under an X server: a -20 dBFS stereo sine
// plays through the plug-in with its editor in a window; the meters,
// readouts and pages follow, and the window shows what the headless canvas
// holds on every page.
#include <unistd.h>

#include <cmath>

#include "../shell/temp_home.h"
#include "basic_controls.h"
#include "canvas.h"
#include "editor_window.h"
#include "hosted_plug.h"
#include "igraphics.h"
#include "quelmar5.h"

namespace {

class EditorWindowPages : public TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    if (!server.ok) GTEST_SKIP() << "no X server and no Xvfb";
    setenv("Q5_RESOURCE_DIR", Q5_TEST_RESOURCE_DIR, 1);
    setenv("Q5_UPDATE_SERVER", "https://127.0.0.1:9", 1);
    q5host::Instance::Options options;
    options.offerRunLoop = true;
    Steinberg::IPluginFactory* factory = nullptr;
    CreateHostedPlug(factory, inst, options, plug);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(inst->Setup(48000.0, 512, Steinberg::Vst::kSample32, 2));
    HostSet(kWriteAutomation, 1);
    std::string error;
    window = q5host::EditorWindow::Open(*inst, error);
    ASSERT_TRUE(window) << error;
    g = plug->GetUI();
    ASSERT_NE(g, nullptr);
  }
  void TearDown() override {
    window.reset();
    inst.reset();
    unsetenv("Q5_RESOURCE_DIR");
    TempHome::TearDown();
  }
  void HostSet(int idx, double plain) {
    const double n = plug->GetParam(idx)->ToNormalized(plain);
    inst->Controller()->setParamNormalized(idx, n);
    inst->SetParam(idx, n);
  }
  // Plays the sine (peak -20 dBFS on both channels) with the run loop
  // ticking after every block.
  void Play(double seconds) {
    q5host::PlayOptions opt;
    opt.realTime = false;
    q5host::PlayRealTime(*inst, long(seconds * 48000.0), opt, [&](float* const* in, int n, long pos) {
      for (int i = 0; i < n; ++i) {
        const float v = float(0.1 * std::sin(2.0 * M_PI * 997.0 * double(pos + i) / 48000.0));
        in[0][i] = in[1][i] = v;
      }
    });
  }
  std::string Text(int idx) const { return static_cast<const ITextControl*>(g->GetControl(idx))->GetStr(); }
  double Value(int idx) const { return g->GetControl(idx)->GetValue(); }
  // A readout text shows the output parameter's value (to its 0.1 step).
  ::testing::AssertionResult ShowsOutput(int idx, int outParam) const {
    const std::string text = Text(idx);
    const double value = plug->GetParam(outParam)->Value();
    char* end = nullptr;
    const double shown = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || std::fabs(shown - value) > 0.051)
      return ::testing::AssertionFailure() << "\"" << text << "\" against " << value;
    return ::testing::AssertionSuccess();
  }
  // The editor does not wait for the server to show a frame: the loop
  // turns (a bounded while) until the last frame is on the screen.
  void ExpectWindowShowsCanvas(const char* page) {
    for (int i = 0; i < 5; ++i) inst->runLoop.Tick();
    g->SetAllControlsDirty();
    std::vector<uint8_t> shot;
    int w = 0, h = 0;
    ImageDiff d;
    for (int i = 0; i < 100 && !(d.mean < 1.0); ++i) {
      inst->runLoop.Tick();
      usleep(2000);
      ASSERT_TRUE(window->Screenshot(shot, w, h));
      std::vector<uint8_t> canvas(g->GetCanvas().Pixels(), g->GetCanvas().Pixels() + size_t(w) * h * 4);
      for (size_t k = 3; k < canvas.size(); k += 4) canvas[k] = 255;
      d = CompareImages(shot.data(), w, h, canvas.data(), g->GetCanvas().W(), g->GetCanvas().H());
    }
    EXPECT_LT(d.mean, 1.0) << page;
    if (const char* dir = getenv("Q5_SNAPSHOT_DIR")) {
      Canvas c(w, h);
      std::copy(shot.begin(), shot.end(), c.Pixels());
      c.WritePNG(std::string(dir) + "/window_" + page + ".png");
    }
  }

  static q5host::XServer server;
  std::unique_ptr<q5host::Instance> inst;
  Quelmar5* plug = nullptr;
  std::unique_ptr<q5host::EditorWindow> window;
  IGraphics* g = nullptr;
};
q5host::XServer EditorWindowPages::server;

}  // namespace

TEST_F(EditorWindowPages, SineLightsTwoMetersAndThePagesFollowType) {
  Play(2.0);
  // One more refresh of everything from the same analyzer state.
  plug->mMetersDue = plug->mReadoutsDue = plug->mOutputParamsDue = true;
  inst->runLoop.Tick();

  const double mark = (-20.0 + 60.0) / 72.0;
  for (int ch = 0; ch < 6; ++ch) {
    if (ch < 2) {
      EXPECT_NEAR(Value(plug->mMeterIdx[ch]), mark, 0.01) << ch;
      EXPECT_EQ(Text(plug->mPeakTextIdx[ch]), " -20.0") << ch;
    } else {
      EXPECT_EQ(Value(plug->mMeterIdx[ch]), 0.0) << ch;
      EXPECT_EQ(Text(plug->mPeakTextIdx[ch]), "-inf") << ch;
    }
  }
  const std::pair<int, int> rms[] = {{0, kOutRMSIL}, {1, kOutRMSML}, {2, kOutRMSMLMax},
                                     {3, kOutRMSPeakMax}, {4, kOutRMSTPMax}, {5, kOutRMSCrest}};
  for (const auto& [pair, out] : rms) EXPECT_TRUE(ShowsOutput(plug->mRMSReadouts[2 * pair], out)) << out;
  EXPECT_EQ(Text(plug->mRMSReadouts[6]), "-20.0");
  ExpectWindowShowsCanvas("rms");

  // Type from the host: the page follows at the next idle tick.
  for (int type : {kAnalyzerEBU, kAnalyzerDIAL}) {
    HostSet(kType, type);
    Play(0.5);
    const auto& shown = type == kAnalyzerEBU ? plug->mEBUControls : plug->mDIALControls;
    for (int idx : shown) EXPECT_FALSE(g->GetControl(idx)->IsHidden()) << type << " " << idx;
    EXPECT_TRUE(g->GetControl(plug->mRMSReadouts[0])->IsHidden());
    ExpectWindowShowsCanvas(type == kAnalyzerEBU ? "ebu" : "dial");
  }
  plug->mMetersDue = plug->mReadoutsDue = plug->mOutputParamsDue = true;
  inst->runLoop.Tick();
  const std::pair<int, int> dial[] = {{1, kOutDIALSL}, {2, kOutDIALSLMax}, {5, kOutDIALTPMax}};
  EXPECT_EQ(Text(plug->mDIALReadouts[12]), "---") << "no range after a second";
  for (const auto& [pair, out] : dial) EXPECT_TRUE(ShowsOutput(plug->mDIALReadouts[2 * pair], out)) << out;
}
