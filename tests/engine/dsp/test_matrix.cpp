/*
 * Checks the dense linear-algebra helpers against hand-worked cases and numpy. dsp_matmul(A, B, C,
 * n, k, m) writes the column-major n x m product of an n x k and a k x m matrix, and dsp_matvec
 * does the same for one column. The LU helpers run in a fixed order. dsp_lu_pivot reorders rows in
 * place and returns the swap record, and dsp_lu_decompose then factors in place. Each right-hand
 * side goes through dsp_lu_permute before dsp_lu_solve. dsp_transpose copies an array of row
 * pointers into newly allocated rows.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dsp/matrix.h"
#include "dsp/rng.h"
#include "support/pyref.h"
#include "support/testarrays.h"
#include "support/refuse.h"

namespace test_matrix_cpp
{

TEST(Matmul, StatedExamples)
{
    // In column-major 2 x 3 the columns are (1 4), (2 5), (3 6). The rows are therefore (1 2 3)
    // and (4 5 6), and their products with ones are 6 and 15.
    const float A[] = {1, 4, 2, 5, 3, 6}, x[] = {1, 1, 1};
    float C[2] = {0, 0}, y[2] = {0, 0};
    dsp_matmul(A, x, C, 2, 3, 1);
    dsp_matvec(A, x, y, 2, 3);
    EXPECT_EQ(C[0], 6.0f);
    EXPECT_EQ(C[1], 15.0f);
    EXPECT_EQ(y[0], 6.0f);
    EXPECT_EQ(y[1], 15.0f);

    float Z[6] = {9, 9, 9, 9, 9, 9};
    // With k = 0 each element is an empty sum, so all six outputs become 0. With m = 0 or n = 0
    // there are no outputs, and U keeps its 9s.
    dsp_matmul(A, x, Z, 3, 0, 2);
    for (float v : Z) EXPECT_EQ(v, 0.0f);
    float U[6] = {9, 9, 9, 9, 9, 9};
    dsp_matmul(A, x, U, 3, 2, 0);
    dsp_matmul(A, x, U, 0, 2, 3);
    for (float v : U) EXPECT_EQ(v, 9.0f);
}

/* Every element sums its terms in increasing order: with the terms
 * 1e8, 1, -1e8 only that order gives 0. */
TEST(Matmul, SumsTermsInIncreasingOrder)
{
    const float A[] = {1e8f, 1.0f, -1e8f}; /* 1 x 3 */
    const float B[] = {1, 1, 1};           /* 3 x 1 */
    float C = 5;
    dsp_matmul(A, B, &C, 1, 3, 1);
    EXPECT_EQ(C, 0.0f);
}

/* The two calling patterns of the engine: column-major C = A B (the
 * network layers of the front end's models), and row-major y = x W with
 * the arguments (W, x, y, W.cols, W.rows, x.rows). */
TEST(Matmul, BothCallingPatternsAgreeWithNumpy)
{
    const int n = 5, k = 4, m = 3;
    std::vector<float> A = noise(n * k, 1), B = noise(k * m, 2), C(n * m);
    dsp_matmul(A.data(), B.data(), C.data(), n, k, m);

    const int wr = 6, wc = 4, xr = 2; /* W: 6 x 4 row-major; x: 2 x 6 row-major */
    std::vector<float> W = noise(wr * wc, 3), X = noise(xr * wr, 4), Y(xr * wc);
    // Read column-major, row-major W is the 4 x 6 matrix W^T and X is the 6 x 2 matrix X^T. So Y =
    // W^T X^T = (X W)^T, and its column-major layout is the row-major X W.
    dsp_matmul(W.data(), X.data(), Y.data(), wc, wr, xr);

    std::vector<PyArray> ref = pyref_run(
        "A = inputs[0].reshape((4, 5)).T; B = inputs[1].reshape((3, 4)).T\n"
        "W = inputs[2].reshape((6, 4)); X = inputs[3].reshape((2, 6))\n"
        "outputs = [(A @ B).T.ravel(), (X @ W).ravel()]\n",
        {pyref_from_floats(A.data(), n * k), pyref_from_floats(B.data(), k * m),
         pyref_from_floats(W.data(), wr * wc), pyref_from_floats(X.data(), xr * wr)});
    ASSERT_EQ(ref.size(), 2u);
    for (int i = 0; i < n * m; i++) EXPECT_NEAR(C[i], ref[0][i], 1e-6) << i;
    for (int i = 0; i < xr * wc; i++) EXPECT_NEAR(Y[i], ref[1][i], 1e-6) << i;
}

