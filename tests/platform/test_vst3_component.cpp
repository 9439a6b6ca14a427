// The VST3 object as a host sees it: parameters and units, value texts,
// processing in every layout and sample size, bad host input, state, the
// idle timer and the thread rules for calls into the host.
#include <cmath>
#include <limits>
#include <thread>

#include "factory.h"
#include "host_fixture.h"
#include "pluginterfaces/vst/vstspeaker.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Used as bad host values for parameters and for the sample rate.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Widens each byte to one char16_t without any decoding, which is exact for the ASCII texts these
// tests use.
std::u16string U16(const char* s) {
  std::u16string out;
  for (; *s; ++s) out += static_cast<char16_t>(static_cast<unsigned char>(*s));
  return out;
}

int CountChanges(const TestPlug& p, int idx, EParamSource source) {
  int n = 0;
  // The bool adds 1 for each change that matches both the index and the source.
  for (const auto& c : p.changes) n += c.idx == idx && c.source == source;
  return n;
}

}  // namespace

using ComponentTest = HostFixture;

TEST_F(ComponentTest, ParametersAndUnitsAsHostSeesThem) {
  struct Row {
    ParamID id;
    const char* title;
    const char* units;
    int steps;
    double defaultNorm;
    UnitID unit;
    bool automatable, list;
  };
  // The bypass id 65536 comes first, then TestPlug's five parameters by index. Gain's default of 0
  // in -60..12 normalises to 60/72, and Mode's default entry 1 of three gives 0.5. Locked's
  // default of 1.0 in 0.5..3.0 gives 0.5/2.5 = 0.2, and OUT:Level defaults to its minimum, so 0.
  const Row rows[] = {
      {65536, "Bypass", "", 1, 0.0, 0, true, true},
      {0, "Gain", "dB", 0, 60.0 / 72.0, 1, true, false},
      {1, "Mode", "", 2, 0.5, 2, true, true},
      {2, "Reset", "", 1, 0.0, 2, true, false},
      {3, "Locked", "", 0, 0.2, 3, false, false},
      {4, "OUT:Level", "dBFS", 0, 0.0, 4, true, false},
  };
  const auto params = inst->Parameters();
  ASSERT_EQ(params.size(), std::size(rows));
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].title);
    const auto& p = params[i];
    EXPECT_EQ(p.info.id, rows[i].id);
    EXPECT_EQ(p.title, rows[i].title);
    EXPECT_EQ(p.units, rows[i].units);
    EXPECT_EQ(p.info.stepCount, rows[i].steps);
    EXPECT_NEAR(p.info.defaultNormalizedValue, rows[i].defaultNorm, 1e-12);
    EXPECT_EQ(p.info.unitId, rows[i].unit);
    EXPECT_EQ((p.info.flags & ParameterInfo::kCanAutomate) != 0, rows[i].automatable);
    EXPECT_EQ((p.info.flags & ParameterInfo::kIsList) != 0, rows[i].list);
    EXPECT_EQ((p.info.flags & ParameterInfo::kIsBypass) != 0, rows[i].id == 65536);
  }
  ParameterInfo info;
  // Index 6 is one past the six parameters. An index of -1 is also refused.
  EXPECT_NE(inst->Controller()->getParameterInfo(6, info), kResultOk);
  EXPECT_NE(inst->Controller()->getParameterInfo(-1, info), kResultOk);

  const char* unitNames[] = {"Root", "Processing", "Analyzer", "GUI", "Automation"};
  ASSERT_EQ(inst->Units()->getUnitCount(), 5);
  for (int32 u = 0; u < 5; ++u) {
    UnitInfo ui;
    ASSERT_EQ(inst->Units()->getUnitInfo(u, ui), kResultOk);
    EXPECT_EQ(ui.id, u);
    EXPECT_EQ(q5host::ToUtf8(ui.name), unitNames[u]);
    // Each unit id equals its index. The root has no parent, and every other unit hangs directly
    // under the root.
    EXPECT_EQ(ui.parentUnitId, u == 0 ? kNoParentUnitId : kRootUnitId);
  }
  TUID cid;
  // Expected to be kResultFalse, so the host is given no separate controller class id.
  EXPECT_EQ(inst->Component()->getControllerClassId(cid), kResultFalse);
}

