/*
 * mod_vudezor.cpp: the native module `vudezor`: network models, acoustic-
 * parameter sets, phoneme sets and compiled context-rule dictionaries for
 * the front-end script, with the methods of phoneme sets and dictionaries.
 *
 * Every function checks the kinds of its userdata arguments and that its
 * table arguments are tables before it allocates anything, so a Lua error
 * raised for a bad argument leaves nothing behind. A native object is put
 * into its userdata as soon as it exists, so the garbage collector owns it
 * from then on.
 */
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "frontend/acparams.h"
#include "frontend/ctxcompile.h"
#include "frontend/ctxrules.h"
#include "frontend/fmatrix.h"
#include "frontend/luamodules.h"
#include "frontend/nnet.h"
#include "frontend/phoneset.h"
#include "frontend/unitwarp.h"

/* ---- helpers ---- */

static float luab_field_float(lua_State* L, int t, const char* key)
{
    lua_getfield(L, t, key);
    float v = (float)lua_tonumberx(L, -1, NULL);
    lua_pop(L, 1);
    return v;
}

static float luab_elem_float(lua_State* L, int t, lua_Integer i)
{
    lua_rawgeti(L, t, i);
    float v = (float)lua_tonumberx(L, -1, NULL);
    lua_pop(L, 1);
    return v;
}

/* Pushes a new table {v[0], ..., v[n-1]}. */
static void luab_push_floats(lua_State* L, const float* v, int32_t n)
{
    lua_createtable(L, n, 0);
    for (int32_t i = 0; i < n; i++) {
        lua_pushnumber(L, (lua_Number)v[i]);
        lua_rawseti(L, -2, i + 1);
    }
}

/* Pushes the three values of a 3 x 1 result and frees it. */
static int luab_return_triple(lua_State* L, FloatMatrix* r)
{
    if (!r) return 0;
    float v[3] = {r->data[0], r->data[1], r->data[2]};
    fmat_free(r);
    luab_push_floats(L, v, 3);
    return 1;
}

/* The sequence length of table argument t, which must fit an int32. */
static int32_t luab_seq_len(lua_State* L, int t)
{
    lua_Unsigned n = lua_rawlen(L, t);
    if (n > (lua_Unsigned)INT32_MAX) luaL_argerror(L, t, "sequence too long");
    return (int32_t)n;
}

/* ---- model loaders ---- */

static void* luab_read_model_f(const float* v, int64_t n) { return nnet_read_f(v, n); }
static void* luab_read_model_u(const float* v, int64_t n) { return nnet_read_u(v, n); }
static void* luab_read_model_j(const float* v, int64_t n) { return nnet_read_j(v, n); }

/* ldXm(source [, is_bytes]): a model from a file path, or from the bytes of
 * a model file when is_bytes is true; no result when it cannot be read. */
static int luab_load_model(lua_State* L, const char* kind,
                           void* (*read)(const float*, int64_t))
{
    int top = lua_gettop(L);
    if (top < 1) return 0;
    size_t len;
    const char* src = lua_tolstring(L, 1, &len);
    if (!src) return 0;
    int from_bytes = top >= 2 && lua_toboolean(L, 2);
    if (from_bytes && len % 4 != 0) return 0;
    void** slot = luab_push_object(L, kind, NULL);
    int64_t count = 0;
    float* values = from_bytes ? nnet_values_from_bytes(src, (int64_t)len, &count)
                               : nnet_values_from_file(src, &count);
    if (!values) return 0;
    void* model = read(values, count);
    free(values);
    if (!model) return 0;
    *slot = model;
    return 1;
}

int luab_ldfm(lua_State* L) { return luab_load_model(L, LUAB_KIND_MODEL_F, luab_read_model_f); }
int luab_ldum(lua_State* L) { return luab_load_model(L, LUAB_KIND_MODEL_U, luab_read_model_u); }
int luab_ldjm(lua_State* L) { return luab_load_model(L, LUAB_KIND_MODEL_J, luab_read_model_j); }

/* ---- acoustic parameters ---- */

