/*
 * luamodules.h: the native modules `binary` and `vudezor` of the front-end
 * script, and the userdata kinds they hand out.
 *
 * Every native object reaches the script as a full userdata holding one
 * pointer. Each kind has its own named metatable (registered once per
 * interpreter by luab_open_modules) carrying "__gc" and, for the two kinds
 * with methods, "__index". A function given a userdata of the wrong kind (or
 * one already finalised) raises a Lua error. Finalisers clear the pointer,
 * so a finaliser that runs twice frees nothing twice.
 *
 * Numbers go to the script as floats (lua_pushnumber), counts and 0-based
 * indices included, except the integer readers of `binary`. Arguments that
 * must be tables are checked (a Lua error otherwise); numbers read from
 * arguments that are not numbers read as 0.
 */
#ifndef LIRENTA_FRONTEND_LUAMODULES_H
#define LIRENTA_FRONTEND_LUAMODULES_H

#include <stdint.h>

#include <lua.hpp>

/* Metatable names of the userdata kinds. */
#define LUAB_KIND_MODEL_F "lirenta.NnetModelF"
#define LUAB_KIND_MODEL_U "lirenta.NnetModelU"
#define LUAB_KIND_MODEL_J "lirenta.NnetModelJ"
#define LUAB_KIND_ACPARAMS "lirenta.AcousticParamSet"
#define LUAB_KIND_EMBEDDING "lirenta.UnitEmbedding"
#define LUAB_KIND_PHONESET "lirenta.PhonemeSet"
#define LUAB_KIND_CTXDICT "lirenta.ContextRuleDict"

/* Registers the userdata metatables and the module tables as the globals
 * `vudezor` (13 functions) and `binary` (12 functions). Checks that the
 * interpreter matches the library it was built with (luaL_checkversion).
 * Returns 1; the stack is left as it was. Must run outside a protected call
 * only when memory cannot run out (luab_open runs it protected). */
int luab_open_modules(lua_State* L);

/* Pushes a new userdata of the kind holding ptr (may be NULL, filled in
 * later through the returned slot). */
void** luab_push_object(lua_State* L, const char* kind, void* ptr);

/* The pointer held by argument arg, which must be a live userdata of the
 * kind; raises a Lua error otherwise. */
void* luab_check_object(lua_State* L, int arg, const char* kind);

/* Number argument or table field read as int32: truncated toward zero,
 * clamped to the int32 range, NaN as 0. */
int32_t luab_trunc_i32(lua_Number x);

/* The module functions (each a lua_CFunction). */
int luab_ri08(lua_State* L);
int luab_ri16(lua_State* L);
int luab_ri32(lua_State* L);
int luab_rf32(lua_State* L);
int luab_ci08(lua_State* L);
int luab_ci16(lua_State* L);
int luab_ci32(lua_State* L);
int luab_cf32(lua_State* L);
int luab_rstr(lua_State* L);
int luab_cstr(lua_State* L);
int luab_rcxc(lua_State* L);
int luab_ccxc(lua_State* L);

int luab_ldfm(lua_State* L);
int luab_ldum(lua_State* L);
int luab_ldjm(lua_State* L);
int luab_ldmf(lua_State* L);
int luab_prdf(lua_State* L);
int luab_prud(lua_State* L);
int luab_cmue(lua_State* L);
int luab_cmud(lua_State* L);
int luab_cmjd(lua_State* L);
int luab_cmuw(lua_State* L);
int luab_clpd(lua_State* L);
int luab_crcc(lua_State* L);
int luab_sfmx(lua_State* L);

/* Methods: set:list(), set:index(x), set:categorize(x), dict:apply(...). */
int luab_phset_list(lua_State* L);
int luab_phset_index(lua_State* L);
int luab_phset_categorize(lua_State* L);
int luab_ctxdict_apply(lua_State* L);

#endif
