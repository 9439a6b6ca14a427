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
constexpr unsigned kMaxPeriod = 160;  // outputs per phase period, largest at 44100 Hz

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

// The call's line split into streams: line index i lives at
// data[(i % count) * stride + i / count].
struct StreamView
{
  const float* data;
  uint32_t count, stride, up;
};

// One phase of the filter: its coefficients (every up-th table entry from
// the phase on), its number of terms, the line index of the newest sample of
// its first lane, and where its lane 0 output goes.
struct PhaseRun
{
  const float* coef;
  uint32_t terms;
  uint32_t newest;
  float* out;
};

// One phase for every lane (period 1): lane l reads the line at
// newest + l x count - k and writes out[l]. A batch runs eight groups of W
// neighbouring lanes side by side to hide the latency of the additions; each
// lane still sums its terms from k = 0 up, exactly like the plain dot
// product, whatever the vector width V. Returns nothing; needs lanes >= 8 W.
template <typename V>
inline __attribute__((always_inline)) void FilterSharedPhase(const StreamView& v, const PhaseRun& run,
                                                             uint32_t lanes)
{
  constexpr uint32_t W = sizeof(V) / sizeof(float);
  constexpr uint32_t kBatch = 8 * W;
  for (uint32_t l0 = 0; l0 < lanes; l0 += kBatch) {
    const uint32_t base = l0 + kBatch <= lanes ? l0 : lanes - kBatch;  // overlap recomputes equal values
    V acc[8];
#pragma GCC unroll 8
    for (int g = 0; g < 8; ++g)
      acc[g] = V{};
    uint32_t s = run.newest % v.count;
    std::ptrdiff_t at = std::ptrdiff_t(s) * v.stride + run.newest / v.count + base;
    for (uint32_t k = 0; k < run.terms; ++k) {
      const float c = run.coef[std::size_t(k) * v.up];
      const float* line = v.data + at;
#pragma GCC unroll 8
      for (int g = 0; g < 8; ++g) {
        V x;
        __builtin_memcpy(&x, line + g * W, sizeof x);
        acc[g] += c * x;
      }
      // One sample back on the line: the previous stream, or the last
      // stream one position earlier.
      if (s == 0) {
        s = v.count - 1;
        at += std::ptrdiff_t(v.count - 1) * v.stride - 1;
      } else {
        --s;
        at -= v.stride;
      }
    }
#pragma GCC unroll 8
    for (int g = 0; g < 8; ++g)
      __builtin_memcpy(run.out + base + g * W, &acc[g], sizeof acc[g]);
  }
}

typedef float V8 __attribute__((vector_size(32)));

// The same with eight-lane vectors, for processors with AVX (chosen at run
// time; AVX alone brings no fused multiply-add, so results are identical).
__attribute__((target("avx"))) void FilterSharedPhaseAvx(const StreamView& v, const PhaseRun& run,
                                                         uint32_t lanes)
{
  FilterSharedPhase<V8>(v, run, lanes);
}

