/*
 * Checks the typed-object reader and writer against each other. Byte sequences built by hand are
 * read and compared, and trees built in memory are written to a temporary file and read back.
 * Damaged, truncated or oversized input must yield NULL. Each stream here starts with a
 * name-length byte, the name and a one-byte type, and reading it gives a 1x1 struct that wraps one
 * field under that name, which tests reach with tobj_find. The helpers turn trees into byte
 * vectors and back so tests can compare exact bytes, and same_tree compares whole trees with
 * floats checked by their bits, so NaN matches NaN.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "model/tobj.h"

namespace test_tobj_cpp
{

typedef std::vector<unsigned char> Bytes;

/* A read-only stream over a copy of the bytes (freed by fclose). */
static FILE *mem_stream(const Bytes &b)
{
    // An empty vector's data() may be null, so fmemopen still gets a valid pointer for an empty
    // stream.
    static const unsigned char dummy = 0;
    return fmemopen(b.empty() ? (void *)&dummy : (void *)b.data(), b.size(), "rb");
}

static Bytes write_bytes(const TypedObject *o, const char *name, int *rc = nullptr)
{
    // The write goes to a real temporary file, and ftell afterwards gives the bytes written, which
    // is 0 when the writer refused the tree before emitting anything.
    FILE *fp = tmpfile();
    int r = tobj_write_file(fp, o, name);
    if (rc) *rc = r;
    long n = ftell(fp);
    Bytes b((size_t)n);
    rewind(fp);
    // Skipped for empty output, so fread is not handed the buffer of an empty vector.
    if (n > 0) EXPECT_EQ(fread(b.data(), 1, b.size(), fp), b.size());
    fclose(fp);
    return b;
}

static TypedObject *read_bytes(const Bytes &b)
{
    FILE *fp = mem_stream(b);
    // The reader leaves the stream open (the failed-field test checks this), so it is closed here
    // whether or not the read succeeded.
    TypedObject *o = tobj_read_file(fp);
    fclose(fp);
    return o;
}

static TypedObject *scalar(float v)
{
    // Scalars are made with 0x0 dimensions, the same shape the scalar byte test expects after
    // reading; same_tree returns before the dimension check for them.
    TypedObject *o = tobj_new(TOBJ_SCALAR, 0, 0);
    o->scalar = v;
    return o;
}

/* A tree of every stream type: struct { a: scalar, m: 2x3 matrix,
 * c: 3x2 cell of scalars and a blob, s: struct {} }. */
static TypedObject *sample_tree()
{
    // Four fields at indices 0 to 3; the struct is 4x1, the shape a struct has after reading.
    TypedObject *root = tobj_new(TOBJ_STRUCT, 4, 1);
    tobj_set_field(root, scalar(-2.5f), "a", 0);
    TypedObject *m = tobj_new(TOBJ_MATRIX, 2, 3);
    // Elements run -1.0, -0.75, -0.5, -0.25, 0.0, and the sixth is then set to NaN so the round
    // trip must keep NaN bits, which same_tree checks with memcmp.
    for (int i = 0; i < 6; i++) m->data[i] = 0.25f * (float)i - 1.0f;
    m->data[5] = NAN;
    tobj_set_field(root, m, "m", 1);
    TypedObject *c = tobj_new(TOBJ_CELL, 3, 2);
    // Children 0 to 4 are scalars 0.0 to 4.0 and child 5 is a 3-byte blob, so one cell mixes
    // element types.
    for (int i = 0; i < 5; i++) c->children[i] = scalar((float)i);
    TypedObject *blob = tobj_new(TOBJ_BLOB, 3, 1);
    memcpy(blob->bytes, "xyz", 3);
    c->children[5] = blob;
    tobj_set_field(root, c, "c", 2);
    // A struct of zero fields but one column, checked after reading as 0x1.
    tobj_set_field(root, tobj_new(TOBJ_STRUCT, 0, 1), "s", 3);
    return root;
}

/* Structural equality; floats compared by bits. */
static bool same_tree(const TypedObject *a, const TypedObject *b)
{
    // Two NULLs are equal; a NULL against a node is not.
    if (!a || !b) return a == b;
    if (a->type != b->type) return false;
    if (a->type == TOBJ_SCALAR) return memcmp(&a->scalar, &b->scalar, 4) == 0;
    if (a->rows != b->rows || a->cols != b->cols) return false;
    int n = a->rows * a->cols;
    switch (a->type) {
    // With n == 0 the result is true at once and memcmp is not called on the arrays of an empty
    // matrix or blob.
    case TOBJ_MATRIX: return n == 0 || memcmp(a->data, b->data, 4 * (size_t)n) == 0;
    case TOBJ_BLOB: return n == 0 || memcmp(a->bytes, b->bytes, (size_t)n) == 0;
    default:
        for (int i = 0; i < n; i++) {
            // Structs and cells share this branch; only structs also compare field names, element
            // by element in order.
            if (a->type == TOBJ_STRUCT && strcmp(a->names[i], b->names[i]) != 0) return false;
            if (!same_tree(a->children[i], b->children[i])) return false;
        }
        return true;
    }
}

