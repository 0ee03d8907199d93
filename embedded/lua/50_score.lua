-- Front-end script: scores, notes and the segments of a score (interim form).

lirn.score = {}
function lirn.score:new()
  return {notes = {}}
end

lirn.note = {}
function lirn.note:new(duration, key, lyric)
  return {duration = duration, key = key, lyric = lyric, attributes = {}}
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
