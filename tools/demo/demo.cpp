// q5_demo: the EBU R128 measurement on a programme, printed as the meter's
// readouts.
//
//   q5_demo              measure a generated demonstration programme
//   q5_demo FILE         measure a sound file (needs libsndfile at build time)
//
// Every 5 s of programme it prints the momentary, short-term and integrated
// loudness and the true-peak maximum; at the end the full set of readouts:
// "IL", "ML Max", "SL Max", "TP Max" (dBTP, unrounded) and "LRA".
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "ebu_analyzer.h"
#include "loudness_math.h"

#ifdef Q5_HAVE_SNDFILE
#include <sndfile.h>
#endif

namespace {

// Every frame carries six values, enough for 5.1; unused channels are zero.
constexpr int kMaxChannels = 6;

// Feeds the analyzer frame by frame and prints the readouts as a meter would.
class Meter {
 public:
  // mReportEvery is five seconds in frames, 240000 at 48 kHz.
  Meter(double sampleRate, int channelConfig)
      : mRate(sampleRate), mConfig(channelConfig), mReportEvery(static_cast<int64_t>(5 * sampleRate)) {
    mA->Init(false, sampleRate);
    std::printf("  %8s  %7s  %7s  %7s  %8s\n", "time", "ML", "SL", "IL", "TP Max");
  }
  // Free pairs with the Init call in the constructor.
  ~Meter() { mA->Free(); }

  // Peaks are updated before loudness on every frame. mFrames is incremented before the modulo, so
  // the first report comes after exactly five seconds, not at frame 0.
  void Frame(const double (&x)[kMaxChannels]) {
    mA->UpdatePeaks(mConfig, true, x[0], x[1], x[2], x[3], x[4], x[5]);
    mA->UpdateLoudness(mConfig, true, false, x[0], x[1], x[2], x[3], x[4], x[5]);
    if (++mFrames % mReportEvery == 0) Report();
  }

  void Summary() const {
    const EBUAnalyzer& a = *mA;
    // Elapsed time is derived from frames, e.g. 2880000 / 48000 = 60.0 s.
    std::printf("\nReadouts after %.1f s\n", mFrames / mRate);
    std::printf("  IL      %s LUFS\n", Text(a.IntegratedLoudness(), a.HasIntegratedLoudness()).c_str());
    std::printf("  ML      %s LUFS\n", Loudness(a.MomentaryLoudness()).c_str());
    std::printf("  ML Max  %s LUFS\n", Loudness(a.MomentaryMaxLoudness()).c_str());
    std::printf("  SL      %s LUFS\n", Loudness(a.ShortTermLoudness()).c_str());
    std::printf("  SL Max  %s LUFS\n", Loudness(a.ShortTermMaxLoudness()).c_str());
    std::printf("  TP Max  %s dBTP\n", TruePeak(a.TruePeakMax()).c_str());
    std::printf("  LRA     %s LU\n", Text(a.LoudnessRangeLU(), a.HasLoudnessRange()).c_str());
  }

 private:
  // Invalid, infinite or NaN values print as dashes; others get one decimal in five columns, so
  // -23.04 prints as -23.0.
  static std::string Text(double v, bool valid) {
    if (!valid || !std::isfinite(v)) return "   --";
    char buf[32];
    std::snprintf(buf, sizeof(buf), "%5.1f", v);
    return buf;
  }
  // Readings at or below -144 count as no reading; NaN also fails the comparison.
  static std::string Loudness(double v) { return Text(v, v > -144.0); }
  // True peak gets two decimals in six columns, e.g. -10.5 prints as -10.50.
  static std::string TruePeak(double v) {
    if (!(v > -144.0) || !std::isfinite(v)) return "   --";
    char buf[32];
    std::snprintf(buf, sizeof(buf), "%6.2f", v);
    return buf;
  }

