// The preset document: its exact text, round trips, matching by name,
// identity checks, stepping and clamping, the subset, and locale independence.
#include <clocale>
#include <cstdlib>

#include "preset_test_plug.h"
#include "test_locale.h"
#include "state_chunk.h"

namespace {

// Resolves a path relative to Q5_SOURCE_DIR, or to the working directory when the variable is
// unset. For example, "tests/presets/golden_default.qvs" becomes
// "./tests/presets/golden_default.qvs".
std::string SourcePath(const std::string& rel) {
  const char* root = std::getenv("Q5_SOURCE_DIR");
  return std::string(root ? root : ".") + "/" + rel;
}

// Members are built in declaration order, so home has already redirected HOME and XDG_DATA_HOME
// when plug is constructed. In reverse, plug is destroyed before home's folder is removed.
class PresetDocumentTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return home.Dir() + "/" + name; }
  // Loads text as a preset file into plug (restoring through the slot).
  bool Load(const std::string& text, bool subsetOnly = false) {
    // Every Load overwrites the same p.qvs. SubsetReads later reads that file again through
    // ReadPresetFileValues, so it depends on this write.
    WriteText(Path("p.qvs"), text);
    return plug.LoadPresetFile(Path("p.qvs").c_str(), nullptr, false, false, subsetOnly);
  }

  TempHome home;
  PresetTestPlug plug;
};

TEST_F(PresetDocumentTest, DefaultInstanceWritesTheGoldenDocument) {
  ASSERT_TRUE(plug.SavePresetFile(Path("d.qvs").c_str(), "Init"));
  const std::string golden = ReadText(SourcePath("tests/presets/golden_default.qvs"));
  // A missing golden file reads as an empty string, so an empty result stops the test here.
  ASSERT_FALSE(golden.empty());
  EXPECT_EQ(ReadText(Path("d.qvs")), golden);

  // The state payload is the same text behind its length word.
  IByteChunk chunk;
  // The state payload carries slot 0's preset name, so the slot is named "Init" like the file
  // saved above; otherwise the payload and the golden text could differ in that name alone.
  std::snprintf(plug.GetPreset(0)->mName, sizeof plug.GetPreset(0)->mName, "Init");
  ASSERT_TRUE(plug.WriteStateXML(chunk));
  // The record starts with a 32-bit length read from offset 0, and the document text follows at
  // byte 4. The length must equal the golden file's size and the bytes must match it exactly.
  int32_t n = 0;
  chunk.Get(&n, 0);
  ASSERT_EQ(size_t(n), golden.size());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(chunk.GetData()) + 4, size_t(n)), golden);

  // Read back into an instance whose settings all differ.
  PresetTestPlug other;
  // Every setting starts off its default, so matching a fresh plug-in's values can only come from
  // the load.
  other.SetNonDefaults();
  std::string name;
  ASSERT_TRUE(other.LoadPresetFile(SourcePath("tests/presets/golden_default.qvs").c_str(), &name, false, false, false));
  EXPECT_EQ(name, "Init");
  EXPECT_EQ(other.Values(), PresetTestPlug().Values());
}