// Runs NP phases, each with two groups of four lanes (first lanes 0 and
// second[p]), for streams at least as many as the terms of a run: the line
// then steps back one stream per term and passes stream 0 at most once,
// where it jumps to the last stream one position earlier. Between such jumps
// every run moves by the same stride, so the terms run in segments without
// per-term branches. Each lane sums its terms from k = 0 up, like the plain
// dot product.
template <int NP>
inline void FilterPhases(const StreamView& v, const PhaseRun* runs, const uint32_t* second,
                         uint32_t period)
{
  V4 acc[NP][2];
  std::ptrdiff_t at[NP];   // stream index of lane 0 for the current term
  uint32_t wrapAt[NP];     // first term read from the last stream, one position earlier
  std::ptrdiff_t lane2[NP];
  const std::ptrdiff_t stride = v.stride;
  const std::ptrdiff_t jump = std::ptrdiff_t(v.count) * v.stride - 1;
  uint32_t common = runs[0].terms;
#pragma GCC unroll 8
  for (int p = 0; p < NP; ++p) {
    acc[p][0] = acc[p][1] = Splat4(0.0f);
    const uint32_t s0 = runs[p].newest % v.count;
    at[p] = std::ptrdiff_t(s0) * stride + runs[p].newest / v.count;
    wrapAt[p] = s0 + 1;
    lane2[p] = second[p];
    common = runs[p].terms < common ? runs[p].terms : common;
  }
  auto term = [&](int p, uint32_t k) {
    const V4 c = Splat4(runs[p].coef[std::size_t(k) * v.up]);
    const float* line = v.data + at[p];
    acc[p][0] += c * Load4(line);
    acc[p][1] += c * Load4(line + lane2[p]);
    at[p] -= stride;
  };
  uint32_t k = 0;
  while (k < common) {
    uint32_t end = common;
    for (int p = 0; p < NP; ++p)
      if (wrapAt[p] > k && wrapAt[p] < end)
        end = wrapAt[p];
    for (; k < end; ++k) {
#pragma GCC unroll 8
      for (int p = 0; p < NP; ++p)
        term(p, k);
    }
    for (int p = 0; p < NP; ++p)
      if (wrapAt[p] == k)
        at[p] += jump;
  }
  for (int p = 0; p < NP; ++p) {
    for (uint32_t kk = common; kk < runs[p].terms; ++kk) {
      if (kk == wrapAt[p] && kk != common)
        at[p] += jump;
      term(p, kk);
    }
    const uint32_t firstLane[2] = {0, second[p]};
    for (int g = 0; g < 2; ++g) {
      float lanes[4];
      Store4(lanes, acc[p][g]);
      for (uint32_t l = 0; l < 4; ++l)
        runs[p].out[std::size_t(firstLane[g] + l) * period] = lanes[l];
    }
  }
}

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
  r->mWideVectors = __builtin_cpu_supports("avx") ? 1 : 0;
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
  // first period stands and how many samples the call pushes. After the
  // very first output every full period pushes exactly mStreamCount samples
  // and comes back to the same phase, so only the first and the last
  // partial period need walking.
  const uint32_t count = r->mStreamCount, stride = r->mStreamStride;
  int32_t phase = r->mPhase;
  uint32_t pushes = 0;
  auto advance = [&]() {
    phase += static_cast<int32_t>(down);
    while (phase > static_cast<int32_t>(up)) {
      ++pushes;
      phase -= static_cast<int32_t>(up);
    }
  };
  const bool first = r->mStarted == 0;
  const uint32_t regularStart = first ? 1 : 0;  // output 0 of the very first call has phase 0
  const uint32_t newestOfFirst = lineHistory - 1;
  if (first)
    advance();
  uint32_t firstPhase[kMaxPeriod];
  uint32_t firstNewest[kMaxPeriod];
  const uint32_t regularCount = frameOut - regularStart;
  const uint32_t walked = regularCount < period ? regularCount : period;
  for (uint32_t j = 0; j < walked; ++j) {
    firstPhase[j] = static_cast<uint32_t>(phase);
    firstNewest[j] = lineHistory - 1 + pushes;
    advance();
  }
  const uint32_t rest = regularCount - walked;
  pushes += rest / period * count;
  for (uint32_t j = 0; j < rest % period; ++j)
    advance();

  const uint32_t carry = r->mCarry;
  const uint32_t consumedStart = first ? 1 : 0;
  const uint32_t consumed = consumedStart + pushes - carry;
  if (consumed > nIn || consumed + 1 < nIn)
    return -1;  // cannot happen with the supported rates

  // Split the line into streams: line index i goes to stream i % count,
  // position i / count.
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
    if (first) {
      for (uint32_t i = 0; i + 1 < lineHistory; ++i)
        put(0.0f);
      put(in[0]);
    } else {
      const float* history = r->mHistory;
      const uint32_t wp = r->mWritePos;
      for (uint32_t i = 0; i < lineHistory; ++i)
        put(history[(wp - (lineHistory - 1) + i) & mask]);
    }
    uint32_t fromIn = lineHistory;  // first line index taken from in[]
    if (carry && pushes > 0) {
      put(r->mCarriedSample);
      ++fromIn;
    }
    // The rest comes from in[] in order: line index i is in[i - fromIn + consumedStart].
    for (uint32_t st = 0; st < count; ++st) {
      uint32_t i = fromIn + (st + count - fromIn % count) % count;
      float* dst = streams + std::size_t(st) * stride + i / count;
      for (; i < lineLength; i += count)
        *dst++ = in[i - fromIn + consumedStart];
    }
  }
  // Hold the one sample the outputs did not reach over to the next call.
  if (consumed != nIn) {
    r->mCarriedSample = in[consumed];
    r->mCarry = 1;
  } else {
    r->mCarry = 0;
  }
  auto lineAt = [&](uint32_t i) { return streams[(i % count) * stride + i / count]; };

  const float* table = r->mTable;
  if (first) {
    float acc = 0.0f;
    for (uint32_t k = 0; k * up < taps; ++k)
      acc += table[k * up] * lineAt(newestOfFirst - k);
    out[0] = acc;
  }

  // Regular outputs: phase j of the first period serves outputs
  // regularStart + j + l x period, l < lanes(j).
  const StreamView view{streams, count, stride, up};
  float* const regularOut = out + regularStart;
  auto lanesOf = [&](uint32_t j) { return (regularCount - j + period - 1) / period; };
  auto termsOf = [&](uint32_t ph) { return (taps - ph + up - 1) / up; };
  uint32_t j = 0;
  if (period == 1 && regularCount >= 64) {
    // One phase for all outputs.
    const PhaseRun run{table + firstPhase[0], termsOf(firstPhase[0]), firstNewest[0], regularOut};
    if (r->mWideVectors)
      FilterSharedPhaseAvx(view, run, regularCount);
    else
      FilterSharedPhase<V4>(view, run, regularCount);
    j = period;
  } else if (count >= r->mMaxTerms) {
    // Several phases at once, each with two groups covering its lanes.
    for (; j + 4 <= period && j + 4 <= regularCount && lanesOf(j + 3) >= 4; j += 4) {
      PhaseRun runs[4];
      uint32_t second[4];
      for (uint32_t i = 0; i < 4; ++i) {
        runs[i] = {table + firstPhase[j + i], termsOf(firstPhase[j + i]), firstNewest[j + i],
                   regularOut + j + i};
        second[i] = lanesOf(j + i) - 4;
      }
      FilterPhases<4>(view, runs, second, period);
    }
  }
  // Whatever the batches above did not cover, one output at a time.
  for (; j < period && j < regularCount; ++j) {
    const uint32_t ph = firstPhase[j];
    for (uint32_t l = 0; l < lanesOf(j); ++l) {
      float acc = 0.0f;
      const uint32_t p = firstNewest[j] + l * count;
      for (uint32_t k = 0; k < termsOf(ph); ++k)
        acc += table[ph + k * up] * lineAt(p - k);
      regularOut[j + l * period] = acc;
    }
  }

  // The ring keeps the newest samples of the line.
  const uint32_t wpFinal = ((first ? 0u : r->mWritePos) + pushes) & mask;
  const uint32_t keep = lineLength < r->mHistorySize ? lineLength : r->mHistorySize;
  uint32_t s = (lineLength - 1) % count, q = (lineLength - 1) / count;
  for (uint32_t m = 0; m < keep; ++m) {
    r->mHistory[(wpFinal - m) & mask] = streams[std::size_t(s) * stride + q];
    if (s == 0) {
      s = count - 1;
      --q;
    } else {
      --s;
    }
  }
  r->mWritePos = wpFinal;
  r->mPhase = phase;
  r->mStarted = 1;
  return 0;
}
