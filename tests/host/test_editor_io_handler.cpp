// The editor's process-wide X I/O error handler as hosts meet it: modules
// loaded and unloaded under it, other components that save a handler and
// put it back later, a host that sets its own handler while an editor is
// open. Whatever happened, the host's handler hears of the host's own lost
// connection exactly once, never of an editor's, and the process lives.
//
// Each case runs in a child process of its own, on a private X server: a
// handler pointing into an unloaded module ends that process with a
// signal, and the handlers of a process cannot be reset to a clean state.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../shell/temp_home.h"
#include "child_process.h"
#include "editor_window.h"
#include "editor_x_window.h"
#include "vst3host.h"
#include "xlib.h"

using namespace Steinberg;
using editor_x::EditorIn;

namespace {

// What the host's handler was asked, in order (the child's own record).
std::vector<Display*> gHostAsked;
int HostHandler(Display* d) {
  gHostAsked.push_back(d);
  return 0;
}
// A component that puts its own handler in for a while.
int ComponentHandler(Display*) { return 0; }

// The process's I/O error handler, read without changing it.
XIOErrorHandler CurrentHandler() {
  const XIOErrorHandler current = XSetIOErrorHandler(nullptr);
  XSetIOErrorHandler(current);
  return current;
}

// One copy of the plug-in's module with an instance whose editor may be
// open in a window of the host's.
struct Plug {
  std::unique_ptr<q5host::Module> module;
  std::unique_ptr<q5host::Instance> inst;
  std::unique_ptr<q5host::EditorWindow> editor;

  void Load(const std::string& bundle) {
    std::string error;
    module = q5host::Module::Load(bundle, error);
    ASSERT_TRUE(module) << error;
    Create(module->Factory());
  }
  // An instance of a module another Plug loaded.
  void Create(IPluginFactory* factory) {
    std::string error;
    q5host::Instance::Options options;
    options.offerRunLoop = true;
    inst = q5host::Instance::Create(factory, options, error);
    ASSERT_TRUE(inst) << error;
  }
  void Open() {
    std::string error;
    editor = q5host::EditorWindow::Open(*inst, error);
    ASSERT_TRUE(editor) << error;
    Tick(3);
  }
  void Close() { editor.reset(); }
  // Release, ModuleExit, dlclose: as a host unloads a plug-in.
  void Unload() {
    editor.reset();
    inst.reset();
    module.reset();
  }
  void Tick(int n) {
    for (int i = 0; i < n; ++i) {
      inst->runLoop.Tick();
      usleep(5000);
    }
  }
  // The window's pixels once two looks in a row agree.
  std::vector<uint8_t> Settled() {
    std::vector<uint8_t> last, shot;
    int w = 0, h = 0;
    for (int i = 0; i < 100; ++i) {
      Tick(1);
      if (!editor->Screenshot(shot, w, h)) return {};
      if (shot == last) break;
      last = shot;
    }
    return shot;
  }
};

class EditorIOHandler : public TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    server = std::make_unique<q5host::XServer>("1280x1024x24", true);
    if (!server->ok) GTEST_SKIP() << "no Xvfb";
    setenv("Q5_UPDATE_SERVER", "https://127.0.0.1:9", 1);
    // Two copies of the bundle, as a host meets them in two folders: two
    // modules, each with its own handler.
    for (const char* copy : {"a", "b"}) {
      const std::filesystem::path to = std::filesystem::path(mHome) / copy / "Quelmar5.vst3";
      std::filesystem::create_directories(to);
      std::filesystem::copy(Q5_BUNDLE, to, std::filesystem::copy_options::recursive);
      bundles.push_back(to.string());
    }
  }
  void TearDown() override {
    server.reset();
    unsetenv("Q5_UPDATE_SERVER");
    TempHome::TearDown();
  }

  // Runs a case in a child process: the host's handler goes in first, the
  // case runs, then the host loses its own connection. The child passes
  // when no check failed, the host's handler was asked once, for that
  // connection, and the process lived through it.
  void Run(const std::function<void()>& steps) {
    const int status = child_process::Run([&] {
      XSetIOErrorHandler(HostHandler);
      steps();
      LoseHostsConnection();
      std::fflush(nullptr);  // the child ends with _exit
      return ::testing::Test::HasFailure() ? 1 : 0;
    });
    EXPECT_TRUE(child_process::Passed(status))
        << (WIFSIGNALED(status) ? "the host died of signal " + std::to_string(WTERMSIG(status))
                                : "a check failed (above)");
  }
  // The host's own connection, lost as a server that went away loses it:
  // the host's handler hears of it, and its exit handler (here one that
  // returns, where a host would end or save its session) lets the call
  // that met the loss return.
  static void LoseHostsConnection() {
    Display* hosts = XOpenDisplay(nullptr);
    Display* other = XOpenDisplay(nullptr);
    ASSERT_TRUE(hosts && other);
    XSetIOErrorExitHandler(hosts, [](Display*, void*) {}, nullptr);
    const Window w = XCreateSimpleWindow(hosts, DefaultRootWindow(hosts), 0, 0, 8, 8, 0, 0, 0);
    XSync(hosts, 0);
    gHostAsked.clear();
    editor_x::KillOwnerOf(other, w);
    XSync(hosts, 0);
    EXPECT_EQ(gHostAsked, std::vector<Display*>{hosts}) << "the host's handler, once, for its own connection";
    XCloseDisplay(hosts);
    XCloseDisplay(other);
  }
  // Each copy of the bundle loaded, then A's editor opened, then B's.
  void OpenBothCopies(Plug& a, Plug& b) {
    ASSERT_NO_FATAL_FAILURE(a.Load(bundles[0]));
    ASSERT_NO_FATAL_FAILURE(b.Load(bundles[1]));
    ASSERT_NO_FATAL_FAILURE(a.Open());
    ASSERT_NO_FATAL_FAILURE(b.Open());
  }
  // The module that holds the process's handler is mapped.
  static void HandlerIsMapped() {
    Dl_info info{};
    EXPECT_NE(dladdr(reinterpret_cast<void*>(CurrentHandler()), &info), 0)
        << "the process's I/O error handler points into no module";
  }

  std::unique_ptr<q5host::XServer> server;
  std::vector<std::string> bundles;
};

