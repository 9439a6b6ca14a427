// The plug-in menu and the preset bar on an open editor of a hosted plug-in
// instance: what the menus show, what each choice does through the
// plug-in's real commands and preset store, file dialogs, drops and the
// name drawn in the bar.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "../plugin/plugin_fixture.h"
#include "basic_controls.h"
#include "editor_host.h"
#include "menu_layout.h"
#include "preset_dump.h"

using namespace q5editor;

namespace {

namespace fs = std::filesystem;

int FindItem(const IPopupMenu& m, const std::string& text) {
  for (int i = 0; i < m.NItems(); ++i)
    if (text == m.GetItemText(i)) return i;
  return -1;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// While it lives, a stand-in for the dialog program comes first on PATH:
// it writes its arguments, one per line, to args.txt beside it, then runs
// body (a shell script's lines) there.
class FakeZenity {
 public:
  FakeZenity(const std::string& dir, const std::string& body) : mDir(dir), mPath(getenv("PATH")) {
    fs::create_directories(dir);
    // Written whole, then renamed: a reader never sees half the list.
    std::ofstream(dir + "/zenity") << "#!/bin/sh\ncd '" << dir << "'\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done"
                                   << " > args.new && mv args.new args.txt\n" << body << "\n";
    fs::permissions(dir + "/zenity", fs::perms::owner_all);
    setenv("PATH", (dir + ":" + mPath).c_str(), 1);
  }
  ~FakeZenity() { setenv("PATH", mPath.c_str(), 1); }
  FakeZenity(const FakeZenity&) = delete;
  FakeZenity& operator=(const FakeZenity&) = delete;
  std::vector<std::string> Args() const {
    std::vector<std::string> out;
    std::ifstream in(mDir + "/args.txt");
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }

 private:
  std::string mDir, mPath;
};

class PluginMenus : public q5plugin::PluginHost {
 protected:
  void SetUp() override {
    setenv("Q5_RESOURCE_DIR", Q5_TEST_RESOURCE_DIR, 1);
    q5plugin::PluginHost::SetUp();
    OpenEditor();
  }
  void TearDown() override {
    session.reset();
    q5plugin::PluginHost::TearDown();
    unsetenv("Q5_RESOURCE_DIR");
  }
  void OpenEditor(bool loadUserFromFile = false) {
    session.reset();
    session = std::make_unique<EditorSession>(*plug);
    ASSERT_TRUE(session->IsOpen());
    g = session->Graphics();
    g->SetRecordURLs(true);
    c = AttachMenuControls(*plug, *g, loadUserFromFile);
    ASSERT_TRUE(c.menu && c.bar);
  }
  // A click at (x, y) points, whatever the scale.
  void Click(float x, float y) {
    const float s = g->GetDrawScale();
    g->OnMouseDown(x * s, y * s, IMouseMod());
    g->OnMouseUp(x * s, y * s, IMouseMod());
  }
  // Opens a menu by a click and returns its root (an empty menu, which has
  // nothing to choose, when none opened).
  const IPopupMenu& OpenPluginMenu() {
    g->DismissMenu();
    Click(10, 10);
    return OpenRoot();
  }
  const IPopupMenu& OpenPresetMenu() {
    g->DismissMenu();
    Click(300, 15);
    return OpenRoot();
  }
  const IPopupMenu& OpenRoot() {
    static const IPopupMenu none("");
    EXPECT_TRUE(g->IsPopupMenuShowing());
    return g->IsPopupMenuShowing() ? *g->GetOpenMenus().front().menu : none;
  }
  // Chooses root item `text`, then (when given) the submenu item `sub`.
  bool Choose(const IPopupMenu& root, const std::string& text, const std::string& sub = "") {
    const int i = FindItem(root, text);
    if (i < 0) return false;
    if (sub.empty()) return g->ChooseMenuItem({i});
    const IPopupMenu* s = root.GetItem(i)->GetSubmenu();
    return s && g->ChooseMenuItem({i, FindItem(*s, sub)});
  }
  std::vector<double> Values() const {
    std::vector<double> v;
    for (int i = 0; i < plug->NParams(); ++i) v.push_back(plug->GetParam(i)->Value());
    return v;
  }
  std::vector<double> SubsetValues() const {
    std::vector<double> v;
    for (const PresetDumpRow* r = PresetDumpTable; r->index >= 0; ++r) v.push_back(plug->GetParam(r->index)->Value());
    return v;
  }
  static void ExpectNear(const std::vector<double>& a, const std::vector<double>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], b[i], 1e-9) << "row " << i;
  }
  int HostEdits(int id) const {
    int n = 0;
    for (const auto& call : inst->handler.calls) n += call.kind == 'p' && int(call.id) == id;
    return n;
  }
  bool PresetChangeTold() const {
    for (const auto& call : inst->handler.calls)
      if (call.kind == 'r' && (int(call.value) & Steinberg::Vst::kParamValuesChanged)) return true;
    return false;
  }
  // Saves the current values through the bar's "Save preset ..." to path.
  void SaveAs(const std::string& path) {
    g->ScriptFileDialog(path);
    ASSERT_TRUE(Choose(OpenPresetMenu(), "Save preset ..."));
  }
  std::string Data() const { return plug->DataPath(); }

