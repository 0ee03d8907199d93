/*
 * luamodules.cpp: registration of the native modules and the userdata kinds.
 */
#include "frontend/luamodules.h"

#include <math.h>

#include "frontend/acparams.h"
#include "frontend/ctxrules.h"
#include "frontend/nnet.h"
#include "frontend/phoneset.h"

int32_t luab_trunc_i32(lua_Number x)
{
    // Only NaN compares unequal to itself, so NaN maps to 0 before the range tests.
    if (!(x == x)) return 0;
    // For example, 3e9 clamps to INT32_MAX, -3e9 clamps to INT32_MIN, and -2.7 truncates to -2.
    if (x >= 2147483647.0) return INT32_MAX;
    if (x <= -2147483648.0) return INT32_MIN;
    return (int32_t)x;
}

void** luab_push_object(lua_State* L, const char* kind, void* ptr)
{
    // The userdata holds only the pointer; the object stays in native memory and is freed by the
    // kind's finaliser.
    void** slot = (void**)lua_newuserdata(L, sizeof(void*));
    *slot = ptr;
    // The kind must already be registered by luab_new_kind. luaL_setmetatable looks the name up in
    // the registry.
    luaL_setmetatable(L, kind);
    return slot;
}

void* luab_check_object(lua_State* L, int arg, const char* kind)
{
    // luaL_checkudata raises for any value that is not a userdata of this kind. The NULL test then
    // covers a slot that was finalised or never filled.
    void** slot = (void**)luaL_checkudata(L, arg, kind);
    if (!*slot) luaL_argerror(L, arg, "object already released");
    return *slot;
}

/* One finaliser per kind: frees the object and clears the slot. */
#define LUAB_FINALISER(fname, type, freefn)               \
    static int fname(lua_State* L)                        \
    {                                                     \
        void** slot = (void**)lua_touserdata(L, 1);       \
        if (slot && *slot) {                              \
            freefn((type*)*slot);                         \
            *slot = NULL;                                 \
        }                                                 \
        return 0;                                         \
    }

// Each instance pairs one kind's pointer type with its free function. These are the __gc entries
// registered in luab_open_modules.
LUAB_FINALISER(luab_gc_model_f, NnetModelF, nnet_free_f)
LUAB_FINALISER(luab_gc_model_u, NnetModelU, nnet_free_u)
LUAB_FINALISER(luab_gc_model_j, NnetModelJ, nnet_free_j)
LUAB_FINALISER(luab_gc_acparams, AcousticParamSet, acp_free_set)
LUAB_FINALISER(luab_gc_embedding, UnitEmbedding, nnet_free_embedding)
LUAB_FINALISER(luab_gc_phoneset, PhonemeSet, phset_free)
LUAB_FINALISER(luab_gc_ctxdict, ContextRuleDict, ctxr_free)

static const luaL_Reg luab_phset_methods[] = {
    {"list", luab_phset_list},
    {"index", luab_phset_index},
    {"categorize", luab_phset_categorize},
    {NULL, NULL}};

static const luaL_Reg luab_ctxdict_methods[] = {{"apply", luab_ctxdict_apply}, {NULL, NULL}};

static const luaL_Reg luab_vudezor_functions[] = {
    {"ldfm", luab_ldfm}, {"ldum", luab_ldum}, {"ldjm", luab_ldjm}, {"ldmf", luab_ldmf},
    {"prdf", luab_prdf}, {"prud", luab_prud}, {"cmue", luab_cmue}, {"cmud", luab_cmud},
    {"cmjd", luab_cmjd}, {"cmuw", luab_cmuw}, {"clpd", luab_clpd}, {"crcc", luab_crcc},
    {"sfmx", luab_sfmx}, {NULL, NULL}};

static const luaL_Reg luab_binary_functions[] = {
    {"ri08", luab_ri08}, {"ri16", luab_ri16}, {"ri32", luab_ri32}, {"rf32", luab_rf32},
    {"ci08", luab_ci08}, {"ci16", luab_ci16}, {"ci32", luab_ci32}, {"cf32", luab_cf32},
    {"rstr", luab_rstr}, {"cstr", luab_cstr}, {"rcxc", luab_rcxc}, {"ccxc", luab_ccxc},
    {NULL, NULL}};

static void luab_new_kind(lua_State* L, const char* kind, lua_CFunction gc,
                          const luaL_Reg* methods)
{
    // luaL_newmetatable pushes the existing table when the name is already registered. Running
    // again only overwrites the fields.
    luaL_newmetatable(L, kind);
    lua_pushcfunction(L, gc);
    lua_setfield(L, -2, "__gc");
    // Only the phoneme-set and context-dictionary kinds get __index. Indexing userdata of any
    // other kind raises an error.
    if (methods) {
        lua_newtable(L);
        luaL_setfuncs(L, methods, 0);
        lua_setfield(L, -2, "__index");
    }
    // Popping the metatable leaves the stack as it was.
    lua_pop(L, 1);
}

int luab_open_modules(lua_State* L)
{
    luaL_checkversion(L);
    luab_new_kind(L, LUAB_KIND_MODEL_F, luab_gc_model_f, NULL);
    luab_new_kind(L, LUAB_KIND_MODEL_U, luab_gc_model_u, NULL);
    luab_new_kind(L, LUAB_KIND_MODEL_J, luab_gc_model_j, NULL);
    luab_new_kind(L, LUAB_KIND_ACPARAMS, luab_gc_acparams, NULL);
    luab_new_kind(L, LUAB_KIND_EMBEDDING, luab_gc_embedding, NULL);
    luab_new_kind(L, LUAB_KIND_PHONESET, luab_gc_phoneset, luab_phset_methods);
    luab_new_kind(L, LUAB_KIND_CTXDICT, luab_gc_ctxdict, luab_ctxdict_methods);

    // The hash part is sized for the 13 vudezor functions, and below for the 12 binary functions,
    // so filling the tables needs no rehash.
    lua_createtable(L, 0, 13);
    luaL_setfuncs(L, luab_vudezor_functions, 0);
    lua_setglobal(L, "vudezor");
    lua_createtable(L, 0, 12);
    luaL_setfuncs(L, luab_binary_functions, 0);
    lua_setglobal(L, "binary");
    return 1;
}
