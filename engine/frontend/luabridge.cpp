/*
 * luabridge.cpp: the interpreter of a session and the script operations of
 * the front end.
 */
#include "frontend/luabridge.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "dsp/rng.h"
#include "frontend/embedded.h"
#include "frontend/luamodules.h"

/* ---- shared helpers ---- */

int luab_protect(lua_State* L, lua_CFunction body, void* ctx)
{
    // The height before the call is kept so that a body that returns normally leaves the caller's
    // stack exactly as it was. On a raised error, the message and everything under it are dropped
    // by emptying the whole stack, which relies on operations starting from an empty stack.
    int base = lua_gettop(L);
    lua_pushcfunction(L, body);
    lua_pushlightuserdata(L, ctx);
    int rc = lua_pcall(L, 1, 0, 0);
    lua_settop(L, rc == LUA_OK ? base : 0);
    return rc;
}

char* luab_copy_string(lua_State* L, int idx)
{
    const char* s = lua_tostring(L, idx);
    if (!s) return NULL;
    size_t n = strlen(s);
    char* copy = (char*)malloc(n + 1);
    if (copy) memcpy(copy, s, n + 1);
    return copy;
}

// For example, a script code of 2.9 reads as 2, -1.5 reads as -1, the string "1" reads as 1, and
// nil or a table reads as 0.
int32_t luab_read_code(lua_State* L, int idx)
{
    return luab_trunc_i32(lua_tonumberx(L, idx, NULL));
}

// The context is argument 1 because luab_protect pushes it as the only argument of the body.
template <typename T> static T* luab_ctx(lua_State* L)
{
    return (T*)lua_touserdata(L, 1);
}

/* Fetches lirn and lirn[method] and pushes the first argument: `lirn` for a
 * method call, the function itself otherwise. Leaves lirn, method, self on
 * the stack. A `lirn` that cannot be indexed raises an error. */
static void luab_prepare(lua_State* L, const char* method, int self_is_function)
{
    lua_getglobal(L, "lirn");
    lua_getfield(L, -1, method);
    // After the getfield, -1 is the method and -2 is lirn. The copy becomes the call's first
    // argument, while lirn stays below the function, where the index loaders find it again after
    // the call.
    lua_pushvalue(L, self_is_function ? -1 : -2);
}

/* Pushes global name; 1 when it is not nil. */
static int luab_push_global(lua_State* L, const char* name)
{
    // The value is pushed even when it is nil. The callers that then return leave it for
    // luab_protect to remove.
    return lua_getglobal(L, name) != LUA_TNIL;
}

/* ---- random numbers from the engine's generator ---- */

static int luab_math_random(lua_State* L)
{
    // Dividing by RNG_MAX + 1 keeps r in [0, 1), so the scaled draw below never reaches up + 1.
    double r = (double)rng_rand() / ((double)RNG_MAX + 1.0);
    lua_Integer low, up;
    switch (lua_gettop(L)) {
    case 0:
        lua_pushnumber(L, (lua_Number)r);
        return 1;
    case 1:
        low = 1;
        up = luaL_checkinteger(L, 1);
        break;
    case 2:
        low = luaL_checkinteger(L, 1);
        up = luaL_checkinteger(L, 2);
        break;
    default:
        return luaL_error(L, "wrong number of arguments");
    }
    luaL_argcheck(L, low <= up, 1, "interval is empty");
    luaL_argcheck(L, low >= 0 || up <= LUA_MAXINTEGER + low, 1, "interval too large");
    // With random(3, 5) and r = 0.5, the span is 3 and r becomes 1.5. The cast truncates it to 1
    // (r is never negative), which gives 1 + 3 = 4.
    r *= (double)(up - low) + 1.0;
    lua_pushinteger(L, (lua_Integer)r + low);
    return 1;
}

static int luab_math_randomseed(lua_State* L)
{
    lua_Number x = luaL_checknumber(L, 1);
    /* Seeds outside the integer range (and NaN) wrap to 0. */
    int64_t s = (x > -9.2e18 && x < 9.2e18) ? (int64_t)x : 0;
    // Only the low 32 bits seed the generator: 4294967297 seeds as 1, -1 as 4294967295, and 2.7 as
    // 2.
    rng_srand((uint32_t)s);
    return 0;
}

