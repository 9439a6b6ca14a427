#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "stump_classifier.h"

namespace {

struct Row
{
  int feature;
  float threshold, polarity, weight;
};

// The stump table as the classifier must hold it.
const Row kExpected[20] = {
    {0, 5.694554f, 1, 1.123807f},  {3, 1.44407f, 1, 0.765697f},    {4, 0.844887f, -1, 0.412701f},
    {0, 5.807882f, 1, 0.42657f},   {6, 0.24544f, -1, 0.458908f},   {5, 0.200922f, -1, 0.32631f},
    {5, 0.196127f, -1, 0.292287f}, {0, 5.82425f, 1, 0.306604f},    {4, 0.862523f, -1, 0.262362f},
    {1, -10.885657f, 1, 0.14712f}, {2, 6.042284f, 1, 0.084314f},   {0, 5.820881f, 1, 0.077929f},
    {5, 0.194203f, -1, 0.046505f}, {2, 5.974709f, 1, 0.101153f},   {0, 5.818805f, 1, 0.023984f},
    {5, 0.194148f, -1, 0.014321f}, {4, 0.866923f, -1, 0.045337f},  {5, 0.194921f, -1, 0.022334f},
    {0, 5.820068f, 1, 0.015777f},  {4, 0.868066f, -1, 0.01912f},
};

constexpr float kHuge = 1e30f;

TEST(StumpClassifier, HoldsTheTable)
{
  EXPECT_EQ(20u, StumpClassifier::GetStateSize());
  for (unsigned i = 0; i < 20; ++i) {
    SCOPED_TRACE(i + 1);
    const StumpClassifier::Stump& s = StumpClassifier::kStumps[i];
    EXPECT_EQ(kExpected[i].feature, s.feature);
    EXPECT_EQ(kExpected[i].threshold, s.threshold);
    EXPECT_EQ(kExpected[i].polarity, s.polarity);
    EXPECT_EQ(kExpected[i].weight, s.weight);
  }
}

// One feature far above every threshold, the others far below: only the
// stumps on that feature flip, so the score shows which feature each reads.
TEST(StumpClassifier, EachStumpReadsItsFeature)
{
  for (int f = 0; f < 7; ++f) {
    SCOPED_TRACE(f);
    float x[7];
    for (int i = 0; i < 7; ++i)
      x[i] = (i == f) ? kHuge : -kHuge;
    float expected = 0.0f;
    for (const Row& r : kExpected)
      expected += ((r.feature == f) ? r.polarity : -r.polarity) * r.weight;
    EXPECT_EQ(expected, StumpClassifier::Score(x));
  }
}

TEST(StumpClassifier, SilenceScoreAndDecision)
{
  // Silence drives every feature to 0.
  const float silence[7] = {0, 0, 0, 0, 0, 0, 0};
  EXPECT_NEAR(-0.87853, StumpClassifier::Score(silence), 1e-5);
  StumpClassifier s;
  StumpClassifier::Init(&s);
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(0, StumpClassifier::Decide(&s, silence));
}

TEST(StumpClassifier, ExtremeVectorsAndEdges)
{
  const float allFor[7] = {6, 0, 7, 2, 0.5f, 0.1f, 0.1f};
  const float allAgainst[7] = {5, -20, 0, 0, 1, 1, 1};
  EXPECT_NEAR(4.97314, StumpClassifier::Score(allFor), 1e-5);
  EXPECT_NEAR(-4.97314, StumpClassifier::Score(allAgainst), 1e-5);
  StumpClassifier s;
  StumpClassifier::Init(&s);
  EXPECT_EQ(0, StumpClassifier::Decide(&s, allAgainst));
  StumpClassifier::Init(&s);
  EXPECT_EQ(1, StumpClassifier::Decide(&s, allFor));

  // A feature equal to its threshold counts as at or above: at stump 1's
  // threshold only stump 1 flips (the other x0 thresholds are higher). A NaN
  // x0 flips every x0 stump.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  float x0Weights = 0.0f;
  for (const Row& r : kExpected)
    if (r.feature == 0)
      x0Weights += r.weight;
  const struct
  {
    float x0, flipped;
  } probes[] = {{kExpected[0].threshold, kExpected[0].weight}, {nan, x0Weights}};
  for (const auto& p : probes) {
    float v[7];
    std::copy(allAgainst, allAgainst + 7, v);
    v[0] = p.x0;
    EXPECT_NEAR(-4.97314f + 2.0f * p.flipped, StumpClassifier::Score(v), 1e-5);
  }
  float x[7];
  std::fill(x, x + 7, nan);
  float expected = 0.0f;
  for (const Row& r : kExpected)
    expected += r.polarity * r.weight;
  EXPECT_EQ(expected, StumpClassifier::Score(x));
}

TEST(StumpClassifier, DecisionSumsTheLastFourScores)
{
  const float plus[7] = {6, 0, 7, 2, 0.5f, 0.1f, 0.1f};
  const float minus[7] = {5, -20, 0, 0, 1, 1, 1};
  const float silence[7] = {0, 0, 0, 0, 0, 0, 0};  // -0.87853
  StumpClassifier s;
  StumpClassifier::Init(&s);
  EXPECT_EQ(1, StumpClassifier::Decide(&s, plus));      // +4.97
  EXPECT_EQ(1, StumpClassifier::Decide(&s, silence));   // +4.09
  EXPECT_EQ(1, StumpClassifier::Decide(&s, silence));   // +3.22
  EXPECT_EQ(1, StumpClassifier::Decide(&s, silence));   // +2.34
  EXPECT_EQ(0, StumpClassifier::Decide(&s, silence));   // the +4.97 left: -3.51
  EXPECT_EQ(1, StumpClassifier::Decide(&s, plus));      // three silences and +4.97: +2.34
  EXPECT_EQ(0, StumpClassifier::Decide(&s, minus));     // +4.97 and -4.97 cancel: -1.76
}

}  // namespace
