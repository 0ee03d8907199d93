/* Fuzz target: the readers and string functions of the script module
 * `binary`. The input picks a function, an offset, a count and the signed
 * flag (any 64-bit values) and gives the bytes read. No call may touch memory
 * outside the string, and every result must fit in it. */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "frontend/luamodules.h"

static lua_State* fuzz_state(void)
{
    lua_State* L = luaL_newstate();
    luab_open_modules(L);
    return L;
}

static int64_t take64(const uint8_t** data, size_t* size)
{
    uint64_t v = 0;
    for (int i = 0; i < 8 && *size > 0; i++, (*data)++, (*size)--) v |= (uint64_t)**data << (8 * i);
    return (int64_t)v;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static lua_State* L = fuzz_state();
    static const lua_CFunction fns[] = {luab_ri08, luab_ri16, luab_ri32, luab_rf32,
                                        luab_rstr, luab_cstr};
    static const int widths[] = {1, 2, 4, 4, 1, 1};
    if (size < 1) return 0;
    int shape = data[0];
    data++;
    size--;
    int f = (shape & 0x7) % 6;
    int nargs = 1 + ((shape >> 3) & 3); /* 1 .. 4 arguments */
    int64_t offset = take64(&data, &size);
    int64_t count = take64(&data, &size);
    /* Small values are interesting too: fold some inputs near zero. */
    if (shape & 0x20) offset %= 64;
    if (shape & 0x40) count %= 64;

    lua_settop(L, 0);
    lua_pushcfunction(L, fns[f]);
    lua_pushlstring(L, (const char*)data, size);
    if (nargs >= 2) lua_pushinteger(L, offset);
    if (nargs >= 3) {
        if (shape & 0x80)
            lua_pushnil(L);
        else
            lua_pushinteger(L, count);
    }
    if (nargs >= 4) lua_pushboolean(L, (int)(count & 1));
    if (lua_pcall(L, nargs, 1, 0) != LUA_OK) abort(); /* these never raise */
    if (lua_istable(L, -1)) {
        lua_Unsigned n = lua_rawlen(L, -1);
        if (n > size / (size_t)widths[f]) abort();
    } else if (lua_type(L, -1) == LUA_TSTRING) {
        size_t len = 0;
        lua_tolstring(L, -1, &len);
        if (len > size + 1) abort();
    }
    lua_settop(L, 0);
    lua_gc(L, LUA_GCSTEP, 0);
    return 0;
}
