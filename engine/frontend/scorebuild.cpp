/*
 * scorebuild.cpp: the score of a window of notes, and its segments.
 */
#include "frontend/scorebuild.h"

#include <stdlib.h>
#include <string.h>

#include "frontend/luabridge.h"

// Body context: note pointers, a count never below 0, and a status preset to failure, so any early
// exit reports LUAB_ERR_SCRIPT_CALL.
struct LuabScore {
    NoteRecord* const* notes;
    int count;
    int status;
};

static void luab_set_number_field(lua_State* L, int t, const char* key, float v)
{
    lua_pushnumber(L, (lua_Number)v);
    lua_setfield(L, t, key);
}

static int luab_build_score_body(lua_State* L)
{
    LuabScore* c = (LuabScore*)lua_touserdata(L, 1);
    c->status = LUAB_ERR_SCRIPT_CALL;
    // 40 slots suffice because each note's work is cut back to the note at the end of the loop, so
    // the stack does not grow with count.
    luaL_checkstack(L, 40, NULL);
    lua_getglobal(L, "lirn");
    int lirn = lua_gettop(L);
    lua_getfield(L, lirn, "score");
    // Method-style call of lirn.score.new with the class as its only argument; an error or a nil
    // result ends the build.
    lua_getfield(L, -1, "new");
    lua_pushvalue(L, -2);
    if (lua_pcall(L, 1, 1, 0) != LUA_OK || lua_isnil(L, -1)) return 0;
    int score = lua_gettop(L);
    lua_getfield(L, score, "notes");
    int notes = lua_gettop(L);
    if (!lua_istable(L, notes)) return luaL_error(L, "score.notes is not a table");

    for (int i = 0; i < c->count; i++) {
        const NoteRecord* n = c->notes[i];
        if (!n) return luaL_error(L, "no note");
        const char* lyric = "a";
        int own_phonemes = 1;
        // Types not listed here fall to the default: lyric "a" with the note's own phonemes.
        switch (n->type) {
        case NOTE_REST:
        case NOTE_LEAD_IN:
        case NOTE_END:
            lyric = "!sil";
            own_phonemes = 0;
            break;
        case NOTE_CONTINUATION:
            lyric = "!con";
            break;
        default:
            break;
        }
        lua_getfield(L, lirn, "note");
        lua_getfield(L, -1, "new");
        lua_pushvalue(L, -2);
        // The duration is rounded to float precision before being pushed.
        lua_pushnumber(L, (lua_Number)(float)n->duration);
        lua_pushnumber(L, (lua_Number)n->key);
        lua_pushstring(L, lyric);
        if (lua_pcall(L, 4, 1, 0) != LUA_OK) return 0;
        // Removing the class leaves the new note on top, so its index stays fixed for the rest of
        // the iteration.
        lua_remove(L, -2); /* the class */
        int note = lua_gettop(L);

        lua_getglobal(L, "clf");
        lua_getfield(L, -1, "syllable");
        lua_getfield(L, -1, "new");
        lua_pushvalue(L, -2);
        // A nil env returns normally, not by error, so the protected call succeeds and
        // LUAB_ERR_NO_ENV reaches the caller; the partly built score is not stored.
        if (lua_getglobal(L, "env") == LUA_TNIL) {
            c->status = LUAB_ERR_NO_ENV;
            return 0;
        }
        if (own_phonemes) {
            const StringList* ph = n->phonemes;
            // A NULL phoneme list gives an empty table.
            int32_t m = ph ? ph->count : 0;
            lua_createtable(L, m, 0);
            for (int32_t j = 0; j < m; j++) {
                lua_pushstring(L, ph->items[j]);
                lua_rawseti(L, -2, j + 1);
            }
        } else {
            lua_createtable(L, 1, 0);
            lua_pushliteral(L, "sil");
            lua_rawseti(L, -2, 1);
        }
        if (lua_pcall(L, 3, 1, 0) != LUA_OK) return 0;
        lua_setfield(L, note, "syllable");

        lua_getfield(L, note, "attributes");
        int attrs = lua_gettop(L);
        if (n->sublib) {
            lua_pushstring(L, n->sublib);
            lua_setfield(L, attrs, "sublib");
        }
        /* Not set is exactly 0 (either sign); a NaN counts as set. */
        if (n->t_sylonset != 0.0f) luab_set_number_field(L, attrs, "t_sylonset", n->t_sylonset);
        if (n->t_sylcoda != 0.0f) luab_set_number_field(L, attrs, "t_sylcoda", n->t_sylcoda);
        // Drops everything above the note; lua_rawseti then pops the note into notes[i + 1],
        // counting from 1.
        lua_settop(L, note);
        lua_rawseti(L, notes, i + 1);
    }
    // The global is replaced only after every note succeeded, so a failure leaves the previous
    // score in place.
    lua_pushvalue(L, score);
    lua_setglobal(L, "score");
    c->status = LUAB_OK;
    return 0;
}

