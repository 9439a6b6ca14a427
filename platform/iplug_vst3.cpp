/*
 * Connects the format-independent plug-in bases to VST3 by forwarding every host-facing request to
 * the owned VST3Component. Latency and preset changes become restart requests, and parameter edits
 * go through the component's edit calls. Thread and plug-frame queries are handed to it as well.
 * The component is built from *this in the initialiser list, so each forwarding method relies on
 * mVST3 existing for the object's whole lifetime.
 */
#include "iplug_vst3.h"

#include "vst3_component.h"

IPlugVST3::IPlugVST3(const InstanceInfo&, const Config& config)
    : IPlugAPIBase(config.nParams, config.nPresets),
      IPlugProcessor(config.channelIOStr, config.latency),
      mConfig(config),
      mVST3(std::make_unique<VST3Component>(*this)) {
  SetIdentity(config);
  // The texts of the record may be temporaries; keep only owned copies.
  mConfig.channelIOStr = mConfig.pluginName = mConfig.productName = mConfig.mfrName = "";
  mConfig.bundleID = mConfig.appGroupID = "";
}

IPlugVST3::~IPlugVST3() = default;

Steinberg::FUnknown* IPlugVST3::GetVST3Object() {
  return static_cast<Steinberg::Vst::IAudioProcessor*>(mVST3.get());
}

void IPlugVST3::SetLatency(int latency) {
  IPlugProcessor::SetLatency(latency);
  mVST3->RequestRestart(Steinberg::Vst::kLatencyChanged);
}

void IPlugVST3::BeginInformHostOfParamChange(int paramIdx) { mVST3->BeginEdit(paramIdx); }
void IPlugVST3::EndInformHostOfParamChange(int paramIdx) { mVST3->EndEdit(paramIdx); }

void IPlugVST3::InformHostOfParamChange(int paramIdx, double normalizedValue) {
  mVST3->InformHostOfParamChange(paramIdx, normalizedValue);
}

void IPlugVST3::InformHostOfPresetChange() { mVST3->RequestRestart(Steinberg::Vst::kParamValuesChanged); }

bool IPlugVST3::IsMainThread() const { return mVST3->IsMainThread(); }

void IPlugVST3::SetPlugFrame(Steinberg::IPlugFrame* frame) { mVST3->SetPlugFrame(frame); }
