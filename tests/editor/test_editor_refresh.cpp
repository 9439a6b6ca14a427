// Page switching and the meter and readout refresh of the open editor.
#include <cmath>

#include "basic_controls.h"
#include "editor_fixture.h"

using namespace q5editor;

namespace {

// Opens the editor in SetUp and keeps its graphics in g, so every helper below reads the controls
// of that one open editor.
class EditorPages : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    g = &Open();
  }
  // Converts the plain value to normalized and sends it only as a UI change, so the checks below
  // rest on the plug-in's own reaction to that change rather than on a control being moved by the
  // delegate.
  void Set(int idx, double plain) { plug->SendParameterValueFromUI(idx, plug->GetParam(idx)->ToNormalized(plain)); }
  std::string Text(int idx) const { return static_cast<const ITextControl*>(g->GetControl(idx))->GetStr(); }
  // A control counts as shown exactly when it is not hidden.
  bool Shown(int idx) const { return !g->GetControl(idx)->IsHidden(); }
  double Value(int idx) const { return g->GetControl(idx)->GetValue(); }
  // Gives the channel label texts in the order of mChannelLabelIdx, so the expected lists compare
  // position by position.
  std::vector<std::string> Labels() const {
    std::vector<std::string> v;
    for (int idx : plug->mChannelLabelIdx) v.push_back(Text(idx));
    return v;
  }
  // Visible page: the RMS, EBU and DIAL readouts' first value.
  std::string Page() const {
    // The names are joined, not chosen: if two pages showed at once the result would be "RMSEBU",
    // so one equality check also proves the other pages hidden, and no visible page gives "".
    std::string p;
    if (Shown(plug->mRMSReadouts[0])) p += "RMS";
    if (Shown(plug->mEBUReadouts[0])) p += "EBU";
    if (Shown(plug->mDIALReadouts[0])) p += "DIAL";
    return p;
  }
  // Runs the refresh as the idle loop does when both flags are due.
  void Refresh() {
    // Both flags are set by hand so that a single OnIdle runs the meter and the readout refresh
    // together, whatever the idle timing.
    plug->mMetersDue = true;
    plug->mReadoutsDue = true;
    plug->OnIdle();
  }
  // Each readout array holds value and unit control indices in alternation, so entry 2*i is the
  // value text of readout i; n counts readouts, not array entries.
  std::vector<std::string> Readouts(const int* pairs, int n) const {
    std::vector<std::string> v;
    for (int i = 0; i < n; ++i) v.push_back(Text(pairs[2 * i]));
    return v;
  }

  IGraphics* g = nullptr;
};

using Strings = std::vector<std::string>;

}  // namespace

