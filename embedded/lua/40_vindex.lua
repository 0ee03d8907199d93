-- Front-end script: the voice index of a voice database (docs/voice-index.md).
--
-- Two forms carry one content: the text file "master-index" (_f4, checked
-- by _f5) and the binary file "master.l7l" (_f3). Both come from a voice
-- database folder and are parsed as data: every count, length and offset is
-- checked against the bytes really there and against the limits below, and
-- nothing is ever run. _f6 builds the look-up of either form; _f7 lists the
-- voice data files.
--
-- In memory (the `db` global once loaded):
--   {voices = {name, ...}, units = {unit, ...}, by_key = {[key] = {unit, ...}}}
--   unit = {voice = name, entry = "12", s = start, j = junction, e = end,
--           pitch = MIDI key, sublib = name or nil, ph = {p1[, p2]}}
-- key = p1, or p1 .. " " .. p2 for a transition unit; every by_key list is
-- sorted by pitch (equal pitches keep file order). All four numbers are
-- single-precision values in both forms, so the two forms of one index give
-- the same table.

local HEADER = "lirenta-voice-index"
local MAGIC = "L7LI"
local VERSION = 1
-- The smallest binary unit: voice index, entry (length and at least one
-- byte), four floats, empty sub-library, phoneme count, one phoneme.
local MIN_UNIT_BYTES = 4 + 3 + 16 + 2 + 1 + 3

-- The limits of both forms: bytes of one text line (without its line end),
-- voices, units. Read at every call (tests lower them).
front.vindex_limits = {line = 4096, voices = 4096, units = 2000000}

-- x rounded to single precision; beyond its range an infinity (which the
-- checks refuse), as a float32 field would hold it.
local F32_MAX = 3.4028234663852886e38
local function f32(x)
  if x ~= x then return x end
  if x > F32_MAX then return math.huge end
  if x < -F32_MAX then return -math.huge end
  return (string.unpack("<f", string.pack("<f", x)))
end

-- A decimal number: optional sign, digits with an optional point, optional
-- exponent. Anything else (hexadecimal, "inf", "nan", "1e") is no number.
local function decimal(s)
  local body = string.match(s, "^[+-]?(.*)$")
  local mant, exp = string.match(body, "^([%d%.]+)([eE][+-]?%d+)$")
  if not mant then mant = body end
  if not (string.match(mant, "^%d+%.?%d*$") or string.match(mant, "^%.%d+$")) then return nil end
  local x = tonumber(s)
  if x == nil then return nil end
  return f32(x + 0.0)
end

-- A name, entry, sub-library or phoneme: at least one byte, no white space
-- and no control byte (so that both forms can hold it).
local function token(s)
  return type(s) == "string" and #s > 0 and not string.find(s, "[%s%c]")
end

-- The phone table a check uses: the one saved by the reader, else `env`'s.
local function phones_of(index)
  if type(index.phones) == "table" then return index.phones end
  if type(env) == "table" and type(env.phones) == "table" then return env.phones end
  return nil
end

-- The meaning of an index read by either reader; raises an error naming
-- the first fault.
local function check(index)
  if type(index) ~= "table" or type(index.voices) ~= "table" or type(index.units) ~= "table" then
    error("voice index: not an index")
  end
  local declared = {}
  for i, name in ipairs(index.voices) do
    if not token(name) then error("voice " .. i .. ": bad name") end
    declared[name] = true
  end
  local phones = phones_of(index)
  for i, u in ipairs(index.units) do
    local where = "unit " .. i .. ": "
    if type(u) ~= "table" then error(where .. "not a unit") end
    if not declared[u.voice] then error(where .. "voice not declared") end
    if not token(u.entry) then error(where .. "bad entry") end
    for _, f in ipairs({"s", "j", "e", "pitch"}) do
      local x = u[f]
      if type(x) ~= "number" or x ~= x or x == math.huge or x == -math.huge then
        error(where .. f .. " is not a finite number")
      end
    end
    if not (0 <= u.s and u.s <= u.j and u.j <= u.e) then
      error(where .. "marks out of order")
    end
    if u.pitch < 0 or u.pitch > 127 then error(where .. "pitch outside 0..127") end
    if u.sublib ~= nil and not token(u.sublib) then error(where .. "bad sub-library") end
    if type(u.ph) ~= "table" or #u.ph < 1 or #u.ph > 2 then error(where .. "one or two phonemes") end
    for _, p in ipairs(u.ph) do
      if not token(p) then error(where .. "bad phoneme") end
      if phones and phones[p] == nil then error(where .. "phoneme " .. p .. " not in the phone set") end
    end
  end
end

