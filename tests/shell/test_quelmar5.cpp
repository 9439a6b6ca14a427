// The plug-in object: configuration, construction state, host
// identification, latency reports and release.
#include "quelmar5.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <string>

#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "temp_home.h"
#include "vst3_strings.h"

using namespace Steinberg;

namespace {

// The object a host gets from the factory, released like a host does.
class Instance {
 public:
  // mPlug is declared before mObject, so it is initialised first and GetVST3Object can be called
  // on it in the same initialiser list.
  Instance() : mPlug(static_cast<Quelmar5*>(MakePlug(InstanceInfo()))), mObject(mPlug->GetVST3Object()) {}
  // Releasing the VST3 object is the only teardown the test does, as a host would; mPlug itself is
  // never deleted here.
  ~Instance() { mObject->release(); }
  Quelmar5& operator*() { return *mPlug; }
  Quelmar5* operator->() { return mPlug; }
  FUnknown* Object() { return mObject; }

 private:
  Quelmar5* mPlug;
  FUnknown* mObject;
};

// A host context that only names the host application.
class NamedHost : public Vst::IHostApplication {
 public:
  // The name is copied, so the caller's string need not outlive the host object.
  explicit NamedHost(const char* name) : mName(name) {}
  // ToUtf16 widens each byte as is and stops after 127 characters, so only plain ASCII names
  // arrive intact.
  tresult PLUGIN_API getName(Vst::String128 name) override {
    ToUtf16(mName, name);
    return kResultOk;
  }
  tresult PLUGIN_API createInstance(TUID, TUID, void**) override { return kNotImplemented; }
  // Only IHostApplication and FUnknown are offered; any other query gets a null pointer and
  // kNoInterface.
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
    if (FUnknownPrivate::iidEqual(iid, IHostApplication::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid)) {
      *obj = this;
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  // The host lives on the test's stack, so counting is a no-op: whatever the plug-in releases, the
  // object is never deleted.
  uint32 PLUGIN_API addRef() override { return 1; }
  uint32 PLUGIN_API release() override { return 1; }

 private:
  std::string mName;
};

// c stays null if the query fails; on success the caller holds a reference, which the tests drop
// with release.
Vst::IComponent* ComponentOf(Instance& plug) {
  Vst::IComponent* c = nullptr;
  plug.Object()->queryInterface(Vst::IComponent::iid, reinterpret_cast<void**>(&c));
  return c;
}

bool IsPrivateFolder(const std::string& path) {
  struct stat st;
  // All three must hold: stat succeeds, the path is a directory, and its permission bits are
  // exactly 0700, so 0755 fails.
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & 0777) == 0700;
}

}  // namespace

using PlugObject = TempHome;

TEST_F(PlugObject, Configuration) {
  Instance plug;
  EXPECT_STREQ(plug->GetPluginName(), "Quelmar5");
  EXPECT_STREQ(plug->GetProductName(), "Quelmar5");
  EXPECT_STREQ(plug->GetMfrName(), "Orvalen");
  // The version packs three parts into bytes: 5 from bit 16 up, 3 in bits 8 to 15 and 7 in the low
  // byte, 328455 in all.
  EXPECT_EQ(plug->GetPluginVersion(), 5 * 65536 + 3 * 256 + 7);
  EXPECT_EQ(plug->GetUniqueID(), 0x4F563531u);  // "OV51"
  EXPECT_EQ(plug->GetMfrID(), 0x4F52564Eu);     // "ORVN"
  EXPECT_STREQ(plug->GetBundleID(), "com.Orvalen.vst3.Quelmar5");
  EXPECT_STREQ(plug->GetAppGroupID(), "group.com.Orvalen.Quelmar5");
  EXPECT_TRUE(plug->DoesStateChunks());
  EXPECT_EQ(plug->NParams(), 57);
  EXPECT_EQ(plug->NPresets(), 1);
  EXPECT_EQ(plug->GetLatency(), 0);
  const std::vector<std::pair<int, int>> io = {{1, 1}, {2, 2}, {4, 4}, {5, 5}, {6, 6}};
  EXPECT_EQ(plug->LegalIO(), io);
  const Config& c = plug->GetConfig();
  EXPECT_TRUE(c.plugHasUI);
  EXPECT_FALSE(c.plugHostResize || c.plugDoesMidiIn || c.plugDoesMidiOut || c.plugDoesMPE);
  EXPECT_EQ(c.plugType, 0);
  // The limits below are a third of this size, rounded down, and three times it: 616 / 3 = 205.33
  // gives 205 and 616 * 3 = 1848; 352 gives 117 and 1056.
  EXPECT_EQ(std::make_pair(c.plugWidth, c.plugHeight), std::make_pair(616, 352));
  EXPECT_EQ(std::make_pair(c.plugMinWidth, c.plugMaxWidth), std::make_pair(205, 1848));
  EXPECT_EQ(std::make_pair(c.plugMinHeight, c.plugMaxHeight), std::make_pair(117, 1056));
}

