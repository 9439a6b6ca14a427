// The detector on audio made on the machine: synthetic speech in several
// voices and languages, signals that are plainly not speech, and music-like
// material. The material comes from espeak-ng and sox, run with fixed
// command lines.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "detector_test_support.h"

using detector_test::Block;
using detector_test::Capture;
using detector_test::Classification;
using detector_test::FeedLogged;

namespace {

// Every material is rendered and judged at each of these rates.
const int kRates[] = {32000, 44100, 48000};

// std::system returns 0 only when both command -v lookups succeed, so the tests skip instead of
// failing when a tool is missing.
bool HaveTools()
{
  return std::system("command -v espeak-ng >/dev/null 2>&1 && command -v sox >/dev/null 2>&1") == 0;
}

// Parameterised test names may hold only letters, digits and underscores. For example, "en-gb+f2"
// becomes "en_gb_f2" and "1 kHz tone" becomes "1_kHz_tone".
std::string TestName(std::string text)
{
  for (char& c : text)
    if (!std::isalnum(static_cast<unsigned char>(c)))
      c = '_';
  return text;
}

// A sox output spec for headerless 32-bit float mono at the given rate, sent to standard output,
// which matches what Capture reads. For 48000 it is " -t f32 -r 48000 -c 1 -".
std::string RawOut(int rate) { return " -t f32 -r " + std::to_string(rate) + " -c 1 -"; }

// Share of classifications that call the material dialogue (100 ms calls).
double DialogueShare(int rate, const std::vector<float>& x, size_t* decisions)
{
  // maxBlock equals the 100 ms call size, and 100 ms is shorter than the 0.512 s between
  // classifications, as FeedLogged requires.
  Block b(rate, rate / 10);
  const std::vector<Classification> log = FeedLogged(b, x, {unsigned(rate / 10)});
  size_t yes = 0;
  for (const Classification& c : log)
    yes += c.decision == 1;
  *decisions = log.size();
  // The count is of classifications, not calls. With an empty log the share is 0, so a material
  // expected to be silent still fails on the decision count.
  return log.empty() ? 0.0 : double(yes) / log.size();
}

struct Speech
{
  const char* voice;
  const char* text;
};

// Each voice string is passed unchanged to espeak-ng -v and also names the test, so the names must
// stay distinct after TestName.
const Speech kSpeech[] = {
    {"en-us",
     "The quick brown fox jumps over the lazy dog. Meanwhile, the committee discussed the budget "
     "for next year, and several members raised concerns about the schedule. We will meet again on "
     "Thursday to review the final numbers and decide how to proceed with the project."},
    {"en-gb+f2",
     "Good evening. Here is the weather for the coming days. Rain will spread from the west during "
     "the morning, clearing by the afternoon, with bright spells and a few showers later. "
     "Temperatures stay close to normal for the time of year."},
    {"de",
     "Der schnelle braune Fuchs springt über den faulen Hund. Am Nachmittag besprach der Ausschuss "
     "den Haushalt für das nächste Jahr, und mehrere Mitglieder äußerten Bedenken zum Zeitplan. "
     "Wir treffen uns am Donnerstag wieder."},
    {"fr",
     "Le renard brun rapide saute par-dessus le chien paresseux. Cet après-midi, le comité a discuté "
     "du budget de l'année prochaine, et plusieurs membres ont exprimé des inquiétudes sur le "
     "calendrier. Nous nous reverrons jeudi."},
    {"es+f3",
     "El rápido zorro marrón salta sobre el perro perezoso. Esta tarde, el comité discutió el "
     "presupuesto del próximo año, y varios miembros expresaron su preocupación por el calendario. "
     "Nos veremos de nuevo el jueves."},
};

class SpeechMaterial : public testing::TestWithParam<Speech>
{
};

TEST_P(SpeechMaterial, IsDialogue)
{
  if (!HaveTools())
    GTEST_SKIP() << "espeak-ng or sox not installed (scripts/deps.sh installs them)";
  const Speech& s = GetParam();
  for (int rate : kRates) {
    SCOPED_TRACE(std::string(s.voice) + " at " + std::to_string(rate));
    // espeak-ng writes WAV to standard output and sox converts it to raw float at the test rate.
    // Each text sits unescaped inside double quotes in a shell command, so it must not contain a
    // double quote, $ or a backquote.
    const std::vector<float> x = Capture(std::string("espeak-ng -v ") + s.voice + " --stdout \"" +
                                         s.text + "\" | sox -t wav -" + RawOut(rate));
    // Over 8 s gives a first classification at 2.048 s and then one every 0.512 s, about 12 in
    // all, which clears the 10 required below.
    ASSERT_GT(x.size(), size_t(8 * rate)) << "speech generation failed";
    size_t decisions = 0;
    const double share = DialogueShare(rate, x, &decisions);
    EXPECT_GE(share, 0.9);
    EXPECT_GE(decisions, 10u);
  }
}

INSTANTIATE_TEST_SUITE_P(Voices, SpeechMaterial, testing::ValuesIn(kSpeech),
                         [](const testing::TestParamInfo<Speech>& info) {
                           return TestName(info.param.voice);
                         });

struct Material
{
  const char* what;
  // Each entry must contain "{}" exactly where the output spec belongs.
  std::vector<std::string> segments;  // sox effect chains after "sox -n", concatenated
  // Highest share of dialogue classifications the material may get.
  double maxShare;
};

// For example, four 1 s chord segments repeated 3 times give 12 segments, 12 s of audio.
std::vector<std::string> Repeat(const std::vector<std::string>& part, int times)
{
  std::vector<std::string> all;
  for (int i = 0; i < times; ++i)
    all.insert(all.end(), part.begin(), part.end());
  return all;
}

std::vector<Material> NotSpeech()
{
  // Every material runs over the 10 s checked later. Silence, tone, noises and chords are 12 s,
  // and the drums are 48 segments of 0.25 s, also 12 s. For the chords, "-c 4" gives the null
  // input four channels, one per pluck, and remix - mixes them to one.
  std::vector<Material> m = {
      {"silence", {"{} trim 0 12"}, 0.0},
      {"1 kHz tone", {"{} synth 12 sine 1000 vol 0.5"}, 0.0},
      {"white noise", {"{} synth 12 whitenoise vol 0.5"}, 0.0},
      {"pink noise", {"{} synth 12 pinknoise vol 0.5"}, 0.0},
      {"plucked chords",
       Repeat({"-c 4 {} synth 1 pluck C3 pluck E3 pluck G3 pluck C4 remix - vol 0.5",
               "-c 4 {} synth 1 pluck A2 pluck E3 pluck A3 pluck C4 remix - vol 0.5",
               "-c 4 {} synth 1 pluck F2 pluck C3 pluck F3 pluck A3 remix - vol 0.5",
               "-c 4 {} synth 1 pluck G2 pluck D3 pluck G3 pluck B3 remix - vol 0.5"},
              3),
       0.1},
      {"melody", {}, 0.1},
      {"drum pattern",
       Repeat({"{} synth 0.25 sine 150:45 fade 0 0.25 0.22 vol 0.8",
               "{} synth 0.25 whitenoise highpass 6000 fade 0 0.25 0.23 vol 0.3",
               "{} synth 0.25 whitenoise bandpass 1800 1000h fade 0 0.25 0.2 vol 0.6",
               "{} synth 0.25 whitenoise highpass 6000 fade 0 0.25 0.23 vol 0.3"},
              12),
       0.1},
  };
  // These fill m[5], the "melody" entry that starts empty, so its position in the list must stay
  // 5. One pass of the lengths sums to 6 s, so three passes make 18 s.
  const char* notes[] = {"C4", "D4", "E4", "G4", "E4", "D4", "C4", "A3",
                         "C4", "E4", "G4", "C5", "B4", "G4", "E4", "D4"};
  const double lengths[] = {0.3, 0.3, 0.3, 0.6, 0.3, 0.3, 0.3, 0.6,
                            0.3, 0.3, 0.3, 0.6, 0.3, 0.3, 0.3, 0.6};
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < 16; ++i) {
      // std::to_string prints six decimals, for example "0.300000", which sox reads as a plain
      // number.
      const std::string len = std::to_string(lengths[i]);
      // No fade-in, and a 0.05 s fade-out that ends at the end of the note.
      m[5].segments.push_back("{} synth " + len + " pluck " + notes[i] + " fade 0 " + len + " 0.05 vol 0.6");
    }
  for (int i = 0; i < 16; ++i)  // a third round on a softer, sustained timbre
    m[5].segments.push_back("{} synth " + std::to_string(lengths[i]) + " triangle " + notes[i] +
                            " fade 0.01 " + std::to_string(lengths[i]) + " 0.05 vol 0.4");
  return m;
}

