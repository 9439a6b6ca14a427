/*
 * Builds the whole editor in one pass. Every control goes through Attacher, so attach order is
 * draw order, and each returned index is the control's position in the graphics context. These
 * indices go into the plug-in's three page lists and into named index fields, which the plug-in's
 * refresh and page switching later use. Readouts are expanded from row tables by AddReadouts, and
 * second-row settings by AddValueSetting. The layout only appends to the page lists, so they must
 * start empty.
 */
#include "editor_layout.h"

#include <cstdio>
#include <initializer_list>

#include "basic_controls.h"
#include "corner_resizer.h"
#include "info_menu.h"
#include "igraphics.h"
#include "layout_controls.h"
#include "quelmar5.h"

void AttachEditorCornerResizer(IGraphics& g, const IBitmap& bitmap, const IRECT& bounds) {
  // Only the Scale commands are set, so the resizer's mode is 2: every press selects Scale. A
  // rescale sends kCmdGUIScaleFromEditor and a double click sends kCmdToggleGUIScale.
  g.AttachCornerResizer(new ISBCornerResizerControlOV(bitmap, -1, -1, kCmdGUIScaleFromEditor,
                                                      kCmdToggleGUIScale, bounds, 0.0f, 0.0f, false),
                        EUIResizerMode::Scale, false);
}

namespace {

// Attaches in draw order and hands back the new control's index.
class Attacher {
 public:
  Attacher(IGraphics& g) : mG(g) {}
  int operator()(IControl* c, const char* tooltip = nullptr, int tag = kNoTag) {
    mG.AttachControl(c, tag, "");
    // AttachControl appends, so the new control is the last one. This index stays valid only while
    // nothing else attaches in between.
    const int idx = mG.NControls() - 1;
    if (tooltip) mG.GetControl(idx)->SetTooltip(tooltip);
    return idx;
  }

 private:
  IGraphics& mG;
};

// A readout: value rectangle, initial text, value style, value tooltip;
// unit rectangle, unit text; match button position and parameter (-1 none)
// with its tooltip. Match buttons are attached between value and unit.
struct Readout {
  // Value text rectangle. Its index lands at even positions of the plug-in's readout array.
  IRECT value;
  const char* initial;
  const IText* valueStyle;
  const char* tooltip;
  // A matchParam below 0 means no match button, and then the position is ignored; the tables use
  // 0, 0, -1.
  int matchX, matchY, matchParam;
  const char* matchTooltip;
  IRECT unit;
  const char* unitText;
};

// A page's second row: a value-box setting on a "value.png" frame.
struct ValueSetting {
  int x, paramIdx;
  const char* tooltip;
};

template <size_t N, size_t M>
void AddReadouts(IGraphics& g, Attacher& attach, std::vector<int>& page, const Readout (&rows)[N],
                 const IBitmap& match, const IText& unitStyle, std::array<int, M>& pairs) {
  // The pairs array holds two indices per row: the value at 2i and the unit at 2i+1.
  static_assert(M == 2 * N);
  for (size_t i = 0; i < N; ++i) {
    const Readout& r = rows[i];
    pairs[2 * i] = attach(new IVTextControlOV(r.value, r.initial, *r.valueStyle), r.tooltip);
    page.push_back(pairs[2 * i]);
    // The match button gets its index between value and unit but is stored only in the page list,
    // never in pairs.
    if (r.matchParam >= 0) page.push_back(attach(MakePushControl(r.matchX, r.matchY, match, r.matchParam), r.matchTooltip));
    pairs[2 * i + 1] = attach(new IVTextControlOV(r.unit, r.unitText, unitStyle));
    page.push_back(pairs[2 * i + 1]);
  }
}

void AddValueSetting(IGraphics& g, Attacher& attach, std::vector<int>& page, const ValueSetting& v,
                     const EditorTextStyles& styles) {
  // The frame bitmap is loaded on every call, once per setting.
  const IBitmap frame = g.LoadBitmap("value.png", 1);
  // y = 69 is the second row, shared with the popup buttons and switches.
  const int frameIdx = attach(new IBBitmapControlOV(v.x, 69, frame));
  page.push_back(frameIdx);
  // The value box takes the frame's rectangle, so it covers the frame exactly. Being attached
  // later, it draws on top.
  page.push_back(attach(MakeValueBox(g.GetControl(frameIdx)->GetRECT(), v.paramIdx, styles.value), v.tooltip));
}

}  // namespace

