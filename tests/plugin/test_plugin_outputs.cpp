// Output parameters through the host, with and without a run loop, the
// host-specific edit brackets and the latency reports by host.
#include <cmath>

#include "plugin_fixture.h"

using namespace q5plugin;

namespace {

class Outputs : public PluginHost, public ::testing::WithParamInterface<bool> {};

int OutputWrites(const std::map<int, int>& writes) {
  int n = 0;
  for (const auto& [id, count] : writes)
    if (IsOutputParam(id)) n += count;
  return n;
}

TEST_P(Outputs, WrittenEvery50msOfAudioWhileOn) {
  q5host::Instance::Options options;
  options.offerRunLoop = GetParam();
  Create(options);
  ASSERT_TRUE(StartProcessing(48000.0, 480, 2));
  UISet(kType, kAnalyzerEBU);

  // Off: nothing is written.
  Stream(48000, Sine(1000.0, -20.0, 48000.0));
  EXPECT_EQ(OutputWrites(writes), 0);

  // On: every 50 ms of audio, no editor open.
  UISet(kWriteAutomation, 1);
  writes.clear();
  Stream(2 * 48000, Sine(1000.0, -20.0, 48000.0), {.block = 480});
  EXPECT_GE(writes[kOutEBUIL], 39);
  EXPECT_LE(writes[kOutEBUIL], 41);
  for (int id = kOutEBUIL; id <= kOutEBULRA; ++id) EXPECT_EQ(writes[id], writes[kOutEBUIL]) << id;
  EXPECT_EQ(writes[kOutRMSIL] + writes[kOutDIALIL], 0);  // only the active type
  // The stream ends on a write: the host holds the meter's values of now.
  const EBUAnalyzer& ebu = *plug->mEBUAnalyzer;
  EXPECT_NEAR(Latest(kOutEBUIL), ebu.IntegratedLoudness(), 1e-9);
  EXPECT_NEAR(Latest(kOutEBUML), ebu.MomentaryLoudness(), 1e-9);
  EXPECT_NEAR(Latest(kOutEBUMLMax), ebu.MomentaryMaxLoudness(), 1e-9);
  EXPECT_NEAR(Latest(kOutEBUSL), ebu.ShortTermLoudness(), 1e-9);
  EXPECT_NEAR(Latest(kOutEBUSLMax), ebu.ShortTermMaxLoudness(), 1e-9);
  EXPECT_NEAR(Latest(kOutEBUTPMax), ebu.TruePeakMax(), 1e-9);
  EXPECT_NEAR(Latest(kOutEBUML), -20.0, 0.1 + 1e-9);
  EXPECT_NEAR(Latest(kOutEBULRA), 0.0, 0.1 + 1e-9);
  // Hosts that offer a run loop hear it from the main thread only.
  for (const auto& call : handlerLog) EXPECT_EQ(call.thread, std::this_thread::get_id());
}

INSTANTIATE_TEST_SUITE_P(RunLoop, Outputs, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "WithRunLoop" : "WithoutRunLoop"; });

using OutputValues = PluginHost;

TEST_F(OutputValues, SteadySineForRMSAndDIAL) {
  ASSERT_TRUE(StartProcessing(48000.0, 512, 2));
  UISet(kWriteAutomation, 1);
  // RMS averaged over the two channels: a -20 dBFS sine reads -23 dBFS RMS.
  UISet(kRMSMode, kRMSModeAVG);
  Stream(3 * 48000, Sine(1000.0, -20.0, 48000.0));
  EXPECT_NEAR(Latest(kOutRMSIL), -23.0, 0.1 + 1e-9);
  EXPECT_NEAR(Latest(kOutRMSML), -23.0, 0.1 + 1e-9);
  EXPECT_NEAR(Latest(kOutRMSMLMax), -23.0, 0.1 + 1e-9);
  EXPECT_NEAR(Latest(kOutRMSPeakMax), -20.0, 0.1 + 1e-9);
  EXPECT_NEAR(Latest(kOutRMSTPMax), -20.0, 0.1 + 1e-9);
  EXPECT_NEAR(Latest(kOutRMSCrest), 3.0, 0.1 + 1e-9);

  UISet(kType, kAnalyzerDIAL);
  UISet(kDIALWindow, 3000.0);
  Stream(6 * 48000, Sine(1000.0, -20.0, 48000.0));
  EXPECT_NEAR(Latest(kOutDIALSL), -20.0, 0.1 + 1e-9);
  EXPECT_NEAR(Latest(kOutDIALSLMax), -20.0, 0.1 + 1e-9);
  EXPECT_NEAR(Latest(kOutDIALTPMax), -20.0, 0.2);
  EXPECT_NEAR(Latest(kOutDIALLRAD), 0.0, 0.1 + 1e-9);
  // A steady tone is no dialogue: no gated value, no share.
  EXPECT_EQ(Latest(kOutDIALIL), -70.0);
  EXPECT_EQ(Latest(kOutDIALPercentage), 0.0);
}

TEST_F(OutputValues, EditBracketsByHost) {
  struct Row {
    const char* host;
    bool brackets;
  };
  for (const Row r : {Row{"Logic Pro X", true}, Row{"Bitwig Studio", true}, Row{"Cakewalk", true},
                      Row{"REAPER", false}, Row{"Quelmar5 Test Host", false}}) {
    q5host::Instance::Options options;
    options.hostName = r.host;
    options.offerRunLoop = true;
    Create(options);
    handlerLog.clear();
    ASSERT_TRUE(StartProcessing(48000.0, 480, 2));
    UISet(kWriteAutomation, 1);
    Stream(4800, Sine(1000.0, -20.0, 48000.0));
    int begins = 0, performs = 0, ends = 0;
    for (const auto& call : handlerLog) {
      if (!IsOutputParam(static_cast<int>(call.id))) continue;
      begins += call.kind == 'b';
      performs += call.kind == 'p';
      ends += call.kind == 'e';
    }
    EXPECT_GT(performs, 0) << r.host;
    EXPECT_EQ(begins, r.brackets ? performs : 0) << r.host;
    EXPECT_EQ(ends, begins) << r.host;
  }
}

TEST_F(OutputValues, LatencyReportsByHost) {
  // A run loop that the test does not tick: the idle loop runs only when
  // called here, never on the audio side.
  Create({.offerRunLoop = true});
  runLoop = false;
  ASSERT_TRUE(StartProcessing(48000.0, 480, 2));
  struct Row {
    int host;
    bool fromIdle, fromProcessing, fromChange;
  };
  const Row rows[] = {
      {kHostUninit, false, false, false},  {kHostUnknown, true, false, false},
      {kHostProTools, false, true, false}, {kHostLogicPro, true, false, true},
      {kHostStudioOne, true, false, true}, {kHostReaper, true, false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.host);
    plug->mHost = r.host;
    // The copy to report differs from the processor's latency.
    plug->mLatency = 64;
    plug->OnIdle();
    EXPECT_EQ(plug->GetLatency() == 64, r.fromIdle);
    plug->SetLatency(0);
    Stream(480, Sine(1000.0, -20.0, 48000.0));
    EXPECT_EQ(plug->GetLatency() == 64, r.fromProcessing);

    // Every handled change sets the copy back to the plug-in's latency (0);
    // some hosts are told at once.
    plug->SetLatency(32);
    UISet(kRMSRefLevel, -18.0);
    EXPECT_EQ(plug->GetLatency() == 0, r.fromChange);
    plug->SetLatency(0);
  }
}

}  // namespace