-- _f4: the text form. Returns the index and code 0, or nil and code 1 (no
-- header: not a voice index of this version) or 2 (a malformed line, a
-- line too long, too many voices or units).
function lirn:_f4(env, folder, text)
  if type(text) ~= "string" then return nil, 1 end
  local lim = front.vindex_limits
  local MAX_LINE, MAX_VOICES, MAX_UNITS = lim.line, lim.voices, lim.units
  local voices, units = {}, {}
  local seen_header = false
  local pos, n = 1, #text
  while pos <= n do
    local nl = string.find(text, "\n", pos, true)
    local last = nl and nl - 1 or n
    if last >= pos and string.byte(text, last) == 13 then last = last - 1 end
    if last - pos + 1 > MAX_LINE then return nil, 2 end
    local line = string.sub(text, pos, last)
    pos = (nl or n) + 1
    local f = {}
    for field in string.gmatch(line, "%S+") do
      f[#f + 1] = field
      if #f > 10 then break end
    end
    if #f == 0 or string.sub(f[1], 1, 1) == "#" then
      -- blank line or comment
    elseif not seen_header then
      if #f ~= 2 or f[1] ~= HEADER or f[2] ~= tostring(VERSION) then return nil, 1 end
      seen_header = true
    elseif f[1] == "voice" then
      if #f ~= 2 or #voices >= MAX_VOICES then return nil, 2 end
      voices[#voices + 1] = f[2]
    elseif f[1] == "unit" then
      if (#f ~= 9 and #f ~= 10) or #units >= MAX_UNITS then return nil, 2 end
      local s, j, e, pitch = decimal(f[4]), decimal(f[5]), decimal(f[6]), decimal(f[7])
      if not (s and j and e and pitch) then return nil, 2 end
      units[#units + 1] = {
        voice = f[2], entry = f[3], s = s, j = j, e = e, pitch = pitch,
        sublib = f[8] ~= "-" and f[8] or nil, ph = {f[9], f[10]},
      }
    else
      return nil, 2
    end
  end
  if not seen_header then return nil, 1 end
  local phones = type(env) == "table" and type(env.phones) == "table" and env.phones or nil
  return {voices = voices, units = units, folder = folder, phones = phones}, 0
end

-- _f5: the meaning of a text index (voices declared, marks in order,
-- numbers finite, pitch 0..127, phonemes of the phone set).
function lirn:_f5(index)
  check(index)
end

-- The binary form; raises an error (caught by _f3) on anything malformed.
local function read_binary(bytes)
  local lim = front.vindex_limits
  local MAX_VOICES, MAX_UNITS = lim.voices, lim.units
  local n = #bytes
  if n < 12 or string.sub(bytes, 1, 4) ~= MAGIC then error("not a binary voice index") end
  local version, nvoice, pos = string.unpack("<I4I4", bytes, 5)
  if version ~= VERSION then error("version") end
  -- Every voice takes at least 2 bytes: refuse a count the bytes cannot hold.
  if nvoice > MAX_VOICES or nvoice * 2 > n - pos + 1 then error("voice count") end
  local voices = {}
  for i = 1, nvoice do
    voices[i], pos = string.unpack("<s2", bytes, pos)
  end
  local nunit
  nunit, pos = string.unpack("<I4", bytes, pos)
  if nunit > MAX_UNITS or nunit * MIN_UNIT_BYTES > n - pos + 1 then error("unit count") end
  local units = {}
  for i = 1, nunit do
    local vi, entry, s, j, e, pitch, sublib, nph
    vi, entry, s, j, e, pitch, sublib, nph, pos = string.unpack("<I4s2ffffs2B", bytes, pos)
    if vi >= nvoice then error("voice index") end
    if nph ~= 1 and nph ~= 2 then error("phoneme count") end
    local ph = {}
    for k = 1, nph do
      ph[k], pos = string.unpack("<s2", bytes, pos)
    end
    if sublib == "" or sublib == "-" then sublib = nil end
    units[i] = {voice = voices[vi + 1], entry = entry, s = s, j = j, e = e,
                pitch = pitch, sublib = sublib, ph = ph}
  end
  if pos ~= n + 1 then error("bytes after the last unit") end
  return {voices = voices, units = units}
end

-- _f3: the binary form, read and checked; nil for anything malformed,
-- truncated, over the limits or failing the checks of _f5.
function lirn:_f3(env, bytes)
  if type(bytes) ~= "string" then return nil end
  local ok, index = pcall(read_binary, bytes)
  if not ok then return nil end
  index.phones = type(env) == "table" and type(env.phones) == "table" and env.phones or nil
  if not pcall(check, index) then return nil end
  return index
end

-- _f6: the look-up of either form. An index without units, or with a voice
-- name that would reach outside the database folder, raises an error.
function lirn:_f6(index)
  if type(index) ~= "table" or type(index.units) ~= "table" or #index.units == 0 then
    error("voice index without units")
  end
  if type(index.voices) ~= "table" then error("voice index without voices") end
  for _, name in ipairs(index.voices) do
    if type(name) ~= "string" or string.find(name, "[/\\]") then
      error("voice name with a path separator")
    end
  end
  local order, by_key = {}, {}
  for i, u in ipairs(index.units) do
    order[u] = i
    local key = u.ph[2] and (u.ph[1] .. " " .. u.ph[2]) or u.ph[1]
    local list = by_key[key]
    if not list then
      list = {}
      by_key[key] = list
    end
    list[#list + 1] = u
  end
  local function lower(a, b)
    if a.pitch ~= b.pitch then return a.pitch < b.pitch end
    return order[a] < order[b]
  end
  for _, list in pairs(by_key) do table.sort(list, lower) end
  index.by_key = by_key
end

-- _f7: the names of the voice data files (<name>.l7d), in index order.
function lirn:_f7(db)
  local names = {}
  for i, name in ipairs(db.voices) do names[i] = name end
  return names
end
