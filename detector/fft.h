// In-place forward complex FFT of the dialogue detector (single precision).
#pragma once

// Transforms re/im (n floats each, caller-owned) in place into
// X[k] = sum_m x[m] exp(-2 pi i k m / n), natural order, unscaled.
// n must be a power of two from 2 to 1024; returns 0, or -1 (arrays
// untouched) for any other n. Radix-2 decimation in frequency whose
// twiddles follow the float recurrence w <- w x step, so results are exactly
// those of that recurrence. No allocation; thread-safe on distinct arrays.
int FftInPlace(float* re, float* im, unsigned int n);
