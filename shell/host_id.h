// Host identification: maps the host application's name to an EHost value
// once, when the host initialises the plug-in, and back to a readable name.
//
// Both functions are pure and thread-safe (no shared state); the platform
// calls LookUpHost on the thread that initialises the plug-in.
#pragma once

#include <string>

enum EHost : int {
  kHostUninit = -1,  // not identified yet (the platform's initial mHost)
  kHostUnknown = 0,  // identified, but no key matched
  kHostReaper = 1,
  kHostProTools = 2,
  kHostCubase = 3,
  kHostNuendo = 4,
  kHostCakewalk = 5,
  kHostVegas = 6,
  kHostFLStudio = 7,
  kHostSamplitude = 8,
  kHostAbletonLive = 9,
  kHostTracktion = 10,
  kHostNTrackStudio = 11,
  kHostMelodyne = 12,
  kHostVSTScanner = 13,
  kHostAulab = 14,
  kHostForte = 15,
  kHostChainer = 16,
  kHostAudition = 17,
  kHostOrion = 18,
  kHostBias = 19,
  kHostSawStudio = 20,
  kHostLogicPro = 21,
  kHostGarageband = 22,
  kHostDigitalPerformer = 23,
  kHostStandalone = 24,
  kHostAudioMulch = 25,
  kHostStudioOne = 26,
  kHostVST3TestHost = 27,
  kHostArdour = 28,
  kHostRenoise = 29,
  kHostOpenMPT = 30,
  kHostWaveLab = 31,
  kHostWaveLabElements = 32,
  kHostTwistedWave = 33,
  kHostBitwigStudio = 34,
  kHostWWW = 35,
  kHostReason = 36,
  kHostGoldWave = 37,
  kHostWaveform = 38,
  kHostAudacity = 39,
  kHostAcoustica = 40,
  kHostPluginDoctor = 41,
  kHostIzotopeRX = 42,
  kHostSaviHost = 43,
  kHostBlueCatVSTHost = 44,
  kHostBlueCatVST3Host = 45,
  kHostSadie = 46,
  kHostSpectraLayers = 47,
  kHostVSTHost = 48,
  kHostVSTPluginAnalyser = 49,
  kHostWavosaur = 50,
  kHostMixbus32C = 51,
  kHostElement = 52,
  kHostJuceVSTHost = 53,
  kHostKompleteKontrol = 54,
  kHostVST3Shell = 55,
  kHostLuna = 56,
  kHostAudioGridderServer = 57,
  kHostVSTLive = 58,
  kHostEqualizerAPO = 59,
  kHostArchitect = 60,
  kHostIzotopeVST3Host = 61,
  kHostCantabile3 = 62,
  kHostPluginBuddy = 63,
  kHostFinalCut = 64,
  kHostDaVinciResolve = 65,
  kHostLunaWin = 66,  // has a display name but no key: never looked up
  kHostMetaPlugin = 67,
};

// One entry of the lookup table: a lower-case key searched as a substring.
struct HostKey {
  const char* key;
  EHost host;
};

// The keys in the order LookUpHost tests them (67 entries; kHostElement has
// two). Exposed so the order can be checked as a whole.
extern const HostKey kHostKeys[];
extern const int kNumHostKeys;

// Lower-cases at most the first 255 bytes of `name` (a zero-terminated byte
// string; null counts as empty) and returns the host of the first key found
// in it, or kHostUnknown. Never returns kHostUninit or kHostLunaWin.
EHost LookUpHost(const char* name);

// Display name of an identifier: "Unknown" for kHostUninit, kHostUnknown and
// any value outside 1..67. The returned text is static.
const char* HostDisplayName(int host);

// Sets `out` to the display name of `host` (the plug-in's mHost).
void GetHostDisplayName(int host, std::string& out);