  void Report() const {
    const EBUAnalyzer& a = *mA;
    std::printf("  %6.1f s  %7s  %7s  %7s  %8s\n", mFrames / mRate,
                Loudness(a.MomentaryLoudness()).c_str(), Loudness(a.ShortTermLoudness()).c_str(),
                Text(a.IntegratedLoudness(), a.HasIntegratedLoudness()).c_str(),
                TruePeak(a.TruePeakMax()).c_str());
  }

  // Members are built in declaration order before the constructor body, so the analyzer exists
  // when Init is called.
  std::unique_ptr<EBUAnalyzer> mA = std::make_unique<EBUAnalyzer>();
  double mRate;
  int mConfig;
  int64_t mReportEvery;
  int64_t mFrames = 0;
};

// Converts dBFS to linear gain: -23 gives about 0.0708, -20 gives 0.1.
double Db(double dbfs) { return std::pow(10.0, dbfs / 20.0); }

// Deterministic white noise in [-1, 1).
struct Noise {
  // The seed must be nonzero: the shifts and xors keep a zero state at zero forever. The fixed
  // seed makes every run produce the same noise.
  uint64_t state = 0x2545F4914F6CDD1Dull;
  double Next() {
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    // Shifting the product right by 11 keeps its top 53 bits; scaling them by 2 / 2^53 spans [0,
    // 2), and subtracting 1 gives the range.
    return static_cast<double>((state * 0x2545F4914F6CDD1Dull) >> 11) * (2.0 / 9007199254740992.0) - 1.0;
  }
};

// A 60 s stereo programme at 48 kHz in six sections, made sample by sample.
int RunGenerated() {
  const double fs = 48000.0;
  const double twoPi = 2.0 * std::numbers::pi;
  std::printf("Programme: generated, 48000 Hz, stereo (\"2.0\"), 60 s\n");
  std::printf("  0-10 s   1 kHz tone at -23 dBFS in both channels (reads -23 LUFS)\n");
  std::printf("  10-20 s  noise bursts at a syllable rate, about -30 dBFS\n");
  std::printf("  20-30 s  a chord with slow tremolo, about -18 dBFS\n");
  std::printf("  30-35 s  silence (below the gates)\n");
  std::printf("  35-45 s  noise at -20 dBFS\n");
  std::printf("  45-50 s  12 kHz tone whose true peak (-10.5 dBTP) lies 3 dB above its samples\n");
  std::printf("  50-60 s  quiet 500 Hz tone at -40 dBFS\n\n");
  Meter meter(fs, kLoudness2_0);
  Noise noise;
  // 60 s at 48000 Hz is 2880000 frames.
  const int64_t total = static_cast<int64_t>(60 * fs);
  for (int64_t n = 0; n < total; ++n) {
    const double t = n / fs;
    double l = 0.0, r = 0.0;
    if (t < 10) {
      l = r = Db(-23) * std::sin(twoPi * 1000.0 * t);
    } else if (t < 20) {
      // sin squared of 4 pi t repeats every 0.25 s, giving four bursts a second that fall to
      // silence between them.
      const double envelope = std::pow(std::sin(std::numbers::pi * 4.0 * t), 2.0);
      // Each channel draws its own samples, so left and right are uncorrelated.
      l = Db(-24) * envelope * noise.Next();
      r = Db(-24) * envelope * noise.Next();
    } else if (t < 30) {
      // The gain swings between 0.5 and 1.0 with a period of 2 s.
      const double tremolo = 0.75 + 0.25 * std::sin(twoPi * 0.5 * t);
      const double chord = std::sin(twoPi * 220.0 * t) + 0.7 * std::sin(twoPi * 277.18 * t) +
                           0.6 * std::sin(twoPi * 329.63 * t);
      l = Db(-24) * tremolo * chord;
      // The right channel sits 1 dB below the left.
      r = Db(-25) * tremolo * chord;
    } else if (t < 35) {
      l = r = 0.0;
    } else if (t < 45) {
      l = Db(-20) * noise.Next();
      r = Db(-20) * noise.Next();
    } else if (t < 50) {
      // 12 kHz at 45 degrees: the samples reach 0.21, the waveform 0.3.
      l = r = 0.3 * std::sin(twoPi * 12000.0 * t + std::numbers::pi / 4);
    } else {
      l = r = Db(-40) * std::sin(twoPi * 500.0 * t);
    }
    // Only the first two slots matter for the 2.0 layout; the rest stay zero.
    const double x[kMaxChannels] = {l, r, 0, 0, 0, 0};
    meter.Frame(x);
  }
  meter.Summary();
  return 0;
}

#ifdef Q5_HAVE_SNDFILE
int RunFile(const char* path) {
  SF_INFO info;
  // libsndfile expects a zeroed SF_INFO, with format 0, when a file is opened for reading.
  std::memset(&info, 0, sizeof(info));
  SNDFILE* file = sf_open(path, SFM_READ, &info);
  if (!file) {
    std::fprintf(stderr, "q5_demo: cannot read %s: %s\n", path, sf_strerror(nullptr));
    return 1;
  }
  // The meter's layouts: 1 "1.0", 2 "2.0", 4 "4.0", 5 "4.1", 6 "5.1"
  // (L R C LFE Ls Rs); three channels are measured as "4.0".
  static const int kConfigByChannels[kMaxChannels + 1] = {-1, kLoudness1_0, kLoudness2_0, kLoudness4_0,
                                                          kLoudness4_0, kLoudness4_1, kLoudness5_1};
  static const char* const kConfigNames[] = {"1.0", "2.0", "4.0", "4.1", "5.1"};
  // The range checks run before any table lookup, so the -1 in slot 0 is never used.
  if (info.channels < 1 || info.channels > kMaxChannels || info.samplerate < 8000 ||
      info.samplerate > 384000) {
    std::fprintf(stderr, "q5_demo: %s: %d channels at %d Hz is not supported (1 to 6 channels, 8 to 384 kHz)\n",
                 path, info.channels, info.samplerate);
    sf_close(file);
    return 1;
  }
  const int cfg = kConfigByChannels[info.channels];
  std::printf("Programme: %s, %d Hz, %d channels (\"%s\"), %.1f s\n\n", path, info.samplerate,
              info.channels, kConfigNames[cfg], static_cast<double>(info.frames) / info.samplerate);
  Meter meter(info.samplerate, cfg);
  const int chunk = 4096;
  // Frames arrive interleaved, so a chunk needs chunk times channels doubles, 24576 for six
  // channels.
  std::vector<double> buf(static_cast<size_t>(chunk) * info.channels);
  sf_count_t got;
  // The count returned is in frames; it reaches 0 at end of file or on a read error, which is
  // checked after the loop.
  while ((got = sf_readf_double(file, buf.data(), chunk)) > 0) {
    for (sf_count_t i = 0; i < got; ++i) {
      double x[kMaxChannels] = {0, 0, 0, 0, 0, 0};
      for (int c = 0; c < info.channels; ++c) x[c] = buf[static_cast<size_t>(i) * info.channels + c];
      meter.Frame(x);
    }
  }
  // The error is read before sf_close, while the handle is still valid.
  const int error = sf_error(file);
  sf_close(file);
  if (error != SF_ERR_NO_ERROR) {
    std::fprintf(stderr, "q5_demo: error while reading %s: %s\n", path, sf_error_number(error));
    return 1;
  }
  meter.Summary();
  return 0;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  std::printf("Quelmar5 EBU R128 / ITU-R BS.1770 measurement\n");
  // More than one argument is a usage error with exit status 2; -h or --help prints usage and
  // returns 0.
  if (argc > 2 || (argc == 2 && (!std::strcmp(argv[1], "-h") || !std::strcmp(argv[1], "--help")))) {
    std::printf("usage: q5_demo [sound file]\n");
    return argc > 2 ? 2 : 0;
  }
  if (argc == 2) {
#ifdef Q5_HAVE_SNDFILE
    return RunFile(argv[1]);
#else
    std::fprintf(stderr, "q5_demo: built without libsndfile, cannot read %s\n", argv[1]);
    return 1;
#endif
  }
  return RunGenerated();
}
