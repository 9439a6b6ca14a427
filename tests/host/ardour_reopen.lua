-- Reopens the session that ardour_session.lua saved, in a new process, and
-- saves it again as the snapshot "reopened": the plug-in's state in that
-- snapshot is what the reopened instance holds.
-- Environment: Q5_SESSION_DIR (the saved session's folder).
local dir = os.getenv("Q5_SESSION_DIR")

local function say(...)
  print(...)
  io.stdout:flush()
end

local backend = AudioEngine:set_backend("None (Dummy)", "", "")
if not backend then say("Q5 FAIL no dummy backend") quit() end
backend:set_driver("10x Speed")
backend:set_device_name("Sine Wave")

local s = load_session(dir, "q5")
if not s then say("Q5 FAIL cannot open the session") quit() end
local route = s:route_by_name("Meter")
if route:isnil() or route:nth_plugin(0):isnil() then say("Q5 FAIL no plug-in in the reopened session") close_session() quit() end
say("Q5 reopened " .. route:nth_plugin(0):name())
if s:save_state("reopened", false, false, false, false, false) == 0 then say("Q5 REOPENED SAVED") end
close_session()