  std::unique_ptr<EditorSession> session;
  IGraphics* g = nullptr;
  MenuControls c;
};

// --- the plug-in menu ---

TEST_F(PluginMenus, PluginMenuRowsAndChecksAtClickTime) {
  struct Row {
    const char* text;  // "" for a separator
    bool checked;
    int submenuItems;  // -1: no submenu
  };
  const Row rows[] = {
      {">> Plugin menu <<", false, -1}, {"", false, -1}, {"About ...", false, -1}, {"", false, -1},
      {"Open manual ...", false, -1}, {"Change log ...", false, -1}, {"Download ...", false, -1}, {"", false, -1},
      {"Check for update ...", false, -1}, {"Online Update Check", true, -1}, {"", false, -1},
      {"Open data folder ...", false, -1}, {"", false, -1}, {"Tooltips", true, -1}, {"", false, -1},
      {"Reset GUI scale", false, -1}, {"Set min GUI scale", false, -1}, {"Fixed GUI scale", false, 11},
      {"", false, -1}, {"Enable TruePeak measurement", true, -1}, {"No reset during DAW sync", false, -1},
      {"No link output to chan conf", false, -1},
  };
  const IPopupMenu& m = OpenPluginMenu();
  ASSERT_EQ(m.NItems(), int(std::size(rows)));
  for (int i = 0; i < m.NItems(); ++i) {
    SCOPED_TRACE(i);
    const IPopupMenu::Item& it = *m.GetItem(i);
    EXPECT_EQ(it.GetIsSeparator(), !*rows[i].text);
    if (*rows[i].text) { EXPECT_STREQ(it.GetText(), rows[i].text); }
    EXPECT_EQ(it.GetChecked(), rows[i].checked);
    EXPECT_TRUE(it.GetEnabled());
    EXPECT_EQ(it.GetSubmenu() ? it.GetSubmenu()->NItems() : -1, rows[i].submenuItems);
  }
  const IPopupMenu& scales = *m.GetItem(17)->GetSubmenu();
  for (int i = 0; i < scales.NItems(); ++i) EXPECT_FALSE(scales.GetItem(i)->GetChecked());
  EXPECT_STREQ(scales.GetItemText(4), "150%");

  // The check marks follow the parameters as they are at the next click.
  UISet(kTruePeak, 0);
  UISet(kNoLinkOutput, 1);
  const IPopupMenu& again = OpenPluginMenu();
  EXPECT_FALSE(again.GetItem(FindItem(again, "Enable TruePeak measurement"))->GetChecked());
  EXPECT_TRUE(again.GetItem(FindItem(again, "No link output to chan conf"))->GetChecked());
}

TEST_F(PluginMenus, EachPluginMenuEntryActsThroughThePlugin) {
  const std::string manual = IGraphics::DefaultResourcePath() + "/Quelmar5 manual.html";
  struct Row {
    const char* text;
    const char* sub;
    std::function<void()> check;
  };
  auto toggled = [&](int param, double now, const char* text) {
    return [=, this] {
      EXPECT_EQ(plug->GetParam(param)->Value(), now);
      EXPECT_EQ(HostEdits(param), 1) << "the host is told";
      const IPopupMenu& m = OpenPluginMenu();
      EXPECT_EQ(m.GetItem(FindItem(m, text))->GetChecked(), now == 1.0);
    };
  };
  auto opened = [&](const std::string& url) {
    return [=, this] {
      ASSERT_FALSE(g->GetOpenedURLs().empty());
      EXPECT_EQ(g->GetOpenedURLs().back(), url);
    };
  };
  auto scaled = [&](double scale, int groupChoice) {
    return [=, this] {
      EXPECT_EQ(plug->GetParam(kGUIScale)->Value(), scale);
      if (groupChoice >= 0) { EXPECT_EQ(c.menu->mGroupChoice, groupChoice); }
      plug->OnIdle();
      EXPECT_EQ(g->WindowWidth(), int(std::lround(616 * scale)));
      EXPECT_EQ(g->WindowHeight(), int(std::lround(352 * scale)));
    };
  };
  const Row rows[] = {
      {"About ...", "", [&] { EXPECT_TRUE(plug->mShowInfoRequested.exchange(false)); }},
      {"Check for update ...", "", [&] { EXPECT_TRUE(plug->mUpdateCheckRequested.exchange(false)); }},
      {"Online Update Check", "", toggled(kUpdateCheck, 0, "Online Update Check")},
      {"Tooltips", "", toggled(kTooltips, 0, "Tooltips")},
      {"Enable TruePeak measurement", "", toggled(kTruePeak, 0, "Enable TruePeak measurement")},
      {"No reset during DAW sync", "", toggled(kNoResetOnSync, 1, "No reset during DAW sync")},
      {"No link output to chan conf", "", toggled(kNoLinkOutput, 1, "No link output to chan conf")},
      {"Open manual ...", "", opened(manual)},
      {"Change log ...", "", opened("https://www.orvalen.invalid/products/quelmar#Changelog")},
      {"Download ...", "", opened("https://www.orvalen.invalid/products/quelmar#Changelog")},
      {"Open data folder ...", "", opened(Data())},
      {"Fixed GUI scale", "150%", scaled(1.5, 4)},
      {"Fixed GUI scale", "50%", scaled(0.5, 0)},
      {"Fixed GUI scale", "300%", scaled(3.0, 10)},
      {"Reset GUI scale", "", scaled(1.0, -1)},
      {"Reset GUI scale", "", scaled(1.5, -1)},
      {"Set min GUI scale", "", scaled(0.5, -1)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.text) + " " + r.sub);
    inst->handler.calls.clear();
    ASSERT_TRUE(Choose(OpenPluginMenu(), r.text, r.sub));
    r.check();
  }
  // The heading does nothing.
  const std::vector<double> before = Values();
  inst->handler.calls.clear();
  ASSERT_TRUE(Choose(OpenPluginMenu(), ">> Plugin menu <<"));
  EXPECT_EQ(Values(), before);
  EXPECT_TRUE(inst->handler.calls.empty());
}

