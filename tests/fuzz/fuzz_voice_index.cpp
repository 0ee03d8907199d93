/* Fuzz target: the text voice index ("master-index") through the script
 * bridge, as a session loads it. Any text must load or be refused with 30,
 * 31 or 32, leave the interpreter's stack empty, and never give a voice
 * data file name reaching outside the database folder. */
#define VINDEX_FUZZ_TARGET
#include "voice_index_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static lua_State* L = vindex_fuzz_state();
    /* the session hands the text over NUL-terminated */
    std::string text((const char*)data, size);
    int status = luab_load_db_index_text(L, "/db", text.c_str());
    vindex_fuzz_after(L, status);
    return 0;
}
