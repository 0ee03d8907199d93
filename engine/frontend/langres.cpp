/*
 * langres.cpp: the resource folder, the loading of a language's resources,
 * the built-in blocks and the three native loaders.
 */
#include "frontend/langres.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "frontend/embedded.h"
#include "frontend/luabridge.h"
#include "model/binio.h"

/* Registry key of the resource folder (with its separator) for loader_fs. */
static const char luab_resource_dir_key[] = "lirenta.resource_dir";

// The kind of a resource chooses its loaders in luab_load_one: a DICT may come from a file, while
// a BLOCK or TABLE always comes from a built-in block.
enum { LUAB_RES_DICT, LUAB_RES_BLOCK, LUAB_RES_TABLE };

typedef struct LuabResource {
    const char* language;
    const char* name;
    int kind;
    const char* source;
} LuabResource;

// The resources of one language are loaded in the order of this table, and loading stops at the
// first one that fails. For a DICT, source is a file name used only when files are enabled; for
// any other kind it is handed unchanged to the resource's source method.
static const LuabResource luab_resources[] = {
    {"english", "cmudict", LUAB_RES_DICT, "cmudict-07b.txt"},
    {"english", "arpabet_phones", LUAB_RES_BLOCK, "english_arpabet_phones"},
    {"english", "arpabet_pg2p", LUAB_RES_TABLE, "english_arpabet_pg2p"},
    {"english", "arpabet_pbgp", LUAB_RES_TABLE, "english_arpabet_pbgp"},
    {"mandarin", "cedict", LUAB_RES_DICT, "cedict.txt"},
    {"mandarin", "pinyin_c_dict", LUAB_RES_DICT, "mandarin-pinyin-c-dict.txt"},
    {"mandarin", "xsampa_dict", LUAB_RES_DICT, "mandarin-xsampa-dict.txt"},
    {"mandarin", "pinyin_c_phones", LUAB_RES_BLOCK, "mandarin_pinyin_c_phones"},
    {"mandarin", "pinyin_c_pg2p", LUAB_RES_TABLE, "mandarin_pinyin_c_pg2p"},
    {"mandarin", "pinyin_c_pbgp", LUAB_RES_TABLE, "mandarin_pinyin_c_pbgp"},
    {"mandarin", "pinyin_c_to_xsampa", LUAB_RES_BLOCK, "mandarin_pinyin_c_to_xsampa"},
    {"mandarin", "xsampa_phones", LUAB_RES_BLOCK, "mandarin_xsampa_phones"},
    {"mandarin", "xsampa_pg2p", LUAB_RES_TABLE, "mandarin_xsampa_pg2p"},
    {"mandarin", "xsampa_pbgp", LUAB_RES_TABLE, "mandarin_xsampa_pbgp"},
    {"japanese", "edict", LUAB_RES_DICT, "edict.txt"},
    {"japanese", "hira2romaji_dict", LUAB_RES_DICT, "japanese-hira2romaji-dict.txt"},
    {"japanese", "kata2romaji_dict", LUAB_RES_DICT, "japanese-kata2romaji-dict.txt"},
    {"japanese", "sute2romaji_dict", LUAB_RES_DICT, "japanese-sute2romaji-dict.txt"},
    {"japanese", "romaji_dict", LUAB_RES_DICT, "japanese-romaji-dict.txt"},
    {"japanese", "romaji_phones", LUAB_RES_BLOCK, "japanese_romaji_phones"},
    {"japanese", "romaji_pg2p", LUAB_RES_TABLE, "japanese_romaji_pg2p"},
    {"japanese", "romaji_pbgp", LUAB_RES_TABLE, "japanese_romaji_pbgp"},
};

/* ---- resource folder ---- */

