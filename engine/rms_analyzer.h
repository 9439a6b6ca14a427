// RMSAnalyzer: the record behind the measurement type "RMS".
//
// Per sample it receives up to six channel samples and keeps: the RMS level of
// a sliding window ("ML", 10 to 10000 ms, evaluated every floor(len/4) + 1
// samples once full) and its maximum ("ML Max"), the level of everything
// since the last reset ("IL"), the sample-peak maximum ("Peak Max"), the
// true-peak maximum ("TP Max"), the crest factor, and per channel the meter
// bars, peak values and clip lamps. Three channel-summing modes ("SUM",
// "AES17", "AVG") and a Leq(M) mode change how levels are formed: in Leq(M)
// mode "IL" integrates a 100 ms ballistic level, and "ML" comes from a second
// window (LeqMWindow).
//
// The frequency weighting happens before this record, in the shell's six
// WeightingFilter records; UpdateLevel gets the weighted samples, the peak
// operations the unweighted ones.
//
// Units: samples are linear amplitudes (full scale 1.0); mean squares are
// linear; window lengths in ms and samples; offsets and readouts in dB
// ("dBFS"); the sample rate in Hz.
//
// Ownership: the shell owns the record by pointer. The record owns four
// buffers (the main ring, the two LeqMWindow rings and the integrator's
// store); Init allocates them, Free releases them (the destructor does too).
// The Leq(M) "ML" ring is sized to its window: SetWindow gives it a ring of
// the new length, and SetWindow without allocating (the audio thread's way)
// reuses the ring when the length fits and otherwise suspends the window
// until AdoptLeqMWindow hands it a ring made elsewhere, which may be longer
// than the window (LeqMWindowRingToAsk: under twice the length it is asked
// for, at most the longest window). Reset never allocates. Not copyable.
//
// Threads: Init, SetWindow, AdoptLeqMWindow, ResumeLeqMWindow, Reset and
// every update run under the plug-in mutex (audio thread, or set-up and
// reconfiguration). The shell sets mMeterMode,
// mLevelOffset and mPeakOffset under the same mutex. The main thread may read
// the fields marked "published" (see published.h), the published fields of
// the members, and the readout functions, which read only published fields,
// without the mutex: each value is whole, but two of them need not be
// consistent with each other.
#pragma once

#include <cstdint>

#include "level_meters.h"
#include "loudness_blocks.h"
#include "loudness_math.h"
#include "published.h"

// How UpdateLevel weights channels 4 to 6 (derived by the shell from the
// weighting mode: "BS1770" -> kRMSWeightBS1770, "Leq(M)" -> kRMSWeightLeqM,
// anything else -> kRMSWeightFlat).
enum ERMSChannelWeighting : uint32_t {
  kRMSWeightFlat = 0,
  kRMSWeightBS1770 = 1,
  kRMSWeightLeqM = 2,
};

// Sliding mean of per-sample mean squares for the Leq(M) path, updated every
// sample, with a hop every 100 ms.
struct LeqMWindow {
  double* mBuffer = nullptr;      // ring of mLength mean squares (owned)
  int32_t mLength = 0;            // samples (at least 1 once initialised)
  int32_t mWriteIndex = 0;
  double mSum = 0.0;              // running sum of the ring
  double mOutgoing = 0.0;         // value overwritten by the newest sample
  Published<double> mMean;        // published: mSum / mLength, every sample
  Published<double> mMax;         // published: maximum of mMean since reset
  int32_t mHopCounter = 0;
  int32_t mHop = 0;               // (int)(0.1 fs)
  int32_t mCapacity = 0;          // samples the ring can hold (mLength at most)
  int32_t mFull = 0;              // 1 once the ring has been filled since the last reset
  // Implementation addition: plain sum of the values written since the ring
  // last wrapped. At the wrap it is the exact sum of the whole ring and
  // replaces mSum, so the running sum's rounding cannot build up.
  double mLapSum = 0.0;

  LeqMWindow() = default;
  LeqMWindow(const LeqMWindow&) = delete;
  LeqMWindow& operator=(const LeqMWindow&) = delete;
  ~LeqMWindow() { Free(); }

  // Allocates a zeroed ring for capacitySamples (at least lengthSamples) and
  // clears the state for a window of lengthSamples (at least 1). False (and
  // the window left as it was) when the ring cannot be allocated.
  bool Init(int32_t lengthSamples, int32_t hopSamples, int32_t capacitySamples = 0);
  // A new length within the capacity, without allocating; false (nothing
  // changed) when it does not fit. Ends with Reset.
  bool SetLength(int32_t lengthSamples);
  // Takes `buffer` (capacity doubles from new[]) as the ring of a window of
  // lengthSamples and ends with Reset. Returns the ring given up (nullptr:
  // none), or `buffer` itself, nothing changed, when it is too small or the
  // window has never been initialised. Allocates and frees nothing.
  double* Adopt(double* buffer, int32_t capacity, int32_t lengthSamples);
  // Clears the state, geometry kept. The ring is not cleared: slots are read
  // only once the ring has been filled again (mFull).
  void Reset();
  // Adds one mean square; true when this sample completes a hop.
  bool Add(double t);
  void Free();
};