TEST(TypedObject, ScalarByteExampleBothWays)
{
    // Name length 2, the name f0, type 3 for a scalar, then 1.0f as a little-endian float
    // (0x3F800000).
    const Bytes expect = {0x02, 0x66, 0x30, 0x03, 0x00, 0x00, 0x80, 0x3F};
    TypedObject *s = scalar(1.0f);
    EXPECT_EQ(write_bytes(s, "f0"), expect);
    tobj_free(s);

    TypedObject *w = read_bytes(expect);
    ASSERT_NE(w, nullptr);
    // The outer name becomes the only field of a 1x1 wrapper struct.
    EXPECT_EQ(w->type, TOBJ_STRUCT);
    EXPECT_EQ(w->rows, 1);
    EXPECT_EQ(w->cols, 1);
    TypedObject *f0 = tobj_find(w, "f0");
    ASSERT_NE(f0, nullptr);
    EXPECT_EQ(f0->type, TOBJ_SCALAR);
    EXPECT_EQ(f0->scalar, 1.0f);
    EXPECT_EQ(f0->rows, 0);
    EXPECT_EQ(f0->cols, 0);
    /* Written back: the same five bytes after the name. */
    EXPECT_EQ(write_bytes(f0, "f0"), expect);
    tobj_free(w);
}

TEST(TypedObject, WriteThenReadIsLossless)
{
    TypedObject *t = sample_tree();
    Bytes b = write_bytes(t, "data");
    TypedObject *w = read_bytes(b);
    ASSERT_NE(w, nullptr);
    // The tree written under data comes back as the wrapper's field of that name.
    TypedObject *d = tobj_find(w, "data");
    /* Cell arrays keep rows x cols; the struct reads as n x 1. */
    EXPECT_TRUE(same_tree(t, d));
    TypedObject *c = tobj_find(d, "c");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->rows, 3);
    EXPECT_EQ(c->cols, 2);
    EXPECT_EQ(c->children[4]->scalar, 4.0f);
    TypedObject *s = tobj_find(d, "s");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->rows, 0);
    EXPECT_EQ(s->cols, 1);
    EXPECT_EQ(tobj_find(s, "x"), nullptr);
    // tobj_has_all takes names up to a NULL terminator, cast so the variadic argument is a
    // pointer; it gives 1 only when every listed name is a field, and 1 for an empty list.
    EXPECT_EQ(tobj_has_all(s, "x", (const char *)NULL), 0);
    EXPECT_EQ(tobj_has_all(d, (const char *)NULL), 1);
    EXPECT_EQ(tobj_has_all(d, "a", "m", "c", (const char *)NULL), 1);
    EXPECT_EQ(tobj_has_all(d, "a", "zz", (const char *)NULL), 0);
    tobj_free(w);
    tobj_free(t);
}

TEST(TypedObject, DataStructOfTwoFieldsReadsUnderWrapper)
{
    /* 04 "data" 01 02000000 01 'a' 03 f32 1 01 'b' 03 f32 2 */
    Bytes b = {4, 'd', 'a', 't', 'a', 1, 2, 0, 0, 0, 1, 'a', 3, 0, 0, 0x80, 0x3F, 1, 'b', 3, 0, 0, 0, 0x40};
    TypedObject *w = read_bytes(b);
    ASSERT_NE(w, nullptr);
    // The wrapper holds one element, however many fields the inner struct has.
    EXPECT_EQ(w->rows * w->cols, 1);
    TypedObject *d = tobj_find(w, "data");
    ASSERT_NE(d, nullptr);
    // The two-field struct reads as 2x1.
    EXPECT_EQ(d->rows, 2);
    EXPECT_EQ(d->cols, 1);
    EXPECT_EQ(tobj_find(d, "b")->scalar, 2.0f);
    tobj_free(w);
}

TEST(TypedObject, FindReturnsFirstOfDuplicateNames)
{
    TypedObject *s = tobj_new(TOBJ_STRUCT, 2, 1);
    TypedObject *first = scalar(1.0f);
    tobj_set_field(s, first, "x", 0);
    tobj_set_field(s, scalar(2.0f), "x", 1);
    // With duplicate names the lookup returns the field at the lower index.
    EXPECT_EQ(tobj_find(s, "x"), first);
    /* Replacing a field releases what it held (checked by the sanitizer). */
    EXPECT_EQ(tobj_set_field(s, scalar(3.0f), "y", 1), 0);
    EXPECT_EQ(tobj_find(s, "y")->scalar, 3.0f);
    TypedObject *extra = scalar(3.0f);
    // An index past the last field fails with -1, and the test still frees extra itself.
    EXPECT_EQ(tobj_set_field(s, extra, "z", 2), -1) << "index outside the fields";
    tobj_free(extra);
    tobj_free(s);
}

