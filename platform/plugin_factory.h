// The module's class factory on the VST3 factory interfaces, the plug-in
// compatibility interface, and the identifier a VST2 plug-in was given.
//
// Threads: registration happens once, while the factory is being created
// (the module's GetPluginFactory serialises that); the query and create
// calls may then come from any host thread.
#pragma once

#include <atomic>
#include <vector>

#include "pluginterfaces/base/funknown.h"
#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/base/ipluginbase.h"

namespace Steinberg {

// Lets a plug-in tell hosts which older plug-in identifiers it replaces.
class IPluginCompatibility : public FUnknown {
 public:
  // Writes the compatibility document (JSON text) to the stream.
  virtual tresult PLUGIN_API getCompatibilityJSON(IBStream* stream) = 0;
  static const FUID iid;
};
DECLARE_CLASS_IID(IPluginCompatibility, 0x4AFD4B6A, 0x35D7C240, 0xA5C31414, 0xFB7D15E6)

// Class category of compatibility classes.
inline constexpr char kPluginCompatibilityClass[] = "Plugin Compatibility Class";

// The identifier the VST3 SDK assigns to a VST2 plug-in with the four-
// character code vst2UID and the effect name pluginName: "VST" (or "VSE"
// for the controller) as six hex digits, the code as eight, then the first
// nine bytes of the name (zero-padded) as two hex digits each.
void convertVST2UID_To_FUID(FUID& newOne, int32 vst2UID, const char* pluginName, bool forControllerUID = false);

// A factory of registered classes. Reference counted; created with one
// reference. The module keeps a pointer to its single factory and clears it
// when the last reference goes (see SetOnFinalRelease).
class CPluginFactory : public IPluginFactory3 {
 public:
  // Creates a new object with one reference; returns null on failure.
  using CreateFunc = FUnknown* (*)(void* context);

  explicit CPluginFactory(const PFactoryInfo& info);
  virtual ~CPluginFactory();

  // Adds a class; false when createFunc is missing or the info is null.
  bool registerClass(const PClassInfo2* info, CreateFunc createFunc, void* context = nullptr);
  bool isClassRegistered(const FUID& cid) const;
  // Called (with this factory) just before the factory deletes itself.
  void SetOnFinalRelease(void (*callback)(CPluginFactory*)) { mOnFinalRelease = callback; }

  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
  uint32 PLUGIN_API addRef() override;
  uint32 PLUGIN_API release() override;

  tresult PLUGIN_API getFactoryInfo(PFactoryInfo* info) override;
  int32 PLUGIN_API countClasses() override;
  tresult PLUGIN_API getClassInfo(int32 index, PClassInfo* info) override;
  tresult PLUGIN_API createInstance(FIDString cid, FIDString iid, void** obj) override;
  tresult PLUGIN_API getClassInfo2(int32 index, PClassInfo2* info) override;
  tresult PLUGIN_API getClassInfoUnicode(int32 index, PClassInfoW* info) override;
  tresult PLUGIN_API setHostContext(FUnknown* context) override;

 private:
  struct Entry {
    PClassInfo2 info;
    CreateFunc create;
    void* context;
  };
  std::atomic<uint32> mRefCount{1};
  PFactoryInfo mInfo;
  std::vector<Entry> mClasses;
  void (*mOnFinalRelease)(CPluginFactory*) = nullptr;
};

}  // namespace Steinberg
