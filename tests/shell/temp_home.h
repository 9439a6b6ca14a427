// A private HOME for one test: a fresh temporary folder, with HOME pointing
// at it and XDG_DATA_HOME removed (or pointed where the test wants), both
// restored afterwards. The folder and everything in it are removed.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "scoped_env.h"

class TempHome : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/q5-home-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    mHome = pattern;
    mEnv = std::make_unique<ScopedEnv>(
        std::initializer_list<std::pair<const char*, const char*>>{{"HOME", mHome.c_str()}, {"XDG_DATA_HOME", nullptr}});
  }
  void TearDown() override {
    mEnv.reset();
    std::error_code ec;
    if (!mHome.empty()) std::filesystem::remove_all(mHome, ec);
  }

  std::string mHome;

 private:
  std::unique_ptr<ScopedEnv> mEnv;
};
