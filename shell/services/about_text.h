#pragma once
// The about text: the plug-in's identity, its build, its format, the host and
// the current audio settings, twenty lines each ended by "\n". Built anew from
// the values passed in on every request; shown by the caller in a message box
// captioned kAboutCaption. Pure function; any thread.

#include <string>

#include "product_settings.h"

inline constexpr char kAboutCaption[] = "About";

struct AboutInfo {
  std::string manufacturer = ProductSettings::kManufacturer;
  std::string pluginName = ProductSettings::kPluginName;
  std::string version = ProductSettings::kVersionText;
  std::string buildDate;          // "Mmm dd yyyy"; empty: this module's build date
  std::string buildTime;          // "hh:mm:ss"; empty: this module's build time
  std::string formatName = "VST3";
  std::string archName = "x86-64";
  std::string hostDisplayName;    // empty shows "Unknown"
  int inputsConnected = 0;        // channels connected now, per direction
  int outputsConnected = 0;
  int maxInputs = 0;              // the plug-in's largest channel counts
  int maxOutputs = 0;
  int latencySamples = 0;         // latency reported to the host, samples
  double sampleRate = 0.0;        // Hz; not positive shows the latency as 0.0 ms
  int blockSize = 0;              // samples, as the host set up processing
};

// Build date and time of this module, as the about text shows them.
const char* ModuleBuildDate();
const char* ModuleBuildTime();

std::string BuildInfoText(const AboutInfo& info);