TEST_F(PluginMenus, MenuSlotsAndDisabledEntries) {
  // Lists beyond the 255 slots, groups outside 0..255 and a disabled entry.
  std::vector<ISBInfoMenuEntry> entries;
  entries.push_back({"Disabled command", kInfoMenuCommand, false, kCmdAbout});
  // A list whose current value lies outside its texts checks nothing.
  entries.push_back({"Gain", kInfoMenuParamList, true, kRMSGain});
  for (int i = 0; i < 300; ++i) entries.push_back({"Type", kInfoMenuParamList, true, kType});
  for (int group : {-1, 256, 255}) {
    entries.push_back({"Group", kInfoMenuGroupMenu, true, -1, nullptr, group});
    entries.push_back({"Item", kInfoMenuGroupItem, true, kCmdFixedGUIScale, nullptr, group});
    entries.push_back({"Hidden item", kInfoMenuGroupItem, false, kCmdFixedGUIScale, nullptr, group});
  }
  auto* menu = static_cast<ISBInfoMenuOV*>(
      g->AttachControl(new ISBInfoMenuOV(plug, 100, 100, g->LoadBitmap("pluginmenu.png", 2), entries, false)));
  UISet(kType, kAnalyzerDIAL);
  UISet(kRMSGain, 5);
  menu->BuildMenu();
  const IPopupMenu& m = menu->Menu();
  EXPECT_FALSE(m.GetItem(2)->GetEnabled());
  int lists = 0, groups = 0;
  for (int i = 0; i < m.NItems(); ++i) {
    const IPopupMenu* sub = m.GetItem(i)->GetSubmenu();
    if (!sub) continue;
    if (std::string(m.GetItemText(i)) == "Gain") {
      EXPECT_EQ(sub->NItems(), 0);
    } else if (std::string(m.GetItemText(i)) == "Type") {
      ++lists;
      ASSERT_EQ(sub->NItems(), 3);
      EXPECT_TRUE(sub->GetItem(kAnalyzerDIAL)->GetChecked());
    } else {
      ++groups;
      ASSERT_EQ(sub->NItems(), 1) << "only the enabled item of the group";
    }
  }
  EXPECT_EQ(lists + 1, ISBInfoMenuOV::kMaxListMenus);
  EXPECT_EQ(groups, 1) << "only group 255 lies within the slots";
  // A list choice sets the parameter, and the host hears of it.
  ASSERT_TRUE(g->ChooseMenuItem({4, kAnalyzerEBU}));
  EXPECT_EQ(plug->GetParam(kType)->Value(), kAnalyzerEBU);
  EXPECT_GE(HostEdits(kType), 1);
}

// --- the preset bar ---