TEST_F(PresetDocumentTest, EveryValueAndAnEscapedNameSurviveStateAndFile) {
  plug.SetNonDefaults();
  plug.GetParam(kRMSGain)->Set(-12.345678);
  plug.GetParam(kDIALWindow)->Set(12345.678901);
  plug.GetParam(kGUIScale)->Set(1.37);
  // The name mixes XML special characters, a literal character-reference text and a two-byte UTF-8
  // sequence. All of it must come back byte for byte, including "&#x41;" as written rather than as
  // the character it would denote.
  const std::string tricky = "A&B <\"quoted\"> 'it' &#x41; caf\xC3\xA9";
  std::snprintf(plug.GetPreset(0)->mName, sizeof plug.GetPreset(0)->mName, "%s", tricky.c_str());

  IByteChunk chunk;
  // Three bytes come first, so the record starts at offset 3. A full read must then end exactly at
  // the chunk's end.
  const uint8_t before[3] = {1, 2, 3};
  chunk.PutBytes(before, 3);  // a record after other data
  ASSERT_TRUE(plug.WriteStateChunk(chunk));
  ASSERT_TRUE(plug.SavePresetFile(Path("r.qvs").c_str(), tricky.c_str()));

  PresetTestPlug viaState, viaFile;
  bool applied = false;
  EXPECT_EQ(viaState.ReadStateChunk(chunk, 3, false, nullptr, &applied), chunk.Size());
  EXPECT_TRUE(applied);
  EXPECT_STREQ(viaState.GetPresetName(0), tricky.c_str());
  std::string name;
  ASSERT_TRUE(viaFile.LoadPresetFile(Path("r.qvs").c_str(), &name, false, false, false));
  EXPECT_EQ(name, tricky);
  for (int i = 0; i < kNumParams; ++i) {
    // The tolerance allows for the six decimals each value is written with. For example,
    // 12345.678901 fits in them exactly.
    EXPECT_NEAR(viaState.Values()[i], plug.Values()[i], 1e-6) << i;
    EXPECT_NEAR(viaFile.Values()[i], plug.Values()[i], 1e-6) << i;
  }
  // A state read ends with one recall notification per parameter.
  ASSERT_EQ(viaState.mChanges.size(), size_t(kNumParams));
  for (int i = 0; i < kNumParams; ++i) {
    EXPECT_EQ(viaState.mChanges[i].idx, i);
    EXPECT_EQ(viaState.mChanges[i].source, EParamSource::kPresetRecall);
  }
}

// Parameters are found by name; position, absence and strangers do not matter.
TEST_F(PresetDocumentTest, ParametersAreMatchedByName) {
  struct Case {
    const char* what;
    std::string params;
    std::vector<std::pair<int, double>> expected;  // others stay as they were
  };
  const std::vector<Case> cases = {
      {"reordered", "<Param name=\"EBU RefLevel\" val=\"-20.000000\" />\n<Param name=\"Type\" val=\"2.000000\" />\n",
       {{kEBURefLevel, -20}, {kType, 2}}},
      {"unknown names are skipped",
       "<Param name=\"No Such\" val=\"5\" />\n<Param name=\"RMS Window\" val=\"1234\" />\n",
       {{kRMSWindow, 1234}}},
      {"matching is case-sensitive", "<Param name=\"rms window\" val=\"1234\" />\n", {}},
      {"the later of two wins",
       "<Param name=\"RMS Gain\" val=\"1\" />\n<Param name=\"RMS Gain\" val=\"2.5\" />\n",
       {{kRMSGain, 2.5}}},
      {"a missing val reads as 0, then clamped",
       "<Param name=\"RMS Window\" />\n<Param name=\"RMS Gain\" />\n",
       {{kRMSWindow, 10}, {kRMSGain, 0}}},
      {"an empty name is skipped", "<Param name=\"\" val=\"3\" />\n<Param val=\"3\" />\n", {}},
      {"the misspelt name is the real one", "<Param name=\"RMS Weighting Filer Mode\" val=\"5\" />\n",
       {{kRMSWFilterMode, 5}}},
  };
  // Each case gets a fresh plug-in moved off its defaults. Only the indices a case names are
  // expected to change, so any other change fails that case.
  for (const Case& c : cases) {
    PresetTestPlug p;
    p.SetNonDefaults();
    std::vector<double> expected = p.Values();
    for (auto [idx, v] : c.expected) expected[size_t(idx)] = v;
    // A state read: no subset step in the way.
    IByteChunk chunk;
    const int start = BeginStateRecord(chunk);
    PutStatePayload(chunk, SmallDocument(c.params));
    FinishStateRecord(chunk, start);
    bool applied = false;
    p.ReadStateChunk(chunk, 0, false, nullptr, &applied);
    EXPECT_TRUE(applied) << c.what;
    for (int i = 0; i < kNumParams; ++i) EXPECT_DOUBLE_EQ(p.Values()[i], expected[i]) << c.what << " " << i;
  }
}

