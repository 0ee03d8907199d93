-- A headless Ardour session (ardour7-lua, Dummy backend) with the plug-in in
-- its three formats, each on a track of its own: the session rolls its
-- transport, stops, saves and closes. Any failure ends the script with an
-- error (and ardour7-lua with a non-zero status).
--
--   ardour7-lua check_session.lua   (reads SESSION_DIR and ROLL_SECONDS)

local dir = os.getenv ("SESSION_DIR")
local seconds = tonumber (os.getenv ("ROLL_SECONDS") or "4")
assert (dir, "SESSION_DIR is not set")

assert (AudioEngine:set_backend ("None (Dummy)", "", ""), "no Dummy backend")
assert (create_session (dir, "lirenta-check", 44100), "the session was not created")

local formats = {
  { "LV2",   "http://lirenta.invalid/plugins/lirenta-plugin", ARDOUR.PluginType.LV2 },
  { "VST3",  "Lirenta VSTi", ARDOUR.PluginType.VST3 },
  { "VST 2", "Lirenta VSTi", ARDOUR.PluginType.LXVST },
}

for _, f in ipairs (formats) do
  local label, name, kind = f[1], f[2], f[3]
  local tracks = Session:new_audio_track (1, 2, nil, 1, "Lirenta " .. label,
                                          ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, true)
  assert (tracks:size () == 1, "no track for the " .. label)
  local track = tracks:front ()
  local plugin = ARDOUR.LuaAPI.new_plugin (Session, name, kind, "")
  assert (not plugin:isnil (), "Ardour did not load the " .. label)
  assert (track:add_processor_by_index (plugin, 0, nil, true) == 0, "the " .. label .. " did not go on its track")
  local insert = plugin:to_insert ()
  local info = insert:plugin (0):get_info ()
  print (string.format ("loaded %s: %s by %s, %d outputs", label, info.name, info.creator,
                        insert:plugin (0):get_info ().n_outputs:n_audio ()))
end

Session:request_locate (0, false, ARDOUR.LocateTransportDisposition.MustStop, ARDOUR.TransportRequestSource.TRS_UI)
Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
-- The transport rolls until it has played the given seconds, however long
-- a busy machine takes for them (within two minutes).
local rate = Session:nominal_sample_rate ()
local waited = 0
while Session:transport_sample () < seconds * rate and waited < 120 do
  ARDOUR.LuaAPI.usleep (100000)
  waited = waited + 0.1
end
local rolled = Session:transport_sample () / rate
assert (Session:transport_rolling (), "the transport does not roll")
Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
print (string.format ("rolled %.1f s", rolled))
assert (rolled >= seconds, "the transport did not reach " .. seconds .. " s")

assert (Session:save_state ("", false, false, false, false, false) == 0, "the session was not saved")
print ("saved")
close_session ()
