// Plain, unoptimised forms of the resampler and the FFT, written the
// straightforward way (one output or one butterfly at a time, twiddles by
// recurrence). The detector's vectorised versions must match them bit for
// bit. Built with -ffp-contract=off like the detector.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "detector_tables.h"

namespace reference {

struct PlainResampler
{
  uint32_t up, down, taps, inputPerFrame, mask = 255;
  const float* table;
  int32_t phase = 0;
  uint32_t writePos = 0, carry = 0;
  float carried = 0.0f;
  bool started = false;
  std::vector<float> history = std::vector<float>(256, 0.0f);

  PlainResampler(uint32_t u, uint32_t d, uint32_t t, uint32_t ipf, const float* tab)
      : up(u), down(d), taps(t), inputPerFrame(ipf), table(tab) {}

  unsigned Need() const { return inputPerFrame - carry; }

  void Process(const float* in, unsigned nIn, float* out, unsigned frameOut = 1024)
  {
    unsigned consumed = 0;
    if (!started) {
      writePos = 0;
      history[0] = in[0];
      consumed = 1;
      started = true;
    }
    for (unsigned j = 0; j < frameOut; ++j) {
      float acc = 0.0f;
      for (uint32_t k = 0; phase + k * up < taps; ++k)
        acc += table[phase + k * up] * history[(writePos - k) & mask];
      out[j] = acc;
      phase += static_cast<int32_t>(down);
      while (phase > static_cast<int32_t>(up)) {
        writePos = (writePos + 1) & mask;
        history[writePos] = carry ? carried : in[consumed++];
        carry = 0;
        phase -= static_cast<int32_t>(up);
      }
    }
    if (consumed != nIn) {
      carried = in[consumed];
      carry = 1;
    } else {
      carry = 0;
    }
  }
};

inline void Fft(float* re, float* im, unsigned n)
{
  unsigned p = 0;
  while ((1u << p) < n)
    ++p;
  for (unsigned s = 0; s + 1 < p; ++s) {
    const unsigned span = n >> s, half = span / 2;
    const float c = kFftStepCos[10 - p][s], d = kFftStepNegSin[10 - p][s];
    float wr = 1.0f, wi = 0.0f;
    for (unsigned j = 0; j < half; ++j) {
      for (unsigned m = j; m < n; m += span) {
        const float ar = re[m], ai = im[m], br = re[m + half], bi = im[m + half];
        re[m] = ar + br;
        im[m] = ai + bi;
        const float tr = ar - br, ti = ai - bi;
        re[m + half] = wr * tr - wi * ti;
        im[m + half] = wi * tr + wr * ti;
      }
      const float nr = wr * c - wi * d, ni = wi * c + wr * d;
      wr = nr;
      wi = ni;
    }
  }
  // Span 2: sums and differences of neighbours, no multiplication.
  for (unsigned m = 0; m < n; m += 2) {
    const float sumRe = re[m] + re[m + 1], difRe = re[m] - re[m + 1];
    const float sumIm = im[m] + im[m + 1], difIm = im[m] - im[m + 1];
    re[m] = sumRe;
    re[m + 1] = difRe;
    im[m] = sumIm;
    im[m + 1] = difIm;
  }
  // Natural order: swap each index with its p-bit reversal once.
  for (unsigned i = 0; i < n; ++i) {
    unsigned r = 0;
    for (unsigned b = 0; b < p; ++b)
      r |= ((i >> b) & 1u) << (p - 1 - b);
    if (i < r) {
      std::swap(re[i], re[r]);
      std::swap(im[i], im[r]);
    }
  }
}

}  // namespace reference
