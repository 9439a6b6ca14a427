// Creates a plug-in instance the way a host does (factory, component,
// set-up through the project's host classes) and hands back the plug-in
// object behind it, for tests that drive the VST3 side and look inside.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "vst3_component.h"
#include "vst3host.h"

extern "C" Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory();

template <class Plug>
void CreateHostedPlug(Steinberg::IPluginFactory*& factory, std::unique_ptr<q5host::Instance>& inst,
                      const q5host::Instance::Options& options, Plug*& plug) {
  inst.reset();
  plug = nullptr;
  if (!factory) factory = GetPluginFactory();
  std::string error;
  inst = q5host::Instance::Create(factory, options, error);
  ASSERT_TRUE(inst) << error;
  plug = dynamic_cast<Plug*>(&static_cast<VST3Component*>(inst->Component())->Plug());
  ASSERT_NE(plug, nullptr);
}