TEST(TypedObject, UnsupportedTypesAndEmptyStreamFailWithMessage)
{
    // Types 4, 7, 0 and 0xFF after a one-byte name, an empty stream, and a stream that ends right
    // after the name all print the same single stderr line.
    const struct {
        Bytes bytes;
        const char *what;
    } cases[] = {
        {{1, 'x', 4}, "type 4"},
        {{1, 'x', 7}, "node array"},
        {{1, 'x', 0}, "type 0"},
        {{1, 'x', 0xFF}, "type 0xFF"},
        {{}, "empty stream"},
        {{1, 'x'}, "stream ends before the type"},
    };
    for (const auto &c : cases) {
        testing::internal::CaptureStderr();
        TypedObject *o = read_bytes(c.bytes);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(o, nullptr) << c.what;
        EXPECT_EQ(err, "Object type not supported.\n") << c.what;
        // When the read fails as expected, o is NULL and tobj_free receives NULL.
        tobj_free(o);
    }
}

TEST(TypedObject, FailedFieldFreesEarlierFieldsAndLeavesStreamOpen)
{
    /* Struct of three fields, the third of type 4. */
    Bytes b = {1, 'd', 1, 3, 0, 0, 0, 1, 'a', 3, 0, 0, 0, 0, 1, 'b', 6, 2, 0, 0, 0, 9, 9, 1, 'c', 4};
    // Outer name d, then a struct of three fields: a is a scalar 0, b is a 2-byte blob 9 9, and c
    // has type 4, so two fields are already built when reading fails.
    FILE *fp = mem_stream(b);
    testing::internal::CaptureStderr();
    EXPECT_EQ(tobj_read_file(fp), nullptr);
    testing::internal::GetCapturedStderr();
    EXPECT_GE(ftell(fp), 0) << "the stream stays usable and the caller closes it";
    fclose(fp);
    // A NULL stream gives NULL rather than a crash.
    EXPECT_EQ(tobj_read_file(NULL), nullptr);
}

TEST(TypedObject, TruncationAtEveryOffsetFails)
{
    TypedObject *t = sample_tree();
    Bytes full = write_bytes(t, "data");
    tobj_free(t);
    testing::internal::CaptureStderr();
    // Every proper prefix, from zero bytes up to one byte short, must be refused; stderr is
    // captured to keep the expected messages out of the log.
    for (size_t len = 0; len < full.size(); len++) {
        Bytes cut(full.begin(), full.begin() + (long)len);
        TypedObject *o = read_bytes(cut);
        EXPECT_EQ(o, nullptr) << "cut at " << len;
        tobj_free(o);
    }
    testing::internal::GetCapturedStderr();
}