// Renders the segments one after another; a segment that repeats is made
// only once.
std::vector<float> Render(const Material& m, int rate)
{
  // Keyed by the whole segment text, which fixes the command at one rate. The drum pattern's 48
  // segments hold only 3 distinct strings, so sox runs 3 times.
  std::map<std::string, std::vector<float>> made;
  std::vector<float> x;
  for (const std::string& seg : m.segments) {
    auto it = made.find(seg);
    if (it == made.end()) {
      std::string command = seg;
      // "{}" marks where the output goes, before the effects.
      command.replace(command.find("{}"), 2, RawOut(rate));
      // The first -r gives the null input the test rate, so synth generates at that rate before
      // the raw output spec.
      it = made.emplace(seg, Capture("sox -n -r " + std::to_string(rate) + " " + command)).first;
    }
    // A failed capture adds nothing, which the size check in the test then reports.
    x.insert(x.end(), it->second.begin(), it->second.end());
  }
  return x;
}

class OtherMaterial : public testing::TestWithParam<size_t>
{
};

TEST_P(OtherMaterial, IsRarelyOrNeverDialogue)
{
  if (!HaveTools())
    GTEST_SKIP() << "espeak-ng or sox not installed (scripts/deps.sh installs them)";
  // NotSpeech() is rebuilt on every call, and since it is built the same way each time, the index
  // always picks the same entry.
  const Material m = NotSpeech()[GetParam()];
  for (int rate : kRates) {
    SCOPED_TRACE(std::string(m.what) + " at " + std::to_string(rate));
    const std::vector<float> x = Render(m, rate);
    ASSERT_GT(x.size(), size_t(10 * rate)) << "material generation failed";
    size_t decisions = 0;
    const double share = DialogueShare(rate, x, &decisions);
    EXPECT_LE(share, m.maxShare);
    EXPECT_GE(decisions, 10u);
  }
}

// The range is fixed at registration from the list's length, so adding a material adds a test
// case.
INSTANTIATE_TEST_SUITE_P(Kinds, OtherMaterial, testing::Range<size_t>(0, NotSpeech().size()),
                         [](const testing::TestParamInfo<size_t>& info) {
                           return TestName(NotSpeech()[info.param].what);
                         });

}  // namespace
