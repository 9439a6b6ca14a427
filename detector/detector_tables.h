// Constant tables of the dialogue detector. They are computed by a small
// generator at build time (double precision, stored as float), so the
// detector never computes a table at run time and needs no guarded static.
// All tables are immutable and may be read from any thread.
#pragma once

#include <cstdint>

// Kaiser-windowed sinc low-pass filters of the resampler, one per supported
// input rate, in the filter's own (input x up) rate; tap count is
// 64 x max(up, down) + 1. Gain at DC is 0.99 (the taps sum to 0.99 x up).
extern const float kResamplerTable32000[129];
extern const float kResamplerTable44100[28225];
extern const float kResamplerTable48000[193];

// Hamming windows w[n] = 0.54 - 0.46 cos(2 pi (n + 0.5) / N).
extern const float kHammingWindow1024[1024];
extern const float kHammingWindow512[512];

// FFT twiddle steps: row r, column c holds cos(a) and -sin(a) for the span
// L = 2^(10 - r - c), a = 2 pi / L with pi and a rounded to float first;
// entries whose exponent is below 1 are 0.
extern const float kFftStepCos[10][10];
extern const float kFftStepNegSin[10][10];

// The twiddles a span-L stage reaches by successive multiplication with its
// step, starting from (1, 0): entry j of span L = 2^e is at offset
// L / 2 - 2 + j for e >= 2 (L / 2 entries per span, spans 4 .. 1024).
extern const float kFftTwiddleRe[1022];
extern const float kFftTwiddleIm[1022];

// 10-bit bit reversal of 0..1023; shifted right by 10 - p it reverses p bits.
extern const uint16_t kBitReverse1024[1024];

inline const float* FftTwiddleRe(unsigned span) { return kFftTwiddleRe + span / 2 - 2; }
inline const float* FftTwiddleIm(unsigned span) { return kFftTwiddleIm + span / 2 - 2; }