TEST_F(ComponentTest, ValueTextsBothWays) {
  struct Row {
    ParamID id;
    double plain;
    const char* text;
  };
  // Each row goes from plain to normalised to text, back to plain within 1e-9, and the text parses
  // back to the same normalised value. Mode 2.0 shows "Fast" from TestPlug's display texts.
  const Row rows[] = {
      {0, -6.0, "-6.0"}, {0, 12.0, "12.0"}, {1, 2.0, "Fast"}, {1, 0.0, "Off"},
      {2, 1.0, "1"},     {3, 1.25, "1.25"}, {4, -144.0, "-144.0"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    const double norm = inst->Controller()->plainParamToNormalized(r.id, r.plain);
    EXPECT_EQ(inst->ValueText(r.id, norm), r.text);
    EXPECT_NEAR(inst->Controller()->normalizedParamToPlain(r.id, norm), r.plain, 1e-9);
    std::u16string text = U16(r.text);
    ParamValue back = -1;
    ASSERT_EQ(inst->Controller()->getParamValueByString(r.id, text.data(), back), kResultOk);
    EXPECT_NEAR(back, norm, 1e-12);
  }
  // Typed texts: unit suffixes are ignored, a decimal comma reads as a
  // point, out-of-range clamps; texts without a usable value are refused
  // and leave the value alone.
  struct Typed {
    ParamID id;
    const char* text;
    double plain;  // NaN: refused
  };
  // 99 clamps to the maximum of 12, "-6,5" reads its comma as a point, and "fast" is refused
  // because enum texts match case-sensitively.
  const Typed typed[] = {{0, "-6.46 dB", -6.46}, {0, "99", 12.0},   {0, "+3", 3.0},    {0, "-6,5", -6.5},
                         {0, "abc", kNaN},       {0, "nan", kNaN},  {0, "1e400", kNaN}, {0, "", kNaN},
                         {0, "inf", kNaN},       {1, "fast", kNaN}};
  for (const auto& t : typed) {
    SCOPED_TRACE(t.text);
    std::u16string text = U16(t.text);
    ParamValue v = -1;
    const tresult r = inst->Controller()->getParamValueByString(t.id, text.data(), v);
    if (std::isnan(t.plain)) {
      EXPECT_EQ(r, kResultFalse);
      // A refused text must leave the out value untouched at -1.
      EXPECT_EQ(v, -1);
      continue;
    }
    ASSERT_EQ(r, kResultOk);
    EXPECT_NEAR(inst->Controller()->normalizedParamToPlain(t.id, v), t.plain, 1e-9);
  }
  EXPECT_EQ(inst->ValueText(65536, 1.0), "on");
  EXPECT_EQ(inst->ValueText(65536, 0.0), "off");
  String128 out;
  // 57 is not a parameter id, and NaN is refused even for a valid id.
  EXPECT_NE(inst->Controller()->getParamStringByValue(57, 0.5, out), kResultOk);
  EXPECT_NE(inst->Controller()->getParamStringByValue(0, kNaN, out), kResultOk);
}

TEST_F(ComponentTest, ProcessesEveryLayoutSampleSizeAndBlockSize) {
  // -6 dB as an amplitude factor is 10^(-6/20), about 0.501.
  const double g = std::pow(10.0, -6.0 / 20.0);
  // These are the channel counts TestPlug declares. The block sizes include a single frame, an odd
  // size and one far above 512.
  for (int channels : {1, 2, 4, 5, 6}) {
    for (bool wide : {false, true}) {
      for (int block : {1, 7, 512, 8192}) {
        SCOPED_TRACE(testing::Message() << channels << " ch, " << (wide ? 64 : 32) << " bit, block " << block);
        ASSERT_TRUE(inst->Setup(48000.0, block, wide ? kSample64 : kSample32, channels));
        Buffers b(channels, block, wide);
        for (int c = 0; c < channels; ++c)
          for (int i = 0; i < block; ++i) b.SetIn(c, i, 0.25 * std::sin(0.01 * (i + 1) * (c + 1)));
        inst->SetParam(kTGain, GainNorm(-6.0));
        // Two calls per case, and the outputs checked are those of the second call on the same
        // input.
        for (int rep = 0; rep < 2; ++rep) ASSERT_EQ(inst->Process(b.in.data(), b.out.data(), block), kResultOk);
        EXPECT_EQ(plug->lastChannelsIn, channels);
        EXPECT_EQ(plug->lastChannelsOut, channels);
        for (int c = 0; c < channels; ++c)
          for (int i = 0; i < block; i += std::max(1, block / 16))
            ASSERT_NEAR(b.Out(c, i), b.In(c, i) * g, wide ? 1e-12 : 1e-6);
      }
    }
  }
}

TEST_F(ComponentTest, LongBlocksAreProcessedInPieces) {
  struct Case {
    int setupBlock, hostBlock, expectedPiece;
  };
  // A 1000-frame host block after a setup of 256 must reach ProcessBlock in pieces of at most 256.
  // With a setup of 20000, kMaxInternalBlock caps the piece size instead.
  for (const Case& k : {Case{256, 1000, 256}, Case{20000, 20000, VST3Component::kMaxInternalBlock}}) {
    // Reset so that it records only the largest piece of this case.
    plug->maxBlock = 0;
    ASSERT_TRUE(inst->Setup(48000.0, k.setupBlock, kSample32, 2));
    Buffers b(2, k.hostBlock, false);
    for (int i = 0; i < k.hostBlock; ++i) b.SetIn(0, i, 0.001 * (i % 100)), b.SetIn(1, i, -0.5);
    ASSERT_EQ(inst->Process(b.in.data(), b.out.data(), k.hostBlock), kResultOk);
    EXPECT_EQ(plug->maxBlock, k.expectedPiece);
    for (int i = 0; i < k.hostBlock; ++i) {
      // Gain stays at its 0 dB default, so every sample must pass through unchanged across piece
      // boundaries.
      ASSERT_FLOAT_EQ(b.Out(0, i), b.In(0, i));
      ASSERT_FLOAT_EQ(b.Out(1, i), -0.5f);
    }
  }
}

TEST_F(ComponentTest, InPlaceBuffersAndBypass) {
  const double g = std::pow(10.0, -6.0 / 20.0);
  ASSERT_TRUE(inst->Setup(44100.0, 64, kSample64, 2));
  Buffers b(2, 64, true);
  auto fill = [&] {
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < 64; ++i) b.SetIn(c, i, 0.5 - 0.01 * i);
  };
  fill();
  inst->SetParam(kTGain, GainNorm(-6.0));
  // The input and output arrays are the same, so the result is read back from b.In.
  ASSERT_EQ(inst->Process(b.in.data(), b.in.data(), 64), kResultOk);  // in place
  for (int i = 0; i < 64; ++i) ASSERT_NEAR(b.In(1, i), (0.5 - 0.01 * i) * g, 1e-12);

  fill();
  // With bypass on, the output equals the input exactly although the gain is still -6 dB, and the
  // controller reports bypass as set.
  inst->SetParam(IPlugVST3::kBypassParamID, 1.0);
  ASSERT_EQ(inst->Process(b.in.data(), b.out.data(), 64), kResultOk);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(b.Out(0, i), b.In(0, i));
  EXPECT_EQ(inst->Controller()->getParamNormalized(IPlugVST3::kBypassParamID), 1.0);

  inst->SetParam(IPlugVST3::kBypassParamID, 0.0);
  ASSERT_EQ(inst->Process(b.in.data(), b.out.data(), 64), kResultOk);
  for (int i = 0; i < 64; ++i) ASSERT_NEAR(b.Out(0, i), b.In(0, i) * g, 1e-12);
}

