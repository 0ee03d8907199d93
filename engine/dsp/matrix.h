/*
 * matrix.h: dense single-precision matrices in column-major order
 * (element (r, c) of a matrix with R rows at c * R + r): products, LU
 * factorisation with a row-pivot pre-pass, solving, and transposing
 * tables of rows.
 *
 * To solve A x = b: perm = dsp_lu_pivot(A, n); dsp_lu_decompose(A, n);
 * dsp_lu_permute(b, perm, n, 1); dsp_lu_solve(A, b, n); b then holds x.
 */
#ifndef LIRENTA_DSP_MATRIX_H
#define LIRENTA_DSP_MATRIX_H

/*
 * C (n x m) = A (n x k) * B (k x m), column-major; C must not overlap A or
 * B. Column by column, C is zeroed and then gains B(i, c) * A(., i) for
 * i = 0 .. k-1 in order. m <= 0 or n <= 0 leaves C untouched; k <= 0
 * leaves its columns zero. The same memory read as row-major arrays is
 * C' (m x n) = B' (m x k) * A' (k x n) with the same summation order.
 */
void dsp_matmul(const float* A, const float* B, float* C, int n, int k, int m);

/* y (n) = A (n x k) * x (k), as dsp_matmul with m = 1. */
void dsp_matvec(const float* A, const float* x, float* y, int n, int k);

/*
 * Reorders the rows of the n x n matrix A so that each column's largest
 * magnitude (first on ties) comes to the diagonal, one column after the
 * other; returns the pivot sequence (entry i: the row swapped with row i),
 * which the caller frees. n <= 0 gives an array without values; NULL when
 * memory runs out.
 */
int* dsp_lu_pivot(float* A, int n);

/*
 * Applies the swaps of a pivot sequence, in order, to M with stride s:
 * s = 1 swaps vector elements, s = n rows of an n x n matrix. Entries that
 * name a row outside the matrix are skipped (debug builds assert).
 */
void dsp_lu_permute(float* M, const int* perm, int n, int s);

/* Doolittle factorisation in place, without pivoting: unit lower L below
 * the diagonal, U on and above it. Zero pivots give infinities or NaNs. */
void dsp_lu_decompose(float* A, int n);

/* Replaces b by the solution of L U x = b for a factorisation LU. */
void dsp_lu_solve(const float* LU, float* b, int n);

/*
 * Transposes a table of nrows rows of ncols elements of size bytes (1, 2,
 * 4 or 8) into a new table of ncols rows of nrows elements; the caller
 * frees each row and then the table. Another size prints
 * "Error: invalid element size '<size>'." and gives NULL; so does running
 * out of memory (nothing is left allocated).
 */
void** dsp_transpose(void* const* rows, unsigned nrows, unsigned ncols, int size);

#endif
