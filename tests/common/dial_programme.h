// A labelled test programme for dialogue-gated loudness: synthetic speech
// (espeak-ng), synthetic music and noise (sox) and digital silence, each
// segment normalised to a known loudness with the EBU analyzer and labelled
// per 100 ms block. Shared by the DIAL tests and the DIAL benchmark.
//
// The tools are run with fixed command lines built here; nothing from
// outside reaches a shell.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "ebu_analyzer.h"

namespace dial_programme {

enum class Kind : char { kSilence, kSpeech, kMusic, kNoise };

struct Programme
{
  double rate = 48000.0;
  std::vector<float> samples;  // mono, full scale +-1.0
  std::vector<Kind> blocks;    // label of each 100 ms block

  int BlockSamples() const { return static_cast<int>(rate / 10.0); }
};

// Raw 32-bit float mono samples that `command` writes to its standard
// output; empty when the command fails.
inline std::vector<float> ReadCommand(const std::string& command)
{
  std::vector<float> out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe)
    return out;
  float buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, sizeof(float), 4096, pipe)) > 0)
    out.insert(out.end(), buffer, buffer + n);
  if (::pclose(pipe) != 0)
    out.clear();
  return out;
}

// sox output format: mono 32-bit float at `rate`, to standard output.
inline std::string RawOutput(double rate)
{
  return " -t raw -r " + std::to_string(static_cast<int>(rate)) + " -c 1 -e floating-point -b 32 -";
}

// Sentences spoken one after another until `seconds` are filled.
inline std::vector<float> Speech(double rate, double seconds, int voice)
{
  static const char* const kSentences[] = {
    "The committee met on Tuesday to discuss the budget for the coming year",
    "Nobody expected the river to rise so quickly after the storm last night",
    "Please remember to close the windows before you leave the office",
    "We walked along the harbour and watched the boats come in with the tide",
    "The results of the survey will be published at the end of the month",
    "She told me that the train would be late because of the snow",
    "Every morning the baker opens his shop at six and sells fresh bread",
    "I think we should take the longer road and stop for lunch in the village",
  };
  static const char* const kVoices[] = {"en-us", "en-gb", "en-us+f3", "en-gb+m3"};
  const std::size_t want = static_cast<std::size_t>(seconds * rate);
  std::vector<float> out;
  for (int i = 0; out.size() < want && i < 64; ++i)
  {
    const std::string command = std::string("espeak-ng -v ") + kVoices[voice % 4] + " -s " +
                                std::to_string(150 + 10 * (i % 3)) + " --stdout '" +
                                kSentences[(i + voice) % 8] + "' 2>/dev/null | sox -R -q -t wav -" +
                                RawOutput(rate) + " 2>/dev/null";
    const std::vector<float> sentence = ReadCommand(command);
    if (sentence.empty())
      return {};
    out.insert(out.end(), sentence.begin(), sentence.end());
  }
  out.resize(want, 0.0f);
  return out;
}

// Plucked two-note chords over a sawtooth bass, a quarter second per step;
// a four-second phrase repeated.
inline std::vector<float> Music(double rate, double seconds)
{
  static const int kMelody[] = {0, 4, 7, 12, 7, 4, 5, 9, 12, 9, 5, 2, 7, 11, 14, 11};
  std::vector<float> phrase;
  for (int note : kMelody)
  {
    note -= 9;  // semitones from A4
    const std::string command = "sox -R -q -n" + RawOutput(rate) + " synth 0.25 pluck %" +
                                std::to_string(note) + " pluck %" + std::to_string(note + 4) +
                                " sawtooth %" + std::to_string(note - 24) + " remix - 2>/dev/null";
    const std::vector<float> step = ReadCommand(command);
    if (step.empty())
      return {};
    phrase.insert(phrase.end(), step.begin(), step.end());
  }
  const std::size_t want = static_cast<std::size_t>(seconds * rate);
  std::vector<float> out;
  out.reserve(want);
  while (out.size() < want)
    out.insert(out.end(), phrase.begin(), phrase.end());
  out.resize(want);
  return out;
}

inline std::vector<float> Noise(double rate, double seconds)
{
  return ReadCommand("sox -R -q -n" + RawOutput(rate) + " synth " + std::to_string(seconds) +
                     " pinknoise 2>/dev/null");
}

// Integrated loudness of a mono signal by the EBU analyzer ("1.0").
inline double IntegratedLoudness(const std::vector<float>& x, double rate)
{
  EBUAnalyzer ebu;
  ebu.Init(false, rate);
  for (float s : x)
    ebu.UpdateLoudness(0, true, false, s, 0, 0, 0, 0, 0);
  return ebu.mIntegrated.mIntegratedDb;
}

inline void Normalise(std::vector<float>& x, double rate, double lufs)
{
  const double gain = std::pow(10.0, (lufs - IntegratedLoudness(x, rate)) / 20.0);
  for (float& s : x)
    s = static_cast<float>(s * gain);
}

struct Segment
{
  Kind kind;
  double seconds;
  double lufs;  // target loudness; ignored for silence
};

// Segments are cut to whole 100 ms blocks so that each block has one label.
// Returns an empty programme when a tool is missing or fails.
inline Programme Build(const std::vector<Segment>& segments, double rate = 48000.0)
{
  Programme p;
  p.rate = rate;
  int voice = 0;
  for (const Segment& s : segments)
  {
    const int blocks = static_cast<int>(std::lround(s.seconds * 10.0));
    const double seconds = blocks / 10.0;
    std::vector<float> audio;
    switch (s.kind)
    {
    case Kind::kSilence: audio.assign(static_cast<std::size_t>(seconds * rate), 0.0f); break;
    case Kind::kSpeech: audio = Speech(rate, seconds, voice++); break;
    case Kind::kMusic: audio = Music(rate, seconds); break;
    case Kind::kNoise: audio = Noise(rate, seconds); break;
    }
    if (audio.empty())
      return {};
    audio.resize(static_cast<std::size_t>(blocks) * static_cast<std::size_t>(p.BlockSamples()), 0.0f);
    if (s.kind != Kind::kSilence)
      Normalise(audio, rate, s.lufs);
    p.samples.insert(p.samples.end(), audio.begin(), audio.end());
    p.blocks.insert(p.blocks.end(), static_cast<std::size_t>(blocks), s.kind);
  }
  return p;
}

}  // namespace dial_programme
