#include "host_id.h"

#include <gtest/gtest.h>

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <string>

#include "temp_home.h"
#include "test_locale.h"

// The whole key table, in the order the lookup tests it. Checking order and
// contents together catches a key moved past a shorter key that contains it.
TEST(LookUpHost, KeyTableInOrder) {
  static const struct {
    const char* key;
    int host;
  } kExpected[] = {
      {"vst live", 58},  {"reaper", 1},          {"protools", 2},
      {"cubase", 3},     {"nuendo", 4},          {"cakewalk", 5},
      {"vegas", 6},      {"fruity", 7},          {"samplitude", 8},
      {"live", 9},       {"tracktion", 10},      {"ntracks", 11},
      {"melodyne", 12},  {"vstmanlib", 13},      {"aulab", 14},
      {"forte", 15},     {"chainer", 16},        {"audition", 17},
      {"orion", 18},     {"bias", 19},           {"sawstudio", 20},
      {"logic", 21},     {"garageband", 22},     {"digital", 23},
      {"audiomulch", 25}, {"presonus", 26},      {"vst3plugintesthost", 27},
      {"ardour", 28},    {"renoise", 29},        {"openmpt", 30},
      {"wavelab elements", 32}, {"wavelab", 31}, {"twistedwave", 33},
      {"bitwig studio", 34}, {"reason", 36},     {"gwvst", 37},
      {"waveform", 38},  {"audacity", 39},       {"acoustica", 40},
      {"plugindoctor", 41}, {"izotope rx", 42},  {"savihost", 43},
      {"blue cat's vst host", 44}, {"blue cat's vst3 host", 45}, {"sadie", 46},
      {"spectralayers", 47}, {"vsthost", 48},    {"vst plugin analyser", 49},
      {"wavosaur", 50},  {"mixbus32c", 51},      {"kv_elementfx", 52},
      {"element", 52},   {"juce vst host", 53},  {"komplete kontrol", 54},
      {"vst3shell", 55}, {"com.uaudio.luna", 56}, {"audiogridderserver", 57},
      {"equalizer apo", 59}, {"architect", 60},  {"izotope vst3 host", 61},
      {"cantabile 3", 62}, {"plugin buddy", 63}, {"finalcut", 64},
      {"dream ii", 65},  {"metaplugin", 67},     {"standalone", 24},
      {"www", 35},
  };
  constexpr int n = sizeof(kExpected) / sizeof(kExpected[0]);
  ASSERT_EQ(kNumHostKeys, n);
  for (int i = 0; i < n; ++i) {
    SCOPED_TRACE(kExpected[i].key);
    EXPECT_STREQ(kHostKeys[i].key, kExpected[i].key);
    EXPECT_EQ(kHostKeys[i].host, kExpected[i].host);
  }
  // Each key, looked up on its own, lands on its own host unless an earlier
  // key is a substring of it; those are exactly the cases the order exists
  // for, and none may occur.
  for (int i = 0; i < n; ++i) {
    SCOPED_TRACE(kExpected[i].key);
    EXPECT_EQ(LookUpHost(kExpected[i].key), kExpected[i].host);
  }
}

TEST(LookUpHost, Names) {
  static const struct {
    const char* name;
    EHost host;
  } kCases[] = {
      {"REAPER", kHostReaper},
      {"Ableton Live 11", kHostAbletonLive},
      {"Steinberg VST Live", kHostVSTLive},
      {"WaveLab Elements 11", kHostWaveLabElements},
      {"WaveLab Pro 11", kHostWaveLab},
      {"Element", kHostElement},
      {"KV_ElementFX", kHostElement},
      {"PreSonus Studio One", kHostStudioOne},
      {"Digital Performer", kHostDigitalPerformer},
      {"Reaper Standalone", kHostReaper},
      {"My standalone app", kHostStandalone},
      {"Ardour", kHostArdour},
      {"", kHostUnknown},
      {"Some Unheard-Of Host", kHostUnknown},
      {"\xC4\xFF\x80 high bytes", kHostUnknown},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LookUpHost(c.name), c.host);
  }
  EXPECT_EQ(LookUpHost(nullptr), kHostUnknown);
}

TEST(LookUpHost, OnlyTheFirst255CharactersAreSearched) {
  std::string name(250, 'x');
  name += "reaper";  // ends at character 256
  EXPECT_EQ(LookUpHost(name.c_str()), kHostUnknown);
  name = std::string(249, 'x') + "reaper";  // ends at character 255
  EXPECT_EQ(LookUpHost(name.c_str()), kHostReaper);
}

TEST(GetHostDisplayName, Texts) {
  static const struct {
    int host;
    const char* text;
  } kCases[] = {
      {-1, "Unknown"},           {0, "Unknown"},       {1, "Reaper"},
      {24, "Standalone"},        {31, "Wavelab"},      {32, "Wavelab Elements"},
      {35, "WWW"},               {44, "Blue Cat's VST Host"}, {52, "Kushview Element"},
      {58, "VST Live"},          {65, "DaVinci Resolve"}, {66, "UAD Luna Win"},
      {67, "DDMF MetaPlugin"},   {68, "Unknown"},      {-2, "Unknown"},
  };
  std::string out;
  for (const auto& c : kCases) {
    GetHostDisplayName(c.host, out);
    EXPECT_EQ(out, c.text) << c.host;
  }
  // Every looked-up host has a real display name.
  for (int i = 0; i < kNumHostKeys; ++i) EXPECT_STRNE(HostDisplayName(kHostKeys[i].host), "Unknown");
}

// In a Turkish single-byte locale the C library lowers 'I' to a dotless i,
// so locale-dependent lowering would miss "live" in "LIVE".
class LookUpHostLocale : public TempHome {};

TEST_F(LookUpHostLocale, MatchingIgnoresTheLocale) {
  if (!UseTestLocale(LC_CTYPE, "tr_TR.ISO-8859-9", "tr_TR", "ISO-8859-9", mHome))
    GTEST_SKIP() << "no Turkish locale available";
  RestoreCLocale restore;
  ASSERT_NE(std::tolower('I'), 'i');  // the locale is really in force
  EXPECT_EQ(LookUpHost("ABLETON LIVE 11"), kHostAbletonLive);
  EXPECT_EQ(LookUpHost("ARDOUR"), kHostArdour);
}