struct RMSAnalyzer {
  static constexpr int kChannels = 6;
  // "RMS Meter Mode" values of mMeterMode.
  static constexpr int32_t kMeterSUM = 0;
  static constexpr int32_t kMeterAES17 = 1;
  static constexpr int32_t kMeterAVG = 2;
  // Rates the record measures at; Init at any other rate leaves it inert
  // (no buffers, the updates change nothing, readouts read silence).
  static constexpr double kMinSampleRate = kMinMeasuredSampleRate;  // Hz
  static constexpr double kMaxSampleRate = kMaxMeasuredSampleRate;  // Hz
  // The Leq(M) 100 ms level closes this share of the gap to a lower block
  // value per step: the 48 kHz factor 10^(-1/3.6), at every rate, so that the
  // ballistics do not depend on the sample rate.
  static constexpr double kLeqMRelease = 0.5274997063702618;

  double mSampleRate = 0.0;
  double* mWindowBuffer = nullptr;   // ring of per-sample mean squares (owned)
  int32_t mWindowCapacity = 0;       // (int)(0.001 * longest ms * fs)
  int32_t mWriteIndex = 0;
  int32_t mFull = 0;                 // 1 once the window has been filled
  int32_t mHopCounter = 0;           // samples since the last evaluation
  double mSum = 0.0;                 // running sum of the ring
  double mOutgoing = 0.0;            // value overwritten by the newest sample
  Published<double> mWindowMeanSquare;     // published: "ML" (mean square)
  Published<double> mWindowMeanSquareMax;  // published: "ML Max"
  double mIntegratedSum = 0.0;       // sum of all mean squares since reset
  int64_t mIntegratedCount = 0;      // samples since reset (64-bit: no wrap in practice)
  Published<double> mIntegratedMeanSquare;  // published: "IL" (mean square)
  Published<double> mPeakMax;        // published: largest |x| of the active channels, linear
  double mMinWindowMs = 10.0;        // accepted window lengths
  double mMaxWindowMs = 10000.0;
  double mWindowMs = 0.0;            // current window length, ms
  int32_t mWindowLength = 0;         // current window length, samples
  double mOverlap = 0.75;
  Published<double> mLevelOffset;    // published: dB added to the level readouts (3.0103 in "AES17")
  Published<double> mPeakOffset;     // published: dB added to "Peak Max" and "TP Max" (0)
  Published<int32_t> mMeterMode;     // published: kMeterSUM, kMeterAES17 or kMeterAVG
  TruePeakMeter mTruePeak[kChannels];
  PeakHoldMeter mPeak[kChannels];    // bar (mLevel) and held maximum (mMax)
  ClipIndicator mClip[kChannels];
  LeqMWindow mLeqMBlockWindow;       // 200 ms
  LeqMWindow mLeqMShortWindow;       // "ML" in Leq(M) mode: 3000 ms after Init, then the window length
  LeqIntegrator mLeqIntegrator;      // "IL" in Leq(M) mode
  double mLeqMAttack = 0.0;          // the level jumps up at once
  double mLeqMRelease = kLeqMRelease;  // per 100 ms step
  double mLeqMLevel = 0.0;           // ballistic 100 ms level (mean square)
  Published<bool> mLeqMMode;         // published: the weighting is "Leq(M)" (set by UpdateLevel)
  // Implementation addition: plain sum of the main ring's values written
  // since it last wrapped; replaces mSum at the wrap (see LeqMWindow).
  double mWindowLapSum = 0.0;
  // Implementation additions: the length the Leq(M) "ML" window is to have
  // (samples), and whether it takes mean squares; it does not while it waits
  // for a ring of that length (LeqMWindowSuspended).
  int32_t mLeqMWindowLength = 0;
  bool mLeqMWindowActive = false;

  RMSAnalyzer() = default;
  RMSAnalyzer(const RMSAnalyzer&) = delete;
  RMSAnalyzer& operator=(const RMSAnalyzer&) = delete;
  ~RMSAnalyzer() { Free(); }

  // minWindowMs, maxWindowMs: accepted window lengths (the shell passes 10
  // and 10000; values that make no sense fall back to those). Allocates the
  // rings, initialises the meters, sets the window to minWindowMs and the
  // offsets to 0, and ends with Reset. Returns false, leaving the record
  // inert, for a sample rate outside kMinSampleRate..kMaxSampleRate or when
  // the buffers cannot be allocated.
  bool Init(double minWindowMs, double maxWindowMs, double sampleRate);

