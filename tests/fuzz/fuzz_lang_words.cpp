/* Fuzz target: the front-end script's dictionary reader and the syllables
 * of words read with it. The first byte chooses a language session and the
 * dictionary the rest of the input replaces (parsed as dictionary text);
 * the first lines of the input are then asked as words. Every answer must
 * be a list (status 0) of syllables whose phonemes are all in the phone
 * set, and the interpreter's stack must be empty afterwards. */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "frontend/langres.h"
#include "frontend/luabridge.h"

namespace {

struct Target {
    const char* language;
    const char* phoneset;
    const char* install; /* Lua: puts the dictionary D in place */
};

const Target kTargets[] = {
    {"english", "arpabet", "env.words = D"},
    {"japanese", "romaji",
     "env.words = D; env.romaji = D\n"
     "local m = {}\n"
     "for k in pairs(D.entries) do m[k] = front.dict_fields(front.dict_get(D, k) or '')[1] end\n"
     "env.kana = {map = m, maxlen = D.maxlen}"},
    {"mandarin", "pinyin_c", "env.words = D; env.syllables = D"},
    {"mandarin", "xsampa", "env.syllables = D"},
};
const int kCount = sizeof kTargets / sizeof kTargets[0];

lua_State* open_session(const Target& t)
{
    int32_t status = 0;
    lua_State* L = luab_open(&status);
    if (status != 0 || luab_set_resource_path(L, "/nonexistent") != 1 ||
        luab_load_language_resources(L, t.language, 0) != 1 || luab_init(L, t.language, t.phoneset) != 0)
        abort();
    return L;
}

void run(lua_State* L, const std::string& code)
{
    if (luaL_loadbuffer(L, code.data(), code.size(), "=fuzz") != LUA_OK || lua_pcall(L, 0, 0, 0) != LUA_OK)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static lua_State* states[kCount] = {};
    if (size == 0) return 0;
    const int which = data[0] % kCount;
    if (!states[which]) states[which] = open_session(kTargets[which]);
    lua_State* L = states[which];
    const std::string text((const char*)data + 1, size - 1);

    lua_pushlstring(L, text.data(), text.size());
    lua_setglobal(L, "T");
    run(L, std::string("SAVED = {}\nfor k, v in pairs(env) do SAVED[k] = v end\n"
                       "D = front.parse_dict(T)\n") +
               kTargets[which].install);

    size_t pos = 0;
    for (int n = 0; n < 8 && pos <= text.size(); n++) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string word = text.substr(pos, end - pos);
        pos = end + 1;
        int st = -1;
        StringList* list = luab_word_syllables(L, word.c_str(), &st);
        if (!list || st != 0 || lua_gettop(L) != 0) abort();
        lua_getglobal(L, "env");
        lua_getfield(L, -1, "phones");
        for (int32_t i = 0; i < list->count; i++) {
            StringList* syl = (StringList*)list->items[i];
            if (!syl || syl->count == 0) abort();
            for (int32_t j = 0; j < syl->count; j++) {
                if (lua_getfield(L, -1, syl->items[j]) != LUA_TSTRING) abort();
                lua_pop(L, 1);
            }
        }
        lua_settop(L, 0);
        strlist_list_free(list);
    }

    run(L, "for k in pairs(env) do env[k] = nil end\n"
           "for k, v in pairs(SAVED) do env[k] = v end\n"
           "SAVED, D, T = nil, nil, nil");
    lua_gc(L, LUA_GCSTEP, 0);
    return 0;
}
