#pragma once
// Multichannel sample buffers: an array of channel pointers, each pointing to
// one array of doubles (samples, all channels the same length in frames).
// Channel arrays and the pointer array are allocated with new[] and released
// with delete[]. Frame counts and offsets are in samples per channel.
// No locking; a buffer set belongs to one thread at a time.

#include <cstdint>

// A new pointer array of `channels` entries, each a new, uninitialised array
// of `frames` doubles. Null when channels is negative, the byte size would
// overflow, or memory is exhausted (nothing stays allocated then).
double** AllocChannelBuffers(uint64_t frames, int channels);

// Releases each non-null channel array, then the pointer array. Null buffers
// and non-positive channel counts release only what there is.
void FreeChannelBuffers(double** buffers, int channels);

// Copies `frames` samples from the start of each source channel into the
// destination channel from `dstOffset` on. Channels with a null pointer on
// either side are left alone; nothing happens for null arrays, channels <= 0,
// frames <= 0 or a negative offset. Destination channels must hold
// dstOffset + frames samples.
void CopyChannelBuffers(double* const* src, double* const* dst, int64_t frames,
                        int channels, int64_t dstOffset);

// The same for one channel.
void CopyChannel(const double* src, double* dst, int64_t frames, int64_t dstOffset);

// Sets the first `frames` samples of each non-null channel to 0.0.
void ZeroChannelBuffers(double* const* buffers, int64_t frames, int channels);
