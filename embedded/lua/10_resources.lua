-- Front-end script: language resources (dictionaries, phone sets, mappings,
-- probability tables) and the languages that declare them.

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

