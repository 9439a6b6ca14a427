// Analyzer set-up through the host: when set-up rebuilds, what a rebuild
// keeps, the refresh periods, and activation.
#include <cmath>

#include "plugin_fixture.h"

using namespace q5plugin;

namespace {

using AnalyzerSetup = PluginHost;

// The changes apply in order, each to the state the previous one left. An unchanged set-up keeps
// its state, a new block size or a new rate rebuilds, and repeating 44100/1024 keeps the state
// again.
TEST_F(AnalyzerSetup, RebuildOnlyWhenRateOrBlockSizeChanges) {
  ASSERT_TRUE(StartProcessing(48000.0, 512, 2));
  UISet(kType, kAnalyzerEBU);
  struct Change {
    double rate;
    int block;
    bool rebuilds;
  };
  for (const Change c : {Change{48000.0, 512, false}, Change{48000.0, 1024, true}, Change{44100.0, 1024, true},
                         Change{44100.0, 1024, false}}) {
    // Just over a second gives an integrated value and leaves the output counter partway through
    // its period: at 48 kHz, 48100 = 20 × 2400 + 100.
    Stream(48100, Sine(1000.0, -20.0, c.rate));
    ASSERT_TRUE(plug->mEBUAnalyzer->HasIntegratedLoudness());
    ASSERT_NE(plug->mOutputParamCount, 0);
    ASSERT_TRUE(StartProcessing(c.rate, c.block, 2));
    // A rebuild starts every measurement and counter afresh; an unchanged
    // set-up keeps them.
    EXPECT_EQ(plug->mEBUAnalyzer->HasIntegratedLoudness(), !c.rebuilds) << c.rate << " " << c.block;
    EXPECT_EQ(plug->mOutputParamCount == 0, c.rebuilds);
    EXPECT_EQ(plug->mSampleRate, c.rate);
    EXPECT_EQ(plug->mBlockSize, c.block);
    // The DIAL analyzer is rebuilt with the new rate too.
    EXPECT_EQ(plug->mDIALAnalyzer->mSampleRate, c.rate);
  }
}

// Meter and output periods are rate/20 (50 ms) and the readout period is rate/10 (100 ms),
// truncated. For example, 22050/20 = 1102.5 gives 1102. Each start clears both counters.
TEST_F(AnalyzerSetup, RefreshPeriodsFollowTheRate) {
  struct Row {
    double rate;
    int meter, readout, output;
  };
  for (const Row r : {Row{44100.0, 2205, 4410, 2205}, Row{48000.0, 2400, 4800, 2400},
                      Row{96000.0, 4800, 9600, 4800}, Row{22050.0, 1102, 2205, 1102}}) {
    ASSERT_TRUE(StartProcessing(r.rate, 256, 2));
    EXPECT_EQ(plug->mMeterPeriod, r.meter) << r.rate;
    EXPECT_EQ(plug->mReadoutPeriod, r.readout) << r.rate;
    EXPECT_EQ(plug->mOutputParamPeriod, r.output) << r.rate;
    EXPECT_EQ(plug->mMeterCount, 0);
    EXPECT_EQ(plug->mOutputParamCount, 0);
  }
}

// The windows are set before a rate change. After the rebuild the RMS window is still 2000 ms, and
// the DIAL short window is recomputed for the new rate: 0.001 × 5000 × 44100 = 220500 samples.
TEST_F(AnalyzerSetup, SettingsSurviveARebuild) {
  ASSERT_TRUE(StartProcessing(48000.0, 512, 2));
  UISet(kRMSWindow, 2000.0);
  UISet(kDIALWindow, 5000.0);
  ASSERT_TRUE(StartProcessing(44100.0, 512, 2));
  EXPECT_EQ(plug->mRMSAnalyzer->mWindowMs, 2000.0);
  EXPECT_EQ(plug->mRMSAnalyzer->mLevelOffset, 0.0);
  EXPECT_EQ(plug->mDIALAnalyzer->mShortWindow.mLength, static_cast<int>(0.001 * 5000.0 * 44100.0));

  // "AES17" measures over 600 ms, whatever the window says, 3.0103 dB up.
  UISet(kRMSMode, kRMSModeAES17);
  EXPECT_EQ(plug->mRMSAnalyzer->mWindowMs, 600.0);
  ASSERT_TRUE(StartProcessing(32000.0, 512, 2));
  EXPECT_EQ(plug->mRMSAnalyzer->mWindowMs, 600.0);
  // 3.0103 dB is 10·log10(2). The offset and the 600 ms window both hold through a rebuild at 32
  // kHz.
  EXPECT_EQ(plug->mRMSAnalyzer->mLevelOffset.Load(), 3.0103);
  EXPECT_EQ(plug->mRMSAnalyzer->mMeterMode.Load(), kRMSModeAES17);

  // Leaving it restores the window length.
  UISet(kRMSMode, kRMSModeAVG);
  // The 2000 ms window is remembered through the AES17 period and its rebuild.
  EXPECT_EQ(plug->mRMSAnalyzer->mWindowMs, 2000.0);
  EXPECT_EQ(plug->mRMSAnalyzer->mLevelOffset.Load(), 0.0);
}

// Only the first row clears: that host, reactivated, with sync on and resets allowed. Deactivating
// alone, sync off, kNoResetOnSync on or another host name all keep the measurement.
TEST_F(AnalyzerSetup, ActivationResetsOnlyForOneHostWithSyncAndResets) {
  struct Row {
    const char* host;
    bool active;
    int sync, noReset;
    bool clears;
  };
  const Row rows[] = {
      {"iZotope RX 10", true, 1, 0, true},   {"iZotope RX 10", false, 1, 0, false},
      {"iZotope RX 10", true, 0, 0, false},  {"iZotope RX 10", true, 1, 1, false},
      {"Quelmar5 Test Host", true, 1, 0, false},
  };
  for (const Row& r : rows) {
    q5host::Instance::Options options;
    options.hostName = r.host;
    Create(options);
    ASSERT_TRUE(StartProcessing(48000.0, 512, 2));
    UISet(kType, kAnalyzerEBU);
    UISet(kDAWSync, r.sync);
    UISet(kNoResetOnSync, r.noReset);
    Stream(48000, Sine(1000.0, -20.0, 48000.0));
    ASSERT_TRUE(plug->mEBUAnalyzer->HasIntegratedLoudness());
    // Rows with active false stop after deactivation, which shows that deactivating does not clear
    // by itself.
    inst->Component()->setActive(false);
    if (r.active) inst->Component()->setActive(true);
    EXPECT_EQ(!plug->mEBUAnalyzer->HasIntegratedLoudness(), r.clears)
        << r.host << " active " << r.active << " sync " << r.sync << " noReset " << r.noReset;
  }
}

}  // namespace