// Editor A, editor B, A closed and its module unloaded, then B closed: B
// puts back what it found, A's handler, whose module must still be there.
TEST_F(EditorIOHandler, TwoModulesOneUnloadedWhileTheOthersEditorIsOpen) {
  Run([&] {
    Plug a, b;
    ASSERT_NO_FATAL_FAILURE(OpenBothCopies(a, b));
    a.Close();
    a.Unload();
    b.Close();
    HandlerIsMapped();
  });
}

// A component saves the editor's handler, puts its own in while the
// editor closes, and puts the saved one back: after the editor's module is
// gone, or before an editor opens again and finds its own handler standing,
// which it must never pass on to.
TEST_F(EditorIOHandler, AHandlerSavedAndPutBackLater) {
  for (const bool unload : {true, false}) {
    SCOPED_TRACE(unload ? "the module unloaded" : "an editor opened again");
    Run([&] {
      Plug a;
      ASSERT_NO_FATAL_FAILURE(a.Load(bundles[0]));
      ASSERT_NO_FATAL_FAILURE(a.Open());
      const XIOErrorHandler saved = XSetIOErrorHandler(ComponentHandler);
      ASSERT_NE(saved, HostHandler) << "the editor's handler stands in front of the host's";
      if (unload) a.Unload();
      else a.Close();
      XSetIOErrorHandler(saved);
      if (unload) {
        HandlerIsMapped();
      } else {
        ASSERT_NO_FATAL_FAILURE(a.Open());
        EXPECT_EQ(CurrentHandler(), saved);
      }
    });
  }
}

// Editors of two modules opened in turn: A, B, A closed and opened again.
// A's handler now stands in front of B's, which stands in front of A's;
// then the same with B in front when the loss comes.
TEST_F(EditorIOHandler, TwoModulesWhoseHandlersStandInFrontOfEachOther) {
  for (const bool bInFront : {false, true}) {
    SCOPED_TRACE(bInFront ? "B in front" : "A in front");
    Run([&] {
      Plug a, b;
      ASSERT_NO_FATAL_FAILURE(OpenBothCopies(a, b));
      a.Close();
      ASSERT_NO_FATAL_FAILURE(a.Open());
      if (bInFront) {
        b.Close();
        ASSERT_NO_FATAL_FAILURE(b.Open());
      }
    });
  }
}

// The host sets its handler (where a toolkit's would end the process)
// after editor A opened; editor B opens after that, and its connection is killed: B's
// editor closes, A's goes on drawing, and the host's handler never hears
// of B's connection.
TEST_F(EditorIOHandler, AHostHandlerSetLateLeavesTheNextEditorProtected) {
  Run([&] {
    Plug a, b;
    ASSERT_NO_FATAL_FAILURE(a.Load(bundles[0]));
    ASSERT_NO_FATAL_FAILURE(b.Create(a.module->Factory()));  // another instance of the same module
    XSetIOErrorHandler(nullptr);
    ASSERT_NO_FATAL_FAILURE(a.Open());
    XSetIOErrorHandler(HostHandler);
    ASSERT_NO_FATAL_FAILURE(b.Open());
    Display* control = XOpenDisplay(nullptr);
    ASSERT_NE(control, nullptr);
    const Window editorOfB = EditorIn(control, b.editor->WindowId());
    ASSERT_NE(editorOfB, 0u);
    gHostAsked.clear();
    editor_x::KillOwnerOf(control, editorOfB);
    b.Tick(5);
    EXPECT_TRUE(b.inst->runLoop.handlers.empty()) << "B's editor closed";
    EXPECT_EQ(EditorIn(control, b.editor->WindowId()), 0u);
    EXPECT_EQ(gHostAsked, std::vector<Display*>{}) << "the host's handler never hears of an editor's connection";
    XCloseDisplay(control);

    // A draws what the host changes, once B's window no longer covers it.
    b.Close();
    const std::vector<uint8_t> before = a.Settled();
    ASSERT_FALSE(before.empty());
    a.inst->Controller()->setParamNormalized(2 /* "Type" */, 1.0);
    a.Tick(5);
    EXPECT_NE(a.Settled(), before) << "A's editor shows the host's change";
    EXPECT_EQ(a.inst->runLoop.handlers.size(), 1u);
  });
}

}  // namespace
