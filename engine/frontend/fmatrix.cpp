/*
 * fmatrix.cpp: making and freeing FloatMatrix records.
 */
#include "frontend/fmatrix.h"

#include <stdlib.h>

FloatMatrix* fmat_new(int32_t rows, int32_t cols)
{
    if (rows < 0 || cols < 0) return NULL;
    int64_t n = (int64_t)rows * (int64_t)cols;
    if (n > FMAT_MAX_ELEMENTS) return NULL;
    FloatMatrix* m = (FloatMatrix*)malloc(sizeof(FloatMatrix));
    if (!m) return NULL;
    /* An empty matrix still gets a block, so data is never NULL. */
    m->data = (float*)calloc(n ? (size_t)n : 1, sizeof(float));
    if (!m->data) {
        free(m);
        return NULL;
    }
    m->rows = rows;
    m->cols = cols;
    return m;
}

void fmat_free(FloatMatrix* m)
{
    if (!m) return;
    free(m->data);
    free(m);
}
