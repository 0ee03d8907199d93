-- A front-end chunk for the bridge tests: every method of the contract
-- answers what the table `behave` says (set by the test through the C API),
-- or a plain default. Arguments of the last call of each method are kept in
-- `seen`.

behave = {}
seen = {}

local function method(name, default)
  return function(...)
    seen[name] = table.pack(...)
    local b = behave[name]
    if b then return b(...) end
    return default(...)
  end
end

lirn = {score = {}, note = {}}
clf = {languages = {}, resource = {}, syllable = {}}

lirn._f1 = method("_f1", function(self, language, phoneset)
  return {language = language, phoneset = phoneset}, 0
end)
lirn._f2 = method("_f2", function(self, env, word) return {{word}} end)
lirn._f3 = method("_f3", function(self, env, bytes) return {bytes = bytes} end)
lirn._f4 = method("_f4", function(self, env, folder, text)
  return {folder = folder, text = text}, 0
end)
lirn._f5 = method("_f5", function(self, index) end)
lirn._f6 = method("_f6", function(self, index) end)
lirn._f7 = method("_f7", function(self, db) return {"voice_a", "voice_b"} end)
lirn._f8 = method("_f8", function(self, db, score)
  local segs, counts = {}, {}
  for i, note in ipairs(score.notes) do
    segs[i] = {_s1 = note.lyric, _s2 = "voice", _s3 = i, _s4 = {1, 2, 3}, _s5 = {4, 5},
               _s6 = {false, false}, _s7 = {true, false}, _sf = {_1 = 0.5, _2 = "mid"}}
    counts[i] = 1
  end
  return segs, counts
end)
lirn._f9 = method("_f9", function(self, score)
  local t = {}
  for i, note in ipairs(score.notes) do t[i] = note.duration end
  return t, #t
end)

function lirn.score:new()
  seen.score_new = table.pack(self)
  if behave.score_new then return behave.score_new(self) end
  return {notes = {}}
end

function lirn.note:new(duration, key, lyric)
  if behave.note_new then return behave.note_new(self, duration, key, lyric) end
  return {duration = duration, key = key, lyric = lyric, attributes = {}}
end

function clf.syllable:new(env, phonemes)
  if behave.syllable_new then return behave.syllable_new(self, env, phonemes) end
  return {env = env, phonemes = phonemes}
end

-- Resources: each records its calls in `log`; behave.resource(name, step)
-- may change what a step does.
log = {}
local Resource = {}
Resource.__index = Resource
function Resource:source(name)
  log[#log + 1] = self.name .. ":source:" .. name
  if behave.resource then behave.resource(self, "source") end
  self.src = name
end
function Resource:load()
  log[#log + 1] = self.name .. ":load"
  if behave.resource then return behave.resource(self, "load") end
  if self.loader_tr then return self.loader_tr(self.loader_im(self.src)) end
  if self.loader_im then return self.loader_im(self.src) end
  return self.loader_fs(self.src)
end

local names = {
  english = {"cmudict", "arpabet_phones", "arpabet_pg2p", "arpabet_pbgp"},
  mandarin = {"cedict", "pinyin_c_dict", "xsampa_dict", "pinyin_c_phones", "pinyin_c_pg2p",
              "pinyin_c_pbgp", "pinyin_c_to_xsampa", "xsampa_phones", "xsampa_pg2p",
              "xsampa_pbgp"},
  japanese = {"edict", "hira2romaji_dict", "kata2romaji_dict", "sute2romaji_dict",
              "romaji_dict", "romaji_phones", "romaji_pg2p", "romaji_pbgp"},
}
for lang, list in pairs(names) do
  local res = {}
  for _, n in ipairs(list) do res[n] = setmetatable({name = n}, Resource) end
  clf.languages[lang] = {resources = res}
end