TEST_F(ComponentTest, HostAutomationBecomesHostChangesBeforeTheBlock) {
  ASSERT_TRUE(inst->Setup(48000.0, 128, kSample32, 2));
  Buffers b(2, 128, false);
  plug->changes.clear();
  // Points at offsets 0, 5 and 90 must reach OnParamChange in that order, as host changes made
  // before the block is processed. The last gain point wins. Mode's normalised 1.0 is entry 2.
  inst->SetParam(kTMode, 1.0, 0);
  inst->SetParam(kTGain, GainNorm(-3.0), 5);
  inst->SetParam(kTGain, GainNorm(-9.0), 90);
  ASSERT_EQ(inst->Process(b.in.data(), b.out.data(), 128), kResultOk);
  ASSERT_EQ(plug->changes.size(), 3u);
  EXPECT_EQ(plug->changes[0].idx, kTMode);
  EXPECT_EQ(plug->changes[1].offset, 5);
  EXPECT_EQ(plug->changes[2].offset, 90);
  for (const auto& c : plug->changes) EXPECT_EQ(c.source, EParamSource::kHost);
  EXPECT_DOUBLE_EQ(plug->GetParam(kTGain)->Value(), -9.0);
  EXPECT_EQ(plug->GetParam(kTMode)->Value(), 2.0);
}

