/*
 * Checks the rational resampler that converts 32000, 44100 and 48000 Hz input to 16000 Hz in fixed
 * output frames. The tests cover the filter tables, the state sizing and refusal of unsupported
 * setups, how many input samples each frame needs, and exact outputs. The vectorised filter is
 * compared bit for bit with a one-output-at-a-time reference over many frames. Callers size a
 * buffer with GetStateSize, Init it, then each frame ask GetInputNeeded and pass exactly that many
 * samples to Process.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "detector_reference.h"
#include "resampler.h"

namespace {

struct RateCase
{
  int rate;
  unsigned up, down, taps, inputPerFrame;
};

// Taps are 64 × max(up, down) + 1 (for example 64 × 441 + 1 = 28225). inputPerFrame is the largest
// per-frame input for 1024 outputs: 1024 × 2 = 2048, 1024 × 3 = 3072, and 1024 × 441 / 160 =
// 2822.4, rounded up to 2823.
const RateCase kRates[] = {
    {32000, 1, 2, 129, 2048},
    {44100, 160, 441, 28225, 2823},
    {48000, 1, 3, 193, 3072},
};

// A resampler state allocated at exactly the size it asks for.
struct ResamplerBlock
{
  std::vector<unsigned char> bytes;
  Resampler* r = nullptr;
  explicit ResamplerBlock(int rate)
  {
    unsigned ipf = 0;
    // GetStateSize also writes the per-frame input count through ipf; the count is not used here.
    const size_t size = Resampler::GetStateSize(rate, 16000, 1024, &ipf);
    bytes.resize(size);
    // vector storage from operator new is aligned for pointers
    EXPECT_EQ(0, Resampler::Init(bytes.data(), size, 1024, rate, 16000));
    r = reinterpret_cast<Resampler*>(bytes.data());
  }
};

std::vector<float> Noise(size_t n, unsigned seed, float scale = 20000.0f)
{
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> dist(-scale, scale);
  std::vector<float> v(n);
  for (float& x : v)
    x = dist(gen);
  return v;
}

TEST(Resampler, TablesHaveTheirTapCountsAndDcGain)
{
  for (const RateCase& c : kRates) {
    SCOPED_TRACE(c.rate);
    unsigned taps = 0;
    const float* table = Resampler::GetTable(c.rate, &taps);
    ASSERT_NE(nullptr, table);
    EXPECT_EQ(c.taps, taps);
    EXPECT_EQ(64 * std::max(c.up, c.down) + 1, taps);
    double sum = 0.0;
    for (unsigned n = 0; n < taps; ++n) {
      sum += table[n];
      EXPECT_EQ(table[n], table[taps - 1 - n]) << "symmetric about the centre tap, n=" << n;
    }
    // The taps sum to 0.99 × up, so each of the up polyphase branches passes DC at a gain of about
    // 0.99.
    EXPECT_NEAR(0.99 * c.up, sum, 1e-5 * c.up);

    unsigned ipf = 0;
    EXPECT_GT(Resampler::GetStateSize(c.rate, 16000, 1024, &ipf), 0u);
    EXPECT_EQ(c.inputPerFrame, ipf);
    ResamplerBlock b(c.rate);
    EXPECT_EQ(c.up, b.r->mUp);
    EXPECT_EQ(c.down, b.r->mDown);
    EXPECT_EQ(256u, b.r->mHistorySize);
    EXPECT_EQ(c.inputPerFrame, Resampler::GetInputNeeded(b.r));
  }
}

TEST(Resampler, RefusesUnsupportedRatesWithoutWriting)
{
  unsigned ipf = 12345;
  // An unsupported input rate, output rate or zero frame size gives size 0 and leaves ipf
  // unwritten.
  EXPECT_EQ(0u, Resampler::GetStateSize(22050, 16000, 1024, &ipf));
  EXPECT_EQ(0u, Resampler::GetStateSize(48000, 8000, 1024, &ipf));
  EXPECT_EQ(0u, Resampler::GetStateSize(48000, 16000, 0, &ipf));
  EXPECT_EQ(12345u, ipf);
  std::vector<unsigned char> bytes(4096, 0xAB);
  // Init refuses an unsupported rate and a null buffer with -1, and the filled buffer must keep
  // every 0xAB byte.
  EXPECT_EQ(-1, Resampler::Init(bytes.data(), bytes.size(), 1024, 96000, 16000));
  EXPECT_EQ(-1, Resampler::Init(nullptr, 0, 1024, 48000, 16000));
  for (unsigned char b : bytes)
    ASSERT_EQ(0xAB, b);
}

TEST(Resampler, InputNeededFollowsThePhasePatternAt44100)
{
  ResamplerBlock b(44100);
  // At 2822.4 samples per frame, the counts alternate between 2822 and 2823. The first five frames
  // take 14113 samples; from the sixth on, each five-frame group takes exactly 5120 × 441 / 160 =
  // 14112.
  const unsigned expected[] = {2823, 2823, 2822, 2823, 2822, 2822, 2823, 2822, 2823, 2822,
                               2822, 2823, 2822, 2823, 2822};
  std::vector<float> in(2823, 1.0f), out(1024);
  unsigned total = 0;
  for (unsigned need : expected) {
    ASSERT_EQ(need, Resampler::GetInputNeeded(b.r));
    ASSERT_EQ(0, Resampler::Process(b.r, need, in.data(), out.data()));
    total += need;
    // mCarry stays at most 1 after every frame.
    EXPECT_LE(b.r->mCarry, 1u);
  }
  // 14,112 samples per five frames once the pattern repeats.
  EXPECT_EQ(2823u + 2823u + 2822u + 2823u + 2822u + 2 * 14112u, total);
}

TEST(Resampler, FirstOutputUsesTapZeroAgainstTheFirstSampleOnly)
{
  ResamplerBlock b(48000);
  std::vector<float> in = Noise(3072, 7), out(1024);
  ASSERT_EQ(0, Resampler::Process(b.r, 3072, in.data(), out.data()));
  // The history starts at zero, so the first output is just tap 0 times in[0].
  EXPECT_EQ(b.r->mTable[0] * in[0], out[0]);
  EXPECT_EQ(0u, b.r->mCarry);
  EXPECT_EQ(1, b.r->mPhase);
  // The second output sees in[0..2] against taps 1..3 only (older history is zero).
  const float* t = b.r->mTable;
  // The parentheses fix the order of the additions so that EXPECT_EQ can demand an exact match.
  const float second = ((0.0f + t[1] * in[2]) + t[2] * in[1]) + t[3] * in[0];
  EXPECT_EQ(second, out[1]);
  // Any count other than GetInputNeeded is rejected with -1.
  EXPECT_EQ(-1, Resampler::Process(b.r, 3071, in.data(), out.data())) << "wrong count is refused";
}

// The vectorised filter against the one-output-at-a-time form over many
// frames, including the held-over sample at 44100 Hz, for the detector's
// frame size and for frames too short to fill its output groups.
void CheckAgainstPlainFilter(const RateCase& c, unsigned frameOut, bool wide)
{
  SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << frameOut << " per frame, "
                                  << (wide ? "widest" : "4-lane") << " vectors");
  unsigned ipf = 0;
  std::vector<unsigned char> bytes(Resampler::GetStateSize(c.rate, 16000, frameOut, &ipf));
  ASSERT_EQ(0, Resampler::Init(bytes.data(), bytes.size(), frameOut, c.rate, 16000));
  Resampler* r = reinterpret_cast<Resampler*>(bytes.data());
  // Clearing mWideVectors forces the 4-lane path, so both vector widths are compared with the
  // plain filter.
  if (!wide)
    r->mWideVectors = 0;
  // The plain filter reads the resampler's own mTable, so any difference comes from the arithmetic
  // alone.
  reference::PlainResampler plain(c.up, c.down, c.taps, ipf, r->mTable);
  std::vector<float> out(frameOut), expected(frameOut);
  // Twelve frames cover the 44100 Hz five-frame input pattern more than twice and carry history
  // across frame boundaries.
  for (unsigned frame = 0; frame < 12; ++frame) {
    const unsigned need = Resampler::GetInputNeeded(r);
    ASSERT_EQ(plain.Need(), need);
    const std::vector<float> in = Noise(need, 100 + frame);
    ASSERT_EQ(0, Resampler::Process(r, need, in.data(), out.data()));
    plain.Process(in.data(), need, expected.data(), frameOut);
    ASSERT_EQ(0, std::memcmp(expected.data(), out.data(), sizeof(float) * frameOut)) << "frame " << frame;
  }
}

TEST(Resampler, MatchesThePlainFilterBitForBit)
{
  for (const RateCase& c : kRates)
    for (unsigned frameOut : {1024u, 1000u, 100u, 16u})
      for (bool wide : {true, false})
        CheckAgainstPlainFilter(c, frameOut, wide);
}

TEST(Resampler, ConstantInputSettlesAtTheDcGain)
{
  for (const RateCase& c : kRates) {
    SCOPED_TRACE(c.rate);
    ResamplerBlock b(c.rate);
    const float level = 1000.0f;
    std::vector<float> in(c.inputPerFrame, level), out(1024);
    for (int frame = 0; frame < 3; ++frame)
      ASSERT_EQ(0, Resampler::Process(b.r, Resampler::GetInputNeeded(b.r), in.data(), out.data()));
    for (unsigned j = 0; j < 1024; j += 97)
      EXPECT_NEAR(0.99 * level, out[j], 1e-5 * level);
  }
}

}  // namespace