/* ---- opening the interpreter ---- */

const char* luab_chunk_reader(lua_State* L, void* data, size_t* size)
{
    (void)L;
    LuabChunk* c = (LuabChunk*)data;
    // lua_load keeps calling the reader until it gets size 0. The flag hands the chunk out once,
    // so the same LuabChunk gives empty input on any later load unless given is reset.
    if (c->given) {
        *size = 0;
        return NULL;
    }
    c->given = 1;
    *size = c->length;
    return c->bytes;
}

static int luab_open_libs(lua_State* L)
{
    // luaL_requiref with glb 1 also stores each library as a global. io, os, package, debug and
    // coroutine are never opened.
    static const luaL_Reg libs[] = {{"_G", luaopen_base},
                                    {LUA_STRLIBNAME, luaopen_string},
                                    {LUA_TABLIBNAME, luaopen_table},
                                    {LUA_MATHLIBNAME, luaopen_math},
                                    {LUA_UTF8LIBNAME, luaopen_utf8},
                                    {NULL, NULL}};
    for (const luaL_Reg* lib = libs; lib->func; lib++) {
        luaL_requiref(L, lib->name, lib->func, 1);
        lua_pop(L, 1);
    }
    // math.random and math.randomseed are replaced after the math library is opened, so the script
    // only ever sees the engine's generator.
    lua_getglobal(L, LUA_MATHLIBNAME);
    lua_pushcfunction(L, luab_math_random);
    lua_setfield(L, -2, "random");
    lua_pushcfunction(L, luab_math_randomseed);
    lua_setfield(L, -2, "randomseed");
    lua_pop(L, 1);
    /* Nothing is ever read from a file as code. */
    lua_pushnil(L);
    lua_setglobal(L, "loadfile");
    lua_pushnil(L);
    lua_setglobal(L, "dofile");
    return 0;
}

static int luab_open_modules_body(lua_State* L)
{
    luab_open_modules(L);
    return 0;
}

lua_State* luab_open_chunk(int32_t* status, const char* chunk, size_t length)
{
    // luaL_newstate answers NULL only when the first allocation fails. This is the one case that
    // returns no state.
    lua_State* L = luaL_newstate();
    if (!L) {
        *status = LUAB_ERR_SCRIPT_LOAD;
        return NULL;
    }
    // Opening the libraries inside a protected call turns a memory error into status 10 instead of
    // a panic. The state is still returned so the caller can close it.
    lua_pushcfunction(L, luab_open_libs);
    if (lua_pcall(L, 0, 0, 0) != LUA_OK) {
        *status = LUAB_ERR_SCRIPT_LOAD;
        return L;
    }
    LuabChunk reader = {chunk, length, 0};
    // Binary mode rejects source text. The loaded function stays on the stack while the modules
    // are registered, and the pcall at the end runs it.
    if (lua_load(L, luab_chunk_reader, &reader, "lmain", "binary") != LUA_OK) {
        *status = LUAB_ERR_SCRIPT_LOAD;
        return L;
    }
    lua_pushcfunction(L, luab_open_modules_body);
    if (lua_pcall(L, 0, 0, 0) != LUA_OK) {
        *status = LUAB_ERR_SCRIPT_LOAD;
        return L;
    }
    // The chunk function has been on the stack since lua_load. The modules call above pushed and
    // consumed only its own function.
    if (lua_pcall(L, 0, 0, 0) != LUA_OK) *status = LUAB_ERR_SCRIPT_RUN;
    /* The chunk has run: no code can be compiled any more. */
    lua_pushnil(L);
    lua_setglobal(L, "load");
    return L;
}

lua_State* luab_open(int32_t* status)
{
    // Entry 0 of luab_chunk_blocks is the chunk run as the front end.
    const LuabBlock* chunk = &luab_chunk_blocks[0];
    return luab_open_chunk(status, chunk->data, (size_t)chunk->size);
}

/* ---- luab_init ---- */

struct LuabInit {
    const char* language;
    const char* phoneset;
    // Set by the body before each exit. luab_init returns it only when the protected call itself
    // did not fail.
    int status;
};