// Stepped parameters round and then clamp, for example Type 1.5 becomes 2 and 7 clamps to 2. RMS
// Window keeps 600.4 but clamps 5 up to 10. Text that is not finite reads as 0 before clamping, so
// GUI Scale "nan" ends at 0.5. Leading blanks and trailing junk are ignored, so " +7.25xyz" gives
// 7.25.
TEST_F(PresetDocumentTest, SteppedValuesRoundAndAllValuesClamp) {
  struct Case {
    int idx;
    const char* val;
    double expected;
  };
  const Case cases[] = {
      {kType, "1.4", 1},        {kType, "1.5", 2},          {kType, "7", 2},
      {kType, "-3", 0},         {kRMSWindow, "600.4", 600.4}, {kRMSWindow, "5", 10},
      {kRMSGain, "100", 60},    {kRMSGain, "-1e308", -60},  {kDIALWindow, "1e308", 99999},
      {kReset, "0.7", 1},       {kEBURefLevel, "12.5", 12}, {kGUIScale, "nan", 0.5},
      {kRMSRefLevel, "inf", 0}, {kRMSRefLevel, " +7.25xyz", 7.25},
  };
  for (const Case& c : cases) {
    PresetTestPlug p;
    IByteChunk chunk;
    const int start = BeginStateRecord(chunk);
    PutStatePayload(chunk, SmallDocument(std::string("<Param name=\"") + p.GetParam(c.idx)->GetName() +
                                         "\" val=\"" + c.val + "\" />\n"));
    FinishStateRecord(chunk, start);
    p.ReadStateChunk(chunk, 0, false, nullptr);
    EXPECT_DOUBLE_EQ(p.GetParam(c.idx)->Value(), c.expected) << c.idx << " " << c.val;
  }
}

TEST_F(PresetDocumentTest, DocumentsOfOthersOrWithoutTheirPartsAreRejectedWhole) {
  const std::string type2 = "<Param name=\"Type\" val=\"2\" />\n";
  struct Case {
    const char* what;
    std::string text;
  };
  const Case cases[] = {
      {"another vendor", SmallDocument(type2, "Someone")},
      {"another plug-in", SmallDocument(type2, "Orvalen", "Quelmar4")},
      {"the name in another case", SmallDocument(type2, "Orvalen", "quelmar5")},
      {"empty vendor", SmallDocument(type2, "")},
      {"empty plug-in name", SmallDocument(type2, "Orvalen", "")},
      {"no version",
       "<PresetXMLTree><PluginVendor>Orvalen</PluginVendor><PluginName>Quelmar5</PluginName>"
       "<Preset name=\"x\"><Parameter>" + type2 + "</Parameter></Preset></PresetXMLTree>"},
      {"no Preset",
       "<PresetXMLTree><PluginVendor>Orvalen</PluginVendor><PluginName>Quelmar5</PluginName>"
       "<PluginVersion/></PresetXMLTree>"},
      {"preset name not first",
       "<PresetXMLTree><PluginVendor>Orvalen</PluginVendor><PluginName>Quelmar5</PluginName>"
       "<PluginVersion/><Preset id=\"1\" name=\"x\"><Parameter>" + type2 + "</Parameter></Preset></PresetXMLTree>"},
      {"no Parameter",
       "<PresetXMLTree><PluginVendor>Orvalen</PluginVendor><PluginName>Quelmar5</PluginName>"
       "<PluginVersion/><Preset name=\"x\"/></PresetXMLTree>"},
      {"empty Parameter", SmallDocument("")},
      {"text before the first Param", SmallDocument("oops" + type2)},
      {"a stranger after a Param", SmallDocument(type2 + "<Other />\n")},
      {"another root", "<Preset name=\"x\"><Parameter>" + type2 + "</Parameter></Preset>"},
  };
  // Each document is tried with the fourth argument false and then true. Both attempts must fail
  // without changing a value or sending a notification, so rejection is all or nothing.
  for (const Case& c : cases) {
    PresetTestPlug p;
    p.SetNonDefaults();
    const std::vector<double> before = p.Values();
    WriteText(Path("x.qvs"), c.text);
    std::string name = "unchanged";
    EXPECT_FALSE(p.LoadPresetFile(Path("x.qvs").c_str(), &name, false, false, false)) << c.what;
    EXPECT_FALSE(p.LoadPresetFile(Path("x.qvs").c_str(), &name, false, true, false)) << c.what;
    EXPECT_EQ(p.Values(), before) << c.what;
    EXPECT_TRUE(p.mChanges.empty()) << c.what;
  }
  // With alternative names switched on, one of them is accepted.
  PresetTestPlug p;
  // Listing an alternative name is not enough on its own. It is accepted only once
  // mUseAltPluginNames is set.
  p.mAltPluginNames = {"Quelmar4"};
  WriteText(Path("alt.qvs"), SmallDocument(type2, "Orvalen", "Quelmar4"));
  EXPECT_FALSE(p.LoadPresetFile(Path("alt.qvs").c_str(), nullptr, false, false, false));
  p.mUseAltPluginNames = true;
  EXPECT_TRUE(p.LoadPresetFile(Path("alt.qvs").c_str(), nullptr, false, false, false));
  EXPECT_EQ(p.GetParam(kType)->Value(), 2);
}

