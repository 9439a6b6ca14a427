// Hosts may create instances from several threads at once; constructions are
// serialised by the creation mutex and touch shared state (the data folders,
// the standard random generator) only under it.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "pluginterfaces/base/funknown.h"
#include "quelmar5.h"
#include "temp_home.h"

using PlugThreads = TempHome;

TEST_F(PlugThreads, EightThreadsCreateAndReleaseInstances) {
  constexpr int kThreads = 8;
  std::vector<std::string> dataPaths(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &dataPaths] {
      IPlugVST3* plug = MakePlug(InstanceInfo());
      Steinberg::FUnknown* object = plug->GetVST3Object();
      dataPaths[t] = static_cast<Quelmar5*>(plug)->DataPath();
      object->release();
    });
  }
  for (auto& th : threads) th.join();
  for (const std::string& path : dataPaths) EXPECT_EQ(path, mHome + "/.local/share/Quelmar5");
}