TEST_F(EditorPages, PageSwitchingFollowsTheSettings) {
  struct Case {
    int type, filter, rmsDelta, ebuDelta, dialDelta, truePeak, ebuConfig, dialConfig;
    const char* page;
    bool leqMBackground;
    // Each case sets all seven settings before the type, so the page switch and the unit and label
    // texts are checked against a complete set of settings.
    Strings units;  // RMS IL, ML, ML Max, Peak Max; EBU IL, ML Max; DIAL IL, LRA
    bool truePeakScale;
    Strings labels;
  };
  // Six channel labels are expected on the RMS page whatever the EBU and DIAL channel configs
  // hold.
  const Strings rmsLabels = {"L", "R", "3", "4", "5", "6"};
  const Case cases[] = {
      {kAnalyzerRMS, kWFilterOff, 0, 0, 0, 1, 1, 1, "RMS", false,
       {"dBFS", "dBFS", "dBFS", "dBFS", "LUFS", "LUFS", "LKFS", "LK"}, false, rmsLabels},
      {kAnalyzerRMS, kWFilterLeqM, 1, 0, 0, 1, 4, 1, "RMS", true,
       {"Leq(M)", "Leq(M)", "Leq(M)", "dBFS", "LUFS", "LUFS", "LKFS", "LK"}, false, rmsLabels},
      {kAnalyzerRMS, kWFilterBS1770, 1, 1, 0, 0, 1, 1, "RMS", false,
       {"dB", "dB", "dB", "dBFS", "LU", "LU", "LKFS", "LK"}, false, rmsLabels},
      {kAnalyzerEBU, kWFilterOff, 0, 0, 0, 1, 4, 1, "EBU", false,
       {"dBFS", "dBFS", "dBFS", "dBFS", "LUFS", "LUFS", "LKFS", "LK"}, true, {"L", "R", "C", "LFE", "Ls", "Rs"}},
      {kAnalyzerEBU, kWFilterOff, 0, 1, 1, 0, 0, 1, "EBU", false,
       {"dBFS", "dBFS", "dBFS", "dBFS", "LU", "LU", "LK", "LK"}, false, {"M", "", "", "", "", ""}},
      {kAnalyzerDIAL, kWFilterOff, 0, 0, 1, 1, 0, 2, "DIAL", false,
       {"dBFS", "dBFS", "dBFS", "dBFS", "LUFS", "LUFS", "LK", "LK"}, true, {"L", "R", "Ls", "Rs", "", ""}},
      {kAnalyzerDIAL, kWFilterOff, 0, 0, 0, 0, 0, 3, "DIAL", false,
       {"dBFS", "dBFS", "dBFS", "dBFS", "LUFS", "LUFS", "LKFS", "LK"}, false, {"L", "R", "Ls", "Rs", "LFE", ""}},
      {kAnalyzerDIAL, kWFilterOff, 0, 0, 0, 0, 0, 1, "DIAL", false,
       {"dBFS", "dBFS", "dBFS", "dBFS", "LUFS", "LUFS", "LKFS", "LK"}, false, {"L", "R", "", "", "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.page << " filter " << c.filter << " tp " << c.truePeak);
    Set(kRMSWFilterMode, c.filter);
    Set(kRMSDelta, c.rmsDelta);
    Set(kEBUDelta, c.ebuDelta);
    Set(kDIALDelta, c.dialDelta);
    Set(kTruePeak, c.truePeak);
    Set(kEBUChannelConfig, c.ebuConfig);
    Set(kDIALChannelConfig, c.dialConfig);
    Set(kType, c.type);
    EXPECT_EQ(Page(), c.page);
    // Every control of the visible page shows, every other page's is hidden
    // (the shared strips belong to the RMS and EBU pages).
    const std::vector<int>* lists[] = {&plug->mRMSControls, &plug->mEBUControls, &plug->mDIALControls};
    // For the shown page every listed control must show except the two RMS backgrounds, which are
    // checked on their own below; another page's control need not be hidden when the shown page's
    // list also holds it.
    for (int t = 0; t < 3; ++t)
      for (int idx : *lists[t]) {
        const bool background = idx == plug->mRMSBackgroundIdx || idx == plug->mRMSLeqMBackgroundIdx;
        const bool shared = std::count(lists[c.type]->begin(), lists[c.type]->end(), idx) > 0;
        if (t == c.type && !background) {
          EXPECT_TRUE(Shown(idx)) << idx;
        } else if (t != c.type && !shared) {
          EXPECT_FALSE(Shown(idx)) << idx;
        }
      }
    // Exactly one of the two RMS backgrounds shows: the Leq(M) one only in the case with the
    // Leq(M) weighting filter.
    if (c.type == kAnalyzerRMS) {
      EXPECT_EQ(Shown(plug->mRMSLeqMBackgroundIdx), c.leqMBackground);
      EXPECT_EQ(Shown(plug->mRMSBackgroundIdx), !c.leqMBackground);
    }
    // The odd entries are unit texts: RMS pairs 0 to 3, EBU pairs 0 and 4, DIAL pairs 0 and 3; for
    // example, the BS1770 filter with both deltas on turns the RMS units into dB and the EBU units
    // into LU.
    const Strings units = {Text(plug->mRMSReadouts[1]),  Text(plug->mRMSReadouts[3]),
                           Text(plug->mRMSReadouts[5]),  Text(plug->mRMSReadouts[7]),
                           Text(plug->mEBUReadouts[1]),  Text(plug->mEBUReadouts[9]),
                           Text(plug->mDIALReadouts[1]), Text(plug->mDIALReadouts[7])};
    EXPECT_EQ(units, c.units);
    // Exactly one of the two peak scale labels shows at a time.
    EXPECT_EQ(Shown(plug->mTruePeakScaleLabelIdx), c.truePeakScale);
    EXPECT_EQ(Shown(plug->mPeakScaleLabelIdx), !c.truePeakScale);
    EXPECT_EQ(Labels(), c.labels);
  }
}

TEST_F(EditorPages, TypeAutomationFromTheAudioThreadSwitchesAtTheNextIdleTick) {
  // Sets the type and reports the change as the host would, from a thread other than the one that
  // owns the controls.
  std::thread audio([&] {
    plug->GetParam(kType)->Set(kAnalyzerDIAL);
    plug->OnParamChange(kType, EParamSource::kHost, 0);
  });
  audio.join();
  // The controls have not changed yet; the switch waits for the main thread's next idle call.
  EXPECT_EQ(Page(), "RMS") << "controls are the main thread's";
  plug->OnIdle();
  EXPECT_EQ(Page(), "DIAL");
  EXPECT_EQ(Labels(), Strings({"L", "R", "", "", "", ""}));
}

TEST_F(EditorPages, MeterChannelMapsLevelPeakAndClip) {
  struct Case {
    double level, peak, clip;
    double meter;
    const char* text;
    double lamp;
  };
  // The meter maps -60..+12 dB to 0..1 (-24 gives 36/72 = 0.5, -30 gives 30/72) and clamps outside
  // that range; the peak text rounds to one decimal with a leading space, and -143.96 already
  // reads "-inf"; the lamp stays dark at a clip of 0.5 and lights at 0.51.
  const Case cases[] = {
      {-60.0, -12.34, 0.5, 0.0, " -12.3", 0.0},  {-80.0, -12.36, 0.51, 0.0, " -12.4", 1.0},
      {12.0, 0.0, 1.0, 1.0, " 0.0", 1.0},        {30.0, 3.05, 0.0, 1.0, " 3.1", 0.0},
      {-24.0, -144.0, 0.0, 0.5, "-inf", 0.0},    {-30.0, -150.0, 0.0, 30.0 / 72, "-inf", 0.0},
      {-24.0, -143.96, 0.0, 0.5, "-inf", 0.0},
  };
  const int meter = plug->mMeterIdx[2], text = plug->mPeakTextIdx[2], lamp = plug->mClipLampIdx[2];
  for (const Case& c : cases) {
    plug->UpdateMeterChannel(meter, text, lamp, c.level, c.peak, c.clip);
    EXPECT_NEAR(Value(meter), c.meter, 1e-12) << c.level;
    EXPECT_EQ(Text(text), c.text) << c.peak;
    EXPECT_EQ(Value(lamp), c.lamp) << c.clip;
  }
  // Nothing changed, nothing to draw.
  g->Draw();
  plug->UpdateMeterChannel(meter, text, lamp, -24.0, -143.96, 0.0);
  IRECT dirty;
  EXPECT_FALSE(g->IsDirty(dirty));
}

TEST_F(EditorPages, ReadoutTextRule) {
  struct Case {
    bool offset, valid;
    int precision;
    double value, reference, floor;
    const char* text;
  };
  // "---" means not valid; the offset subtracts the reference (-20 - -18 = -2.0); the floor is
  // tested against the value before the offset, so -143.5 under -143 reads "-inf" while -141 reads
  // -123.0; precision 0 rounds 49.6 to "50".
  const Case cases[] = {
      {false, false, 1, -20.0, -18.0, -143.0, "---"}, {false, true, 1, -20.0, -18.0, -143.0, "-20.0"},
      {true, true, 1, -20.0, -18.0, -143.0, "-2.0"},  {true, true, 1, -143.5, -18.0, -143.0, "-inf"},
      {true, true, 1, -141.0, -18.0, -143.0, "-123.0"}, {true, true, 1, -23.0, -23.0, -70.0, "0.0"},
      {false, true, 0, 49.6, 0.0, 0.0, "50"},         {false, true, 1, -0.96, 0.0, -143.0, "-1.0"},
      {false, true, 1, -70.05, 0.0, -70.0, "-inf"},
  };
  const int idx = plug->mEBUReadouts[0];
  for (const Case& c : cases) {
    plug->SetReadoutText(idx, c.offset, c.valid, c.precision, c.value, c.reference, c.floor);
    EXPECT_EQ(Text(idx), c.text) << c.value;
  }
}

TEST_F(EditorPages, SilenceShowsDashesAndInfinityPerType) {
  struct Case {
    int type;
    Strings readouts;
  };
  const Case cases[] = {
      {kAnalyzerRMS, {"-inf", "-inf", "-inf", "-inf", "-inf", "0.0"}},
      {kAnalyzerEBU, {"---", "-inf", "-inf", "-inf", "-inf", "-inf", "---"}},
      {kAnalyzerDIAL, {"---", "-inf", "-inf", "---", "---", "-inf", "---"}},
  };
  for (const Case& c : cases) {
    Set(kType, c.type);
    Refresh();
    // Picks the readout array of the page just selected, so the count of expected texts decides
    // how many readouts are read.
    const auto& pairs = c.type == kAnalyzerRMS ? plug->mRMSReadouts.data()
                        : c.type == kAnalyzerEBU ? plug->mEBUReadouts.data()
                                                 : plug->mDIALReadouts.data();
    EXPECT_EQ(Readouts(pairs, int(c.readouts.size())), c.readouts) << c.type;
    // On every page the six peak texts of silence read "-inf".
    for (int ch = 0; ch < 6; ++ch) EXPECT_EQ(Text(plug->mPeakTextIdx[ch]), "-inf");
  }
  // AES17 lifts silence above the floor.
  Set(kType, kAnalyzerRMS);
  // With AES17 mode on, the RMS page's first readout of silence reads -141.0 where the default
  // mode read "-inf".
  Set(kRMSMode, kRMSModeAES17);
  Refresh();
  EXPECT_EQ(Text(plug->mRMSReadouts[0]), "-141.0");
}

TEST_F(EditorPages, RefreshWritesAllSixStripsOfTheActiveType) {
  // Distinct levels per channel, channel 1 included; nothing past 6.
  for (int type : {kAnalyzerRMS, kAnalyzerEBU, kAnalyzerDIAL}) {
    Set(kType, type);
    for (int k = 0; k < 6; ++k) {
      // Channel k gets a level of -6(k+1) dB: -6 dB on channel 0 down to -36 dB on channel 5.
      const double amp = std::pow(10.0, (-6.0 * (k + 1)) / 20.0);
      // Only channel 0 is set to clip, so a lamp lit on any other channel would mean values landed
      // on the wrong strip.
      const double clip = k == 0 ? 1.0 : 0.0;
      if (type == kAnalyzerRMS) {
        plug->mRMSAnalyzer->mPeak[k].mLevel = amp, plug->mRMSAnalyzer->mPeak[k].mMax = amp;
        plug->mRMSAnalyzer->mClip[k].mValue = clip;
      } else if (type == kAnalyzerEBU) {
        plug->mEBUAnalyzer->mPeak[k].mLevel = amp, plug->mEBUAnalyzer->mPeak[k].mMax = amp;
        plug->mEBUAnalyzer->mClip[k].mValue = clip;
      } else {
        plug->mDIALAnalyzer->mPeak[k].mLevel = amp, plug->mDIALAnalyzer->mPeak[k].mMax = amp;
        plug->mDIALAnalyzer->mClip[k].mValue = clip;
      }
    }
    Refresh();
    const bool dial = type == kAnalyzerDIAL;
    for (int k = 0; k < 6; ++k) {
      // The DIAL page has its own meters and lamps, while all three pages share the same six peak
      // texts.
      const int meter = dial ? plug->mDialMeterIdx[k] : plug->mMeterIdx[k];
      const int lamp = dial ? plug->mDialClipLampIdx[k] : plug->mClipLampIdx[k];
      // The same -60..+12 mapping as the single channel test: channel 0 at -6 dB gives 54/72 =
      // 0.75.
      EXPECT_NEAR(Value(meter), (60.0 - 6.0 * (k + 1)) / 72.0, 1e-9) << type << " ch " << k;
      char want[16];
      std::snprintf(want, sizeof want, " %.1f", -6.0 * (k + 1));
      EXPECT_EQ(Text(plug->mPeakTextIdx[k]), want) << type << " ch " << k;
      EXPECT_EQ(Value(lamp), k == 0 ? 1.0 : 0.0) << type << " ch " << k;
    }
  }
}

TEST_F(EditorPages, DialogueReadoutsKeepTheirValuesAfterTheStoreWraps) {
  Set(kType, kAnalyzerDIAL);
  DialogueGate& gate = plug->mDIALAnalyzer->mDialogueGate;
  // The mean energy sits 0.691 dB above -24, and the readout is expected to show exactly -24.0.
  gate.mMeanEnergy = EnergyFromLevel(-24.0 + 0.691);
  gate.mTotalBlocks = 40;
  // 10 dialogue blocks out of 40 is the 25 expected in the readout at index 8.
  gate.mDialogueBlocks = 10;
  gate.mCount = 0;  // the store came round to its start
  // With mCount at zero, only the wrap flag and the stored totals can give the readouts their
  // values.
  gate.mWrapped = 1;
  Refresh();
  EXPECT_EQ(Text(plug->mDIALReadouts[0]), "-24.0");
  EXPECT_EQ(Text(plug->mDIALReadouts[8]), "25");
}

// A redraw of what changed leaves the same pixels as a redraw of everything:
// glyphs that reach past their text box ("-inf") leave nothing behind.
TEST_F(EditorPages, ChangedTextsLeaveNoStalePixels) {
  for (float scale : {1.0f, 1.5f, 2.0f}) {
    SCOPED_TRACE(scale);
    g->Resize(PLUG_WIDTH, PLUG_HEIGHT, scale);
    // "-inf" comes back after a shorter text, and "-144.0" is the widest, so each change both
    // grows and shrinks the drawn glyphs.
    for (const char* text : {"-inf", "-20.0", "-inf", "---", "-144.0"}) {
      for (int pair = 0; pair < 6; ++pair)
        static_cast<ITextControl*>(g->GetControl(plug->mRMSReadouts[2 * pair]))->SetStr(text);
      for (int idx : plug->mPeakTextIdx) static_cast<ITextControl*>(g->GetControl(idx))->SetStr(text);
      // This draw repaints only the controls whose text changed; its pixels are kept before a full
      // repaint of the same state.
      g->Draw();
      const Canvas& c = g->GetCanvas();
      // Four bytes per pixel, counted from the canvas size at the current scale.
      const size_t bytes = 4 * size_t(c.W()) * size_t(c.H());
      const std::vector<uint8_t> changed(c.Pixels(), c.Pixels() + bytes);
      g->SetAllControlsDirty();
      g->Draw();
      const std::vector<uint8_t> full(c.Pixels(), c.Pixels() + bytes);
      EXPECT_TRUE(changed == full) << text;
    }
  }
}
