/*
 * Scores a seven-feature vector with a fixed table of weighted one-threshold votes and smooths the
 * yes/no decision over the last four scores. Score reads only the table and the vector. Decide
 * writes each score into a four-slot ring and decides on the ring's sum. Init must run first so
 * that unfilled slots count as 0.
 */
#include "stump_classifier.h"

// Each entry is {feature, threshold, polarity, weight}. Features 0, 4 and 5 recur with nearby
// thresholds, so one feature can cast several votes.
const StumpClassifier::Stump StumpClassifier::kStumps[kStumpCount] = {
    {0, 5.694554f, +1.0f, 1.123807f},   {3, 1.44407f, +1.0f, 0.765697f},
    {4, 0.844887f, -1.0f, 0.412701f},   {0, 5.807882f, +1.0f, 0.42657f},
    {6, 0.24544f, -1.0f, 0.458908f},    {5, 0.200922f, -1.0f, 0.32631f},
    {5, 0.196127f, -1.0f, 0.292287f},   {0, 5.82425f, +1.0f, 0.306604f},
    {4, 0.862523f, -1.0f, 0.262362f},   {1, -10.885657f, +1.0f, 0.14712f},
    {2, 6.042284f, +1.0f, 0.084314f},   {0, 5.820881f, +1.0f, 0.077929f},
    {5, 0.194203f, -1.0f, 0.046505f},   {2, 5.974709f, +1.0f, 0.101153f},
    {0, 5.818805f, +1.0f, 0.023984f},   {5, 0.194148f, -1.0f, 0.014321f},
    {4, 0.866923f, -1.0f, 0.045337f},   {5, 0.194921f, -1.0f, 0.022334f},
    {0, 5.820068f, +1.0f, 0.015777f},   {4, 0.868066f, -1.0f, 0.01912f},
};

int StumpClassifier::Init(StumpClassifier* s)
{
  for (float& v : s->mScores)
    v = 0.0f;
  s->mScoreIndex = 0;
  return 0;
}

float StumpClassifier::Score(const float* x)
{
  float score = 0.0f;
  for (const Stump& st : kStumps) {
    // Written as "below" so that a feature that is not a number votes
    // +polarity, like one at or above the threshold.
    const float h = (x[st.feature] - st.threshold < 0.0f) ? -st.polarity : st.polarity;
    // Example: stump {3, 1.44407, +1, 0.765697} adds -0.765697 for x[3] = 1.0 and +0.765697 for
    // x[3] = 2.0.
    score += h * st.weight;
  }
  return score;
}

int StumpClassifier::Decide(StumpClassifier* s, const float* x)
{
  s->mScores[s->mScoreIndex] = Score(x);
  // The mask wraps 3 back to 0; this works only because the ring holds exactly four scores.
  s->mScoreIndex = (s->mScoreIndex + 1) & 3;
  float total = 0.0f;
  for (float v : s->mScores)
    total += v;
  // Until four Decides have run after Init, the zeroed slots add nothing. A sum of exactly 0
  // counts as dialogue.
  return total < 0.0f ? 0 : 1;
}