static int luab_init_body(lua_State* L)
{
    LuabInit* c = luab_ctx<LuabInit>(L);
    // Status starts as 12, so a failed or raising call, or an early return, reports "call failed"
    // unless a later step overwrites it.
    c->status = LUAB_ERR_SCRIPT_CALL;
    luab_prepare(L, "_f1", 0);
    lua_pushstring(L, c->language);
    lua_pushstring(L, c->phoneset);
    // The three arguments are lirn, language and phoneset. The two results are env (at -2) and
    // code (at -1).
    if (lua_pcall(L, 3, 2, 0) != LUA_OK) return 0;
    // Any code other than 1 or 2 counts as success, including 0, nil and 3.
    int32_t code = luab_read_code(L, -1);
    if (code == 1) {
        c->status = LUAB_ERR_INIT_CODE1;
        return 0;
    }
    if (code == 2) {
        c->status = LUAB_ERR_INIT_CODE2;
        return 0;
    }
    // Dropping the code puts env on top, and setglobal pops it. A nil env is stored too; later
    // operations then report 50.
    lua_pop(L, 1);
    lua_setglobal(L, "env");
    c->status = LUAB_OK;
    return 0;
}

int luab_init(lua_State* L, const char* language, const char* phoneset)
{
    LuabInit c = {language, phoneset, LUAB_ERR_SCRIPT_CALL};
    if (luab_protect(L, luab_init_body, &c) != LUA_OK) return LUAB_ERR_SCRIPT_CALL;
    return c.status;
}

/* ---- luab_word_syllables ---- */

struct LuabSyllables {
    const char* word;
    int status;
    StringList* list; /* filled as it is read; freed by the caller on failure */
};

// lua_rawlen gives the border of the sequence and ignores __len. luaL_error never returns; the
// raise unwinds to luab_protect.
static int32_t luab_checked_len(lua_State* L, int idx, const char* what)
{
    if (!lua_istable(L, idx)) return luaL_error(L, "%s is not a table", what);
    lua_Unsigned n = lua_rawlen(L, idx);
    // Guards the cast to int32 and the count used for the allocation.
    if (n > (lua_Unsigned)INT32_MAX) return luaL_error(L, "%s is too long", what);
    return (int32_t)n;
}

