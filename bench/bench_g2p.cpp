/*
 * bench_g2p.cpp: English letter-to-sound of the built-in script, per word
 * (words the dictionary lacks, short to long), and the loading of the
 * English resources a session does once (it unpacks the letter-to-sound
 * table).
 */
#include <benchmark/benchmark.h>

#include "frontend/langres.h"
#include "frontend/luabridge.h"

static lua_State *open_english()
{
    int32_t status = 0;
    lua_State *L = luab_open(&status);
    if (!L) return NULL;
    luab_set_resource_path(L, "/nonexistent");
    if (luab_load_language_resources(L, "english", 0) != 1) {
        lua_close(L);
        return NULL;
    }
    luaL_dostring(L, "env = lirn:_f1('english', 'arpabet')");
    return L;
}

static const char *const kWords[] = {"zib", "blorfing", "shrendles", "quixotically",
                                     "pneumonoultramicroscopic"};

static void BM_G2pWord(benchmark::State &state)
{
    lua_State *L = open_english();
    if (!L) {
        state.SkipWithError("english resources did not load");
        return;
    }
    const char *word = kWords[state.range(0)];
    for (auto _ : state) {
        lua_getglobal(L, "front");
        lua_getfield(L, -1, "g2p_english");
        lua_getglobal(L, "env");
        lua_pushstring(L, word);
        lua_pcall(L, 2, 1, 0);
        benchmark::DoNotOptimize(lua_rawlen(L, -1));
        lua_settop(L, 0);
    }
    state.SetLabel(word);
    lua_close(L);
}
BENCHMARK(BM_G2pWord)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

static void BM_LoadEnglishResources(benchmark::State &state)
{
    for (auto _ : state) {
        lua_State *L = open_english();
        benchmark::DoNotOptimize(L);
        if (L) lua_close(L);
    }
}
BENCHMARK(BM_LoadEnglishResources)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
