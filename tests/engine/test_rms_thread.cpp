// The main thread reads the RMS analyzer's readouts and meters without the
// plug-in mutex while the audio thread updates the record: every value it
// reads must be a published field (run under ThreadSanitizer).
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "rms_analyzer.h"
#include "signals.h"

namespace {

TEST(RMSThreads, ReadoutsDuringProcessing) {
  RMSAnalyzer a;
  ASSERT_TRUE(a.Init(10.0, 10000.0, 48000.0));
  ASSERT_TRUE(a.SetWindow(300.0, 0.75, true));
  a.mMeterMode = RMSAnalyzer::kMeterAES17;
  a.mLevelOffset = 3.0103;

  std::atomic<bool> done{false};
  std::thread audio([&] {
    q5test::Noise noise(8);
    for (int n = 0; n < 96000; ++n) {
      const double x = noise.Next(), y = 0.5 * noise.Next();
      // Alternate between the main window and the Leq(M) path.
      const bool leqM = (n / 24000) % 2 == 1;
      a.UpdatePeaks(4, x, y, x, y, x, y);
      a.UpdateTruePeak(4, x, y, x, y, x, y, 1.0);
      a.UpdateLevel(4, leqM ? kRMSWeightLeqM : kRMSWeightBS1770, leqM, x, y, x, y, x, y);
    }
    done = true;
  });

  double sink = 0.0;
  long reads = 0;
  while (!done) {
    sink += a.IntegratedLevel() + a.WindowLevel() + a.WindowMaxLevel() + a.PeakMaxLevel() +
            a.TruePeakMaxLevel() + a.GetCrest();
    for (int c = 0; c < RMSAnalyzer::kChannels; ++c)
      sink += a.mPeak[c].mLevel + a.mPeak[c].mMax + a.mClip[c].mValue + a.mTruePeak[c].mMax;
    sink += a.mMeterMode + a.mPeakOffset + (a.mLeqMMode ? 1.0 : 0.0);
    ++reads;
  }
  audio.join();
  EXPECT_TRUE(std::isfinite(sink));
  EXPECT_GT(reads, 0);
  EXPECT_GT(a.IntegratedLevel(), -60.0);
}

}  // namespace
