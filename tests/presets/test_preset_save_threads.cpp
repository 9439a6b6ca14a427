// A save that takes its time while another instance cleans up the same
// folder (this file also runs under ThreadSanitizer).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>

#include "preset_files.h"
#include "preset_test_plug.h"

namespace {

// The writer's temporary file outlives a stall of any length: another
// instance's clean-up, which sees a file last changed longer ago than a save
// may take (a stopped process, a slow disk or a clock step make it so),
// leaves it alone while the save is under way, so the save completes.
TEST(PresetSave, StalledSaveKeepsItsFileFromAnotherInstancesCleanUp) {
  TempHome home;
  const std::string folder = home.Dir() + "/data/Quelmar5";
  std::filesystem::create_directories(folder);
  // Large enough that syncing and reading it back leave the clean-up time
  // to find it complete.
  const std::string data(16 << 20, 'q');
  int attempts = 0;
  std::atomic<int> stalls{0};
  for (; attempts < 5 && stalls == 0; ++attempts) {
    std::atomic<bool> saving{true};
    std::thread other([&] {
      DIR* dir = opendir(folder.c_str());
      ASSERT_NE(dir, nullptr);
      while (saving) {
        rewinddir(dir);
        while (const dirent* e = readdir(dir)) {
          if (std::strncmp(e->d_name, ".q5save-", 8) != 0) continue;
          struct stat st {};
          // Written in full: from here on nothing changes it before the
          // rename, so it looks as old as a stall would make it.
          if (fstatat(dirfd(dir), e->d_name, &st, 0) != 0 || st.st_size != off_t(data.size())) continue;
          const timespec old[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
          if (utimensat(dirfd(dir), e->d_name, old, 0) != 0) continue;
          ++stalls;
          RemoveStaleSaveFiles(folder);
        }
      }
      closedir(dir);
    });
    std::string error;
    EXPECT_TRUE(WriteFileAtomically(folder + "/p.qvs", data, &error)) << error;
    saving = false;
    other.join();
  }
  ASSERT_GT(stalls, 0) << "the clean-up never met the save under way in " << attempts << " saves";
  EXPECT_EQ(ReadText(folder + "/p.qvs").size(), data.size());
  // What the save left: its file, no temporary one.
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) ++entries;
  EXPECT_EQ(entries, 1);
}

}  // namespace