TEST_F(ComponentTest, BadHostInputIsIgnoredOrRefused) {
  ASSERT_TRUE(inst->Setup(48000.0, 64, kSample32, 2));
  Buffers b(2, 64, false);
  plug->changes.clear();
  // Unknown ids (the command range included) and non-finite values.
  for (ParamID id : {5u, 57u, 58u, 63u, 69u, 70u, 65535u, 65537u, 0xFFFFFFFFu}) inst->SetParam(id, 1.0);
  for (double v : {kNaN, kInf, -kInf}) inst->SetParam(kTGain, v);
  ASSERT_EQ(inst->Process(b.in.data(), b.out.data(), 64), kResultOk);
  EXPECT_TRUE(plug->changes.empty());
  // Gain keeps its default of 0 and bypass stays off.
  EXPECT_EQ(plug->GetParam(kTGain)->Value(), 0.0);
  EXPECT_FALSE(plug->GetBypassed());
  // Out-of-range normalised values clamp.
  inst->SetParam(kTGain, 7.5);
  ASSERT_EQ(inst->Process(b.in.data(), b.out.data(), 64), kResultOk);
  // 7.5 clamps to normalised 1.0, which is 12, the top of -60..12.
  EXPECT_EQ(plug->GetParam(kTGain)->Value(), 12.0);
  EXPECT_NE(inst->Controller()->setParamNormalized(kTGain, kNaN), kResultOk);
  // 58 is not a parameter id.
  EXPECT_NE(inst->Controller()->setParamNormalized(58, 0.5), kResultOk);

  inst->Stop();
  struct Setup {
    double rate;
    int block;
    int size;
  };
  // Non-finite, zero, negative and 1e12 rates, zero or negative block sizes and sample size 7 must
  // all be refused. The rate of the last accepted setup, 48000, stays in place.
  for (const Setup& s : {Setup{kNaN, 512, kSample32}, Setup{kInf, 512, kSample32}, Setup{0.0, 512, kSample32},
                         Setup{-48000.0, 512, kSample32}, Setup{1e12, 512, kSample32}, Setup{48000.0, 0, kSample32},
                         Setup{48000.0, -5, kSample32}, Setup{48000.0, 512, 7}}) {
    SCOPED_TRACE(testing::Message() << s.rate << " Hz, block " << s.block);
    ProcessSetup setup{kRealtime, s.size, s.block, s.rate};
    EXPECT_NE(inst->Processor()->setupProcessing(setup), kResultOk);
    EXPECT_EQ(plug->GetSampleRate(), 48000.0);
  }
  SpeakerArrangement three = SpeakerArr::k30Cine, seven = SpeakerArr::k61Cine, stereo = SpeakerArr::kStereo,
                     mono = SpeakerArr::kMono, five = SpeakerArr::k50, fiveOther = SpeakerArr::k41Cine;
  // 3.0 and 6.1 layouts, stereo in with mono out, and two buses each way are refused. Two
  // different 5-channel layouts are accepted, and the second leaves 5 input channels connected.
  EXPECT_NE(inst->Processor()->setBusArrangements(&three, 1, &three, 1), kResultTrue);
  EXPECT_NE(inst->Processor()->setBusArrangements(&seven, 1, &seven, 1), kResultTrue);
  EXPECT_NE(inst->Processor()->setBusArrangements(&stereo, 1, &mono, 1), kResultTrue);
  SpeakerArrangement two[2] = {stereo, stereo};
  EXPECT_NE(inst->Processor()->setBusArrangements(two, 2, two, 2), kResultTrue);
  EXPECT_EQ(inst->Processor()->setBusArrangements(&five, 1, &five, 1), kResultTrue);
  EXPECT_EQ(inst->Processor()->setBusArrangements(&fiveOther, 1, &fiveOther, 1), kResultTrue);
  EXPECT_EQ(plug->NChannelsConnected(ERoute::kInput), 5);
  EXPECT_EQ(inst->Processor()->canProcessSampleSize(kSample64), kResultTrue);

  // Missing buffers and negative lengths.
  ASSERT_TRUE(inst->Setup(48000.0, 64, kSample32, 2));
  // A null input array is expected to produce silence on the outputs.
  EXPECT_EQ(inst->Process(nullptr, b.out.data(), 64), kResultOk);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(b.Out(0, i), 0.0);
  std::vector<void*> holes = {nullptr, b.out[1]};
  // A null channel pointer inside the arrays must not fail the call. -1 frames gives
  // kInvalidArgument, while 0 frames succeeds.
  EXPECT_EQ(inst->Process(holes.data(), holes.data(), 64), kResultOk);
  EXPECT_EQ(inst->Process(b.in.data(), b.out.data(), -1), kInvalidArgument);
  EXPECT_EQ(inst->Process(b.in.data(), b.out.data(), 0), kResultOk);
}

