// The detector must be safe on an audio thread: no allocation, no lock, no
// system call after Init. The library is checked as a whole: every symbol it
// imports from outside must be a plain math or memory routine.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

namespace {

bool Allowed(const std::string& symbol)
{
  static const std::set<std::string> kAllowed = {
      "memcpy", "memmove", "memset", "sqrtf", "logf", "log10f", "_GLOBAL_OFFSET_TABLE_",
      "__stack_chk_fail",
      "__cpu_model",  // processor feature bits read to pick the vector width
  };
  if (kAllowed.count(symbol))
    return true;
  // Instrumentation added by sanitizer builds.
  for (const char* prefix : {"__asan_", "__ubsan_", "__sanitizer_", "__tsan_", "__lsan_"})
    if (symbol.rfind(prefix, 0) == 0)
      return true;
  return false;
}

TEST(DetectorRealtime, ImportsOnlyMathAndMemoryRoutines)
{
  if (std::system("command -v nm >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "nm (binutils) not installed";
  const std::string command = std::string("nm --format=posix ") + Q5_DETECTOR_LIBRARY + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(nullptr, pipe);
  std::set<std::string> defined, undefined;
  char line[4096];
  while (std::fgets(line, sizeof line, pipe)) {
    char name[4000], type[8];
    if (std::sscanf(line, "%3999s %7s", name, type) != 2 || name[std::strlen(name) - 1] == ':')
      continue;
    (type[0] == 'U' || type[0] == 'w' ? undefined : defined).insert(name);
  }
  ASSERT_EQ(0, pclose(pipe));
  ASSERT_FALSE(defined.empty()) << "no symbols read from " << Q5_DETECTOR_LIBRARY;
  for (const std::string& s : undefined)
    EXPECT_TRUE(defined.count(s) || Allowed(s)) << "the detector imports " << s;
}

}  // namespace
