// The parameter table as a host sees it through the edit controller: 58
// entries (bypass first, then ids 0-56), names with their exact spelling,
// kinds, ranges, steps, defaults, units, groups, flags and value texts.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstunits.h"
#include "quelmar5.h"
#include "temp_home.h"
#include "vst3_strings.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Chooses which checks run for an entry: Dbl builds kD, Lst builds kE and Btn builds kI.
enum Kind { kD, kE, kI };

struct Expected {
  int id;
  const char* name;
  Kind kind;
  double min, max, step;  // kD only
  const char* unit;
  double def;
  const char* group;
  bool automatable;
  std::vector<const char*> texts;  // kE only
};

// The two on/off lists differ only in capitalisation, and each parameter's texts must match
// exactly.
const std::vector<const char*> kOffOn = {"Off", "On"};
const std::vector<const char*> kLowerOffOn = {"off", "on"};
const std::vector<const char*> kLoudnessConfigs = {"1.0", "2.0", "4.0", "4.1", "5.1"};

Expected Dbl(int id, const char* name, double min, double max, double step, const char* unit, double def,
             const char* group, bool automatable = true) {
  return {id, name, kD, min, max, step, unit, def, group, automatable, {}};
}
Expected Lst(int id, const char* name, double def, const char* group, std::vector<const char*> texts,
             bool automatable = true) {
  // A list's plain range is 0 to n-1 with step 1, so a three-text list has max 2 and def is a text
  // index.
  return {id, name, kE, 0, double(texts.size() - 1), 1, "", def, group, automatable, texts};
}
// Two-step entries with range 0 to 1 and default 0, in the Analyzer group, automatable.
Expected Btn(int id, const char* name) { return {id, name, kI, 0, 1, 1, "", 0, "Analyzer", true, {}}; }
// Read-out entries with step 0.1, so their texts show one decimal; all of them are in the
// Automation group.
Expected Out(int id, const char* name, double min, double max, const char* unit, double def) {
  return Dbl(id, name, min, max, 0.1, unit, def, "Automation");
}

// Listed in id order, so element i has id i; it is built once on first call.
const std::vector<Expected>& Table() {
  static const std::vector<Expected> t = {
      Dbl(0, "GUI Scale", 0.5, 3, 0.01, "", 1.0, "GUI", false),
      Lst(1, "Toggle Tooltips", 1, "GUI", kLowerOffOn, false),
      Lst(2, "Type", 0, "Analyzer", {"RMS", "EBU", "DIAL"}),
      Lst(3, "Sync", 0, "DAW", kOffOn),
      Lst(4, "WriteAutomationData", 0, "Automation", kOffOn),
      Lst(5, "RMS Channel Config", 0, "Analyzer", {"Stereo", "Left", "Right", "4 Ch.", "6 Ch."}),
      Dbl(6, "RMS Gain", -60, 60, 0.1, "dB", 0, "Processing"),
      Dbl(7, "RMS RefLevel", -120, 120, 0.1, "dBFS", -18, "Analyzer"),
      Lst(8, "RMS Offset", 0, "Analyzer", kOffOn),
      Lst(9, "RMS Meter Mode", 0, "Analyzer", {"SUM", "AES17", "AVG"}),
      Dbl(10, "RMS Window", 10, 10000, 1, "ms", 600, "Analyzer"),
      Lst(11, "RMS Weighting Filer Mode", 0, "Analyzer",
          {"---", "BS1770", "Leq(A)", "Leq(B)", "Leq(C)", "Leq(M)", "Leq(A)+3"}),
      Out(12, "OUT:RMS IL", -144, 24, "dBFS", -144),
      Out(13, "OUT:RMS ML", -144, 24, "dBFS", -144),
      Out(14, "OUT:RMS ML Max", -144, 24, "dBFS", -144),
      Out(15, "OUT:RMS Peak Max", -144, 24, "dBFS", -144),
      Out(16, "OUT:RMS TP Max", -144, 24, "dBTP", -144),
      Out(17, "OUT:RMS Crest", -3, 144, "dB", 0),
      Lst(18, "EBU Channel Config", 1, "Analyzer", kLoudnessConfigs),
      Dbl(19, "EBU Gain", -60, 60, 0.1, "LU", 0, "Processing"),
      Dbl(20, "EBU RefLevel", -60, 12, 0.1, "LUFS", -23, "Analyzer"),
      Lst(21, "EBU Offset", 0, "Analyzer", kOffOn),
      Out(22, "OUT:EBU IL", -70, 24, "LUFS", -70),
      Out(23, "OUT:EBU ML", -144, 24, "LUFS", -144),
      Out(24, "OUT:EBU ML Max", -144, 24, "LUFS", -144),
      Out(25, "OUT:EBU SL", -144, 24, "LUFS", -144),
      Out(26, "OUT:EBU SL Max", -144, 24, "LUFS", -144),
      Out(27, "OUT:EBU TP Max", -144, 24, "dBTP", -144),
      Out(28, "OUT:EBU LRA", 0, 144, "LU", 0),
      Lst(29, "Dial Channel Config", 1, "Analyzer", kLoudnessConfigs),
      Dbl(30, "Dial Gain", -60, 60, 0.1, "LK", 0, "Processing"),
      Dbl(31, "Dial RefLevel", -60, 12, 0.1, "LKFS", -24, "Analyzer"),
      Lst(32, "Dial Offset", 0, "Analyzer", kOffOn),
      Dbl(33, "Dial S-Window", 10, 99999, 1, "ms", 10000, "Analyzer"),
      Out(34, "OUT:DIAL IL", -70, 24, "LKFS", -70),
      Out(35, "OUT:DIAL LRA", 0, 144, "LK", 0),
      Out(36, "OUT:DIAL Percentage", 0, 100, "%", 0),
      Out(37, "OUT:DIAL SL", -144, 24, "LKFS", -144),
      Out(38, "OUT:DIAL SL Max", -144, 24, "LKFS", -144),
      Out(39, "OUT:DIAL TP Max", -144, 24, "dBTP", -144),
      Out(40, "OUT:DIAL LRAD", 0, 144, "LK", 0),
      Btn(41, "Reset"),
      Lst(42, "Toggle TruePeak measurement", 1, "Analyzer", kOffOn),
      Lst(43, "No reset during DAW sync", 0, "Analyzer", kOffOn),
      Btn(44, "Match RMS I"),
      Btn(45, "Match RMS ML Max"),
      Btn(46, "Match RMS Peak Max"),
      Btn(47, "Match RMS TP Max"),
      Btn(48, "Match EBU I"),
      Btn(49, "Match EBU SL Max"),
      Btn(50, "Match EBU ML Max"),
      Btn(51, "Match EBU TP Max"),
      Btn(52, "Match DIAL I"),
      Btn(53, "Match DIAL SL Max"),
      Btn(54, "Match DIAL TP Max"),
      Lst(55, "Online Update Check", 1, "GUI", kLowerOffOn, false),
      Lst(56, "No link output to chan conf", 0, "Processing", kOffOn),
  };
  return t;
}

