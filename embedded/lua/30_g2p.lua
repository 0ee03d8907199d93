-- Front-end script: English letter-to-sound, for words the pronouncing
-- dictionary lacks.
--
-- The table (resource arpabet_pg2p, made by tools/g2p_table.py) maps windows
-- of letters to what the middle letter says. A window is named by its
-- letters with the middle one in upper case and "." beyond the word's ends:
-- "caT." is a 't' after "ca" at the end of a word. Its sub-table gives the
-- probabilities of the outputs: a phone, "_" (silent letter) or two phones
-- joined by "+" ("k+s" for the 'x' of "box"). Each letter takes the most
-- probable output of the largest window the table holds, trying the windows
-- below from the largest down (the single letter is always there).

local WINDOWS = { -- letters to the left, letters to the right
  {4, 4}, {3, 4}, {3, 3}, {2, 3}, {2, 2}, {1, 2}, {1, 1}, {0, 1}, {0, 0},
}
local PAD = string.rep(".", 4)
local sub, upper = string.sub, string.upper

-- The most probable output of a sub-table; ties go to the smaller name so
-- that the answer does not depend on the order of pairs().
local function best_output(dist, skip_silent)
  local best, bestp
  for out, p in pairs(dist) do
    if not (skip_silent and out == "_") and
       (bestp == nil or p > bestp or (p == bestp and out < best)) then
      best, bestp = out, p
    end
  end
  return best
end

local function append_output(list, out, phones)
  if out == nil or out == "_" then return end
  for ph in string.gmatch(out, "[^+]+") do
    if phones == nil or phones[ph] ~= nil then list[#list + 1] = ph end
  end
end

-- The ARPAbet phonemes of a word (letters a-z; other characters are
-- skipped), or nil when the word has no letter or the table is not loaded.
function front.g2p_english(env, word)
  local english = clf.languages.english
  local res = english and english.resources.arpabet_pg2p
  local tbl = res and res.data
  if type(tbl) ~= "table" or type(word) ~= "string" then return nil end
  local letters = string.gsub(string.lower(word), "[^a-z]", "")
  if letters == "" then return nil end
  local phones = env and env.phones
  local padded = PAD .. letters .. PAD
  local out = {}
  for k = #PAD + 1, #PAD + #letters do
    local middle = upper(sub(padded, k, k))
    for _, w in ipairs(WINDOWS) do
      local dist = tbl[sub(padded, k - w[1], k - 1) .. middle .. sub(padded, k + 1, k + w[2])]
      if dist then
        append_output(out, best_output(dist), phones)
        break
      end
    end
  end
  -- Every letter silent (a lone "h"): say the first letter that can be said.
  local k = 1
  while #out == 0 and k <= #letters do
    local dist = tbl[upper(sub(letters, k, k))]
    if dist then append_output(out, best_output(dist, true), phones) end
    k = k + 1
  end
  return out
end
