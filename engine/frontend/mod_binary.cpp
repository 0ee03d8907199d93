/*
 * mod_binary.cpp: the native module `binary`: little-endian readers and
 * writers over Lua strings, two string functions, and compiled context-rule
 * dictionaries to and from bytes.
 *
 * Offsets and counts are read as the interpreter's integers and checked in
 * 64 bits before any byte is touched: a negative offset or count, or an
 * offset past the end, gives no values (nil, an empty table or an empty
 * string); a count larger than what fits is cut to what fits.
 */
#include <limits.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "frontend/ctxrules.h"
#include "frontend/luamodules.h"
#include "frontend/phoneset.h"

static uint32_t luab_le(const unsigned char* p, int width)
{
    uint32_t v = 0;
    for (int i = width - 1; i >= 0; i--) v = (v << 8) | p[i];
    return v;
}

/* The string argument at idx as bytes; a value without a string form is
 * the empty string. */
static const char* luab_bytes_arg(lua_State* L, int idx, size_t* len)
{
    const char* s = lua_tolstring(L, idx, len);
    if (!s) {
        *len = 0;
        return "";
    }
    return s;
}

/* The number of width-byte values that fit from offset, at most count. */
static lua_Integer luab_fit(size_t len, lua_Integer offset, lua_Integer count, int width)
{
    if (offset < 0 || (lua_Unsigned)offset > (lua_Unsigned)len || count <= 0) return 0;
    lua_Integer fit = ((lua_Integer)len - offset) / width;
    return count < fit ? count : fit;
}

static void luab_push_value(lua_State* L, const unsigned char* p, int width, int is_float,
                            int is_signed)
{
    uint32_t u = luab_le(p, width);
    if (is_float) {
        float f;
        memcpy(&f, &u, 4);
        lua_pushnumber(L, (lua_Number)f);
    } else if (width == 1) {
        lua_pushinteger(L, is_signed ? (lua_Integer)(int8_t)u : (lua_Integer)u);
    } else if (width == 2) {
        lua_pushinteger(L, is_signed ? (lua_Integer)(int16_t)u : (lua_Integer)u);
    } else {
        lua_pushinteger(L, (lua_Integer)(int32_t)u);
    }
}

static int luab_reader(lua_State* L, int width, int is_float)
{
    int top = lua_gettop(L);
    if (top < 1) return 0;
    size_t len;
    const unsigned char* s = (const unsigned char*)luab_bytes_arg(L, 1, &len);
    lua_Integer offset = top >= 2 ? lua_tointegerx(L, 2, NULL) : 0;
    int as_table = top >= 3 && !lua_isnil(L, 3);
    lua_Integer count = as_table ? lua_tointegerx(L, 3, NULL) : 1;
    int is_signed = top >= 4 ? lua_toboolean(L, 4) : 1;
    lua_Integer n = luab_fit(len, offset, count, width);
    if (!as_table) {
        if (n < 1)
            lua_pushnil(L);
        else
            luab_push_value(L, s + offset, width, is_float, is_signed);
        return 1;
    }
    lua_createtable(L, n < INT_MAX ? (int)n : 0, 0);
    for (lua_Integer i = 0; i < n; i++) {
        luab_push_value(L, s + offset + i * width, width, is_float, is_signed);
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}

int luab_ri08(lua_State* L) { return luab_reader(L, 1, 0); }
int luab_ri16(lua_State* L) { return luab_reader(L, 2, 0); }
int luab_ri32(lua_State* L) { return luab_reader(L, 4, 0); }
int luab_rf32(lua_State* L) { return luab_reader(L, 4, 1); }

static int luab_writer(lua_State* L, int width, int is_float)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    lua_Unsigned n = lua_rawlen(L, 1);
    if (n > (lua_Unsigned)(INT_MAX / 4)) return luaL_error(L, "table too long");
    size_t size = (size_t)n * (size_t)width;
    luaL_Buffer b;
    unsigned char* p = (unsigned char*)luaL_buffinitsize(L, &b, size);
    for (lua_Unsigned i = 0; i < n; i++) {
        lua_rawgeti(L, 1, (lua_Integer)i + 1);
        uint32_t u;
        if (is_float) {
            float f = (float)lua_tonumberx(L, -1, NULL);
            memcpy(&u, &f, 4);
        } else {
            u = (uint32_t)(lua_Unsigned)lua_tointegerx(L, -1, NULL);
        }
        lua_pop(L, 1);
        for (int k = 0; k < width; k++) p[i * width + k] = (unsigned char)(u >> (8 * k));
    }
    luaL_pushresultsize(&b, size);
    return 1;
}

