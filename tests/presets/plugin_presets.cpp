// The plug-in object with its presets: factory presets and the current
// preset at construction, the default preset starting a new instance, state
// save and restore, and the preset commands.
#include "quelmar5.h"

#include "pluginterfaces/base/funknown.h"
#include "preset_test_plug.h"
#include "state_chunk.h"

namespace {

// The object a host gets from the factory, released like a host does.
class Instance {
 public:
  Instance() : mPlug(static_cast<Quelmar5*>(MakePlug(InstanceInfo()))), mObject(mPlug->GetVST3Object()) {}
  ~Instance() { mObject->release(); }
  Quelmar5* operator->() { return mPlug; }
  std::vector<double> Values() {
    std::vector<double> v;
    for (int i = 0; i < mPlug->NParams(); ++i) v.push_back(mPlug->GetParam(i)->Value());
    return v;
  }

 private:
  Quelmar5* mPlug;
  Steinberg::FUnknown* mObject;
};

TEST(PluginPresets, NewInstanceStartsAtInitAndFollowsTheDefaultPreset) {
  TempHome home;
  const std::vector<double> defaults = PresetTestPlug().Values();
  {
    Instance plug;
    EXPECT_EQ(plug.Values(), defaults);
    EXPECT_STREQ(plug->GetPresetName(0), "Init");
    EXPECT_EQ(plug->mPresets.mFactoryPresets.size(), 21u);
    EXPECT_EQ(plug->mPresets.mFactoryPresets[12]->mName, std::string("dB K-14"));
    EXPECT_EQ(plug->PresetPath(), home.Dir() + "/data/Quelmar5/VST3");
  }
  // "Save as default" as the command writes it, then a new instance.
  PresetTestPlug saved;
  saved.GetParam(kGUIScale)->Set(2);
  saved.GetParam(kType)->Set(kAnalyzerDIAL);
  saved.GetParam(kDIALWindow)->Set(3000);
  saved.GetParam(kRMSChannelConfig)->Set(kRMS6Ch);
  ASSERT_TRUE(saved.SaveDefaultPreset(home.Dir() + "/data/Quelmar5/VST3"));
  Instance next;
  EXPECT_EQ(next.Values(), saved.Values());
  EXPECT_STREQ(next->GetPresetName(0), "Init");
  EXPECT_EQ(double(next->mGUIScale), 2.0);  // the first editor opens at this scale
}

TEST(PluginPresets, StateRoundTripsAndAFailedRestoreIsReported) {
  TempHome home;
  Instance a, b;
  a->GetParam(kRMSWindow)->Set(1234);
  a->GetParam(kEBUChannelConfig)->Set(4);
  a->GetParam(kRMSGain)->Set(-6.5);
  IByteChunk chunk;
  ASSERT_TRUE(a->SerializeState(chunk));
  EXPECT_EQ(b->UnserializeState(chunk, 0), chunk.Size());
  EXPECT_EQ(b.Values(), a.Values());
  EXPECT_EQ(double(b->mRMSWindow), 1234.0);  // the plug-in's own copy follows

  // Another vendor's record: nothing taken, and the host hears of it.
  Instance c;
  IByteChunk foreign;
  const int start = BeginStateRecord(foreign);
  PutStatePayload(foreign, SmallDocument("<Param name=\"Type\" val=\"2\" />\n", "Someone"));
  FinishStateRecord(foreign, start);
  const std::vector<double> before = c.Values();
  EXPECT_LT(c->UnserializeState(foreign, 0), 1);
  EXPECT_EQ(c.Values(), before);
}

TEST(PluginPresets, CommandsWithoutAnEditor) {
  TempHome home;
  Instance plug;
  plug->OnParamChange(kCmdDumpPresets, EParamSource::kUI, -1);
  EXPECT_EQ(ReadText(plug->DataPath() + "/preset.txt").rfind("mmax_presets++;\n", 0), 0u);
  // Saving the default preset and rescanning belong to the editor.
  plug->OnParamChange(kCmdSaveDefaultPreset, EParamSource::kUI, -1);
  EXPECT_FALSE(std::filesystem::exists(DefaultPresetPath(plug->PresetPath())));
  WriteText(plug->DataPath() + "/a.qvs", SmallDocument("<Param name=\"Type\" val=\"2\" />\n"));
  plug->OnParamChange(kCmdRescanUserPresets, EParamSource::kUI, -1);
  EXPECT_TRUE(plug->mPresets.mUserPresets.empty());
}

}  // namespace