TEST_F(PresetDocumentTest, LoadingRestoresThroughTheCurrentSlot) {
  ASSERT_TRUE(Load(SmallDocument("<Param name=\"RMS Window\" val=\"1500\" />\n")));
  EXPECT_EQ(plug.GetParam(kRMSWindow)->Value(), 1500);
  EXPECT_STREQ(plug.GetPresetName(0), "Small");
  // A load through the slot notifies every parameter, not only the one the document names.
  EXPECT_EQ(plug.mChanges.size(), size_t(kNumParams));
  // The slot holds the loaded values: restoring it again gives them back.
  plug.GetParam(kRMSWindow)->Set(20);
  ASSERT_TRUE(plug.RestorePreset(0));
  EXPECT_EQ(plug.GetParam(kRMSWindow)->Value(), 1500);

  // noRestore (construction): values and slot, no notification.
  PresetTestPlug quiet;
  WriteText(Path("q.qvs"), SmallDocument("<Param name=\"Type\" val=\"1\" />\n"));
  // The third argument set to true applies the values and the name without sending any
  // notification.
  ASSERT_TRUE(quiet.LoadPresetFile(Path("q.qvs").c_str(), nullptr, true, false, false));
  EXPECT_EQ(quiet.GetParam(kType)->Value(), 1);
  EXPECT_STREQ(quiet.GetPresetName(0), "Small");
  EXPECT_TRUE(quiet.mChanges.empty());
}

// The 17 measurement settings: subset loads take only those, and subset
// settings a document does not name fall back to their defaults.
TEST_F(PresetDocumentTest, SubsetReads) {
  // Sync and GUI Scale are outside the subset, so the expected values keep them at their
  // non-default settings. Only EBU RefLevel takes its written value.
  const std::string params =
      "<Param name=\"EBU RefLevel\" val=\"-16\" />\n<Param name=\"Sync\" val=\"1\" />\n"
      "<Param name=\"GUI Scale\" val=\"2\" />\n";
  // Preset file into the live parameters.
  plug.SetNonDefaults();
  std::vector<double> expected = plug.Values();
  // PresetDumpTable ends at a row with a negative index. Every subset row a document does not name
  // falls back to its default.
  for (const PresetDumpRow* row = PresetDumpTable; row->index >= 0; ++row)
    expected[size_t(row->index)] = plug.GetParam(row->index)->GetDefault();
  expected[kEBURefLevel] = -16;
  ASSERT_TRUE(Load(SmallDocument(params), true));
  EXPECT_EQ(plug.Values(), expected);

  // Preset file into an array: same filter, values as written.
  std::vector<double> array(kNumParams, 77.0);
  std::vector<double> arrayExpected = array;
  for (const PresetDumpRow* row = PresetDumpTable; row->index >= 0; ++row)
    arrayExpected[size_t(row->index)] = plug.GetParam(row->index)->GetDefault();
  arrayExpected[kEBURefLevel] = -16;
  std::string name;
  ASSERT_TRUE(plug.ReadPresetFileValues(Path("p.qvs").c_str(), array.data(), &name, true));
  EXPECT_EQ(array, arrayExpected);
  EXPECT_EQ(name, "Small");

  // A state record with the subset table: only subset rows, no defaults step.
  PresetTestPlug p;
  p.SetNonDefaults();
  std::vector<double> stateExpected = p.Values();
  stateExpected[kEBURefLevel] = -16;
  IByteChunk chunk;
  const int start = BeginStateRecord(chunk);
  PutStatePayload(chunk, SmallDocument(params));
  FinishStateRecord(chunk, start);
  p.ReadStateChunk(chunk, 0, true, PresetDumpTable);
  EXPECT_EQ(p.Values(), stateExpected);
}

