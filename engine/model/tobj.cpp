/*
 * tobj.cpp: typed-object nodes, their stream reader and writer.
 */
#include "model/tobj.h"

#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

#include "model/binio.h"

// This message is printed both for type codes the reader does not accept and for node types the
// writer does not accept.
static const char kUnsupported[] = "Object type not supported.\n";

static int has_children(int type)
{
    // Only these types get a children array. The reader rejects TOBJ_NODE_ARRAY, and writable()
    // refuses it through its default case.
    return type == TOBJ_STRUCT || type == TOBJ_CELL || type == TOBJ_NODE_ARRAY;
}

/* rows * cols as a count, or -1 when negative or above 2^31 - 1. */
static int64_t element_count(int64_t rows, int64_t cols)
{
    // For example, 65536 rows by 32768 columns gives 2^31, which is above INT32_MAX and returns
    // -1.
    if (rows < 0 || cols < 0 || rows > INT32_MAX || cols > INT32_MAX) return -1;
    int64_t n = rows * cols; /* both below 2^31: no overflow in 64 bits */
    return n > INT32_MAX ? -1 : n;
}

TypedObject *tobj_new(int type, int rows, int cols)
{
    int64_t n = element_count(rows, cols);
    if (n < 0) return NULL;
    TypedObject *o = (TypedObject *)calloc(1, sizeof(TypedObject));
    if (!o) return NULL;
    o->type = type;
    o->rows = rows;
    o->cols = cols;
    // Empty objects still get one-element arrays, so a NULL array after this point means only that
    // allocation failed.
    size_t alloc_n = n > 0 ? (size_t)n : 1;
    int failed = 0;
    if (has_children(type)) {
        o->children = (TypedObject **)calloc(alloc_n, sizeof(TypedObject *));
        failed |= !o->children;
    }
    if (type == TOBJ_STRUCT) {
        o->names = (char **)calloc(alloc_n, sizeof(char *));
        failed |= !o->names;
    }
    if (type == TOBJ_MATRIX) {
        o->data = (float *)calloc(alloc_n, sizeof(float));
        failed |= !o->data;
    }
    if (type == TOBJ_BLOB) {
        o->bytes = (unsigned char *)calloc(alloc_n, 1);
        failed |= !o->bytes;
    }
    // tobj_free copes with a partly built node, because free_node skips any array that is NULL.
    if (failed) {
        tobj_free(o);
        return NULL;
    }
    return o;
}

static void free_node(TypedObject *o, int deep)
{
    if (!o) return;
    // The element count is recomputed from rows * cols. Invalid dimensions give 0, so no children
    // or names are visited.
    int64_t n = element_count(o->rows, o->cols);
    if (n < 0) n = 0;
    if (o->children) {
        // A shallow free releases this node's own arrays and names but leaves its children for
        // whoever else holds them.
        if (deep)
            for (int64_t i = 0; i < n; i++) free_node(o->children[i], 1);
        free(o->children);
    }
    if (o->names) {
        for (int64_t i = 0; i < n; i++) free(o->names[i]);
        free(o->names);
    }
    free(o->data);
    free(o->bytes);
    free(o);
}

void tobj_free(TypedObject *node)
{
    free_node(node, 1);
}

void tobj_free_shallow(TypedObject *node)
{
    free_node(node, 0);
}

int tobj_set_field(TypedObject *node, TypedObject *child, const char *name, int index)
{
    if (!node || node->type != TOBJ_STRUCT || !node->children || !node->names || !name) return -1;
    int64_t n = element_count(node->rows, node->cols);
    if (index < 0 || index >= n) return -1;
    // The name is duplicated before anything changes, so a failed strdup leaves the node
    // untouched.
    char *copy = strdup(name);
    if (!copy) return -1;
    free(node->names[index]);
    node->names[index] = copy;
    // The old child at this index is released unless it is the new child itself, so setting a
    // field to the child it already holds keeps that child alive.
    if (node->children[index] != child) tobj_free(node->children[index]);
    node->children[index] = child;
    return 0;
}

