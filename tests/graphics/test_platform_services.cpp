// Services the layer starts as programs: file dialogs and URL openers run
// without a shell and answer without blocking; and the UTF-8 reader.
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "font.h"
#include "graphics_fixture.h"

using namespace q5gfx;

namespace {

// A folder on PATH holding stand-ins for the dialog program and the opener
// that write their arguments, one per line, to args.txt.
class FakePrograms : public ::testing::Test {
 protected:
  void SetUp() override {
    mSavedPath = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", (dir.path + ":" + mSavedPath).c_str(), 1);
  }
  void TearDown() override { setenv("PATH", mSavedPath.c_str(), 1); }
  void Program(const char* name, const std::string& body) {
    const std::string p = dir.path + "/" + name;
    std::ofstream(p) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " << dir.path << "/args.txt\n"
                     << body << "\n";
    chmod(p.c_str(), 0755);
  }
  std::vector<std::string> Args() {
    std::vector<std::string> out;
    std::ifstream in(dir.path + "/args.txt");
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  // Lets the layer's timer run until done() or about two seconds passed.
  template <class F>
  void RunUntil(IGraphics& g, F done) {
    for (int i = 0; i < 400 && !done(); ++i) {
      g.OnTimer(5);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  TempDir dir;
  TestDelegate dlg;
  std::string mSavedPath;
};

// A save dialog starts in the folder with the name given (a dialog started
// on the folder alone fills the name field with a folder's name); an open
// dialog starts in the folder.
TEST_F(FakePrograms, FileDialogRunsInTheBackgroundWithLiteralArguments) {
  Program("zenity", "echo '/chosen/dir/my preset.qvs'");
  struct Row {
    EFileAction action;
    const char* offered;
    const char* filename;  // the --filename argument
  };
  const Row rows[] = {
      {EFileAction::kSave, "Init $(x).qvs", "--filename=/odd $(touch x); dir/Init $(x).qvs"},
      {EFileAction::kSave, "../../elsewhere/Init.qvs", "--filename=/odd $(touch x); dir/Init.qvs"},
      {EFileAction::kOpen, "Init.qvs", "--filename=/odd $(touch x); dir/"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.filename);
    IGraphics g(dlg, 100, 100);
    std::string file = r.offered, path = "/odd $(touch x); dir";
    std::string answered, answeredDir;
    bool done = false;
    g.PromptForFile(file, path, r.action, "qvs", [&](const std::string& f, const std::string& d) {
      answered = f, answeredDir = d, done = true;
    });
    EXPECT_EQ(file, "") << "no answer yet: the call does not wait";
    RunUntil(g, [&] { return done; });
    ASSERT_TRUE(done);
    EXPECT_EQ(answered, "/chosen/dir/my preset.qvs");
    EXPECT_EQ(answeredDir, "/chosen/dir");
    const auto args = Args();
    EXPECT_NE(std::find(args.begin(), args.end(), r.filename), args.end());
    EXPECT_EQ(std::find(args.begin(), args.end(), "--save") != args.end(), r.action == EFileAction::kSave);
    EXPECT_NE(std::find(args.begin(), args.end(), "--file-filter=*.qvs"), args.end());
  }
}

TEST_F(FakePrograms, ACancelledDialogAnswersAnEmptyFile) {
  Program("zenity", "exit 1");
  IGraphics g(dlg, 100, 100);
  std::string file, path;
  bool done = false;
  std::string answered = "x";
  g.PromptForFile(file, path, EFileAction::kOpen, "qvs", [&](const std::string& f, const std::string&) {
    answered = f, done = true;
  });
  RunUntil(g, [&] { return done; });
  ASSERT_TRUE(done);
  EXPECT_EQ(answered, "");
}

TEST_F(FakePrograms, URLsReachTheOpenerAsOneArgument) {
  Program("xdg-open", "");
  IGraphics g(dlg, 100, 100);
  const std::string url = "/Users/Shared/Documents/Quelmar5/Quelmar5 manual.pdf; rm -rf $HOME";
  ASSERT_TRUE(g.OpenURL(url.c_str()));
  RunUntil(g, [&] { return !Args().empty(); });
  EXPECT_EQ(Args(), std::vector<std::string>{url});
}

TEST_F(FakePrograms, AnOpenerThatFailsOrIsMissingIsReported) {
  struct Row {
    const char* opener;  // body of the stand-in, null: none on PATH
    bool reported;
    const char* why;
  };
  const Row rows[] = {{"exit 0", false, ""}, {"exit 4", true, "reported a failure"}, {nullptr, true, "was found"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.opener ? r.opener : "none");
    std::remove((dir.path + "/xdg-open").c_str());
    if (r.opener) Program("xdg-open", r.opener);
    else setenv("PATH", dir.path.c_str(), 1);
    IGraphics g(dlg, 400, 200);
    const std::string url = "/data/Quelmar5 folder";
    EXPECT_EQ(g.OpenURL(url.c_str()), r.opener != nullptr);
    RunUntil(g, [&] { return g.IsMessageBoxShowing(); });
    EXPECT_EQ(g.IsMessageBoxShowing(), r.reported);
    if (r.reported) {
      EXPECT_NE(g.GetMessageBoxText().find(url), std::string::npos) << "says where it is";
      EXPECT_NE(g.GetMessageBoxText().find(r.why), std::string::npos);
    }
    setenv("PATH", (dir.path + ":" + mSavedPath).c_str(), 1);
  }
}

TEST(Utf8, MalformedSequencesBecomeReplacementCharacters) {
  struct Case {
    std::string bytes;
    std::vector<uint32_t> cps;
  };
  const Case cases[] = {
      {"a\xc3\xa9", {'a', 0xE9}},
      {"\xe2\x82\xac", {0x20AC}},
      {"\xf0\x9f\x8e\xb5", {0x1F3B5}},
      {"\xe2\x82", {0xFFFD, 0xFFFD}},          // truncated at the end
      {"\xc0\xaf", {0xFFFD, 0xFFFD}},          // overlong
      {"\xed\xa0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},  // surrogate
      {"\xff", {0xFFFD}},
      {"\xc3(", {0xFFFD, '('}},
  };
  for (const auto& c : cases) {
    std::vector<uint32_t> got;
    for (size_t i = 0; i < c.bytes.size();) got.push_back(NextCodepoint(c.bytes.data(), c.bytes.size(), i));
    EXPECT_EQ(got, c.cps) << c.bytes;
  }
}

TEST(ResourceFolder, BesideTheModuleUnlessRedirected) {
  const char* saved = getenv("Q5_RESOURCE_DIR");
  const std::string keep = saved ? saved : "";
  setenv("Q5_RESOURCE_DIR", "/some/where", 1);
  EXPECT_EQ(IGraphics::DefaultResourcePath(), "/some/where");
  unsetenv("Q5_RESOURCE_DIR");
  // This code lives in the test program here; in the plug-in it lives in
  // Contents/x86_64-linux/Quelmar5.so, whose sibling is Contents/Resources.
  const auto exe = std::filesystem::canonical("/proc/self/exe");
  EXPECT_EQ(IGraphics::DefaultResourcePath(), (exe.parent_path().parent_path() / "Resources").string());
  if (saved) setenv("Q5_RESOURCE_DIR", keep.c_str(), 1);
}

}  // namespace
