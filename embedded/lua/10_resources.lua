-- Front-end script, part 1: the language resources (dictionaries, phone
-- sets, the pinyin -> X-SAMPA mapping and the probability tables) and the
-- languages that declare them.
--
-- Every resource is an object with two methods the engine calls when a
-- session is created: res:source(name) remembers where the data comes from
-- (a file name in the resource folder, or the name of a block built into
-- the program) and res:load() fetches the bytes, parses them into res.data
-- and answers res.data (nil when the bytes could not be had: a missing
-- dictionary file then stops the session's creation). A packed table is
-- unpacked when res.data is first read (load answers its bytes). To fetch
-- the bytes load uses the loaders the engine lent it in fields of the
-- resource: loader_im(name) for built-in blocks, loader_fs(name) for files of the
-- resource folder, loader_tr(bytes) to unpack a packed probability table.
--
-- Parsed forms (res.data):
--   dictionary  {text, entries = {key -> where its value starts in text},
--               maxlen = longest key in bytes, count = number of keys}. The
--               value is cut out of the text and split when a word is looked
--               up (front.dict_get, front.dict_fields), so a 130,000-line
--               dictionary costs one pattern match per line at load time.
--               The Japanese word list (kind lazydict) is indexed when a
--               word first needs it: lyrics in kana never pay for it.
--   phone set   {list = {symbol, ...} in block order, cat = {symbol ->
--               category word}}, with the methods list() and categorize()
--               of a phoneme inventory (so vudezor.clpd accepts it).
--   mapping     {rules = {{left = {...}, right = {...}}, ...} in block
--               order, map = {left text -> right list}}.
--   table       what loader_tr unpacked: {name -> {name -> value}}, or nil
--               when the bytes do not unpack.
--
-- Text parsing is defensive: a line starting with "#" is a comment, blank
-- lines, lines over front.max_line bytes and lines without a key and a
-- value are skipped; the first line of a key wins. Nothing in a file can
-- make load raise an error.

front.max_line = 4096

-- Dictionary text -> {text, entries = {key -> position of its value in
-- text}, maxlen, count}. Lines end at LF (a CR before it is white space).
-- One pattern match per line finds the key and where its value starts;
-- the value itself is cut out when the key is looked up (front.dict_get),
-- so indexing allocates nothing but the keys. Blanks before the key are
-- allowed; comment lines and lines with a blank value never match.
local function index_dict(dict)
  local entries, maxlen, count = {}, 0, 0
  local max_line = front.max_line
  for start, key, pos, stop in string.gmatch(dict.text, "\n()[ \t]*([^%s#][^ \t\n]*)[ \t]+()%S[^\n]*()") do
    if entries[key] == nil and stop - start <= max_line then
      entries[key] = pos
      count = count + 1
      if #key > maxlen then maxlen = #key end
    end
  end
  rawset(dict, "entries", entries)
  rawset(dict, "maxlen", maxlen)
  rawset(dict, "count", count)
end

-- A lazy dictionary is indexed the first time entries, maxlen or count is
-- read.
local LazyDict = {
  __index = function(dict, k)
    if k == "entries" or k == "maxlen" or k == "count" then
      index_dict(dict)
      return rawget(dict, k)
    end
  end,
}

-- lazy: index on first use (a large dictionary that some lyrics never
-- need, such as the Japanese word list for lyrics written in kana).
function front.parse_dict(bytes, lazy)
  local dict = setmetatable({text = "\n" .. bytes}, LazyDict)
  if not lazy then index_dict(dict) end
  return dict
end

-- The value of key in a parsed dictionary (the rest of its line), or nil
-- when the key is absent or its value blank.
function front.dict_get(dict, key)
  if dict == nil then return nil end
  local pos = dict.entries[key]
  if pos == nil then return nil end
  local text = dict.text
  local stop = string.find(text, "\n", pos, true)
  local rest = string.sub(text, pos, (stop or #text + 1) - 1)
  if not string.find(rest, "%S") then return nil end
  return rest
end

-- The blank-separated fields of a dictionary value as a list.
function front.dict_fields(rest)
  local out = {}
  for f in string.gmatch(rest, "%S+") do out[#out + 1] = f end
  return out
end

-- Phoneme inventory: the methods a phone set offers (vudezor.clpd calls
-- list and categorize).
local Inventory = {}
Inventory.__index = Inventory

function Inventory:list()
  local out = {}
  for i, s in ipairs(self.list_) do out[i] = s end
  return out
end

function Inventory:categorize(name)
  return self.cat[name]
end

-- Phone set text: "symbol category" per line. A line without exactly two
-- fields, or a symbol given twice, is skipped.
function front.parse_phones(bytes)
  local list, cat = {}, {}
  for line in string.gmatch(bytes, "[^\n]+") do
    if #line <= front.max_line and string.byte(line, 1) ~= 35 then
      local sym, c = string.match(line, "^%s*(%S+)%s+(%S+)%s*$")
      if sym and cat[sym] == nil then
        list[#list + 1] = sym
        cat[sym] = c
      end
    end
  end
  return setmetatable({list_ = list, cat = cat}, Inventory)
end

-- Mapping text: "left symbols,right symbols" per line.
function front.parse_mapping(bytes)
  local rules, map = {}, {}
  for line in string.gmatch(bytes, "[^\n]+") do
    if #line <= front.max_line then
      local left, right = string.match(line, "^([^,]*),([^,]*)$")
      if left then
        local l, r = front.dict_fields(left), front.dict_fields(right)
        local key = table.concat(l, " ")
        if #l > 0 and map[key] == nil then
          rules[#rules + 1] = {left = l, right = r}
          map[key] = r
        end
      end
    end
  end
  return {rules = rules, map = map}
end

local parsers = {
  dict = front.parse_dict,
  lazydict = function(bytes) return front.parse_dict(bytes, true) end,
  phones = front.parse_phones,
  mapping = front.parse_mapping,
}

local Resource = {}

-- A packed table is unpacked the first time its data is read (the English
-- letter-to-sound table takes tens of milliseconds, and most lyrics never
-- need it); load keeps the bytes until then.
function Resource.__index(res, k)
  if k == "data" then
    local bytes = rawget(res, "packed")
    if bytes == nil then return nil end
    rawset(res, "packed", nil)
    local data = res.loader_tr(bytes)
    rawset(res, "data", data)
    return data
  end
  return Resource[k]
end

function Resource:source(name)
  self.src = name
end

-- Built-in block first (the engine lends loader_im for blocks and for the
-- empty dictionary "dummy"), then the resource folder.
function Resource:load()
  local src = self.src
  if type(src) ~= "string" then return nil end
  local bytes
  if self.loader_im then bytes = self.loader_im(src) end
  if bytes == nil and self.loader_fs then bytes = self.loader_fs(src) end
  if type(bytes) ~= "string" then return nil end
  if self.kind == "table" then
    if not self.loader_tr then return nil end
    self.data = nil
    self.packed = bytes
    return bytes
  end
  local data = parsers[self.kind](bytes)
  self.data = data
  return data
end

local function resource(kind, default_source)
  return setmetatable({kind = kind, src = default_source}, Resource)
end

-- A language: its resources (name -> {kind, source}) and its phone sets
-- (name -> the resources that make it).
local function language(list, phonesets)
  local res = {}
  for _, r in ipairs(list) do res[r[1]] = resource(r[2], r[3]) end
  return {resources = res, phonesets = phonesets}
end

-- In the order the engine loads them.
clf.languages.english = language({
  {"cmudict", "dict", "cmudict-07b.txt"},
  {"arpabet_phones", "phones", "english_arpabet_phones"},
  {"arpabet_pg2p", "table", "english_arpabet_pg2p"},
  {"arpabet_pbgp", "table", "english_arpabet_pbgp"},
}, {
  arpabet = {phones = "arpabet_phones", default_vowel = "ah"},
})

clf.languages.mandarin = language({
  {"cedict", "dict", "cedict.txt"},
  {"pinyin_c_dict", "dict", "mandarin-pinyin-c-dict.txt"},
  {"xsampa_dict", "dict", "mandarin-xsampa-dict.txt"},
  {"pinyin_c_phones", "phones", "mandarin_pinyin_c_phones"},
  {"pinyin_c_pg2p", "table", "mandarin_pinyin_c_pg2p"},
  {"pinyin_c_pbgp", "table", "mandarin_pinyin_c_pbgp"},
  {"pinyin_c_to_xsampa", "mapping", "mandarin_pinyin_c_to_xsampa"},
  {"xsampa_phones", "phones", "mandarin_xsampa_phones"},
  {"xsampa_pg2p", "table", "mandarin_xsampa_pg2p"},
  {"xsampa_pbgp", "table", "mandarin_xsampa_pbgp"},
}, {
  pinyin_c = {phones = "pinyin_c_phones", syllables = "pinyin_c_dict", default_vowel = "a"},
  xsampa = {phones = "xsampa_phones", syllables = "xsampa_dict", default_vowel = "a"},
})

clf.languages.japanese = language({
  {"edict", "lazydict", "edict.txt"},
  {"hira2romaji_dict", "dict", "japanese-hira2romaji-dict.txt"},
  {"kata2romaji_dict", "dict", "japanese-kata2romaji-dict.txt"},
  {"sute2romaji_dict", "dict", "japanese-sute2romaji-dict.txt"},
  {"romaji_dict", "dict", "japanese-romaji-dict.txt"},
  {"romaji_phones", "phones", "japanese_romaji_phones"},
  {"romaji_pg2p", "table", "japanese_romaji_pg2p"},
  {"romaji_pbgp", "table", "japanese_romaji_pbgp"},
}, {
  romaji = {phones = "romaji_phones", default_vowel = "a"},
})
