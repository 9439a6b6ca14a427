/*
 * Publishes the module's class factory. GetPluginFactory builds one CPluginFactory under
 * gFactoryMutex and registers the audio effect class and the compatibility class. Until the
 * factory's final release runs ClearFactory, later calls return the same factory with an extra
 * reference. The effect class creates plug-ins through MakePlug and turns any exception into a
 * null result. The compatibility class writes a JSON text that pairs the processor identifier with
 * the one derived from the VST2 plug code and class name.
 */
#include "factory.h"

#include <cstdio>
#include <cstring>
#include <exception>

#include "plugin_factory.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "services/product_settings.h"

using namespace Steinberg;

namespace {

// Fixed for good: hosts store these identifiers in projects.
constexpr uint32 kProcessorWord1 = 0x5A3C91E7;
constexpr uint32 kProcessorWord2 = 0x4B0D62F8;
constexpr uint32 kCompatibilityWord1 = 0x71E4A2C9;
constexpr uint32 kCompatibilityWord2 = 0x3F86D05B;
// kMfrCode and kPlugCode are the last two words of both class identifiers. kPlugCode also feeds
// the VST2 identifier, so changing either value changes every identifier.
constexpr uint32 kMfrCode = FourCC("ORVN");
constexpr uint32 kPlugCode = FourCC("OV51");

constexpr char kVendor[] = "Orvalen";
constexpr char kEmail[] = "mailto:support@orvalen.invalid";
// The class name appears in both class descriptions and in the VST2 identifier derivation, so
// renaming it changes the old identifier named in the compatibility text.
constexpr char kClassName[] = "Quelmar5";
constexpr char kSubCategories[] = "Fx|Analyzer";
constexpr char kVersion[] = "5.3.7";
constexpr char kSDKVersion[] = "VST 3.7.11";

// Shares its last two words with GetProcessorFUID and differs only in the first two.
FUID CompatibilityFUID() { return FUID(kCompatibilityWord1, kCompatibilityWord2, kMfrCode, kPlugCode); }

// Both classes share the same name, version, subcategories and simple-mode flag. Each allows many
// instances, and the class vendor field is left empty.
PClassInfo2 MakeClassInfo(const FUID& fuid, const char* category) {
  TUID cid;
  fuid.toTUID(cid);
  return PClassInfo2(cid, PClassInfo::kManyInstances, category, kClassName, Vst::kSimpleModeSupported,
                     kSubCategories, "", kVersion, kSDKVersion);
}

// The function-local static is built on the first call, thread-safely, and lives until the module
// unloads, so the pointer handed to registerClass stays valid for the factory's whole life.
const PClassInfo2& ProcessorClassInfo() {
  static const PClassInfo2 info = MakeClassInfo(GetProcessorFUID(), kVstAudioEffectClass);
  return info;
}

const PClassInfo2& CompatibilityClassInfo() {
  static const PClassInfo2 info = MakeClassInfo(CompatibilityFUID(), kPluginCompatibilityClass);
  return info;
}

// Catches every exception, because none may leave through the host's create call. A null plug or a
// throwing constructor both give nullptr.
FUnknown* createInstance(void*) {
  try {
    IPlugVST3* plug = MakePlug(InstanceInfo());
    return plug ? plug->GetVST3Object() : nullptr;
  } catch (...) {
    // A failed construction reaches the host as a failed create call.
    return nullptr;
  }
}

// Tells hosts that this plug-in replaces the VST2 build with the same code.
class IPlugVST3_Compatibility final : public IPluginCompatibility {
 public:
  virtual ~IPlugVST3_Compatibility() = default;
  // Returns null when allocation fails. The count starts at 1, so the caller receives the object
  // already holding its one reference.
  static FUnknown* createInstance(void*) {
    return static_cast<IPluginCompatibility*>(new (std::nothrow) IPlugVST3_Compatibility);
  }