TEST_F(ComponentTest, FailuresNeverCrossTheBoundary) {
  ASSERT_TRUE(inst->Setup(48000.0, 64, kSample32, 2));
  Buffers b(2, 64, false);
  // An exception from ProcessBlock becomes kInternalError, and the next call works normally.
  plug->throwInProcess = true;
  EXPECT_EQ(inst->Process(b.in.data(), b.out.data(), 64), kInternalError);
  plug->throwInProcess = false;
  EXPECT_EQ(inst->Process(b.in.data(), b.out.data(), 64), kResultOk);

  TestPlug::sFailConstruction = true;
  // obj starts out non-null, so the test can see that a failed creation sets it to nullptr.
  void* obj = reinterpret_cast<void*>(1);
  TUID cid;
  GetProcessorFUID().toTUID(cid);
  EXPECT_NE(factory->createInstance(cid, IComponent::iid, &obj), kResultOk);
  EXPECT_EQ(obj, nullptr);
  TestPlug::sFailConstruction = false;
  bool locked = false;
  // try_lock runs on another thread because a std::mutex must not be try-locked by a thread that
  // already holds it. Success shows the throw left the creation mutex unlocked.
  std::thread([&] {
    locked = InstanceCreationMutex().try_lock();
    if (locked) InstanceCreationMutex().unlock();
  }).join();
  EXPECT_TRUE(locked) << "a failed construction left the creation mutex locked";
  ASSERT_EQ(factory->createInstance(cid, IComponent::iid, &obj), kResultOk);
  static_cast<IComponent*>(obj)->release();
}

