#include "weighting_filter.h"

#include <cmath>

namespace {

// Linear output gains, 10^(dB/20) of each mode's gain.
constexpr double kGainBS1770 = 0.9256568088074579;     // -0.671 dB
constexpr double kGainLeqA = 1.257476854367659;        // +1.99 dB
constexpr double kGainLeqB = 1.023292992280754;        // +0.2 dB
constexpr double kGainLeqC = 1.0115794542598986;       // +0.1 dB
constexpr double kGainLeqMLow = 2.0417379446695296;    // +6.2 dB, fs <= 48 kHz
constexpr double kGainLeqMHigh = 2.0653801558105296;   // +6.3 dB above
constexpr double kGainLeqA3 = 1.7762332682884383;      // +4.99 dB

struct SlotDesign {
  uint32_t type;
  double freq, q, gainDb;
};

// Slots 3..5 of modes 2, 3, 4 and 6 by sample-rate class: two shelves that
// correct the top octave near Nyquist, then the oversampled roll-off.
struct TopClass {
  double shelf1Db, shelf2Db, lowPassHz, lowPassQ;
};

const TopClass& TopClassFor(double fs) {
  static constexpr TopClass kClasses[] = {
      {0.0, -1.2, 12400.0, 0.48},   // fs <= 44.1 kHz
      {0.5, -1.0, 12600.0, 0.48},   // <= 48 kHz
      {8.0, -3.0, 12400.0, 0.5},    // <= 96 kHz
      {10.0, 2.0, 12400.0, 0.5},    // <= 192 kHz
      {0.0, 0.0, 12400.0, 0.48},    // above
  };
  if (fs <= 44100.0) return kClasses[0];
  if (fs <= 48000.0) return kClasses[1];
  if (fs <= 96000.0) return kClasses[2];
  if (fs <= 192000.0) return kClasses[3];
  return kClasses[4];
}

// Slots 1..6 of Leq(M) by sample-rate class. The 96..192 kHz design also
// serves every higher rate, which has no design of its own.
const SlotDesign (&LeqMSlotsFor(double fs))[6] {
  static constexpr SlotDesign kUpTo48k[6] = {
      {kBiquadBandPass, 7100.0, 0.5, 0.0},      {kBiquadLowPass2x, 10800.0, 0.82, 0.0},
      {kBiquadLowPass2x, 10800.0, 0.82, 0.0},   {kBiquadHighShelfB, 12300.0, 0.7, -6.0},
      {kBiquadHighShelf, 19000.0, 0.64, 8.0},   {kBiquadHighShelfB, 16000.0, 0.7, 0.4}};
  static constexpr SlotDesign kUpTo96k[6] = {
      {kBiquadBandPass, 7700.0, 0.5, 0.0},     {kBiquadLowPass2x, 10700.0, 0.8, 0.0},
      {kBiquadLowPass2x, 10700.0, 0.8, 0.0},   {kBiquadLowPass2x, 10700.0, 0.8, 0.0},
      {kBiquadHighShelf, 30000.0, 0.7, 24.0},  {kBiquadHighShelfB, 15500.0, 0.7, 0.0}};
  static constexpr SlotDesign kAbove96k[6] = {
      {kBiquadBandPass, 7700.0, 0.5, 0.0},     {kBiquadLowPass2x, 10700.0, 0.8, 0.0},
      {kBiquadLowPass2x, 10700.0, 0.8, 0.0},   {kBiquadLowPass2x, 10700.0, 0.8, 0.0},
      {kBiquadHighShelf, 30000.0, 0.7, 12.0},  {kBiquadHighShelfB, 15500.0, 0.7, 1.0}};
  if (fs <= 48000.0) return kUpTo48k;
  if (fs <= 96000.0) return kUpTo96k;
  return kAbove96k;
}

}  // namespace

void WeightingFilter::Setup(uint32_t mode, double sampleRate) {
  const bool supported = std::isfinite(sampleRate) && sampleRate >= kMinSampleRate;
  mMode = supported ? static_cast<int32_t>(mode) : static_cast<int32_t>(kWFilterOff);
  mOutputGain = 1.0;
  if (!supported) return;

  const double fs = sampleRate;
  auto design = [&](int slot, const SlotDesign& d) { mSections[slot].Design(d.type, d.freq, d.q, d.gainDb, fs); };

  switch (mode) {
    case kWFilterBS1770:
      mOutputGain = kGainBS1770;
      mKWeightHighPass.Setup(fs, kKWeightingHighPass);
      mKWeightShelf.Setup(fs, kKWeightingShelf);
      return;
    case kWFilterLeqA:
    case kWFilterLeqA3:
      mOutputGain = mode == kWFilterLeqA ? kGainLeqA : kGainLeqA3;
      design(0, {kBiquadLowShelf, 30.0, 0.6, 2.0});
      design(1, {kBiquadHighPass, 30.0, 0.4, 0.0});
      design(2, {kBiquadHighPass, 239.0, 0.29, 0.0});
      break;
    case kWFilterLeqB:
      mOutputGain = kGainLeqB;
      design(1, {kBiquadHighPass, 74.0, 0.39, 0.0});
      break;
    case kWFilterLeqC:
      mOutputGain = kGainLeqC;
      design(0, {kBiquadLowShelf, 10.0, 0.6, -4.0});
      design(1, {kBiquadHighPass, 15.0, 0.41, 0.0});
      break;
    case kWFilterLeqM: {
      mOutputGain = fs <= 48000.0 ? kGainLeqMLow : kGainLeqMHigh;
      const auto& slots = LeqMSlotsFor(fs);
      for (int i = 0; i < 6; ++i) design(i + 1, slots[i]);
      return;
    }
    default: return;  // off, or a value outside the modes: pass-through
  }

  const TopClass& top = TopClassFor(fs);
  const double shelf = 0.083333;
  design(3, {kBiquadHighShelf, fs / 2.0 - shelf * fs, 0.5, top.shelf1Db});
  design(4, {kBiquadHighShelf, fs / 2.0 - (shelf / 2.0) * fs, 0.5, top.shelf2Db});
  design(5, {kBiquadLowPass2x, top.lowPassHz, top.lowPassQ, 0.0});
}

void WeightingFilter::Reset() {
  mKWeightShelf.Reset();
  mKWeightHighPass.Reset();
  for (BiquadSection& s : mSections) s.ClearState();
}
