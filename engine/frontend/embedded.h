/*
 * embedded.h: byte blocks built into the program.
 *
 * The build compiles the front-end script (embedded/lmain.lua) with luac5.3
 * into a stripped binary chunk, packs the probability tables of
 * embedded/tables/ with tools/pack_table.py, and turns the chunk and every
 * built-in resource block (embedded/resources/ and the packed tables) into
 * read-only arrays (cmake/EmbedBlocks.cmake). The build fails when the
 * script does not compile.
 */
#ifndef LIRENTA_FRONTEND_EMBEDDED_H
#define LIRENTA_FRONTEND_EMBEDDED_H

#include <stdint.h>

typedef struct LuabBlock {
    const char* name;
    const char* data; /* size bytes, then one zero byte not counted */
    int32_t size;
} LuabBlock;

/* The precompiled front-end chunk: one block named "lmain". */
extern const LuabBlock luab_chunk_blocks[];
extern const int luab_chunk_blocks_count;

/* The fourteen built-in resource blocks, in look-up order. */
extern const LuabBlock luab_resource_blocks[];
extern const int luab_resource_blocks_count;

#endif
