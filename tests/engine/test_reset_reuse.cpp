// Resets leave the rings, stores and the gate's energy store as they are,
// and window changes that fit reuse their buffers: a record that measured
// something else before must read exactly what a fresh record reads.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "dial_analyzer.h"
#include "ebu_analyzer.h"
#include "rms_analyzer.h"
#include "signals.h"
#include "weighting_filter.h"

namespace {

constexpr double kFs = 48000.0;

// Every published reading of a record, in a fixed order.
using Readings = std::vector<double>;

struct Rms {
  bool leqM;
  RMSAnalyzer a;
  WeightingFilter f[2];
  void Init() {
    a.Init(10.0, 10000.0, kFs);
    for (WeightingFilter& w : f) w.Setup(leqM ? kWFilterLeqM : kWFilterBS1770, kFs);
  }
  void Feed(double l, double r) {
    a.UpdatePeaks(0, l, r, 0, 0, 0, 0);
    a.UpdateTruePeak(0, l, r, 0, 0, 0, 0, 1.0);
    a.UpdateLevel(0, leqM ? kRMSWeightLeqM : kRMSWeightBS1770, leqM, f[0].Process(l), f[1].Process(r), 0, 0, 0,
                  0);
  }
  void Reset() {
    a.Reset();
    for (WeightingFilter& w : f) w.Reset();
  }
  Readings Read() const {
    return {a.IntegratedLevel(), a.WindowLevel(),      a.WindowMaxLevel(), a.PeakMaxLevel(),
            a.TruePeakMaxLevel(), a.GetCrest(),        a.mWindowMeanSquare, a.mIntegratedMeanSquare,
            a.mLeqMShortWindow.mMean, a.mLeqIntegrator.mIntegratedDb};
  }
};

Readings ReadEbu(const EBUAnalyzer& e) {
  return {e.mIntegrated.mIntegratedDb, e.mMomentary.mBlockEnergy, e.mMomentary.mMaxEnergy,
          e.mShortTerm.mBlockEnergy,   e.mShortTerm.mMaxEnergy,   e.mRange.mRange,
          e.TruePeakMax()};
}

Readings ReadDial(const DIALAnalyzer& d) {
  return {d.mDialogueGate.mMeanEnergy, d.mShortWindow.mBlockEnergy, d.mShortWindow.mMaxEnergy,
          d.mRange.mRange,             d.mRangeDialogue.mRange,     d.DialoguePercent(),
          d.mMomentary.mBlockEnergy};
}

// Stereo noise at `amp`, `seconds` long, from a fixed seed.
void FeedNoise(double seconds, double amp, uint64_t seed, const std::function<void(double, double)>& feed) {
  q5test::Noise noise(seed);
  for (long i = 0; i < static_cast<long>(seconds * kFs); ++i) {
    const double l = amp * noise.Next(), r = amp * noise.Next();
    feed(l, r);
  }
}

// An RMS record with its weighting: window `before` (fed loud programme
// when used), then window `after`, a reset and the quieter programme.
Readings RmsCase(bool leqM, double before, double after, bool used) {
  Rms m{leqM, {}, {}};
  m.Init();
  m.a.SetWindow(before, 0.75, true);
  if (used) FeedNoise(1.5, 0.7, 1, [&](double l, double r) { m.Feed(l, r); });
  m.a.SetWindow(after, 0.75, true);
  m.Reset();
  FeedNoise(1.3, 0.1, 2, [&](double l, double r) { m.Feed(l, r); });
  return m.Read();
}

TEST(ResetReuse, UsedRecordReadsLikeAFreshOne) {
  // Loud programme first (long enough for every ring to wrap), then the
  // change, then quieter programme; the fresh record sees only the latter.
  struct Case {
    const char* name;
    std::function<Readings(bool used)> run;
  };
  const Case cases[] = {
      {"RMS reset", [](bool used) { return RmsCase(false, 400.0, 400.0, used); }},
      {"RMS window change", [](bool used) { return RmsCase(false, 900.0, 300.0, used); }},
      {"Leq(M) window change", [](bool used) { return RmsCase(true, 700.0, 250.0, used); }},
      {"EBU reset",
       [](bool used) {
         auto e = std::make_unique<EBUAnalyzer>();
         e->Init(false, kFs);
         auto feed = [&](double l, double r) {
           e->UpdatePeaks(1, true, l, r, 0, 0, 0, 0);
           e->UpdateLoudness(1, true, false, l, r, 0, 0, 0, 0);
         };
         if (used) FeedNoise(3.5, 0.7, 1, feed), e->ResetPeaks(), e->ResetLoudness();
         FeedNoise(3.4, 0.1, 2, feed);
         return ReadEbu(*e);
       }},
      {"DIAL reset and shorter window",
       [](bool used) {
         auto d = std::make_unique<DIALAnalyzer>();
         d->Init(kFs, used ? 1500.0 : 700.0);
         double* const buffer = d->mShortWindow.mBuffer;
         auto feed = [&](double l, double r) { d->UpdateLoudness(1, true, l, r, 0, 0, 0, 0); };
         if (used) {
           FeedNoise(2.0, 0.7, 1, feed);
           EXPECT_TRUE(d->InitShortWindow(700.0));
           EXPECT_EQ(d->mShortWindow.mBuffer, buffer);  // reused, not reallocated
           d->Reset();
         }
         FeedNoise(3.0, 0.1, 2, feed);
         return ReadDial(*d);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Readings fresh = c.run(false), used = c.run(true);
    ASSERT_EQ(fresh.size(), used.size());
    for (size_t k = 0; k < fresh.size(); ++k) EXPECT_EQ(used[k], fresh[k]) << "reading " << k;
  }
}

}  // namespace
