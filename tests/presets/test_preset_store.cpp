// The preset store: user presets from the data folder, the default preset,
// the factory presets, sorting, the makers and the preset source dump.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <functional>

#include "child_process.h"
#include "preset_files.h"
#include "preset_test_plug.h"

namespace {

std::string Named(const std::string& name, const std::string& params, const std::string& vendor = "Orvalen") {
  std::string doc = SmallDocument(params, vendor);
  const size_t at = doc.find("name=\"Small\"");
  return doc.replace(at, 12, "name=\"" + name + "\"");
}

TEST(UserPresets, AreListedFromTheDataFolderInNameOrder) {
  TempHome home;
  const std::string dir = home.Dir() + "/data/Quelmar5";
  std::filesystem::create_directories(dir + "/x.qvs");  // a folder with the extension
  const std::string three =
      "<Param name=\"Type\" val=\"1\" />\n<Param name=\"EBU RefLevel\" val=\"-16\" />\n"
      "<Param name=\"Sync\" val=\"1\" />\n";
  WriteText(dir + "/b.qvs.bak", Named("Second", three));
  WriteText(dir + "/a.qvs", Named("First", "<Param name=\"Type\" val=\"2\" />\n"));
  WriteText(dir + "/c.txt", Named("Not a preset file name", three));
  WriteText(dir + "/d.qvs", Named("Foreign", three, "Someone"));
  WriteText(dir + "/e.qvs", "not xml");
  mkfifo((dir + "/f.qvs").c_str(), 0600);
  ASSERT_EQ(symlink((dir + "/a.qvs").c_str(), (dir + "/g.qvs").c_str()), 0);

  PresetTestPlug plug;
  plug.SetNonDefaults();
  const std::vector<double> live = plug.Values();
  RescanUserPresets(plug, plug.mPresets, dir);
  EXPECT_EQ(plug.Values(), live);  // listing touches no parameter
  ASSERT_EQ(plug.mPresets.mUserPresets.size(), 2u);
  EXPECT_STREQ(plug.mPresets.mUserPresets[0]->mName, "First");
  EXPECT_STREQ(plug.mPresets.mUserPresets[1]->mName, "Second");
  EXPECT_EQ(plug.mPresets.mUserPresetPaths, (std::vector<std::string>{dir + "/a.qvs", dir + "/b.qvs.bak"}));
  // Named parameters from the file, every other one at its default.
  std::vector<double> expected = PresetTestPlug().Values();
  expected[kType] = 1;
  expected[kEBURefLevel] = -16;
  expected[kDAWSync] = 1;
  for (const auto& preset : plug.mPresets.mUserPresets) EXPECT_EQ(preset->mGroup, -1);
  EXPECT_EQ(PresetValues(*plug.mPresets.mUserPresets[1]), expected);

  // Each rescan reflects the folder as it is now.
  std::remove((dir + "/a.qvs").c_str());
  RescanUserPresets(plug, plug.mPresets, dir);
  ASSERT_EQ(plug.mPresets.mUserPresets.size(), 1u);
  EXPECT_STREQ(plug.mPresets.mUserPresets[0]->mName, "Second");
  RescanUserPresets(plug, plug.mPresets, dir + "/missing");
  EXPECT_TRUE(plug.mPresets.mUserPresets.empty());
}

TEST(DefaultPreset, SavedSettingsStartTheNextInstance) {
  TempHome home;
  const std::string folder = home.Dir() + "/data/Quelmar5/VST3";
  std::filesystem::create_directories(folder);
  {
    PresetTestPlug fresh;  // no file yet: nothing changes
    EXPECT_FALSE(fresh.LoadDefaultPreset(folder));
    EXPECT_EQ(fresh.Values(), PresetTestPlug().Values());
  }
  PresetTestPlug first;
  first.GetParam(kType)->Set(2);
  first.GetParam(kRMSWindow)->Set(1234);
  first.GetParam(kGUIScale)->Set(2);
  first.GetParam(kEBUChannelConfig)->Set(4);
  ASSERT_TRUE(first.SaveDefaultPreset(folder));
  first.GetParam(kType)->Set(1);
  ASSERT_TRUE(first.SaveDefaultPreset(folder));  // replaces the file

  PresetTestPlug next;
  ASSERT_TRUE(next.LoadDefaultPreset(folder));
  EXPECT_EQ(next.Values(), first.Values());
  EXPECT_STREQ(next.GetPresetName(0), "Init");
  EXPECT_TRUE(next.mChanges.empty());  // the platform's initialisation reports them later

  // A foreign default file is ignored.
  WriteText(DefaultPresetPath(folder), Named("Init", "<Param name=\"Type\" val=\"1\" />\n", "Someone"));
  PresetTestPlug other;
  EXPECT_FALSE(other.LoadDefaultPreset(folder));
  EXPECT_EQ(other.Values(), PresetTestPlug().Values());
  EXPECT_FALSE(other.LoadDefaultPreset(""));
}

TEST(PresetFiles, SavingReportsFailureAndNeverLeavesAPartialFile) {
  TempHome home;
  PresetTestPlug plug;
  std::string error;
  EXPECT_FALSE(plug.SavePresetFile((home.Dir() + "/no/such/folder/p.qvs").c_str(), "P", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(plug.SavePresetFile((home.Dir() + "/").c_str(), "P", &error));
  // Over a link, the link itself is replaced; its target stays untouched.
  WriteText(home.Dir() + "/target", "keep");
  ASSERT_EQ(symlink((home.Dir() + "/target").c_str(), (home.Dir() + "/link.qvs").c_str()), 0);
  ASSERT_TRUE(plug.SavePresetFile((home.Dir() + "/link.qvs").c_str(), "P"));
  EXPECT_EQ(ReadText(home.Dir() + "/target"), "keep");
  struct stat st {};
  ASSERT_EQ(lstat((home.Dir() + "/link.qvs").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  // No temporary file is left behind.
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(home.Dir())) files += e.path().filename().string()[0] == '.';
  EXPECT_EQ(files, 0);
}

// A save whose process was killed leaves its temporary file. The next save
// into that folder, scan of the user presets or load of the default preset
// removes such files once they are older than a minute (a fresh one may be
// another instance's save under way) and unlocked (an old locked one is a
// save under way that stalled), and nothing else: not a link of that name
// nor what it leads to, not a folder, not a name that only looks alike.
TEST(PresetFiles, LeftoversOfInterruptedSavesAreRemoved) {
  struct Case {
    const char* name;
    std::function<void(PresetTestPlug&, const std::string&)> touch;
  };
  const Case cases[] = {
      {"save", [](PresetTestPlug& p, const std::string& f) { EXPECT_TRUE(p.SavePresetFile((f + "/a.qvs").c_str(), "A")); }},
      {"default save", [](PresetTestPlug& p, const std::string& f) { EXPECT_TRUE(p.SaveDefaultPreset(f)); }},
      {"scan", [](PresetTestPlug& p, const std::string& f) { RescanUserPresets(p, p.mPresets, f); }},
      {"default load", [](PresetTestPlug& p, const std::string& f) { p.LoadDefaultPreset(f); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempHome home;
    const std::string folder = home.Dir() + "/data/Quelmar5", outside = home.Dir() + "/outside";
    std::filesystem::create_directories(folder + "/.q5save-dir001");
    WriteText(outside, "keep");
    ASSERT_EQ(symlink(outside.c_str(), (folder + "/.q5save-link01").c_str()), 0);
    const std::vector<std::string> stale = {".q5save-a1B2c3", ".q5save-Zz9xQ0"};
    std::vector<std::string> kept = {".q5save-Fresh1", ".q5save-Live01", ".q5save-abc",   ".q5save-abcdefg",
                                     ".q5save-ab.def", "q5save-abcdef",  "x.q5save-abcdef"};
    for (const std::string& name : stale) WriteText(folder + "/" + name, "<PresetXMLTree");
    for (const std::string& name : kept) WriteText(folder + "/" + name, "<PresetXMLTree");
    // A save under way, as its writer holds it: locked through a file
    // description of its own.
    const int live = open((folder + "/.q5save-Live01").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(live, 0);
    ASSERT_EQ(flock(live, LOCK_EX | LOCK_NB), 0);
    kept.insert(kept.end(), {".q5save-link01", ".q5save-dir001"});
    // Every entry but the fresh one last changed two minutes ago (a link's
    // own time, and the file it leads to).
    const timespec old[2] = {{time(nullptr) - 120, 0}, {time(nullptr) - 120, 0}};
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
      if (e.path().filename() != ".q5save-Fresh1") {
        ASSERT_EQ(utimensat(AT_FDCWD, e.path().c_str(), old, AT_SYMLINK_NOFOLLOW), 0) << e.path();
      }
    }
    ASSERT_EQ(utimensat(AT_FDCWD, outside.c_str(), old, 0), 0);

    PresetTestPlug plug;
    c.touch(plug, folder);
    for (const std::string& name : stale)
      EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(folder + "/" + name))) << name;
    for (const std::string& name : kept)
      EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(folder + "/" + name))) << name;
    EXPECT_EQ(ReadText(outside), "keep");
    // Once its writer has gone, it is a leftover like the others.
    close(live);
    EXPECT_EQ(RemoveStaleSaveFiles(folder), 1);
    EXPECT_FALSE(std::filesystem::exists(folder + "/.q5save-Live01"));
  }
}

// Saving where the environment is against it: a file-size limit fails the
// save with a reason and leaves the old file and no temporary one (and the
// process lives on); a umask that takes every bit still gives a file its
// owner can read, which the next instance then loads.
TEST(PresetFiles, SavingUnderAFileSizeLimitOrAHostileUmask) {
  TempHome home;
  const std::string folder = home.Dir() + "/data/Quelmar5/VST3";
  std::filesystem::create_directories(folder);
  PresetTestPlug plug;
  ASSERT_TRUE(plug.SaveDefaultPreset(folder));
  const std::string saved = ReadText(DefaultPresetPath(folder));
  const auto noTemporaryFile = [](const std::string& dir) {
    for (const auto& e : std::filesystem::directory_iterator(dir))
      if (e.path().filename().string()[0] == '.') return false;
    return true;
  };

  plug.GetParam(kType)->Set(2);
  const int limited = child_process::Run([&] {
    if (!child_process::LimitFileSize(64)) return 1;
    std::string error;
    if (plug.SaveDefaultPreset(folder, &error) || error.empty()) return 2;
    if (DumpPresetSource(plug, PresetDumpTable, folder, nullptr, &error)) return 3;
    return 0;
  });
  EXPECT_TRUE(WIFEXITED(limited)) << "ended by signal " << (WIFSIGNALED(limited) ? WTERMSIG(limited) : 0);
  EXPECT_TRUE(child_process::Passed(limited)) << "check " << WEXITSTATUS(limited);
  EXPECT_EQ(ReadText(DefaultPresetPath(folder)), saved);
  EXPECT_TRUE(noTemporaryFile(folder));

  // umask 0777, as the folder's owner (not an administrator, whom no mode
  // stops): the file is the owner's to read, and the next instance starts
  // from it.
  const uid_t nobody = 65534;
  const bool root = geteuid() == 0;
  if (root) {
    for (const std::string& p : {home.Dir(), home.Dir() + "/data", home.Dir() + "/data/Quelmar5", folder})
      ASSERT_EQ(chown(p.c_str(), nobody, nobody), 0);
  }
  const int masked = child_process::Run([&] {
    if (root && (setgid(nobody) != 0 || setuid(nobody) != 0)) return 1;
    umask(0777);
    if (!plug.SaveDefaultPreset(folder)) return 2;
    struct stat st {};
    if (stat(DefaultPresetPath(folder).c_str(), &st) != 0 || (st.st_mode & 0777) != 0600) return 3;
    PresetTestPlug next;
    if (!next.LoadDefaultPreset(folder) || next.GetParam(kType)->Value() != 2) return 4;
    return 0;
  });
  EXPECT_TRUE(child_process::Passed(masked)) << "check " << WEXITSTATUS(masked);
  EXPECT_TRUE(noTemporaryFile(folder));

  // A file that cannot be read back is no saved file: here the process has
  // the descriptor to write it and none left to read it.
  plug.GetParam(kType)->Set(1);
  const int unread = child_process::Run([&] {
    const int lowest = dup(0);
    if (lowest < 0) return 1;
    close(lowest);
    const rlimit limit{rlim_t(lowest) + 1, rlim_t(lowest) + 1};
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return 2;
    std::string error;
    if (plug.SaveDefaultPreset(folder, &error) || error.find("read back") == std::string::npos) return 3;
    return 0;
  });
  EXPECT_TRUE(child_process::Passed(unread)) << "check " << WEXITSTATUS(unread);
  EXPECT_TRUE(noTemporaryFile(folder));
  PresetTestPlug next;
  ASSERT_TRUE(next.LoadDefaultPreset(folder));
  EXPECT_EQ(next.GetParam(kType)->Value(), 2);  // the last save that was reported as done
}

// The factory presets against the published table. Columns: kType,
// kRMSChannelConfig, kRMSGain, kRMSRefLevel, kRMSMode, kRMSWindow, kRMSDelta,
// kRMSWFilterMode, kEBUChannelConfig, kEBUGain, kEBURefLevel, kEBUDelta,
// kDIALChannelConfig, kDIALGain, kDIALRefLevel, kDIALDelta, kDIALWindow
// (the subset table's order); unlisted parameters are at their defaults.
TEST(FactoryPresets, HoldTheTableValues) {
  struct Row {
    const char* name;
    int group;
    double v[17];
  };
  const Row rows[] = {
      {"Init", 0, {0, 0, 0, -18, 0, 600, 0, 0, 1, 0, -23, 0, 1, 0, -24, 0, 10000}},
      {"LUFS EBU R128", 1, {1, 0, 0, -18, 0, 300, 0, 0, 1, 0, -23, 0, 1, 0, -24, 0, 10000}},
      {"LU EBU R128", 1, {1, 0, 0, -18, 0, 300, 0, 0, 1, 0, -23, 1, 1, 0, -24, 0, 10000}},
      {"LU -20 (-20LUFS)", 1, {1, 0, 0, -18, 0, 300, 0, 0, 1, 0, -20, 1, 1, 0, -24, 0, 10000}},
      {"LU -16 (-16LUFS)", 1, {1, 0, 0, -18, 0, 300, 0, 0, 1, 0, -16, 1, 1, 0, -24, 0, 10000}},
      {"LU -14 (-14LUFS)", 1, {1, 0, 0, -18, 0, 300, 0, 0, 1, 0, -14, 1, 1, 0, -24, 0, 10000}},
      {"LU -12 (-12LUFS)", 1, {1, 0, 0, -18, 0, 300, 0, 0, 1, 0, -12, 1, 1, 0, -24, 0, 10000}},
      {"LU -10 (-10LUFS)", 1, {1, 0, 0, -18, 0, 300, 0, 0, 1, 0, -10, 1, 1, 0, -24, 0, 10000}},
      {"LKFS ITU BS1770-4", 2, {1, 0, 0, -18, 0, 300, 0, 0, 1, 0, -24, 0, 1, 0, -24, 0, 10000}},
      {"LKFS ATSC A/85", 3, {1, 0, 0, -18, 0, 300, 0, 0, 1, 0, -24, 0, 1, 0, -24, 0, 10000}},
      {"dB K-20", 4, {0, 0, 0, -20, 0, 600, 1, 0, 0, 0, -23, 0, 1, 0, -24, 0, 10000}},
      {"dB K-16", 4, {0, 0, 0, -16, 0, 600, 1, 0, 0, 0, -23, 0, 1, 0, -24, 0, 10000}},
      {"dB K-14", 4, {0, 0, 0, -14, 0, 600, 1, 0, 0, 0, -23, 0, 1, 0, -24, 0, 10000}},
      {"dB K-12", 4, {0, 0, 0, -12, 0, 600, 1, 0, 0, 0, -23, 0, 1, 0, -24, 0, 10000}},
      {"dB K-10", 4, {0, 0, 0, -10, 0, 600, 1, 0, 0, 0, -23, 0, 1, 0, -24, 0, 10000}},
      {"TASA Leq(M)", 5, {0, 0, 0, -108, 0, 3000, 1, 5, 0, 0, -23, 0, 1, 0, -24, 0, 10000}},
      {"LKFS Dialog 10s", 6, {2, 0, 0, -18, 0, 600, 0, 0, 1, 0, -23, 0, 1, 0, -24, 0, 10000}},
      {"LK Dialog 10s", 6, {2, 0, 0, -18, 0, 600, 0, 0, 1, 0, -23, 0, 1, 0, -24, 1, 10000}},
      {"LKFS Dialog 3s", 6, {2, 0, 0, -18, 0, 600, 0, 0, 1, 0, -23, 0, 1, 0, -24, 0, 3000}},
      {"LK Dialog 3s", 6, {2, 0, 0, -18, 0, 600, 0, 0, 1, 0, -23, 0, 1, 0, -24, 1, 3000}},
      {"Netflix 2020 LKFS", 6, {2, 0, 0, -18, 0, 600, 0, 0, 1, 0, -23, 0, 1, 0, -27, 0, 3000}},
  };
  PresetTestPlug plug;
  plug.SetNonDefaults();  // the makers use defaults, not live values
  EXPECT_EQ(MakeFactoryPresets(plug, plug.mPresets), 21);
  const auto& presets = plug.mPresets.mFactoryPresets;
  ASSERT_EQ(presets.size(), std::size(rows));
  const std::vector<double> defaults = PresetTestPlug().Values();
  for (size_t r = 0; r < std::size(rows); ++r) {
    EXPECT_STREQ(presets[r]->mName, rows[r].name);
    EXPECT_EQ(presets[r]->mGroup, rows[r].group) << rows[r].name;
    std::vector<double> expected = defaults;
    for (int k = 0; k < 17; ++k) expected[size_t(PresetDumpTable[k].index)] = rows[r].v[k];
    EXPECT_EQ(PresetValues(*presets[r]), expected) << rows[r].name;
  }
  // "Init", the default preset and the platform's slot hold the defaults.
  EXPECT_STREQ(plug.mPresets.mDefaultPreset.mName, "Init");
  EXPECT_EQ(plug.mPresets.mDefaultPreset.mGroup, -1);
  EXPECT_EQ(PresetValues(plug.mPresets.mDefaultPreset), defaults);
  EXPECT_STREQ(plug.GetPresetName(0), "Init");
  EXPECT_TRUE(plug.GetPreset(0)->mChunk.IsEqual(plug.mPresets.mDefaultPreset.mChunk));
}

TEST(PresetMakers, SortAndPlatformSlots) {
  std::vector<std::unique_ptr<IPreset>> list;
  for (auto [name, group] : {std::pair{"a", 3}, {"b", -1}, {"c", 1}, {"d", 3}, {"e", 9}}) {
    list.push_back(std::make_unique<IPreset>());
    std::snprintf(list.back()->mName, 256, "%s", name);
    list.back()->mGroup = group;
  }
  SortPresetsByGroup(list, 7);
  std::string order;
  for (const auto& p : list) order += p->mName;
  EXPECT_EQ(order, "cadbe");  // a group out of range is kept, at the end

  // Without the own list the makers fill the platform's empty slots.
  PresetTestPlug plug;
  plug.mPresets.mUseOwnList = false;
  EXPECT_TRUE(MakePresetFromNamedParams(plug, plug.mPresets, "Slot", 2, {{kType, 1}, {kEBURefLevel, -18}}));
  EXPECT_STREQ(plug.GetPresetName(0), "Slot");
  EXPECT_EQ(plug.GetPreset(0)->mGroup, 2);
  EXPECT_EQ(PresetValues(*plug.GetPreset(0))[kEBURefLevel], -18);
  EXPECT_FALSE(MakePresetFromNamedParams(plug, plug.mPresets, "No room", 2, {}));
  EXPECT_TRUE(plug.mPresets.mFactoryPresets.empty());
  // A value for no parameter is reported, the rest still made.
  plug.mPresets.mUseOwnList = true;
  EXPECT_FALSE(MakePresetFromNamedParams(plug, plug.mPresets, "Bad", 0, {{99, 1}, {kType, 2}}));
  ASSERT_EQ(plug.mPresets.mFactoryPresets.size(), 1u);
  EXPECT_EQ(PresetValues(*plug.mPresets.mFactoryPresets[0])[kType], 2);
}

TEST(PresetDump, WritesTheSettingsAsMakerSource) {
  TempHome home;
  PresetTestPlug plug;
  const std::string T7(7, '\t');
  const std::string T4(4, '\t');
  std::string expected = "mmax_presets++;\nMakePresetFromNamedParams(\"xxx\",\n" + T7 + "17,\n";
  const char* defaults[] = {"0", "0", "0.0", "-18.0", "0", "600.0", "0", "0", "1",
                            "0.0", "-23.0", "0", "1", "0.0", "-24.0", "0", "10000.0"};
  for (int r = 0; r < 17; ++r)
    expected += T7 + PresetDumpTable[r].name + "," + T4 + defaults[r] + (r < 16 ? ",\n" : "\n");
  expected += T7 + ");\n";
  ASSERT_TRUE(DumpPresetSource(plug, PresetDumpTable, home.Dir(), nullptr));
  EXPECT_EQ(ReadText(home.Dir() + "/preset.txt"), expected);
  EXPECT_EQ(std::count(expected.begin(), expected.end(), '\n'), 21);

  // A second dump replaces the first; the table's order, not index order.
  plug.GetParam(kRMSWindow)->Set(601);
  plug.GetParam(kType)->Set(2);
  ASSERT_TRUE(DumpPresetSource(plug, PresetDumpTable, home.Dir(), "Mine"));
  const std::string text = ReadText(home.Dir() + "/preset.txt");
  EXPECT_EQ(text.find("mmax_presets++;"), text.rfind("mmax_presets++;"));
  EXPECT_NE(text.find("MakePresetFromNamedParams(\"Mine\",\n"), std::string::npos);
  EXPECT_NE(text.find(T7 + "kType," + T4 + "2,\n"), std::string::npos);
  EXPECT_NE(text.find(T7 + "kRMSWindow," + T4 + "601.0,\n"), std::string::npos);
  EXPECT_LT(text.find("kRMSMode"), text.find("kRMSWindow"));
  EXPECT_LT(text.find("kRMSWindow"), text.find("kRMSDelta"));

  const PresetDumpRow none[] = {{nullptr, -1, 0, nullptr}};
  EXPECT_EQ(PresetEntryText(plug, none, "N"), "mmax_presets++;\nMakePresetFromNamedParams(\"N\",\n" + T7 + "0\n" + T7 + ");\n");
  EXPECT_FALSE(DumpPresetSource(plug, PresetDumpTable, home.Dir() + "/missing", nullptr));
}

}  // namespace
