// The main thread reads the EBU readouts without the lock while the audio
// thread processes: every value it sees must be a whole, plausible value (and
// ThreadSanitizer must find no race).
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>

#include "ebu_analyzer.h"
#include "signals.h"

namespace {

TEST(EBUReadoutThread, ReadoutsAreWholeWhileProcessing) {
  auto a = std::make_unique<EBUAnalyzer>();
  a->Init(false, 48000.0);
  std::atomic<bool> done{false};
  std::atomic<long> reads{0};
  long bad = 0;
  std::thread reader([&] {
    while (!done.load()) {
      const double values[] = {a->MomentaryLoudness(),    a->MomentaryMaxLoudness(),
                               a->ShortTermLoudness(),    a->ShortTermMaxLoudness(),
                               a->IntegratedLoudness(),   a->TruePeakMax(),
                               a->LoudnessRangeLU(),      a->mPeak[0].mLevel.Load(),
                               a->mClip[1].mValue.Load()};
      for (double v : values) {
        if (!std::isfinite(v) || v < -144.0 || v > 100.0) ++bad;
      }
      (void)a->HasIntegratedLoudness();
      (void)a->HasLoudnessRange();
      reads.fetch_add(1);
    }
  });
  // A loaded machine may not schedule the reader before processing ends;
  // start only once it has read, so it always reads while values change.
  while (reads.load() == 0) std::this_thread::yield();
  q5test::SteppedSine sine(1000.0, 48000.0, {{1.0, -20}, {1.0, -40}, {1.0, -10}});
  sine.ForEach([&](int64_t i, double x) {
    a->UpdatePeaks(kLoudness2_0, true, x, -x, 0, 0, 0, 0);
    a->UpdateLoudness(kLoudness2_0, true, false, x, -x, 0, 0, 0, 0);
    if (i == 100000) {
      a->ResetPeaks();
      a->ResetLoudness();
    }
  });
  done = true;
  reader.join();
  EXPECT_GT(reads.load(), 0);
  EXPECT_EQ(bad, 0);
  a->Free();
}

}  // namespace
