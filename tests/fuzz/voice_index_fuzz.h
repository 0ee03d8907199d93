/* Shared by the voice-index fuzz targets and their seed programs: an
 * interpreter of the built-in chunk initialised for English (arpabet), as a
 * session makes it, and starting indexes in both forms. */
#ifndef LIRENTA_FUZZ_VOICE_INDEX_FUZZ_H
#define LIRENTA_FUZZ_VOICE_INDEX_FUZZ_H

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "frontend/langres.h"
#include "frontend/luabridge.h"

#ifdef VINDEX_FUZZ_TARGET
#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>

/* The readers run inside the script, which the compiler does not
 * instrument. The targets therefore run the script compiled from its
 * sources with line information, and a line hook counts the script lines
 * reached in libFuzzer's extra counters: the fuzzer sees the script's own
 * coverage. (Same files, same order as the built-in chunk.) */
__attribute__((section("__libfuzzer_extra_counters"))) static uint8_t vindex_lines[8192];

static void vindex_line_hook(lua_State* L, lua_Debug* ar)
{
    if (lua_getinfo(L, "l", ar) && ar->currentline >= 0) {
        uint8_t& c = vindex_lines[ar->currentline & 8191];
        if (c < 255) c++;
    }
}

static int vindex_writer(lua_State*, const void* p, size_t n, void* ud)
{
    ((std::string*)ud)->append((const char*)p, n);
    return 0;
}

/* The script's files in name order, each wrapped in a function of its own
 * as the compiler does with several files; "" when the folder is unknown. */
static std::string vindex_script_source(void)
{
    std::string src;
#ifdef LIRENTA_LUA_DIR
    std::vector<std::string> names;
    if (DIR* d = opendir(LIRENTA_LUA_DIR)) {
        while (struct dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n.size() > 4 && n.compare(n.size() - 4, 4, ".lua") == 0) names.push_back(n);
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) {
        std::ifstream in(std::string(LIRENTA_LUA_DIR) + "/" + n, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        src += ";(function(...)\n" + ss.str() + "\nend)()\n";
    }
#endif
    return src;
}

static lua_State* vindex_fuzz_state(void)
{
    int32_t status = 0;
    lua_State* L;
    std::string src = vindex_script_source();
    if (!src.empty()) {
        lua_State* C = luaL_newstate();
        std::string chunk;
        if (luaL_loadbuffer(C, src.data(), src.size(), "=script") == LUA_OK) lua_dump(C, vindex_writer, &chunk, 0);
        lua_close(C);
        if (chunk.empty()) abort();
        L = luab_open_chunk(&status, chunk.data(), chunk.size());
    } else {
        L = luab_open(&status);
    }
    if (!L || status != 0 || luab_set_resource_path(L, "/nonexistent") != 1 ||
        luab_load_language_resources(L, "english", 0) != 1 || luab_init(L, "english", "arpabet") != 0)
        abort();
    lua_sethook(L, vindex_line_hook, LUA_MASKLINE, 0);
    return L;
}

/* One edge per outcome (status, and after a load the number of voices and
 * units, up to a few), so that inputs reaching new outcomes are kept. */
static volatile int vindex_sink;
#define VINDEX_CASE(n) \
    case n: vindex_sink = n; break;
static void vindex_outcome(lua_State* L, int status)
{
    int voices = 0, units = 0;
    if (status == 0) {
        lua_getglobal(L, "db");
        lua_getfield(L, -1, "voices");
        voices = (int)lua_rawlen(L, -1);
        lua_getfield(L, -2, "units");
        units = (int)lua_rawlen(L, -1);
        lua_pop(L, 3);
    }
    int key = (status == 0 ? 0 : status - 29) * 16 + (voices < 3 ? voices : 3) * 4 + (units < 3 ? units : 3);
    switch (key) {
        VINDEX_CASE(0) VINDEX_CASE(1) VINDEX_CASE(2) VINDEX_CASE(3) VINDEX_CASE(4) VINDEX_CASE(5)
        VINDEX_CASE(6) VINDEX_CASE(7) VINDEX_CASE(8) VINDEX_CASE(9) VINDEX_CASE(10) VINDEX_CASE(11)
        VINDEX_CASE(12) VINDEX_CASE(13) VINDEX_CASE(14) VINDEX_CASE(15) VINDEX_CASE(16)
        VINDEX_CASE(32) VINDEX_CASE(48)
    default: vindex_sink = -1;
    }
}

/* After any load: the stack is empty, and a loaded index names its voice
 * data files. */
static void vindex_fuzz_after(lua_State* L, int status)
{
    if (lua_gettop(L) != 0) abort();
    if (status != 0 && status != 30 && status != 31 && status != 32) abort();
    vindex_outcome(L, status);
    int count = -1;
    char** names = luab_db_file_names(L, &count);
    if (status == 0 && !names) abort();
    if (names) {
        for (int i = 0; i < count; i++) {
            if (!names[i] || strchr(names[i], '/')) abort();
            free(names[i]);
        }
        free(names);
    }
    lua_gc(L, LUA_GCCOLLECT, 0);
}

#endif /* VINDEX_FUZZ_TARGET */

static const char* const vindex_seed_texts[] = {
    "lirenta-voice-index 1\n# two voices\nvoice main\nvoice soft\n"
    "unit main 0 0.000 0.040 0.600 48 - aa\n"
    "unit soft 0 0 0.05 0.7 60 breathy aa\n"
    "unit main /units/k 0 0.03 0.12 60.5 - k\n"
    "unit main 10 0.2 0.26 0.36 60 - k aa\n"
    "unit main 11 0 0.05 0.5 60 - sil\n",
    "lirenta-voice-index 1\r\nvoice v\r\nunit v 1 +0 4e-2 .6 6.0E1 - iy\r\n",
};

/* The binary form: one string is a uint16 length and its bytes. */
inline std::string vindex_seed_binary(int units)
{
    std::string s = "L7LI";
    auto u32 = [&](uint32_t v) { s.append((const char*)&v, 4); };
    auto str = [&](const char* t) {
        uint16_t n = (uint16_t)strlen(t);
        s.append((const char*)&n, 2);
        s.append(t, n);
    };
    static const char* const ph[] = {"aa", "k", "s", "iy"};
    u32(1);
    u32(2);
    str("main");
    str("soft");
    u32((uint32_t)units);
    for (int i = 0; i < units; i++) {
        u32((uint32_t)(i % 2));
        str(i % 3 ? "7" : "/units/x");
        for (float v : {0.0f, 0.04f, 0.6f, 48.0f + (float)i}) s.append((const char*)&v, 4);
        str(i % 2 ? "breathy" : "");
        s.push_back(i % 4 == 3 ? 2 : 1);
        str(ph[i % 4]);
        if (i % 4 == 3) str("aa");
    }
    return s;
}

#endif