TEST_F(PlugObject, FreshInstanceState) {
  Instance plug;
  // Every setting copy holds its parameter's default, and the parameters
  // start there.
  for (int i = 0; i < kNumParams; ++i) {
    // Output parameters have no setting copy and read NaN.
    if (IsOutputParam(i)) {
      EXPECT_TRUE(std::isnan(plug->SettingValue(i))) << i;
      continue;
    }
    EXPECT_EQ(plug->SettingValue(i), plug->GetParam(i)->GetDefault()) << plug->GetParam(i)->GetName();
    EXPECT_EQ(plug->GetParam(i)->Value(), plug->GetParam(i)->GetDefault()) << plug->GetParam(i)->GetName();
  }
  // An index past either end reads NaN instead of failing.
  EXPECT_TRUE(std::isnan(plug->SettingValue(kNumParams)));
  EXPECT_TRUE(std::isnan(plug->SettingValue(-1)));
  EXPECT_EQ(double(plug->mGUIScale), 1.0);
  EXPECT_EQ(plug->mFPS, 60.0);

  // Analyzers built for the platform's initial rate.
  EXPECT_EQ(plug->mSampleRate, plug->GetSampleRate());
  EXPECT_EQ(plug->mBlockSize, plug->GetBlockSize());
  ASSERT_TRUE(plug->mRMSAnalyzer && plug->mEBUAnalyzer && plug->mDIALAnalyzer);
  EXPECT_EQ(plug->mRMSAnalyzer->mSampleRate, plug->mSampleRate);
  EXPECT_EQ(plug->mRMSAnalyzer->mWindowMs, 600.0);
  EXPECT_EQ(plug->mRMSAnalyzer->mLevelOffset, 0.0);
  EXPECT_EQ(plug->mDIALAnalyzer->mSampleRate, plug->mSampleRate);
  // Periods count samples: at 48000 Hz the meters and output parameters are due every 2400
  // samples, 20 times a second, and the readouts every 4800.
  const int rate = static_cast<int>(plug->mSampleRate);
  EXPECT_EQ(plug->mMeterPeriod, rate / 20);
  EXPECT_EQ(plug->mReadoutPeriod, rate / 10);
  EXPECT_EQ(plug->mOutputParamPeriod, rate / 20);
  EXPECT_EQ(plug->mPluginLatency, 0);

  // No editor work pending, no editor.
  for (const std::atomic<bool>* flag :
       {&plug->mMetersDue, &plug->mReadoutsDue, &plug->mOutputParamsDue, &plug->mGUIScaleChanged,
        &plug->mTooltipsChanged, &plug->mShowInfoRequested, &plug->mUpdateCheckRequested, &plug->mEditorOpen,
        &plug->mControlsAttached})
    EXPECT_FALSE(flag->load());
  // The host stays unidentified until initialize is given a host context.
  EXPECT_EQ(plug->mHost, kHostUninit);

  // The data folders exist, private, under the temporary home.
  EXPECT_EQ(plug->DataPath(), mHome + "/.local/share/Quelmar5");
  EXPECT_EQ(plug->PresetPath(), mHome + "/.local/share/Quelmar5/VST3");
  EXPECT_TRUE(IsPrivateFolder(plug->PresetPath()));
}

TEST_F(PlugObject, HostIdentifiedByNameAtInitialisation) {
  const struct {
    const char* name;
    int host;
  } kCases[] = {{"Ardour", kHostArdour}, {"REAPER", kHostReaper}, {"Some Host", kHostUnknown}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Instance plug;
    Vst::IComponent* component = ComponentOf(plug);
    ASSERT_NE(component, nullptr);
    NamedHost host(c.name);
    // Identification happens here, from the name the host context reports; terminate and release
    // then undo it before the instance goes.
    ASSERT_EQ(component->initialize(&host), kResultOk);
    EXPECT_EQ(plug->mHost, c.host);
    component->terminate();
    component->release();
  }
}

TEST_F(PlugObject, LatencyReportsWaitForTheHostsIdentity) {
  Instance plug;
  // While mHost is kHostUninit the report is dropped, not held back.
  IExtPDCHandler::ReportLatency(*plug, 64);
  EXPECT_EQ(plug->GetLatency(), 0) << "reported before the host was identified";
  // Setting mHost directly makes the instance act as if a host had been identified.
  plug->mHost = kHostReaper;
  IExtPDCHandler::ReportLatency(*plug, 64);
  EXPECT_EQ(plug->GetLatency(), 64);
}

TEST_F(PlugObject, ManyInstancesShareTheFolders) {
  Instance a;
  Instance b;
  EXPECT_EQ(a->DataPath(), b->DataPath());
  EXPECT_EQ(a->PresetPath(), b->PresetPath());
  // Folders are shared, but each instance builds its own analyzers.
  EXPECT_NE(a->mRMSAnalyzer.get(), b->mRMSAnalyzer.get());
}

TEST_F(PlugObject, UnusableDataFolderDoesNotStopConstruction) {
  // A regular file where a directory must go makes every folder below it impossible to create.
  const std::string blocker = mHome + "/file";
  FILE* f = fopen(blocker.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fclose(f);
  setenv("XDG_DATA_HOME", (blocker + "/share").c_str(), 1);
  Instance plug;
  // The path is still worked out from XDG_DATA_HOME even though it cannot be made.
  EXPECT_EQ(plug->DataPath(), blocker + "/share/Quelmar5");
  EXPECT_TRUE(plug->mRMSAnalyzer && plug->mEBUAnalyzer && plug->mDIALAnalyzer);
}
