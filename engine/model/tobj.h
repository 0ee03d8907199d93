/*
 * tobj.h: typed objects, the self-describing binary container of model
 * files.
 *
 * A tree of TypedObject nodes holds structs with named fields, cell arrays,
 * float scalars, float matrices and byte blobs. On a stream the same tree
 * is a sequence of type bytes, 32-bit counts and little-endian values:
 *
 *   named object  u8 name length (1..255), the name bytes, the object
 *   struct        01, u32 n, n named objects
 *   cell array    02, u32 rows, u32 cols, rows*cols objects without names
 *   scalar        03, f32
 *   matrix        05, u32 rows, u32 cols, rows*cols f32
 *   blob          06, u32 n, n bytes
 *
 * A file holds exactly one named object. Example: a scalar named "f0" with
 * the value 1.0 is 02 66 30 03 00 00 80 3F.
 */
#ifndef LIRENTA_MODEL_TOBJ_H
#define LIRENTA_MODEL_TOBJ_H

#include <stdint.h>
#include <stdio.h>

enum {
    TOBJ_STRUCT = 1,
    TOBJ_CELL = 2,
    TOBJ_SCALAR = 3,
    TOBJ_MATRIX = 5,
    TOBJ_BLOB = 6,
    TOBJ_NODE_ARRAY = 7  /* in memory only: no stream form */
};

/* Deepest nesting the reader accepts (the wrapper counts as level 0). */
#define TOBJ_MAX_DEPTH 64

typedef struct TypedObject {
    int32_t type;
    struct TypedObject **children; /* rows*cols children: struct, cell, node array */
    char **names;                  /* rows*cols field names: struct */
    float *data;                   /* rows*cols floats: matrix */
    float scalar;                  /* scalar */
    unsigned char *bytes;          /* rows*cols bytes: blob */
    int32_t rows;
    int32_t cols;
} TypedObject;

/* New node with zeroed tables for its type (blob bytes are zeroed too).
 * Other type codes get no tables. NULL for negative dimensions, more than
 * 2^31 - 1 elements, or when memory runs out. */
TypedObject *tobj_new(int type, int rows, int cols);
/* Frees a whole tree; NULL is ignored. */
void tobj_free(TypedObject *node);
/* As tobj_free, but the children themselves are left alone (only the
 * children table is released). */
void tobj_free_shallow(TypedObject *node);
/* Stores child and a copy of name as field index of a struct node; the
 * child and name held there before are released (unless the same child is
 * stored again). 0 on success; -1 (nothing stored, child still the
 * caller's) for a non-struct node, an index outside the fields, a NULL
 * name, or when memory runs out. */
int tobj_set_field(TypedObject *node, TypedObject *child, const char *name, int index);
/* Child of the first field (in index order) named name, or NULL when there
 * is none, the field is empty, or node is not a struct. */
TypedObject *tobj_find(const TypedObject *node, const char *name);
/* 1 when every name of the NULL-terminated list names a non-empty field
 * (tobj_find), else 0. An empty list gives 1. */
int tobj_has_all(const TypedObject *node, ...);

/* Reads one object (type byte and payload). NULL on an unsupported type
 * byte or the end of the stream (with the message "Object type not
 * supported." on stderr), on a short read, on counts that the rest of the
 * stream cannot hold, nesting deeper than TOBJ_MAX_DEPTH, or when memory
 * runs out; everything built is freed. */
TypedObject *tobj_read(FILE *fp);
/* Reads one named object and returns a 1 x 1 struct whose single field is
 * that object under that name. NULL as for tobj_read and for a NULL
 * stream. The stream is never closed. */
TypedObject *tobj_read_file(FILE *fp);

/* Writes node as a named object (the name prefix only for a non-empty
 * name). The tree is checked first: a node of a type without stream form
 * (message "Object type not supported." on stderr), an empty child, a
 * struct field without a name, a name over 255 bytes, an element table
 * missing its data, or a NULL node refuses the whole tree and nothing is
 * written. 0 on success, -1 when refused or a write fails (the stream may
 * then hold part of the tree). */
int tobj_write_file(FILE *fp, const TypedObject *node, const char *name);

#endif