TypedObject *tobj_find(const TypedObject *node, const char *name)
{
    if (!node || node->type != TOBJ_STRUCT || !node->names || !node->children || !name) return NULL;
    int64_t n = element_count(node->rows, node->cols);
    for (int64_t i = 0; i < n; i++) {
        // Slots without a name are skipped. With duplicate names, the first matching field wins.
        if (node->names[i] && strcmp(node->names[i], name) == 0) return node->children[i];
    }
    return NULL;
}

int tobj_has_all(const TypedObject *node, ...)
{
    va_list ap;
    va_start(ap, node);
    int ok = 1;
    // The list of names must end with a NULL pointer. Checking stops at the first missing field.
    for (const char *name = va_arg(ap, const char *); name; name = va_arg(ap, const char *)) {
        if (!tobj_find(node, name)) {
            ok = 0;
            break;
        }
    }
    va_end(ap);
    return ok;
}

/* ---- Reader ---------------------------------------------------------- */

typedef struct Reader {
    FILE *fp;
    int64_t left; /* bytes left in the stream; -1 when unknown */
} Reader;

static int rd_bytes(Reader *r, void *buf, size_t n)
{
    // A read longer than the known remaining size is refused before the stream is touched.
    if (r->left >= 0 && (uint64_t)n > (uint64_t)r->left) return 0;
    if (!bin_read_bytes(r->fp, buf, n)) return 0;
    if (r->left >= 0) r->left -= (int64_t)n;
    return 1;
}

static int rd_u32(Reader *r, uint32_t *out)
{
    unsigned char b[4];
    if (!rd_bytes(r, b, 4)) return 0;
    *out = bin_get_u32(b);
    return 1;
}

/* Whether count elements of at least min_size bytes each can still be in
 * the stream. */
static int fits(const Reader *r, int64_t count, int64_t min_size)
{
    // Dividing instead of multiplying avoids overflow. For example, with left = 100 and min_size =
    // 6, at most 16 elements fit.
    return r->left < 0 || count <= r->left / min_size;
}

/* Smallest stream form of an object: a type byte and one 32-bit field. */
enum { MIN_OBJECT = 5 };

/* Reads a name (length byte and bytes) into a 256-byte buffer. */
static int read_name(Reader *r, char name[256])
{
    uint8_t len;
    if (!rd_bytes(r, &len, 1)) return 0;
    // The length byte is at most 255, so the 256-byte buffer always has room for the terminator.
    if (!rd_bytes(r, name, len)) return 0;
    name[len] = '\0';
    return 1;
}

/* Reads two u32 dimensions, refusing counts above 2^31 - 1 and element
 * counts that cannot fit in the rest of the stream. */
static int read_dims(Reader *r, int64_t min_size, int32_t *rows, int32_t *cols)
{
    uint32_t ur, uc;
    if (!rd_u32(r, &ur) || !rd_u32(r, &uc)) return 0;
    int64_t n = element_count(ur, uc);
    if (ur > INT32_MAX || uc > INT32_MAX || n < 0 || !fits(r, n, min_size)) return 0;
    *rows = (int32_t)ur;
    *cols = (int32_t)uc;
    return 1;
}

