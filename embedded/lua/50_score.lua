-- Front-end script: scores, notes, unit selection and the segments of a
-- score (docs/phonemes-to-segments.md explains the rules).
--
-- A segment renders one unit of the voice in two parts: part 1 (source
-- start .. junction) is crossfaded with what is already in the frame ring
-- (the end of the segment before), part 2 (junction .. end) replaces it. So
-- the segments are laid on the time line by their junction times: segment
-- n runs from J[n] - X[n] (X = length of part 1) to J[n + 1], where the next
-- segment's part 2 takes over.

lirn.score = {}
function lirn.score:new()
  return {notes = {}}
end

lirn.note = {}
function lirn.note:new(duration, key, lyric)
  return {duration = duration, key = key, lyric = lyric, attributes = {}}
end

-- Timing constants (seconds, or fractions).
local XMIN, XMAX = 0.02, 0.08      -- part 1 (crossfade) of a one-phoneme unit
local X_SHARE = 0.8                -- part 1 at most this share of either neighbour
local T_SHARE = 0.45               -- a transition unit's half at most this share
local FADE_IN = 0.02               -- fade-in after silence
local MAX_PART2 = 2.0              -- longest part 2 of one segment
local VOWEL_KEEP = 0.3             -- share of a note that consonants leave to it
local NATURAL_MIN, NATURAL_MAX = 0.03, 0.25   -- natural-length consonants
local SHORT_MIN, SHORT_MAX = 0.03, 0.08       -- stretchable consonants in on/codas
-- A window ends in silence heard to begin at least this long before its
-- end (half a part 1 of fade, then silence over the synthesiser's 40 ms
-- latency, the end of the score that the session never outputs): a window
-- that ends on a sung note ends with a fade-out, and a shorter closing
-- rest begins earlier.
local FADE_END = 0.075

local NUCLEUS = {vowel = true, diphthong = true}
local NATURAL = {stop = true, affricate = true, fricative = true, aspirate = true}
local NOISY = {affricate = true, fricative = true, aspirate = true}

local function clamp(x, lo, hi)
  if x < lo then return lo end
  if x > hi then return hi end
  return x
end

local function finite(x)
  return type(x) == "number" and x == x and x ~= math.huge and x ~= -math.huge
end

-- The phone categories: the ones saved with the index, else `env`'s.
local function phone_table(db)
  if type(db.phones) == "table" then return db.phones end
  if type(env) == "table" and type(env.phones) == "table" then return env.phones end
  return {}
end