TEST_F(PluginMenus, PresetMenuWithAndWithoutUserFiles) {
  struct Row {
    const char* text;
    int submenuItems;  // -1 none
  };
  std::vector<Row> rows = {{">> Preset menu <<", -1}, {"", -1}, {"Load preset ...", -1}, {"Reset to default", -1},
                           {"", -1}, {"Save preset ...", -1}, {"Save as default", -1}, {"", -1}, {"Init", -1},
                           {"EBU R128", 7}, {"ITU BS1770", 1}, {"ATSC A/85", 1}, {"K-System", 5}, {"TASA", 1},
                           {"Dialog", 5}};
  auto check = [&](const IPopupMenu& m) {
    ASSERT_EQ(m.NItems(), int(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(m.GetItem(int(i))->GetIsSeparator(), !*rows[i].text);
      if (*rows[i].text) { EXPECT_STREQ(m.GetItemText(int(i)), rows[i].text); }
      const IPopupMenu* sub = m.GetItem(int(i))->GetSubmenu();
      EXPECT_EQ(sub ? sub->NItems() : -1, rows[i].submenuItems);
    }
  };
  check(OpenPresetMenu());
  const IPopupMenu& dialog = *OpenPresetMenu().GetItem(14)->GetSubmenu();
  EXPECT_STREQ(dialog.GetItemText(4), "Netflix 2020 LKFS");

  SaveAs(Data() + "/b");
  SaveAs(Data() + "/a.qvs");
  std::ofstream(Data() + "/notes.txt") << "not a preset";
  rows.push_back({"", -1});
  rows.push_back({"User", 2});
  check(OpenPresetMenu());
  const IPopupMenu& user = *OpenPresetMenu().GetItem(16)->GetSubmenu();
  EXPECT_STREQ(user.GetItemText(0), "a");
  EXPECT_STREQ(user.GetItemText(1), "b");
}

TEST_F(PluginMenus, ArrowsStopAtTheEndsAndFollowARescan) {
  const float prevX = 430, nextX = 460, y = 15;
  struct Step {
    int from;
    float x;
    int to;
    const char* name;  // current preset name afterwards; null: nothing recalled
  };
  const Step steps[] = {{0, prevX, 0, nullptr}, {0, nextX, 1, "LUFS EBU R128"}, {1, prevX, 0, "Init"},
                        {20, nextX, 20, nullptr}, {20, prevX, 19, "LK Dialog 3s"}, {99, nextX, 20, nullptr}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.from);
    inst->handler.calls.clear();
    const std::string before = plug->GetPresetName(0);
    c.bar->mCurrentIdx = s.from;
    Click(s.x, y);
    EXPECT_EQ(c.bar->mCurrentIdx, s.to);
    EXPECT_EQ(plug->GetPresetName(0), std::string(s.name ? s.name : before.c_str()));
    EXPECT_EQ(PresetChangeTold(), s.name != nullptr);
  }
  // Two user presets, the position on the last; one file goes away.
  SaveAs(Data() + "/u1");
  SaveAs(Data() + "/u2");
  OpenPresetMenu();
  c.bar->mCurrentIdx = 22;
  fs::remove(Data() + "/u2.qvs");
  OpenPresetMenu();  // the click rescans
  g->DismissMenu();
  EXPECT_EQ(c.bar->mCurrentIdx, 21);
  Click(nextX, y);
  EXPECT_EQ(c.bar->mCurrentIdx, 21);
  Click(prevX, y);
  EXPECT_EQ(c.bar->mCurrentIdx, 20);
  EXPECT_STREQ(plug->GetPresetName(0), "Netflix 2020 LKFS");
}

TEST_F(PluginMenus, SaveListLoadBackResetAndSaveAsDefault) {
  ASSERT_TRUE(Choose(OpenPresetMenu(), "TASA", "TASA Leq(M)"));
  UISet(kRMSGain, 3.3);
  UISet(kDIALWindow, 5000);
  UISet(kEBUChannelConfig, 4);
  const std::vector<double> saved = SubsetValues();
  SaveAs(Data() + "/mine");
  EXPECT_TRUE(fs::is_regular_file(Data() + "/mine.qvs")) << "the extension is added";
  EXPECT_FALSE(g->IsMessageBoxShowing());

  inst->handler.calls.clear();
  ASSERT_TRUE(Choose(OpenPresetMenu(), "Reset to default"));
  EXPECT_STREQ(plug->GetPresetName(0), "Init");
  EXPECT_EQ(plug->GetParam(kRMSGain)->Value(), plug->GetParam(kRMSGain)->GetDefault());
  EXPECT_EQ(plug->GetParam(kRMSWFilterMode)->Value(), 0);
  EXPECT_FALSE(plug->mPresets.mRecallSubsetOnly);
  EXPECT_TRUE(PresetChangeTold());

  ASSERT_TRUE(Choose(OpenPresetMenu(), "User", "mine"));
  ExpectNear(SubsetValues(), saved);
  EXPECT_EQ(double(plug->mDIALWindow), 5000.0) << "the plug-in's own copies follow";
  EXPECT_EQ(c.bar->mCurrentIdx, 21);

  // A cancelled load changes nothing and keeps the dialog's folder.
  const std::string folder = c.bar->mPresetFolder;
  g->ScriptFileDialog(std::nullopt);
  ASSERT_TRUE(Choose(OpenPresetMenu(), "Load preset ..."));
  ExpectNear(SubsetValues(), saved);
  EXPECT_EQ(c.bar->mPresetFolder, folder);
  EXPECT_FALSE(g->IsMessageBoxShowing());

  ASSERT_TRUE(Choose(OpenPresetMenu(), "Save as default"));
  const std::string def = ReadFile(plug->PresetPath() + "/default.qvs");
  EXPECT_NE(def.find("\"Init\""), std::string::npos);
  EXPECT_NE(def.find("5000"), std::string::npos);
}

// Without a dialog program the bar's prompts are boxes in the editor: a
// name alone is saved in and loaded from the data folder, never the host's
// working directory, loading finds what saving wrote under the same name,
// and Return on the empty field saves nothing.
TEST_F(PluginMenus, PromptsWithoutADialogProgramUseTheDataFolder) {
  g->SetUseDialogPrograms(false);
  auto typeAndReturn = [&](const std::string& text) {
    for (char ch : text) g->OnKeyDown(ch);
    g->OnKeyDown(kVK_RETURN);
  };
  UISet(kRMSWindow, 1234);
  ASSERT_TRUE(Choose(OpenPresetMenu(), "Save preset ..."));
  EXPECT_EQ(g->GetMessageBoxCaption(), "Save preset");
  typeAndReturn("");
  EXPECT_TRUE(g->IsMessageBoxShowing()) << "an empty name is refused";
  typeAndReturn("My Mix");
  EXPECT_FALSE(g->IsMessageBoxShowing());
  EXPECT_TRUE(fs::is_regular_file(Data() + "/My Mix.qvs"));
  EXPECT_FALSE(fs::exists(Data() + "/.qvs"));
  EXPECT_FALSE(fs::exists("My Mix.qvs"));

  for (const char* typed : {"My Mix", "My Mix.qvs"}) {
    SCOPED_TRACE(typed);
    UISet(kRMSWindow, 600);
    ASSERT_TRUE(Choose(OpenPresetMenu(), "Load preset ..."));
    EXPECT_EQ(g->GetMessageBoxCaption(), "Load preset");
    typeAndReturn(typed);
    EXPECT_FALSE(g->IsMessageBoxShowing()) << g->GetMessageBoxText();
    EXPECT_EQ(plug->GetParam(kRMSWindow)->Value(), 1234.0);
    EXPECT_STREQ(plug->GetPresetName(0), "My Mix");
  }
}

