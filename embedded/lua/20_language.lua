-- Front-end script: language environments, syllables and word look-up.

local split = front.split

-- Syllables, notes and scores.
function clf.syllable:new(env, phonemes)
  for _, p in ipairs(phonemes) do
    if env.phones[p] == nil then error("unknown phoneme " .. tostring(p)) end
  end
  return {phonemes = phonemes}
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

