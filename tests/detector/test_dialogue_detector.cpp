/*
 * Checks the public contract of DialogueDetector: block sizing and refusals, when classifications
 * happen, independence from call sizes, bit-for-bit repeatability after Init and across instances,
 * handling of empty and sub-step input, and recovery from non-finite samples. Most tests build
 * state through Block, feed it with FeedLogged and compare the Classification logs. Features in
 * those logs are compared with memcmp, so equal logs mean bit-identical features and decisions.
 * The expected classification times are not hard-coded from the detector but derived by running a
 * Resampler to 16 kHz on its own and counting the input it consumes.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <random>
#include <vector>

#include "detector_test_support.h"
#include "resampler.h"

using detector_test::Block;
using detector_test::Classification;
using detector_test::FeedLogged;
using detector_test::VoiceLike;

namespace {

// The only rates the detector accepts; the refusal test below covers the others.
const int kRates[] = {32000, 44100, 48000};

TEST(DialogueDetector, SizesAndRefusals)
{
  for (int rate : kRates) {
    SCOPED_TRACE(rate);
    // rate / 10 is a 100 ms maxBlock, the call size most tests use.
    const size_t size = DialogueDetector::GetStateSize(rate, rate / 10);
    EXPECT_GT(size, 0u);
    EXPECT_GT(DialogueDetector::GetStateSize(rate, rate), size) << "buffers grow with maxBlock";
    EXPECT_EQ(0u, DialogueDetector::GetStateSize(rate, 0));
    // A maxBlock of 0 or one past kMaxBlockLimit gives size 0, which is the refusal signal.
    EXPECT_EQ(0u, DialogueDetector::GetStateSize(rate, DialogueDetector::kMaxBlockLimit + 1));

    // A short block is refused before anything is written.
    std::vector<unsigned char> bytes(size + 16, 0x5A);
    // Vector storage comes from the default operator new and so is suitably aligned, while
    // bytes.data() + 4 is four bytes off it.
    void* aligned = bytes.data();
    EXPECT_EQ(-1, DialogueDetector::Init(aligned, size - 1, rate, rate / 10));
    EXPECT_EQ(-1, DialogueDetector::Init(bytes.data() + 4, size, rate, rate / 10)) << "misaligned";
    EXPECT_EQ(-1, DialogueDetector::Init(nullptr, size, rate, rate / 10));
    // All three refused Init calls must leave every byte, including the 16 spare ones, at the fill
    // value.
    for (unsigned char c : bytes)
      ASSERT_EQ(0x5A, c);
    EXPECT_EQ(0, DialogueDetector::Init(aligned, size, rate, rate / 10));
    EXPECT_EQ(0, DialogueDetector::Init(aligned, size + 16, rate, rate / 10));
  }
  // Zero, negative, lower and higher rates are all refused, even with 200000 bytes on offer.
  for (int rate : {0, -48000, 8000, 16000, 22050, 88200, 96000, 192000}) {
    SCOPED_TRACE(rate);
    EXPECT_EQ(0u, DialogueDetector::GetStateSize(rate, 4800));
    std::vector<unsigned char> bytes(200000);
    EXPECT_EQ(-1, DialogueDetector::Init(bytes.data(), bytes.size(), rate, 4800));
  }
  EXPECT_EQ(DialogueDetector::kUndecided, DialogueDetector::Process(nullptr, nullptr, 10));
}

// Input positions (samples) at which classifications happen: after frames
// 32, 40, 48, ... of the resampler's input pattern.
std::vector<size_t> ClassificationPoints(int rate, size_t count)
{
  // Runs a resampler from rate to 16 kHz with 1024-sample output frames, asking GetInputNeeded
  // each frame because the input per frame need not be constant. At 48000 Hz each frame takes 3072
  // samples, so frame 32 ends at 98304 and every 8 frames add 24576.
  unsigned ipf = 0;
  std::vector<unsigned char> bytes(Resampler::GetStateSize(rate, 16000, 1024, &ipf));
  Resampler::Init(bytes.data(), bytes.size(), 1024, rate, 16000);
  Resampler* r = reinterpret_cast<Resampler*>(bytes.data());
  std::vector<float> in(ipf, 0.0f), out(1024);
  std::vector<size_t> points;
  size_t consumed = 0;
  for (unsigned frame = 1; points.size() < count; ++frame) {
    const unsigned need = Resampler::GetInputNeeded(r);
    // Zeros suffice, since only the amount of input consumed matters.
    Resampler::Process(r, need, in.data(), out.data());
    consumed += need;
    // Frame 32 is 2.048 s of 16 kHz output, and 8 frames of 1024 are the 0.512 s between
    // classifications.
    if (frame >= 32 && frame % 8 == 0)
      points.push_back(consumed);
  }
  return points;
}

TEST(DialogueDetector, FirstDecisionOnThe21stBlockThenEvery512Ms)
{
  const struct
  {
    int rate;
    size_t first, interval;  // samples; 0 interval: 22579 or 22580
  } cases[] = {{32000, 65536, 16384}, {44100, 90318, 0}, {48000, 98304, 24576}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    const unsigned block = c.rate / 10;
    Block b(c.rate, block);
    ASSERT_NE(nullptr, b.p);
    const std::vector<float> zeros(block, 0.0f);
    for (int call = 1; call <= 20; ++call)
      ASSERT_EQ(-1, DialogueDetector::Process(b.p, zeros.data(), block)) << "call " << call;
    // The 21st 100 ms call brings the input to 2.1 s, past the first point at 2.048 s. At 32000 Hz
    // that is 67200 samples against 65536.
    EXPECT_EQ(0, DialogueDetector::Process(b.p, zeros.data(), block)) << "silence is no dialogue";

    // Sample by sample: the classifications land exactly on the frame grid.
    const std::vector<size_t> points = ClassificationPoints(c.rate, 8);
    EXPECT_EQ(c.first, points[0]);
    for (size_t i = 1; i < points.size(); ++i) {
      const size_t step = points[i] - points[i - 1];
      if (c.interval) {
        EXPECT_EQ(c.interval, step);
      } else {
        EXPECT_TRUE(step == 22579 || step == 22580) << step;
      }
    }
    Block s(c.rate, block);
    // Ten samples past the last point, so every expected classification is reached.
    const std::vector<float> x = VoiceLike(c.rate, double(points.back() + 10) / c.rate, 1);
    std::vector<size_t> seen;
    uint32_t count = 0;
    for (size_t i = 0; i < x.size(); ++i) {
      // With one sample per call, a change in the classification count marks the exact input
      // position i + 1.
      const int d = DialogueDetector::Process(s.p, &x[i], 1);
      if (s.Probe().classifications != count) {
        count = s.Probe().classifications;
        seen.push_back(i + 1);
      }
      // The decision stays undecided exactly until the input reaches the first classification
      // point, and never afterwards.
      ASSERT_EQ(i + 1 < c.first, d == -1) << "sample " << i;
    }
    EXPECT_EQ(points, seen);
  }
}

// One sample per call, 100 ms calls and ragged calls (0 up to three times
// maxBlock) reach the same decisions at the same samples with the same
// features.
TEST(DialogueDetector, ResultsDoNotDependOnCallSizes)
{
  for (int rate : kRates) {
    SCOPED_TRACE(rate);
    const unsigned block = rate / 10;
    const std::vector<float> x = VoiceLike(rate, 5.0, 2);

    Block blocks(rate, block);
    std::vector<int> perBlock;
    // 5 s divides into 50 whole 100 ms blocks at each rate, so all of x is fed here.
    for (size_t at = 0; at + block <= x.size(); at += block)
      perBlock.push_back(DialogueDetector::Process(blocks.p, x.data() + at, block));

    Block single(rate, block);
    // The decision after the last sample of each block must equal the one returned for the whole
    // block.
    for (size_t i = 0; i < perBlock.size() * block; ++i) {
      const int d = DialogueDetector::Process(single.p, &x[i], 1);
      if ((i + 1) % block == 0) {
        ASSERT_EQ(perBlock[i / block], d) << "block " << i / block;
      }
    }

    std::mt19937 gen(rate);
    // Sizes from 0 to three blocks, cycled over 64 draws seeded by the rate, so the sequence
    // repeats from run to run.
    std::uniform_int_distribution<unsigned> size(0, 3 * block);
    std::vector<unsigned> ragged(64);
    for (unsigned& n : ragged)
      n = size(gen);
    Block a(rate, block), c(rate, block);
    const std::vector<Classification> byBlocks = FeedLogged(a, x, {block});
    const std::vector<Classification> byRagged = FeedLogged(c, x, ragged);
    // 5 s gives the first classification at 2.048 s and five more every 0.512 s, six in all.
    ASSERT_EQ(6u, byBlocks.size());
    EXPECT_EQ(byBlocks, byRagged);
    // Both blocks have taken all 5 s, so their latest decisions must match.
    EXPECT_EQ(blocks.Probe().decision, c.Probe().decision);
  }
}

TEST(DialogueDetector, ReinitialisedBlockAndSecondInstanceAgreeBitForBit)
{
  const int rate = 44100;
  const unsigned block = 4410;
  const std::vector<float> first = VoiceLike(rate, 4.0, 3);
  const std::vector<float> second = VoiceLike(rate, 5.0, 4);

  // used runs the first signal and is then reinitialised in place; fresh and other have only ever
  // seen the second.
  Block used(rate, block), fresh(rate, block), other(rate, block);
  FeedLogged(used, first, {block});
  ASSERT_EQ(0, DialogueDetector::Init(used.p, used.size, rate, block));
  // Init resets the stored decision to undecided.
  EXPECT_EQ(-1, used.Probe().decision);
  const std::vector<Classification> a = FeedLogged(used, second, {block});
  const std::vector<Classification> b = FeedLogged(fresh, second, {block});
  const std::vector<Classification> c = FeedLogged(other, second, {block});
  ASSERT_EQ(6u, a.size());
  EXPECT_EQ(a, b);
  EXPECT_EQ(b, c);
}

TEST(DialogueDetector, EmptyCallsAndSubStepInputChangeNothing)
{
  const int rate = 48000;
  const unsigned block = 4800;
  Block silent(rate, block), faint(rate, block);
  std::vector<float> zeros(6 * rate, 0.0f), belowStep(6 * rate);
  std::mt19937 gen(11);
  // Magnitudes stay below 0.99 of one 16-bit step, so none of these samples reaches a full unit
  // after scaling.
  std::uniform_real_distribution<float> tiny(-0.99f / 32768.0f, 0.99f / 32768.0f);
  for (float& v : belowStep)
    v = tiny(gen);
  // Interleave empty calls, also with a null pointer.
  const std::vector<Classification> a = FeedLogged(silent, zeros, {block, 0});
  const std::vector<Classification> b = FeedLogged(faint, belowStep, {block});
  ASSERT_FALSE(a.empty());
  EXPECT_EQ(a, b) << "below one 16-bit step everywhere is digital silence";
  const int last = silent.Probe().decision;
  // A null pointer with a nonzero count, and a zero count, both return the previous decision.
  EXPECT_EQ(last, DialogueDetector::Process(silent.p, nullptr, 100));
  EXPECT_EQ(last, DialogueDetector::Process(silent.p, zeros.data(), 0));
}

// Non-finite or absurd samples disturb the analysis only while they are in
// its histories; afterwards the detector runs exactly as if they had been
// silence.
TEST(DialogueDetector, RecoversFromNonFiniteInput)
{
  const int rate = 32000;
  const unsigned block = 3200;
  std::vector<float> bad(3 * rate), zeros(3 * rate, 0.0f);
  const float specials[] = {std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(), 1e30f, -3e38f, 0.5f};
  // Cycles through NaN, both infinities, huge finite values and one ordinary 0.5.
  for (size_t i = 0; i < bad.size(); ++i)
    bad[i] = specials[i % 6];
  const std::vector<float> voice = VoiceLike(rate, 9.0, 5);

  Block hit(rate, block), clean(rate, block);
  // Both blocks get 3 s first, so the voice that follows meets the same classification timing in
  // each.
  FeedLogged(hit, bad, {block});
  FeedLogged(clean, zeros, {block});
  const std::vector<Classification> a = FeedLogged(hit, voice, {block});
  const std::vector<Classification> b = FeedLogged(clean, voice, {block});
  ASSERT_EQ(a.size(), b.size());
  // About 17 classifications fall in the 9 s of voice that follow the 3 s prefix.
  ASSERT_GE(a.size(), 16u);
  // Feature histories reach back 4.1 s (8 classifications) and the decision
  // sums the last four scores; compare what follows.
  for (size_t i = 12; i < a.size(); ++i)
    EXPECT_EQ(a[i], b[i]) << "classification " << i;
}

}  // namespace
