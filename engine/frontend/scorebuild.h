/*
 * scorebuild.h: score building and segment reading on the session's script
 * (conventions and statuses of luabridge.h).
 *
 * luab_build_score turns a window of notes into the script's global `score`:
 * lirn.score:new(), then per note lirn.note:new(duration, key, lyric) with
 * its `syllable` from clf.syllable:new(env, phonemes) and the attributes
 * `sublib`, `t_sylonset`, `t_sylcoda` (each only when set), stored in
 * score.notes[1 .. count]. Lyric and phonemes by kind: lyric "a" with the
 * note's phonemes; rest, lead-in and end "!sil" with the single phoneme
 * "sil"; continuation "!con" with the note's phonemes.
 *
 * luab_read_segments calls lirn._f8(lirn._f8, db, score) and reads its two
 * results: the segment tables (fields _s1 .. _s7, _sf) in rendering order,
 * and the number of segments of each score note.
 */
#ifndef LIRENTA_FRONTEND_SCOREBUILD_H
#define LIRENTA_FRONTEND_SCOREBUILD_H

#include <lua.hpp>

#include "frontend/bridgerec.h"

/* 0, 12 (a script call failed, answered nil or an object of the wrong
 * shape; a NULL note) or 50 (`env` nil while a note is built). The notes
 * are only read. With count 0 an empty score is stored. */
int luab_build_score(lua_State* L, NoteRecord* const* notes, int count);

/* The segments of the current score as a new list (free with seglist_free)
 * or NULL (`db` or `score` nil, a script error, a nil result, or a result
 * of the wrong shape). counts[i] receives the segment count of note i + 1
 * for i below n_counts, the number of notes the caller made room for; the
 * script's further counts are ignored. counts may be NULL. */
SegmentList* luab_read_segments(lua_State* L, int* counts, int n_counts);

#endif