static int luab_syllables_body(lua_State* L)
{
    LuabSyllables* c = luab_ctx<LuabSyllables>(L);
    c->status = LUAB_ERR_SCRIPT_CALL;
    luab_prepare(L, "_f2", 0);
    // A nil env is a distinct status (50) from a failed call (12).
    if (!luab_push_global(L, "env")) {
        c->status = LUAB_ERR_NO_ENV;
        return 0;
    }
    lua_pushstring(L, c->word);
    // A nil answer keeps status 12 and allocates no list.
    if (lua_pcall(L, 3, 1, 0) != LUA_OK || lua_isnil(L, -1)) return 0;
    // The absolute index stays valid while elements are pushed above it.
    int res = lua_gettop(L);
    int32_t n = luab_checked_len(L, res, "syllable list");
    // c->list is set before any element is read, so a raise part-way still leaves the caller with
    // what was built.
    c->list = strlist_new(n);
    if (!c->list) return luaL_error(L, "out of memory");
    for (int32_t i = 1; i <= n; i++) {
        lua_rawgeti(L, res, i);
        int32_t m = luab_checked_len(L, -1, "syllable");
        StringList* inner = strlist_new(m);
        if (!inner) return luaL_error(L, "out of memory");
        // The inner list is stored before it is filled, so it is reachable from c->list if a later
        // phoneme raises.
        c->list->items[i - 1] = (char*)inner;
        for (int32_t j = 1; j <= m; j++) {
            lua_rawgeti(L, -1, j);
            // A number converts, so {{"a", 5}} gives "a" and "5". A table or boolean gives NULL
            // and an error.
            inner->items[j - 1] = luab_copy_string(L, -1);
            if (!inner->items[j - 1]) return luaL_error(L, "phoneme is not a string");
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
    }
    c->status = LUAB_OK;
    return 0;
}

StringList* luab_word_syllables(lua_State* L, const char* word, int* status)
{
    LuabSyllables c = {word, LUAB_ERR_SCRIPT_CALL, NULL};
    // A raise overrides whatever status the body had set before it.
    if (luab_protect(L, luab_syllables_body, &c) != LUA_OK) c.status = LUAB_ERR_SCRIPT_CALL;
    *status = c.status;
    if (c.status != LUAB_OK) {
        // This runs for every non-zero status, including 50 and a nil answer, where c.list is
        // still NULL.
        strlist_list_free(c.list);
        return NULL;
    }
    return c.list;
}

/* ---- voice index loaders ---- */

struct LuabIndex {
    const char* bytes;
    size_t length;
    const char* folder;
    const char* text;
    int status;
};

/* lirn:method(index) for no results; 1 on success. Stack: lirn at lirn_idx,
 * the index at index_idx. */
static int luab_index_setup(lua_State* L, int lirn_idx, int index_idx, const char* method)
{
    // A failed call leaves its error message on the stack. The body then returns normally, and
    // luab_protect's settop removes it.
    lua_getfield(L, lirn_idx, method);
    lua_pushvalue(L, lirn_idx);
    lua_pushvalue(L, index_idx);
    return lua_pcall(L, 2, 0, 0) == LUA_OK;
}

static int luab_index_binary_body(lua_State* L)
{
    LuabIndex* c = luab_ctx<LuabIndex>(L);
    c->status = LUAB_ERR_SCRIPT_CALL;
    luab_prepare(L, "_f3", 0);
    // The stack is lirn, method, self, so lirn sits two below the top.
    int lirn = lua_gettop(L) - 2;
    if (!luab_push_global(L, "env")) {
        c->status = LUAB_ERR_NO_ENV;
        return 0;
    }
    // lua_pushlstring keeps any zero bytes inside the index data.
    lua_pushlstring(L, c->bytes, c->length);
    if (lua_pcall(L, 3, 1, 0) != LUA_OK) return 0;
    if (lua_isnil(L, -1)) {
        c->status = LUAB_ERR_INDEX_SETUP;
        return 0;
    }
    // The absolute index stays valid across the set-up calls.
    int index = lua_gettop(L);
    if (!luab_index_setup(L, lirn, index, "_f6")) {
        c->status = LUAB_ERR_INDEX_SETUP;
        return 0;
    }
    // setglobal pops its value, so a copy is stored. db changes only after every step has
    // succeeded.
    lua_pushvalue(L, index);
    lua_setglobal(L, "db");
    c->status = LUAB_OK;
    return 0;
}

int luab_load_db_index_binary(lua_State* L, const char* bytes, int length)
{
    // A NULL pointer or a length of zero or less gives length 0, and a NULL pointer is then
    // replaced by "". For example, length -5 passes the empty string.
    LuabIndex c = {bytes, (bytes && length > 0) ? (size_t)length : 0, NULL, NULL,
                   LUAB_ERR_SCRIPT_CALL};
    if (!c.bytes) c.bytes = "";
    if (luab_protect(L, luab_index_binary_body, &c) != LUA_OK) return LUAB_ERR_SCRIPT_CALL;
    return c.status;
}

static int luab_index_text_body(lua_State* L)
{
    LuabIndex* c = luab_ctx<LuabIndex>(L);
    c->status = LUAB_ERR_SCRIPT_CALL;
    luab_prepare(L, "_f4", 0);
    int lirn = lua_gettop(L) - 2;
    if (!luab_push_global(L, "env")) {
        c->status = LUAB_ERR_NO_ENV;
        return 0;
    }
    // lua_pushstring pushes nil for a NULL pointer, so a missing folder or text reaches the script
    // as nil.
    lua_pushstring(L, c->folder);
    lua_pushstring(L, c->text);
    // The four arguments are lirn, env, folder and text. The two results are index and code.
    if (lua_pcall(L, 4, 2, 0) != LUA_OK) return 0;
    // As in luab_init, any code except 1 or 2, nil included, counts as success.
    int32_t code = luab_read_code(L, -1);
    if (code == 1 || code == 2) {
        c->status = code == 1 ? LUAB_ERR_INDEX : LUAB_ERR_INDEX_CODE2;
        return 0;
    }
    lua_pop(L, 1);
    int index = lua_gettop(L);
    // The || order means _f6 runs only after _f5 succeeded.
    if (!luab_index_setup(L, lirn, index, "_f5") || !luab_index_setup(L, lirn, index, "_f6")) {
        c->status = LUAB_ERR_INDEX_SETUP;
        return 0;
    }
    lua_pushvalue(L, index);
    lua_setglobal(L, "db");
    c->status = LUAB_OK;
    return 0;
}

int luab_load_db_index_text(lua_State* L, const char* folder, const char* text)
{
    LuabIndex c = {NULL, 0, folder, text, LUAB_ERR_SCRIPT_CALL};
    if (luab_protect(L, luab_index_text_body, &c) != LUA_OK) return LUAB_ERR_SCRIPT_CALL;
    return c.status;
}

/* ---- voice data file names ---- */

struct LuabNames {
    char** names;
    int32_t count;
    // ok, not names, marks success: a missing db, a nil answer or a failed call all return with ok
    // 0.
    int ok;
};

static int luab_names_body(lua_State* L)
{
    LuabNames* c = luab_ctx<LuabNames>(L);
    luab_prepare(L, "_f7", 0);
    if (!luab_push_global(L, "db")) return 0;
    // The two arguments are lirn and db.
    if (lua_pcall(L, 2, 1, 0) != LUA_OK || lua_isnil(L, -1)) return 0;
    int res = lua_gettop(L);
    int32_t n = luab_checked_len(L, res, "file name list");
    // At least one slot is allocated, so an empty list {} still succeeds with a non-NULL array and
    // count 0.
    c->names = (char**)calloc(n ? (size_t)n : 1, sizeof(char*));
    if (!c->names) return luaL_error(L, "out of memory");
    // count is set before filling, and calloc zeroed every slot. Cleanup can then free all count
    // entries, and the unfilled ones are NULL.
    c->count = n;
    for (int32_t i = 1; i <= n; i++) {
        lua_rawgeti(L, res, i);
        c->names[i - 1] = luab_copy_string(L, -1);
        if (!c->names[i - 1]) return luaL_error(L, "file name is not a string");
        lua_pop(L, 1);
    }
    c->ok = 1;
    return 0;
}

char** luab_db_file_names(lua_State* L, int* count)
{
    LuabNames c = {NULL, 0, 0};
    if (luab_protect(L, luab_names_body, &c) != LUA_OK || !c.ok) {
        // Each filled string is freed before the array.
        if (c.names)
            for (int32_t i = 0; i < c.count; i++) free(c.names[i]);
        free(c.names);
        return NULL;
    }
    *count = c.count;
    return c.names;
}

/* ---- score timing ---- */

struct LuabTiming {
    float* values;
    int32_t count;
    float total;
    int ok;
};

static int luab_timing_body(lua_State* L)
{
    LuabTiming* c = luab_ctx<LuabTiming>(L);
    // With self_is_function set, the function itself is the first argument. The stack is lirn, f,
    // f, followed by score.
    luab_prepare(L, "_f9", 1);
    if (!luab_push_global(L, "score")) return 0;
    // The timings are at -2 and the total at -1. Either one being nil fails.
    if (lua_pcall(L, 2, 2, 0) != LUA_OK || lua_isnil(L, -1) || lua_isnil(L, -2)) return 0;
    // A total that is not a number reads as 0.
    c->total = (float)lua_tonumberx(L, -1, NULL);
    int res = lua_gettop(L) - 1;
    int32_t n = luab_checked_len(L, res, "timing list");
    // At least one slot is allocated, so an empty timing list still succeeds.
    c->values = (float*)calloc(n ? (size_t)n : 1, sizeof(float));
    if (!c->values) return luaL_error(L, "out of memory");
    for (int32_t i = 1; i <= n; i++) {
        lua_rawgeti(L, res, i);
        // Entries that are not numbers read as 0. Each double is narrowed to float.
        c->values[i - 1] = (float)lua_tonumberx(L, -1, NULL);
        lua_pop(L, 1);
    }
    // count is written only after the loop, because no element owns memory that cleanup would need
    // to free.
    c->count = n;
    c->ok = 1;
    return 0;
}

float* luab_score_timing(lua_State* L, int* count, float* total)
{
    LuabTiming c = {NULL, 0, 0.0f, 0};
    if (luab_protect(L, luab_timing_body, &c) != LUA_OK || !c.ok) {
        free(c.values);
        return NULL;
    }
    *count = c.count;
    *total = c.total;
    return c.values;
}