int luab_ci08(lua_State* L) { return luab_writer(L, 1, 0); }
int luab_ci16(lua_State* L) { return luab_writer(L, 2, 0); }
int luab_ci32(lua_State* L) { return luab_writer(L, 4, 0); }
int luab_cf32(lua_State* L) { return luab_writer(L, 4, 1); }

/* The bytes from offset up to the first zero byte (or the end). */
static void luab_push_cstring_at(lua_State* L, const char* s, size_t len, lua_Integer offset)
{
    if (offset < 0 || (lua_Unsigned)offset > (lua_Unsigned)len) {
        lua_pushliteral(L, "");
        return;
    }
    const char* start = s + offset;
    size_t rest = len - (size_t)offset;
    const char* z = (const char*)memchr(start, 0, rest);
    lua_pushlstring(L, start, z ? (size_t)(z - start) : rest);
}

int luab_rstr(lua_State* L)
{
    int top = lua_gettop(L);
    if (top < 1) return 0;
    size_t len;
    const char* s = luab_bytes_arg(L, 1, &len);
    if (top == 1) {
        lua_pushlstring(L, s, len);
        return 1;
    }
    lua_Integer offset = lua_tointegerx(L, 2, NULL);
    lua_Integer count = top >= 3 ? lua_tointegerx(L, 3, NULL) : -1;
    if (count == -1) {
        if (offset == 0)
            lua_pushlstring(L, s, len);
        else
            luab_push_cstring_at(L, s, len, offset);
        return 1;
    }
    if (count < 0 || offset < 0 || (lua_Unsigned)offset > (lua_Unsigned)len) {
        lua_pushliteral(L, "");
        return 1;
    }
    size_t rest = len - (size_t)offset;
    size_t n = (lua_Unsigned)count > (lua_Unsigned)rest ? rest : (size_t)count;
    lua_pushlstring(L, s + offset, n);
    return 1;
}

int luab_cstr(lua_State* L)
{
    int top = lua_gettop(L);
    if (top < 1) return 0;
    size_t len;
    const char* s = luab_bytes_arg(L, 1, &len);
    const char* z = (const char*)memchr(s, 0, len);
    size_t clen = z ? (size_t)(z - s) : len;
    int keep = top >= 2 ? lua_toboolean(L, 2) : 1;
    /* Lua strings end with a zero byte, so s[clen] is a zero in both cases. */
    lua_pushlstring(L, s, keep ? clen + 1 : clen);
    return 1;
}

int luab_rcxc(lua_State* L)
{
    int top = lua_gettop(L);
    if (top < 2) return 0;
    lua_Integer offset = top >= 3 ? lua_tointegerx(L, top, NULL) : 0;
    size_t len;
    const char* bytes = lua_tolstring(L, 2, &len);
    if (!bytes || offset < 0 || (lua_Unsigned)offset > (lua_Unsigned)len) return 0;
    size_t avail = len - (size_t)offset;
    if (avail > (size_t)INT32_MAX) return 0;

    /* A transient phoneme set; an error inside reaches the calling script. */
    lua_pushcfunction(L, luab_clpd);
    lua_getfield(L, 1, "phoneme_dict");
    lua_call(L, 1, 1);
    void** set_slot = (void**)luaL_testudata(L, -1, LUAB_KIND_PHONESET);
    if (!set_slot || !*set_slot) return 0;
    void** out = luab_push_object(L, LUAB_KIND_CTXDICT, NULL);
    ContextRuleDict* dict =
        ctxr_load_bytes((const PhonemeSet*)*set_slot, bytes + offset, (int32_t)avail);
    if (!dict) return 0;
    *out = dict;
    return 1;
}

int luab_ccxc(lua_State* L)
{
    const ContextRuleDict* dict = (const ContextRuleDict*)luab_check_object(L, 1, LUAB_KIND_CTXDICT);
    int32_t len = 0;
    char* block = ctxr_store_bytes(dict, &len);
    if (!block) return 0;
    lua_pushlstring(L, block, (size_t)len);
    free(block);
    return 1;
}
