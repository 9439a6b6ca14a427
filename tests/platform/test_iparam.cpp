// Parameter descriptions, conversions and texts, and byte-chunk bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "ibytechunk.h"
#include "iparam.h"
#include "test_locale.h"

namespace {
// Used as input to check that conversions and setters ignore non-finite values.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
}

TEST(IParamTest, KindsRangesStepsAndTexts) {
  IParam gain, window, list, button, toggle;
  gain.InitDouble("RMS Gain", 0.0, -60.0, 60.0, 0.1, "dB", 0, "Processing");
  window.InitDouble("Window", 600.0, 10.0, 10000.0, 1.0, "ms");
  list.InitEnum("Mode", 0, 3, "", 0, "Analyzer");
  list.SetDisplayText(0, "SUM");
  list.SetDisplayText(1, "AES17");
  list.SetDisplayText(2, "AVG");
  button.InitInt("Reset", 0, 0, 1);
  toggle.InitBool("Bypass", false);

  EXPECT_EQ(gain.Type(), IParam::kTypeDouble);
  EXPECT_FALSE(gain.GetStepped());
  // A step of 0.1 is expected to give one decimal and a step of 1.0 none.
  EXPECT_EQ(gain.GetDisplayPrecision(), 1);
  EXPECT_EQ(window.GetDisplayPrecision(), 0);
  EXPECT_EQ(list.Type(), IParam::kTypeEnum);
  EXPECT_TRUE(list.GetStepped());
  // Three enum entries give two steps, and the 0..1 int gives one.
  EXPECT_EQ(list.GetNumSteps(), 2);
  EXPECT_EQ(button.GetNumSteps(), 1);
  EXPECT_EQ(list.NDisplayTexts(), 3);
  EXPECT_STREQ(list.GetDisplayText(1), "AES17");
  // An index past the last text yields an empty string rather than failing.
  EXPECT_STREQ(list.GetDisplayText(3), "");

  struct Row {
    const IParam* p;
    double value;
    const char* text;
  };
  // -0.04, -0.0 and -1e-16 all round to zero and must show no minus sign, while -0.05 shows -0.1.
  // 1e9 clamps to the maximum of 60, 599.6 on the step-1 window shows 600, and 2.4 on the enum
  // picks entry 2.
  const Row rows[] = {{&gain, -0.04, "0.0"}, {&gain, -0.0, "0.0"}, {&gain, -1e-16, "0.0"}, {&gain, -0.05, "-0.1"}, {&gain, 5.46, "5.5"},   {&gain, 1e9, "60.0"},
                      {&window, 599.6, "600"}, {&list, 1.0, "AES17"}, {&list, 2.4, "AVG"}, {&button, 1.0, "1"},
                      {&toggle, 1.0, "on"}};
  for (const auto& r : rows) {
    std::string text;
    r.p->GetDisplay(r.value, false, text);
    EXPECT_EQ(text, r.text) << r.value;
  }
  // A unit suffix after the number is ignored. A value that overflows a double, and an empty text,
  // both yield NaN.
  EXPECT_EQ(gain.StringToValue("-6.66 dB"), -6.66);
  EXPECT_TRUE(std::isnan(gain.StringToValue("1e400")));
  EXPECT_TRUE(std::isnan(gain.StringToValue("")));
  EXPECT_EQ(window.StringToValue("12.6"), 12.6);  // doubles are not stepped
  EXPECT_EQ(list.StringToValue("AVG"), 2.0);
  // Enum texts match case-sensitively, so lower-case avg is refused.
  EXPECT_TRUE(std::isnan(list.StringToValue("avg")));
  EXPECT_STREQ(gain.GetLabel(), "dB");
  EXPECT_STREQ(list.GetLabel(), "");
}

TEST(IParamTest, NormalisationClampsAndIgnoresNonFiniteValues) {
  IParam p;
  p.InitDouble("EBU RefLevel", -23.0, -60.0, 12.0, 0.1, "LUFS");
  EXPECT_DOUBLE_EQ(p.ToNormalized(-60.0), 0.0);
  EXPECT_DOUBLE_EQ(p.ToNormalized(12.0), 1.0);
  EXPECT_DOUBLE_EQ(p.ToNormalized(100.0), 1.0);
  // A NaN input normalises to 0, and a NaN normalised value maps to the minimum.
  EXPECT_DOUBLE_EQ(p.ToNormalized(kNaN), 0.0);
  // The range -60..12 spans 72, so 0.5 maps to -60 + 36 = -24.
  EXPECT_DOUBLE_EQ(p.FromNormalized(0.5), -24.0);
  EXPECT_DOUBLE_EQ(p.FromNormalized(kNaN), -60.0);
  // Non-finite Set and SetNormalized calls leave the default of -23 in place, while -500 clamps to
  // the minimum.
  p.Set(kNaN);
  p.SetNormalized(std::numeric_limits<double>::infinity());
  EXPECT_DOUBLE_EQ(p.Value(), -23.0);
  p.Set(-500.0);
  EXPECT_DOUBLE_EQ(p.Value(), -60.0);

  IParam stepped;
  stepped.InitEnum("Type", 0, 3);
  // With three entries, 0.74 × 2 = 1.48 lands on index 1. A negative plain value clamps to 0.
  stepped.SetNormalized(0.74);
  EXPECT_EQ(stepped.Value(), 1.0);
  stepped.Set(-2.5);
  EXPECT_EQ(stepped.Value(), 0.0);

  IParam degenerate;
  // A maximum below the minimum is expected to collapse the range to one point. ToNormalized then
  // still returns 0 for that point.
  degenerate.InitDouble("Odd", 5.0, 3.0, 1.0, -1.0);  // max below min, bad step
  EXPECT_EQ(degenerate.GetMin(), degenerate.GetMax());
  EXPECT_DOUBLE_EQ(degenerate.ToNormalized(3.0), 0.0);
}