TEST(PresetValueText, FormatsAndParsesLikeTheCLocaleWhateverTheLocale) {
  TempHome home;
  // The test needs a locale whose decimal separator is a comma, and it skips when none can be set
  // up.
  if (!UseCommaDecimalLocale(home.Dir())) GTEST_SKIP() << "no comma-decimal locale available";
  RestoreCLocale restore;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", 1.5);
  // This confirms snprintf really follows the comma locale, so the checks below prove the preset
  // text does not.
  ASSERT_STREQ(buf, "1,5");  // the locale is really in force

  struct Case {
    double value;
    const char* text;
  };
  // Values are written with a point and six decimals whatever the locale is.
  for (const Case& c : {Case{-18, "-18.000000"}, Case{1.5, "1.500000"}, Case{-0.25, "-0.250000"}, Case{99999, "99999.000000"}})
    EXPECT_EQ(FormatPresetValue(c.value), c.text);
  EXPECT_DOUBLE_EQ(ParsePresetValue("-18.500000"), -18.5);

  PresetTestPlug a, b;
  a.GetParam(kRMSGain)->Set(-3.5);
  IByteChunk chunk;
  ASSERT_TRUE(a.WriteStateChunk(chunk));
  b.ReadStateChunk(chunk, 0, false, nullptr);
  EXPECT_DOUBLE_EQ(b.GetParam(kRMSGain)->Value(), -3.5);
}

TEST(PresetValueText, NumbersThatAreNotFiniteReadAsZero) {
  struct Case {
    const char* text;
    double expected;
  };
  // Null, empty, non-numeric, NaN, infinite and overflowing text all read as 0, while 1e308 stays
  // finite. A leading sign and whitespace are accepted and trailing junk is dropped, so "12abc"
  // gives 12. "0x10" reads as 0.
  const Case cases[] = {{nullptr, 0},   {"", 0},         {"abc", 0},     {"nan", 0},       {"-inf", 0},
                        {"1e309", 0},   {"-1e309", 0},   {"1e308", 1e308}, {" \t\n-2.5", -2.5}, {"+3", 3},
                        {"12abc", 12},  {"0x10", 0},     {".5", 0.5}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(ParsePresetValue(c.text), c.expected) << (c.text ? c.text : "null");
}

TEST(PresetNames, FromTheSavedFilesPath) {
  // The name is the last path component without its last extension. A dot in a directory name or a
  // leading dot is kept, so "/a/.hidden" gives ".hidden", and a trailing slash gives an empty
  // name.
  const std::pair<const char*, const char*> cases[] = {
      {"/a/b/name.qvs", "name"},    {"/a/b.c/preset", "preset"}, {"name.tar.qvs", "name.tar"},
      {"/a/.hidden", ".hidden"},    {"plain", "plain"},          {"/a/b/", ""},
  };
  for (auto [path, name] : cases) EXPECT_EQ(PresetNameFromPath(path), name) << path;
  // A 2000-character name is cut to 1023 bytes.
  EXPECT_EQ(PresetNameFromPath("/x/" + std::string(2000, 'n') + ".qvs").size(), 1023u);
}

TEST(PresetNames, AreCutOnACharacterBoundary) {
  // Two hundred fifty-four bytes plus a two-byte character make 256. Cutting at 255 would split
  // that character, so the whole character is dropped, leaving 254 bytes.
  std::string name(254, 'a');
  name += "\xC3\xA9";  // two bytes across the 255-byte limit
  EXPECT_EQ(CutPresetName(name), std::string(254, 'a'));
  EXPECT_EQ(CutPresetName("short"), "short");
  EXPECT_EQ(CutPresetName(std::string(300, 'b')).size(), 255u);
}

}  // namespace