TEST_F(ComponentTest, StateRoundTripsThroughChoppyStreamsAndRefusesShortOnes) {
  plug->GetParam(kTGain)->Set(-12.3);
  plug->GetParam(kTMode)->Set(2);
  q5host::MemoryStream stream;
  stream.maxChunk = 7;
  ASSERT_EQ(inst->Component()->getState(&stream), kResultOk);
  const auto saved = stream.data;
  // The state is one double per parameter, 5 × 8 = 40 bytes, with no header. maxChunk 7 does not
  // divide 40.
  ASSERT_EQ(saved.size(), kTNumParams * sizeof(double));

  plug->GetParam(kTGain)->Set(0.0);
  plug->GetParam(kTMode)->Set(0);
  plug->changes.clear();
  stream.pos = 0;
  ASSERT_EQ(inst->Component()->setState(&stream), kResultOk);
  EXPECT_DOUBLE_EQ(plug->GetParam(kTGain)->Value(), -12.3);
  EXPECT_EQ(plug->GetParam(kTMode)->Value(), 2.0);
  // setState reports each restored parameter as kPresetRecall, and gain is counted exactly once.
  EXPECT_EQ(CountChanges(*plug, kTGain, EParamSource::kPresetRecall), 1);

  // Empty, 3-byte and one-byte-short copies must all be refused without changing the gain.
  for (size_t cut : {size_t(0), size_t(3), saved.size() - 1}) {
    q5host::MemoryStream shortStream;
    shortStream.data.assign(saved.begin(), saved.begin() + static_cast<long>(cut));
    plug->GetParam(kTGain)->Set(1.0);
    EXPECT_NE(inst->Component()->setState(&shortStream), kResultOk);
    EXPECT_EQ(plug->GetParam(kTGain)->Value(), 1.0);
  }
  // A null stream is refused, while the controller accepts the saved component state.
  EXPECT_NE(inst->Component()->setState(nullptr), kResultOk);
  EXPECT_EQ(inst->Controller()->setComponentState(&stream), kResultOk);
}

TEST_F(ComponentTest, HostIdentityAndInitialisationNotifications) {
  EXPECT_EQ(plug->GetHost(), 0);
  EXPECT_EQ(std::string(plug->GetHostName()), "Quelmar5 Test Host");
  // Every parameter is reported once as kReset while the instance is set up.
  for (int i = 0; i < kTNumParams; ++i) EXPECT_EQ(CountChanges(*plug, i, EParamSource::kReset), 1);
  q5host::Instance::Options options;
  options.hostName = "Known Host";
  // Recreating with the host name "Known Host" makes IdentifyHost return 7.
  Create(options);
  EXPECT_EQ(plug->mHost, 7);
}

TEST_F(ComponentTest, WithoutRunLoopIdleRunsOnTheAudioSideAndOutputsLeaveThroughProcess) {
  ASSERT_TRUE(inst->Setup(48000.0, 480, kSample32, 2));
  Buffers b(2, 480, false);
  for (int i = 0; i < 480; ++i) b.SetIn(0, i, 0.5);
  int outputs = 0;
  // Each 480-frame block at 48 kHz lasts 10 ms, so 100 blocks make one second. Idle is expected
  // every second block, 50 times, matching a 20 ms period.
  for (int block = 0; block < 100; ++block) {  // one second
    ASSERT_EQ(inst->Process(b.in.data(), b.out.data(), 480), kResultOk);
    for (const auto& o : inst->LastOutputs()) {
      EXPECT_EQ(o.id, static_cast<ParamID>(kTOutLevel));
      // Input 0.5 at 0 dB gives a peak of 0.5, which is 20·log10(0.5) ≈ -6.02 dBFS, within 0.05 of
      // -6.
      EXPECT_NEAR(plug->GetParam(kTOutLevel)->FromNormalized(o.value), -6.0, 0.05);
      ++outputs;
    }
  }
  EXPECT_EQ(plug->idles.load(), 50);
  EXPECT_EQ(outputs, 50);
  // Without a run loop, output values leave only through process, and the handler is never called.
  EXPECT_TRUE(inst->handler.calls.empty()) << "the component handler was called from processing";
}

