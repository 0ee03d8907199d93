-- Front-end script, part 0: the globals the engine's bridge relies on and
-- the helpers the other parts share.
--
-- The script is compiled from the files of this folder, in name order, into
-- one chunk. Each file is its own function, so locals do not cross files:
-- what several files need lives in the global table `front`.
--
--   lirn   the contract table: _f1 to _f9 and the classes score and note
--   clf    languages (with their resources), resource (its path) and the
--          syllable class
--   front  shared helpers of the script (not used by the engine)

lirn = {}
clf = {languages = {}, resource = {path = {""}}, syllable = {}}
front = {}

-- The pieces of s between separators (a Lua character class, as "%s").
function front.split(s, class)
  local out = {}
  for piece in string.gmatch(s, "[^" .. class .. "]+") do out[#out + 1] = piece end
  return out
end
