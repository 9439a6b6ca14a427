-- Runs the plug-in in a real host session: the dummy backend at ten times
-- real time, one stereo track fed from the backend's 1 kHz generator, the
-- plug-in inserted by name, measuring "EBU" and writing its output
-- parameters. Prints what it finds; the calling script judges it.
-- Environment: Q5_SESSION_DIR (a new folder), Q5_PLUGIN_NAME.
local dir = os.getenv("Q5_SESSION_DIR")
local name = os.getenv("Q5_PLUGIN_NAME") or "Quelmar5"

local function say(...)
  print(...)
  io.stdout:flush()
end

local function fail(msg)
  say("Q5 FAIL " .. msg)
  close_session()
  quit()
end

local backend = AudioEngine:set_backend("None (Dummy)", "", "")
if not backend then say("Q5 FAIL no dummy backend") quit() end
backend:set_driver("10x Speed")
backend:set_device_name("Sine Wave 1K, 1/3 Oct")

local s = create_session(dir, "q5", 48000)
if not s then say("Q5 FAIL cannot create session") quit() end
say("Q5 session " .. s:name() .. " at " .. s:sample_rate() .. " Hz")

local tracks = s:new_audio_track(2, 2, nil, 1, "Meter", ARDOUR.PresentationInfo.max_order,
                                 ARDOUR.TrackMode.Normal, false)
if tracks:size() ~= 1 then fail("no track") end
local track = tracks:front()
track:input():disconnect_all(nil)
-- This device's fifth capture port carries 1 kHz at -18 dBFS peak.
for c = 0, 1 do
  track:input():audio(c):connect("system:capture_5")
end
-- Monitor the input: a track without regions would otherwise play silence.
track:monitoring_control():set_value(ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)
say("Q5 track inputs " .. track:n_inputs():n_audio())

local proc = ARDOUR.LuaAPI.new_plugin(s, name, ARDOUR.PluginType.VST3, "")
if proc:isnil() then fail("plug-in " .. name .. " not found") end
if track:add_processor_by_index(proc, 0, nil, true) ~= 0 then fail("cannot insert the plug-in") end
local insert = proc:to_plugininsert()
local plugin = insert:plugin(0)
say("Q5 plugin " .. plugin:name() .. " by " .. plugin:maker())

local controls = 0
for i = 0, plugin:parameter_count() - 1 do
  if plugin:parameter_is_input(i) and plugin:parameter_is_control(i) then controls = controls + 1 end
end
-- The host lists the bypass switch and the automatable parameters.
say("Q5 params " .. plugin:parameter_count() .. " inputs " .. controls)
say("Q5 first " .. plugin:parameter_label(0))

-- Measure "EBU" and write the measurements into the output parameters.
local outIL = -1
for i = 0, plugin:parameter_count() - 1 do
  local label = plugin:parameter_label(i)
  if label == "Type" then ARDOUR.LuaAPI.set_processor_param(proc, i, 1) end
  if label == "WriteAutomationData" then ARDOUR.LuaAPI.set_processor_param(proc, i, 1) end
  if label == "OUT:EBU IL" then outIL = i end
end

track:peak_meter():reset_max()
s:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
-- Roll until 21 seconds of audio have passed (about two seconds of wall
-- time at 10x); a loaded machine only takes longer, bounded at 60 s.
for _ = 1, 1200 do
  if s:transport_sample() > 21 * 48000 then break end
  ARDOUR.LuaAPI.usleep(50000)
end
s:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep(100000)
say("Q5 rolled " .. s:transport_sample() .. " samples")

local peak = track:peak_meter():meter_level(0, ARDOUR.MeterType.MeterMaxPeak)
say("Q5 output peak " .. string.format("%.1f", peak) .. " dBFS")
say("Q5 active " .. tostring(insert:active()))
if outIL >= 0 then
  say("Q5 OUT:EBU IL " .. string.format("%.2f", ARDOUR.LuaAPI.get_processor_param(proc, outIL, true)))
end

-- Settings of several kinds (list, switch, channel configuration, gain,
-- window lengths), then the session saved with the plug-in's state. The
-- output parameters stop following the measurement, so the reopened
-- session (whose engine runs) keeps the values saved.
local settings = {
  ["Type"] = 2, ["Sync"] = 1, ["EBU Channel Config"] = 4, ["RMS Gain"] = -6.5, ["RMS Window"] = 1234,
  ["Dial S-Window"] = 3000, ["RMS Weighting Filer Mode"] = 3, ["No link output to chan conf"] = 1,
  ["WriteAutomationData"] = 0,
}
local set = 0
for i = 0, plugin:parameter_count() - 1 do
  local v = settings[plugin:parameter_label(i)]
  if v and ARDOUR.LuaAPI.set_processor_param(proc, i, v) then set = set + 1 end
end
say("Q5 set " .. set .. " settings")
if s:save_state("", false, false, false, false, false) == 0 then say("Q5 SAVED") end
say("Q5 SESSION DONE")
close_session()
