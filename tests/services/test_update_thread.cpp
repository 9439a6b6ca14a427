// The update check of plug-in instances: worker thread, pick-up on the
// calling ("main") thread, the once-per-process automatic check and the
// shared flag.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "update_test_support.h"

using namespace testtls;

namespace {

// Drives the idle loop until no check is running; returns the texts that
// interactive checks handed out for message boxes.
std::vector<std::string> IdleUntilDone(std::vector<UpdateChecker*> checkers) {
  // Runs up to 2000 rounds of 5 ms, about ten seconds. Each checker is polled before its Busy
  // state is read, so a result that ends in a round is still collected.
  std::vector<std::string> texts;
  for (int i = 0; i < 2000; ++i) {
    bool busy = false;
    for (UpdateChecker* c : checkers) {
      if (auto text = c->Poll()) texts.push_back(*text);
      busy = busy || c->Busy();
    }
    if (!busy) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return texts;
}

class UpdateCheckerTest : public LocalServerTest {
 protected:
  // Every checker from this fixture shares mProcess, as plug-in instances in one process would.
  UpdateChecker MakeChecker(UpdateCheckConfig config) {
    return UpdateChecker("Quelmar5", "5.3.7", std::move(config), mProcess);
  }

  UpdateCheckFlags mProcess;  // stands for one process's shared flags
};

// A switched-off instance does not mark the process. The first enabled instance marks it and
// starts the only transfer, and the second sees the mark and starts nothing. While the transfer
// runs, UpdateMessage is empty and UpdateResult is -1.
TEST_F(UpdateCheckerTest, AutomaticCheckRunsOncePerProcessAndSetsTheSharedFlag) {
  sServer->Set(ServerMode::kAnswer, 200, "5.3.8");
  const int before = sServer->Requests();
  UpdateChecker off = MakeChecker(TestConfig(sServer->Base()));
  UpdateChecker a = MakeChecker(TestConfig(sServer->Base()));
  UpdateChecker b = MakeChecker(TestConfig(sServer->Base()));

  off.AutomaticCheck(false);  // switched off here: a later instance may still check
  EXPECT_FALSE(mProcess.mUpdateChecked);
  a.AutomaticCheck(true);
  b.AutomaticCheck(true);
  EXPECT_TRUE(mProcess.mUpdateChecked);
  EXPECT_TRUE(a.Busy());
  EXPECT_FALSE(b.Busy());
  EXPECT_STREQ(a.UpdateMessage(), "");
  EXPECT_EQ(a.UpdateResult(), -1);

  EXPECT_TRUE(IdleUntilDone({&off, &a, &b}).empty());  // silent: no message box
  EXPECT_EQ(sServer->Requests(), before + 1);
  EXPECT_EQ(a.LastResult(), kUpdateAvailable);
  EXPECT_EQ(a.UpdateResult(), 0);
  EXPECT_TRUE(a.UpdateAvailable());
  // b never checked, yet it reports the update through the shared flag.
  EXPECT_TRUE(b.UpdateAvailable());

  // Once the process is marked, further automatic checks start nothing.
  a.AutomaticCheck(true);
  b.AutomaticCheck(true);
  EXPECT_FALSE(a.Busy() || b.Busy());
  EXPECT_EQ(sServer->LastRequest().rfind("GET /versioncheck?productname=Quelmar5 ", 0), 0u);
}

// Each interactive check hands out exactly one text through Poll. The "no version" case expects
// false right after a true one, so the shared flag follows each result rather than staying set.
TEST_F(UpdateCheckerTest, InteractiveChecksShowTheirResultAndSetTheSharedFlag) {
  struct Case {
    const char* what;
    UpdateCheckConfig config;
    const char* body;
    const char* text;
    bool available;
  } cases[] = {
      {"newer", TestConfig(sServer->Base()), "5.3.8", "Plugin update is available", true},
      {"no version", TestConfig(sServer->Base()), "<html>", "Product not found", false},
      {"newer again", TestConfig(sServer->Base()), "6.0.0", "Plugin update is available", true},
      {"no service", TestConfig("https://127.0.0.1:" + std::to_string(ClosedLoopbackPort())), "",
       "Service not available", false},
      {"same", TestConfig(sServer->Base()), "5.3.7", "Plugin is up to date", false},
  };
  for (auto& c : cases) {
    sServer->Set(ServerMode::kAnswer, 200, c.body);
    UpdateChecker checker = MakeChecker(c.config);
    checker.RequestInteractiveCheck();
    const auto texts = IdleUntilDone({&checker});
    ASSERT_EQ(texts.size(), 1u) << c.what;
    EXPECT_EQ(texts[0], c.text) << c.what;
    EXPECT_EQ(mProcess.mUpdateAvailable, c.available) << c.what;
  }
  EXPECT_FALSE(mProcess.mUpdateChecked);  // only the automatic check marks the process
}

// The two requests merge into one check that runs after the automatic one. Only that check
// produces a text, and the server sees two requests in all.
TEST_F(UpdateCheckerTest, ARequestDuringTheAutomaticCheckRunsAfterIt) {
  sServer->Set(ServerMode::kAnswer, 200, "5.3.8");
  UpdateChecker checker = MakeChecker(TestConfig(sServer->Base()));
  checker.AutomaticCheck(true);
  checker.RequestInteractiveCheck();
  checker.RequestInteractiveCheck();  // merged with the waiting one
  const int before = sServer->Requests();
  const auto texts = IdleUntilDone({&checker});
  EXPECT_EQ(texts, std::vector<std::string>{"Plugin update is available"});
  EXPECT_EQ(sServer->Requests() - before, 2);
  EXPECT_TRUE(checker.UpdateAvailable());
}

// Waits until the request has reached the silent server, then lets the scope destroy the checker
// while its transfer runs.
TEST_F(UpdateCheckerTest, DestroyingAnInstanceAbortsItsTransfer) {
  UpdateCheckConfig config = TestConfig(sServer->Base());
  config.transferTimeoutMs = 60000;
  sServer->Set(ServerMode::kSilent, 200, "");
  const int before = sServer->Requests();
  const auto start = std::chrono::steady_clock::now();
  {
    UpdateChecker checker = MakeChecker(config);
    checker.RequestInteractiveCheck();
    for (int i = 0; i < 1000 && sServer->Requests() == before; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(checker.Busy());
  }
  // Far below the transfer bound: the cancel, not the clock, ended it.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  // An aborted check leaves the shared flag unset.
  EXPECT_FALSE(mProcess.mUpdateAvailable);
}

}  // namespace