int luab_ldmf(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    const char* folder = luaL_checkstring(L, 2);
    lua_getfield(L, 1, "order_acparam");
    int32_t order = luab_trunc_i32(lua_tonumberx(L, -1, NULL));
    lua_pop(L, 1);
    float thop = luab_field_float(L, 1, "thop_acparam");
    lua_getfield(L, 1, "ext_acparam");
    const char* ext = lua_tostring(L, -1); /* stays on the stack */
    if (!ext) return luaL_error(L, "ldmf: ext_acparam must be a string");
    lua_getfield(L, 1, "entries");
    if (!lua_istable(L, -1)) return luaL_error(L, "ldmf: entries must be a table");
    int entries = lua_gettop(L);
    int32_t m = luab_seq_len(L, entries);
    for (int32_t i = 1; i <= m; i++) {
        lua_rawgeti(L, entries, i);
        int ok = lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER;
        lua_pop(L, 1);
        if (!ok) return luaL_error(L, "ldmf: entry %d is not a string", (int)i);
    }
    void** slot = luab_push_object(L, LUAB_KIND_ACPARAMS, NULL);
    AcousticParamSet* set = acp_set_new(m);
    if (!set) return 0;
    *slot = set;
    for (int32_t i = 0; i < m; i++) {
        lua_rawgeti(L, entries, i + 1);
        set->paths[i] = acp_make_path(folder, lua_tostring(L, -1), ext);
        lua_pop(L, 1);
        if (!set->paths[i]) {
            /* Out of memory: drop the half-built set now. */
            acp_free_set(set);
            *slot = NULL;
            return 0;
        }
    }
    acp_load_set(set, order, thop);
    return 1;
}

int luab_cmuw(lua_State* L)
{
    const AcousticParamSet* set =
        (const AcousticParamSet*)luab_check_object(L, 1, LUAB_KIND_ACPARAMS);
    luaL_checktype(L, 2, LUA_TTABLE);
    luaL_checktype(L, 3, LUA_TTABLE);
    float tb[2], te[2];
    int32_t idx[2];
    for (int u = 0; u < 2; u++) {
        tb[u] = luab_field_float(L, 2 + u, "t_begin");
        te[u] = luab_field_float(L, 2 + u, "t_end");
        lua_getfield(L, 2 + u, "idx");
        idx[u] = luab_trunc_i32(lua_tonumberx(L, -1, NULL));
        lua_pop(L, 1);
    }
    UnitWarpResult r = acp_unit_warp(set, tb[0], te[0], idx[0], tb[1], te[1], idx[1]);
    luab_push_floats(L, r.cost, 3);
    lua_pushnumber(L, (lua_Number)r.wcoef);
    lua_setfield(L, -2, "wcoef");
    return 1;
}

/* ---- model F, U, J ---- */

int luab_prdf(lua_State* L)
{
    const NnetModelF* model = (const NnetModelF*)luab_check_object(L, 1, LUAB_KIND_MODEL_F);
    luaL_checktype(L, 2, LUA_TTABLE);
    luaL_checktype(L, 3, LUA_TTABLE);
    float freq_l = luab_field_float(L, 2, "freq_l");
    float freq_r = luab_field_float(L, 2, "freq_r");
    float dur_l = luab_field_float(L, 2, "dur_l");
    float dur_r = luab_field_float(L, 2, "dur_r");
    float voiced = luab_field_float(L, 2, "voiced");
    int32_t n = luab_seq_len(L, 3);
    float* offsets = (float*)malloc((size_t)(n ? n : 1) * sizeof(float));
    if (!offsets) return 0;
    for (int32_t i = 0; i < n; i++) offsets[i] = luab_elem_float(L, 3, i + 1);
    NnetPredictionF* p = nnet_predict_f(model, freq_l, freq_r, dur_l, dur_r, voiced, offsets, n);
    free(offsets);
    if (!p) return 0;
    luab_push_floats(L, p->mean, p->n);
    luab_push_floats(L, p->deviation, p->n);
    luab_push_floats(L, p->fixed, p->n);
    luab_push_floats(L, p->aux, p->n);
    nnet_free_prediction_f(p);
    return 4;
}

/* n elements of table argument t, each truncated to int32. */
static void luab_read_ints(lua_State* L, int t, int32_t* out, int n)
{
    for (int i = 0; i < n; i++) {
        lua_rawgeti(L, t, i + 1);
        out[i] = luab_trunc_i32(lua_tonumberx(L, -1, NULL));
        lua_pop(L, 1);
    }
}

int luab_prud(lua_State* L)
{
    const NnetModelU* model = (const NnetModelU*)luab_check_object(L, 1, LUAB_KIND_MODEL_U);
    luaL_checktype(L, 2, LUA_TTABLE);
    int32_t v[6];
    luab_read_ints(L, 2, v, 6);
    return luab_return_triple(L, nnet_predict_u(model, v));
}