static int luab_resource_path_body(lua_State* L)
{
    // The folder text comes in as the light userdata at index 1.
    const char* dir = (const char*)lua_touserdata(L, 1);
    // Example: the folder "res" becomes "res/", so luab_loader_fs can append a plain file name
    // directly.
    lua_pushfstring(L, "%s/", dir);
    int path = lua_gettop(L);
    lua_getglobal(L, "clf");
    lua_getfield(L, -1, "resource");
    if (!lua_istable(L, -1)) return luaL_error(L, "clf.resource is not a table");
    // clf.resource.path becomes a one-element list that holds the folder with its separator.
    lua_createtable(L, 1, 0);
    lua_pushvalue(L, path);
    lua_rawseti(L, -2, 1);
    lua_setfield(L, -2, "path");
    lua_pushvalue(L, path);
    // luab_loader_fs reads the same string from the registry. Until this runs, that loader finds
    // no folder and returns nil.
    lua_setfield(L, LUA_REGISTRYINDEX, luab_resource_dir_key);
    return 0;
}

int luab_set_resource_path(lua_State* L, const char* resource_dir)
{
    // A NULL folder is treated as the empty text. The result is 1 only when the protected body
    // finished without an error.
    return luab_protect(L, luab_resource_path_body, (void*)(resource_dir ? resource_dir : ""))
                   == LUA_OK
               ? 1
               : 0;
}

/* ---- loading resources ---- */

static void luab_set_loader(lua_State* L, int res, const char* field, lua_CFunction f)
{
    lua_pushcfunction(L, f);
    lua_setfield(L, res, field);
}

/* Loads resources[name] (resources at index t): 1, 0 or -1. The stack is
 * back at its height on success. */
static int luab_load_one(lua_State* L, int t, const char* name, int kind, const char* source,
                         int use_files)
{
    // On a 0 or -1 result the pushed values stay on the stack; the public callers clear the whole
    // stack in those cases. Errors raised outside the two pcalls, such as setting a field on a
    // missing resources entry, propagate to the enclosing protected call.
    int base = lua_gettop(L);
    lua_getfield(L, t, name);
    int res = lua_gettop(L);
    if (kind == LUAB_RES_DICT && use_files) {
        luab_set_loader(L, res, "loader_fs", luab_loader_fs);
    } else {
        luab_set_loader(L, res, "loader_im", luab_loader_im);
        // Without files, a dictionary goes through loader_im under the fixed source "dummy" rather
        // than its file name.
        if (kind == LUAB_RES_DICT) source = "dummy";
    }
    lua_getfield(L, res, "source");
    // The resource table is pushed as the first argument, so source and load are called like
    // methods of the resource.
    lua_pushvalue(L, res);
    lua_pushstring(L, source);
    if (lua_pcall(L, 2, 0, 0) != LUA_OK) return 0;
    // Only a table resource gets loader_tr, and it is set only after source has run.
    if (kind == LUAB_RES_TABLE) luab_set_loader(L, res, "loader_tr", luab_loader_tr);
    lua_getfield(L, res, "load");
    lua_pushvalue(L, res);
    if (lua_pcall(L, 1, 1, 0) != LUA_OK) return 0;
    // A nil from load means the resource is absent, which is reported as -1, as opposed to 0 for
    // an error.
    if (lua_isnil(L, -1)) return -1;
    lua_settop(L, base);
    return 1;
}

struct LuabLanguage {
    const char* language;
    int use_files;
    int result;
};

static int luab_language_body(lua_State* L)
{
    LuabLanguage* c = (LuabLanguage*)lua_touserdata(L, 1);
    c->result = 0;
    lua_getglobal(L, "clf");
    lua_getfield(L, -1, "languages");
    int languages = lua_gettop(L);
    const char* lang = NULL;
    // All matching entries hold the same text, so lang is either a pointer to that language name
    // or NULL for a language not in the table.
    for (size_t i = 0; i < sizeof luab_resources / sizeof luab_resources[0]; i++)
        if (strcmp(c->language, luab_resources[i].language) == 0) lang = luab_resources[i].language;
    // An unknown language loads nothing and still reports 1.
    if (lang) {
        lua_getfield(L, languages, lang);
        lua_getfield(L, -1, "resources");
        int t = lua_gettop(L);
        for (size_t i = 0; i < sizeof luab_resources / sizeof luab_resources[0]; i++) {
            const LuabResource* r = &luab_resources[i];
            if (strcmp(r->language, lang) != 0) continue;
            int rc = luab_load_one(L, t, r->name, r->kind, r->source, c->use_files);
            if (rc != 1) {
                c->result = rc;
                return 0;
            }
        }
    }
    c->result = 1;
    return 0;
}

