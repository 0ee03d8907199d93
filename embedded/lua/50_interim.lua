-- Front-end script (interim version): a small, complete front end that
-- honours the bridge's contract so that every bridge operation has a real
-- counterpart. Words are given as phoneme strings ("k.aa-t" is two
-- syllables, k aa and t) or looked up in the language's dictionary.
--
-- Voice index, binary form: "L7L1", int32 file count, then the file names
-- as zero-terminated strings. Text form: lines "file <name>"; an index
-- without files answers code 1, an unknown keyword code 2.

local split = front.split

-- Resources: source(name) remembers the name, load() fetches the bytes with
-- the loader the bridge lent (built-in block or file) and parses them.
local Resource = {}
Resource.__index = Resource

local function resource(kind)
  return setmetatable({kind = kind}, Resource)
end

function Resource:source(name)
  self.src = name
end

local parsers = {}

function parsers.phones(bytes)
  local set = {}
  for line in string.gmatch(bytes, "[^\n]+") do
    local sym, cat = string.match(line, "^(%S+) (%a+)$")
    if not sym then error("bad phone line: " .. line) end
    set[sym] = cat
  end
  return set
end

function parsers.mapping(bytes)
  local map = {}
  for line in string.gmatch(bytes, "[^\n]+") do
    local left, right = string.match(line, "^([^,]*),([^,]*)$")
    if not left then error("bad mapping line: " .. line) end
    map[left] = split(right, " ")
  end
  return map
end

-- Dictionary lines: WORD ph ph - ph ph (a "-" separates syllables).
function parsers.dict(bytes)
  local dict = {}
  for line in string.gmatch(bytes, "[^\r\n]+") do
    local words = split(line, " ")
    if #words > 1 and string.sub(line, 1, 1) ~= "#" then
      local syls, cur = {}, {}
      for i = 2, #words do
        if words[i] == "-" then
          syls[#syls + 1] = cur
          cur = {}
        else
          cur[#cur + 1] = words[i]
        end
      end
      syls[#syls + 1] = cur
      dict[words[1]] = syls
    end
  end
  return dict
end

function Resource:load()
  local bytes
  if self.loader_im then bytes = self.loader_im(self.src) end
  if bytes == nil and self.loader_fs then bytes = self.loader_fs(self.src) end
  if bytes == nil then return nil end
  if self.kind == "table" then
    self.data = self.loader_tr(bytes)
  else
    self.data = parsers[self.kind](bytes)
  end
  return self.data
end

local function language(resources, phonesets)
  local res = {}
  for name, kind in pairs(resources) do res[name] = resource(kind) end
  return {resources = res, phonesets = phonesets}
end

clf.languages.english = language(
  {cmudict = "dict", arpabet_phones = "phones", arpabet_pg2p = "table", arpabet_pbgp = "table"},
  {arpabet = {phones = "arpabet_phones", dict = "cmudict"}})
clf.languages.mandarin = language(
  {cedict = "dict", pinyin_c_dict = "dict", xsampa_dict = "dict",
   pinyin_c_phones = "phones", pinyin_c_pg2p = "table", pinyin_c_pbgp = "table",
   pinyin_c_to_xsampa = "mapping", xsampa_phones = "phones", xsampa_pg2p = "table",
   xsampa_pbgp = "table"},
  {pinyin_c = {phones = "pinyin_c_phones", dict = "pinyin_c_dict"},
   xsampa = {phones = "xsampa_phones", dict = "xsampa_dict"}})
clf.languages.japanese = language(
  {edict = "dict", hira2romaji_dict = "dict", kata2romaji_dict = "dict",
   sute2romaji_dict = "dict", romaji_dict = "dict", romaji_phones = "phones",
   romaji_pg2p = "table", romaji_pbgp = "table"},
  {romaji = {phones = "romaji_phones", dict = "romaji_dict"}})

-- Syllables, notes and scores.
function clf.syllable:new(env, phonemes)
  for _, p in ipairs(phonemes) do
    if env.phones[p] == nil then error("unknown phoneme " .. tostring(p)) end
  end
  return {phonemes = phonemes}
end

lirn.score = {}
function lirn.score:new()
  return {notes = {}}
end

lirn.note = {}
function lirn.note:new(duration, key, lyric)
  return {duration = duration, key = key, lyric = lyric, attributes = {}}
end

-- _f1: the environment of a language and phone set; code 1 for an unknown
-- language, 2 for an unknown phone set.
function lirn:_f1(lang, phoneset)
  local l = clf.languages[lang]
  if not l then return nil, 1 end
  local ps = l.phonesets[phoneset]
  if not ps then return nil, 2 end
  local phones = l.resources[ps.phones].data
  local dict = l.resources[ps.dict].data
  if not phones then error("phone set not loaded") end
  return {language = lang, phones = phones, dict = dict or {}}, 0
end

-- _f2: syllables of a word.
function lirn:_f2(env, word)
  local syls = env.dict[word]
  if syls then return syls end
  syls = {}
  for _, s in ipairs(split(word, "-")) do
    local syl = split(s, ".")
    for _, p in ipairs(syl) do
      if env.phones[p] == nil then error("cannot pronounce " .. word) end
    end
    syls[#syls + 1] = syl
  end
  return syls
end

-- _f3: binary voice index.
function lirn:_f3(env, bytes)
  if binary.rstr(bytes, 0, 4) ~= "L7L1" then return nil end
  local n = binary.ri32(bytes, 4) or 0
  local files, pos = {}, 8
  for i = 1, n do
    local name = binary.rstr(bytes, pos)
    files[i] = name
    pos = pos + #name + 1
  end
  return {files = files}
end

-- _f4: text voice index.
function lirn:_f4(env, folder, text)
  local files = {}
  for line in string.gmatch(text, "[^\r\n]+") do
    local key, value = string.match(line, "^(%S+)%s+(%S+)$")
    if key ~= "file" then return nil, 2 end
    files[#files + 1] = value
  end
  if #files == 0 then return nil, 1 end
  return {files = files, folder = folder}, 0
end

-- _f5: a text index must not list a file twice.
function lirn:_f5(index)
  local seen = {}
  for _, f in ipairs(index.files) do
    if seen[f] then error("file listed twice: " .. f) end
    seen[f] = true
  end
end

-- _f6: an index needs at least one voice data file.
function lirn:_f6(index)
  if #index.files == 0 then error("no voice data file") end
  index.ready = true
end

function lirn:_f7(db)
  return db.files
end

-- _f8: one segment per phoneme of each note, sharing the note's duration.
local joins = {"left", "mid", "right", "semi-left"}
function lirn._f8(_, db, score)
  local segs, counts, t = {}, {}, 0
  for i, note in ipairs(score.notes) do
    local ph = note.syllable.phonemes
    local d = note.duration / math.max(#ph, 1)
    for j, p in ipairs(ph) do
      segs[#segs + 1] = {
        _s1 = p, _s2 = db.files[1], _s3 = t + (j - 1) * d,
        _s4 = {0, d / 2, d}, _s5 = {d / 2, d / 2},
        _s6 = {p == "sil", p == "sil"}, _s7 = {note.lyric == "!con", false},
        _sf = {_1 = 0.01, _2 = joins[(j - 1) % #joins + 1]},
      }
    end
    counts[i] = #ph
    t = t + note.duration
  end
  return segs, counts
end

-- _f9: start time of every note and the total length.
function lirn._f9(_, score)
  local times, t = {}, 0
  for i, note in ipairs(score.notes) do
    times[i] = t
    t = t + note.duration
  end
  return times, t
end
