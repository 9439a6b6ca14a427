/*
 * Implements the module's class factory. Classes are registered with a create function and
 * context; the host enumerates them through the getClassInfo variants and builds instances through
 * createInstance. createInstance matches the class id, calls the create function and queries the
 * requested interface. The factory's own lifetime follows its atomic reference count, and an
 * optional callback runs just before it deletes itself.
 */
#include "plugin_factory.h"

#include <cstdio>
#include <cstring>
#include <new>


namespace Steinberg {

DEF_CLASS_IID(IPluginCompatibility)

void convertVST2UID_To_FUID(FUID& newOne, int32 vst2UID, const char* pluginName, bool forControllerUID) {
  // The prefix fills the first six hex digits and vst2UID the next eight, so the name bytes start
  // at offset 14.
  const int32 vstfxid = forControllerUID ? (('V' << 16) | ('S' << 8) | 'E') : (('V' << 16) | ('S' << 8) | 'T');
  char uidString[33];
  std::snprintf(uidString, sizeof uidString, "%06X%08X", static_cast<unsigned>(vstfxid),
                static_cast<unsigned>(vst2UID));
  const size_t len = pluginName ? std::strlen(pluginName) : 0;
  // Nine name bytes at two digits each end at offset 32, leaving room for the terminator in the
  // 33-byte buffer; a name "Ab" gives its two bytes, then seven "00" pairs.
  for (size_t i = 0; i < 9; ++i) {
    const unsigned c = i < len ? static_cast<uint8>(pluginName[i]) : 0u;
    std::snprintf(uidString + 14 + 2 * i, 3, "%02X", c);
  }
  newOne.fromString(uidString);
}

CPluginFactory::CPluginFactory(const PFactoryInfo& info) : mInfo(info) {}

CPluginFactory::~CPluginFactory() = default;

bool CPluginFactory::registerClass(const PClassInfo2* info, CreateFunc createFunc, void* context) {
  if (!info || !createFunc) return false;
  mClasses.push_back({*info, createFunc, context});
  return true;
}

bool CPluginFactory::isClassRegistered(const FUID& cid) const {
  for (const auto& e : mClasses)
    if (FUnknownPrivate::iidEqual(e.info.cid, cid.toTUID())) return true;
  return false;
}

tresult PLUGIN_API CPluginFactory::queryInterface(const TUID iid, void** obj) {
  if (!obj) return kInvalidArgument;
  // Every accepted interface id yields the same IPluginFactory3 pointer, which also serves as each
  // of its base interfaces.
  if (FUnknownPrivate::iidEqual(iid, IPluginFactory3::iid) || FUnknownPrivate::iidEqual(iid, IPluginFactory2::iid) ||
      FUnknownPrivate::iidEqual(iid, IPluginFactory::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid)) {
    *obj = static_cast<IPluginFactory3*>(this);
    addRef();
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

uint32 PLUGIN_API CPluginFactory::addRef() { return ++mRefCount; }

uint32 PLUGIN_API CPluginFactory::release() {
  const uint32 left = --mRefCount;
  if (left == 0) {
    // The callback runs before deletion so the module can drop its pointer to this factory.
    if (mOnFinalRelease) mOnFinalRelease(this);
    delete this;
  }
  return left;
}

tresult PLUGIN_API CPluginFactory::getFactoryInfo(PFactoryInfo* info) {
  if (!info) return kInvalidArgument;
  *info = mInfo;
  return kResultOk;
}

int32 PLUGIN_API CPluginFactory::countClasses() { return static_cast<int32>(mClasses.size()); }

tresult PLUGIN_API CPluginFactory::getClassInfo(int32 index, PClassInfo* info) {
  if (!info || index < 0 || index >= countClasses()) return kInvalidArgument;
  // The output is reset to a default PClassInfo before the four fields are copied from the stored
  // PClassInfo2.
  const PClassInfo2& c = mClasses[index].info;
  *info = PClassInfo();
  std::memcpy(info->cid, c.cid, sizeof(TUID));
  info->cardinality = c.cardinality;
  std::memcpy(info->category, c.category, sizeof info->category);
  std::memcpy(info->name, c.name, sizeof info->name);
  return kResultOk;
}

tresult PLUGIN_API CPluginFactory::getClassInfo2(int32 index, PClassInfo2* info) {
  if (!info || index < 0 || index >= countClasses()) return kInvalidArgument;
  *info = mClasses[index].info;
  return kResultOk;
}

tresult PLUGIN_API CPluginFactory::getClassInfoUnicode(int32 index, PClassInfoW* info) {
  if (!info || index < 0 || index >= countClasses()) return kInvalidArgument;
  info->fromAscii(mClasses[index].info);
  return kResultOk;
}

tresult PLUGIN_API CPluginFactory::createInstance(FIDString cid, FIDString iid, void** obj) {
  // When obj is given it is nulled before anything else, so every later failure leaves it null.
  if (!obj) return kInvalidArgument;
  *obj = nullptr;
  if (!cid || !iid) return kInvalidArgument;
  for (const auto& e : mClasses) {
    if (!FUnknownPrivate::iidEqual(e.info.cid, cid)) continue;
    FUnknown* instance = e.create(e.context);
    if (!instance) return kOutOfMemory;
    const tresult r = instance->queryInterface(iid, obj);
    // With one creation reference and a failed query, this release leaves the instance
    // unreferenced; any query failure is reported as kNoInterface.
    instance->release();  // the creation reference; the query holds its own
    if (r != kResultOk) *obj = nullptr;
    return r == kResultOk ? kResultOk : kNoInterface;
  }
  return kNoInterface;
}

// The host context is accepted and not stored.
tresult PLUGIN_API CPluginFactory::setHostContext(FUnknown*) { return kResultOk; }

}  // namespace Steinberg