-- A list of phoneme names (strings; numbers in their string form).
local function names(list)
  local out = {}
  if type(list) ~= "table" then return out end
  for _, p in ipairs(list) do
    if type(p) == "number" then p = tostring(p) end
    if type(p) == "string" then out[#out + 1] = p end
  end
  return out
end

-- Onset, nucleus and coda of a note's syllable, silences left out. A
-- syllable without those fields is split here by the phone categories.
local function syllable_parts(syl, cats)
  local onset, nucleus, coda
  if type(syl) == "table" and type(syl.nucleus) == "table" then
    onset, nucleus, coda = names(syl.onset), names(syl.nucleus), names(syl.coda)
  else
    local _
    _, onset, nucleus, coda = front.syllable_parts(type(syl) == "table" and syl.phonemes, cats)
  end
  local function voiced(list)
    local out = {}
    for _, p in ipairs(list) do
      if cats[p] ~= "silence" then out[#out + 1] = p end
    end
    return out
  end
  return voiced(onset), voiced(nucleus), voiced(coda)
end

-- Unit selection: the units of a key in the note's sub-library when it has
-- any, else those without sub-library, else any; nearest pitch (the lower
-- on a tie, as the lists are sorted by pitch).
local function pick(db, key, sublib, pitch)
  local list = db.by_key[key]
  if not list then return nil end
  for pass = 1, 3 do
    local best, bestd
    for _, u in ipairs(list) do
      local ok
      if pass == 1 then ok = sublib ~= nil and u.sublib == sublib
      elseif pass == 2 then ok = u.sublib == nil
      else ok = true end
      if ok then
        local d = math.abs(u.pitch - pitch)
        if not best or d < bestd then best, bestd = u, d end
      end
    end
    if best then return best end
  end
  return nil
end

-- The one-phoneme vowels of an index (for notes whose vowel is missing).
local vowel_cache = setmetatable({}, {__mode = "k"})
local function any_vowels(db, cats)
  local keys = vowel_cache[db]
  if not keys then
    keys = {}
    for key, list in pairs(db.by_key) do
      if not string.find(key, " ", 1, true) and NUCLEUS[cats[key]] then keys[#keys + 1] = key end
    end
    table.sort(keys)
    vowel_cache[db] = keys
  end
  return keys
end

-- A vowel unit for phoneme p: p itself, else the default vowel, else the
-- nearest in pitch of any vowel of the voice; nil when it has none.
local function pick_vowel(db, cats, p, sublib, pitch)
  local u = pick(db, p, sublib, pitch)
  if u then return u end
  local dv = type(env) == "table" and env.default_vowel or nil
  if type(dv) == "string" then
    u = pick(db, dv, sublib, pitch)
    if u then return u end
  end
  local best, bestd
  for _, key in ipairs(any_vowels(db, cats)) do
    local c = pick(db, key, sublib, pitch)
    if c and (not best or math.abs(c.pitch - pitch) < bestd) then
      best, bestd = c, math.abs(c.pitch - pitch)
    end
  end
  return best
end

-- The natural length of a consonant unit in an onset or coda.
local function consonant_length(u, cat)
  local body = u.e - u.j
  if NATURAL[cat] then return clamp(body, NATURAL_MIN, NATURAL_MAX) end
  return clamp(body, SHORT_MIN, SHORT_MAX)
end

-- The notes of a score as plain records: start T, duration D, key, kind
-- ("sil", "con", "lyr"), sub-library and the syllable timing attributes.
local function read_notes(score)
  local out, t = {}, 0.0
  local notes = type(score) == "table" and score.notes or nil
  if type(notes) ~= "table" then return out, t end
  for i = 1, #notes do
    local note = notes[i]
    if type(note) ~= "table" then note = {} end
    local d = tonumber(note.duration) or 0
    if not finite(d) or d < 0 then d = 0 end
    local key = tonumber(note.key) or 60
    if not finite(key) then key = 60 end
    local attrs = type(note.attributes) == "table" and note.attributes or {}
    local kind = "lyr"
    if note.lyric == "!sil" then kind = "sil" elseif note.lyric == "!con" then kind = "con" end
    local function attr_time(x)
      x = tonumber(x)
      if x and finite(x) and x > 0 then return x end
      return nil
    end
    out[i] = {
      T = t, D = d, key = key, kind = kind, note = note,
      sublib = type(attrs.sublib) == "string" and attrs.sublib or nil,
      t_onset = attr_time(attrs.t_sylonset), t_coda = attr_time(attrs.t_sylcoda),
    }
    t = t + d
  end
  return out, t
end

-- Groups: a counting note with the continuation notes that follow it. A
-- continuation after a rest continues the silence; one that opens the
-- score sings its own syllable.
local function group_notes(info)
  local groups = {}
  for i, n in ipairs(info) do
    local g = groups[#groups]
    if n.kind == "con" and g then
      g.last = i
    else
      groups[#groups + 1] = {kind = n.kind == "sil" and "sil" or "lyr", first = i, last = i}
    end
  end
  return groups
end

-- Chooses the units of a lyric group's onset, nucleus and coda and their
-- natural lengths. Consonants without a unit are left out.
local function plan_lyric(db, cats, info, g)
  local first, last = info[g.first], info[g.last]
  local onset, nucleus, coda = syllable_parts(first.note.syllable, cats)
  if #nucleus == 0 then
    local dv = type(env) == "table" and env.default_vowel or nil
    nucleus = {type(dv) == "string" and dv or "a"}
  end
  local function consonants(list, n)
    local out, total = {}, 0
    for _, p in ipairs(list) do
      local u = pick(db, p, n.sublib, n.key)
      if u then
        local len = consonant_length(u, cats[p])
        out[#out + 1] = {ph = p, cat = cats[p], unit = u, len = len}
        total = total + len
      end
    end
    return out, total
  end
  g.onset, g.onset_len = consonants(onset, first)
  g.coda, g.coda_len = consonants(coda, last)
  -- syllable timing attributes scale the consonants to the given time
  local function scale(list, total, want)
    if want and total > 0 then
      for _, c in ipairs(list) do c.len = c.len * want / total end
      return want
    end
    return total
  end
  g.onset_len = scale(g.onset, g.onset_len, first.t_onset)
  g.coda_len = scale(g.coda, g.coda_len, last.t_coda)
  g.nucleus = {}
  for _, p in ipairs(nucleus) do
    local u = pick_vowel(db, cats, p, first.sublib, first.key)
    g.nucleus[#g.nucleus + 1] = {ph = u and u.ph[1] or p, cat = u and cats[u.ph[1]] or "vowel", unit = u}
  end
end

-- Consonants borrow the end of the note before them (codas the end of
-- their own note, onsets the end of the previous one): when together they
-- would leave that note less than VOWEL_KEEP of its length, both shrink.
-- The fade-out at the end of the window counts as the next onset.
local function compress(info, groups)
  for gi, g in ipairs(groups) do
    local nxt = groups[gi + 1]
    local taken = (g.coda_len or 0) + (nxt and nxt.onset_len or g.fade or 0)
    local room = (1 - VOWEL_KEEP) * info[g.last].D
    if taken > room and taken > 0 then
      local f = room / taken
      for _, c in ipairs(g.coda or {}) do c.len = c.len * f end
      if g.coda_len then g.coda_len = g.coda_len * f end
      if nxt and nxt.onset then
        for _, c in ipairs(nxt.onset) do c.len = c.len * f end
        nxt.onset_len = nxt.onset_len * f
      elseif g.fade then
        g.fade = g.fade * f
      end
    end
  end
end

-- The phoneme sounds of the window in time order, each with its start b
-- (where it is heard to begin), its note, phoneme, category and unit (nil:
-- a silence without unit, rendered as skipped).
local function lay_sounds(db, cats, info, groups, total)
  local sounds = {}
  local function add(p) sounds[#sounds + 1] = p end
  for gi, g in ipairs(groups) do
    local first = info[g.first]
    local stop = info[g.last].T + info[g.last].D
    local nxt = groups[gi + 1]
    local next_onset = nxt and nxt.onset_len or g.fade or 0
    if g.kind == "sil" then
      local u = pick(db, "sil", first.sublib, first.key) or pick(db, "pau", first.sublib, first.key)
      local early = gi > 1 and groups[gi - 1].fade_into_rest and groups[gi - 1].fade or 0
      add({b = first.T - early, note = g.first, ph = "sil", cat = "silence", unit = u, silence = true})
    else
      local t = first.T - g.onset_len
      for _, c in ipairs(g.onset) do
        add({b = t, note = g.first, ph = c.ph, cat = c.cat, unit = c.unit})
        t = t + c.len
      end
      -- the nucleus shares the first note's sung time, up to the first
      -- continuation or the coda
      local coda_start = stop - next_onset - g.coda_len
      local vend = g.last > g.first and info[g.first + 1].T or coda_start
      local share = math.max(vend - first.T, 0) / #g.nucleus
      for k, v in ipairs(g.nucleus) do
        add({b = first.T + (k - 1) * share, note = g.first, ph = v.ph, cat = v.cat,
             unit = v.unit, silence = v.unit == nil})
      end
      local held = g.nucleus[#g.nucleus]
      for i = g.first + 1, g.last do
        local n = info[i]
        local u = held.unit and pick(db, held.unit.ph[1], n.sublib, n.key) or nil
        add({b = n.T, note = i, ph = held.ph, cat = held.cat, unit = u, con = true,
             silence = u == nil})
      end
      t = coda_start
      for _, c in ipairs(g.coda) do
        add({b = t, note = g.last, ph = c.ph, cat = c.cat, unit = c.unit})
        t = t + c.len
      end
      if g.fade and not g.fade_into_rest then
        add({b = stop - g.fade, note = g.last, ph = "sil", cat = "silence", unit = g.fade_unit,
             silence = true})
      end
    end
  end
  -- each sound lasts up to the next one's start
  for k, p in ipairs(sounds) do
    local nb = sounds[k + 1] and sounds[k + 1].b or total
    p.d = math.max(nb - p.b, 0)
  end
  return sounds
end

-- How a segment's part 1 is mixed with the ring: kind and join length.
local function join_for(prev, cur, x)
  if cur.unit == nil then return "none", 0 end
  if prev == nil or prev.silence then return "left", math.min(x, FADE_IN) end
  if cur.silence then return "none", x end                 -- fade out into silence
  if cur.trans or prev.trans then return "none", x end
  if prev.cat == "stop" or prev.cat == "affricate" then return "right", x / 3 end
  if NOISY[cur.cat] then return "semi-left", x / 2 end
  if cur.cat == "stop" then return "mid", x / 4 end
  return "none", x
end

-- _f8: the segments of the score and the number of segments of each note.
function lirn._f8(_, db, score)
  local cats = phone_table(db)
  local info, total = read_notes(score)
  local groups = group_notes(info)
  for _, g in ipairs(groups) do
    if g.kind == "lyr" then plan_lyric(db, cats, info, g) end
  end
  -- The session never tells a final window from an ordinary one, and in
  -- an ordinary window it discards the segments of the last notes (the
  -- right context). So every window that ends on a sung note ends with a
  -- fade-out that belongs to its last note and ends at the window's end:
  -- the last window of a song stops without a click, and the length
  -- stays. Without a silence unit the fade is a skipped segment of no
  -- length. A closing rest shorter than the fade begins earlier, in the
  -- sung note before it, for the same reason; but that note may be the
  -- first right-context note, next to the batch, so only when this leaves
  -- the note's first sound as it is (an onset consonant, or a vowel held
  -- into a continuation or long enough that its part 1 is not shortened).
  local lastg = groups[#groups]
  if lastg then
    local n = info[lastg.last]
    local sil = pick(db, "sil", n.sublib, n.key) or pick(db, "pau", n.sublib, n.key)
    if lastg.kind == "lyr" then
      lastg.fade_unit = sil
      lastg.fade = sil and FADE_END or 0
    else
      local prevg = groups[#groups - 1]
      local rest = n.T + n.D - info[lastg.first].T
      if sil and prevg and prevg.kind == "lyr" and rest < FADE_END then
        local early = FADE_END - rest
        local sung = info[lastg.first].T - info[prevg.first].T - prevg.coda_len - early
        if #prevg.onset > 0 or prevg.last > prevg.first or sung / #prevg.nucleus >= XMAX / X_SHARE then
          prevg.fade = early
          prevg.fade_into_rest = true
        end
      end
    end
  end
  compress(info, groups)
  local sounds = lay_sounds(db, cats, info, groups, total)

  -- junction times J and part 1 lengths X; transition units straddle the
  -- boundary between two phonemes when the voice has them
  local segs = {}
  for k, p in ipairs(sounds) do
    local prev = sounds[k - 1]
    local dprev = prev and prev.d or math.huge
    local t
    if prev and p.unit and prev.unit and not p.silence and not prev.silence and not p.con
        and prev.ph ~= p.ph then
      local n = info[p.note]
      t = pick(db, prev.ph .. " " .. p.ph, n.sublib, n.key)
    end
    if t then
      local xt = math.min(clamp(t.j - t.s, XMIN, XMAX), T_SHARE * dprev)
      local bt = math.min(t.e - t.j, T_SHARE * p.d)
      segs[#segs + 1] = {sound = {unit = t, trans = true, cat = "trans", note = p.note},
                         J = p.b, X = xt}
      local x = p.unit and clamp(p.unit.j - p.unit.s, XMIN, XMAX) or 0
      segs[#segs + 1] = {sound = p, J = p.b + bt, X = math.min(x, bt, X_SHARE * p.d)}
    else
      local x = 0
      if p.unit then
        x = math.min(clamp(p.unit.j - p.unit.s, XMIN, XMAX), X_SHARE * dprev, X_SHARE * p.d)
      end
      segs[#segs + 1] = {sound = p, J = p.b + x / 2, X = x}
    end
  end

  -- the segments as the bridge reads them
  local out, counts = {}, {}
  for i = 1, #info do counts[i] = 0 end
  -- skipped segments name some real unit; nothing of it is loaded
  local filler = type(db.units) == "table" and db.units[1] or nil
  if type(filler) ~= "table" then
    filler = {entry = "0", voice = type(db.voices) == "table" and db.voices[1] or "", s = 0, j = 0, e = 0}
  end
  local lastJ
  for k, s in ipairs(segs) do
    -- guard the order even for degenerate times: junctions never go back,
    -- part 1 never reaches before the previous junction
    if lastJ and s.J < lastJ then s.J = lastJ end
    if lastJ then s.X = clamp(s.X, 0, s.J - lastJ) end
    lastJ = s.J
  end
  local function emit(p, start, x, len2, kind, jl)
    local u = p.unit or filler
    local skip = p.unit == nil
    out[#out + 1] = {
      _s1 = u.entry, _s2 = u.voice, _s3 = start,
      _s4 = {u.s, u.j, u.e}, _s5 = {x, len2},
      _s6 = {skip, skip}, _s7 = {false, NUCLEUS[p.cat] == true and not skip},
      _sf = {_1 = jl, _2 = kind},
    }
    counts[p.note] = counts[p.note] + 1
  end
  for k, s in ipairs(segs) do
    local p = s.sound
    local nextJ = segs[k + 1] and segs[k + 1].J or math.max(total, s.J)
    local len2 = math.max(nextJ - s.J, 0)
    local kind, jl = join_for(segs[k - 1] and segs[k - 1].sound, p, s.X)
    -- a long part 2 is sung as several segments of the same unit, each
    -- crossfaded into the one before, rather than one unit stretched
    -- without end (the session sings any part 2 whole, in pieces)
    local n = 1
    if p.unit and len2 > MAX_PART2 then n = math.ceil(len2 / MAX_PART2) end
    local step = len2 / n
    emit(p, s.J - s.X, s.X, step, kind, jl)
    for i = 1, n - 1 do
      local x = math.min(clamp(p.unit.j - p.unit.s, XMIN, XMAX), X_SHARE * step)
      local J = s.J + i * step
      emit(p, J - x, x, step, "none", x)
    end
  end
  return out, counts
end

-- _f9: the start of every note (seconds from the first) and the total.
function lirn._f9(_, score)
  local info, total = read_notes(score)
  local times = {}
  for i, n in ipairs(info) do times[i] = n.T end
  return times, total
end
