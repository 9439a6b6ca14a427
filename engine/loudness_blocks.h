// Loudness building blocks: LoudnessWindow (momentary, short-term and the
// adjustable window), GatedIntegrator (gated integrated loudness),
// LeqIntegrator (the same without effective gates), LoudnessRange (LRA from a
// 0.1 dB histogram) and kLoudnessChannelWeights.
//
// Units: energies are mean squares of (weighted) samples, full scale 1.0;
// loudness in LUFS, gates in LUFS (absolute) and LU (relative), lengths in ms
// and samples.
// Record pattern: Init allocates and ends cleared, Reset clears the state and
// keeps the geometry, the updates return nothing (results are read from the
// fields), Free releases the owned buffers (the destructor calls it too). The
// records own raw buffers and are therefore not copyable. Only Init
// allocates. Reset costs the same at any length: it leaves the buffers'
// contents, which no update reads before writing them again (the rings
// until they are full, the stores below their count until they wrap).
// Threads: every operation runs under the plug-in mutex (audio thread, or
// set-up). Fields marked "published" may be read by the main thread at any
// time without the mutex (see published.h): each is whole, but two of them
// need not be consistent with each other.
//
// Cost: the integrator and the range re-evaluate their whole store at every
// block. The integrator keeps each stored block's loudness (mLoudness) so the
// gate compares instead of taking logarithms; the range keeps the energy of
// every bin level (mBinEnergy) and finds its percentiles by walking the
// histogram's cumulative counts instead of building a sorted list of levels.
// The results equal those of the plain formulation (the integrator's sum is
// split into four partial sums: rounding differences only).
#pragma once

#include <cstdint>

#include "published.h"

// Channel configuration of the EBU and DIAL types.
enum ELoudnessChannelConfig : int {
  kLoudness1_0 = 0,  // "1.0": channel 1
  kLoudness2_0 = 1,  // "2.0": channels 1, 2
  kLoudness4_0 = 2,  // "4.0": channels 1-4
  kLoudness4_1 = 3,  // "4.1": channels 1-5 (5 is the LFE)
  kLoudness5_1 = 4,  // "5.1": channels 1-6 (L R C LFE Ls Rs)
  kNumLoudnessChannelConfigs = 5
};

// Weights of channels 3..6 by ELoudnessChannelConfig; channels 1 and 2 always
// weigh 1.0. Values outside 2..4 use the all-ones rows.
inline constexpr double kLoudnessChannelWeights[kNumLoudnessChannelConfigs][4] = {
    {1.0, 1.0, 1.0, 1.0},    // "1.0"
    {1.0, 1.0, 1.0, 1.0},    // "2.0"
    {1.41, 1.41, 1.0, 1.0},  // "4.0"
    {1.41, 1.41, 0.0, 1.0},  // "4.1"
    {1.0, 0.0, 1.41, 1.41},  // "5.1"
};

// Channel-weighted energy of one frame of (K-weighted) samples, summed in
// channel order: x1^2 + x2^2 + w3 x3^2 + ... + w6 x6^2.
inline double WeightedFrameEnergy(int channelConfig, double x1, double x2, double x3, double x4,
                                  double x5, double x6) {
  static constexpr double kOnes[4] = {1.0, 1.0, 1.0, 1.0};
  const double* w = (channelConfig >= 2 && channelConfig <= 4) ? kLoudnessChannelWeights[channelConfig] : kOnes;
  return x1 * x1 + x2 * x2 + w[0] * (x3 * x3) + w[1] * (x4 * x4) + w[2] * (x5 * x5) +
         w[3] * (x6 * x6);
}

// Sliding window of per-sample energies: momentary, short-term and the DIAL
// adjustable window.
struct LoudnessWindow {
  double* mBuffer = nullptr;          // ring of the last mLength energies (owned)
  double mLengthMs = 0;               // window length in ms
  int32_t mLength = 0;                // window length in samples (at least 1)
  double mOverlap = 0;                // overlap fraction of consecutive evaluations
  int32_t mWriteIndex = 0;            // ring position of the next energy
  double mSum = 0;                    // running sum of the ring
  double mOutgoing = 0;               // energy overwritten by the newest sample
  Published<double> mBlockEnergy;     // published: mean energy of the window
  Published<double> mMaxEnergy;       // published: maximum of mBlockEnergy at hops
  int32_t mFull = 0;                  // 1 once the ring has been filled once
  int32_t mHopReady = 0;              // 1 during the call in which a hop occurred
  Published<int32_t> mHasBlock;       // published: 1 once the first hop occurred
  int32_t mHopCounter = 0;            // samples since the last hop
  int32_t mHop = 0;                   // hop length in samples
  // The running sum drifts by rounding; the plain sum of the lap being
  // written replaces it at every wrap so silence reads exactly zero again.
  double mLapSum = 0;                 // sum of the energies written since the last wrap