// Units in order of first use by the parameter indices.
const char* const kUnitNames[] = {"Root", "GUI", "Analyzer", "DAW", "Automation", "Processing"};

// Step 1 or more gives 0 decimals, 0.1 gives 1 and 0.01 gives 2.
int DecimalsOf(double step) { return step >= 1 ? 0 : step >= 0.1 ? 1 : 2; }

// Formats with the given number of decimals: Fixed(-18, 1) is "-18.0".
std::string Fixed(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

class ParamTable : public TempHome {
 protected:
  // The base SetUp runs first, so the plug-in is created only after HOME points at the temporary
  // folder.
  void SetUp() override {
    TempHome::SetUp();
    mPlug = MakePlug(InstanceInfo());
    FUnknown* object = mPlug->GetVST3Object();
    // Each successful queryInterface adds a reference, and TearDown releases it.
    ASSERT_EQ(object->queryInterface(IEditController::iid, reinterpret_cast<void**>(&mCtrl)), kResultOk);
    ASSERT_EQ(object->queryInterface(IUnitInfo::iid, reinterpret_cast<void**>(&mUnits)), kResultOk);
    object->release();  // the creation reference; the two queried ones remain
    // Initialised with no host context.
    ASSERT_EQ(mCtrl->initialize(nullptr), kResultOk);
  }
  void TearDown() override {
    // Null checks are needed because a failed ASSERT in SetUp can return before both interfaces
    // are obtained; terminate runs before the references are released.
    if (mCtrl) mCtrl->terminate();
    if (mUnits) mUnits->release();
    if (mCtrl) mCtrl->release();
    TempHome::TearDown();
  }

  std::string Text(ParamID id, double normalized) {
    String128 s = {};
    EXPECT_EQ(mCtrl->getParamStringByValue(id, normalized, s), kResultOk);
    return Utf16(s);
  }
  // v starts at -1, so a call that leaves it unset gives a value outside 0 to 1.
  double ValueOf(ParamID id, const std::string& text) {
    String128 s = {};
    ToUtf16(text, s);
    ParamValue v = -1;
    EXPECT_EQ(mCtrl->getParamValueByString(id, s, v), kResultOk) << text;
    return v;
  }

  IPlugVST3* mPlug = nullptr;
  IEditController* mCtrl = nullptr;
  IUnitInfo* mUnits = nullptr;
};

TEST_F(ParamTable, BypassFirstThenEveryParameterInIndexOrder) {
  const auto& table = Table();
  ASSERT_EQ(table.size(), size_t(kNumParams));
  // kNumParams entries plus the bypass gives 58.
  ASSERT_EQ(mCtrl->getParameterCount(), 58);

  ParameterInfo bypass{};
  ASSERT_EQ(mCtrl->getParameterInfo(0, bypass), kResultOk);
  // The bypass takes info index 0, but its id is 65536, outside the 0 to 56 ids of the table.
  EXPECT_EQ(bypass.id, 65536u);
  EXPECT_EQ(Utf16(bypass.title), "Bypass");
  EXPECT_EQ(bypass.stepCount, 1);
  EXPECT_EQ(bypass.unitId, kRootUnitId);
  EXPECT_EQ(bypass.flags, ParameterInfo::kCanAutomate | ParameterInfo::kIsBypass | ParameterInfo::kIsList);
  EXPECT_EQ(Text(65536, 0.0), "off");
  EXPECT_EQ(Text(65536, 1.0), "on");

  for (const Expected& e : table) {
    SCOPED_TRACE(e.name);
    ParameterInfo info{};
    // Info index is id + 1 because the bypass takes index 0.
    ASSERT_EQ(mCtrl->getParameterInfo(e.id + 1, info), kResultOk);
    EXPECT_EQ(info.id, ParamID(e.id));
    EXPECT_EQ(Utf16(info.title), e.name);
    EXPECT_EQ(Utf16(info.units), e.unit);

    int32 flags = e.automatable ? ParameterInfo::kCanAutomate : 0;
    if (e.kind == kE) flags |= ParameterInfo::kIsList;
    // The flags must match exactly: kCanAutomate only for automatable entries, kIsList only for
    // lists, and nothing else.
    EXPECT_EQ(info.flags, flags);

    const double range = e.max - e.min;
    // For RMS RefLevel, (-18 - (-120)) / 240 = 0.425.
    EXPECT_NEAR(info.defaultNormalizedValue, (e.def - e.min) / range, 1e-12);
    EXPECT_NEAR(mCtrl->normalizedParamToPlain(info.id, 0.0), e.min, 1e-9);
    EXPECT_NEAR(mCtrl->normalizedParamToPlain(info.id, 1.0), e.max, 1e-9);
    // Every parameter starts at its default.
    EXPECT_NEAR(mCtrl->getParamNormalized(info.id), info.defaultNormalizedValue, 1e-12);

    UnitInfo unit{};
    ASSERT_EQ(mUnits->getUnitInfo(info.unitId, unit), kResultOk);
    EXPECT_EQ(Utf16(unit.name), e.group);

    switch (e.kind) {
      case kD: {
        EXPECT_EQ(info.stepCount, 0);
        // Precision follows the step; the text of a value reads back as it.
        const int decimals = DecimalsOf(e.step);
        // For RMS RefLevel, with step 0.1 the default reads "-18.0" and the maximum reads "120.0".
        EXPECT_EQ(Text(info.id, info.defaultNormalizedValue), Fixed(e.def, decimals));
        EXPECT_EQ(Text(info.id, 1.0), Fixed(e.max, decimals));
        // A value one third up the range, rounded to the step: RMS Window gives 10 + 9990 / 3 =
        // 3340, whose text "3340" must parse back to within half a step.
        const double mid = std::round((e.min + range / 3) / e.step) * e.step;
        EXPECT_NEAR(mCtrl->normalizedParamToPlain(info.id, ValueOf(info.id, Fixed(mid, decimals))), mid,
                    e.step / 2);
        break;
      }
      case kE: {
        const int n = static_cast<int>(e.texts.size());
        EXPECT_EQ(info.stepCount, n - 1);
        for (int k = 0; k < n; ++k) {
          // List text k sits at k/(n-1): with three Type texts, "EBU" is at 0.5.
          const double norm = double(k) / (n - 1);
          EXPECT_EQ(Text(info.id, norm), e.texts[k]);
          EXPECT_NEAR(ValueOf(info.id, e.texts[k]), norm, 1e-12);
        }
        break;
      }
      case kI:
        // Two-step entries show their plain value without decimals.
        EXPECT_EQ(info.stepCount, 1);
        EXPECT_EQ(Text(info.id, 0.0), "0");
        EXPECT_EQ(Text(info.id, 1.0), "1");
        break;
    }
  }
}

TEST_F(ParamTable, UnitsNumberedInOrderOfFirstUse) {
  ASSERT_EQ(mUnits->getUnitCount(), 6);
  for (int32 i = 0; i < 6; ++i) {
    UnitInfo unit{};
    ASSERT_EQ(mUnits->getUnitInfo(i, unit), kResultOk);
    EXPECT_EQ(unit.id, i);
    EXPECT_EQ(Utf16(unit.name), kUnitNames[i]);
    // Unit 0 is the root with no parent; every other unit hangs directly under the root.
    EXPECT_EQ(unit.parentUnitId, i == 0 ? kNoParentUnitId : kRootUnitId);
  }
}

}  // namespace
