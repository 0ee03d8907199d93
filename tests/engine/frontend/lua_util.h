/* Helpers of the script-bridge tests: chunks compiled from source, bridge
 * interpreters opened on them, and Lua code run inside those interpreters
 * through the C API (the interpreters themselves cannot compile code). */
#ifndef LIRENTA_TESTS_FRONTEND_LUA_UTIL_H
#define LIRENTA_TESTS_FRONTEND_LUA_UTIL_H

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "frontend/luabridge.h"
#include "support/testpaths.h"

static int lua_util_writer(lua_State*, const void* p, size_t n, void* ud)
{
    ((std::string*)ud)->append((const char*)p, n);
    return 0;
}

/* The stripped binary chunk of a Lua source (empty on a syntax error). */
inline std::string compile_chunk(const std::string& source)
{
    lua_State* L = luaL_newstate();
    std::string out;
    if (luaL_loadbufferx(L, source.data(), source.size(), "test", "t") == LUA_OK)
        lua_dump(L, lua_util_writer, &out, 1);
    else
        ADD_FAILURE() << "chunk does not compile: " << lua_tostring(L, -1);
    lua_close(L);
    return out;
}

/* A bridge interpreter running the given source as its chunk. */
struct LuaState {
    lua_State* L = nullptr;
    int32_t status = 0;
    explicit LuaState(const std::string& source)
    {
        std::string chunk = compile_chunk(source);
        L = luab_open_chunk(&status, chunk.data(), chunk.size());
    }
    LuaState() { L = luab_open(&status); }
    ~LuaState()
    {
        if (L) lua_close(L);
    }
    LuaState(const LuaState&) = delete;
    LuaState& operator=(const LuaState&) = delete;

    /* Runs code; "" on success, else the error message. Results dropped. */
    std::string run(const std::string& code)
    {
        int top = lua_gettop(L);
        std::string err;
        if (luaL_loadbuffer(L, code.data(), code.size(), "=test") != LUA_OK ||
            lua_pcall(L, 0, 0, 0) != LUA_OK)
            err = lua_tostring(L, -1) ? lua_tostring(L, -1) : "(no message)";
        lua_settop(L, top);
        return err;
    }

    /* Evaluates an expression to a string with tostring(). */
    std::string eval(const std::string& expr)
    {
        int top = lua_gettop(L);
        std::string code = "return tostring(" + expr + ")";
        std::string out;
        if (luaL_loadbuffer(L, code.data(), code.size(), "=test") != LUA_OK ||
            lua_pcall(L, 0, 1, 0) != LUA_OK)
            out = std::string("error: ") + lua_tostring(L, -1);
        else
            out = lua_tostring(L, -1);
        lua_settop(L, top);
        return out;
    }
};

/* The text of a file of tests/data/frontend. */
inline std::string frontend_data(const std::string& name)
{
    std::ifstream in(std::string(LIRENTA_TEST_DATA_DIR) + "/frontend/" + name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

/* An interpreter running tests/data/frontend/contract_chunk.lua. */
struct ContractState : LuaState {
    ContractState() : LuaState(frontend_data("contract_chunk.lua")) {}
};

#endif
