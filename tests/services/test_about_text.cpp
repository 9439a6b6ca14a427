// The about text: twenty lines built from the values passed in.

#include <gtest/gtest.h>

#include <clocale>
#include <sstream>
#include <string>
#include <vector>

#include "about_text.h"

namespace {

// Shape check: 'A' an upper-case letter, 'a' a lower-case one, '9' a digit,
// '_' a digit or a space; anything else stands for itself.
bool HasShape(const std::string& text, const std::string& shape) {
  // The length must match exactly, so a shape also fixes how many characters each field has.
  if (text.size() != shape.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool digit = c >= '0' && c <= '9';
    switch (shape[i]) {
      case 'A': if (c < 'A' || c > 'Z') return false; break;
      case 'a': if (c < 'a' || c > 'z') return false; break;
      case '9': if (!digit) return false; break;
      // Accepts a day field of one space and one digit as well as two digits.
      case '_': if (!digit && c != ' ') return false; break;
      default: if (c != shape[i]) return false;
    }
  }
  return true;
}

// std::getline drops the empty piece after a final newline, so twenty newline-ended lines give
// twenty entries.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// Fixes the maxima at 6 and the block size at 512, which the expected lines show as "(6-6)" and
// "512 smp".
AboutInfo Info(const char* host, int in, int out, int latency, double rate) {
  AboutInfo info;
  info.hostDisplayName = host;
  info.inputsConnected = in;
  info.outputsConnected = out;
  info.maxInputs = 6;
  info.maxOutputs = 6;
  info.latencySamples = latency;
  info.sampleRate = rate;
  info.blockSize = 512;
  return info;
}

TEST(AboutText, AllTwentyLinesInOrder) {
  const std::string text = BuildInfoText(Info("Reaper", 2, 2, 441, 44100.0));
  // The trailing newline is checked here because Lines cannot show it.
  ASSERT_EQ(text.back(), '\n');
  const auto lines = Lines(text);
  ASSERT_EQ(lines.size(), 20u);
  const std::vector<std::string> fixed = {
      "Manufacturer: Orvalen", "Plugin name: Quelmar5", "Version: 5.3.7", "", "", "",
      "Format: VST3 x86-64 (X86_64, SOFTWARE, X11)", "Host: Reaper", "Channels: 2-2 (6-6)",
      "Plugin delay: 441 smp (10.0 ms)", "Sample Rate: 44100.00 Hz", "Block Size: 512 smp", "", "",
      "", "", "Trademarks:", "VST/VST3: Steinberg Media Technologies GmbH",
      "AAX: Avid Technology Inc.", "AU: Apple Inc."};
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i == 3 || i == 4 || i == 13 || i == 14) continue;  // build stamp, product texts
    EXPECT_EQ(lines[i], fixed[i]) << "line " << i + 1;
  }

  // The stamp is checked twice: once by shape, and once against ModuleBuildDate's own text.
  EXPECT_TRUE(HasShape(lines[3], "Build date: Aaa _9 9999")) << lines[3];
  EXPECT_TRUE(HasShape(lines[4], "Build time: 99:99:99")) << lines[4];
  EXPECT_EQ(lines[3], std::string("Build date: ") + ModuleBuildDate());
  // The product texts are not fixed. They must only be present and fit on one line.
  for (size_t i : {13u, 14u}) {
    EXPECT_FALSE(lines[i].empty());
    EXPECT_EQ(lines[i].find('\n'), std::string::npos);
  }
}

// The delay in milliseconds is samples / rate * 1000, rounded to one place. 441 at 44100 gives
// 10.0, 2048 at 96000 gives 21.3, and 100 at 22050.5 gives 4.5. An empty host name is shown as
// Unknown.
TEST(AboutText, HostChannelsLatencyAndRate) {
  struct Case {
    AboutInfo info;
    const char* host;
    const char* channels;
    const char* delay;
    const char* rate;
  } cases[] = {
      {Info("", 2, 2, 0, 48000.0), "Host: Unknown", "Channels: 2-2 (6-6)",
       "Plugin delay: 0 smp (0.0 ms)", "Sample Rate: 48000.00 Hz"},
      {Info("Unknown", 1, 1, 441, 44100.0), "Host: Unknown", "Channels: 1-1 (6-6)",
       "Plugin delay: 441 smp (10.0 ms)", "Sample Rate: 44100.00 Hz"},
      {Info("UAD Luna Win", 6, 6, 2048, 96000.0), "Host: UAD Luna Win", "Channels: 6-6 (6-6)",
       "Plugin delay: 2048 smp (21.3 ms)", "Sample Rate: 96000.00 Hz"},
      {Info("Ardour", 5, 5, 100, 22050.5), "Host: Ardour", "Channels: 5-5 (6-6)",
       "Plugin delay: 100 smp (4.5 ms)", "Sample Rate: 22050.50 Hz"},
      // Before the host has set a rate the delay cannot be timed.
      {Info("Ardour", 0, 0, 441, 0.0), "Host: Ardour", "Channels: 0-0 (6-6)",
       "Plugin delay: 441 smp (0.0 ms)", "Sample Rate: 0.00 Hz"},
  };
  for (const auto& c : cases) {
    const auto lines = Lines(BuildInfoText(c.info));
    ASSERT_EQ(lines.size(), 20u);
    EXPECT_EQ(lines[7], c.host);
    EXPECT_EQ(lines[8], c.channels);
    EXPECT_EQ(lines[9], c.delay);
    EXPECT_EQ(lines[10], c.rate);
  }
}

// The same input must give the same text, and a change to one field (the block size) must change
// it.
TEST(AboutText, RepeatableAndUnaffectedByTheLocale) {
  const AboutInfo info = Info("Reaper", 2, 2, 441, 48000.0);
  const std::string first = BuildInfoText(info);
  EXPECT_EQ(BuildInfoText(info), first);
  AboutInfo changed = info;
  changed.blockSize = 1024;
  EXPECT_NE(BuildInfoText(changed), first);

  // A host running with a comma decimal locale still gets points.
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") || std::setlocale(LC_ALL, "fr_FR.UTF-8")) {
    // Must match the text built under the starting locale, so values such as 48000.00 keep their
    // point.
    EXPECT_EQ(BuildInfoText(info), first);
    std::setlocale(LC_ALL, "C");
  }
}

}  // namespace
