// RMSAnalyzer: summing modes, the sliding window and its evaluations, the
// channel weights, the Leq(M) path, peaks, crest and the silence readouts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "loudness_math.h"
#include "rms_analyzer.h"
#include "signals.h"

namespace {

constexpr uint32_t kStereo = 0, kLeft = 1, kRight = 2, k4Ch = 3, k6Ch = 4;

// Set up as the shell does: Init(10, 10000, fs), the window, then the meter
// mode with its offsets ("AES17": +3.0103 dB and a fixed 600 ms window).
std::unique_ptr<RMSAnalyzer> MakeAnalyzer(double fs, int32_t meterMode, double windowMs) {
  auto a = std::make_unique<RMSAnalyzer>();
  EXPECT_TRUE(a->Init(10.0, 10000.0, fs));
  a->SetWindow(windowMs, 0.75, true);
  a->mMeterMode = meterMode;
  a->mLevelOffset = meterMode == RMSAnalyzer::kMeterAES17 ? 3.0103 : 0.0;
  a->mPeakOffset = 0.0;
  if (meterMode == RMSAnalyzer::kMeterAES17) a->SetWindow(600.0, 0.75, true);
  return a;
}

// One frame as the shell feeds it while integrating (unweighted samples).
void Feed(RMSAnalyzer& a, uint32_t config, const double (&x)[6], uint32_t weighting = kRMSWeightFlat,
          bool leqM = false) {
  a.UpdatePeaks(config, x[0], x[1], x[2], x[3], x[4], x[5]);
  a.UpdateTruePeak(config, x[0], x[1], x[2], x[3], x[4], x[5], 1.0);
  a.UpdateLevel(config, weighting, leqM, x[0], x[1], x[2], x[3], x[4], x[5], 1.0);
}

std::string Shown(double db) {  // the readout text's number, 0.1 dB
  char s[32];
  std::snprintf(s, sizeof s, "%.1f", db);
  return s;
}

TEST(RMSAnalyzer, SummingModesWithFullScaleSines) {
  struct Case {
    const char* name;
    uint32_t config;
    bool both;  // sine on channels 1 and 2, else on channel 1 only
    int32_t mode;
    double expected;
  };
  const Case cases[] = {
      {"Left SUM", kLeft, false, RMSAnalyzer::kMeterSUM, -3.0},
      {"Left AES17", kLeft, false, RMSAnalyzer::kMeterAES17, 0.0},
      {"Stereo SUM", kStereo, true, RMSAnalyzer::kMeterSUM, 0.0},
      {"Stereo AVG", kStereo, true, RMSAnalyzer::kMeterAVG, -3.0},
      {"Stereo AES17", kStereo, true, RMSAnalyzer::kMeterAES17, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double fs = 48000.0;
    auto a = MakeAnalyzer(fs, c.mode, 600.0);
    q5test::SineOscillator sine(1000.0, fs);
    for (int n = 0; n < 48000; ++n) {
      const double s = sine.Next();
      Feed(*a, c.config, {s, c.both ? s : 0.0, 0, 0, 0, 0});
    }
    EXPECT_NEAR(a->WindowLevel(), c.expected, 0.02);
    EXPECT_NEAR(a->WindowMaxLevel(), c.expected, 0.02);
    EXPECT_NEAR(a->IntegratedLevel(), c.expected, 0.02);
    EXPECT_EQ(Shown(a->IntegratedLevel()), Shown(c.expected));
    EXPECT_NEAR(a->PeakMaxLevel(), 0.0, 1e-9);
  }
}

TEST(RMSAnalyzer, WindowLimitsAndRepeatedLength) {
  auto a = MakeAnalyzer(48000.0, RMSAnalyzer::kMeterSUM, 400.0);
  EXPECT_EQ(a->mWindowLength, 19200);
  for (int n = 0; n < 1000; ++n) Feed(*a, kLeft, {0.5, 0, 0, 0, 0, 0});
  const double ms = a->mIntegratedMeanSquare;
  ASSERT_GT(ms, 0.0);
  for (double rejected : {5.0, 9.99, 10000.5, 20000.0, std::nan(""), -400.0, 400.0}) {
    EXPECT_FALSE(a->SetWindow(rejected, 0.75, true)) << rejected;
    EXPECT_EQ(a->mWindowMs, 400.0);
    EXPECT_EQ(a->mIntegratedMeanSquare, ms) << "no reset for " << rejected;
  }
  // The limits themselves are accepted; an accepted length resets.
  EXPECT_TRUE(a->SetWindow(10000.0, 0.1, true));
  EXPECT_EQ(a->mWindowLength, 480000);
  EXPECT_EQ(a->mOverlap, 0.75);
  EXPECT_EQ(a->mLeqMShortWindow.mLength, 480000);
  EXPECT_EQ(a->mIntegratedMeanSquare, 0.0);
  EXPECT_TRUE(a->SetWindow(10.0, 0.75, true));
  EXPECT_EQ(a->mWindowLength, 480);
}

TEST(RMSAnalyzer, WindowFillsThenEvaluatesEvery7201SamplesAt600ms) {
  auto a = MakeAnalyzer(48000.0, RMSAnalyzer::kMeterSUM, 600.0);
  const int length = 28800;
  ASSERT_EQ(a->mWindowLength, length);
  // While filling: the sum so far over the full length, every sample; the
  // maximum follows.
  for (int n = 1; n <= 100; ++n) {
    a->AddWindow(1.0);
    ASSERT_DOUBLE_EQ(a->mWindowMeanSquare, n / static_cast<double>(length));
    ASSERT_EQ(a->mWindowMeanSquareMax, a->mWindowMeanSquare);
  }
  // A rising input makes every evaluation visible as a change.
  int n = 100;
  for (; n < length; ++n) a->AddWindow(1.0);
  EXPECT_EQ(a->mFull, 1);
  EXPECT_DOUBLE_EQ(a->mWindowMeanSquare, 1.0);
  std::vector<int> changes;
  double last = a->mWindowMeanSquare;
  for (int k = 1; k <= 4 * 7201 + 10; ++k) {
    a->AddWindow(1.0 + k);
    if (a->mWindowMeanSquare != last) {
      changes.push_back(k);
      last = a->mWindowMeanSquare;
    }
  }
  ASSERT_EQ(changes.size(), 4u);
  for (size_t i = 0; i < changes.size(); ++i) EXPECT_EQ(changes[i], 7201 * static_cast<int>(i + 1));
}

TEST(RMSAnalyzer, ChannelWeights) {
  struct Case {
    const char* name;
    uint32_t config, weighting;
    int channel;  // 0-based channel carrying the unit sample
    double t;     // expected weighted mean square (SUM)
  };
  const Case cases[] = {
      {"BS1770 6 Ch. LFE", k6Ch, kRMSWeightBS1770, 3, 0.0},
      {"BS1770 4 Ch. channel 4", k4Ch, kRMSWeightBS1770, 3, 1.0},
      {"BS1770 6 Ch. surround", k6Ch, kRMSWeightBS1770, 4, 1.41},
      {"BS1770 6 Ch. centre", k6Ch, kRMSWeightBS1770, 2, 1.0},
      {"Leq(M) 6 Ch. LFE", k6Ch, kRMSWeightLeqM, 3, 0.0},
      {"Leq(M) 6 Ch. surrounds", k6Ch, kRMSWeightLeqM, 5, 1.41},
      {"Leq(M) 4 Ch. channel 4", k4Ch, kRMSWeightLeqM, 3, 1.0},
      {"flat 6 Ch. channel 4", k6Ch, kRMSWeightFlat, 3, 1.0},
      {"flat 6 Ch. channel 6", k6Ch, kRMSWeightFlat, 5, 1.0},
      {"Right ignores channel 1", kRight, kRMSWeightFlat, 0, 0.0},
      {"Stereo ignores channel 3", kStereo, kRMSWeightFlat, 2, 0.0},
      {"invalid set", 9, kRMSWeightFlat, 0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto a = MakeAnalyzer(48000.0, RMSAnalyzer::kMeterSUM, 10.0);
    double y[6] = {0, 0, 0, 0, 0, 0};
    y[c.channel] = 1.0;
    a->UpdateLevel(c.config, c.weighting, false, y[0], y[1], y[2], y[3], y[4], y[5], 1.0);
    EXPECT_DOUBLE_EQ(a->mIntegratedMeanSquare, c.t);
  }
  // "AVG" divides by every channel of the set, weight 0 included.
  auto a = MakeAnalyzer(48000.0, RMSAnalyzer::kMeterAVG, 10.0);
  a->UpdateLevel(k6Ch, kRMSWeightBS1770, false, 1, 1, 1, 1, 1, 1, 1.0);
  EXPECT_DOUBLE_EQ(a->mIntegratedMeanSquare, (3.0 + 0.0 + 2.0 * 1.41) / 6.0);
}

// Leq(M): the 100 ms level takes a higher block value at once and closes the
// gap to a lower one by 10^(-1/3.6) per step, at every rate.
TEST(RMSAnalyzer, LeqMBallisticsDoNotDependOnTheRate) {
  const double release = std::pow(10.0, -1.0 / (48000.0 * 7.5e-5));
  for (double fs : {44100.0, 48000.0, 96000.0, 192000.0}) {
    SCOPED_TRACE(fs);
    auto a = MakeAnalyzer(fs, RMSAnalyzer::kMeterSUM, 10.0);
    const int hop = static_cast<int>(0.1 * fs);
    auto step = [&](double t) {  // one 100 ms step of constant mean square
      for (int n = 0; n < hop; ++n) a->UpdateLevel(kLeft, kRMSWeightLeqM, true, std::sqrt(t), 0, 0, 0, 0, 0);
      return a->mLeqMLevel;
    };
    step(1.0);
    EXPECT_NEAR(step(1.0), 1.0, 1e-9) << "the 200 ms block is full: taken at once";
    step(0.0);  // the block holds half of the loud signal
    double level = step(0.0);  // the block is silent now
    for (int k = 0; k < 5; ++k) {
      const double next = step(0.0);
      EXPECT_NEAR(next / level, release, 1e-9);
      level = next;
    }
    EXPECT_NEAR(step(1.0), 0.5, 1e-9) << "half a block of loud signal, taken at once";
    EXPECT_TRUE(a->mLeqMMode);
  }
}

TEST(RMSAnalyzer, LeqMReadoutsComeFromTheIntegratorAndTheLeqMWindow) {
  const double fs = 48000.0;
  auto a = MakeAnalyzer(fs, RMSAnalyzer::kMeterSUM, 1000.0);
  EXPECT_EQ(a->mLeqMShortWindow.mLength, 48000);
  for (int n = 0; n < 5 * 48000; ++n) a->UpdateLevel(kLeft, kRMSWeightLeqM, true, std::sqrt(0.5), 0, 0, 0, 0, 0);
  // The main window is not fed in Leq(M) mode.
  EXPECT_EQ(a->mIntegratedMeanSquare, 0.0);
  // Integrated blocks of mean square 0.5 (the first two still filling).
  EXPECT_NEAR(a->IntegratedLevel(), -3.0, 0.1);
  EXPECT_NEAR(a->WindowLevel(), RoundToTenth(10.0 * std::log10(0.5) - 0.691) + 0.691, 1e-9);
  EXPECT_NEAR(a->WindowMaxLevel(), a->WindowLevel(), 1e-9);
  // Crest against the Leq(M) level: no peaks were fed.
  EXPECT_EQ(a->GetCrest(), RoundToTenth(-144.0 - a->IntegratedLevel()));
}

TEST(RMSAnalyzer, LeqMWindowKeepsThreeSecondsUntilALengthIsSet) {
  RMSAnalyzer a;
  ASSERT_TRUE(a.Init(10.0, 10000.0, 48000.0));
  EXPECT_EQ(a.mLeqMShortWindow.mLength, 144000);
  EXPECT_EQ(a.mLeqMBlockWindow.mLength, 9600);
  EXPECT_EQ(a.mLeqMBlockWindow.mHop, 4800);
  EXPECT_FALSE(a.SetWindow(10.0, 0.75, true)) << "10 ms is the length after Init";
  EXPECT_EQ(a.mLeqMShortWindow.mLength, 144000);
  EXPECT_TRUE(a.SetWindow(200.0, 0.75, true));
  EXPECT_EQ(a.mLeqMShortWindow.mLength, 9600);
}

// The Leq(M) "ML" ring holds its window and no more. Without allocating, a
// length that fits reuses it and a longer one stands the window still (the
// rest measures on) until a ring is handed over, after which it measures
// as a record set up with that length; without a ring it goes on at the
// length it had.
TEST(RMSAnalyzer, LeqMRingIsSizedToItsWindow) {
  const double fs = 48000.0;
  auto a = MakeAnalyzer(fs, RMSAnalyzer::kMeterSUM, 600.0);
  EXPECT_EQ(a->LeqMWindowCapacity(), 28800);
  ASSERT_TRUE(a->SetWindow(400.0, 0.75, true));
  EXPECT_EQ(a->LeqMWindowCapacity(), 19200) << "a shorter window gives the memory back";

  double* const held = a->mLeqMShortWindow.mBuffer;
  ASSERT_TRUE(a->SetWindow(300.0, 0.75, false));
  EXPECT_EQ(a->mLeqMShortWindow.mBuffer, held);
  EXPECT_EQ(a->mLeqMShortWindow.mLength, 14400);
  EXPECT_FALSE(a->LeqMWindowSuspended());

  ASSERT_TRUE(a->SetWindow(2000.0, 0.75, false));
  EXPECT_TRUE(a->LeqMWindowSuspended());
  EXPECT_EQ(a->LeqMWindowLength(), 96000);
  EXPECT_EQ(a->LeqMWindowSamples(5000.0), 240000);
  EXPECT_EQ(a->LeqMWindowSamples(2000.0), 96000) << "the length in force";
  EXPECT_EQ(a->mLeqMShortWindow.mBuffer, held) << "nothing allocated or freed";
  auto feed = [](RMSAnalyzer& r, int samples, double level) {
    for (int n = 0; n < samples; ++n) r.UpdateLevel(kLeft, kRMSWeightLeqM, true, level, 0, 0, 0, 0, 0);
  };
  feed(*a, 24000, 0.5);
  EXPECT_EQ(a->WindowLevel(), -144.0 + 0.691) << "stands still, read as just reset";
  EXPECT_GT(a->IntegratedLevel(), -10.0) << "the rest measures on";

  double small[10] = {};
  EXPECT_EQ(a->AdoptLeqMWindow(small, 10), small) << "too small: refused";
  EXPECT_TRUE(a->LeqMWindowSuspended());
  double* const ring = new double[96000]();
  EXPECT_EQ(a->AdoptLeqMWindow(ring, 96000), held) << "the ring given up";
  delete[] held;
  EXPECT_FALSE(a->LeqMWindowSuspended());
  auto fresh = MakeAnalyzer(fs, RMSAnalyzer::kMeterSUM, 2000.0);
  for (RMSAnalyzer* r : {a.get(), fresh.get()}) {
    r->Reset();
    feed(*r, 150000, 0.25);  // past one lap of the ring
  }
  EXPECT_EQ(a->mLeqMShortWindow.mMean, fresh->mLeqMShortWindow.mMean);
  EXPECT_EQ(a->WindowMaxLevel(), fresh->WindowMaxLevel());

  // A ring that cannot be had: the window measures on at its length.
  ASSERT_TRUE(a->SetWindow(9000.0, 0.75, false));
  ASSERT_TRUE(a->LeqMWindowSuspended());
  a->ResumeLeqMWindow();
  EXPECT_FALSE(a->LeqMWindowSuspended());
  EXPECT_EQ(a->mLeqMShortWindow.mLength, 96000);
  EXPECT_EQ(a->LeqMWindowLength(), 96000);
  feed(*a, 1000, 0.5);
  EXPECT_GT(a->WindowLevel(), -40.0);
}

// The ring a waiting window asks for: its length, and at least twice the
// ring held or already on its way, never beyond the longest window (10 s).
TEST(RMSAnalyzer, LeqMRingToAskDoublesUpToTheLongestWindow) {
  struct Case {
    double heldMs, waitingMs;
    int32_t asked, expected;
  };
  const Case cases[] = {
      {400.0, 500.0, 0, 38400},            // a small step: twice the ring held
      {400.0, 2000.0, 0, 96000},           // a jump: the length itself
      {400.0, 900.0, 38400, 76800},        // twice the ring on its way
      {6000.0, 7000.0, 0, 480000},         // the longest window
      {400.0, 500.0, 2147483647, 480000},  // nonsense asked for: still the longest
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.heldMs << " -> " << c.waitingMs << " ms, " << c.asked);
    auto a = MakeAnalyzer(48000.0, RMSAnalyzer::kMeterSUM, c.heldMs);
    ASSERT_TRUE(a->SetWindow(c.waitingMs, 0.75, false));
    ASSERT_TRUE(a->LeqMWindowSuspended());
    EXPECT_EQ(a->LeqMWindowRingToAsk(c.asked), c.expected);
  }
  EXPECT_EQ(RMSAnalyzer().LeqMWindowRingToAsk(0), 0) << "inert";
}

TEST(RMSAnalyzer, SilenceReadoutsAfterReset) {
  for (int32_t mode : {RMSAnalyzer::kMeterSUM, RMSAnalyzer::kMeterAVG, RMSAnalyzer::kMeterAES17}) {
    SCOPED_TRACE(mode);
    auto a = MakeAnalyzer(48000.0, mode, 300.0);
    for (int n = 0; n < 20000; ++n) Feed(*a, kStereo, {0.9, -0.4, 0, 0, 0, 0});
    a->Reset();
    const bool aes17 = mode == RMSAnalyzer::kMeterAES17;
    for (double level : {a->IntegratedLevel(), a->WindowLevel(), a->WindowMaxLevel()}) {
      if (aes17) {
        EXPECT_NEAR(level, -144.0 + 3.0103, 1e-12);
        EXPECT_EQ(Shown(level), "-141.0");
      } else {
        EXPECT_EQ(level, -144.0);
      }
    }
    EXPECT_EQ(a->PeakMaxLevel(), -144.0);
    EXPECT_EQ(a->TruePeakMaxLevel(), -144.0);
    EXPECT_EQ(a->GetCrest(), aes17 ? -3.0 : 0.0);
  }
}

TEST(RMSAnalyzer, CrestOfASineAndOfASquare) {
  struct Case {
    int32_t mode;
    bool square;
    double crest;
  };
  const Case cases[] = {{RMSAnalyzer::kMeterSUM, false, 3.0},
                        {RMSAnalyzer::kMeterAES17, false, 0.0},
                        {RMSAnalyzer::kMeterSUM, true, 0.0}};
  for (const Case& c : cases) {
    auto a = MakeAnalyzer(48000.0, c.mode, 100.0);
    q5test::SineOscillator sine(1000.0, 48000.0, 0.3);
    for (int n = 0; n < 48000; ++n) {
      const double s = c.square ? ((n / 24) % 2 ? -0.5 : 0.5) : 0.5 * sine.Next();
      Feed(*a, kLeft, {s, 0, 0, 0, 0, 0});
    }
    EXPECT_NEAR(a->GetCrest(), c.crest, 0.051) << "mode " << c.mode << (c.square ? " square" : " sine");
  }
}

// The shell calls UpdatePeaks every sample but the level and true-peak
// updates only while integrating: the meters move, the levels stand still.
TEST(RMSAnalyzer, PeaksMoveWhileLevelsStandStill) {
  auto a = MakeAnalyzer(48000.0, RMSAnalyzer::kMeterSUM, 100.0);
  for (int n = 0; n < 4800; ++n) Feed(*a, kStereo, {0.25, 0.25, 0, 0, 0, 0});
  const double il = a->IntegratedLevel(), ml = a->WindowLevel(), peak = a->PeakMaxLevel();
  const double tp = a->TruePeakMaxLevel();
  for (int n = 0; n < 4800; ++n) a->UpdatePeaks(kStereo, 0.9, -0.8, 0, 0, 0, 0);
  EXPECT_EQ(a->IntegratedLevel(), il);
  EXPECT_EQ(a->WindowLevel(), ml);
  EXPECT_EQ(a->PeakMaxLevel(), peak);
  EXPECT_EQ(a->TruePeakMaxLevel(), tp);
  EXPECT_DOUBLE_EQ(a->mPeak[0].mMax, 0.9);
  EXPECT_DOUBLE_EQ(a->mPeak[1].mMax, 0.8);
}

TEST(RMSAnalyzer, PeakMetersFollowTheChannelSet) {
  auto a = MakeAnalyzer(48000.0, RMSAnalyzer::kMeterSUM, 100.0);
  a->UpdatePeaks(kRight, 0.5, 1.5, 0.7, 0, 0, 0);
  EXPECT_EQ(a->mPeak[0].mMax, 0.0);
  EXPECT_EQ(a->mPeak[1].mMax, 1.5);
  EXPECT_EQ(a->mPeak[2].mMax, 0.0);
  EXPECT_EQ(a->mClip[1].mValue, 1.0) << "a level above 1.0 lights the lamp";
  a->UpdatePeaks(kLeft, 1.0, 0, 0, 0, 0, 0);
  EXPECT_EQ(a->mClip[0].mValue, 0.0) << "exactly 1.0 is not an over";

  // Sample-peak maximum over the set, true peak only when enabled.
  a->UpdateTruePeak(k4Ch, 0.1, -0.2, 0.3, -0.6, 0.95, 0.99, 0.0);
  EXPECT_DOUBLE_EQ(a->mPeakMax, 0.6);
  EXPECT_EQ(a->TruePeakMaxLevel(), -144.0);
  a->UpdateTruePeak(k6Ch, 0.1, -0.2, 0.3, -0.6, 0.95, 0.99, 1.0);
  EXPECT_DOUBLE_EQ(a->mPeakMax, 0.99);
  EXPECT_GT(a->mTruePeak[5].mMax, 0.0);
  a->UpdateTruePeak(7, 5.0, 5.0, 5.0, 5.0, 5.0, 5.0, 1.0);
  EXPECT_DOUBLE_EQ(a->mPeakMax, 0.99) << "an invalid set has no channels";
}

// Loud material followed by silence reads silence again: the running sums
// carry no rounding residue (with a 10 s window of six loud channels it
// would otherwise read about -120 dB for good).
TEST(RMSAnalyzer, SilenceAfterLoudMaterialReadsSilence) {
  const double fs = 96000.0;
  auto a = MakeAnalyzer(fs, RMSAnalyzer::kMeterSUM, 10000.0);
  q5test::Noise noise(21);
  auto loudness = [&] {  // six full-scale channels summed
    double t = 0.0;
    for (int c = 0; c < 6; ++c) {
      const double x = noise.Next();
      t += x * x;
    }
    return t;
  };
  const int window = a->mWindowLength;
  for (int n = 0; n < window + window / 3; ++n) a->AddWindow(loudness());
  for (int n = 0; n < 2 * window; ++n) a->AddWindow(0.0);
  EXPECT_EQ(a->mWindowMeanSquare, 0.0);
  EXPECT_EQ(a->WindowLevel(), -144.0);

  LeqMWindow w;
  ASSERT_TRUE(w.Init(window, 9600));
  for (int n = 0; n < window + window / 3; ++n) w.Add(loudness());
  for (int n = 0; n < 2 * window; ++n) w.Add(0.0);
  EXPECT_EQ(w.mMean, 0.0);
}

// "IL" keeps counting correctly past 2^31 samples since the reset.
TEST(RMSAnalyzer, IntegratedCountDoesNotWrap) {
  auto a = MakeAnalyzer(192000.0, RMSAnalyzer::kMeterSUM, 10.0);
  const int64_t start = (int64_t{1} << 31) - 5;
  a->mIntegratedCount = start;
  a->mIntegratedSum = 0.25 * static_cast<double>(start);
  for (int n = 0; n < 10; ++n) a->AddWindow(0.25);
  EXPECT_EQ(a->mIntegratedCount, start + 10);
  EXPECT_DOUBLE_EQ(a->mIntegratedMeanSquare, 0.25);
}

TEST(RMSAnalyzer, UnsupportedRatesLeaveTheRecordInertAndSilent) {
  for (double fs : {0.0, -44100.0, 100.0, 7999.0, 1e9, std::nan(""), HUGE_VAL}) {
    SCOPED_TRACE(fs);
    RMSAnalyzer a;
    EXPECT_FALSE(a.Init(10.0, 10000.0, fs));
    EXPECT_FALSE(a.SetWindow(400.0, 0.75, true));
    Feed(a, kStereo, {0.5, 0.5, 0, 0, 0, 0});
    a.UpdateLevel(kStereo, kRMSWeightLeqM, true, 0.5, 0.5, 0, 0, 0, 0);
    a.AddWindow(1.0);
    EXPECT_EQ(a.IntegratedLevel(), -144.0);
    EXPECT_EQ(a.WindowLevel(), -144.0);
    EXPECT_EQ(a.PeakMaxLevel(), -144.0);
    EXPECT_EQ(a.GetCrest(), 0.0);
  }
  // A bad window range falls back to 10..10000 ms; a rebuild at a good
  // rate after a bad one works.
  RMSAnalyzer a;
  EXPECT_FALSE(a.Init(10.0, 10000.0, 0.0));
  EXPECT_TRUE(a.Init(-5.0, std::nan(""), 44100.0));
  EXPECT_EQ(a.mMinWindowMs, 10.0);
  EXPECT_EQ(a.mMaxWindowMs, 10000.0);
  EXPECT_EQ(a.mWindowCapacity, 441000);
  EXPECT_EQ(a.mWindowLength, 441);
}

}  // namespace