  LoudnessWindow() = default;
  LoudnessWindow(const LoudnessWindow&) = delete;
  LoudnessWindow& operator=(const LoudnessWindow&) = delete;
  ~LoudnessWindow() { Free(); }

  // length (ms), overlap (0 to below 1), sample rate: geometry, a new zeroed
  // buffer, everything cleared. mLength = (int)(0.001 * length * fs), raised
  // to 1 when that is below 1; mHop = (int)((1 - overlap) * mLength).
  void Init(double lengthMs, double overlap, double sampleRate);
  // Clears the state; the geometry stays. The ring's old contents stay too:
  // nothing reads a slot before it has been written again.
  void Reset();
  // EBU variant: weighted energy of one sample frame (cfg: ELoudnessChannelConfig).
  void AddChannels(int channelConfig, double x1, double x2, double x3, double x4, double x5,
                   double x6) {
    AddFrameEnergy(WeightedFrameEnergy(channelConfig, x1, x2, x3, x4, x5, x6));
  }
  // EBU variant for a frame energy already weighted and summed
  // (WeightedFrameEnergy): lets two windows share one sum.
  void AddFrameEnergy(double z);
  // DIAL variant: an energy the caller has already summed.
  void Add(double energy);
  // Releases the buffer.
  void Free();

 private:
  bool CommonStep(double z);  // returns true on a hop
  void ResyncAtLap();
};

// Gated integrated loudness (ITU-R BS.1770) over a ring of block energies.
struct GatedIntegrator {
  double mSum = 0;                  // sum of the stored block energies
  double* mBlocks = nullptr;        // ring of stored block energies (owned)
  int32_t mCapacity = 0;            // 36000 in every instance
  Published<int32_t> mCount;        // published: ring position of the next block
  Published<int32_t> mWrapped;      // published: 1 once the ring has wrapped
  Published<double> mIntegratedDb;  // published: gated integrated loudness (LUFS)
  double mAbsoluteGate = 0;         // absolute gate (LUFS)
  double mRelativeGate = 0;         // relative gate (LU, negative)
  // Implementation additions:
  double mInitialDb = 0;            // value mIntegratedDb gets at Init and Reset
  double* mLoudness = nullptr;      // LoudnessFromEnergy of each stored block (owned)

  GatedIntegrator() = default;
  GatedIntegrator(const GatedIntegrator&) = delete;
  GatedIntegrator& operator=(const GatedIntegrator&) = delete;
  ~GatedIntegrator() { Free(); }

  void Init(int32_t capacity, double absoluteGate, double relativeGate, double initialDb);
  void Reset();
  void Add(double blockEnergy);
  void Free();
};

// The same integrator without effective gates (RMS type, Leq(M)); the RMS
// analyzer initialises it with (36000, -144, -144, -144).
struct LeqIntegrator : GatedIntegrator {};

// Loudness range (EBU Tech 3342) from a 0.1 dB histogram of short-term values.
struct LoudnessRange {
  int32_t* mBinIndex = nullptr;   // bin of each stored block, in arrival order (ring, owned)
  int32_t* mHistogram = nullptr;  // stored blocks per bin (owned)
  Published<int32_t> mCount;      // published: ring position of the next block
  int32_t mCapacity = 0;          // 36000 in every instance
  int32_t mBins = 1001;           // 0.1 dB bins from the absolute gate (bin 0) to +30 LUFS
  Published<bool> mWrapped;       // published: true once the ring has wrapped
  double mAbsoluteGate = -70.0;   // level of bin 0
  double mRelativeGate = -20.0;   // LU; below -140 means no relative gate
  double mLowPercent = 10.0;
  double mHighPercent = 95.0;
  Published<double> mRange;       // published: LRA in LU, rounded to 0.1; -144 until evaluated
  double mEnergySum = 0;          // sum of the energies of the stored blocks' bin levels
  // Implementation addition: energy of each bin level, exp((Lb + 0.691) / 4.342944819)
  // (0 when Lb <= -144), computed at Init (owned).
  double* mBinEnergy = nullptr;

  LoudnessRange() = default;
  LoudnessRange(const LoudnessRange&) = delete;
  LoudnessRange& operator=(const LoudnessRange&) = delete;
  ~LoudnessRange() { Free(); }

  void Init(int32_t capacity, double absoluteGate, double relativeGate, double lowPercent,
            double highPercent);
  void Reset();
  void Add(double shortTermEnergy);
  void Free();
};
