// The level meters' scale, shared by the meter refresh and the pictures of
// the meter and its scale labels: a meter spans kMeterMinDb..kMeterMaxDb
// over kMeterHeight points, so one dB is kMeterPointsPerDb points.
#pragma once

inline constexpr double kMeterMinDb = -60.0;
inline constexpr double kMeterMaxDb = 12.0;
inline constexpr int kMeterHeight = 216;  // points
inline constexpr int kMeterWidth = 16;    // points
inline constexpr double kMeterPointsPerDb = kMeterHeight / (kMeterMaxDb - kMeterMinDb);

// Normalised meter value of a level: 0 at kMeterMinDb and below, 1 at
// kMeterMaxDb and above.
inline double MeterValueForDb(double db) {
  const double c = db < kMeterMinDb ? kMeterMinDb : db > kMeterMaxDb ? kMeterMaxDb : db;
  return (c - kMeterMinDb) / (kMeterMaxDb - kMeterMinDb);
}

// Distance in points from the meter's top to the level db.
inline double MeterOffsetForDb(double db) { return (kMeterMaxDb - db) * kMeterPointsPerDb; }