// Without a dialog program: a save or load that fails says why, with the
// whole path, under the prompt's caption, and leaves the prompts' folder
// where it was; one that succeeds moves the folder to the file's, shown
// tidied. "~/" is the home folder.
TEST_F(PluginMenus, OnlyASuccessfulSaveOrLoadMovesThePromptsFolder) {
  g->SetUseDialogPrograms(false);
  const std::string d = Data(), home = mHome;
  fs::create_directory(d + "/sub");
  std::ofstream(d + "/sub/broken.qvs") << "not a preset";
  std::ofstream(d + "/afile") << "not a folder";
  // The format folder becomes a file: "Save as default" cannot write.
  fs::remove_all(plug->PresetPath());
  std::ofstream(plug->PresetPath()) << "not a folder";
  struct Row {
    const char* item;
    std::string typed;        // into the prompt ("" none opens)
    const char* caption;      // of the error box; null: no error
    std::string path;         // the error box names it whole
    std::string folder;       // the prompts' folder afterwards
  };
  const Row rows[] = {
      {"Save preset ...", "nodir/x", "Save preset", d + "/nodir/x.qvs", d},
      {"Save preset ...", "afile/x", "Save preset", d + "/afile/x.qvs", d},
      {"Load preset ...", "missing", "Load preset", d + "/missing.qvs", d},
      {"Load preset ...", "sub/broken", "Load preset", d + "/sub/broken.qvs", d},
      {"Save as default", "", "Save preset", plug->PresetPath() + "/default.qvs", d},
      {"Save preset ...", "sub/./kept", nullptr, "", d + "/sub"},
      {"Save preset ...", "../top", nullptr, "", d},
      {"Save preset ...", "~/at home", nullptr, "", home},
      {"Save preset ...", "nodir/y", "Save preset", home + "/nodir/y.qvs", home},
      {"Load preset ...", d + "/sub/../sub/kept", nullptr, "", d + "/sub"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.item) + " " + r.typed);
    ASSERT_TRUE(Choose(OpenPresetMenu(), r.item));
    if (!r.typed.empty()) {
      for (char ch : r.typed) g->OnKeyDown(ch);
      g->OnKeyDown(kVK_RETURN);
    }
    EXPECT_EQ(g->IsMessageBoxShowing(), r.caption != nullptr) << g->GetMessageBoxText();
    if (r.caption) {
      EXPECT_EQ(g->GetMessageBoxCaption(), r.caption);
      EXPECT_NE(g->GetMessageBoxText().find(r.path), std::string::npos) << g->GetMessageBoxText();
      g->AnswerMessageBox(EMsgBoxResult::kOK);
    }
    EXPECT_EQ(c.bar->mPresetFolder, r.folder);
    ASSERT_TRUE(Choose(OpenPresetMenu(), "Save preset ..."));
    EXPECT_NE(g->GetMessageBoxText().find("Folder: " + r.folder + "\n"), std::string::npos) << g->GetMessageBoxText();
    g->CancelTextEntry();
  }
  EXPECT_TRUE(fs::is_regular_file(d + "/sub/kept.qvs"));
  EXPECT_TRUE(fs::is_regular_file(d + "/top.qvs"));
  EXPECT_TRUE(fs::is_regular_file(home + "/at home.qvs"));
}

TEST_F(PluginMenus, FailedSaveShowsWhyAndKeepsTheOldFile) {
  const std::string path = Data() + "/keep.qvs";
  std::ofstream(path) << "old";
  // Writes beyond 64 bytes fail (as on a full disk).
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  auto* old = signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 64;
  setrlimit(RLIMIT_FSIZE, &small);
  SaveAs(path);
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, old);
  EXPECT_EQ(ReadFile(path), "old");
  ASSERT_TRUE(g->IsMessageBoxShowing());
  EXPECT_NE(g->GetMessageBoxText().find(path), std::string::npos);
  EXPECT_NE(g->GetMessageBoxText().find("cannot write"), std::string::npos);
  for (const auto& e : fs::directory_iterator(Data())) EXPECT_EQ(e.path().filename().string().find(".q5save"), std::string::npos);
}