TEST_F(ComponentTest, RunLoopDrivesIdleOnTheMainThreadAndIsReleasedAtTerminate) {
  q5host::Instance::Options options;
  options.offerRunLoop = true;
  Create(options);
  // Offering a run loop makes the component register exactly one timer, of 20 ms.
  ASSERT_EQ(inst->runLoop.timers.size(), 1u);
  EXPECT_EQ(inst->runLoop.timers[0].ms, 20u);
  ASSERT_TRUE(inst->Setup(48000.0, 480, kSample32, 2));
  Buffers b(2, 480, false);
  for (int i = 0; i < 480; ++i) b.SetIn(0, i, 0.25);
  for (int block = 0; block < 20; ++block) ASSERT_EQ(inst->Process(b.in.data(), b.out.data(), 480), kResultOk);
  // With a run loop, processing alone runs no idle and sends no outputs.
  EXPECT_EQ(plug->idles.load(), 0) << "idle ran from processing although a run loop exists";
  EXPECT_TRUE(inst->LastOutputs().empty());
  // One tick runs idle on the calling thread, and its output reaches the handler as a single 'p'
  // call.
  inst->runLoop.Tick();
  EXPECT_EQ(plug->idles.load(), 1);
  EXPECT_EQ(plug->idleThread, std::this_thread::get_id());
  ASSERT_EQ(inst->handler.calls.size(), 1u);
  EXPECT_EQ(inst->handler.calls[0].kind, 'p');
  EXPECT_EQ(inst->handler.calls[0].id, static_cast<ParamID>(kTOutLevel));
  inst->Stop();
  inst->Component()->terminate();
  // terminate removes the registered timer.
  EXPECT_TRUE(inst->runLoop.timers.empty());
}

TEST_F(ComponentTest, AudioThreadWritesAndLatencyReachTheHostLaterNotFromProcess) {
  q5host::Instance::Options options;
  options.offerRunLoop = true;
  Create(options);
  ASSERT_TRUE(inst->Setup(48000.0, 64, kSample32, 2));
  Buffers b(2, 64, false);
  plug->writeOutputs = false;
  // A host press of Reset makes OnParamChange write the gain back from the audio side and set a
  // latency of 64.
  plug->writeBackOnHostReset = true;
  plug->latencyOnReset = 64;
  inst->SetParam(kTReset, 1.0);
  ASSERT_EQ(inst->Process(b.in.data(), b.out.data(), 64), kResultOk);
  // Neither the gain write nor the latency change reaches the handler during process. The gain
  // leaves as a -6 dB output value, and the new latency can be read at once.
  EXPECT_TRUE(inst->handler.calls.empty());
  ASSERT_EQ(inst->LastOutputs().size(), 1u);
  EXPECT_EQ(inst->LastOutputs()[0].id, static_cast<ParamID>(kTGain));
  EXPECT_NEAR(inst->LastOutputs()[0].value, GainNorm(-6.0), 1e-12);
  EXPECT_EQ(inst->Processor()->getLatencySamples(), 64u);

  // The next tick delivers the latency change as one call of kind 'r' carrying kLatencyChanged.
  inst->runLoop.Tick();
  ASSERT_EQ(inst->handler.calls.size(), 1u);
  EXPECT_EQ(inst->handler.calls[0].kind, 'r');
  EXPECT_EQ(static_cast<int>(inst->handler.calls[0].value), kLatencyChanged);

  // From the main thread the plug-in's edits go straight to the handler.
  plug->BeginInformHostOfParamChange(kTGain);
  plug->SetParameterValue(kTGain, GainNorm(-1.0));
  plug->EndInformHostOfParamChange(kTGain);
  // Begin, value and end reach the handler at once as 'b', 'p' and 'e' calls after the earlier
  // 'r', and the change is recorded with source kUI.
  ASSERT_EQ(inst->handler.calls.size(), 4u);
  EXPECT_EQ(inst->handler.calls[1].kind, 'b');
  EXPECT_EQ(inst->handler.calls[2].kind, 'p');
  EXPECT_EQ(inst->handler.calls[3].kind, 'e');
  EXPECT_EQ(plug->changes.back().source, EParamSource::kUI);

  // From another thread nothing reaches the handler directly.
  std::thread([&] { plug->SetParameterValue(kTGain, GainNorm(-2.0)); }).join();
  EXPECT_EQ(inst->handler.calls.size(), 4u);
  ASSERT_EQ(inst->Process(b.in.data(), b.out.data(), 64), kResultOk);
  ASSERT_EQ(inst->LastOutputs().size(), 1u);
  EXPECT_NEAR(inst->LastOutputs()[0].value, GainNorm(-2.0), 1e-12);
}
