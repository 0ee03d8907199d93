/*
 * langres.h: language resources of the front-end script and the built-in
 * resource blocks.
 *
 * The script declares its resources under clf.languages.<language>.
 * resources.<name>, each an object with the methods source(name) and
 * load() (load answers something other than nil on success). When a session
 * is created the bridge tells the script its resource folder and makes every
 * resource of the session's language load itself, lending it native
 * loaders in fields of the resource:
 *   loader_im(name)  the built-in block of that name as a string, or nil
 *   loader_tr(bytes) a packed probability table unpacked into Lua tables
 *                    (nil when the bytes are not one)
 *   loader_fs(name)  the bytes of file name in the resource folder, or nil
 *                    (dictionaries, when files are used; the script has no
 *                    file library of its own)
 *
 * Resources by language, in loading order (dictionaries come from files,
 * or from the block "dummy" when files are not used; everything else from
 * built-in blocks of the resource's source name):
 *   english:  cmudict, arpabet_phones, arpabet_pg2p, arpabet_pbgp
 *   mandarin: cedict, pinyin_c_dict, xsampa_dict, pinyin_c_phones,
 *             pinyin_c_pg2p, pinyin_c_pbgp, pinyin_c_to_xsampa,
 *             xsampa_phones, xsampa_pg2p, xsampa_pbgp
 *   japanese: edict, hira2romaji_dict, kata2romaji_dict, sute2romaji_dict,
 *             romaji_dict, romaji_phones, romaji_pg2p, romaji_pbgp
 *
 * Packed table (little-endian): int32 name count C; C names, each a run of
 * non-space bytes ended by one space; at P (just after the last name, 4
 * when C <= 0) int32 entry count N; N int32 name indexes (1 .. C); N
 * float32 values; exactly P + 4 + 8 N bytes. An entry with a negative value
 * opens (or replaces) the sub-table of its name; any other value (NaN
 * included) sets that name's value in the sub-table opened last.
 */
#ifndef LIRENTA_FRONTEND_LANGRES_H
#define LIRENTA_FRONTEND_LANGRES_H

#include <stdint.h>

#include <lua.hpp>

/* Sets clf.resource.path to {resource_dir .. "/"} and keeps the folder for
 * loader_fs. 1; 0 when the script has no table clf.resource. */
int luab_set_resource_path(lua_State* L, const char* resource_dir);

/* Loads every resource of language ("english", "mandarin", "japanese",
 * compared whole and case-sensitively; any other language loads nothing).
 * 1 when all loaded (or nothing to load); 0 when a source or load call (or
 * reaching the resource) raised an error; -1 when a load answered nil. The
 * first failure stops the loading. use_files 0 gives every dictionary the
 * block "dummy". */
int luab_load_language_resources(lua_State* L, const char* language, int use_files);

/* Loads the dictionary resource name of the resources table on top of the
 * stack from file_name (use_files non-zero) or "dummy". 1 (the table is
 * left on the stack), 0 or -1 (the stack is cleared). */
int luab_load_resource(lua_State* L, const char* name, const char* file_name, int use_files);

/* The built-in block of that name and its size, or NULL and *size 0. */
const char* luab_builtin_resource(const char* name, int* size);

/* The loaders as Lua functions (one argument, one result). */
int luab_loader_im(lua_State* L);
int luab_loader_tr(lua_State* L);
int luab_loader_fs(lua_State* L);

#endif
