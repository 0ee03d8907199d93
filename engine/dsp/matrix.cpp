/* matrix.cpp: matrix products, LU factorisation and solving, transpose. */
#include "dsp/matrix.h"

#include <assert.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// Column c of C is built as a running sum of the columns of A, each weighted by one entry of
// column c of B.
void dsp_matmul(const float* A, const float* B, float* C, int n, int k, int m)
{
    if (m <= 0 || n <= 0) return;
    for (int c = 0; c < m; c++) {
        float* col = C + (size_t)c * (size_t)n;
        for (int j = 0; j < n; j++) col[j] = 0.0f;
        for (int i = 0; i < k; i++) {
            // B has k rows, so B(i, c) sits at c * k + i; column i of A starts at i * n.
            const float s = B[(size_t)c * (size_t)k + (size_t)i];
            const float* a = A + (size_t)i * (size_t)n;
            /* one product and one sum per element: vectorising keeps the order */
            for (int j = 0; j < n; j++) col[j] = col[j] + s * a[j];
        }
    }
}

void dsp_matvec(const float* A, const float* x, float* y, int n, int k)
{
    // x is read as a k x 1 matrix and y written as an n x 1 one, so n <= 0 leaves y untouched.
    dsp_matmul(A, x, y, n, k, 1);
}

int* dsp_lu_pivot(float* A, int n)
{
    // At least one int is allocated, so n <= 0 still returns a freeable, non-NULL array when
    // malloc succeeds.
    int* perm = (int*)malloc((size_t)(n > 0 ? n : 1) * sizeof(int));
    if (!perm || n <= 0) return perm;
    for (int i = 0; i < n; i++) {
        int p = i;
        // best starts at 0 and the test is strict, so an all-zero column keeps p = i and a tie
        // keeps the upper row.
        float best = 0.0f;
        for (int r = i; r < n; r++) {
            // A[i * n + r] is element (r, i), so the search runs down column i from the diagonal,
            // over values already moved by earlier swaps.
            float v = fabsf(A[(size_t)i * n + r]);
            if (v > best) {
                best = v;
                p = r;
            }
        }
        perm[i] = p;
        if (p != i) {
            for (int c = 0; c < n; c++) {
                float t = A[(size_t)c * n + i];
                A[(size_t)c * n + i] = A[(size_t)c * n + p];
                A[(size_t)c * n + p] = t;
            }
        }
    }
    return perm;
}

void dsp_lu_permute(float* M, const int* perm, int n, int s)
{
    if (n <= 0 || s <= 0) return;
    /* with s > 1, M holds s columns of s rows */
    const int rows = s > 1 ? s : n;
    for (int i = 0; i < n; i++) {
        const int p = perm[i];
        if (p == i) continue;
        if (p < 0 || p >= rows || i >= rows) {
            assert(!"dsp_lu_permute: pivot names a row outside the matrix");
            continue;
        }
        for (int j = 0; j < s; j++) {
            // Element (i, j) of an s-row column-major matrix is at i + j * s; with s = 1 the loop
            // runs once and swaps M[i] with M[p].
            float t = M[i + (size_t)j * s];
            M[i + (size_t)j * s] = M[p + (size_t)j * s];
            M[p + (size_t)j * s] = t;
        }
    }
}

void dsp_lu_decompose(float* A, int n)
{
#define EL(r, c) A[(size_t)(c) * (size_t)n + (size_t)(r)]
    // Rows are finished top to bottom and columns left to right: L(r, c) needs U(c, c) from an
    // earlier row, and U(r, c) needs the L(r, j) just computed in this row. For rows (a b) and (c
    // d): U row 0 is (a, b), L(1, 0) = c / a and U(1, 1) = d - (c / a) * b.
    for (int r = 0; r < n; r++) {
        for (int c = 0; c < n; c++) {
            float sum = 0.0f;
            if (c < r) {
                for (int j = 0; j < c; j++) sum += EL(r, j) * EL(j, c);
                EL(r, c) = (EL(r, c) - sum) / EL(c, c);
            } else {
                for (int j = 0; j < r; j++) sum += EL(r, j) * EL(j, c);
                EL(r, c) = EL(r, c) - sum;
            }
        }
    }
#undef EL
}

void dsp_lu_solve(const float* LU, float* b, int n)
{
    if (n <= 0) return;
    // Forward substitution by columns; LU[i * n + j] is L(j, i), and L's unit diagonal means there
    // is no division.
    for (int i = 0; i < n - 1; i++)
        for (int j = i + 1; j < n; j++) b[j] = b[j] - b[i] * LU[(size_t)i * n + j];
    // Back substitution by columns: b[i] is divided by U(i, i), then its share is removed from
    // every row above.
    for (int i = n - 1; i >= 0; i--) {
        b[i] = b[i] / LU[(size_t)i * n + i];
        for (int j = 0; j < i; j++) b[j] = b[j] - b[i] * LU[(size_t)i * n + j];
    }
}

void** dsp_transpose(void* const* rows, unsigned nrows, unsigned ncols, int size)
{
    if (size != 1 && size != 2 && size != 4 && size != 8) {
        fprintf(stderr, "Error: invalid element size '%d'.\n", size);
        return NULL;
    }
    // At least one slot, and below one element per row, is allocated, so zero counts still give
    // non-NULL blocks when malloc succeeds.
    void** out = (void**)malloc((size_t)(ncols > 0 ? ncols : 1) * sizeof(void*));
    if (!out) return NULL;
    const size_t es = (size_t)size;
    for (unsigned j = 0; j < ncols; j++) {
        unsigned char* row = (unsigned char*)malloc((size_t)(nrows > 0 ? nrows : 1) * es);
        if (!row) {
            for (unsigned q = 0; q < j; q++) free(out[q]);
            free(out);
            return NULL;
        }
        // Output row j gathers the j-th element of every input row byte by byte, so each allowed
        // size is handled without knowing the element type.
        for (unsigned i = 0; i < nrows; i++)
            memcpy(row + (size_t)i * es, (const unsigned char*)rows[i] + (size_t)j * es, es);
        out[j] = row;
    }
    return out;
}