TEST(Lu, PivotChoices)
{
    float a[] = {1, -3, 5, 7}; /* column 0 = {1, -3} */
    // Column 0 holds 1 and -3. The larger magnitude is in row 1, so p[0] = 1 and the two rows swap
    // in both columns.
    int* p = dsp_lu_pivot(a, 2);
    EXPECT_EQ(p[0], 1);
    EXPECT_EQ(a[0], -3.0f);
    EXPECT_EQ(a[1], 1.0f);
    EXPECT_EQ(a[2], 7.0f);
    EXPECT_EQ(a[3], 5.0f);
    free(p);
    float t[] = {2, -2, 1, 1}; /* a tie keeps the first row */
    p = dsp_lu_pivot(t, 2);
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(t[0], 2.0f);
    free(p);
    float z[] = {0, 0, 0, 1, 2, 3, 4, 5, 6}; /* a column of zeros */
    p = dsp_lu_pivot(z, 3);
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(z[0], 0.0f);
    EXPECT_EQ(z[3], 1.0f);
    free(p);
    // Size 0 still returns an allocation, which the caller frees.
    int* e = dsp_lu_pivot(z, 0);
    EXPECT_NE(e, nullptr);
    free(e);
}

TEST(Lu, StatedSolveIsExact)
{
    // The rows are (4 3) and (6 3); pivoting puts (6 3) first. Then L(1, 0) = 4 / 6 and U(1, 1) =
    // 3 - (2/3) * 3 = 1. b becomes (12 10), forward substitution gives (12 2), and back
    // substitution gives x = (1 2).
    float A[] = {4, 6, 3, 3};
    float b[] = {10, 12};
    int* p = dsp_lu_pivot(A, 2);
    dsp_lu_decompose(A, 2);
    dsp_lu_permute(b, p, 2, 1);
    dsp_lu_solve(A, b, 2);
    EXPECT_EQ(p[0], 1);
    EXPECT_EQ(A[1], 2.0f / 3.0f); /* L(1, 0) */
    EXPECT_EQ(A[0], 6.0f);        /* U = (6 3; 0 1) */
    EXPECT_EQ(A[2], 3.0f);
    EXPECT_EQ(A[3], 1.0f);
    EXPECT_EQ(b[0], 1.0f);
    EXPECT_EQ(b[1], 2.0f);
    free(p);

    /* a zero pivot spreads infinities or NaNs, without error */
    float S[] = {1, 2, 2, 4};
    float c[] = {1, 1};
    // No pivoting is done here. Rows (1 2) and (2 4) leave U(1, 1) = 4 - 2 * 2 = 0, and the solve
    // divides by it.
    dsp_lu_decompose(S, 2);
    dsp_lu_solve(S, c, 2);
    EXPECT_FALSE(std::isfinite(c[0]) && std::isfinite(c[1]));
}

/* A pivoted solve of a 7 x 7 system, and a second right-hand side through
 * the same factorisation, against numpy.linalg.solve. */
