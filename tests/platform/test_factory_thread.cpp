// Instances created from eight threads at once: every creation succeeds and
// no two constructors ever run in parallel.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "factory.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "testplug.h"

// Declared with C linkage so the test calls the module's exported factory entry point directly.
extern "C" Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory();

using namespace Steinberg;

TEST(FactoryThreadTest, EightThreadsCreateInstancesAtOnce) {
  IPluginFactory* factory = GetPluginFactory();
  ASSERT_NE(factory, nullptr);
  TUID cid;
  GetProcessorFUID().toTUID(cid);
  // Reset before any thread starts, so the final check counts only constructors run in this test.
  TestPlug::sMaxConstructing = 0;
  std::atomic<int> created{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // Each thread spins until go is set, so all eight begin creating at about the same moment.
    // Each then makes four instances, 32 in all.
    threads.emplace_back([&] {
      while (!go.load()) std::this_thread::yield();
      for (int i = 0; i < 4; ++i) {
        IPluginFactory* f = GetPluginFactory();
        Vst::IComponent* comp = nullptr;
        if (f->createInstance(cid, Vst::IComponent::iid, reinterpret_cast<void**>(&comp)) == kResultOk && comp) {
          if (comp->initialize(nullptr) == kResultOk) created.fetch_add(1);
          comp->terminate();
          comp->release();
        }
        // Each GetPluginFactory call here is matched by this release, so after the joins the outer
        // reference's release is expected to reach zero.
        f->release();
      }
    });
  }
  go = true;
  for (auto& t : threads) t.join();
  EXPECT_EQ(created.load(), 32);
  EXPECT_EQ(TestPlug::sMaxConstructing.load(), 1);
  EXPECT_EQ(factory->release(), 0u);
}