int luab_cmue(lua_State* L)
{
    const NnetModelU* model = (const NnetModelU*)luab_check_object(L, 1, LUAB_KIND_MODEL_U);
    luaL_checktype(L, 2, LUA_TTABLE);
    int32_t triple[3];
    luab_read_ints(L, 2, triple, 3);
    void** slot = luab_push_object(L, LUAB_KIND_EMBEDDING, NULL);
    UnitEmbedding* e = nnet_eval(model, triple);
    if (!e) return 0;
    *slot = e;
    return 1;
}

int luab_cmud(lua_State* L)
{
    const NnetModelU* model = (const NnetModelU*)luab_check_object(L, 1, LUAB_KIND_MODEL_U);
    const UnitEmbedding* a = (const UnitEmbedding*)luab_check_object(L, 2, LUAB_KIND_EMBEDDING);
    const UnitEmbedding* b = (const UnitEmbedding*)luab_check_object(L, 3, LUAB_KIND_EMBEDDING);
    return luab_return_triple(L, nnet_embedding_distance(model, a, b));
}

int luab_cmjd(lua_State* L)
{
    const NnetModelJ* model = (const NnetModelJ*)luab_check_object(L, 1, LUAB_KIND_MODEL_J);
    luaL_checktype(L, 2, LUA_TTABLE);
    luaL_checktype(L, 3, LUA_TTABLE);
    int32_t k = model->input_size;
    FloatMatrix* a = fmat_new(k, 1);
    FloatMatrix* b = fmat_new(k, 1);
    FloatMatrix* r = NULL;
    if (a && b) {
        for (int32_t i = 0; i < k; i++) {
            a->data[i] = luab_elem_float(L, 2, i + 1);
            b->data[i] = luab_elem_float(L, 3, i + 1);
        }
        r = nnet_eval_j(model, a, b);
    }
    fmat_free(a);
    fmat_free(b);
    return luab_return_triple(L, r);
}

/* ---- phoneme sets ---- */

int luab_clpd(lua_State* L)
{
    lua_settop(L, 1);
    /* inventory:list(); errors reach the caller. */
    lua_getfield(L, 1, "list");
    lua_pushvalue(L, 1);
    lua_call(L, 1, 1);
    if (!lua_istable(L, 2)) return luaL_error(L, "clpd: list() must return a table");
    int32_t n = luab_seq_len(L, 2);
    /* The names as strings (3) and the category codes (4), both held by Lua
     * until the set is built, so an error in categorize leaks nothing. */
    lua_createtable(L, n, 0);
    for (int32_t i = 1; i <= n; i++) {
        lua_rawgeti(L, 2, i);
        if (!lua_tostring(L, -1)) return luaL_error(L, "clpd: phoneme %d is not a string", (int)i);
        lua_rawseti(L, 3, i);
    }
    int32_t* codes = (int32_t*)lua_newuserdata(L, (size_t)(n ? n : 1) * sizeof(int32_t));
    for (int32_t i = 1; i <= n; i++) {
        lua_getfield(L, 1, "categorize");
        lua_pushvalue(L, 1);
        lua_rawgeti(L, 3, i);
        lua_call(L, 2, 1);
        /* Only a string names a category; a number's string form never does. */
        codes[i - 1] = lua_type(L, -1) == LUA_TSTRING ? phset_category_code(lua_tostring(L, -1)) : 0;
        lua_pop(L, 1);
    }
    void** slot = luab_push_object(L, LUAB_KIND_PHONESET, NULL);
    PhonemeInventory* inv = phset_new(n);
    if (!inv) return 0;
    for (int32_t i = 0; i < n; i++) {
        size_t len;
        lua_rawgeti(L, 3, i + 1);
        const char* name = lua_tolstring(L, -1, &len);
        inv->names[i] = (char*)malloc(len + 1);
        if (inv->names[i]) memcpy(inv->names[i], name, len + 1);
        lua_pop(L, 1);
        if (!inv->names[i]) {
            phset_inventory_free(inv);
            return 0;
        }
        inv->categories[i] = codes[i];
    }
    /* NULL for duplicate names: no set for the script. */
    PhonemeSet* set = phset_build_hash(inv);
    if (!set) return 0;
    *slot = set;
    return 1;
}