void LayoutEditorControls(Quelmar5& plug, IGraphics& g, const EditorTextStyles& styles) {
  Attacher attach(g);
  auto& rmsPage = plug.mRMSControls;
  auto& ebuPage = plug.mEBUControls;
  auto& dialPage = plug.mDIALControls;

  // 1. Parameters without a visible control of their own.
  for (int p : std::initializer_list<int>{kGUIScale, kTooltips, kUpdateCheck, kTruePeak, kNoResetOnSync, kNoLinkOutput, 12, 13, 14, 15, 16,
                17, 22, 23, 24, 25, 26, 27, 28, 34, 35, 36, 37, 38, 39, 40})
    attach(new IVParameterControlHiddenOV(IRECT(), p));

  // 2. Backgrounds and the two meter scales.
  plug.mRMSBackgroundIdx = attach(new IBBitmapControlOV(0, 0, g.LoadBitmap("background0.png", 1)));
  // Both RMS backgrounds sit at the origin and go on the RMS page; background3 is attached later,
  // so it draws over background0.
  rmsPage.push_back(plug.mRMSBackgroundIdx);
  plug.mRMSLeqMBackgroundIdx = attach(new IBBitmapControlOV(0, 0, g.LoadBitmap("background3.png", 1)));
  rmsPage.push_back(plug.mRMSLeqMBackgroundIdx);
  ebuPage.push_back(attach(new IBBitmapControlOV(0, 0, g.LoadBitmap("background1.png", 1))));
  dialPage.push_back(attach(new IBBitmapControlOV(0, 0, g.LoadBitmap("background2.png", 1))));
  // The peak and true-peak scale labels share one position and no page list. Only their stored
  // indices reach them.
  plug.mPeakScaleLabelIdx = attach(new IBBitmapControlOV(592, 93, g.LoadBitmap("meterlabelpk.png", 1)));
  plug.mTruePeakScaleLabelIdx = attach(new IBBitmapControlOV(592, 93, g.LoadBitmap("meterlabeltp.png", 1)));

  // 3. Texts the plug-in menu links to; they stay unchanged while the
  // editor exists.
  SetPluginMenuTexts(plug);

  // 4. Top row and the controls of every page.
  attach(MakePluginMenu(plug, 7, 7, g.LoadBitmap("pluginmenu.png", 2)), "Plugin menu", 1);
  // Tag 3. The plugin menu above uses tag 1.
  attach(MakePresetBar(plug, g, styles), "Preset menu", 3);
  // Tag 0 and no tooltip.
  attach(MakeHiddenClickArea(IRECT(485, 7, 615, 32), kCmdHiddenClick, kCmdDumpPresets, -1, -1), nullptr, 0);
  plug.mUpdateControlIdx = attach(MakeUpdateButton(601, 7, g.LoadBitmap("iconupdateavailable.png", 2),
                                                   kCmdCheckForUpdate));
  // The top-row controls and the reset button go into no page list.
  attach(MakePopupButton(13, 69, kType, g.LoadBitmap("pluginmode.png", 3)), "Measurement type: RMS/EBU/DIAL");
  attach(MakeSwitchControl(g.LoadBitmap("offon.png", 2), kDAWSync, 53, 69), "Sync measurement with DAW start/stop");
  attach(MakeSwitchControl(g.LoadBitmap("offon.png", 2), kWriteAutomation, 93, 69),
         "Enable automation data writing");
  attach(MakePushControl(312, 328, g.LoadBitmap("reset.png", 2), kReset), "Reset measurement");

  // One tooltip is shared by the RMS, EBU and DIAL offset switches.
  const char* const offsetTip = "Enable reference level as offset";

  // 5. RMS page.
  rmsPage.push_back(attach(MakePopupButton(133, 69, kRMSChannelConfig, g.LoadBitmap("rmschmode.png", 5)),
                           "Channel configuration"));
  // The value settings sit at x 185, 269 and 449; the switch and popups fill the gaps between
  // them.
  AddValueSetting(g, attach, rmsPage, {185, kRMSGain, "Pre gain"}, styles);
  AddValueSetting(g, attach, rmsPage, {269, kRMSRefLevel, "Reference level"}, styles);
  rmsPage.push_back(attach(MakeSwitchControl(g.LoadBitmap("offon.png", 2), kRMSDelta, 357, 69), offsetTip));
  rmsPage.push_back(attach(MakePopupButton(397, 69, kRMSMode, g.LoadBitmap("rmsmode.png", 3)), "Measurement method"));
  AddValueSetting(g, attach, rmsPage, {449, kRMSWindow, "Measurement window"}, styles);
  rmsPage.push_back(attach(MakePopupButton(533, 69, kRMSWFilterMode, g.LoadBitmap("rmsfilter.png", 7)), "Pre filter"));

  // One match bitmap is shared by every match button on all three pages.
  const IBitmap match = g.LoadBitmap("match.png", 2);
  const IText* big = &styles.readout;
  const IText* small = &styles.readoutSmall;
  const Readout rms[] = {
      {{25, 142, 125, 177}, "-144.0", big, "Integrated Loudness", 19, 185, kMatchRMSI, "Match Loudness", {89, 184, 131, 197}, "dBFS"},
      {{145, 142, 245, 177}, "-144.0", big, "Momentary Loudness", 0, 0, -1, nullptr, {209, 184, 251, 197}, "dBFS"},
      {{265, 142, 365, 177}, "-144.0", big, "Momentary Loudness max", 259, 185, kMatchRMSMLMax, "Match loudness", {329, 184, 371, 197}, "dBFS"},
      {{25, 250, 125, 285}, "-144.0", big, "Peak Max", 19, 293, kMatchRMSPeakMax, "Match loudness", {99, 292, 131, 305}, "dBFS"},
      {{145, 250, 245, 285}, "-144.0", big, "True Peak Max", 139, 293, kMatchRMSTPMax, "Match loudness", {219, 292, 251, 305}, "dBTP"},
      {{265, 250, 365, 285}, "0.0", big, "Crest", 0, 0, -1, nullptr, {339, 292, 371, 305}, "dB"},
  };
  // plug.mRMSReadouts must hold 12 indices, and the static_assert enforces this.
  AddReadouts(g, attach, rmsPage, rms, match, styles.unit, plug.mRMSReadouts);
  // Text controls ignore the mouse; these six carry tooltips, so they must
  // be found under the pointer (a click on them still does nothing).
  for (size_t i = 0; i < 6; ++i) g.GetControl(plug.mRMSReadouts[2 * i])->SetIgnoreMouse(false);

  // 6. EBU page.
  ebuPage.push_back(attach(MakePopupButton(133, 69, kEBUChannelConfig, g.LoadBitmap("ebuchmode.png", 5)),
                           "Channel configuration"));
  AddValueSetting(g, attach, ebuPage, {185, kEBUGain, "Pre gain"}, styles);
  AddValueSetting(g, attach, ebuPage, {269, kEBURefLevel, "Reference level"}, styles);
  ebuPage.push_back(attach(MakeSwitchControl(g.LoadBitmap("offon.png", 2), kEBUDelta, 357, 69), offsetTip));
  // EBU rows carry no tooltips, so unlike the RMS readouts their value texts keep ignoring the
  // mouse.
  const Readout ebu[] = {
      {{25, 142, 125, 177}, "-144.0", big, nullptr, 19, 185, kMatchEBUI, "Match loudness", {99, 184, 131, 197}, "LUFS"},
      {{145, 142, 245, 177}, "-144.0", big, nullptr, 0, 0, -1, nullptr, {219, 184, 251, 197}, "LUFS"},
      {{265, 142, 365, 177}, "-144.0", big, nullptr, 259, 185, kMatchEBUSLMax, "Match loudness STL Max", {339, 184, 371, 197}, "LUFS"},
      {{25, 250, 94, 285}, "-144.0", small, nullptr, 0, 0, -1, nullptr, {68, 292, 100, 305}, "LUFS"},
      {{115, 250, 184, 285}, "-144.0", small, nullptr, 109, 293, kMatchEBUMLMax, "Match loudness ML Max", {159, 292, 191, 305}, "LUFS"},
      {{205, 250, 274, 285}, "-144.0", small, nullptr, 199, 293, kMatchEBUTPMax, "Match loudness", {249, 292, 281, 305}, "dBTP"},
      {{295, 250, 364, 285}, "-144.0", small, nullptr, 0, 0, -1, nullptr, {339, 292, 371, 305}, "LU"},
  };
  // EBU units use the same unit style as RMS; only DIAL uses its own.
  AddReadouts(g, attach, ebuPage, ebu, match, styles.unit, plug.mEBUReadouts);

  // 7. DIAL page.
  dialPage.push_back(attach(MakePopupButton(133, 69, kDIALChannelConfig, g.LoadBitmap("dialchmode.png", 5)),
                            "Channel configuration"));
  AddValueSetting(g, attach, dialPage, {185, kDIALGain, "Pre gain"}, styles);
  AddValueSetting(g, attach, dialPage, {269, kDIALRefLevel, "Reference level"}, styles);
  dialPage.push_back(attach(MakeSwitchControl(g.LoadBitmap("offon.png", 2), kDIALDelta, 357, 69), offsetTip));
  // Only RMS and DIAL have a window setting at x 449; EBU leaves that slot empty.
  AddValueSetting(g, attach, dialPage, {449, kDIALWindow, "SL measurement window"}, styles);
  const IText* dbig = &styles.dialReadout;
  const IText* dsmall = &styles.dialReadoutSmall;
  // The DIAL rows repeat the EBU rectangles but use the DIAL value styles.
  const Readout dial[] = {
      {{25, 142, 125, 177}, "-144.0", dbig, nullptr, 19, 185, kMatchDIALI, "Match loudness", {99, 184, 131, 197}, "LKFS"},
      {{145, 142, 245, 177}, "-144.0", dbig, nullptr, 0, 0, -1, nullptr, {219, 184, 251, 197}, "LKFS"},
      {{265, 142, 365, 177}, "-144.0", dbig, nullptr, 259, 185, kMatchDIALSLMax, "Match loudness", {339, 184, 371, 197}, "LKFS"},
      {{25, 250, 94, 285}, "-144.0", dsmall, nullptr, 0, 0, -1, nullptr, {68, 292, 100, 305}, "LK"},
      {{115, 250, 184, 285}, "-144.0", dsmall, nullptr, 0, 0, -1, nullptr, {159, 292, 191, 305}, "%"},
      {{205, 250, 274, 285}, "-144.0", dsmall, nullptr, 199, 293, kMatchDIALTPMax, "Match loudness", {249, 292, 281, 305}, "dBTP"},
      {{295, 250, 364, 285}, "-144.0", dsmall, nullptr, 0, 0, -1, nullptr, {339, 292, 371, 305}, "LK"},
  };
  AddReadouts(g, attach, dialPage, dial, match, styles.dialUnit, plug.mDIALReadouts);

  // 8. Channel strips; the RMS and EBU pages share their lamps and meters.
  const IBitmap clip = g.LoadBitmap("clip.png", 2);
  const IBitmap meter = g.LoadBitmap("meter0.png", 1);
  const IBitmap dialClip = g.LoadBitmap("clip1.png", 2);
  const IBitmap dialMeter = g.LoadBitmap("meter1.png", 1);
  // There are six strips at a 32-point pitch. Example: ch 3 gives x0 = 408 + 96 = 504, and the
  // last strip sits at 568.
  for (int ch = 0; ch < 6; ++ch) {
    const int x0 = 408 + 32 * ch;
    const float x = float(x0);
    // Every label starts as "LFE" and goes into no page list.
    plug.mChannelLabelIdx[ch] = attach(new IVTextControlOV(IRECT(x - 2, 93, x + 18, 105), "LFE", styles.channelLabel));
    plug.mClipLampIdx[ch] = attach(new IBBitmapControlOV(x0, 107, clip));
    rmsPage.push_back(plug.mClipLampIdx[ch]);
    // One lamp and one meter per channel serve both the RMS and EBU pages.
    ebuPage.push_back(plug.mClipLampIdx[ch]);
    // The DIAL lamp has the same position as the RMS/EBU lamp; only the page lists tell them
    // apart.
    plug.mDialClipLampIdx[ch] = attach(new IBBitmapControlOV(x0, 107, dialClip));
    dialPage.push_back(plug.mDialClipLampIdx[ch]);
    // Meters are not inverted: a rising value uncovers the bitmap from the bottom.
    plug.mMeterIdx[ch] = attach(new IBMeterControlOV(x0, 112, meter, false));
    rmsPage.push_back(plug.mMeterIdx[ch]);
    ebuPage.push_back(plug.mMeterIdx[ch]);
    plug.mDialMeterIdx[ch] = attach(new IBMeterControlOV(x0, 112, dialMeter, false));
    dialPage.push_back(plug.mDialMeterIdx[ch]);
    // The peak text spans from x - 8 to x + 22, 30 points centred on the 16-point-offset strip,
    // and is in no page list.
    plug.mPeakTextIdx[ch] = attach(new IVTextControlOV(IRECT(x - 8, 333, x + 22, 345), "-144.0", styles.peak));
  }
}