static TypedObject *read_object(Reader *r, int depth)
{
    uint8_t code_byte;
    int type = -1; /* the end of the stream reads as -1 */
    // The code byte is read as signed. A failed read keeps -1, which matches no type and is
    // reported as unsupported.
    if (rd_bytes(r, &code_byte, 1)) type = (int8_t)code_byte;
    if (type != TOBJ_STRUCT && type != TOBJ_CELL && type != TOBJ_SCALAR && type != TOBJ_MATRIX &&
        type != TOBJ_BLOB) {
        fputs(kUnsupported, stderr);
        return NULL;
    }
    // Only structs and cells count toward the depth limit, because only they contain further
    // objects.
    if ((type == TOBJ_STRUCT || type == TOBJ_CELL) && depth >= TOBJ_MAX_DEPTH) return NULL;

    TypedObject *o = NULL;
    switch (type) {
    case TOBJ_STRUCT: {
        uint32_t n;
        // Each field needs at least a name-length byte plus the smallest object.
        if (!rd_u32(r, &n) || n > INT32_MAX || !fits(r, n, 1 + MIN_OBJECT)) return NULL;
        o = tobj_new(TOBJ_STRUCT, (int)n, 1);
        if (!o) return NULL;
        for (uint32_t i = 0; i < n; i++) {
            char name[256];
            if (!read_name(r, name)) goto fail;
            TypedObject *child = read_object(r, depth + 1);
            if (!child) goto fail;
            // A child that was never attached is freed here, because tobj_free(o) would not reach
            // it.
            if (tobj_set_field(o, child, name, (int)i) != 0) {
                tobj_free(child);
                goto fail;
            }
        }
        return o;
    }
    case TOBJ_CELL: {
        int32_t rows, cols;
        if (!read_dims(r, MIN_OBJECT, &rows, &cols)) return NULL;
        o = tobj_new(TOBJ_CELL, rows, cols);
        if (!o) return NULL;
        // Children not yet read stay NULL from calloc, so freeing after a failure at child i
        // releases only children 0 to i - 1.
        int64_t n = (int64_t)rows * cols;
        for (int64_t i = 0; i < n; i++) {
            o->children[i] = read_object(r, depth + 1);
            if (!o->children[i]) goto fail;
        }
        return o;
    }
    case TOBJ_SCALAR: {
        unsigned char b[4];
        if (!rd_bytes(r, b, 4)) return NULL;
        o = tobj_new(TOBJ_SCALAR, 0, 0);
        if (!o) return NULL;
        o->scalar = bin_get_f32(b);
        return o;
    }
    case TOBJ_MATRIX: {
        int32_t rows, cols;
        if (!read_dims(r, 4, &rows, &cols)) return NULL;
        o = tobj_new(TOBJ_MATRIX, rows, cols);
        if (!o) return NULL;
        // read_dims has already checked that n fits in the rest of the stream, 4 bytes per
        // element.
        size_t n = (size_t)rows * (size_t)cols;
        /* Read as bytes and decode in place (4 bytes per float). */
        if (!rd_bytes(r, o->data, n * 4)) goto fail;
        // Each float takes exactly 4 bytes in both the stream and memory, so every value can be
        // decoded and overwritten in place.
        unsigned char *raw = (unsigned char *)o->data;
        for (size_t i = 0; i < n; i++) {
            float v = bin_get_f32(raw + 4 * i);
            memcpy(raw + 4 * i, &v, 4);
        }
        return o;
    }
    default: { /* TOBJ_BLOB */
        uint32_t n;
        if (!rd_u32(r, &n) || n > INT32_MAX || !fits(r, n, 1)) return NULL;
        o = tobj_new(TOBJ_BLOB, (int)n, 1);
        if (!o) return NULL;
        if (!rd_bytes(r, o->bytes, n)) goto fail;
        return o;
    }
    }
fail:
    tobj_free(o);
    return NULL;
}

TypedObject *tobj_read(FILE *fp)
{
    if (!fp) return NULL;
    // bin_bytes_left supplies the remaining length that every later read and size check is
    // measured against.
    Reader r = {fp, bin_bytes_left(fp)};
    return read_object(&r, 1);
}

TypedObject *tobj_read_file(FILE *fp)
{
    if (!fp) return NULL;
    Reader r = {fp, bin_bytes_left(fp)};
    char name[256];
    /* At the end of the stream the name is empty and the type read fails. */
    if (!read_name(&r, name)) name[0] = '\0';
    TypedObject *obj = read_object(&r, 1);
    if (!obj) return NULL;
    // The object is wrapped in a one-field struct named with the stream's name, so callers look it
    // up through tobj_find.
    TypedObject *wrap = tobj_new(TOBJ_STRUCT, 1, 1);
    if (!wrap || tobj_set_field(wrap, obj, name, 0) != 0) {
        tobj_free(wrap);
        tobj_free(obj);
        return NULL;
    }
    return wrap;
}

/* ---- Writer ---------------------------------------------------------- */

/* Whether node can be written under name without producing a stream that
 * cannot be read back. */
