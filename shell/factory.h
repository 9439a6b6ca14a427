// The module's factory and instance creation.
//
// The host reaches the plug-in through the exported GetPluginFactory: a
// factory with the audio module class (creating a Quelmar5) and a
// compatibility class telling hosts which older plug-in identifier the audio
// class replaces. The class identifiers below are fixed for good: stored
// projects refer to them.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "iplug_vst3.h"

namespace Steinberg {
class FUID;
}

// Creates the plug-in object (defined with the plug-in class). Called only
// by the factory's create function; throws when construction fails.
IPlugVST3* MakePlug(const InstanceInfo& info);

// The process-wide, recursive instance-creation mutex: every plug-in
// constructor runs under it, so constructors never run in parallel.
std::recursive_mutex& InstanceCreationMutex();

// MakePlug's body: constructs a Plug under the creation mutex. When the
// constructor throws, `new` releases the memory, the lock is released and
// the exception propagates.
template <class Plug>
IPlugVST3* MakePlugLocked(const InstanceInfo& info) {
  std::lock_guard<std::recursive_mutex> lock(InstanceCreationMutex());
  return new Plug(info);
}

// Class identifiers: four 32-bit words, the last two "ORVN" and "OV51".
Steinberg::FUID GetProcessorFUID();
// The identifier a VST2 build with code "OV51" and name "Quelmar5" had.
Steinberg::FUID GetVST2CompatibleFUID();
// The compatibility document: 96 bytes, no terminating zero.
std::string GetCompatibilityJSON();
