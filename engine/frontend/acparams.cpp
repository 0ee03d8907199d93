/*
 * acparams.cpp: loading and freeing acoustic-parameter sets.
 */
#include "frontend/acparams.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "model/binio.h"

AcousticParamSet* acp_set_new(int32_t count)
{
    if (count < 0) return NULL;
    AcousticParamSet* set = (AcousticParamSet*)calloc(1, sizeof(AcousticParamSet));
    if (!set) return NULL;
    set->count = count;
    // A count of 0 still allocates one slot, so a NULL array means only that allocation failed.
    set->paths = (char**)calloc(count ? (size_t)count : 1, sizeof(char*));
    set->matrices =
        (AcousticParamMatrix**)calloc(count ? (size_t)count : 1, sizeof(AcousticParamMatrix*));
    if (!set->paths || !set->matrices) {
        acp_free_set(set);
        return NULL;
    }
    return set;
}

char* acp_make_path(const char* prefix, const char* name, const char* ext)
{
    if (!prefix) prefix = "";
    if (!name) name = "";
    if (!ext) ext = "";
    // The extra 2 bytes hold the '.' and the terminating NUL; "a/", "x" and "bin" need 8 bytes for
    // "a/x.bin".
    size_t n = strlen(prefix) + strlen(name) + strlen(ext) + 2;
    char* p = (char*)malloc(n);
    if (!p) return NULL;
    snprintf(p, n, "%s%s.%s", prefix, name, ext);
    return p;
}

void acp_free_matrix(AcousticParamMatrix* m)
{
    if (!m) return;
    if (m->values)
        for (int32_t r = 0; r < m->rows; r++) free(m->values[r]);
    free(m->values);
    free(m);
}

static void acp_size_message(const char* path)
{
    fprintf(stderr, "Error: the size of %s does not match with the dimension.\n", path);
}

AcousticParamMatrix* acp_load_matrix(const char* path, int32_t cols, float hop)
{
    if (!path || cols < 1) return NULL;
    AcousticParamMatrix* m = (AcousticParamMatrix*)calloc(1, sizeof(AcousticParamMatrix));
    if (!m) return NULL;
    m->cols = cols;
    m->hop = hop;
    FILE* f = fopen(path, "rb");
    if (!f) {
        fprintf(stderr, "Error: file %s not found.\n", path);
        free(m);
        return NULL;
    }
    int64_t len = -1;
    // The length comes from seeking to the end. A failed seek or a failed rewind leaves -1, which
    // the size check below rejects.
    if (fseeko(f, 0, SEEK_END) == 0) len = (int64_t)ftello(f);
    if (fseeko(f, 0, SEEK_SET) != 0) len = -1;
    // Each value is 4 bytes, so cols = 60 gives 240-byte frames, and a 2400-byte file gives 10
    // rows.
    int64_t frame_bytes = 4 * (int64_t)cols;
    /* The byte count is a signed 32-bit number: 2 GiB and more do not fit. */
    if (len < 0 || len > INT32_MAX || len % frame_bytes != 0) {
        acp_size_message(path);
        fclose(f);
        free(m);
        return NULL;
    }
    // The quotient fits int32_t because len was checked to be at most INT32_MAX.
    int32_t rows = (int32_t)(len / frame_bytes);
    // An empty file still gets 1-byte buffers and yields a matrix of 0 rows.
    unsigned char* buf = (unsigned char*)malloc(len ? (size_t)len : 1);
    m->values = (float**)calloc(rows ? (size_t)rows : 1, sizeof(float*));
    if (!buf || !m->values) {
        free(buf);
        fclose(f);
        acp_free_matrix(m);
        return NULL;
    }
    size_t nvals = (size_t)(len / 4);
    // fread counts 4-byte items, so nvals is the whole file; nothing is read for an empty file.
    if (nvals > 0 && fread(buf, 4, nvals, f) != nvals) {
        /* Shorter than its length said (a directory, a shrinking file). */
        acp_size_message(path);
        free(buf);
        fclose(f);
        acp_free_matrix(m);
        return NULL;
    }
    fclose(f);
    for (int32_t r = 0; r < rows; r++) {
        float* row = (float*)calloc((size_t)cols, sizeof(float));
        if (!row) {
            free(buf);
            acp_free_matrix(m);
            return NULL;
        }
        m->values[r] = row;
        // rows grows with each filled row, so acp_free_matrix on a later failure frees only the
        // rows that exist.
        m->rows = r + 1;
        const unsigned char* src = buf + (size_t)r * (size_t)frame_bytes;
        // Each value is decoded from its 4 bytes by bin_get_f32, not copied as raw memory.
        for (int32_t c = 0; c < cols; c++) row[c] = bin_get_f32(src + 4 * (size_t)c);
    }
    m->rows = rows;
    free(buf);
    return m;
}

void acp_load_set(AcousticParamSet* set, int32_t cols, float hop)
{
    if (!set || cols < 1) return;
    // A file that fails to load leaves its slot NULL, and loading continues with the next entry.
    for (int32_t i = 0; i < set->count; i++)
        set->matrices[i] = acp_load_matrix(set->paths[i], cols, hop);
}

void acp_free_set(AcousticParamSet* set)
{
    if (!set) return;
    // The arrays may be NULL when acp_set_new failed partway, while count was already set, so each
    // loop is guarded by its array.
    if (set->paths)
        for (int32_t i = 0; i < set->count; i++) free(set->paths[i]);
    free(set->paths);
    if (set->matrices)
        for (int32_t i = 0; i < set->count; i++) acp_free_matrix(set->matrices[i]);
    free(set->matrices);
    free(set);
}
