/*
 * Assembles the about text as one string, appending each labelled line through Line and separating
 * the identity and build block, the format and audio-settings block, and the fixed legal and
 * trademark lines with blank lines. An empty build date or time falls back to this module's
 * compile-time __DATE__ and __TIME__. Numbers with decimals go through Fixed, so the text does not
 * depend on the process locale.
 */
#include "about_text.h"

#include <charconv>
#include <cmath>

namespace {

// Processor family, drawing and window system of this build.
constexpr char kBuildTraits[] = "(X86_64, SOFTWARE, X11)";

// Locale-independent fixed-point text: a host running with a comma locale
// must not change the about text.
std::string Fixed(double value, int decimals) {
  // If to_chars runs out of room, r.ec reports it and the text becomes "0" instead of a truncated
  // number.
  char buffer[64];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, value,
                               std::chars_format::fixed, decimals);
  return r.ec == std::errc() ? std::string(buffer, r.ptr) : std::string("0");
}

void Line(std::string& text, const char* label, const std::string& value) {
  text.append(label).append(value).append("\n");
}

}  // namespace

const char* ModuleBuildDate() { return __DATE__; }
const char* ModuleBuildTime() { return __TIME__; }

std::string BuildInfoText(const AboutInfo& info) {
  // Samples times 1000 over samples per second gives milliseconds: 480 samples at 48000 Hz is 10.0
  // ms. A zero, negative, infinite or NaN rate would give a meaningless quotient, so it shows 0.0
  // ms.
  const double latencyMs =
      info.sampleRate > 0.0 && std::isfinite(info.sampleRate)
          ? info.latencySamples * 1000.0 / info.sampleRate
          : 0.0;
  const auto num = [](int v) { return std::to_string(v); };

  std::string text;
  Line(text, "Manufacturer: ", info.manufacturer);
  Line(text, "Plugin name: ", info.pluginName);
  Line(text, "Version: ", info.version);
  Line(text, "Build date: ", info.buildDate.empty() ? ModuleBuildDate() : info.buildDate);
  Line(text, "Build time: ", info.buildTime.empty() ? ModuleBuildTime() : info.buildTime);
  text.append("\n");
  Line(text, "Format: ", info.formatName + " " + info.archName + " " + kBuildTraits);
  Line(text, "Host: ", info.hostDisplayName.empty() ? "Unknown" : info.hostDisplayName);
  // Connected inputs-outputs, then the maxima in brackets: 2 in, 2 out with room for 8 each reads
  // "2-2 (8-8)".
  Line(text, "Channels: ", num(info.inputsConnected) + "-" + num(info.outputsConnected) +
                               " (" + num(info.maxInputs) + "-" + num(info.maxOutputs) + ")");
  Line(text, "Plugin delay: ", num(info.latencySamples) + " smp (" + Fixed(latencyMs, 1) + " ms)");
  Line(text, "Sample Rate: ", Fixed(info.sampleRate, 2) + " Hz");
  Line(text, "Block Size: ", num(info.blockSize) + " smp");
  text.append("\n");
  text.append(ProductSettings::kLegalNotice).append("\n");
  text.append(ProductSettings::kWebAddress).append("\n");
  text.append("\n");
  text.append("Trademarks:\n");
  text.append("VST/VST3: Steinberg Media Technologies GmbH\n");
  text.append("AAX: Avid Technology Inc.\n");
  text.append("AU: Apple Inc.\n");
  return text;
}