TEST_F(PluginMenus, ChoosingAfterTheUserListWentAwayRecallsWhatItSays) {
  // With a "User" submenu built and then gone, the submenus made next must
  // never be taken for it.
  SaveAs(Data() + "/x");
  OpenPresetMenu();
  g->DismissMenu();
  fs::remove(Data() + "/x.qvs");
  const IPopupMenu& root = OpenPresetMenu();
  ASSERT_EQ(FindItem(root, "User"), -1);
  for (const char* group : {"EBU R128", "ITU BS1770", "ATSC A/85", "K-System", "TASA", "Dialog"}) {
    const int gi = FindItem(OpenPresetMenu(), group);
    const int n = OpenPresetMenu().GetItem(gi)->GetSubmenu()->NItems();
    for (int k = 0; k < n; ++k) {
      const IPopupMenu& m = OpenPresetMenu();
      const std::string text = m.GetItem(gi)->GetSubmenu()->GetItemText(k);
      ASSERT_TRUE(g->ChooseMenuItem({gi, k}));
      EXPECT_EQ(plug->GetPresetName(0), text) << group << " " << k;
    }
  }
}

TEST_F(PluginMenus, DroppedFiles) {
  UISet(kRMSWindow, 1234);
  SaveAs(Data() + "/good");
  fs::copy_file(Data() + "/good.qvs", Data() + "/good.txt");
  UISet(kRMSWindow, 600);
  fs::create_directory(Data() + "/folder.qvs");
  ASSERT_EQ(mkfifo((Data() + "/fifo.qvs").c_str(), 0600), 0);
  {
    std::ofstream big(Data() + "/big.qvs");
    big << ReadFile(Data() + "/good.qvs");
    big << std::string(10 * 1024 * 1024, ' ');
  }
  const std::string longPath = Data() + "/" + std::string(2100, 'l') + ".qvs";
  struct Row {
    std::string path;
    bool loads;
    const char* why;  // message box text part when refused
  };
  const Row rows[] = {
      {Data() + "/good.qvs", true, nullptr},
      {Data() + "/good.txt", true, nullptr},
      {Data() + "/folder.qvs", false, "not a regular file"},
      {Data() + "/fifo.qvs", false, "not a regular file"},
      {Data() + "/big.qvs", false, "too large"},
      {Data() + "/missing.qvs", false, "cannot be found"},
      {longPath, false, "too long"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.path.substr(0, 120));
    UISet(kRMSWindow, 600);
    if (g->IsMessageBoxShowing()) g->AnswerMessageBox(EMsgBoxResult::kOK);
    EXPECT_TRUE(g->OnDrop(r.path.c_str(), 300, 15));
    EXPECT_EQ(plug->GetParam(kRMSWindow)->Value(), r.loads ? 1234.0 : 600.0);
    EXPECT_EQ(g->IsMessageBoxShowing(), !r.loads);
    if (r.why) { EXPECT_NE(g->GetMessageBoxText().find(r.why), std::string::npos) << g->GetMessageBoxText(); }
  }
}

