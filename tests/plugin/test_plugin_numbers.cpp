// Numbers a host can hand the audio thread: a non-finite sample in the
// programme must not silence the meter, and subnormal samples must not slow
// processing (process() flushes them and gives the caller its mode back).
#include <xmmintrin.h>

#include <cmath>
#include <limits>

#include "plugin_fixture.h"

using namespace q5plugin;

namespace {

using Numbers = PluginHost;

constexpr double kFs = 48000.0;
constexpr int64_t kBadAt = 2 * 48000 + 100;  // in the middle of a block

// The output parameters of a type, first and last index.
struct Outputs {
  int first, last;
};

Outputs OutputsOf(int type) {
  if (type == kAnalyzerRMS) return {kOutRMSIL, kOutRMSCrest};
  if (type == kAnalyzerEBU) return {kOutEBUIL, kOutEBULRA};
  return {kOutDIALIL, kOutDIALLRAD};
}

struct Setting {
  int type;
  int weighting;  // RMS only
};

TEST_F(Numbers, NonFiniteSampleIsMeasuredAsSilenceAndPassedOn) {
  std::vector<Setting> settings = {{kAnalyzerEBU, 0}, {kAnalyzerDIAL, 0}};
  for (int w = 0; w < int(kNumWFilterModes); ++w) settings.push_back({kAnalyzerRMS, w});
  const double inf = std::numeric_limits<double>::infinity();
  const Signal tone = Sine(1000.0, -20.0, kFs);
  for (const Setting& s : settings) {
    // Three seconds of tone, optionally with one bad sample on channel 1
    // two seconds in; the output parameters the host last received.
    auto run = [&](double bad) {
      Create({});
      EXPECT_TRUE(StartProcessing(kFs, 512, 2));
      UISet(kWriteAutomation, 1);
      UISet(kType, s.type);
      UISet(kRMSWFilterMode, s.weighting);
      const bool clean = std::isfinite(bad);
      const Signal signal = [&](int c, int64_t i) { return c == 0 && i == kBadAt && !clean ? bad : tone(c, i); };
      const int64_t blockStart = kBadAt - 100;
      Stream(blockStart, signal);
      Stream(512, [&](int c, int64_t i) { return signal(c, blockStart + i); });
      // The audio passes on as it came: the bad sample and its neighbours.
      const double out = lastOut[0][100];
      if (std::isnan(bad)) {
        EXPECT_TRUE(std::isnan(out));
      } else if (!clean) {
        EXPECT_EQ(out, bad);
      }
      EXPECT_NEAR(lastOut[0][101], tone(0, kBadAt + 1), 1e-6);
      Stream(48000 - 412, [&](int c, int64_t i) { return signal(c, blockStart + 512 + i); });
      std::vector<double> values;
      for (int p = OutputsOf(s.type).first; p <= OutputsOf(s.type).last; ++p) values.push_back(Latest(p));
      return values;
    };
    const std::vector<double> reference = run(0.0);
    for (double bad : {std::nan(""), inf, -inf}) {
      SCOPED_TRACE(testing::Message() << "type " << s.type << " weighting " << s.weighting << " sample " << bad);
      const std::vector<double> values = run(bad);
      ASSERT_EQ(values.size(), reference.size());
      for (size_t k = 0; k < values.size(); ++k) {
        ASSERT_FALSE(std::isnan(reference[k])) << "output " << k;
        EXPECT_NEAR(values[k], reference[k], 0.1) << "output " << k;
      }
    }
  }
}

TEST_F(Numbers, SubnormalsAreFlushedInsideProcessOnly) {
  ASSERT_TRUE(StartProcessing(kFs, 256, 2, /*wide=*/true));
  const unsigned base = _mm_getcsr();
  // The caller's mode: plain, flushing already, rounding toward zero.
  for (unsigned mode : {base & ~0x8040u, base | 0x8040u, (base & ~0x8040u) | 0x6000u}) {
    SCOPED_TRACE(mode);
    _mm_setcsr(mode);
    Stream(256, [](int, int64_t) { return 1e-310; });
    const unsigned after = _mm_getcsr();
    _mm_setcsr(base);
    // Status flags may be raised by the caller's code; the control bits are the mode.
    EXPECT_EQ(after & 0xFFC0u, mode & 0xFFC0u);
    // Inside, the subnormal input counted as zero (the gain stage gave 0).
    EXPECT_EQ(lastOut[0][0], 0.0);
  }
}

}  // namespace
