-- A headless Ardour session with our bundles: the effect on a track whose two inputs take `source` (a
-- JACK port), and with "instrument" the multi-output instrument on a second track beside it. Prints
-- "ready" once both run, then the effect track's peak meter (dBFS, two channels) four times a second
-- for `seconds`, then "done". Arguments: session folder, seconds, source port, "instrument" or "-".
local folder, seconds, source, instrument = arg[1], tonumber(arg[2]), arg[3], arg[4]
assert(AudioEngine:set_backend("JACK", "", ""))
local s = create_session(folder, "bridge", 48000)
assert(s, "no session")
local function add_track(name, plugin_name)
  local t = s:new_audio_track(2, 2, nil, 1, name, ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front()
  local p = ARDOUR.LuaAPI.new_plugin(s, plugin_name, ARDOUR.PluginType.VST3, "")
  assert(not p:isnil(), "plugin " .. plugin_name .. " not found")
  assert(t:add_processor_by_index(p, 0, nil, true) == 0, "plugin " .. plugin_name .. " not inserted")
  t:monitoring_control():set_value(ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)
  return t
end
local fx = add_track("fx", "veltrano_vst_bridge2")
if instrument == "instrument" then add_track("inst", "veltrano_vst_bridge_sub_multiout2") end
-- Connections are made by the engine's own thread, which a loaded machine holds back for seconds: ask
-- again until both inputs show the source, for up to a minute.
fx:input():disconnect_all(nil)
local connected = false
for _ = 1, 1200 do
  for i = 0, 1 do
    local port = fx:input():audio(i)
    if not port:connected_to(source) then port:connect(source) end
  end
  ARDOUR.LuaAPI.usleep(50000)
  if fx:input():audio(0):connected_to(source) and fx:input():audio(1):connected_to(source) then
    connected = true
    break
  end
end
print("ready connected " .. tostring(connected))
io.stdout:flush()
for i = 1, seconds * 4 do
  ARDOUR.LuaAPI.usleep(250000)
  local m = fx:peak_meter()
  print(string.format("meter %.1f %.1f", m:meter_level(0, ARDOUR.MeterType.MeterPeak), m:meter_level(1, ARDOUR.MeterType.MeterPeak)))
  io.stdout:flush()
end
print("done")
close_session()