TEST(Lu, AgreesWithNumpySolve)
{
    const int n = 7;
    std::vector<float> A = noise(n * n, 20), A0 = A, b1 = noise(n, 21), b2 = noise(n, 22);
    for (int i = 0; i < n; i++) A[(size_t)i * n + i] += 0.5f; /* keep it well conditioned */
    // The copy is taken after the diagonal shift and before pivoting, because dsp_lu_pivot and
    // dsp_lu_decompose overwrite A.
    A0 = A;
    std::vector<float> x1 = b1, x2 = b2;
    int* p = dsp_lu_pivot(A.data(), n);
    dsp_lu_decompose(A.data(), n);
    dsp_lu_permute(x1.data(), p, n, 1);
    dsp_lu_solve(A.data(), x1.data(), n);
    // The second right-hand side reuses the same swap record and factors, but it must be permuted
    // before its own solve.
    dsp_lu_permute(x2.data(), p, n, 1);
    dsp_lu_solve(A.data(), x2.data(), n);
    free(p);
    std::vector<PyArray> ref = pyref_run(
        "A = inputs[0].reshape((7, 7)).T\n"
        "outputs = [np.linalg.solve(A, inputs[1]), np.linalg.solve(A, inputs[2])]\n",
        {pyref_from_floats(A0.data(), n * n), pyref_from_floats(b1.data(), n),
         pyref_from_floats(b2.data(), n)});
    ASSERT_EQ(ref.size(), 2u);
    for (int i = 0; i < n; i++) {
        EXPECT_NEAR(x1[i], ref[0][i], 2e-5 * (1 + std::fabs(ref[0][i])));
        EXPECT_NEAR(x2[i], ref[1][i], 2e-5 * (1 + std::fabs(ref[1][i])));
    }
}

TEST(Lu, PermuteMatrixRowsAndRejectStrayPivots)
{
    float M[] = {1, 2, 3, 4, 5, 6, 7, 8, 9}; /* rows (1 4 7) (2 5 8) (3 6 9) */
    // The pivot array records swaps in turn; it is not a permutation. Row 0 swaps with row 2, then
    // rows 1 and 2 swap with themselves, giving rows (3 6 9), (2 5 8), (1 4 7).
    const int perm[] = {2, 1, 2};
    dsp_lu_permute(M, perm, 3, 3);
    const float want[] = {3, 2, 1, 6, 5, 4, 9, 8, 7};
    for (int i = 0; i < 9; i++) EXPECT_EQ(M[i], want[i]);

    float v[] = {1, 2, 3};
    const int stray[] = {5, 1, -1};
    // Indices 5 and -1 lie outside 0..2. When the refusal does not abort, the entries they name
    // stay as they were.
    LIRENTA_REFUSED(dsp_lu_permute(v, stray, 3, 1));
    if (!LIRENTA_ASSERTS_ON) {
        EXPECT_EQ(v[0], 1.0f);
        EXPECT_EQ(v[2], 3.0f);
    }
}

TEST(Transpose, BytesAndWideElements)
{
    unsigned char r0[] = {1, 2, 3}, r1[] = {4, 5, 6};
    void* rows[] = {r0, r1};
    // Two rows of three bytes become three newly allocated rows of two bytes; each row is freed
    // separately from the outer array.
    void** t = dsp_transpose(rows, 2, 3, 1);
    ASSERT_NE(t, nullptr);
    for (int j = 0; j < 3; j++) {
        const unsigned char* row = (const unsigned char*)t[j];
        EXPECT_EQ(row[0], j + 1);
        EXPECT_EQ(row[1], j + 4);
        free(t[j]);
    }
    free(t);

    /* 8-byte elements are copied bit for bit, NaN payloads included */
    uint64_t a[] = {0x7ff8dead0000beefull, 2}, b[] = {3, 0xfff0000000000001ull};
    void* rows8[] = {a, b};
    void** u = dsp_transpose(rows8, 2, 2, 8);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(((uint64_t*)u[0])[0], a[0]);
    EXPECT_EQ(((uint64_t*)u[0])[1], b[0]);
    EXPECT_EQ(((uint64_t*)u[1])[0], a[1]);
    EXPECT_EQ(((uint64_t*)u[1])[1], b[1]);
    free(u[0]);
    free(u[1]);
    free(u);

    // With zero columns the call still returns a non-null outer array, and there are no rows to
    // free.
    void** e = dsp_transpose(rows, 2, 0, 4);
    EXPECT_NE(e, nullptr);
    free(e);
}

TEST(Transpose, RejectsOtherElementSizes)
{
    unsigned char r0[] = {1, 2, 3};
    void* rows[] = {r0};
    testing::internal::CaptureStderr();
    // An element size of 3 is refused: the call prints a message on standard error and returns
    // nullptr.
    void** t = dsp_transpose(rows, 1, 3, 3);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(t, nullptr);
    EXPECT_EQ(err, "Error: invalid element size '3'.\n");
}

} // namespace test_matrix_cpp
