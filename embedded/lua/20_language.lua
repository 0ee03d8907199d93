-- Front-end script, part 2: language environments (_f1), syllables
-- (clf.syllable) and the syllables of a lyric word (_f2) in English,
-- Japanese and Mandarin. docs/words-to-phonemes.md explains the rules.

local byte, sub, find, lower = string.byte, string.sub, string.find, string.lower

local EMPTY_DICT = {text = "\n", entries = {}, maxlen = 0, count = 0}

------------------------------------------------------------------------
-- Characters

-- The characters of s: a list of {i = first byte, j = last byte, cp = code
-- point}. A byte that does not begin a well-formed UTF-8 sequence (stray
-- continuation byte, overlong form, surrogate, truncated sequence) is a
-- character of its own with cp = -1.
function front.utf8_chars(s)
  local out, i, n = {}, 1, #s
  while i <= n do
    local c = byte(s, i)
    local len, cp, min = 1, -1, 0
    if c < 0x80 then
      cp = c
    elseif c >= 0xC2 and c <= 0xDF then
      len, cp, min = 2, c & 0x1F, 0x80
    elseif c >= 0xE0 and c <= 0xEF then
      len, cp, min = 3, c & 0x0F, 0x800
    elseif c >= 0xF0 and c <= 0xF4 then
      len, cp, min = 4, c & 0x07, 0x10000
    end
    if len > 1 then
      local ok = i + len - 1 <= n
      if ok then
        for k = 1, len - 1 do
          local b = byte(s, i + k)
          if b < 0x80 or b > 0xBF then
            ok = false
            break
          end
          cp = (cp << 6) | (b & 0x3F)
        end
      end
      if not ok or cp < min or cp > 0x10FFFF or (cp >= 0xD800 and cp <= 0xDFFF) then
        len, cp = 1, -1
      end
    end
    out[#out + 1] = {i = i, j = i + len - 1, cp = cp}
    i = i + len
  end
  return out
end

-- Hiragana, katakana (with the prolonged sound mark ー, without the middle
-- dot ・) and the small katakana extension.
function front.is_kana(cp)
  return (cp >= 0x3041 and cp <= 0x309F) or (cp >= 0x30A0 and cp <= 0x30FF and cp ~= 0x30FB)
      or (cp >= 0x31F0 and cp <= 0x31FF)
end

-- CJK ideographs (with the iteration mark 々 and 〆).
function front.is_han(cp)
  return (cp >= 0x4E00 and cp <= 0x9FFF) or (cp >= 0x3400 and cp <= 0x4DBF)
      or (cp >= 0xF900 and cp <= 0xFAFF) or (cp >= 0x20000 and cp <= 0x3134F)
      or cp == 0x3005 or cp == 0x3006
end

local function is_ascii_alnum(cp)
  return (cp >= 0x30 and cp <= 0x39) or (cp >= 0x41 and cp <= 0x5A) or (cp >= 0x61 and cp <= 0x7A)
end

local function is_ascii_letter(cp)
  return (cp >= 0x41 and cp <= 0x5A) or (cp >= 0x61 and cp <= 0x7A)
end

-- A character that can be part of a word (letters and digits of the
-- scripts the languages read, Latin with accents, Greek, Cyrillic, Hangul,
-- full-width letters and digits). Everything else is a symbol.
function front.is_word_char(cp)
  if cp < 0x80 then return is_ascii_alnum(cp) end
  return (cp >= 0xC0 and cp <= 0x24F and cp ~= 0xD7 and cp ~= 0xF7)
      or (cp >= 0x370 and cp <= 0x52F) or front.is_kana(cp) or front.is_han(cp)
      or (cp >= 0xAC00 and cp <= 0xD7A3) or (cp >= 0xFF10 and cp <= 0xFF19)
      or (cp >= 0xFF21 and cp <= 0xFF3A) or (cp >= 0xFF41 and cp <= 0xFF5A)
end

-- s without the leading and trailing bytes of the Lua character class
-- body class ("%s", "%p%c%s"); linear in the length of s.
function front.trim(s, class)
  local a = find(s, "[^" .. class .. "]")
  if not a then return "" end
  local b, pat = #s, "^[" .. class .. "]$"
  while b > a and find(sub(s, b, b), pat) do b = b - 1 end
  return sub(s, a, b)
end

local function has_word_char(chars)
  for _, c in ipairs(chars) do
    if front.is_word_char(c.cp) then return true end
  end
  return false
end

------------------------------------------------------------------------
-- Phonemes and syllables

local function is_nucleus(cat)
  return cat == "vowel" or cat == "diphthong"
end

-- The known phonemes of a list (strings only), in order.
local function known(env, list)
  local out, phones = {}, env.phones or {}
  for _, p in ipairs(list) do
    if type(p) == "string" and phones[p] then out[#out + 1] = p end
  end
  return out
end

-- Adds the known phonemes of key's value in dict to syls as one syllable
-- (nothing when the key is absent or none of its phonemes is known).
local function add_dict_syllable(env, syls, dict, key)
  local rest = front.dict_get(dict, key)
  if rest then
    local ph = known(env, front.dict_fields(rest))
    if #ph > 0 then syls[#syls + 1] = ph end
  end
end

-- The phonemes of a list that the categories know (numbers in their string
-- form), split into onset, nucleus (the first run of vowels and diphthongs)
-- and coda: ph, onset, nucleus, coda. Without vowel everything is onset.
function front.syllable_parts(phonemes, phones)
  local ph, onset, nucleus, coda = {}, {}, {}, {}
  if type(phonemes) == "table" then
    local part = onset
    for _, p in ipairs(phonemes) do
      if type(p) == "number" then p = tostring(p) end
      local cat = type(p) == "string" and phones[p]
      if cat then
        ph[#ph + 1] = p
        if is_nucleus(cat) then
          if part == onset then part = nucleus end
        elseif part == nucleus then
          part = coda
        end
        part[#part + 1] = p
      end
    end
  end
  return ph, onset, nucleus, coda
end

-- clf.syllable:new(env, phonemes): the known phonemes with their onset,
-- nucleus and coda.
function clf.syllable:new(env, phonemes)
  local phones = type(env) == "table" and type(env.phones) == "table" and env.phones or {}
  local ph, onset, nucleus, coda = front.syllable_parts(phonemes, phones)
  return {phonemes = ph, onset = onset, nucleus = nucleus, coda = coda}
end

-- Sonority ranks of the consonant categories for onset building.
local SONORITY = {stop = 1, affricate = 1, fricative = 1, aspirate = 1, nasal = 2, liquid = 3,
                  semivowel = 4}

-- Whether the consonants c[a..b] may begin a syllable (see
-- docs/words-to-phonemes.md): at most three; no coda, silence or affricate
-- in a cluster and none of env.onset.never; rising sonority, except that
-- env.onset.s may precede the stops of env.onset.s_stops; a nasal only
-- after env.onset.s (English) or alone; pairs in env.onset.bad refused.
local function legal_onset(env, c, a, b)
  local rules = env.onset or {}
  local n = b - a + 1
  if n == 0 then return true end
  if n > 3 then return false end
  local prev_rank, prev = 0, nil
  for k = a, b do
    local p = c[k]
    local cat = env.phones[p]
    local rank = SONORITY[cat]
    if rank == nil or (rules.never and rules.never[p]) then return false end
    if n > 1 and cat == "affricate" then return false end
    if prev then
      local ok = rank > prev_rank
      if rules.s and prev == rules.s and rules.s_stops and rules.s_stops[p] then ok = true end
      if cat == "nasal" and rules.s and prev ~= rules.s then ok = false end
      if rules.bad and rules.bad[prev .. " " .. p] then ok = false end
      if not ok then return false end
    end
    prev_rank, prev = rank, p
  end
  return true
end

-- A flat list of known phonemes -> syllables: one per vowel or diphthong;
-- consonants before the first vowel join its onset, those after the last
-- its coda; between two vowels the next syllable takes the longest legal
-- onset from the end of the consonant run, the rest is the coda before.
-- Without any vowel the whole list is one syllable.
function front.syllabify(env, phonemes)
  local nuclei = {}
  for k, p in ipairs(phonemes) do
    if is_nucleus(env.phones[p]) then nuclei[#nuclei + 1] = k end
  end
  if #nuclei == 0 then
    if #phonemes == 0 then return {} end
    return {phonemes}
  end
  local syls = {}
  local start = 1
  for s = 1, #nuclei do
    local nuc = nuclei[s]
    local stop
    if s == #nuclei then
      stop = #phonemes
    else
      local nxt = nuclei[s + 1]
      -- the consonants nuc+1 .. nxt-1: find the longest legal onset suffix
      local split = nxt
      for a = nuc + 1, nxt - 1 do
        if legal_onset(env, phonemes, a, nxt - 1) then
          split = a
          break
        end
      end
      stop = split - 1
    end
    local syl = {}
    for k = start, stop do syl[#syl + 1] = phonemes[k] end
    syls[#syls + 1] = syl
    start = stop + 1
  end
  return syls
end

-- Phoneme text "p p - p p": syllables as given ("-" between them), or,
-- when split is set and there is no "-", syllabified. Unknown phonemes are
-- dropped, and so are syllables left empty.
local function phoneme_text(env, text, split)
  local fields = front.dict_fields(text)
  local dash = false
  for _, f in ipairs(fields) do
    if f == "-" then dash = true end
  end
  if split and not dash then return front.syllabify(env, known(env, fields)) end
  local syls, cur = {}, {}
  for _, f in ipairs(fields) do
    if f == "-" then
      if #cur > 0 then syls[#syls + 1] = cur end
      cur = {}
    elseif env.phones[f] then
      cur[#cur + 1] = f
    end
  end
  if #cur > 0 then syls[#syls + 1] = cur end
  return syls
end

local function default_syllables(env)
  if env.default_vowel and env.phones[env.default_vowel] then return {{env.default_vowel}} end
  return {}
end

local function append(out, syls)
  for _, s in ipairs(syls) do out[#out + 1] = s end
end

-- Splits the string s (bytes) into keys by longest match: cand(i) gives
-- the candidates at byte i as a list of {length, key}, longest first. The
-- split takes at each position the longest candidate after which the rest
-- can still be split completely; where no complete split exists it takes
-- the longest candidate, and skips a byte that starts none.
function front.segment(s, cand)
  local n = #s
  local full, choice = {[n + 1] = true}, {}
  for i = n, 1, -1 do
    full[i] = false
    for _, c in ipairs(cand(i)) do
      if full[i + c[1]] then
        full[i], choice[i] = true, c
        break
      end
    end
  end
  local keys, i = {}, 1
  while i <= n do
    local c = choice[i]
    if not full[i] then c = cand(i)[1] end
    if c then
      keys[#keys + 1] = c[2]
      i = i + c[1]
    else
      i = i + 1
    end
  end
  return keys
end

-- Candidates of s at i that are keys of dict, longest first.
local function dict_candidates(dict, s, i)
  local out = {}
  for len = math.min(dict.maxlen, #s - i + 1), 1, -1 do
    local key = sub(s, i, i + len - 1)
    if dict.entries[key] then out[#out + 1] = {len, key} end
  end
  return out
end

------------------------------------------------------------------------
-- English

-- The dictionary syllables of w (nil when absent or when none of its
-- phonemes is in the phone set).
local function english_lookup(env, w)
  local rest = front.dict_get(env.words, w)
  if not rest then return nil end
  local syls = phoneme_text(env, rest, false)
  if #syls == 0 then return nil end
  return syls
end

local function english_word(env, token)
  local w = lower(token)
  local syls = english_lookup(env, w)
  if syls then return syls end
  -- surrounding punctuation (ASCII) off
  w = front.trim(w, "%p%c%s")
  if w == "" or not find(w, "[%w\128-\255]") then return {} end
  if not has_word_char(front.utf8_chars(w)) then return {} end
  syls = english_lookup(env, w)
  if syls then return syls end
  -- a hyphenated compound: its parts
  if find(w, "-", 1, true) then
    local out = {}
    for part in string.gmatch(w, "[^%-]+") do append(out, english_word(env, part)) end
    if #out > 0 then return out end
  end
  if type(front.g2p_english) == "function" then
    local ok, ph = pcall(front.g2p_english, env, w)
    if ok and type(ph) == "table" then
      syls = front.syllabify(env, known(env, ph))
      if #syls > 0 then return syls end
    end
  end
  return default_syllables(env)
end

------------------------------------------------------------------------
-- Japanese

-- Adds one mora (its romaji) to syls: "cl" (the small tsu) closes the
-- syllable before it, or stands alone at the start; "-" (the prolonged
-- sound mark) repeats the last vowel as a syllable of its own; any other
-- romaji is a syllable of its phonemes.
local function add_mora(env, syls, romaji)
  if romaji == "cl" and env.phones.cl then
    if #syls > 0 then
      local last = syls[#syls]
      last[#last + 1] = "cl"
    else
      syls[1] = {"cl"}
    end
    return
  end
  if romaji == "-" then
    local last = syls[#syls]
    if last then
      for k = #last, 1, -1 do
        if is_nucleus(env.phones[last[k]]) then
          syls[#syls + 1] = {last[k]}
          return
        end
      end
    end
    return
  end
  add_dict_syllable(env, syls, env.romaji, romaji)
end

-- The morae of the characters chars[a..b] of s, read as kana by longest
-- match over the kana tables; a character that starts no kana key is
-- skipped. Answers the index after the last character read.
local function read_kana(env, syls, s, chars, a, b)
  local kana = env.kana
  local k = a
  while k <= b and front.is_kana(chars[k].cp) do
    local found
    for e = math.min(b, k + kana.maxlen - 1), k, -1 do
      local len = chars[e].j - chars[k].i + 1
      if len <= kana.maxlen then
        local key = sub(s, chars[k].i, chars[e].j)
        local romaji = kana.map[key]
        if romaji then
          found = e
          add_mora(env, syls, romaji)
          break
        end
      end
    end
    k = (found or k) + 1
  end
  return k
end

-- Romaji input: longest match over the romaji table (lower case), with n
-- before a consonant (or at the end) as the moraic nasal N and a doubled
-- consonant as the small tsu cl.
local function read_romaji(env, syls, letters)
  local dict = env.romaji
  local s = lower(letters)
  local keys = front.segment(s, function(i)
    local out = dict_candidates(dict, s, i)
    local c = sub(s, i, i)
    if c == "n" and dict.entries.n == nil and dict.entries.N then
      out[#out + 1] = {1, "N"}
    elseif c == sub(s, i + 1, i + 1) and not find(c, "[aeioun]") and dict.entries.cl then
      out[#out + 1] = {1, "cl"}
    end
    return out
  end)
  for _, key in ipairs(keys) do add_mora(env, syls, key) end
end

local function japanese_word(env, token)
  local chars = front.utf8_chars(token)
  if not has_word_char(chars) then return {} end
  local syls = {}
  local has_han = false
  for _, c in ipairs(chars) do
    if front.is_han(c.cp) then has_han = true end
  end
  -- a word with kanji that edict knows whole
  local reading = has_han and front.dict_get(env.words, token)
  if reading then
    local r = front.dict_fields(reading)[1]
    local rc = front.utf8_chars(r)
    read_kana(env, syls, r, rc, 1, #rc)
    if #syls > 0 then return syls end
  end
  local n, k = #chars, 1
  local words = env.words
  while k <= n do
    local cp = chars[k].cp
    if front.is_kana(cp) then
      local nk = read_kana(env, syls, token, chars, k, n)
      k = nk > k and nk or k + 1
    elseif cp >= 0 and is_ascii_letter(cp) then
      local e = k
      while e < n and is_ascii_letter(chars[e + 1].cp) do e = e + 1 end
      read_romaji(env, syls, sub(token, chars[k].i, chars[e].j))
      k = e + 1
    elseif front.is_han(cp) or (front.is_word_char(cp) and cp >= 0x80) then
      -- the longest prefix edict knows, read as kana; else skip the character
      local found
      for e = math.min(n, k + words.maxlen - 1), k, -1 do
        local len = chars[e].j - chars[k].i + 1
        if len <= words.maxlen then
          local r = front.dict_get(words, sub(token, chars[k].i, chars[e].j))
          r = r and front.dict_fields(r)[1]
          if r then
            local rc = front.utf8_chars(r)
            read_kana(env, syls, r, rc, 1, #rc)
            found = e
            break
          end
        end
      end
      k = (found or k) + 1
    else
      k = k + 1
    end
  end
  if #syls == 0 then return default_syllables(env) end
  return syls
end

------------------------------------------------------------------------
-- Mandarin

-- Pinyin tone marks and ü folded to plain letters (ü is "v").
local PINYIN_FOLD = {
  [0x101] = "a", [0xE1] = "a", [0x1CE] = "a", [0xE0] = "a",
  [0x113] = "e", [0xE9] = "e", [0x11B] = "e", [0xE8] = "e", [0xEA] = "e",
  [0x12B] = "i", [0xED] = "i", [0x1D0] = "i", [0xEC] = "i",
  [0x14D] = "o", [0xF3] = "o", [0x1D2] = "o", [0xF2] = "o",
  [0x16B] = "u", [0xFA] = "u", [0x1D4] = "u", [0xF9] = "u",
  [0x1D6] = "v", [0x1D8] = "v", [0x1DA] = "v", [0x1DC] = "v", [0xFC] = "v",
}

-- Run-together pinyin letters: longest match over the syllable table.
local function read_pinyin(env, syls, letters)
  local s = string.gsub(lower(letters), "u:", "v")
  local dict = env.syllables
  for _, key in ipairs(front.segment(s, function(i) return dict_candidates(dict, s, i) end)) do
    add_dict_syllable(env, syls, dict, key)
  end
end

local function mandarin_word(env, token)
  local chars = front.utf8_chars(token)
  if not has_word_char(chars) then return {} end
  local syls, letters = {}, {}
  local function flush()
    if #letters > 0 then
      read_pinyin(env, syls, table.concat(letters))
      letters = {}
    end
  end
  for _, c in ipairs(chars) do
    local cp = c.cp
    if cp >= 0 and (is_ascii_letter(cp) or cp == 0x3A) then -- ":" as in u:
      letters[#letters + 1] = sub(token, c.i, c.j)
    elseif PINYIN_FOLD[cp] then
      letters[#letters + 1] = PINYIN_FOLD[cp]
    else
      flush()
      if front.is_han(cp) then
        local py = front.dict_get(env.words, sub(token, c.i, c.j))
        if py then
          py = string.gsub(lower(front.dict_fields(py)[1]), "%d", "")
          py = string.gsub(string.gsub(py, "u:", "v"), "ü", "v")
          add_dict_syllable(env, syls, env.syllables, py)
        end
      end
    end
  end
  flush()
  if #syls == 0 then return default_syllables(env) end
  return syls
end

------------------------------------------------------------------------
-- Environments and words

local WORD = {english = english_word, japanese = japanese_word, mandarin = mandarin_word}

local function dict_data(resources, name)
  local r = resources[name]
  return r and r.data or EMPTY_DICT
end

-- The three kana tables as one map kana -> romaji (hiragana first; the
-- first key wins) with the longest key in bytes.
local function merged_kana(resources)
  local map, maxlen = {}, 0
  for _, name in ipairs({"hira2romaji_dict", "kata2romaji_dict", "sute2romaji_dict"}) do
    local d = dict_data(resources, name)
    for k in pairs(d.entries) do
      local romaji = front.dict_fields(front.dict_get(d, k) or "")[1]
      if map[k] == nil and romaji then map[k] = romaji end
    end
    if d.maxlen > maxlen then maxlen = d.maxlen end
  end
  return {map = map, maxlen = maxlen}
end

-- _f1: the environment of a language and phone set; code 1 for an unknown
-- language, 2 for a phone set the language does not have. The phone set's
-- resource must have been loaded.
function lirn:_f1(lang, phoneset)
  local l = type(lang) == "string" and rawget(clf.languages, lang)
  if type(l) ~= "table" then return nil, 1 end
  local ps = type(phoneset) == "string" and rawget(l.phonesets, phoneset)
  if type(ps) ~= "table" then return nil, 2 end
  local res = l.resources
  local inv = res[ps.phones].data
  if type(inv) ~= "table" then error("the phone set " .. phoneset .. " is not loaded") end
  local env = {
    language = lang,
    phoneset = phoneset,
    phones = inv.cat,
    phone_list = inv:list(),
    inventory = inv,
    default_vowel = ps.default_vowel,
  }
  if lang == "english" then
    env.words = dict_data(res, "cmudict")
    env.onset = {never = {ng = true}, s = "s", s_stops = {p = true, t = true, k = true},
                 bad = {["t l"] = true, ["d l"] = true, ["s r"] = true, ["th l"] = true}}
  elseif lang == "japanese" then
    env.words = dict_data(res, "edict")
    env.kana = merged_kana(res)
    env.romaji = dict_data(res, "romaji_dict")
  else
    env.words = dict_data(res, "cedict")
    env.syllables = dict_data(res, ps.syllables)
  end
  return env, 0
end

-- _f2: the syllables of a lyric word, each a list of phoneme strings.
--   ".p p p"   phoneme input (the editor's mark), syllabified unless "-"
--              separates the syllables
--   "[p p - p]" phonemes as given, "-" between syllables
--   otherwise  the word in the session's language; white space separates
--              words, whose syllables follow one another.
-- A word longer than front.max_line bytes gives no syllables; any other
-- word that yields none (empty, symbols or punctuation only, phoneme input
-- without a known phoneme) gives one syllable of the default vowel, so
-- that its note stays audible; unknown phonemes are dropped; nothing the
-- word holds raises an error.
local function word_syllables(env, word)
  word = front.trim(word, "%s")
  if word == "" then return {} end
  if byte(word, 1) == 46 then -- "."
    return phoneme_text(env, sub(word, 2), true)
  end
  local inner = string.match(word, "^%[(.*)%]$")
  if inner then return phoneme_text(env, inner, false) end
  local handler = WORD[env.language]
  if not handler then return {} end
  local out = {}
  for token in string.gmatch(word, "%S+") do append(out, handler(env, token)) end
  return out
end

function lirn:_f2(env, word)
  if type(env) ~= "table" or type(env.phones) ~= "table" then return {} end
  if type(word) == "number" then word = tostring(word) end
  if type(word) ~= "string" or #word > front.max_line then return {} end
  local out = word_syllables(env, word)
  if #out == 0 then return default_syllables(env) end
  return out
end