int luab_build_score(lua_State* L, NoteRecord* const* notes, int count)
{
    // A negative count acts as 0 (an empty score); a positive count with no array fails before Lua
    // is entered.
    LuabScore c = {notes, count < 0 ? 0 : count, LUAB_ERR_SCRIPT_CALL};
    if (count > 0 && !notes) return LUAB_ERR_SCRIPT_CALL;
    // A raised error gives a non-OK result; otherwise the body's own status is returned.
    if (luab_protect(L, luab_build_score_body, &c) != LUA_OK) return LUAB_ERR_SCRIPT_CALL;
    return c.status;
}

/* ---- segments ---- */

struct LuabSegments {
    // Body context: the caller's count array and its capacity, the list being filled, and ok, set
    // only when every segment was read.
    int* counts;
    int n_counts;
    SegmentList* list; /* filled as it is read; freed by the caller on failure */
    int ok;
};

/* Field key of table t, which must be a table; left on the stack. */
static int luab_table_field(lua_State* L, int t, const char* key)
{
    lua_getfield(L, t, key);
    if (!lua_istable(L, -1)) return luaL_error(L, "segment field %s is not a table", key);
    // The absolute index is returned; the caller clears these leftovers with one lua_settop per
    // segment.
    return lua_gettop(L);
}

static char* luab_string_field(lua_State* L, int t, const char* key)
{
    lua_getfield(L, t, key);
    // A non-string field raises an error, which the protected call turns into failure of the whole
    // read.
    char* s = luab_copy_string(L, -1);
    if (!s) luaL_error(L, "segment field %s is not a string", key);
    lua_pop(L, 1);
    return s;
}

static void luab_read_numbers(lua_State* L, int t, float* out, int n)
{
    for (int i = 0; i < n; i++) {
        lua_rawgeti(L, t, i + 1);
        // Missing or non-numeric entries read as 0.
        out[i] = (float)lua_tonumberx(L, -1, NULL);
        lua_pop(L, 1);
    }
}

static void luab_read_flags(lua_State* L, int t, int32_t* out)
{
    for (int i = 0; i < 2; i++) {
        lua_rawgeti(L, t, i + 1);
        // Only nil and false give 0; exactly two entries are read.
        out[i] = lua_toboolean(L, -1) ? 1 : 0;
        lua_pop(L, 1);
    }
}

static int32_t luab_join_kind(const char* s, size_t len)
{
    static const char* const kinds[4] = {"left", "right", "semi-left", "mid"};
    // Length is compared first, so a prefix such as "lef" or a longer string never matches: "left"
    // gives 1, "mid" gives 4, anything else SEG_JOIN_NONE.
    for (int k = 0; k < 4; k++)
        if (len == strlen(kinds[k]) && memcmp(s, kinds[k], len) == 0) return k + 1;
    return SEG_JOIN_NONE;
}

