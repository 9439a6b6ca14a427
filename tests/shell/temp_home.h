// A private HOME for one test: a fresh temporary folder, with HOME pointing
// at it and XDG_DATA_HOME removed (or pointed where the test wants), both
// restored afterwards. The folder and everything in it are removed.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

class TempHome : public ::testing::Test {
 protected:
  void SetUp() override {
    mSavedHome = Get("HOME");
    mSavedXdg = Get("XDG_DATA_HOME");
    char pattern[] = "/tmp/q5-home-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    mHome = pattern;
    setenv("HOME", mHome.c_str(), 1);
    unsetenv("XDG_DATA_HOME");
  }
  void TearDown() override {
    Restore("HOME", mSavedHome);
    Restore("XDG_DATA_HOME", mSavedXdg);
    std::error_code ec;
    if (!mHome.empty()) std::filesystem::remove_all(mHome, ec);
  }

  std::string mHome;

 private:
  static std::optional<std::string> Get(const char* name) {
    const char* v = getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
  }
  static void Restore(const char* name, const std::optional<std::string>& v) {
    if (v)
      setenv(name, v->c_str(), 1);
    else
      unsetenv(name);
  }
  std::optional<std::string> mSavedHome, mSavedXdg;
};
