#include "plug_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "temp_home.h"

namespace {

// Permission bits of an existing path; -1 when it does not exist.
int ModeOf(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return -1;
  return static_cast<int>(st.st_mode & 07777);
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Runs InitPaths under a given umask and gives the old mask back.
void InitUnderMask(IMPlugPaths& paths, mode_t mask) {
  const mode_t old = umask(mask);
  paths.InitPaths();
  EXPECT_EQ(umask(old), mask) << "InitPaths changed the process's umask";
}

}  // namespace

using PlugPaths = TempHome;

TEST_F(PlugPaths, LocationsFollowHomeAndXdgDataHome) {
  const std::string share = mHome + "/.local/share";
  const struct {
    std::optional<std::string> xdg;  // nullopt: unset
    std::string base;
  } kCases[] = {
      {std::nullopt, share},
      {"", share},                          // empty counts as unset
      {"relative/dir", share},              // relative values are ignored
      {mHome + "/xdg//", mHome + "/xdg"},   // trailing separators dropped
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.xdg.value_or("(unset)"));
    if (c.xdg)
      setenv("XDG_DATA_HOME", c.xdg->c_str(), 1);
    else
      unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(AppSupportPath(), c.base);
    IMPlugPaths paths;
    paths.InitPaths();
    EXPECT_EQ(paths.mDataPath, c.base + "/Quelmar5");
    EXPECT_EQ(paths.mPresetPath, c.base + "/Quelmar5/VST3");
    EXPECT_TRUE(IsFolder(paths.mPresetPath));
  }
  // A HOME given with a trailing separator gives the same paths.
  unsetenv("XDG_DATA_HOME");
  setenv("HOME", (mHome + "/").c_str(), 1);
  EXPECT_EQ(AppSupportPath(), share);
}

TEST_F(PlugPaths, CreatesMissingFoldersAndParentsPrivate) {
  for (mode_t mask : {mode_t(0), mode_t(022), mode_t(077)}) {
    SCOPED_TRACE(mask);
    const std::string base = mHome + "/m" + std::to_string(mask) + "/deep/data";
    setenv("XDG_DATA_HOME", base.c_str(), 1);
    IMPlugPaths paths;
    InitUnderMask(paths, mask);
    ASSERT_TRUE(IsFolder(paths.mPresetPath));
    for (const std::string& p : {mHome + "/m" + std::to_string(mask), base, paths.mDataPath,
                                 paths.mPresetPath})
      EXPECT_EQ(ModeOf(p), 0700) << p;
  }
  // The default location creates ~/.local/share on the way, also private.
  unsetenv("XDG_DATA_HOME");
  IMPlugPaths paths;
  InitUnderMask(paths, 022);
  EXPECT_EQ(ModeOf(mHome + "/.local"), 0700);
  EXPECT_EQ(ModeOf(mHome + "/.local/share/Quelmar5/VST3"), 0700);
}

TEST_F(PlugPaths, ExistingFoldersAndFilesAreLeftAlone) {
  setenv("XDG_DATA_HOME", mHome.c_str(), 1);
  const std::string data = mHome + "/Quelmar5";
  // Data folder present with its own mode, format folder missing: only the
  // format folder is created.
  ASSERT_EQ(mkdir(data.c_str(), 0755), 0);
  ASSERT_EQ(chmod(data.c_str(), 0755), 0);
  IMPlugPaths first;
  InitUnderMask(first, 022);
  EXPECT_EQ(ModeOf(data), 0755);
  EXPECT_EQ(ModeOf(data + "/VST3"), 0700);

  // Both present: a second instance computes the same paths, changes nothing.
  ASSERT_EQ(chmod((data + "/VST3").c_str(), 0750), 0);
  IMPlugPaths second;
  InitUnderMask(second, 0);
  EXPECT_EQ(second.mDataPath, first.mDataPath);
  EXPECT_EQ(second.mPresetPath, first.mPresetPath);
  EXPECT_EQ(ModeOf(data), 0755);
  EXPECT_EQ(ModeOf(data + "/VST3"), 0750);

  // A plain file under the format folder's name is not replaced.
  ASSERT_EQ(rmdir((data + "/VST3").c_str()), 0);
  std::ofstream(data + "/VST3") << "not a folder";
  IMPlugPaths third;
  third.InitPaths();
  EXPECT_FALSE(IsFolder(third.mPresetPath));
  EXPECT_EQ(third.mPresetPath, data + "/VST3");
}

TEST_F(PlugPaths, UncreatableFolderIsNotFatal) {
  // A file where a parent folder should be: nothing can be created, the
  // paths are still computed.
  std::ofstream(mHome + "/blocker") << "x";
  setenv("XDG_DATA_HOME", (mHome + "/blocker/share").c_str(), 1);
  IMPlugPaths paths;
  paths.InitPaths();
  EXPECT_EQ(paths.mDataPath, mHome + "/blocker/share/Quelmar5");
  EXPECT_FALSE(IsFolder(paths.mDataPath));
  EXPECT_FALSE(CreateFolderWithParents("relative/path"));
}

TEST_F(PlugPaths, NoHomeFallsBackToAccountHome) {
  unsetenv("HOME");
  const std::string base = AppSupportPath();
  ASSERT_FALSE(base.empty());
  EXPECT_EQ(base[0], '/');
  EXPECT_TRUE(base.ends_with("/.local/share"));
  // A relative HOME is refused like a missing one: the folder must not
  // depend on the host's working directory.
  for (const char* relative : {"home", "./home", "../home"}) {
    setenv("HOME", relative, 1);
    EXPECT_EQ(AppSupportPath(), base) << relative;
  }
}