int luab_load_language_resources(lua_State* L, const char* language, int use_files)
{
    LuabLanguage c = {language ? language : "", use_files, 0};
    if (luab_protect(L, luab_language_body, &c) != LUA_OK) return 0;
    // On a 0 or -1 result from the body, the entire Lua stack is emptied, not just the part that
    // was pushed.
    if (c.result != 1) lua_settop(L, 0);
    return c.result;
}

struct LuabOneResource {
    const char* name;
    const char* file_name;
    int use_files;
    int result;
};

static int luab_one_resource_body(lua_State* L)
{
    // The resources table is argument 1, so the caller must leave it on top of the stack before
    // calling luab_load_resource.
    LuabOneResource* c = (LuabOneResource*)lua_touserdata(L, 2);
    c->result = 0;
    // result is set to 0 first, so an error raised inside luab_load_one reports 0.
    c->result = luab_load_one(L, 1, c->name, LUAB_RES_DICT, c->file_name, c->use_files);
    return 0;
}

int luab_load_resource(lua_State* L, const char* name, const char* file_name, int use_files)
{
    LuabOneResource c = {name, file_name ? file_name : "", use_files, 0};
    int base = lua_gettop(L);
    lua_pushcfunction(L, luab_one_resource_body);
    // This copies the value that was on top before the function was pushed, which is the caller's
    // resources table.
    lua_pushvalue(L, -2);
    lua_pushlightuserdata(L, &c);
    // Any failure empties the whole stack; only a load that returned nil gives -1.
    if (lua_pcall(L, 2, 0, 0) != LUA_OK || c.result != 1) {
        lua_settop(L, 0);
        return c.result == -1 ? -1 : 0;
    }
    lua_settop(L, base);
    return 1;
}

/* ---- built-in blocks and loaders ---- */

const char* luab_builtin_resource(const char* name, int* size)
{
    // The search is linear and matches names exactly; a NULL or unknown name gives NULL with *size
    // 0.
    if (name)
        for (int i = 0; i < luab_resource_blocks_count; i++)
            if (strcmp(name, luab_resource_blocks[i].name) == 0) {
                *size = luab_resource_blocks[i].size;
                return luab_resource_blocks[i].data;
            }
    *size = 0;
    return NULL;
}

int luab_loader_im(lua_State* L)
{
    int size = 0;
    // A missing or non-string argument finds no block and pushes nil. The block's bytes are pushed
    // as a Lua string of the recorded size.
    const char* block = luab_builtin_resource(lua_tostring(L, 1), &size);
    if (block)
        lua_pushlstring(L, block, (size_t)size);
    else
        lua_pushnil(L);
    return 1;
}

static int32_t luab_i32_at(const unsigned char* p)
{
    return (int32_t)bin_get_u32(p);
}

