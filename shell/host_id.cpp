/*
 * Maps a host application name to an EHost by lower-casing it and searching it for each key of
 * kHostKeys in turn. Maps an EHost back to a display name through a table indexed by the enum
 * value.
 */
#include "host_id.h"

#include <cstring>

// Order matters: keys are substrings, so a short early key wins over a
// longer later one. "vst live" must come before "live", "wavelab elements"
// before "wavelab", "kv_elementfx" before "element", and the very generic
// "standalone" and "www" come last.
const HostKey kHostKeys[] = {
    {"vst live", kHostVSTLive},
    {"reaper", kHostReaper},
    {"protools", kHostProTools},
    {"cubase", kHostCubase},
    {"nuendo", kHostNuendo},
    {"cakewalk", kHostCakewalk},
    {"vegas", kHostVegas},
    {"fruity", kHostFLStudio},
    {"samplitude", kHostSamplitude},
    {"live", kHostAbletonLive},
    {"tracktion", kHostTracktion},
    {"ntracks", kHostNTrackStudio},
    {"melodyne", kHostMelodyne},
    {"vstmanlib", kHostVSTScanner},
    {"aulab", kHostAulab},
    {"forte", kHostForte},
    {"chainer", kHostChainer},
    {"audition", kHostAudition},
    {"orion", kHostOrion},
    {"bias", kHostBias},
    {"sawstudio", kHostSawStudio},
    {"logic", kHostLogicPro},
    {"garageband", kHostGarageband},
    {"digital", kHostDigitalPerformer},
    {"audiomulch", kHostAudioMulch},
    {"presonus", kHostStudioOne},
    {"vst3plugintesthost", kHostVST3TestHost},
    {"ardour", kHostArdour},
    {"renoise", kHostRenoise},
    {"openmpt", kHostOpenMPT},
    {"wavelab elements", kHostWaveLabElements},
    {"wavelab", kHostWaveLab},
    {"twistedwave", kHostTwistedWave},
    {"bitwig studio", kHostBitwigStudio},
    {"reason", kHostReason},
    {"gwvst", kHostGoldWave},
    {"waveform", kHostWaveform},
    {"audacity", kHostAudacity},
    {"acoustica", kHostAcoustica},
    {"plugindoctor", kHostPluginDoctor},
    {"izotope rx", kHostIzotopeRX},
    {"savihost", kHostSaviHost},
    {"blue cat's vst host", kHostBlueCatVSTHost},
    {"blue cat's vst3 host", kHostBlueCatVST3Host},
    {"sadie", kHostSadie},
    {"spectralayers", kHostSpectraLayers},
    {"vsthost", kHostVSTHost},
    {"vst plugin analyser", kHostVSTPluginAnalyser},
    {"wavosaur", kHostWavosaur},
    {"mixbus32c", kHostMixbus32C},
    {"kv_elementfx", kHostElement},
    {"element", kHostElement},
    {"juce vst host", kHostJuceVSTHost},
    {"komplete kontrol", kHostKompleteKontrol},
    {"vst3shell", kHostVST3Shell},
    {"com.uaudio.luna", kHostLuna},
    {"audiogridderserver", kHostAudioGridderServer},
    {"equalizer apo", kHostEqualizerAPO},
    {"architect", kHostArchitect},
    {"izotope vst3 host", kHostIzotopeVST3Host},
    {"cantabile 3", kHostCantabile3},
    {"plugin buddy", kHostPluginBuddy},
    {"finalcut", kHostFinalCut},
    {"dream ii", kHostDaVinciResolve},
    {"metaplugin", kHostMetaPlugin},
    {"standalone", kHostStandalone},
    {"www", kHostWWW},
};
// The element count comes from the array itself, so adding or removing a key needs no other edit.
const int kNumHostKeys = static_cast<int>(sizeof(kHostKeys) / sizeof(kHostKeys[0]));

EHost LookUpHost(const char* name) {
  char lower[256];
  size_t n = 0;
  if (name) {
    // Copies at most 255 bytes, so a key that begins or ends past byte 255 of a longer name is
    // never found.
    for (; n < sizeof(lower) - 1 && name[n] != '\0'; ++n) {
      const unsigned char c = static_cast<unsigned char>(name[n]);
      // ASCII only: the host's locale must not change which host matches.
      lower[n] = static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    }
  }
  // Terminates even when name is null or empty. The search then runs on an empty string, no key
  // matches, and the result is kHostUnknown.
  lower[n] = '\0';
  // Example: "Ableton Live 11" becomes "ableton live 11". "vst live" and the eight keys after it
  // are not substrings, so "live" matches first and the result is kHostAbletonLive.
  for (int i = 0; i < kNumHostKeys; ++i)
    if (std::strstr(lower, kHostKeys[i].key)) return kHostKeys[i].host;
  return kHostUnknown;
}

// The names follow enum order, not key order. For example, "Standalone" sits at 24 even though its
// key is tested near the end, and "UAD Luna Win" at 66 is reachable only by passing kHostLunaWin
// directly.
const char* HostDisplayName(int host) {
  // Indexed by identifier; entry 0 doubles as the text for anything unknown.
  static const char* const kNames[] = {
      "Unknown",           "Reaper",           "Protools",          "Cubase",
      "Nuendo",            "Cakewalk",         "Vegas",             "FL Studio",
      "Samplitude",        "Ableton Live",     "Tracktion",         "n-Track Studio",
      "Melodyne",          "Vst-Scanner",      "Aulab",             "Forte",
      "Chainer",           "Audition",         "Orion",             "Bias",
      "Sawstudio",         "Logic Pro",        "Garageband",        "Digital Performer",
      "Standalone",        "Audiomulch",       "Studio One",        "Vst3 Test Host",
      "Ardour",            "Renoise",          "OpenMPT",           "Wavelab",
      "Wavelab Elements",  "TwistedWave",      "Bitwig Studio",     "WWW",
      "Reason",            "GoldWave",         "Waveform",          "Audacity",
      "Acoustica",         "Plugindoctor",     "Izotope RX",        "Savihost",
      "Blue Cat's VST Host", "Blue Cat's VST3 Host", "Sadie",       "SpectraLayers",
      "VSTHost",           "VST Plugin Analyser", "Wavosaur",       "Mixbus32C",
      "Kushview Element",  "Juce VST Host",    "NI Komplete Kontrol", "VST3Shell",
      "Luna",              "AudioGridderServer", "VST Live",        "Equalizer APO",
      "Architect",         "Izotope VST3 Host", "Cantabile 3",      "Plugin Buddy",
      "FinalCut",          "DaVinci Resolve",  "UAD Luna Win",      "DDMF MetaPlugin",
  };
  // Ties the table length to the last enum value, so adding an enum value without a name, or a
  // name without a value, fails to compile.
  static_assert(sizeof(kNames) / sizeof(kNames[0]) == kHostMetaPlugin + 1);
  // Rejects 0, kHostUninit and every other value outside 1..67 before indexing, and all of them
  // share entry 0.
  if (host < kHostReaper || host > kHostMetaPlugin) return kNames[0];
  return kNames[host];
}

// Copies the static text into the caller's string, replacing its contents.
void GetHostDisplayName(int host, std::string& out) { out = HostDisplayName(host); }