static int writable(const TypedObject *node, const char *name, int depth)
{
    if (!node) return 0;
    // A name must fit in the single length byte that precedes it in the stream.
    if (name && strlen(name) > 255) return 0;
    int64_t n = element_count(node->rows, node->cols);
    if (n < 0) return 0;
    switch (node->type) {
    case TOBJ_STRUCT:
    case TOBJ_CELL:
        // The same depth limit as the reader applies, so every tree that is written can be read
        // back.
        if (depth >= TOBJ_MAX_DEPTH || !node->children) return 0;
        if (node->type == TOBJ_STRUCT && !node->names) return 0;
        for (int64_t i = 0; i < n; i++) {
            const char *child_name = "";
            if (node->type == TOBJ_STRUCT) {
                child_name = node->names[i];
                // Struct fields need a non-empty name, because write_named emits no name bytes for
                // an empty one and the reader would then take the type byte as the name length.
                if (!child_name || !child_name[0]) return 0;
            }
            if (!writable(node->children[i], child_name, depth + 1)) return 0;
        }
        return 1;
    case TOBJ_SCALAR:
        return 1;
    case TOBJ_MATRIX:
        // A matrix that has elements but no data array is refused; an empty matrix needs no data.
        return n == 0 || node->data;
    case TOBJ_BLOB:
        return n == 0 || node->bytes;
    default:
        fputs(kUnsupported, stderr);
        return 0;
    }
}

static int wr_bytes(FILE *fp, const void *buf, size_t n)
{
    // A zero-length write skips fwrite and counts as success.
    return n == 0 || fwrite(buf, 1, n, fp) == n;
}

static int wr_u8(FILE *fp, int v)
{
    unsigned char b = (unsigned char)v;
    return wr_bytes(fp, &b, 1);
}

static int wr_u32(FILE *fp, uint32_t v)
{
    unsigned char b[4];
    bin_put_u32(b, v);
    return wr_bytes(fp, b, 4);
}

static int wr_f32(FILE *fp, float f)
{
    unsigned char b[4];
    bin_put_f32(b, f);
    return wr_bytes(fp, b, 4);
}

static int write_named(FILE *fp, const TypedObject *node, const char *name)
{
    size_t len = name ? strlen(name) : 0;
    // An empty or NULL name writes no bytes at all, so cell elements start directly at their type
    // byte, as read_object expects.
    if (len > 0 && (!wr_u8(fp, (int)len) || !wr_bytes(fp, name, len))) return 0;
    uint32_t n = (uint32_t)((int64_t)node->rows * node->cols);
    switch (node->type) {
    case TOBJ_STRUCT:
        if (!wr_u8(fp, TOBJ_STRUCT) || !wr_u32(fp, n)) return 0;
        for (uint32_t i = 0; i < n; i++)
            if (!write_named(fp, node->children[i], node->names[i])) return 0;
        return 1;
    case TOBJ_CELL:
        // A cell writes both dimensions, while a struct writes only its field count, which the
        // reader turns into n x 1.
        if (!wr_u8(fp, TOBJ_CELL) || !wr_u32(fp, (uint32_t)node->rows) || !wr_u32(fp, (uint32_t)node->cols))
            return 0;
        for (uint32_t i = 0; i < n; i++)
            if (!write_named(fp, node->children[i], "")) return 0;
        return 1;
    case TOBJ_SCALAR:
        return wr_u8(fp, TOBJ_SCALAR) && wr_f32(fp, node->scalar);
    case TOBJ_MATRIX:
        if (!wr_u8(fp, TOBJ_MATRIX) || !wr_u32(fp, (uint32_t)node->rows) || !wr_u32(fp, (uint32_t)node->cols))
            return 0;
        for (uint32_t i = 0; i < n; i++)
            if (!wr_f32(fp, node->data[i])) return 0;
        return 1;
    default: /* TOBJ_BLOB; writable() let no other type through */
        return wr_u8(fp, TOBJ_BLOB) && wr_u32(fp, n) && wr_bytes(fp, node->bytes, n);
    }
}

int tobj_write_file(FILE *fp, const TypedObject *node, const char *name)
{
    // The whole tree is checked before the first byte is written, so a refused tree leaves fp
    // untouched; a write error partway through still leaves partial output.
    if (!fp || !writable(node, name, 1)) return -1;
    return write_named(fp, node, name) ? 0 : -1;
}
