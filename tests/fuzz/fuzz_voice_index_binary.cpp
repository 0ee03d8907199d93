/* Fuzz target: the binary voice index ("master.l7l") through the script
 * bridge, as a session loads it. Any bytes must load or be refused with 32,
 * leave the interpreter's stack empty, and never give a voice data file
 * name reaching outside the database folder. */
#define VINDEX_FUZZ_TARGET
#include "voice_index_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static lua_State* L = vindex_fuzz_state();
    if (size > (size_t)INT32_MAX) return 0;
    /* an exact-size copy, so that a read past the end is caught */
    char* bytes = (char*)malloc(size ? size : 1);
    if (size) memcpy(bytes, data, size);
    int status = luab_load_db_index_binary(L, bytes, (int)size);
    free(bytes);
    if (status != 0 && status != 32) abort();
    vindex_fuzz_after(L, status);
    return 0;
}