TEST_F(PluginMenus, DialogAnswersAfterTheBarOrEditorIsGoneDoNothing) {
  // A dialog program that answers late.
  const std::string bin = Data() + "/bin";
  fs::create_directory(bin);
  UISet(kRMSWindow, 1234);
  SaveAs(Data() + "/late");
  UISet(kRMSWindow, 600);
  {
    std::ofstream script(bin + "/zenity");
    script << "#!/bin/sh\nsleep 0.3\necho '" << Data() << "/late.qvs'\n";
  }
  fs::permissions(bin + "/zenity", fs::perms::owner_all);
  const std::string oldPath = getenv("PATH");
  setenv("PATH", (bin + ":" + oldPath).c_str(), 1);

  // The answer arrives while the editor is open: it loads.
  ASSERT_TRUE(Choose(OpenPresetMenu(), "Load preset ..."));
  EXPECT_EQ(plug->GetParam(kRMSWindow)->Value(), 600.0) << "nothing before the answer";
  for (int i = 0; i < 100 && plug->GetParam(kRMSWindow)->Value() != 1234.0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    g->OnTimer(20);
  }
  EXPECT_EQ(plug->GetParam(kRMSWindow)->Value(), 1234.0);

  // The bar goes before the answer comes.
  UISet(kRMSWindow, 600);
  ASSERT_TRUE(Choose(OpenPresetMenu(), "Load preset ..."));
  g->RemoveAllControls();
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  for (int i = 0; i < 10; ++i) g->OnTimer(20);
  EXPECT_EQ(plug->GetParam(kRMSWindow)->Value(), 600.0);

  // The editor closes with a dialog open, once with the program and once
  // with the path field drawn in the editor.
  for (bool programs : {true, false}) {
    OpenEditor();
    g->SetUseDialogPrograms(programs);
    ASSERT_TRUE(Choose(OpenPresetMenu(), "Save preset ..."));
    EXPECT_EQ(g->IsTextEntryShowing(), !programs);
    session.reset();
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  setenv("PATH", oldPath.c_str(), 1);
  EXPECT_EQ(plug->GetParam(kRMSWindow)->Value(), 600.0);
  EXPECT_FALSE(fs::exists(Data() + "/late.qvs.qvs"));
}

// A save dialog opens in the prompts' folder offering the current preset's
// name as the file's (started on the folder alone, zenity fills its name
// field with "VST3/", the one entry of a new data folder); an open dialog
// opens in the folder.
TEST_F(PluginMenus, SaveDialogsOfferThePresetsNameNotAFolders) {
  FakeZenity zenity(Data() + "/bin", "exit 1");
  struct Row {
    const char* group;  // factory preset recalled first; null: none
    const char* preset;
    const char* item;
    std::string filename;  // zenity's --filename
  };
  const Row rows[] = {
      {nullptr, nullptr, "Save preset ...", "--filename=" + Data() + "/Init.qvs"},
      {"ATSC A/85", "LKFS ATSC A/85", "Save preset ...", "--filename=" + Data() + "/LKFS ATSC A-85.qvs"},
      {nullptr, nullptr, "Load preset ...", "--filename=" + Data() + "/"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.filename);
    OpenEditor();  // no dialog of the row before still runs
    if (r.group) { ASSERT_TRUE(Choose(OpenPresetMenu(), r.group, r.preset)); }
    fs::remove(Data() + "/bin/args.txt");
    ASSERT_TRUE(Choose(OpenPresetMenu(), r.item));
    for (int i = 0; i < 400 && zenity.Args().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const std::vector<std::string> args = zenity.Args();
    EXPECT_NE(std::find(args.begin(), args.end(), r.filename), args.end());
  }
  struct Name {
    const char* preset;
    const char* file;
  };
  const Name names[] = {{"Init", "Init.qvs"}, {"A/85 \n mix ", "A-85   mix.qvs"}, {"..hidden", "hidden.qvs"},
                        {" . ", "Preset.qvs"}, {"", "Preset.qvs"}};
  for (const Name& n : names) EXPECT_EQ(PresetFileName(n.preset, "qvs"), n.file) << n.preset;
}

// The answer of a file dialog arrives on a timer tick, and a drop comes
// with no pointer event over the editor: either way the next frame shows
// the loaded preset's name, with no further input to redraw the bar (a
// double-click in zenity's list left "Init" standing until the pointer
// crossed the page's background).
TEST_F(PluginMenus, TheNextFrameShowsALoadedFilesName) {
  UISet(kRMSWindow, 1234);
  SaveAs(Data() + "/Loud");
  FakeZenity zenity(Data() + "/bin", "echo '" + Data() + "/Loud.qvs'");
  auto barPixels = [&] {
    std::vector<uint32_t> px;
    for (int y = 7; y < 31; ++y)
      for (int x = 239; x < 397; ++x) px.push_back(g->GetCanvas().At(x, y));
    return px;
  };
  for (bool drop : {false, true}) {
    SCOPED_TRACE(drop ? "drop" : "dialog");
    ASSERT_TRUE(Choose(OpenPresetMenu(), "Reset to default"));
    g->Draw();
    const std::vector<uint32_t> init = barPixels();
    if (drop) {
      EXPECT_TRUE(g->OnDrop((Data() + "/Loud.qvs").c_str(), 300, 15));
    } else {
      ASSERT_TRUE(Choose(OpenPresetMenu(), "Load preset ..."));
      g->Draw();  // the menu goes before the answer comes
      for (int i = 0; i < 200 && std::string(plug->GetPresetName(0)) != "Loud"; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        g->OnTimer(5);
      }
    }
    EXPECT_STREQ(plug->GetPresetName(0), "Loud");
    g->Draw();
    const std::vector<uint32_t> next = barPixels();
    g->SetAllControlsDirty();
    g->Draw();
    EXPECT_EQ(next, barPixels()) << "the bar still shows the name it had";
    EXPECT_NE(next, init);
  }
}

TEST_F(PluginMenus, UserPresetsAreLoadedFromTheFileTheScanFound) {
  OpenEditor(true);
  UISet(kRMSWindow, 1500);
  SaveAs(Data() + "/inner");
  fs::rename(Data() + "/inner.qvs", Data() + "/outer.qvs");  // named "inner" inside
  UISet(kRMSWindow, 600);
  ASSERT_TRUE(Choose(OpenPresetMenu(), "User", "inner"));
  EXPECT_EQ(plug->GetParam(kRMSWindow)->Value(), 1500.0);
  EXPECT_EQ(c.bar->mChosenFile, Data() + "/outer.qvs");
}

TEST_F(PluginMenus, ShortenNameCutsWholeCharacters) {
  struct Row {
    const char* in;
    int maxLen;
    const char* out;
  };
  const Row rows[] = {
      {"ABCDEFGHIJKLMNOPQR", 19, "ABCDEFGHIJKLMNOPQR"},
      {"ABCDEFGHIJKLMNOPQRS", 19, "ABCDEFG ... MNOPQRS"},
      {"ABCDEFGHIJ", 6, "ABCDEFGHIJ"},
      {"", 19, ""},
      {"ÄÖÜäöüßÉÈÊËÀÂÎÏÔÛÙÇ", 19, "ÄÖÜäöüß ... ÂÎÏÔÛÙÇ"},
      {"日本語のプリセット名前がとても長いです", 19, "日本語のプリセ ... とても長いです"},
      {"\xff\xfe" "ABCDEFGHIJKLMNOPQ", 19, "\xff\xfe" "ABCDE ... KLMNOPQ"},
      // Four-byte characters: 18 are drawn whole, and a cut falls between two.
      {"🎧🎤🎬🎵🎶🎷🎸🎹🎺🎻🥁🪕📻🔈🔉🔊📢📣", 19, "🎧🎤🎬🎵🎶🎷🎸🎹🎺🎻🥁🪕📻🔈🔉🔊📢📣"},
      {"Mix 🎧🎤🎬🎵🎶 Dialog 🔈🔉🔊", 19, "Mix 🎧🎤🎬 ... log 🔈🔉🔊"},
  };
  for (const Row& r : rows) {
    std::string out;
    ShortenName(out, r.in, r.maxLen);
    EXPECT_EQ(out, r.out) << r.in;
  }
}

TEST_F(PluginMenus, LongNamesStayInTheWell) {
  // A name of wide characters, drawn: nothing of it lands outside the text
  // area the well is centred on, so never on the arrows.
  auto draw = [&](const char* name) {
    std::snprintf(plug->GetPreset(0)->mName, sizeof plug->GetPreset(0)->mName, "%s", name);
    g->SetAllControlsDirty();
    g->Draw();
    std::vector<uint32_t> px;
    for (int y = 7; y < 31; ++y)
      for (int x = 200; x < 616; ++x) px.push_back(g->GetCanvas().At(x, y));
    return px;
  };
  const std::vector<uint32_t> empty = draw("");
  const std::vector<uint32_t> wide = draw("WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW");
  int inside = 0;
  for (int y = 7, i = 0; y < 31; ++y)
    for (int x = 200; x < 616; ++x, ++i) {
      if (x >= 239 && x < 397) inside += wide[size_t(i)] != empty[size_t(i)];
      else ASSERT_EQ(wide[size_t(i)], empty[size_t(i)]) << x << "," << y;
    }
  EXPECT_GT(inside, 50);
  EXPECT_EQ(std::string(c.bar->GetTooltip()), "Preset menu: WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW");
}

TEST_F(PluginMenus, TheManualCoversTheMenuAndTheOutputs) {
  const char* source = getenv("Q5_SOURCE_DIR");
  if (!source) GTEST_SKIP() << "Q5_SOURCE_DIR not set";
  const std::string manual = ReadFile(std::string(source) + "/resources/manual/Quelmar5 manual.html");
  ASSERT_FALSE(manual.empty());
  for (const ISBInfoMenuEntry& e : c.menu->Entries())
    if (e.mType != kInfoMenuSeparator && e.mType != kInfoMenuGroupItem) { EXPECT_NE(manual.find(e.mText), std::string::npos) << e.mText; }
  for (int i = 0; i < plug->NParams(); ++i)
    if (IsOutputParam(i)) { EXPECT_NE(manual.find(plug->GetParam(i)->GetName()), std::string::npos) << i; }
  for (const char* item : {"Load preset ...", "Reset to default", "Save preset ...", "Save as default"})
    EXPECT_NE(manual.find(item), std::string::npos) << item;
}

// Pictures of both menus and of the bar with a long name at 1x and 2x, for
// looking at (written only when Q5_SNAPSHOT_DIR names a folder). The menus
// are drawn over the preset the editor opened with, as a user sees them: the
// manual shows the 1x ones (scripts/manual-pictures.sh).
TEST_F(PluginMenus, Snapshots) {
  const char* dir = getenv("Q5_SNAPSHOT_DIR");
  if (!dir) GTEST_SKIP() << "Q5_SNAPSHOT_DIR not set";
  SaveAs(Data() + "/My own preset");
  const std::string opened = plug->GetPreset(0)->mName;
  for (float scale : {1.0f, 2.0f}) {
    const std::string suffix = scale > 1 ? "@2x.png" : ".png";
    g->Resize(616, 352, scale);
    std::snprintf(plug->GetPreset(0)->mName, sizeof plug->GetPreset(0)->mName, "%s", opened.c_str());
    // The middle of item i of the open panel, in window pixels.
    auto hoverItem = [&](int i) {
      const auto panel = g->GetOpenMenus().front();
      float y = panel.rect.T;
      for (int k = 0; k < i; ++k) y += panel.menu->GetItem(k)->GetIsSeparator() ? 7.0f : 20.0f;
      g->OnMouseMove((panel.rect.L + 20) * scale, (y + 10) * scale, IMouseMod());
    };
    hoverItem(FindItem(OpenPresetMenu(), "Dialog"));
    EXPECT_TRUE(g->SaveSnapshot(std::string(dir) + "/preset_menu" + suffix));
    hoverItem(FindItem(OpenPluginMenu(), "Fixed GUI scale"));
    EXPECT_TRUE(g->SaveSnapshot(std::string(dir) + "/plugin_menu" + suffix));
    g->DismissMenu();
    std::snprintf(plug->GetPreset(0)->mName, sizeof plug->GetPreset(0)->mName, "%s",
                  "Lautheit f\xC3\xBCr Dialog \xE2\x80\x94 \xC3\x9C" "bersicht \xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1");
    g->OnMouseMove(300 * scale, 15 * scale, IMouseMod());
    EXPECT_TRUE(g->SaveSnapshot(std::string(dir) + "/preset_bar" + suffix));
  }
}

}  // namespace