int luab_loader_tr(lua_State* L)
{
    size_t len;
    const unsigned char* b = (const unsigned char*)lua_tolstring(L, 1, &len);
    if (!b || len <= 4) {
        lua_pushnil(L);
        return 1;
    }
    /* Validate the whole block before building anything. */
    int64_t C = luab_i32_at(b);
    // The block starts with a count C, then C names each ended by a space, then an entry count N,
    // then N 32-bit name numbers, then N floats; the whole layout is checked before any table is
    // built.
    size_t P = 4;
    if (C > 0) {
        int64_t found = 0;
        while (found < C && P < len)
            if (b[P++] == ' ') found++;
        if (found < C || P >= len) {
            lua_pushnil(L);
            return 1;
        }
    }
    if (len - P < 4) {
        lua_pushnil(L);
        return 1;
    }
    int64_t N = luab_i32_at(b + P);
    // The length must match exactly. Example: names that end at P = 10 with N = 3 need 10 + 4 + 24
    // = 38 bytes.
    if (N < 0 || (uint64_t)P + 4 + 8 * (uint64_t)N != (uint64_t)len) {
        lua_pushnil(L);
        return 1;
    }
    const unsigned char* index = b + P + 4;
    const unsigned char* value = index + 4 * N;
    for (int64_t e = 0; e < N; e++) {
        int64_t k = luab_i32_at(index + 4 * e);
        // Each entry names a string by its 1-based number, so a C of 0 or less rejects any block
        // that has entries.
        if (k < 1 || k > C) {
            lua_pushnil(L);
            return 1;
        }
    }
    // Entries that hold values go into the sub-table opened last, so the first entry has to open
    // one.
    if (N > 0 && !(bin_get_f32(value) < 0.0f))
        return luaL_error(L, "loader_tr: the first entry does not open a sub-table");

    /* The names as Lua strings (index 2), then the outer table (index 3). */
    lua_settop(L, 1);
    lua_createtable(L, C > 0 ? (int)C : 0, 0);
    size_t pos = 4;
    for (int64_t i = 1; i <= C; i++) {
        size_t start = pos;
        while (b[pos] != ' ') pos++;
        lua_pushlstring(L, (const char*)b + start, pos - start);
        lua_rawseti(L, 2, i);
        pos++;
    }
    lua_createtable(L, 0, 0);
    int64_t current = 0;
    for (int64_t e = 0; e < N; e++) {
        int64_t k = luab_i32_at(index + 4 * e);
        float v = bin_get_f32(value + 4 * e);
        // A negative value opens a fresh sub-table under name k, replacing any earlier one.
        // Example with names "a b ": (1, -1), (2, 0.5), (1, 0.25) gives {a = {b = 0.5, a = 0.25}}.
        if (v < 0.0f) {
            lua_rawgeti(L, 2, k);
            lua_newtable(L);
            lua_rawset(L, 3);
            current = k;
        } else {
            lua_rawgeti(L, 2, current);
            lua_rawget(L, 3);
            lua_rawgeti(L, 2, k);
            lua_pushnumber(L, (lua_Number)v);
            lua_rawset(L, -3);
            lua_pop(L, 1);
        }
    }
    return 1;
}

int luab_loader_fs(lua_State* L)
{
    const char* name = lua_tostring(L, 1);
    lua_getfield(L, LUA_REGISTRYINDEX, luab_resource_dir_key);
    const char* dir = lua_tostring(L, -1);
    /* Plain file names inside the resource folder only. */
    if (!name || !dir || !*name || strchr(name, '/') || strchr(name, '\\')) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushfstring(L, "%s%s", dir, name);
    FILE* f = fopen(lua_tostring(L, -1), "rb");
    if (!f) {
        lua_pushnil(L);
        return 1;
    }
    long size = -1;
    if (fseek(f, 0, SEEK_END) == 0) size = ftell(f);
    if (size < 0 || fseek(f, 0, SEEK_SET) != 0) {
        fclose(f);
        lua_pushnil(L);
        return 1;
    }
    // An empty file still gets a one-byte buffer, reads zero bytes and comes back as an empty
    // string.
    char* buf = (char*)malloc(size ? (size_t)size : 1);
    size_t got = buf ? fread(buf, 1, (size_t)size, f) : 0;
    fclose(f);
    if (!buf || got != (size_t)size) {
        free(buf);
        lua_pushnil(L);
        return 1;
    }
    // The bytes are pushed as a Lua string before the buffer is freed.
    lua_pushlstring(L, buf, (size_t)size);
    free(buf);
    return 1;
}