int luab_phset_list(lua_State* L)
{
    const PhonemeSet* set = (const PhonemeSet*)luab_check_object(L, 1, LUAB_KIND_PHONESET);
    const PhonemeInventory* inv = set->inventory;
    lua_createtable(L, inv->count, 0);
    for (int32_t i = 0; i < inv->count; i++) {
        lua_pushstring(L, inv->names[i]);
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}

/* Pushes f(set, name) for argument 2, or a table of it for each element of
 * a table argument 2. f pushes one value (nil leaves a table slot empty). */
static int luab_phset_lookup(lua_State* L, void (*f)(lua_State*, const PhonemeSet*, const char*))
{
    const PhonemeSet* set = (const PhonemeSet*)luab_check_object(L, 1, LUAB_KIND_PHONESET);
    if (lua_type(L, 2) != LUA_TTABLE) {
        f(L, set, luaL_checkstring(L, 2));
        return 1;
    }
    int32_t k = luab_seq_len(L, 2);
    lua_createtable(L, k, 0);
    for (int32_t j = 1; j <= k; j++) {
        lua_rawgeti(L, 2, j);
        const char* name = lua_tostring(L, -1);
        if (!name) return luaL_error(L, "element %d is not a string", (int)j);
        f(L, set, name);
        lua_rawseti(L, -3, j);
        lua_pop(L, 1);
    }
    return 1;
}

static void luab_push_index(lua_State* L, const PhonemeSet* set, const char* name)
{
    lua_pushnumber(L, (lua_Number)phset_index_of(set, name));
}

static void luab_push_category(lua_State* L, const PhonemeSet* set, const char* name)
{
    const char* word = phset_category_word(phset_category_of(set, name));
    if (word)
        lua_pushstring(L, word);
    else
        lua_pushnil(L);
}

int luab_phset_index(lua_State* L) { return luab_phset_lookup(L, luab_push_index); }
int luab_phset_categorize(lua_State* L) { return luab_phset_lookup(L, luab_push_category); }

/* ---- context-rule dictionaries ---- */

int luab_crcc(lua_State* L)
{
    lua_settop(L, 2);
    const char* text = luaL_checkstring(L, 2);
    lua_pushcfunction(L, luab_clpd);
    lua_getfield(L, 1, "phoneme_dict");
    lua_call(L, 1, 1);
    void** set_slot = (void**)luaL_testudata(L, -1, LUAB_KIND_PHONESET);
    if (!set_slot || !*set_slot) return 0;
    void** slot = luab_push_object(L, LUAB_KIND_CTXDICT, NULL);
    ContextRuleDict* dict = ctxr_compile((const PhonemeSet*)*set_slot, text);
    if (!dict) return 0;
    *slot = dict;
    return 1;
}

int luab_ctxdict_apply(lua_State* L)
{
    const ContextRuleDict* dict = (const ContextRuleDict*)luab_check_object(L, 1, LUAB_KIND_CTXDICT);
    luaL_checktype(L, 2, LUA_TTABLE);
    luaL_checktype(L, 3, LUA_TTABLE);
    luaL_checktype(L, 4, LUA_TTABLE);
    lua_settop(L, 4);
    const char* x[3];
    const char* y[3];
    float v[3];
    /* The six names stay on the stack (5 .. 10) while they are used. */
    for (int i = 0; i < 3; i++) {
        lua_rawgeti(L, 2, i + 1);
        x[i] = lua_tostring(L, -1);
        lua_rawgeti(L, 3, i + 1);
        y[i] = lua_tostring(L, -1);
        if (!x[i] || !y[i]) return luaL_error(L, "apply: phoneme %d is not a string", i + 1);
        v[i] = luab_elem_float(L, 4, i + 1);
    }
    RuleResult r = ctxr_apply_names(dict, x, y);
    ctxr_adjust_values(r, v);
    for (int i = 0; i < 3; i++) {
        lua_pushnumber(L, (lua_Number)v[i]);
        lua_rawseti(L, 4, i + 1);
    }
    return 0;
}

/* ---- power mean ---- */

int luab_sfmx(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    int32_t n = luab_seq_len(L, 1);
    float p = (float)lua_tonumberx(L, 2, NULL);
    float s = 0.0f;
    for (int32_t i = 1; i <= n; i++) s = s + powf(luab_elem_float(L, 1, i), p);
    float m = s / (float)n;
    lua_pushnumber(L, (lua_Number)powf(m, 1.0f / p));
    return 1;
}
