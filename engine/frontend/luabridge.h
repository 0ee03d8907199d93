/*
 * luabridge.h: the script bridge of an engine session.
 *
 * Every session owns one Lua 5.3 interpreter running the built-in front-end
 * chunk (embedded.h). The bridge creates the interpreter, runs the chunk,
 * registers the native modules (luamodules.h) and offers the session a few
 * operations, each calling one method of the script's global table `lirn`
 * and turning its answer into engine records (bridgerec.h) and a status.
 *
 * Script contract (methods of `lirn`; the first argument is `lirn` itself,
 * for _f8 and _f9 the function being called):
 *   _f1(language, phoneset)    -> env, code    luab_init
 *   _f2(env, word)             -> syllables    luab_word_syllables
 *   _f3(env, bytes)            -> index        luab_load_db_index_binary
 *   _f4(env, folder, text)     -> index, code  luab_load_db_index_text
 *   _f5(index), _f6(index)                     index set-up (both loaders
 *                                              call _f6, the text one _f5
 *                                              first)
 *   _f7(db)                    -> file names   luab_db_file_names
 *   _f8(db, score)             -> segments, counts   luab_read_segments
 *   _f9(score)                 -> timings, total     luab_score_timing
 * and the globals `env`, `db`, `score` that the operations store.
 *
 * The interpreter is Debian's Lua 5.3 (64-bit integers, double floats).
 * Numbers go to the script as floats; counts and codes come back read as
 * numbers and truncated toward zero. Only the base, string, table, math and
 * utf8 libraries are opened; math.random and math.randomseed draw from the
 * engine's generator (dsp/rng.h); loadfile and dofile are removed before
 * the chunk runs and load after it, so no code ever comes from a file or
 * from data handed to the script.
 *
 * Every operation runs its work inside a protected call: a script error, or
 * a result of the wrong shape, gives a status or NULL (nothing is printed)
 * and the interpreter stays usable. After an operation the interpreter's
 * stack is as it was before (empty between operations). Globals are
 * replaced only by an operation that succeeds.
 *
 * Statuses (LUAB_*): 0 ok; 10 chunk not loaded; 11 chunk raised an error;
 * 12 a script call failed or answered nil / a malformed value; 13 language
 * resources not loaded (set by the session); 20, 21 _f1 answered code 1, 2;
 * 30, 31 _f4 answered code 1, 2; 32 _f3 answered nil or _f5/_f6 failed;
 * 50 the global `env` is nil.
 *
 * The session record is not needed here: the operations take the address of
 * the session's status where they report one.
 */
#ifndef LIRENTA_FRONTEND_LUABRIDGE_H
#define LIRENTA_FRONTEND_LUABRIDGE_H

#include <stddef.h>
#include <stdint.h>

#include <lua.hpp>

#include "frontend/bridgerec.h"

enum {
    LUAB_OK = 0,
    LUAB_ERR_SCRIPT_LOAD = 10,
    LUAB_ERR_SCRIPT_RUN = 11,
    LUAB_ERR_SCRIPT_CALL = 12,
    LUAB_ERR_LANGUAGE = 13,
    LUAB_ERR_INIT_CODE1 = 20,
    LUAB_ERR_INIT_CODE2 = 21,
    LUAB_ERR_INDEX = 30,
    LUAB_ERR_INDEX_CODE2 = 31,
    LUAB_ERR_INDEX_SETUP = 32,
    LUAB_ERR_NO_ENV = 50
};

/* A chunk handed to lua_load by luab_chunk_reader. */
typedef struct LuabChunk {
    const char* bytes;
    size_t length;
    int given; /* set once the bytes have been handed out */
} LuabChunk;

/* lua_Reader over a LuabChunk (data): the whole chunk on the first call,
 * then the end of input. The bytes are not copied. */
const char* luab_chunk_reader(lua_State* L, void* data, size_t* size);

/* Creates the interpreter, loads the built-in chunk ("lmain", binary mode
 * only), registers the modules and runs the chunk. Writes 10 (the chunk did
 * not load: nothing was registered or run) or 11 (the chunk raised an error)
 * to *status on failure and leaves *status alone otherwise. Returns the
 * state in every case (NULL only when no interpreter could be made; *status
 * is then 10). The caller closes it with lua_close. */
lua_State* luab_open(int32_t* status);

/* The same with another precompiled chunk (tests). */
lua_State* luab_open_chunk(int32_t* status, const char* chunk, size_t length);

/* lirn:_f1(language, phoneset): stores the environment as `env`. 0, 12, 20
 * or 21. */
int luab_init(lua_State* L, const char* language, const char* phoneset);

/* lirn:_f2(env, word): the syllables of a word, one StringList of phoneme
 * names per syllable (free with strlist_list_free), or NULL. Writes 0, 12 or
 * 50 to *status. */
StringList* luab_word_syllables(lua_State* L, const char* word, int* status);

/* lirn:_f3(env, bytes) then lirn:_f6(index); stores `db`. 0, 12, 32, 50.
 * A negative length passes the empty string. */
int luab_load_db_index_binary(lua_State* L, const char* bytes, int length);

/* lirn:_f4(env, folder, text), lirn:_f5(index), lirn:_f6(index); stores
 * `db`. 0, 12, 30, 31, 32, 50. */
int luab_load_db_index_text(lua_State* L, const char* folder, const char* text);

/* lirn:_f7(db): an array of *count heap strings (the caller frees each and
 * the array), or NULL with *count not written. */
char** luab_db_file_names(lua_State* L, int* count);

/* lirn._f9(lirn._f9, score): an array of *count floats (caller frees) and
 * *total, or NULL. */
float* luab_score_timing(lua_State* L, int* count, float* total);

/* ---- shared by the bridge modules ---- */

/* Runs body(ctx) as a protected call: body gets ctx as a light userdata in
 * argument 1 and returns no results. Returns the lua_pcall status; on
 * failure the stack is cleared (lua_settop 0), on success it is as before. */
int luab_protect(lua_State* L, lua_CFunction body, void* ctx);

/* The string form of the value at idx (a number is converted in place)
 * copied up to its first zero byte into a new heap block; NULL when the
 * value has no string form or memory runs out. */
char* luab_copy_string(lua_State* L, int idx);

/* The number at idx (lua_tonumberx: a numeric string converts, anything
 * else is 0) truncated toward zero into int32, clamped, NaN as 0. */
int32_t luab_read_code(lua_State* L, int idx);

#endif
