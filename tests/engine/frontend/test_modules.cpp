/* The native modules `binary` and `vudezor`, exercised from Lua: every case
 * of tests/data/frontend/modules_test.lua runs inside a bridge interpreter
 * (wrong-kind and out-of-range arguments included). */
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dsp/rng.h"
#include "frontend/luamodules.h"
#include "lua_util.h"
#include "support/testpaths.h"

namespace test_modules_cpp
{

namespace {

const char* kMinimalChunk = "lirn = {} clf = {}";

void write_floats(const std::string& path, const std::vector<float>& v, int extra_bytes = 0)
{
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(v.data(), sizeof(float), v.size(), f);
    for (int i = 0; i < extra_bytes; i++) fputc(0, f);
    fclose(f);
}

class NativeModules : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/lirenta_modules_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = std::string(tmpl) + "/";
        std::vector<float> j = {2, 1, 0.5f, -0.5f, 0.1f, 1, 2, 3, 0, 0, 0};
        write_floats(dir + "model_j.bin", j);
        write_floats(dir + "model_j_plus2.bin", j, 2);
        std::vector<float> a, b;
        for (int i = 0; i < 20; i++) {
            a.push_back(0.1f * (float)i);
            b.push_back(0.1f * (float)i + 0.05f);
        }
        write_floats(dir + "unit_a.ap", a);
        write_floats(dir + "unit_b.ap", b);
    }
    void TearDown() override
    {
        for (const char* f : {"model_j.bin", "model_j_plus2.bin", "unit_a.ap", "unit_b.ap"})
            unlink((dir + f).c_str());
        rmdir(dir.c_str());
    }
    std::string dir;
};

} // namespace

TEST_F(NativeModules, LuaCases)
{
    LuaState s(kMinimalChunk);
    ASSERT_EQ(s.status, 0);
    lua_pushstring(s.L, dir.c_str());
    lua_setglobal(s.L, "tmpdir");
    std::string path = std::string(LIRENTA_TEST_DATA_DIR) + "/frontend/modules_test.lua";
    ASSERT_EQ(luaL_loadfile(s.L, path.c_str()), LUA_OK) << lua_tostring(s.L, -1);
    ASSERT_EQ(lua_pcall(s.L, 0, 0, 0), LUA_OK) << lua_tostring(s.L, -1);

    /* The case names, sorted, then each case in a protected call. */
    std::vector<std::string> names;
    lua_getglobal(s.L, "T");
    lua_pushnil(s.L);
    while (lua_next(s.L, -2)) {
        names.push_back(lua_tostring(s.L, -2));
        lua_pop(s.L, 1);
    }
    lua_pop(s.L, 1);
    std::sort(names.begin(), names.end());
    EXPECT_GE(names.size(), 20u);
    (void)write_floats;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        lua_getglobal(s.L, "T");
        lua_getfield(s.L, -1, name.c_str());
        if (lua_pcall(s.L, 0, 0, 0) != LUA_OK) ADD_FAILURE() << name << ": " << lua_tostring(s.L, -1);
        lua_settop(s.L, 0);
    }
}

TEST(ScriptRandom, DrawsFromTheEngineGenerator)
{
    LuaState s(kMinimalChunk);
    ASSERT_EQ(s.status, 0);
    /* random(m) is 1 + floor(m * rng / 32768): with m = 32768 it is rng + 1. */
    EXPECT_EQ(s.run("math.randomseed(5) r1 = math.random(32768) r2 = math.random(32768)"), "");
    rng_srand(5);
    int e1 = rng_rand() + 1, e2 = rng_rand() + 1;
    EXPECT_EQ(s.eval("r1"), std::to_string(e1));
    EXPECT_EQ(s.eval("r2"), std::to_string(e2));
    /* Seeding from Lua reseeds the generator the engine's C code uses. */
    EXPECT_EQ(s.run("math.randomseed(9)"), "");
    int c = rng_rand();
    rng_srand(9);
    EXPECT_EQ(c, rng_rand());
    EXPECT_EQ(s.run("math.randomseed(1e300)"), ""); /* out of range: no crash */
}

TEST(ModuleRegistration, TablesAndStack)
{
    LuaState s(kMinimalChunk);
    ASSERT_EQ(s.status, 0);
    EXPECT_EQ(lua_gettop(s.L), 0);
    const char* vud[] = {"ldfm", "ldum", "ldjm", "ldmf", "prdf", "prud", "cmue",
                         "cmud", "cmjd", "cmuw", "clpd", "crcc", "sfmx"};
    const char* bin[] = {"ri08", "ri16", "ri32", "rf32", "ci08", "ci16",
                         "ci32", "cf32", "rstr", "cstr", "rcxc", "ccxc"};
    for (const char* f : vud) EXPECT_EQ(s.eval(std::string("type(vudezor.") + f + ")"), "function");
    for (const char* f : bin) EXPECT_EQ(s.eval(std::string("type(binary.") + f + ")"), "function");
    EXPECT_EQ(s.run("local n = 0 for _ in pairs(vudezor) do n = n + 1 end assert(n == 13)"), "");
    EXPECT_EQ(s.run("local n = 0 for _ in pairs(binary) do n = n + 1 end assert(n == 12)"), "");
    int top = lua_gettop(s.L);
    EXPECT_EQ(luab_open_modules(s.L), 1);
    EXPECT_EQ(lua_gettop(s.L), top);
}

} // namespace test_modules_cpp
