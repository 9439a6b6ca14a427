#include "resampler.h"

#include <cstring>
#include <new>

#include "detector_simd.h"
#include "detector_tables.h"

using namespace detector_simd;

namespace {

struct RateRow
{
  int inRate;
  uint32_t up, down;
  const float* table;
  uint32_t taps;
};

constexpr RateRow kRates[] = {
    {32000, 1, 2, kResamplerTable32000, 129},
    {44100, 160, 441, kResamplerTable44100, 28225},
    {48000, 1, 3, kResamplerTable48000, 193},
};

constexpr unsigned kMaxFrameOut = 4096;

const RateRow* FindRate(int inRate, int outRate, unsigned frameOut)
{
  if (outRate != 16000 || frameOut == 0 || frameOut > kMaxFrameOut)
    return nullptr;
  for (const RateRow& row : kRates)
    if (row.inRate == inRate)
      return &row;
  return nullptr;
}

uint32_t Gcd(uint32_t a, uint32_t b)
{
  while (b != 0) {
    const uint32_t t = a % b;
    a = b;
    b = t;
  }
  return a;
}

struct Geometry
{
  uint32_t inputPerFrame, historySize, maxTerms, period, streamCount, streamStride;
};

Geometry GeometryOf(const RateRow& row, unsigned frameOut)
{
  Geometry g;
  g.inputPerFrame = static_cast<uint32_t>(uint64_t(frameOut) * row.down / row.up) +
                    (row.down % row.up != 0 ? 1 : 0);
  g.maxTerms = (row.taps + row.up - 1) / row.up;
  g.historySize = 1;
  while (g.historySize < g.maxTerms)
    g.historySize *= 2;
  const uint32_t gcd = Gcd(row.up, row.down);
  g.period = row.up / gcd;
  g.streamCount = row.down / gcd;
  // One call sees at most maxTerms older samples and inputPerFrame new ones.
  const uint32_t span = g.maxTerms + g.inputPerFrame;
  g.streamStride = (span + g.streamCount - 1) / g.streamCount;
  return g;
}

constexpr std::size_t kRecordBytes = (sizeof(Resampler) + 15) & ~std::size_t(15);

}  // namespace

const float* Resampler::GetTable(int inRate, unsigned int* taps)
{
  const RateRow* row = FindRate(inRate, 16000, 1024);
  if (taps)
    *taps = row ? row->taps : 0;
  return row ? row->table : nullptr;
}

std::size_t Resampler::GetStateSize(int inRate, int outRate, unsigned int frameOut,
                                    unsigned int* inputPerFrame)
{
  const RateRow* row = FindRate(inRate, outRate, frameOut);
  if (!row)
    return 0;
  const Geometry g = GeometryOf(*row, frameOut);
  if (inputPerFrame)
    *inputPerFrame = g.inputPerFrame;
  return kRecordBytes + 4 * std::size_t(g.historySize) +
         4 * std::size_t(g.streamCount) * g.streamStride;
}

int Resampler::Init(void* state, std::size_t size, unsigned int frameOut, int inRate, int outRate)
{
  const RateRow* row = FindRate(inRate, outRate, frameOut);
  if (!row || !state)
    return -1;
  const Geometry g = GeometryOf(*row, frameOut);
  Resampler* r = new (state) Resampler;
  r->mUp = row->up;
  r->mDown = row->down;
  r->mFrameOut = frameOut;
  r->mInputPerFrame = g.inputPerFrame;
  r->mTaps = row->taps;
  r->mHistorySize = g.historySize;
  r->mHistoryMask = g.historySize - 1;
  r->mPhase = 0;
  r->mWritePos = 0;
  r->mCarry = 0;
  r->mTable = row->table;
  r->mHistory = reinterpret_cast<float*>(static_cast<char*>(state) + kRecordBytes);
  r->mCarriedSample = 0.0f;
  r->mStarted = 0;
  r->mStreams = r->mHistory + g.historySize;
  r->mStreamCount = g.streamCount;
  r->mStreamStride = g.streamStride;
  r->mPeriod = g.period;
  r->mMaxTerms = g.maxTerms;
  std::memset(r->mHistory, 0, 4 * std::size_t(g.historySize));
  return 0;
}

unsigned int Resampler::GetInputNeeded(const Resampler* r)
{
  return r->mInputPerFrame - r->mCarry;
}

