/*
 * fmatrix.h: the single-precision matrix of the front end's network models.
 *
 * A FloatMatrix holds rows x cols floats in one block, column by column:
 * element (r, c) is data[c * rows + r]; a vector is a matrix of one column.
 *
 * Naming across documents: the same memory is also described row-major as
 * {data, cols, rows} with fmat_new(cols, rows); there "cols" is the rows
 * here and "rows" the cols (a "1 x N row vector" there is an N x 1 column
 * vector here, and a "weights" matrix with one row per input and one column
 * per output is a weight of outputs x inputs here). Releasing "with
 * wave_free" (data block, then record) is fmat_free.
 */
#ifndef LIRENTA_FRONTEND_FMATRIX_H
#define LIRENTA_FRONTEND_FMATRIX_H

#include <stdint.h>

typedef struct FloatMatrix {
    float* data;
    int32_t rows;
    int32_t cols;
} FloatMatrix;

/* Largest number of elements of one matrix (1 GiB of floats). */
#define FMAT_MAX_ELEMENTS ((int64_t)1 << 28)

/* A new zero-filled rows x cols matrix (either count may be 0). NULL when a
 * count is negative, the size exceeds FMAT_MAX_ELEMENTS or memory runs out. */
FloatMatrix* fmat_new(int32_t rows, int32_t cols);

/* Frees the data, then the record; NULL is ignored. */
void fmat_free(FloatMatrix* m);

#endif