TEST(TypedObject, CountsBeyondTheStreamFailWithoutAllocating)
{
    // Counts are little-endian u32: FF FF FF 7F is 2^31 - 1 and 00 00 01 00 is 2^16, so two of the
    // latter make a 2^32-element cell. Each count asks for far more bytes than follow, and the
    // last case declares a 2x1 matrix but supplies one float.
    const struct {
        Bytes bytes;
        const char *what;
    } cases[] = {
        {{1, 'x', 5, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x7F}, "matrix of 2^62 elements"},
        {{1, 'x', 5, 0xFF, 0xFF, 0xFF, 0x7F, 1, 0, 0, 0}, "matrix of 2^31 - 1 rows"},
        {{1, 'x', 5, 0, 0, 0, 0x80, 1, 0, 0, 0}, "rows above 2^31 - 1"},
        {{1, 'x', 6, 0xFF, 0xFF, 0xFF, 0x7F}, "blob of 2^31 - 1 bytes"},
        {{1, 'x', 1, 0xFF, 0xFF, 0xFF, 0x7F}, "struct of 2^31 - 1 fields"},
        {{1, 'x', 2, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00}, "cell of 2^32 elements"},
        {{1, 'x', 2, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, "cell of (2^32 - 1) x (2^32 - 1)"},
        {{1, 'x', 5, 2, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}, "matrix one float short"},
    };
    for (const auto &c : cases) {
        TypedObject *o = read_bytes(c.bytes);
        EXPECT_EQ(o, nullptr) << c.what;
        tobj_free(o);
    }
}

TEST(TypedObject, NestingDepthIsCapped)
{
    /* depth levels of single-field structs around a scalar. */
    auto nested = [](int depth) {
        // Each level adds seven bytes: type 1, a field count of 1, then the one-byte name x of the
        // field below.
        Bytes b = {1, 'x'};
        for (int i = 0; i < depth; i++) {
            const unsigned char s[] = {1, 1, 0, 0, 0, 1, 'x'};
            b.insert(b.end(), s, s + sizeof s);
        }
        // The innermost value is the scalar 1.0f.
        const unsigned char leaf[] = {3, 0, 0, 0x80, 0x3F};
        b.insert(b.end(), leaf, leaf + sizeof leaf);
        return b;
    };
    // One level below TOBJ_MAX_DEPTH is accepted, while TOBJ_MAX_DEPTH itself and a very deep
    // stream are refused.
    TypedObject *ok = read_bytes(nested(TOBJ_MAX_DEPTH - 1));
    EXPECT_NE(ok, nullptr);
    /* What the reader takes, the writer writes back unchanged. */
    int rc = -1;
    // Written from the outer field under its own name x, the bytes equal the input, so the writer
    // accepts the depth the reader takes.
    EXPECT_EQ(write_bytes(tobj_find(ok, "x"), "x", &rc), nested(TOBJ_MAX_DEPTH - 1));
    EXPECT_EQ(rc, 0);
    tobj_free(ok);
    EXPECT_EQ(read_bytes(nested(TOBJ_MAX_DEPTH)), nullptr);
    EXPECT_EQ(read_bytes(nested(100000)), nullptr);
}

TEST(TypedObject, WriterRefusesTreesItCannotRepresent)
{
    // 256 bytes, one more than a length byte can hold.
    std::string long_name(256, 'n');
    TypedObject *long_field = tobj_new(TOBJ_STRUCT, 1, 1);
    tobj_set_field(long_field, scalar(1.0f), long_name.c_str(), 0);
    // A 2x1 cell whose second element stays NULL.
    TypedObject *empty_child = tobj_new(TOBJ_CELL, 2, 1);
    empty_child->children[0] = scalar(1.0f);
    // A field set directly, so it has no name.
    TypedObject *unnamed = tobj_new(TOBJ_STRUCT, 1, 1);
    unnamed->children[0] = scalar(1.0f);
    TypedObject *node_array = tobj_new(TOBJ_STRUCT, 1, 1);
    tobj_set_field(node_array, tobj_new(TOBJ_NODE_ARRAY, 1, 1), "n", 0);
    TypedObject *type4 = tobj_new(TOBJ_STRUCT, 1, 1);
    tobj_set_field(type4, tobj_new(4, 0, 0), "t", 0);
    TypedObject *ok = scalar(2.0f);
    const struct {
        TypedObject *tree;
        const char *name;
        const char *what;
    } cases[] = {
        {long_field, "data", "field name over 255 bytes"},
        {ok, long_name.c_str(), "outer name over 255 bytes"},
        {empty_child, "data", "empty cell element"},
        {unnamed, "data", "struct field without name"},
        {node_array, "data", "node array"},
        {type4, "data", "type 4"},
        {nullptr, "data", "NULL tree"},
    };
    for (const auto &c : cases) {
        int rc = 0;
        testing::internal::CaptureStderr();
        Bytes b = write_bytes(c.tree, c.name, &rc);
        testing::internal::GetCapturedStderr();
        // Each case must fail with -1 and leave the file empty, so the writer finds the problem
        // before emitting even the outer name.
        EXPECT_EQ(rc, -1) << c.what;
        EXPECT_TRUE(b.empty()) << c.what << ": nothing may be written";
    }
    /* A failing stream is reported. */
    FILE *full = fopen("/dev/full", "wb");
    // Skipped where /dev/full cannot be opened.
    if (full) {
        // Unbuffered, so the write error surfaces inside tobj_write_file instead of at fclose.
        setvbuf(full, NULL, _IONBF, 0);
        EXPECT_EQ(tobj_write_file(full, ok, "data"), -1);
        fclose(full);
    }
    // Each case tree is freed once here, including ok and the NULL entry.
    for (const auto &c : cases) tobj_free(c.tree);
}

TEST(TypedObject, ByteFlipsNeverCrash)
{
    TypedObject *t = sample_tree();
    Bytes full = write_bytes(t, "data");
    tobj_free(t);
    testing::internal::CaptureStderr();
    // Each byte of a valid stream is set in turn to 0x00, 0xFF, 0x80 and 0x7F. The result, NULL or
    // not, is only freed, so the test passes as long as reading and freeing do not crash.
    for (size_t i = 0; i < full.size(); i++) {
        for (unsigned char v : {0x00, 0xFF, 0x80, 0x7F}) {
            Bytes b = full;
            b[i] = v;
            tobj_free(read_bytes(b));
        }
    }
    testing::internal::GetCapturedStderr();
}

} // namespace test_tobj_cpp