TEST(IByteChunkTest, ReadersStayInsideTheBuffer) {
  IByteChunk chunk;
  const int32_t n = 7;
  const double d = -18.5;
  chunk.Put(&n);
  chunk.Put(&d);
  chunk.PutStr("RIFF");
  int32_t rn = 0;
  double rd = 0;
  std::string s;
  // Each Get returns the next read offset, so reads chain. After the last read the offset equals
  // the chunk size.
  int pos = chunk.Get(&rn, 0);
  pos = chunk.Get(&rd, pos);
  pos = chunk.GetStr(s, pos);
  EXPECT_EQ(rn, 7);
  EXPECT_EQ(rd, -18.5);
  EXPECT_EQ(s, "RIFF");
  EXPECT_EQ(pos, chunk.Size());
  // The first byte of the int 7 is 7, which shows the bytes are stored little-endian.
  EXPECT_EQ(chunk.GetData()[0], 7);  // little-endian
  // A 4-byte read with only 3 bytes left, or any read from a negative offset, returns -1.
  EXPECT_EQ(chunk.Get(&rn, chunk.Size() - 3), -1);
  EXPECT_EQ(chunk.Get(&rn, -1), -1);
  EXPECT_EQ(chunk.GetBytes(&rd, -1, 0), -1);

  IByteChunk hostile;
  // Only an int is stored, and GetStr reads it as the string length. A huge length or a negative
  // one must be refused, since no bytes follow.
  const int32_t huge = 0x7FFFFFFF;
  hostile.Put(&huge);
  EXPECT_EQ(hostile.GetStr(s, 0), -1);
  const int32_t negative = -4;
  hostile.Clear();
  hostile.Put(&negative);
  EXPECT_EQ(hostile.GetStr(s, 0), -1);
}

TEST(IParamTest, TypedNumbersReadTheSameInEveryLocale) {
  IParam gain;
  gain.InitDouble("Gain", 0.0, -60.0, 12.0, 0.1, "dB");
  struct Row {
    const char* text;
    double plain;  // NaN: refused
  };
  // A comma reads as a decimal point, and "1,234.5" is expected to read as 1. 100 and -1e300 clamp
  // to 12 and -60. Non-numeric, non-finite, overflowing, empty and lone-comma texts are refused.
  const Row rows[] = {{"-6,5", -6.5},   {"-6.5 dB", -6.5}, {" +3,25", 3.25}, {"1,234.5", 1.0}, {"100", 12.0},
                      {"-1e300", -60.0}, {"abc", kNaN},    {"nan", kNaN},    {"-inf", kNaN},  {"1e400", kNaN},
                      {"", kNaN},       {",", kNaN}};
  auto check = [&](const char* pass) {
    for (const Row& r : rows) {
      const double v = gain.StringToValue(r.text);
      if (std::isnan(r.plain)) EXPECT_TRUE(std::isnan(v)) << pass << " \"" << r.text << "\"";
      else EXPECT_DOUBLE_EQ(v, r.plain) << pass << " \"" << r.text << "\"";
    }
    std::string shown;
    gain.GetDisplay(-6.5, false, shown);
    EXPECT_EQ(shown, "-6.5") << pass;
  };
  check("C locale");
  char scratch[] = "/tmp/q5-iparam-locale-XXXXXX";
  // mkdtemp fills in the X's and creates the directory, which is passed to UseCommaDecimalLocale.
  ASSERT_NE(mkdtemp(scratch), nullptr);
  {
    RestoreCLocale restore;
    // The second pass runs only if a comma-decimal locale could be set up. The same rows and the
    // same displayed text must hold under it as under the C locale.
    if (UseCommaDecimalLocale(scratch)) check("comma locale");
  }
  std::filesystem::remove_all(scratch);
}
