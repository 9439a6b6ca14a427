// Boosted decision-stump classifier of the dialogue detector: 20 weighted
// one-threshold votes on the seven features, summed over the last four
// classifications. The state is a plain record inside the detector's block.
#pragma once

#include <cstddef>
#include <cstdint>

struct StumpClassifier
{
  float mScores[4];     // ring of the last four ensemble scores
  int32_t mScoreIndex;  // next ring position

  struct Stump
  {
    int32_t feature;  // index into the feature vector, 0..6
    float threshold;
    float polarity;   // +1: votes dialogue at or above the threshold; -1: below
    float weight;
  };
  static constexpr unsigned kStumpCount = 20;
  static const Stump kStumps[kStumpCount];

  static std::size_t GetStateSize() { return sizeof(StumpClassifier); }
  static int Init(StumpClassifier* s);
  // Weighted vote of all stumps for one feature vector (no state change).
  static float Score(const float* x);
  // Stores the score of x (7 features) and returns 1 (dialogue) when the sum
  // of the last four scores is not negative, else 0.
  static int Decide(StumpClassifier* s, const float* x);
};
