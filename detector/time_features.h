// Time-domain features of the dialogue detector. Each works on 256-sample
// sub-blocks of 16 kHz audio in 16-bit units (full scale 32768) and keeps the
// last 128 sub-block values (2.048 s). The states are plain records inside
// the detector's block; one thread at a time per state.
#pragma once

#include <cstddef>
#include <cstdint>

// x2: how often the sub-block energy drops below a quarter of its mean.
struct EnergyDipFeature
{
  float mEnergies[128];  // ring of sub-block mean squares
  int32_t mIndex;        // next ring position

  static std::size_t GetStateSize() { return sizeof(EnergyDipFeature); }
  static int Init(EnergyDipFeature* s);
  static int Process(EnergyDipFeature* s, const float* x, unsigned int n);  // n = 256
  static float Compute(const EnergyDipFeature* s);
};

// Zero-crossing counts of the last 128 sub-blocks, shared by the two
// zero-crossing features (each keeps its own copy, fed the same sub-blocks).
struct ZeroCrossingCounts
{
  float mCounts[128];  // ring of crossings per sub-block
  int32_t mIndex;
  int32_t mSign;       // 1 when the last non-zero sample was negative

  // Zeroes ring, index and sign state.
  static void InitCounts(ZeroCrossingCounts* s);
  // Counts the crossings of one sub-block into the ring; the sign state
  // carries over, so a crossing between sub-blocks counts in the later one.
  static void CountSubBlock(ZeroCrossingCounts* s, const float* x, unsigned int n);
};

// x4: median over mean of the zero-crossing counts per sub-block.
struct ZeroCrossingRateFeature : ZeroCrossingCounts
{
  float mSorted[128];  // scratch of Compute

  static std::size_t GetStateSize() { return sizeof(ZeroCrossingRateFeature); }
  static int Init(ZeroCrossingRateFeature* s);
  static int Process(ZeroCrossingRateFeature* s, const float* x, unsigned int n);  // n = 256
  static float Compute(ZeroCrossingRateFeature* s);  // sorts into the scratch
};

// x3: skewness of the zero-crossing counts per sub-block.
struct ZeroCrossingSkewFeature : ZeroCrossingCounts
{
  static std::size_t GetStateSize() { return sizeof(ZeroCrossingSkewFeature); }
  static int Init(ZeroCrossingSkewFeature* s);
  static int Process(ZeroCrossingSkewFeature* s, const float* x, unsigned int n);  // n = 256
  static float Compute(const ZeroCrossingSkewFeature* s);
};
