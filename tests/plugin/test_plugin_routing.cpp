// Block processing through the host: routing and gain per channel
// configuration, sample formats, odd layouts and DAW synchronisation.
#include <cmath>

#include "plugin_fixture.h"

using namespace q5plugin;

namespace {

using Routing = PluginHost;

// A distinct constant per input channel.
double ChannelConstant(int c) { return 0.05 * (c + 1); }

// Largest input value of channel c that the active analyzer's peak bar saw.
double AnalyzerPeak(Quelmar5& plug, int type, int c) {
  // Any type other than RMS or EBU falls through to the DIAL analyzer, so the caller must pass one
  // of the three analyzer types.
  return type == kAnalyzerRMS ? plug.mRMSAnalyzer->mPeak[c].mMax.Load()
         : type == kAnalyzerEBU ? plug.mEBUAnalyzer->mPeak[c].mMax.Load()
                                : plug.mDIALAnalyzer->mPeak[c].mMax.Load();
}

// Each row runs with both link settings. Six 32-bit channels carry a distinct constant, and the
// gain is 6 dB. Active channels must come out scaled and reach their peak bars. Inactive channels
// pass unchanged when kNoLinkOutput is 1, are zeroed when it is 0, and their peak bars stay at 0.
TEST_F(Routing, ChannelConfigurationsWithAndWithoutLink) {
  struct Row {
    int type, config;
    // For example, 0x1F marks channels 1 to 5 and 0x3F marks all six.
    uint32_t active;  // bit c: channel c + 1
  };
  const Row rows[] = {
      {kAnalyzerRMS, kRMSStereo, 0x03}, {kAnalyzerRMS, kRMSLeft, 0x01},     {kAnalyzerRMS, kRMSRight, 0x02},
      {kAnalyzerRMS, kRMS4Ch, 0x0F},    {kAnalyzerRMS, kRMS6Ch, 0x3F},      {kAnalyzerEBU, kLoudness1_0, 0x01},
      {kAnalyzerEBU, kLoudness2_0, 0x03}, {kAnalyzerEBU, kLoudness4_0, 0x0F}, {kAnalyzerDIAL, kLoudness4_1, 0x1F},
      {kAnalyzerDIAL, kLoudness5_1, 0x3F},
  };
  // Both arrays are indexed by r.type, so their order follows the analyzer type values.
  const int configParam[] = {kRMSChannelConfig, kEBUChannelConfig, kDIALChannelConfig};
  const int gainParam[] = {kRMSGain, kEBUGain, kDIALGain};
  // 6 dB gives g = 10^(6/20), about 1.995.
  const double gainDb = 6.0, g = std::pow(10.0, gainDb / 20.0);
  ASSERT_TRUE(StartProcessing(48000.0, 256, 6));
  UISet(kTruePeak, 0);  // the bars then hold sample peaks
  for (const Row& r : rows) {
    for (int link : {0, 1}) {
      UISet(kType, r.type);
      UISet(configParam[r.type], r.config);
      UISet(gainParam[r.type], gainDb);
      UISet(kNoLinkOutput, link);
      // Pulsing reset clears the peak maxima left by the previous row, so each row's expectations
      // see only its own stream.
      UISet(kReset, 1);
      UISet(kReset, 0);
      Stream(256, [](int c, int64_t) { return ChannelConstant(c); });
      for (int c = 0; c < 6; ++c) {
        const bool on = (r.active >> c) & 1u;
        // The host carries 32-bit samples here, so the expected input is the float value of the
        // constant: 0.15 for channel 3 is not exact in float.
        const double in = static_cast<float>(ChannelConstant(c));
        // With kRMSLeft, channel 2 expects 0.1 with link 1 and 0 with link 0.
        const double expectOut = on ? in * g : link ? in : 0.0;
        SCOPED_TRACE(testing::Message() << "type " << r.type << " config " << r.config << " link " << link
                                        << " channel " << c + 1);
        EXPECT_NEAR(lastOut[c].back(), expectOut, 1e-6);
        EXPECT_NEAR(AnalyzerPeak(*plug, r.type, c), on ? in * g : 0.0, 1e-9);
      }
    }
  }
}

// 64-bit samples let a 1e-12 tolerance hold across the range. At 60 dB the 1e-3 input becomes 1.0,
// and at -60 dB it becomes 1e-6. The negative right channel checks that the sign is kept.
TEST_F(Routing, GainAcrossItsRange) {
  ASSERT_TRUE(StartProcessing(48000.0, 128, 2, /*wide=*/true));
  for (double db : {-60.0, -20.5, 0.0, 0.1, 12.0, 60.0}) {
    UISet(kRMSGain, db);
    Stream(128, [](int c, int64_t) { return c == 0 ? 1e-3 : -0.25e-3; });
    EXPECT_NEAR(lastOut[0].back(), 1e-3 * std::pow(10.0, db / 20.0), 1e-12) << db;
    EXPECT_NEAR(lastOut[1].back(), -0.25e-3 * std::pow(10.0, db / 20.0), 1e-12) << db;
  }
}

// The first path stores the reference, and the other three must equal it exactly, not merely
// within a tolerance.
TEST_F(Routing, SampleFormatsAndInPlaceMeasureAlike) {
  // Values a 32-bit host can carry exactly, so every path sees the same input.
  const Signal programme = [](int c, int64_t i) {
    // A carrier is shaped by a slow envelope of about 8976 samples per cycle. The offset c gives
    // each channel its own phase.
    return static_cast<double>(static_cast<float>(0.3 * std::sin(0.05 * static_cast<double>(i) + c) *
                                                  std::sin(0.0007 * static_cast<double>(i))));
  };
  struct Path {
    bool wide, inPlace;
  };
  double reference[4] = {};
  bool first = true;
  for (const Path p : {Path{false, false}, Path{true, false}, Path{false, true}, Path{true, true}}) {
    // A new instance per path keeps measurements from accumulating across paths.
    Create({});
    ASSERT_TRUE(StartProcessing(48000.0, 512, 2, p.wide));
    UISet(kType, kAnalyzerEBU);
    StreamOptions o;
    o.inPlace = p.inPlace;
    Stream(3 * 48000, programme, o);
    const EBUAnalyzer& ebu = *plug->mEBUAnalyzer;
    // These are the integrated value, the momentary maximum energy, the short-term block energy
    // and the true-peak maximum of channel 2.
    const double got[4] = {ebu.mIntegrated.mIntegratedDb.Load(), ebu.mMomentary.mMaxEnergy.Load(),
                           ebu.mShortTerm.mBlockEnergy.Load(), ebu.mTruePeak[1].mMax.Load()};
    for (int k = 0; k < 4; ++k) {
      if (first) reference[k] = got[k];
      else EXPECT_EQ(got[k], reference[k]) << "wide " << p.wide << " in place " << p.inPlace << " value " << k;
    }
    first = false;
  }
}

// With one host channel, the stereo configuration's second channel gets no input, so its peak bar
// stays at 0. The output is 0.5 × 10^(-6/20), about 0.2506.
TEST_F(Routing, MonoHostWithStereoConfiguration) {
  ASSERT_TRUE(StartProcessing(48000.0, 256, 1));
  UISet(kRMSGain, -6.0);
  Stream(256, [](int, int64_t) { return 0.5; });
  ASSERT_EQ(lastOut.size(), 1u);
  EXPECT_NEAR(lastOut[0].back(), 0.5 * std::pow(10.0, -6.0 / 20.0), 1e-6);
  EXPECT_GT(plug->mRMSAnalyzer->mPeak[0].mMax.Load(), 0.0);
  EXPECT_EQ(plug->mRMSAnalyzer->mPeak[1].mMax.Load(), 0.0);
}

TEST_F(Routing, BlockWithoutBuffers) {
  ASSERT_TRUE(StartProcessing(48000.0, 512, 2));
  UISet(kType, kAnalyzerEBU);
  Stream(2 * 48000, Sine(1000.0, -20.0, 48000.0));
  const double before = plug->mEBUAnalyzer->mIntegrated.mIntegratedDb;
  ASSERT_GT(before, -30.0);
  // No input bus data, then no bus data at all: processing goes on safely and
  // silence does not move the gated loudness.
  std::vector<float> out(512, 1.0f);
  // Both outputs alias one buffer that is prefilled with 1.0, so a zero shows that processing
  // wrote silence.
  void* outs[2] = {out.data(), out.data()};
  for (int i = 0; i < 20; ++i) EXPECT_EQ(inst->Process(nullptr, outs, 512), Steinberg::kResultOk);
  EXPECT_EQ(out[100], 0.0f);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(inst->Process(nullptr, nullptr, 512), Steinberg::kResultOk);
  // Only the last 400 ms of the tone, fading out of the window, count on.
  EXPECT_NEAR(plug->mEBUAnalyzer->mIntegrated.mIntegratedDb.Load(), before, 0.5);
}

// The rows say this: with sync off, the loudness always integrates. With sync on and no valid
// tempo, it also integrates. With a valid tempo, a stopped transport holds the count. A start from
// stopped resets unless kNoResetOnSync is 1, and a transport that was already running keeps
// integrating.
TEST_F(Routing, TransportAndSync) {
  struct Row {
    int sync;
    bool tempoValid, runningBefore, runningNow;
    int noReset;
    bool resets, integrates;
  };
  const Row rows[] = {
      {0, true, false, true, 0, false, true},  {0, true, false, false, 0, false, true},
      {1, false, false, false, 0, false, true}, {1, false, false, true, 0, false, true},
      {1, true, false, false, 0, false, false}, {1, true, true, false, 0, false, false},
      {1, true, false, true, 0, true, true},    {1, true, false, true, 1, false, true},
      {1, true, true, true, 0, false, true},
  };
  ASSERT_TRUE(StartProcessing(48000.0, 480, 2));
  UISet(kType, kAnalyzerEBU);
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "sync " << r.sync << " tempo valid " << r.tempoValid << " before "
                                    << r.runningBefore << " now " << r.runningNow << " no reset " << r.noReset);
    UISet(kDAWSync, 0);
    UISet(kReset, 1);
    UISet(kReset, 0);
    Stream(2 * 48000, Sine(1000.0, -20.0, 48000.0));
    // After 2 s the count must exceed 10, so that a reset shows as a drop even after another
    // second refills it.
    const int stored = plug->mEBUAnalyzer->mIntegrated.mCount;
    ASSERT_GT(stored, 10);
    UISet(kDAWSync, r.sync);
    UISet(kNoResetOnSync, r.noReset);
    // Setting the previous transport state directly decides whether the first block sees a start.
    plug->mTransportRunning = r.runningBefore;
    StreamOptions o;
    o.block = 480;
    o.playing = r.runningNow;
    o.tempoValid = r.tempoValid;
    Stream(48000, Sine(1000.0, -20.0, 48000.0), o);
    const int now = plug->mEBUAnalyzer->mIntegrated.mCount;
    if (r.resets) EXPECT_LT(now, stored);
    else if (r.integrates) EXPECT_GT(now, stored);
    else EXPECT_EQ(now, stored);
    // The peak bars move whether or not the loudness integrates.
    EXPECT_GT(plug->mEBUAnalyzer->mPeak[0].mLevel.Load(), 0.0);
  }
}

}  // namespace
