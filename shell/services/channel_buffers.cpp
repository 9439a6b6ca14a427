/*
 * Allocates, frees, copies and clears channel-pointer buffer sets. A failed allocation cleans up
 * by calling the free routine with the number of channels already made. The copy and clear
 * routines skip null arrays and null channels instead of failing.
 */
#include "channel_buffers.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

double** AllocChannelBuffers(uint64_t frames, int channels) {
  // frames times sizeof(double) must fit size_t for new[], so larger counts return null before
  // anything is allocated.
  if (channels < 0 || frames > SIZE_MAX / sizeof(double)) return nullptr;
  double** buffers = new (std::nothrow) double*[static_cast<size_t>(channels)];
  if (!buffers) return nullptr;
  for (int c = 0; c < channels; ++c) {
    buffers[c] = new (std::nothrow) double[static_cast<size_t>(frames)];
    if (!buffers[c]) {
      // c channel arrays exist so far, and freeing them leaves nothing allocated.
      FreeChannelBuffers(buffers, c);
      return nullptr;
    }
  }
  return buffers;
}

void FreeChannelBuffers(double** buffers, int channels) {
  if (!buffers) return;
  for (int c = 0; c < channels; ++c) delete[] buffers[c];
  delete[] buffers;
}

void CopyChannel(const double* src, double* dst, int64_t frames, int64_t dstOffset) {
  if (!src || !dst || frames <= 0 || dstOffset < 0) return;
  // memmove: a channel may be copied within itself.
  std::memmove(dst + dstOffset, src, static_cast<size_t>(frames) * sizeof(double));
}

void CopyChannelBuffers(double* const* src, double* const* dst, int64_t frames,
                        int channels, int64_t dstOffset) {
  if (!src || !dst) return;
  for (int c = 0; c < channels; ++c) CopyChannel(src[c], dst[c], frames, dstOffset);
}

void ZeroChannelBuffers(double* const* buffers, int64_t frames, int channels) {
  if (!buffers || frames <= 0) return;
  for (int c = 0; c < channels; ++c)
    if (buffers[c]) std::fill_n(buffers[c], frames, 0.0);
}
