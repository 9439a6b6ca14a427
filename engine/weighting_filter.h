// Per-channel frequency weighting of the RMS measurement type.
//
// The plug-in object owns six of these (one per routed channel) and feeds
// their outputs to RMSAnalyzer::UpdateLevel. Mode 1 is the BS.1770
// K-weighting; modes 2 to 6 are cascades of BiquadSection that approximate
// the A, B, C and M (ITU-R BS.468, lowered so that 2 kHz reads 0 dB) curves,
// designed per sample-rate class and followed by a fixed output gain.
//
// Units: sample rate in Hz, samples as linear amplitudes (full scale 1.0).
//
// Threads: Setup and Reset run under the plug-in mutex (set-up, reset,
// reconfiguration); Process runs on the audio thread under the same mutex.
// No field is read by another thread.
#pragma once

#include <cstdint>

#include "biquad.h"
#include "kweighting.h"
#include "loudness_math.h"

// Values of the "RMS Weighting Filer Mode" parameter.
enum EWFilterMode : uint32_t {
  kWFilterOff = 0,     // "---"
  kWFilterBS1770 = 1,  // "BS1770"
  kWFilterLeqA = 2,    // "Leq(A)"
  kWFilterLeqB = 3,    // "Leq(B)"
  kWFilterLeqC = 4,    // "Leq(C)"
  kWFilterLeqM = 5,    // "Leq(M)"
  kWFilterLeqA3 = 6,   // "Leq(A)+3"
  kNumWFilterModes = 7
};

struct WeightingFilter {
  static constexpr int kNumSections = 7;
  // Lowest sample rate the cascades are designed for; below it (and for a
  // non-finite rate) Setup leaves the filter off.
  static constexpr double kMinSampleRate = kMinMeasuredSampleRate;

  KWeightingBiquad mKWeightShelf;     // BS.1770 shelf stage, mode 1 only
  KWeightingBiquad mKWeightHighPass;  // BS.1770 high-pass stage, mode 1 only
  BiquadSection mSections[kNumSections];  // slots of modes 2..6; each mode uses its own subset
  int32_t mMode = kWFilterOff;        // EWFilterMode of the last Setup
  double mOutputGain = 1.0;           // linear gain after the cascade

  // Stores the mode and its output gain and designs the stages or slots the
  // mode uses, each from a cleared state; slots the mode does not use keep
  // their designs and states. A mode above 6 stores the mode and passes the
  // input through; so does any mode at an unsupported sample rate
  // (below kMinSampleRate or not finite), which is then stored as off.
  // Leq(M) above 192 kHz uses the design of the 96..192 kHz class. Corners
  // at or above fs/2 are designed 1 Hz below it (BiquadSection::Design); at
  // low rates the Leq(M) shelves moved there take a few seconds to fall
  // below -140 dB after loud material.
  void Setup(uint32_t mode, double sampleRate);

  // Clears the state of both K-weighting stages and of every slot.
  void Reset();

  // One weighted sample. Mode 0 (or any value outside 1..6) returns x bit for
  // bit; the other modes add 1e-24 to the input and output of every stage,
  // so silence in gives a tiny non-zero output, never a subnormal one.
  // Allocation-free.
  double Process(double x) { return ProcessWith(x, true); }

  // The same step; wide selects, for the biquad cascades, the AVX kernel
  // when the processor has one. Both kernels give the same results to the
  // bit and leave the same state (tested); Process uses the wide one.
  double ProcessWith(double x, bool wide) {
    switch (mMode) {
      case kWFilterOff: return x;
      case kWFilterBS1770: {
        const double v = mKWeightHighPass.ProcessWithOffset(x, kBiquadOffset);
        return mKWeightShelf.ProcessWithOffset(v, kBiquadOffset) * mOutputGain;
      }
      case kWFilterLeqA:
      case kWFilterLeqA3:
      case kWFilterLeqB:
      case kWFilterLeqC:
      case kWFilterLeqM:
        if (wide && kHaveWideCascade) return CascadeWide(x);
        break;
      default: return x;
    }
    switch (mMode) {
      case kWFilterLeqA:
      case kWFilterLeqA3: return Cascade<0, 1, 2, 3, 4, 5>(x);
      case kWFilterLeqB: return Cascade<1, 3, 4, 5>(x);
      case kWFilterLeqC: return Cascade<0, 1, 3, 4, 5>(x);
      default: return Cascade<1, 2, 3, 4, 5, 6>(x);
    }
  }

  // True when the processor runs the wide cascade kernel.
  static const bool kHaveWideCascade;

 private:
  template <int... Slots>
  double Cascade(double v) {
    ((v = mSections[Slots].Process(v + kBiquadOffset)), ...);
    return v * mOutputGain;
  }
  // The cascade of modes 2..6 with each section's history taken from its
  // state as one vector; out of line, compiled for AVX.
  double CascadeWide(double x);
};
