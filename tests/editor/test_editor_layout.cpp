// The editor's layout: every control in its place with its tag, parameter
// and tooltip, the page lists, and what the plug-in's index members point at.
#include <typeinfo>

#include "basic_controls.h"
#include "editor_fixture.h"
#include "info_menu.h"
#include "popup_button.h"
#include "preset_menu.h"
#include "switch_controls.h"
#include "update_controls.h"
#include "value_box.h"

using namespace q5editor;

namespace {

// One value per control class the layout uses. kOther flags anything that matches none of them.
enum Kind { kHidden, kPicture, kMeter, kText, kSwitch, kPush, kPopup, kValueBox, kMenu, kPresets, kUpdate, kClick, kOther };

// The checks run in a fixed order and the first class that matches wins. A control that could
// match more than one class is therefore sorted by this order.
Kind KindOf(const IControl* c) {
  if (dynamic_cast<const IBSwitchControlOV*>(c)) return kSwitch;
  if (dynamic_cast<const IBPushControlOV*>(c)) return kPush;
  if (dynamic_cast<const IBPopupMenuOV*>(c)) return kPopup;
  if (dynamic_cast<const IVParameterControlOV*>(c)) return kValueBox;
  if (dynamic_cast<const ISBInfoMenuOV*>(c)) return kMenu;
  if (dynamic_cast<const IBPresetMenuNewOV<kNumPresetGroups>*>(c)) return kPresets;
  if (dynamic_cast<const IBUpdateControlOV*>(c)) return kUpdate;
  if (dynamic_cast<const IVClickControlHiddenMenuOV*>(c)) return kClick;
  if (dynamic_cast<const IBMeterControlOV*>(c)) return kMeter;
  if (dynamic_cast<const IBBitmapControlOV*>(c)) return kPicture;
  if (dynamic_cast<const IVTextControlOV*>(c)) return kText;
  if (dynamic_cast<const IVParameterControlHiddenOV*>(c)) return kHidden;
  return kOther;
}

// One expected control: its index in the context, its class, tag, parameter index (-1 for none),
// rectangle in points and tooltip. A null tooltip skips the tooltip check, while "" requires an
// empty tooltip.
struct Row {
  int idx;
  Kind kind;
  int tag;
  int param;
  IRECT rect;
  const char* tooltip;
};

// Controls #27-115 (index = # - 1). Sizes of pictures follow the bitmaps.
const Row kRows[] = {
    {26, kPicture, -1, -1, {0, 0, 616, 352}, ""},
    {27, kPicture, -1, -1, {0, 0, 616, 352}, ""},
    {28, kPicture, -1, -1, {0, 0, 616, 352}, ""},
    {29, kPicture, -1, -1, {0, 0, 616, 352}, ""},
    {30, kPicture, -1, -1, {592, 93, 616, 333}, ""},
    {31, kPicture, -1, -1, {592, 93, 616, 333}, ""},
    {32, kMenu, 1, -1, {7, 7, 31, 31}, "Plugin menu"},
    {33, kPresets, 3, -1, {235, 7, 475, 31}, "Preset menu"},
    {34, kClick, 0, -1, {485, 7, 615, 32}, ""},
    {35, kUpdate, -1, -1, {601, 7, 613, 31}, nullptr},
    {36, kPopup, -1, kType, {13, 69, 49, 89}, "Measurement type: RMS/EBU/DIAL"},
    {37, kSwitch, -1, kDAWSync, {53, 69, 89, 89}, "Sync measurement with DAW start/stop"},
    {38, kSwitch, -1, kWriteAutomation, {93, 69, 129, 89}, "Enable automation data writing"},
    {39, kPush, -1, kReset, {312, 328, 372, 346}, "Reset measurement"},
    // RMS page
    {40, kPopup, -1, kRMSChannelConfig, {133, 69, 181, 89}, "Channel configuration"},
    {41, kPicture, -1, -1, {185, 69, 265, 89}, ""},
    {42, kValueBox, -1, kRMSGain, {185, 69, 265, 89}, "Pre gain"},
    {43, kPicture, -1, -1, {269, 69, 349, 89}, ""},
    {44, kValueBox, -1, kRMSRefLevel, {269, 69, 349, 89}, "Reference level"},
    {45, kSwitch, -1, kRMSDelta, {357, 69, 393, 89}, "Enable reference level as offset"},
    {46, kPopup, -1, kRMSMode, {397, 69, 445, 89}, "Measurement method"},
    {47, kPicture, -1, -1, {449, 69, 529, 89}, ""},
    {48, kValueBox, -1, kRMSWindow, {449, 69, 529, 89}, "Measurement window"},
    {49, kPopup, -1, kRMSWFilterMode, {533, 69, 609, 89}, "Pre filter"},
    {50, kText, -1, -1, {25, 142, 125, 177}, "Integrated Loudness"},
    {51, kPush, -1, kMatchRMSI, {19, 185, 63, 199}, "Match Loudness"},
    {52, kText, -1, -1, {89, 184, 131, 197}, ""},
    {53, kText, -1, -1, {145, 142, 245, 177}, "Momentary Loudness"},
    {54, kText, -1, -1, {209, 184, 251, 197}, ""},
    {55, kText, -1, -1, {265, 142, 365, 177}, "Momentary Loudness max"},
    {56, kPush, -1, kMatchRMSMLMax, {259, 185, 303, 199}, "Match loudness"},
    {57, kText, -1, -1, {329, 184, 371, 197}, ""},
    {58, kText, -1, -1, {25, 250, 125, 285}, "Peak Max"},
    {59, kPush, -1, kMatchRMSPeakMax, {19, 293, 63, 307}, "Match loudness"},
    {60, kText, -1, -1, {99, 292, 131, 305}, ""},
    {61, kText, -1, -1, {145, 250, 245, 285}, "True Peak Max"},
    {62, kPush, -1, kMatchRMSTPMax, {139, 293, 183, 307}, "Match loudness"},
    {63, kText, -1, -1, {219, 292, 251, 305}, ""},
    {64, kText, -1, -1, {265, 250, 365, 285}, "Crest"},
    {65, kText, -1, -1, {339, 292, 371, 305}, ""},
    // EBU page
    {66, kPopup, -1, kEBUChannelConfig, {133, 69, 181, 89}, "Channel configuration"},
    {67, kPicture, -1, -1, {185, 69, 265, 89}, ""},
    {68, kValueBox, -1, kEBUGain, {185, 69, 265, 89}, "Pre gain"},
    {69, kPicture, -1, -1, {269, 69, 349, 89}, ""},
    {70, kValueBox, -1, kEBURefLevel, {269, 69, 349, 89}, "Reference level"},
    {71, kSwitch, -1, kEBUDelta, {357, 69, 393, 89}, "Enable reference level as offset"},
    {72, kText, -1, -1, {25, 142, 125, 177}, ""},
    {73, kPush, -1, kMatchEBUI, {19, 185, 63, 199}, "Match loudness"},
    {74, kText, -1, -1, {99, 184, 131, 197}, ""},
    {75, kText, -1, -1, {145, 142, 245, 177}, ""},
    {76, kText, -1, -1, {219, 184, 251, 197}, ""},
    {77, kText, -1, -1, {265, 142, 365, 177}, ""},
    {78, kPush, -1, kMatchEBUSLMax, {259, 185, 303, 199}, "Match loudness STL Max"},
    {79, kText, -1, -1, {339, 184, 371, 197}, ""},
    {80, kText, -1, -1, {25, 250, 94, 285}, ""},
    {81, kText, -1, -1, {68, 292, 100, 305}, ""},
    {82, kText, -1, -1, {115, 250, 184, 285}, ""},
    {83, kPush, -1, kMatchEBUMLMax, {109, 293, 153, 307}, "Match loudness ML Max"},
    {84, kText, -1, -1, {159, 292, 191, 305}, ""},
    {85, kText, -1, -1, {205, 250, 274, 285}, ""},
    {86, kPush, -1, kMatchEBUTPMax, {199, 293, 243, 307}, "Match loudness"},
    {87, kText, -1, -1, {249, 292, 281, 305}, ""},
    {88, kText, -1, -1, {295, 250, 364, 285}, ""},
    {89, kText, -1, -1, {339, 292, 371, 305}, ""},
    // DIAL page
    {90, kPopup, -1, kDIALChannelConfig, {133, 69, 181, 89}, "Channel configuration"},
    {91, kPicture, -1, -1, {185, 69, 265, 89}, ""},
    {92, kValueBox, -1, kDIALGain, {185, 69, 265, 89}, "Pre gain"},
    {93, kPicture, -1, -1, {269, 69, 349, 89}, ""},
    {94, kValueBox, -1, kDIALRefLevel, {269, 69, 349, 89}, "Reference level"},
    {95, kSwitch, -1, kDIALDelta, {357, 69, 393, 89}, "Enable reference level as offset"},
    {96, kPicture, -1, -1, {449, 69, 529, 89}, ""},
    {97, kValueBox, -1, kDIALWindow, {449, 69, 529, 89}, "SL measurement window"},
    {98, kText, -1, -1, {25, 142, 125, 177}, ""},
    {99, kPush, -1, kMatchDIALI, {19, 185, 63, 199}, "Match loudness"},
    {100, kText, -1, -1, {99, 184, 131, 197}, ""},
    {101, kText, -1, -1, {145, 142, 245, 177}, ""},
    {102, kText, -1, -1, {219, 184, 251, 197}, ""},
    {103, kText, -1, -1, {265, 142, 365, 177}, ""},
    {104, kPush, -1, kMatchDIALSLMax, {259, 185, 303, 199}, "Match loudness"},
    {105, kText, -1, -1, {339, 184, 371, 197}, ""},
    {106, kText, -1, -1, {25, 250, 94, 285}, ""},
    {107, kText, -1, -1, {68, 292, 100, 305}, ""},
    {108, kText, -1, -1, {115, 250, 184, 285}, ""},
    {109, kText, -1, -1, {159, 292, 191, 305}, ""},
    {110, kText, -1, -1, {205, 250, 274, 285}, ""},
    {111, kPush, -1, kMatchDIALTPMax, {199, 293, 243, 307}, "Match loudness"},
    {112, kText, -1, -1, {249, 292, 281, 305}, ""},
    {113, kText, -1, -1, {295, 250, 364, 285}, ""},
    {114, kText, -1, -1, {339, 292, 371, 305}, ""},
};

// Takes the vector by value, so the caller's list stays in layout order. Sorting lets two page
// lists be compared as sets.
std::vector<int> Sorted(std::vector<int> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// Includes both ends, so Range(40, 65) holds 26 indices.
std::vector<int> Range(int from, int to) {  // [from, to]
  std::vector<int> v;
  for (int i = from; i <= to; ++i) v.push_back(i);
  return v;
}

}  // namespace

TEST_F(EditorTest, LayoutPlacesEveryControl) {
  IGraphics& g = Open();
  // 151 = 26 hidden controls (0..25) + 89 fixed rows in kRows (26..114) + 6 strips of 6 controls
  // (115..150).
  ASSERT_EQ(g.NControls(), 151);

  std::vector<Row> rows;
  // hidden[i] is the parameter index expected on hidden control i, in attach order.
  const int hidden[] = {0, 1, 55, 42, 43, 56, 12, 13, 14, 15, 16, 17, 22, 23, 24, 25, 26, 27, 28, 34, 35, 36, 37, 38, 39, 40};
  // Hidden controls have an empty rectangle, no tag and an empty tooltip.
  for (int i = 0; i < 26; ++i) rows.push_back({i, kHidden, -1, hidden[i], IRECT(), ""});
  rows.insert(rows.end(), std::begin(kRows), std::end(kRows));
  // Six channel strips set 32 points apart from x=408, each taking six indices from 115+6*ch. The
  // order is label, two lamps sharing a rectangle, two meters sharing a rectangle, then the peak
  // text. For example, ch=2 gives x=472, indices 127..132, and meters at 472,112 to 488,328.
  for (int ch = 0; ch < 6; ++ch) {
    const float x = 408.0f + 32 * ch;
    const int i = 115 + 6 * ch;
    rows.push_back({i, kText, -1, -1, {x - 2, 93, x + 18, 105}, ""});
    rows.push_back({i + 1, kPicture, -1, -1, {x, 107, x + 16, 111}, ""});
    rows.push_back({i + 2, kPicture, -1, -1, {x, 107, x + 16, 111}, ""});
    rows.push_back({i + 3, kMeter, -1, -1, {x, 112, x + 16, 328}, ""});
    rows.push_back({i + 4, kMeter, -1, -1, {x, 112, x + 16, 328}, ""});
    rows.push_back({i + 5, kText, -1, -1, {x - 8, 333, x + 22, 345}, ""});
  }
  // The count is checked before indexing so a mistake in building the table stops the test early.
  ASSERT_EQ(rows.size(), 151u);
  for (const Row& r : rows) {
    const IControl* c = g.GetControl(r.idx);
    ASSERT_NE(c, nullptr) << r.idx;
    EXPECT_EQ(KindOf(c), r.kind) << r.idx;
    EXPECT_EQ(c->GetTag(), r.tag) << r.idx;
    EXPECT_EQ(c->GetParamIdx(), r.param) << r.idx;
    EXPECT_EQ(c->GetRECT(), r.rect) << r.idx;
    // Only the update control's row has a null tooltip, so its tooltip goes unchecked.
    if (r.tooltip) {
      EXPECT_STREQ(c->GetTooltip(), r.tooltip) << r.idx;
    }
  }
  // Texts of the readouts' units and the strips before any refresh.
  EXPECT_STREQ(static_cast<ITextControl*>(g.GetControl(64))->GetStr(), "0.0");
  // Index 63 is the small text beside True Peak Max on the RMS page, and 109 is a small DIAL text,
  // both read before any refresh.
  EXPECT_STREQ(static_cast<ITextControl*>(g.GetControl(63))->GetStr(), "dBTP");
  EXPECT_STREQ(static_cast<ITextControl*>(g.GetControl(109))->GetStr(), "%");
}

// The expected RMS list is backgrounds 26 and 27 plus 40..65. EBU gets 28 plus 66..89, and DIAL
// gets 29 plus 90..114. Controls 0..25 and 30..39 belong to no page.
TEST_F(EditorTest, LayoutSortsControlsIntoPagesAndIndexMembers) {
  Open();
  std::vector<int> rms = Range(26, 27), ebu = {28}, dial = {29};
  for (int i : Range(40, 65)) rms.push_back(i);
  for (int i : Range(66, 89)) ebu.push_back(i);
  for (int i : Range(90, 114)) dial.push_back(i);
  for (int ch = 0; ch < 6; ++ch) {
    const int i = 115 + 6 * ch;
    // RMS and EBU share each strip's first lamp and first meter, while DIAL uses the second pair.
    // Labels and peak texts are on no page. Totals: RMS 2+26+12=40, EBU 1+24+12=37, DIAL
    // 1+25+12=38.
    for (auto* page : {&rms, &ebu}) page->insert(page->end(), {i + 1, i + 3});
    dial.insert(dial.end(), {i + 2, i + 4});
    EXPECT_EQ(plug->mChannelLabelIdx[ch], i);
    EXPECT_EQ(plug->mClipLampIdx[ch], i + 1);
    EXPECT_EQ(plug->mDialClipLampIdx[ch], i + 2);
    EXPECT_EQ(plug->mMeterIdx[ch], i + 3);
    EXPECT_EQ(plug->mDialMeterIdx[ch], i + 4);
    EXPECT_EQ(plug->mPeakTextIdx[ch], i + 5);
  }
  EXPECT_EQ(Sorted(plug->mRMSControls), Sorted(rms));
  EXPECT_EQ(Sorted(plug->mEBUControls), Sorted(ebu));
  EXPECT_EQ(Sorted(plug->mDIALControls), Sorted(dial));
  // Sorted equality ignores order. These fixed sizes are also what the reopening test expects from
  // a fresh layout.
  EXPECT_EQ(plug->mRMSControls.size(), 40u);
  EXPECT_EQ(plug->mEBUControls.size(), 37u);
  EXPECT_EQ(plug->mDIALControls.size(), 38u);

  // The index members must point at positions fixed by kRows: the two RMS backgrounds, the two
  // scale-label pictures and the update control.
  EXPECT_EQ(plug->mRMSBackgroundIdx, 26);
  EXPECT_EQ(plug->mRMSLeqMBackgroundIdx, 27);
  EXPECT_EQ(plug->mPeakScaleLabelIdx, 30);
  EXPECT_EQ(plug->mTruePeakScaleLabelIdx, 31);
  EXPECT_EQ(plug->mUpdateControlIdx, 35);
  // Pairs of a readout and the small text beside it, in page order. For example, 50 "Integrated
  // Loudness" goes with 52. RMS has 6 pairs, and EBU and DIAL have 7 each.
  const std::array<int, 12> rmsPairs = {50, 52, 53, 54, 55, 57, 58, 60, 61, 63, 64, 65};
  const std::array<int, 14> ebuPairs = {72, 74, 75, 76, 77, 79, 80, 81, 82, 84, 85, 87, 88, 89};
  const std::array<int, 14> dialPairs = {98, 100, 101, 102, 103, 105, 106, 107, 108, 109, 110, 112, 113, 114};
  EXPECT_EQ(plug->mRMSReadouts, rmsPairs);
  EXPECT_EQ(plug->mEBUReadouts, ebuPairs);
  EXPECT_EQ(plug->mDIALReadouts, dialPairs);

  EXPECT_EQ(plug->mChangeLogURL, ProductSettings::kChangeLogURL);
  // The data folder text must match DataPath() at layout time.
  EXPECT_EQ(plug->mDataFolderText, plug->DataPath());
}

// Even entries of mRMSReadouts are the value texts whose tooltips are set in kRows; the odd
// companions have empty ones. For the 25..125 box, MW() is 75, so the pointer rests at x=55.
// OnTimer(2000) lets the tooltip delay pass before the shown tooltip is read.
TEST_F(EditorTest, RMSReadoutTooltipsShowUnderThePointer) {
  IGraphics& g = Open();
  g.EnableTooltips(true);
  for (int i = 0; i < 6; ++i) {
    const IControl* value = g.GetControl(plug->mRMSReadouts[2 * i]);
    const IRECT r = value->GetRECT();
    g.OnMouseMove(r.MW() - 20, r.MH(), IMouseMod());  // over the number, left of any unit
    g.OnTimer(2000);
    EXPECT_EQ(g.GetShownTooltip(), value->GetTooltip()) << i;
  }
}
