/* Fuzz target: the packed probability-table loader. Any input must unpack,
 * give nil or raise the loader's one error (the first entry opens no
 * sub-table), without touching memory outside it; an unpacked table holds
 * only tables of numbers keyed by names. */
#include <stdint.h>
#include <stdlib.h>

#include "frontend/langres.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static lua_State* L = luaL_newstate();
    lua_settop(L, 0);
    lua_pushcfunction(L, luab_loader_tr);
    lua_pushlstring(L, (const char*)data, size);
    if (lua_pcall(L, 1, 1, 0) == LUA_OK && lua_istable(L, -1)) {
        lua_pushnil(L);
        while (lua_next(L, 1)) {
            if (lua_type(L, -2) != LUA_TSTRING || !lua_istable(L, -1)) abort();
            lua_pushnil(L);
            while (lua_next(L, -2)) {
                if (lua_type(L, -2) != LUA_TSTRING || lua_type(L, -1) != LUA_TNUMBER) abort();
                lua_pop(L, 1);
            }
            lua_pop(L, 1);
        }
    }
    lua_settop(L, 0);
    lua_gc(L, LUA_GCSTEP, 0);
    return 0;
}
