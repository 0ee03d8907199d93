/*
 * acparams.h: acoustic-parameter sets.
 *
 * An acoustic-parameter file is raw little-endian float32 values, frame after
 * frame, no header; the number of values per frame (cols, the order) and the
 * time between frames (hop) come from the caller. A set holds one matrix per
 * listed file, or an empty slot for a file that failed to load.
 *
 * Script side (bridge built separately): `ldmf` reads "order_acparam"
 * (truncated: cols), "thop_acparam" (hop), "ext_acparam" and "entries" from
 * its table, makes the set with acp_set_new, stores
 * acp_make_path(folder, entry, ext) as each path, calls acp_load_set and
 * wraps the set in a userdata whose "__gc" calls acp_free_set.
 */
#ifndef LIRENTA_FRONTEND_ACPARAMS_H
#define LIRENTA_FRONTEND_ACPARAMS_H

#include <stdint.h>

typedef struct AcousticParamMatrix {
    float** values; /* rows frames, each its own block of cols floats */
    int32_t rows;
    int32_t cols;
    float hop;
} AcousticParamMatrix;

typedef struct AcousticParamSet {
    int32_t count;
    char** paths;                      /* count owned strings */
    AcousticParamMatrix** matrices;    /* count slots, NULL = failed entry */
} AcousticParamSet;

/* A set of count entries with NULL paths and empty slots, for the caller to
 * fill paths[i] with heap strings. NULL when count < 0 or memory runs out. */
AcousticParamSet* acp_set_new(int32_t count);

/* The heap string prefix + name + "." + ext ("%s%s.%s"); NULL on failure. */
char* acp_make_path(const char* prefix, const char* name, const char* ext);

/* Loads one file as frames of cols floats. NULL, with "Error: file %s not
 * found.\n" on stderr, when it cannot be opened; NULL, with "Error: the size
 * of %s does not match with the dimension.\n", when its length is not a
 * multiple of 4 x cols, is 2 GiB or more, or cannot be read whole. NULL
 * without a message when cols < 1 or memory runs out. */
AcousticParamMatrix* acp_load_matrix(const char* path, int32_t cols, float hop);

void acp_free_matrix(AcousticParamMatrix* m);

/* Loads every path of the set into its slot (failed entries stay empty).
 * With cols < 1 nothing is loaded and every slot stays empty. */
void acp_load_set(AcousticParamSet* set, int32_t cols, float hop);

/* Frees the paths, every loaded matrix, both arrays and the record; NULL is
 * ignored. */
void acp_free_set(AcousticParamSet* set);

#endif