static int luab_segments_body(lua_State* L)
{
    LuabSegments* c = (LuabSegments*)lua_touserdata(L, 1);
    luaL_checkstack(L, 40, NULL);
    lua_getglobal(L, "lirn");
    lua_getfield(L, -1, "_f8");
    // lirn._f8 is pushed twice, as the function and as its own first argument, followed by db and
    // score.
    lua_pushvalue(L, -1);
    int have_db = lua_getglobal(L, "db") != LUA_TNIL;
    int have_score = lua_getglobal(L, "score") != LUA_TNIL;
    if (!have_db || !have_score) return 0;
    if (lua_pcall(L, 3, 2, 0) != LUA_OK || lua_isnil(L, -1) || lua_isnil(L, -2)) return 0;
    int segs = lua_gettop(L) - 1;
    int cnts = segs + 1;

    if (!lua_istable(L, cnts)) return luaL_error(L, "segment counts are not a table");
    lua_Unsigned n = lua_rawlen(L, cnts);
    /* The caller has room for one count per note: no more are stored. */
    lua_Unsigned stored = c->counts ? (lua_Unsigned)(c->n_counts > 0 ? c->n_counts : 0) : 0;
    // Example: 5 script counts with n_counts 3 fill counts[0..2]; 2 script counts leave counts[2]
    // untouched. Counts are written before the segments are checked, so they may be set even when
    // NULL is returned.
    if (n < stored) stored = n;
    for (lua_Unsigned i = 1; i <= stored; i++) {
        lua_rawgeti(L, cnts, (lua_Integer)i);
        c->counts[i - 1] = luab_read_code(L, -1);
        lua_pop(L, 1);
    }

    if (!lua_istable(L, segs)) return luaL_error(L, "segments are not a table");
    lua_Unsigned m = lua_rawlen(L, segs);
    c->list = seglist_new();
    if (!c->list) return luaL_error(L, "out of memory");
    for (lua_Unsigned k = 1; k <= m; k++) {
        lua_rawgeti(L, segs, (lua_Integer)k);
        int seg = lua_gettop(L);
        if (!lua_istable(L, seg)) return luaL_error(L, "segment %d is not a table", (int)k);
        SegmentRecord* rec = (SegmentRecord*)calloc(1, sizeof(SegmentRecord));
        if (!rec) return luaL_error(L, "out of memory");
        // The record joins the list before its fields are read, so a failure while reading it
        // still leaves it reachable for seglist_free in luab_read_segments.
        if (!seglist_append(c->list, rec)) {
            free(rec);
            return luaL_error(L, "out of memory");
        }
        rec->entry = luab_string_field(L, seg, "_s1");
        rec->db_file = luab_string_field(L, seg, "_s2");
        lua_getfield(L, seg, "_s3");
        rec->start = (float)lua_tonumberx(L, -1, NULL);
        luab_read_numbers(L, luab_table_field(L, seg, "_s4"), rec->src_marks, 3);
        luab_read_numbers(L, luab_table_field(L, seg, "_s5"), rec->out_lengths, 2);
        luab_read_flags(L, luab_table_field(L, seg, "_s6"), rec->skip_flags);
        luab_read_flags(L, luab_table_field(L, seg, "_s7"), rec->warp_flags);
        int sf = luab_table_field(L, seg, "_sf");
        lua_getfield(L, sf, "_1");
        rec->join_length = (float)lua_tonumberx(L, -1, NULL);
        lua_getfield(L, sf, "_2");
        size_t len;
        const char* kind = lua_tolstring(L, -1, &len);
        if (!kind) return luaL_error(L, "segment join kind is not a string");
        rec->join_kind = luab_join_kind(kind, len);
        // Pops the segment and every field value pushed for it.
        lua_settop(L, seg - 1);
    }
    c->ok = 1;
    return 0;
}

SegmentList* luab_read_segments(lua_State* L, int* counts, int n_counts)
{
    LuabSegments c = {counts, n_counts, NULL, 0};
    if (luab_protect(L, luab_segments_body, &c) != LUA_OK || !c.ok) {
        seglist_free(c.list);
        return NULL;
    }
    return c.list;
}
