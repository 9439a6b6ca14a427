// The plug-in base for VST3: one object that is the host's component
// (processor) and edit controller at once.
//
// The VST3 interfaces themselves live in an inner object owned by the
// plug-in (VST3Component, vst3_component.h), so SDK names never enter a
// plug-in's class scope. That inner object carries the COM-style reference
// count: GetVST3Object() hands out the creation reference, and the plug-in
// is deleted when the host releases its last reference.
//
// Parameters seen by the host: the bypass switch (id kBypassParamID) first,
// then the plug-in's parameters with their indices as ids. Groups become
// units numbered from 1 in order of first use.
//
// Idle and host calls: OnIdle runs every 20 ms on the host's main thread,
// driven by the host's run loop (offered through the initialise context, or
// through the plug frame while a view is attached). Without a run loop the
// idle work runs on the audio side after each 20 ms of processed audio, and
// values it sends to the host leave through the processor's output
// parameter changes. The host's component handler is only ever called from
// the main thread; calls made elsewhere are delivered later (values through
// processing, restarts at the next main-thread tick).
#pragma once

#include <memory>

#include "plug_processor.h"
#include "plugin_base.h"

namespace Steinberg {
class FUnknown;
class IPlugFrame;
class IPlugView;
}  // namespace Steinberg

class VST3Component;

class IPlugVST3 : public IPlugAPIBase, public IPlugProcessor {
 public:
  static constexpr int kBypassParamID = 65536;
  static constexpr double kIdleIntervalMs = 20.0;

  IPlugVST3(const InstanceInfo& info, const Config& config);
  ~IPlugVST3() override;

  // The host-facing object (an IAudioProcessor), carrying the creation
  // reference. Call once, from the module's create function.
  Steinberg::FUnknown* GetVST3Object();

  // Stores the latency and asks the host to restart with it (on the main
  // thread now, or at the next main-thread tick when called elsewhere).
  void SetLatency(int latency) override;
  void BeginInformHostOfParamChange(int paramIdx) override;
  void EndInformHostOfParamChange(int paramIdx) override;
  void InformHostOfParamChange(int paramIdx, double normalizedValue) override;
  void InformHostOfPresetChange() override;

  // True on the thread that initialised the plug-in (the host's main thread).
  bool IsMainThread() const;

  // For the editor's view: a plug frame that offers a run loop drives the
  // idle timer while the view is attached (main thread). Pass null on detach.
  void SetPlugFrame(Steinberg::IPlugFrame* frame);

  // The editor's view for the host (main thread), or null when the
  // plug-in has none; the editor layer provides it. The host owns the
  // returned reference.
  virtual Steinberg::IPlugView* CreateView() { return nullptr; }

  const Config& GetConfig() const { return mConfig; }

 private:
  friend class VST3Component;
  Config mConfig;
  std::unique_ptr<VST3Component> mVST3;
};