  // Answers only for IPluginCompatibility and FUnknown. Both hand out the same pointer after
  // addRef, and every other identifier clears *obj.
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
    if (!obj) return kInvalidArgument;
    if (FUnknownPrivate::iidEqual(iid, IPluginCompatibility::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid)) {
      addRef();
      *obj = static_cast<IPluginCompatibility*>(this);
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  uint32 PLUGIN_API addRef() override { return ++mRefCount; }
  uint32 PLUGIN_API release() override {
    // Uses the value returned by the atomic decrement rather than re-reading mRefCount, so exactly
    // one releasing thread sees 0 and deletes.
    const uint32 left = --mRefCount;
    if (left == 0) delete this;
    return left;
  }

  static const char* getFClassID() { return "IPlugVST3_Compatibility"; }
  const char* isA() const { return getFClassID(); }
  // A null name is rejected before strcmp, which must not receive null.
  bool isTypeOf(const char* name, bool askBaseClass = true) const {
    if (!name) return false;
    return std::strcmp(name, getFClassID()) == 0 || (askBaseClass && std::strcmp(name, "FObject") == 0);
  }

  // Builds the text afresh on each call and returns the stream's result for a single write of the
  // whole text.
  tresult PLUGIN_API getCompatibilityJSON(IBStream* stream) override {
    if (!stream) return kInvalidArgument;
    std::string text = GetCompatibilityJSON();
    return stream->write(text.data(), static_cast<int32>(text.size()), nullptr);
  }

 private:
  std::atomic<uint32> mRefCount{1};
};

std::mutex gFactoryMutex;
CPluginFactory* gFactory = nullptr;  // guarded by gFactoryMutex

void ClearFactory(CPluginFactory* factory) {
  // Called from the factory's last release: forget it so the next
  // GetPluginFactory builds a new one.
  std::lock_guard<std::mutex> lock(gFactoryMutex);
  // Clears only when the releasing factory is still the cached one, so a newer factory is never
  // forgotten.
  if (gFactory == factory) gFactory = nullptr;
}

}  // namespace

std::recursive_mutex& InstanceCreationMutex() {
  // Created on first use (thread-safe), destroyed when the module unloads
  // or the process exits.
  static std::recursive_mutex mutex;
  return mutex;
}

// Rebuilt from the same four constants on each call, so every call yields an equal identifier.
FUID GetProcessorFUID() { return FUID(kProcessorWord1, kProcessorWord2, kMfrCode, kPlugCode); }

FUID GetVST2CompatibleFUID() {
  FUID fuid;
  // The false argument selects the processor identifier rather than the controller identifier.
  convertVST2UID_To_FUID(fuid, static_cast<int32>(kPlugCode), kClassName, false);
  return fuid;
}

std::string GetCompatibilityJSON() {
  // Each buffer holds 32 hexadecimal characters plus the terminating zero that FUID::toString
  // writes.
  char newId[33] = {}, oldId[33] = {};
  GetProcessorFUID().toString(newId);
  GetVST2CompatibleFUID().toString(oldId);
  char text[1024];
  const int n = std::snprintf(text, sizeof text, "[{\"New\": \"%s\", \"Old\" : [\"%s\", ] , }]", newId, oldId);
  // A negative snprintf result (an encoding error) gives an empty string instead of a bad length.
  return std::string(text, n > 0 ? static_cast<size_t>(n) : 0u);
}

extern "C" {

// The first call creates the factory, registers the processor class before the compatibility
// class, and caches it. Later calls add a reference to the cached factory. Every successful call
// returns one reference owned by the caller; allocation failure returns null and caches nothing.
__attribute__((visibility("default"))) IPluginFactory* PLUGIN_API GetPluginFactory() {
  std::lock_guard<std::mutex> lock(gFactoryMutex);
  if (gFactory) {
    gFactory->addRef();
    return gFactory;
  }
  PFactoryInfo info(kVendor, ProductSettings::kWebAddress, kEmail, PFactoryInfo::kUnicode);
  auto* factory = new (std::nothrow) CPluginFactory(info);
  if (!factory) return nullptr;
  factory->SetOnFinalRelease(ClearFactory);
  factory->registerClass(&ProcessorClassInfo(), createInstance);
  factory->registerClass(&CompatibilityClassInfo(), IPlugVST3_Compatibility::createInstance);
  gFactory = factory;
  return factory;
}

// Neither module hook does any work; both report success.
__attribute__((visibility("default"))) bool ModuleEntry(void*) { return true; }

__attribute__((visibility("default"))) bool ModuleExit() { return true; }

}  // extern "C"