  // Sets the window length and resets the measurement. Lengths outside
  // mMinWindowMs..mMaxWindowMs (or not a number) and the current length are
  // ignored (no reset). overlap is not used: evaluations come four times per
  // window. True when the length was applied.
  // The Leq(M) "ML" window takes the same length. With mayAllocate it gets a
  // ring of exactly that length (the old one is freed; when the memory
  // cannot be had, a ring that fits serves, or else the previous length
  // measures on). Without, nothing is allocated or freed, so the audio
  // thread may call it: a ring that fits is reused, and a longer length
  // suspends the window until AdoptLeqMWindow brings its ring. No default:
  // every caller says which way it goes.
  bool SetWindow(double windowMs, double overlap, bool mayAllocate);

  // Samples of the Leq(M) "ML" ring that SetWindow(windowMs) would ask for:
  // the length in force for a length SetWindow ignores; 0 while inert.
  int32_t LeqMWindowSamples(double windowMs) const;
  // Samples the Leq(M) "ML" window is to have, and the samples its ring holds.
  int32_t LeqMWindowLength() const { return mLeqMWindowLength; }
  int32_t LeqMWindowCapacity() const { return mLeqMShortWindow.mCapacity; }
  // The Leq(M) "ML" window waits for a ring: it reads as just reset and takes
  // no mean squares meanwhile; the rest of the record measures on.
  bool LeqMWindowSuspended() const { return mWindowBuffer && !mLeqMWindowActive; }
  // Samples of the ring to ask for while the window waits, given the
  // largest ring already asked for and not yet arrived (`asked`, 0: none):
  // the length in force, and at least twice the ring held or asked for, up
  // to the longest window. A window that host automation raises step by
  // step so gets one ring per doubling, not one per step; SetWindow with
  // mayAllocate still sizes the ring exactly. 0 while inert.
  int32_t LeqMWindowRingToAsk(int32_t asked) const;
  // Takes `buffer` (capacity doubles from new[]) as the Leq(M) "ML" ring for
  // the length in force and starts that window afresh. Returns the ring given
  // up (nullptr: none) for the caller to delete[] away from the audio
  // thread, or `buffer` itself, nothing changed, when the record is inert or
  // capacity is too small. Allocates and frees nothing.
  double* AdoptLeqMWindow(double* buffer, int32_t capacity);
  // Ends a suspension with the ring and length held before it (when the
  // longer ring cannot be had); the window starts afresh.
  void ResumeLeqMWindow();

  // Clears every measurement and meter; geometry and offsets stay. Costs the
  // same at any window length: the rings are not cleared (see AddWindow).
  void Reset();

  // channelConfig: ERMSChannelConfig ("Stereo" 0: channels 1-2, "Left" 1:
  // channel 1, "Right" 2: channel 2, "4 Ch." 3: 1-4, "6 Ch." 4: 1-6; other
  // values: none). Every sample: bar, held peak and clip lamp of the active
  // channels from the unweighted samples x0..x5.
  void UpdatePeaks(uint32_t channelConfig, double x0, double x1, double x2, double x3, double x4,
                   double x5);

  // While integrating: true peak of the active channels when enable != 0.0,
  // and always the sample-peak maximum mPeakMax. Unweighted samples.
  void UpdateTruePeak(uint32_t channelConfig, double x1, double x2, double x3, double x4, double x5,
                      double x6, double enable);

  // While integrating: the weighted samples y1..y6 (inactive channels carry
  // 0). weighting: ERMSChannelWeighting. Channels 1-3 weigh 1.0; in "6 Ch."
  // with kRMSWeightBS1770 or kRMSWeightLeqM channel 4 (LFE) weighs 0 and
  // channels 5 and 6 (surrounds) 1.41; otherwise every channel weighs 1.0.
  // "AES17" and "AVG" divide the weighted sum by the number of channels in
  // the set. leqM selects the Leq(M) path instead of the main window. The
  // last argument is not used.
  void UpdateLevel(uint32_t channelConfig, uint32_t weighting, bool leqM, double y1, double y2,
                   double y3, double y4, double y5, double y6, double unused = 1.0);

  // Feeds one mean square into the main window and the all-time integration.
  void AddWindow(double t);

  // Releases the owned buffers; the record is inert until the next Init.
  void Free();

  // Readouts in dB (the editor shows values below -143 as "-inf"); safe on
  // the main thread. Levels include mLevelOffset, added after the rounding.
  double IntegratedLevel() const;  // "IL"
  double WindowLevel() const;      // "ML"
  double WindowMaxLevel() const;   // "ML Max"
  double PeakMaxLevel() const;     // "Peak Max"
  double TruePeakMaxLevel() const; // "TP Max"
  double GetCrest() const;         // "Crest"; 0 while "IL" is silence

  // Bit mask of the channels (bit c = channel c + 1) that channelConfig makes
  // active.
  static uint32_t ActiveChannels(uint32_t channelConfig) {
    constexpr uint32_t kMasks[] = {0b000011, 0b000001, 0b000010, 0b001111, 0b111111};
    return channelConfig < sizeof(kMasks) / sizeof(kMasks[0]) ? kMasks[channelConfig] : 0u;
  }
};
