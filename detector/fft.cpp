#include "fft.h"

#include <utility>

#include "detector_simd.h"
#include "detector_tables.h"

using namespace detector_simd;

namespace {

// One stage's butterflies for a group: a = x[m], b = x[m + half];
// a' = a + b, b' = (a - b) x w[j]. Butterflies are independent within a
// stage, so running the groups in any order gives identical results.
inline void Butterflies(float* re, float* im, unsigned half, const float* wr, const float* wi)
{
  float* re2 = re + half;
  float* im2 = im + half;
  unsigned j = 0;
  for (; j + 4 <= half; j += 4) {
    const V4 ar = Load4(re + j), ai = Load4(im + j);
    const V4 br = Load4(re2 + j), bi = Load4(im2 + j);
    const V4 tr = ar - br, ti = ai - bi;
    const V4 cr = Load4(wr + j), ci = Load4(wi + j);
    Store4(re + j, ar + br);
    Store4(im + j, ai + bi);
    Store4(re2 + j, cr * tr - ci * ti);
    Store4(im2 + j, ci * tr + cr * ti);
  }
  for (; j < half; ++j) {
    const float ar = re[j], ai = im[j], br = re2[j], bi = im2[j];
    const float tr = ar - br, ti = ai - bi;
    re[j] = ar + br;
    im[j] = ai + bi;
    re2[j] = wr[j] * tr - wi[j] * ti;
    im2[j] = wi[j] * tr + wr[j] * ti;
  }
}

}  // namespace

int FftInPlace(float* re, float* im, unsigned int n)
{
  if (n < 2 || n > 1024 || (n & (n - 1)) != 0)
    return -1;

  for (unsigned span = n; span > 2; span /= 2) {
    const unsigned half = span / 2;
    const float* wr = FftTwiddleRe(span);
    const float* wi = FftTwiddleIm(span);
    for (unsigned base = 0; base < n; base += span)
      Butterflies(re + base, im + base, half, wr, wi);
  }

  for (unsigned m = 0; m < n; m += 2) {
    const float r0 = re[m], r1 = re[m + 1];
    re[m] = r0 + r1;
    re[m + 1] = r0 - r1;
    const float i0 = im[m], i1 = im[m + 1];
    im[m] = i0 + i1;
    im[m + 1] = i0 - i1;
  }

  // Natural order: each index trades places with its bit reversal once.
  unsigned p = 0;
  while ((1u << p) < n)
    ++p;
  for (unsigned i = 0; i < n; ++i) {
    const unsigned j = kBitReverse1024[i] >> (10 - p);
    if (i < j) {
      std::swap(re[i], re[j]);
      std::swap(im[i], im[j]);
    }
  }
  return 0;
}
