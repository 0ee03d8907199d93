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

static lua_State* vindex_fuzz_state(void)
{
    int32_t status = 0;
    lua_State* L = luab_open(&status);
    if (!L || status != 0 || luab_set_resource_path(L, "/nonexistent") != 1 ||
        luab_load_language_resources(L, "english", 0) != 1 || luab_init(L, "english", "arpabet") != 0)
        abort();
    return L;
}

/* After any load: the stack is empty, and a loaded index names its voice
 * data files. */
static void vindex_fuzz_after(lua_State* L, int status)
{
    if (lua_gettop(L) != 0) abort();
    if (status != 0 && status != 30 && status != 31 && status != 32) abort();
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
static std::string vindex_seed_binary(int units)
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
