// Cost of leaving the editor open: the plug-in in the project's host plays a
// six-channel programme (noise whose level moves, so every meter, peak text
// and readout keeps changing) in real time at 48 kHz, EBU "5.1", while the
// host's run loop ticks at 60 Hz. Measured per configuration: this process's
// CPU time per second of wall time (and the private X server's):
//   no editor          the audio and the idle loop alone (the baseline)
//   headless 1x/2x/3x  the editor drawn into its canvas, no window
//   window 1x/2x/3x    the editor in an X11 window on a private Xvfb
//
//   bench_editor [seconds]     wall time per configuration, default 10
//
// Targets for the window rows, editor share (row minus baseline): at most
// 2 % of one core at 1x, 4 % at 2x, 8 % at 3x.
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <memory>
#include <string>

#include "editor_host.h"
#include "editor_window.h"
#include "pluginterfaces/gui/iplugview.h"
#include "quelmar5.h"
#include "signals.h"
#include "vst3_component.h"
#include "vst3host.h"

extern "C" Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory();

namespace {

using namespace Steinberg;
constexpr double kRate = 48000.0;
constexpr int kChannels = 6;

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

// User plus system time of another process, from /proc (0 when unknown).
double ChildCpuSeconds(pid_t pid) {
  if (pid <= 0) return 0.0;
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = s.rfind(')');
  if (close == std::string::npos) return 0.0;
  std::istringstream rest(s.substr(close + 2));
  std::string field;
  unsigned long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stoul(field);
    if (i == 15) stime = std::stoul(field);
  }
  return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

// Draws a headless editor on the host's run loop, as a window would.
class HeadlessDraw final : public Linux::ITimerHandler {
 public:
  explicit HeadlessDraw(IGraphics& g) : mG(g) {}
  tresult PLUGIN_API queryInterface(const TUID, void** obj) override {
    *obj = nullptr;
    return kNoInterface;
  }
  uint32 PLUGIN_API addRef() override { return 1; }
  uint32 PLUGIN_API release() override { return 1; }
  void PLUGIN_API onTimer() override {
    mG.OnTimer(16.0);
    mG.Draw();
  }

 private:
  IGraphics& mG;
};

enum class Mode { kNone, kHeadless, kWindow };

struct Result {
  double process = 0.0, server = 0.0;
};

Result Measure(Mode mode, float scale, double seconds, pid_t server) {
  std::string error;
  q5host::Instance::Options options;
  options.offerRunLoop = true;
  auto inst = q5host::Instance::Create(GetPluginFactory(), options, error);
  if (!inst) {
    std::fprintf(stderr, "bench_editor: %s\n", error.c_str());
    std::exit(1);
  }
  auto& plug = dynamic_cast<Quelmar5&>(static_cast<VST3Component*>(inst->Component())->Plug());
  if (!inst->Setup(kRate, 512, Vst::kSample32, kChannels)) {
    std::fprintf(stderr, "bench_editor: six channels refused\n");
    std::exit(1);
  }
  auto set = [&](int idx, double plain) { plug.SetParameterValue(idx, plug.GetParam(idx)->ToNormalized(plain)); };
  set(kType, kAnalyzerEBU);
  set(kEBUChannelConfig, kLoudness5_1);
  set(kGUIScale, scale);

  std::unique_ptr<q5host::EditorWindow> window;
  std::unique_ptr<EditorSession> session;
  std::unique_ptr<HeadlessDraw> draw;
  if (mode == Mode::kWindow) {
    window = q5host::EditorWindow::Open(*inst, error);
    if (!window) {
      std::fprintf(stderr, "bench_editor: %s\n", error.c_str());
      std::exit(1);
    }
  } else if (mode == Mode::kHeadless) {
    session = std::make_unique<EditorSession>(plug);
    draw = std::make_unique<HeadlessDraw>(*session->Graphics());
    inst->runLoop.registerTimer(draw.get(), 16);
  }

  // Noise per channel whose level wanders between about -40 and -6 dBFS.
  q5test::Noise noise(11);
  auto fill = [&](float* const* in, int n, long pos) {
    for (int c = 0; c < kChannels; ++c)
      for (int i = 0; i < n; ++i) {
        const double t = double(pos + i) / kRate;
        const double db = -23.0 + 17.0 * std::sin(2.0 * M_PI * (0.37 + 0.11 * c) * t);
        in[c][i] = float(std::pow(10.0, db / 20.0) * noise.Next());
      }
  };
  q5host::PlayOptions play;
  play.rate = kRate;
  play.channels = kChannels;
  // One second to settle (first frames, glyphs, scaled bitmaps), then the
  // measurement.
  q5host::PlayRealTime(*inst, long(kRate), play, fill);
  const double cpu0 = ProcessCpuSeconds(), srv0 = ChildCpuSeconds(server);
  const auto wall0 = std::chrono::steady_clock::now();
  q5host::PlayRealTime(*inst, long(seconds * kRate), play, fill);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
  Result r{(ProcessCpuSeconds() - cpu0) / wall, (ChildCpuSeconds(server) - srv0) / wall};
  if (draw) inst->runLoop.unregisterTimer(draw.get());
  session.reset();
  window.reset();
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
  if (!(seconds > 0.0)) {
    std::fprintf(stderr, "usage: bench_editor [seconds]\n");
    return 2;
  }
  // A private home and the build's resources; the update check stays local.
  char home[] = "/tmp/q5-bench-editor-XXXXXX";
  if (!mkdtemp(home)) return 1;
  setenv("HOME", home, 1);
  unsetenv("XDG_DATA_HOME");
  setenv("Q5_RESOURCE_DIR", Q5_BENCH_RESOURCE_DIR, 1);
  setenv("Q5_UPDATE_SERVER", "https://127.0.0.1:9", 1);
  q5host::XServer server("2000x1200x24", true);
  if (!server.ok) {
    std::fprintf(stderr, "bench_editor: Xvfb could not be started\n");
    return 1;
  }

  std::printf("editor cost, EBU 5.1, six channels of moving noise at 48 kHz, %.0f s per row\n", seconds);
  std::printf("%-16s %12s %14s %14s\n", "configuration", "process %", "editor share %", "X server %");
  const Result base = Measure(Mode::kNone, 1.0f, seconds, server.PrivatePid());
  std::printf("%-16s %12.2f %14s %14.2f\n", "no editor", 100.0 * base.process, "-", 100.0 * base.server);
  struct Row {
    Mode mode;
    float scale;
    const char* name;
  };
  const Row rows[] = {{Mode::kHeadless, 1.0f, "headless 1x"}, {Mode::kHeadless, 2.0f, "headless 2x"},
                      {Mode::kHeadless, 3.0f, "headless 3x"}, {Mode::kWindow, 1.0f, "window 1x"},
                      {Mode::kWindow, 2.0f, "window 2x"},     {Mode::kWindow, 3.0f, "window 3x"}};
  for (const Row& row : rows) {
    const Result r = Measure(row.mode, row.scale, seconds, server.PrivatePid());
    std::printf("%-16s %12.2f %14.2f %14.2f\n", row.name, 100.0 * r.process, 100.0 * (r.process - base.process),
                100.0 * r.server);
    std::fflush(stdout);
  }
  std::printf("targets (window, editor share): 1x <= 2 %%, 2x <= 4 %%, 3x <= 8 %%\n");
  std::error_code ec;
  std::filesystem::remove_all(home, ec);
  return 0;
}
