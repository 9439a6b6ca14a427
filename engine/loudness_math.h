// Level and loudness conversions shared by the engine, the readouts, the
// output parameters and the match commands. Pure functions, any thread.
// Levels are dB (-144 is silence); energies are mean squares, full scale 1.0.
#pragma once

#include <cmath>


// 10 / ln 10, to the digits the meter has always used.
inline constexpr double kLoudnessLogFactor = 4.342944819;
// 20 / ln 10.
inline constexpr double kLevelLogFactor = 8.685889638065037;
// Level of silence in dB.
inline constexpr double kSilenceDb = -144.0;

// ln(e) x 4.342944819 - 0.691 when |e| > 4.667e-15, else -144.
inline double LoudnessFromEnergy(double e) {
  return std::fabs(e) > 4.667e-15 ? std::log(e) * kLoudnessLogFactor - 0.691 : kSilenceDb;
}

// ln|a| x 8.685889638065037 when |a| > 6.309e-8, else -144.
inline double LevelFromAmplitude(double a) {
  const double m = std::fabs(a);
  return m > 6.309e-8 ? std::log(m) * kLevelLogFactor : kSilenceDb;
}

// floor(x x 10 + 0.5) / 10.
inline double RoundToTenth(double x) { return std::floor(x * 10.0 + 0.5) / 10.0; }

// A loudness readout: LoudnessFromEnergy rounded to 0.1.
inline double RoundedLoudness(double e) { return RoundToTenth(LoudnessFromEnergy(e)); }

// The way back from a loudness value (with its -0.691 removed, i.e. the
// energy's own 10 log10) to an energy: exp(L / 4.342944819).
inline double EnergyFromLevel(double levelDb) { return std::exp(levelDb / kLoudnessLogFactor); }

// The sample rates the RMS and DIAL records measure at (Hz); outside them
// they stay inert.
inline constexpr double kMinMeasuredSampleRate = 8000.0;
inline constexpr double kMaxMeasuredSampleRate = 768000.0;

// A sample rate the analyzers can be built for: NaN, infinite or non-positive
// rates become 48000 Hz, others are kept within 1 kHz to 1 MHz.
inline double UsableSampleRate(double fs) {
  if (!(fs > 0.0) || !std::isfinite(fs)) return 48000.0;
  return fs < 1000.0 ? 1000.0 : (fs > 1e6 ? 1e6 : fs);
}