// The filter in its plain form reads, for each output, the samples
// history[(writePos - k) & mask] against table[phase + k x up]. Here the
// call's samples are laid out on a line instead: the maxTerms newest samples
// of the history, then every sample the call pushes. Output j then reads
// line[p_j - k], where p_j is the line index of the newest sample at that
// output. Outputs one phase period apart share the phase and lie exactly
// mStreamCount samples apart, so splitting the line into mStreamCount
// interleaved streams puts their samples side by side: the filter runs four
// such outputs per vector, each lane summing the same terms in the same
// order as the plain form.
int Resampler::Process(Resampler* r, unsigned int nIn, const float* in, float* out)
{
  if (nIn != GetInputNeeded(r) || !in || !out)
    return -1;

  const uint32_t up = r->mUp, down = r->mDown, taps = r->mTaps, mask = r->mHistoryMask;
  const uint32_t frameOut = r->mFrameOut, period = r->mPeriod;
  const uint32_t lineHistory = r->mMaxTerms;  // line[0 .. lineHistory-1]: old samples

  // Walk the phase pattern (integers only) to find where each output of the
  // first period stands and how many samples the call pushes.
  int32_t phase = r->mPhase;
  uint32_t pushes = 0;
  const bool first = r->mStarted == 0;
  uint32_t firstPhase[512];
  uint32_t firstNewest[512];
  const uint32_t regularStart = first ? 1 : 0;  // output 0 of the very first call has phase 0
  uint32_t newestOfFirst = 0;
  for (uint32_t j = 0; j < frameOut; ++j) {
    if (j == 0 && first)
      newestOfFirst = lineHistory - 1;
    else if (j - regularStart < period) {
      firstPhase[j - regularStart] = static_cast<uint32_t>(phase);
      firstNewest[j - regularStart] = lineHistory - 1 + pushes;
    }
    phase += static_cast<int32_t>(down);
    while (phase > static_cast<int32_t>(up)) {
      ++pushes;
      phase -= static_cast<int32_t>(up);
    }
  }
  const uint32_t fromInput = pushes - r->mCarry + (first ? 1 : 0);
  if (fromInput > nIn || fromInput + 1 < nIn)
    return -1;  // cannot happen with the supported rates

  // Split the line into streams: line index i goes to stream i % count,
  // position i / count.
  const uint32_t count = r->mStreamCount, stride = r->mStreamStride;
  float* streams = r->mStreams;
  const uint32_t lineLength = lineHistory + pushes;
  {
    uint32_t s = 0, q = 0;
    auto put = [&](float v) {
      streams[s * stride + q] = v;
      if (++s == count) {
        s = 0;
        ++q;
      }
    };
    const float* history = r->mHistory;
    uint32_t consumed = 0;
    if (first) {
      for (uint32_t i = 0; i + 1 < lineHistory; ++i)
        put(0.0f);
      put(in[0]);
      consumed = 1;
    } else {
      const uint32_t wp = r->mWritePos;
      for (uint32_t i = 0; i < lineHistory; ++i)
        put(history[(wp - (lineHistory - 1) + i) & mask]);
    }
    for (uint32_t t = 0; t < pushes; ++t) {
      if (t == 0 && r->mCarry)
        put(r->mCarriedSample);
      else
        put(in[consumed++]);
    }
    // Hand the held-over sample on and refresh the ring from the line.
    if (consumed != nIn) {
      r->mCarriedSample = in[consumed];
      r->mCarry = 1;
    } else {
      r->mCarry = 0;
    }
  }
  auto lineAt = [&](uint32_t i) { return streams[(i % count) * stride + i / count]; };

  const float* table = r->mTable;
  if (first) {
    float acc = 0.0f;
    for (uint32_t k = 0; k * up < taps; ++k)
      acc += table[k * up] * lineAt(newestOfFirst - k);
    out[0] = acc;
  }

  const uint32_t regularCount = frameOut - regularStart;
  for (uint32_t j = 0; j < period && j < regularCount; ++j) {
    const uint32_t ph = firstPhase[j];
    const uint32_t newest = firstNewest[j];
    const uint32_t terms = (taps - ph + up - 1) / up;
    const uint32_t lanes = (regularCount - j + period - 1) / period;
    // Lanes of this phase: outputs regularStart + j + l x period, l < lanes.
    uint32_t l0 = 0;
    while (l0 < lanes) {
      if (lanes - l0 < 4) {
        if (lanes >= 4) {
          l0 = lanes - 4;  // overlap the previous group; recomputes identical values
        } else {
          for (uint32_t l = l0; l < lanes; ++l) {
            float acc = 0.0f;
            const uint32_t p = newest + l * count;
            for (uint32_t k = 0; k < terms; ++k)
              acc += table[ph + k * up] * lineAt(p - k);
            out[regularStart + j + l * period] = acc;
          }
          break;
        }
      }
      V4 acc = Splat4(0.0f);
      const uint32_t p = newest + l0 * count;
      uint32_t s = p % count, q = p / count;
      const float* coef = table + ph;
      for (uint32_t k = 0; k < terms; ++k) {
        acc += Splat4(coef[k * up]) * Load4(streams + s * stride + q);
        if (s == 0) {
          s = count - 1;
          --q;
        } else {
          --s;
        }
      }
      float lanesOut[4];
      Store4(lanesOut, acc);
      for (uint32_t l = 0; l < 4; ++l)
        out[regularStart + j + (l0 + l) * period] = lanesOut[l];
      l0 += 4;
    }
  }

  // The ring keeps the newest samples of the line.
  const uint32_t wpFinal = ((first ? 0u : r->mWritePos) + pushes) & mask;
  const uint32_t keep = lineLength < r->mHistorySize ? lineLength : r->mHistorySize;
  for (uint32_t m = 0; m < keep; ++m)
    r->mHistory[(wpFinal - m) & mask] = lineAt(lineLength - 1 - m);
  r->mWritePos = wpFinal;
  r->mPhase = phase;
  r->mStarted = 1;
  return 0;
}
