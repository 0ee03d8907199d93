/*
 * Tests models U and J, which both map their inputs to three positive outputs through layers
 * ending in an exponential. u_file and j_file build flat float vectors in each model's layout, and
 * nnet_read_u and nnet_read_j load them. nnet_eval maps a triple of symbol indices to a
 * UnitEmbedding of left, right and centre vectors. nnet_embedding_distance compares two such
 * embeddings, and nnet_predict_u does both steps for six indices. nnet_eval_j compares two column
 * vectors directly. Expected values come from zero and bias-only models, hand traces with the same
 * fast_* functions, and NumPy references.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include <unistd.h>

#include "dsp/fastmath.h"
#include "frontend/nnet.h"
#include "support/pyref.h"

namespace test_nnet_uj_cpp
{

namespace {

// Each alias frees its object with the library's own release call, so early ASSERT returns do not
// leak.
struct UDeleter {
    void operator()(NnetModelU* m) const { nnet_free_u(m); }
};
typedef std::unique_ptr<NnetModelU, UDeleter> UPtr;
struct JDeleter {
    void operator()(NnetModelJ* m) const { nnet_free_j(m); }
};
typedef std::unique_ptr<NnetModelJ, JDeleter> JPtr;
struct MDeleter {
    void operator()(FloatMatrix* m) const { fmat_free(m); }
};
typedef std::unique_ptr<FloatMatrix, MDeleter> MPtr;
struct EDeleter {
    void operator()(UnitEmbedding* e) const { nnet_free_embedding(e); }
};
typedef std::unique_ptr<UnitEmbedding, EDeleter> EPtr;

/* A model U file: header (symbols, embed, out, h1, h2, extra), then layers
 * 0..8, weight then bias; weights w, biases b, or random values. */
std::vector<float> u_file(int S, int E, int O, int H1, int H2, float w, float b, unsigned seed = 0)
{
    // The sixth header value, 77, is kept as the model's extra field.
    std::vector<float> v = {(float)S, (float)E, (float)O, (float)H1, (float)H2, 77.0f};
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> u(-0.9f, 0.9f);
    // Worked count for (2, 1, 1, 1, 1): blocks of 3, 3, 3, 2, 2, 3, 2, 2 and 6 values, plus the
    // 6-value header, give 32.
    const int shapes[9][2] = {{E, S},     {O, S},      {H1, 2 * E}, {H2, H1}, {O, H2},
                              {H1, 2 * E}, {H2, H1},   {O, H2},     {3, O}};
    for (auto& s : shapes) {
        for (int i = 0; i < s[0] * s[1]; i++) v.push_back(seed ? u(gen) : w);
        for (int i = 0; i < s[0]; i++) v.push_back(seed ? u(gen) : b);
    }
    return v;
}

/* A model J file: N, H, hidden weight (N x H row-major = H x N here),
 * hidden bias, output weight, output bias. */
std::vector<float> j_file(int N, int H, float w, float b, unsigned seed = 0)
{
    // Worked count for N = 2, H = 5: 2 + 10 + 5 + 15 + 3 = 35, the same as nnet_j_value_count.
    std::vector<float> v = {(float)N, (float)H};
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> u(-0.7f, 0.7f);
    for (int i = 0; i < N * H; i++) v.push_back(seed ? u(gen) : w);
    for (int i = 0; i < H; i++) v.push_back(seed ? u(gen) : b);
    for (int i = 0; i < 3 * H; i++) v.push_back(seed ? u(gen) : w);
    for (int i = 0; i < 3; i++) v.push_back(seed ? u(gen) : b);
    return v;
}

UPtr read_u(const std::vector<float>& v) { return UPtr(nnet_read_u(v.data(), (int64_t)v.size())); }
JPtr read_j(const std::vector<float>& v) { return JPtr(nnet_read_j(v.data(), (int64_t)v.size())); }

// Copies all rows*cols values in storage order, so both a matrix's shape and its contents can be
// compared with ==.
std::vector<float> vec(const FloatMatrix* m)
{
    return std::vector<float>(m->data, m->data + m->rows * m->cols);
}

MPtr column(const std::vector<float>& v)
{
    // An N x 1 matrix; the memcpy relies on rows*cols contiguous floats.
    MPtr m(fmat_new((int32_t)v.size(), 1));
    memcpy(m->data, v.data(), v.size() * sizeof(float));
    return m;
}

std::vector<float> bias_of(const DenseLayer* l) { return vec(l->bias); }

std::vector<float> exp_of(std::vector<float> v)
{
    // Uses fast_exp, so exp(bias) expectations match the library bit for bit.
    for (float& x : v) x = fast_exp(x);
    return v;
}

} // namespace

TEST(NnetModelU, FileSizesAndHeaders)
{
    // 32 values fill 128 bytes.
    std::vector<float> v = u_file(2, 1, 1, 1, 1, 0.0f, 0.0f, 5);
    ASSERT_EQ(v.size(), 32u);
    EXPECT_EQ(nnet_u_value_count(2, 1, 1, 1, 1), 32);
    /* 128, 130 and 132 bytes load the same model; 20 bytes give none. */
    std::vector<unsigned char> bytes(132, 0);
    memcpy(bytes.data(), v.data(), 128);
    for (int64_t len : {128, 130, 132}) {
        int64_t n = 0;
        float* vals = nnet_values_from_bytes(bytes.data(), len, &n);
        UPtr m(nnet_read_u(vals, n));
        free(vals);
        ASSERT_TRUE(m) << len;
        // The header's 77 comes back as extra, and the last file value is compare_output's third
        // bias.
        EXPECT_EQ(m->extra, 77);
        EXPECT_EQ(m->compare_output->bias->data[2], v[31]);
    }
    int64_t n = 0;
    float* vals = nnet_values_from_bytes(bytes.data(), 20, &n);
    EXPECT_EQ(nnet_read_u(vals, n), nullptr);
    free(vals);

    /* The same through a file. */
    char path[] = "/tmp/lirenta_modelu_XXXXXX";
    // The file path must give the same 32 values as the byte path for the same 130 bytes.
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, bytes.data(), 130), 130);
    close(fd);
    vals = nnet_values_from_file(path, &n);
    unlink(path);
    ASSERT_TRUE(vals);
    EXPECT_EQ(n, 32);
    UPtr fm(nnet_read_u(vals, n));
    free(vals);
    ASSERT_TRUE(fm);

    struct Case {
        const char* what;
        std::vector<float> v;
        bool loads;
        int32_t symbols;
    } cases[] = {
        {"2.9 symbols", [] { auto x = u_file(2, 1, 1, 1, 1, 0, 0); x[0] = 2.9f; return x; }(), true, 2},
        {"-0.5 hidden width", [] { auto x = u_file(2, 1, 1, 0, 1, 0, 0); x[3] = -0.5f; return x; }(), true, 2},
        {"negative size", [] { auto x = u_file(2, 1, 1, 1, 1, 0, 0); x[2] = -1.0f; return x; }(), false, 0},
        {"huge size", [] { auto x = u_file(2, 1, 1, 1, 1, 0, 0); x[1] = 3e9f; return x; }(), false, 0},
        {"one value short", std::vector<float>(v.begin(), v.end() - 1), false, 0},
        {"five values", std::vector<float>(v.begin(), v.begin() + 5), false, 0},
        {"NaN extra", [&] { auto x = v; x[5] = NAN; return x; }(), true, 2},
    };
    // Sizes truncate toward zero, so 2.9 loads as 2 and -0.5 as width 0. A negative, huge or short
    // header is refused, while a NaN in the unused extra field still loads.
    for (const Case& c : cases) {
        UPtr m = read_u(c.v);
        EXPECT_EQ(m != nullptr, c.loads) << c.what;
        if (m) EXPECT_EQ(m->n_symbols, c.symbols) << c.what;
    }
}

TEST(NnetModelU, ZeroModelsAndBiasOnlyModels)
{
    // With zero weights and biases every hidden value is tanh(0) and every part is 0. The distance
    // is then 0, so each of the three outputs is exp(0) = 1.
    UPtr zero = read_u(u_file(5, 3, 4, 6, 2, 0.0f, 0.0f));
    ASSERT_TRUE(zero);
    const int32_t t1[3] = {0, 1, 2}, t2[3] = {4, 3, 0};
    EPtr e(nnet_eval(zero.get(), t1));
    ASSERT_TRUE(e);
    for (int k = 0; k < 3; k++)
        for (float x : vec(uemb_part(e.get(), k))) EXPECT_EQ(x, 0.0f);
    // Two triples back to back: the first three indices are one unit, the last three the other.
    int32_t six[6] = {0, 1, 2, 4, 3, 0};
    MPtr r(nnet_predict_u(zero.get(), six));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->rows, 3);
    EXPECT_EQ(r->cols, 1);
    EXPECT_EQ(vec(r.get()), std::vector<float>({1.0f, 1.0f, 1.0f}));

    /* Weights zero, biases not: each part is its last layer's bias. */
    UPtr biased = read_u(u_file(5, 3, 4, 6, 2, 0.0f, 0.375f));
    ASSERT_TRUE(biased);
    // Changed after loading, to show the compare layer is read from the model at call time.
    biased->compare_output->bias->data[1] = -2.0f;
    for (const int32_t* t : {t1, t2}) {
        EPtr b(nnet_eval(biased.get(), t));
        ASSERT_TRUE(b);
        EXPECT_EQ(vec(b->left_vec), bias_of(biased->left_output));
        EXPECT_EQ(vec(b->right_vec), bias_of(biased->right_output));
        EXPECT_EQ(vec(b->centre_vec), bias_of(biased->centre_projection));
    }
    /* Equal triples: the distance is zero and the result exp(bias). */
    int32_t same[6] = {1, 2, 3, 1, 2, 3};
    // Equal triples give distance 0, so the outputs are exp(0.375), exp(-2) and exp(0.375).
    r.reset(nnet_predict_u(biased.get(), same));
    EXPECT_EQ(vec(r.get()), exp_of(bias_of(biased->compare_output)));
}

TEST(NnetModelU, TinyModelByHand)
{
    /* Two symbols, every width 1. */
    std::vector<float> v = {2, 1, 1, 1, 1, 0,
                            0.5f, -0.25f, 0.125f, /* symbol_embedding: e0, e1, bias */
                            0.75f, -1.5f, 0.2f,   /* centre_projection: p0, p1, bias */
                            0.9f, -0.6f, 0.05f,   /* left_hidden1: from E(c), from E(l), bias */
                            1.3f, -0.1f,          /* left_hidden2 */
                            2.0f, 0.3f,           /* left_output */
                            -0.4f, 0.8f, 0.0f,    /* right_hidden1 */
                            0.7f, 0.15f,          /* right_hidden2 */
                            -1.0f, 0.25f,         /* right_output */
                            0.6f, -0.2f, 1.1f,    /* compare_output weight (3 x 1) */
                            0.01f, 0.02f, -0.03f};
    // 32 values, the same count as u_file(2, 1, 1, 1, 1, ...), in the same block order.
    ASSERT_EQ((int64_t)v.size(), nnet_u_value_count(2, 1, 1, 1, 1));
    UPtr m = read_u(v);
    ASSERT_TRUE(m);
    const int32_t t[3] = {1, 0, 1}; /* left 1, centre 0, right 1 */
    EPtr e(nnet_eval(m.get(), t));
    ASSERT_TRUE(e);
    // A symbol's embedding is its weight column plus the bias: 0.5 + 0.125 and -0.25 + 0.125.
    const float E0 = 0.125f + 0.5f, E1 = 0.125f + -0.25f;
    // Each branch sees the centre embedding first and then its own side's, so here 0.9 multiplies
    // E(c) = E0 and -0.6 multiplies E(l) = E1.
    float h1 = fast_tanh((0.0f + E0 * 0.9f + E1 * -0.6f) + 0.05f);
    float h2 = fast_tanh((0.0f + h1 * 1.3f) + -0.1f);
    EXPECT_EQ(e->left_vec->data[0], (0.0f + h2 * 2.0f) + 0.3f);
    float g1 = fast_tanh((0.0f + E0 * -0.4f + E1 * 0.8f) + 0.0f);
    float g2 = fast_tanh((0.0f + g1 * 0.7f) + 0.15f);
    EXPECT_EQ(e->right_vec->data[0], (0.0f + g2 * -1.0f) + 0.25f);
    // The centre part is projection column 0 (centre index 0) plus the bias.
    EXPECT_EQ(e->centre_vec->data[0], 0.2f + 0.75f);
    /* Against the triple (1, 1, 1). */
    const int32_t u[3] = {1, 1, 1};
    EPtr f(nnet_eval(m.get(), u));
    float dl = e->left_vec->data[0] - f->left_vec->data[0];
    float dr = e->right_vec->data[0] - f->right_vec->data[0];
    float dc = e->centre_vec->data[0] - f->centre_vec->data[0];
    // Squared differences are summed as left, then right, then centre, in that order, and capped
    // at 5, so the float result matches exactly.
    float d = (float)fmin((double)((dl * dl + dr * dr) + dc * dc), 5.0);
    int32_t six[6] = {1, 0, 1, 1, 1, 1};
    MPtr r(nnet_predict_u(m.get(), six));
    const float W[3] = {0.6f, -0.2f, 1.1f}, c[3] = {0.01f, 0.02f, -0.03f};
    // compare_output is 3 x 1, so output k is exp(d*W[k] + c[k]).
    for (int k = 0; k < 3; k++) EXPECT_EQ(r->data[k], fast_exp((0.0f + d * W[k]) + c[k])) << k;
}

TEST(NnetModelU, BranchesDependOnlyOnTheirIndices)
{
    UPtr m = read_u(u_file(6, 3, 4, 5, 3, 0, 0, 11));
    ASSERT_TRUE(m);
    // Each variant differs from base in one index: left 1→5, right 3→0, centre 2→4.
    const int32_t base[3] = {1, 2, 3}, new_left[3] = {5, 2, 3}, new_right[3] = {1, 2, 0},
                  new_centre[3] = {1, 4, 3};
    EPtr a(nnet_eval(m.get(), base)), l(nnet_eval(m.get(), new_left)),
        r(nnet_eval(m.get(), new_right)), c(nnet_eval(m.get(), new_centre));
    EXPECT_NE(vec(l->left_vec), vec(a->left_vec));
    EXPECT_EQ(vec(l->right_vec), vec(a->right_vec));
    EXPECT_EQ(vec(l->centre_vec), vec(a->centre_vec));
    EXPECT_EQ(vec(r->left_vec), vec(a->left_vec));
    EXPECT_NE(vec(r->right_vec), vec(a->right_vec));
    EXPECT_EQ(vec(r->centre_vec), vec(a->centre_vec));
    EXPECT_NE(vec(c->centre_vec), vec(a->centre_vec));
    // The centre index also feeds the left branch through the concatenated embedding, so the left
    // vector changes too.
    EXPECT_NE(vec(c->left_vec), vec(a->left_vec));
    /* The comparison is symmetric to the bit. */
    MPtr ab(nnet_embedding_distance(m.get(), a.get(), l.get()));
    MPtr ba(nnet_embedding_distance(m.get(), l.get(), a.get()));
    ASSERT_TRUE(ab && ba);
    // Squared differences do not depend on argument order, so the two results are bit-identical.
    EXPECT_EQ(memcmp(ab->data, ba->data, 3 * sizeof(float)), 0);
    int32_t fwd[6] = {1, 2, 3, 5, 2, 3}, rev[6] = {5, 2, 3, 1, 2, 3};
    MPtr pf(nnet_predict_u(m.get(), fwd)), pr(nnet_predict_u(m.get(), rev));
    // nnet_predict_u on six indices must equal the distance of the two separately evaluated
    // triples, in either order.
    EXPECT_EQ(vec(pf.get()), vec(ab.get()));
    EXPECT_EQ(vec(pr.get()), vec(ab.get()));
}

TEST(NnetModelU, IndicesOutsideTheModelGiveNoResult)
{
    // Four symbols, so every index must lie in [0, 4). Both extremes of int32 are refused without
    // reading outside the embedding.
    UPtr m = read_u(u_file(4, 2, 2, 2, 2, 0.1f, 0.1f));
    ASSERT_TRUE(m);
    const int32_t bad[][3] = {{-1, 0, 0}, {0, 4, 0}, {0, 0, 4}, {INT32_MIN, 0, 0}, {0, INT32_MAX, 0}};
    for (auto& t : bad) EXPECT_EQ(nnet_eval(m.get(), t), nullptr) << t[0] << t[1] << t[2];
    int32_t six[6] = {0, 1, 2, 0, 1, 4};
    EXPECT_EQ(nnet_predict_u(m.get(), six), nullptr);
    // A zero-symbol model still loads, but then no index is valid.
    UPtr none = read_u(u_file(0, 2, 2, 2, 2, 0, 0));
    ASSERT_TRUE(none);
    const int32_t zero[3] = {0, 0, 0};
    EXPECT_EQ(nnet_eval(none.get(), zero), nullptr);
}

TEST(NnetModelU, DistanceClampsAndChecksParts)
{
    UPtr m = read_u(u_file(3, 2, 3, 2, 2, 0.0f, 0.0f));
    ASSERT_TRUE(m);
    /* compare_output: weight 3 x 3 with distinct values, bias. */
    for (int i = 0; i < 9; i++) m->compare_output->weight->data[i] = 0.1f * (float)(i + 1);
    for (int i = 0; i < 3; i++) m->compare_output->bias->data[i] = -0.2f * (float)i;
    auto emb = [](std::vector<float> l, std::vector<float> r, std::vector<float> c) {
        // Built by hand with calloc, so any other fields are zero. EPtr then frees it through
        // nnet_free_embedding.
        UnitEmbedding* e = (UnitEmbedding*)calloc(1, sizeof(UnitEmbedding));
        e->left_vec = column(l).release();
        e->right_vec = column(r).release();
        e->centre_vec = column(c).release();
        return EPtr(e);
    };
    EPtr a = emb({0, 0, 0}, {0, 0, 0}, {0, 0, 0});
    EPtr b = emb({1, 3, 0.5f}, {1, 0, 0.25f}, {1, 0, 0.125f});
    EPtr c = emb({10, NAN, 0.5f}, {0, 0, 0.25f}, {0, INFINITY, 0.125f});
    MPtr ab(nnet_embedding_distance(m.get(), a.get(), b.get()));
    MPtr ac(nnet_embedding_distance(m.get(), a.get(), c.get()));
    ASSERT_TRUE(ab && ac);
    /* d = (3, min(9, 5), 0.25 + 0.0625 + 0.015625) for b; c gives 5, 5 and
     * the same third value. */
    const float d_b[3] = {3.0f, 5.0f, (0.25f + 0.0625f) + 0.015625f};
    const float d_c[3] = {5.0f, 5.0f, d_b[2]};
    const float* W = m->compare_output->weight->data;
    for (int k = 0; k < 3; k++) {
        float yb = 0.0f, yc = 0.0f;
        for (int j = 0; j < 3; j++) {
            // Element (row k, column j) of the 3 x 3 weight sits at j*3 + k, column by column.
            yb = yb + d_b[j] * W[j * 3 + k];
            yc = yc + d_c[j] * W[j * 3 + k];
        }
        EXPECT_EQ(ab->data[k], fast_exp(yb + m->compare_output->bias->data[k])) << k;
        EXPECT_EQ(ac->data[k], fast_exp(yc + m->compare_output->bias->data[k])) << k;
    }
    /* Parts shorter than n_out are refused rather than over-read. */
    EPtr shortp = emb({0, 0}, {0, 0, 0}, {0, 0, 0});
    // A left part of 2 values, against n_out = 3, gives no result.
    EXPECT_EQ(nnet_embedding_distance(m.get(), a.get(), shortp.get()), nullptr);
    /* Embedding size 0: the result is exp(bias). */
    UPtr z = read_u(u_file(2, 1, 0, 1, 1, 0.0f, 0.5f));
    ASSERT_TRUE(z);
    const int32_t t[3] = {0, 1, 0};
    EPtr e0(nnet_eval(z.get(), t));
    ASSERT_TRUE(e0);
    MPtr r0(nnet_embedding_distance(z.get(), e0.get(), e0.get()));
    EXPECT_EQ(vec(r0.get()), exp_of({0.5f, 0.5f, 0.5f}));
    /* A very negative output reaches the floor of the power, not 0. */
    m->compare_output->bias->data[0] = -200.0f;
    MPtr fl(nnet_embedding_distance(m.get(), a.get(), a.get()));
    // With a and a the distance is 0, so the exponent is just -200. That gives the power's floor,
    // 2^-126, which is still above 1.1e-38.
    EXPECT_EQ(fl->data[0], fast_pow2(-126.0f));
    EXPECT_GT(fl->data[0], 1.1e-38f);
}

TEST(NnetModelU, AgreesWithNumpyOnARandomModel)
{
    const int S = 7, E = 3, O = 4, H1 = 5, H2 = 3;
    // Seed 23 gives random weights in every block.
    std::vector<float> v = u_file(S, E, O, H1, H2, 0, 0, 23);
    UPtr m = read_u(v);
    ASSERT_TRUE(m);
    int32_t six[6] = {2, 5, 1, 6, 5, 0};
    // nnet_eval reads only the first three of the six indices.
    EPtr e(nnet_eval(m.get(), six));
    MPtr r(nnet_predict_u(m.get(), six));
    ASSERT_TRUE(e && r);
    const char* code = R"(
v = inputs[0]; t = [int(i) for i in inputs[1]]
S, E, O, H1, H2 = [int(x) for x in v[:5]]
shapes = [(E, S), (O, S), (H1, 2 * E), (H2, H1), (O, H2), (H1, 2 * E), (H2, H1), (O, H2), (3, O)]
L = []
pos = 6
for r, c in shapes:
    W = v[pos:pos + r * c].reshape((c, r)).T
    pos += r * c
    L.append((W, v[pos:pos + r]))
    pos += r
emb = lambda i: L[0][0][:, i] + L[0][1]
ap = lambda l, z: l[0] @ z + l[1]
def embed(l, c, r):
    left = ap(L[4], np.tanh(ap(L[3], np.tanh(ap(L[2], np.concatenate([emb(c), emb(l)]))))))
    right = ap(L[7], np.tanh(ap(L[6], np.tanh(ap(L[5], np.concatenate([emb(c), emb(r)]))))))
    centre = L[1][0][:, c] + L[1][1]
    return left, right, centre
a = embed(*t[:3]); b = embed(*t[3:])
dist = np.minimum(sum((x - y) ** 2 for x, y in zip(a, b)), 5.0)
outputs = [a[0], a[1], a[2], np.exp(ap(L[8], dist))]
)";
    // pyref takes floats, so the indices go across as floats and the script turns them back into
    // ints.
    std::vector<float> tv(six, six + 6);
    for (int i = 0; i < 6; i++) tv[i] = (float)six[i];
    std::vector<PyArray> ref = pyref_run(
        code, {pyref_from_floats(v.data(), (int)v.size()), pyref_from_floats(tv.data(), 6)});
    ASSERT_EQ(ref.size(), 4u);
    for (int k = 0; k < 3; k++)
        for (int i = 0; i < O; i++)
            EXPECT_NEAR(uemb_part(e.get(), k)->data[i], ref[k][i], 1e-3) << k << " " << i;
    // The outputs are exponentials, so the tolerance is relative to each reference value.
    for (int k = 0; k < 3; k++) EXPECT_NEAR(r->data[k], ref[3][k], 1e-3 * ref[3][k]) << k;
}

TEST(NnetModelJ, FileLayoutAndHeaders)
{
    EXPECT_EQ(nnet_j_value_count(2, 5), 2 + 10 + 20 + 3);
    std::vector<float> v = j_file(2, 5, 0, 0, 3);
    // Sizes truncate, 2.9 to 2 and 5.99 to 5, and the 36th value is ignored.
    v[0] = 2.9f;
    v[1] = 5.99f;
    v.push_back(42.0f); /* ignored */
    JPtr m = read_j(v);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->input_size, 2);
    EXPECT_EQ(m->hidden_size, 5);
    /* The weight from input i to hidden unit j lies at 2 + i H + j. */
    const FloatMatrix* W1 = m->hidden_layer->weight;
    EXPECT_EQ(W1->rows, 5);
    EXPECT_EQ(W1->cols, 2);
    // W1 is 5 x 2, column by column: the weight from input 1 to hidden 3 is at 1*5 + 3. The file
    // stores it at the same place after the 2-value header.
    EXPECT_EQ(W1->data[1 * 5 + 3], v[2 + 1 * 5 + 3]);
    // The output weights follow the 10 hidden weights and 5 biases. Hidden j to output k is at j*3
    // + k.
    EXPECT_EQ(m->output_layer->weight->data[4 * 3 + 2], v[2 + 10 + 5 + 4 * 3 + 2]);
    EXPECT_EQ(m->output_layer->bias->data[2], v[2 + 10 + 5 + 15 + 2]);

    std::vector<float> full = j_file(3, 2, 0, 0);
    struct Case {
        const char* what;
        std::vector<float> v;
    } bad[] = {
        {"one short", std::vector<float>(full.begin(), full.end() - 1)},
        {"one value", {3}},
        {"negative input size", {-1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"negative hidden size", {1, -2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"huge sizes", {65536, 65536, 0, 0, 0}},
        {"NaN size", {NAN, 1, 0, 0, 0, 0, 0, 0, 0}},
    };
    // Each of these is refused, including 65536 x 65536, whose N*H would be 2^32.
    for (const Case& c : bad) EXPECT_EQ(nnet_read_j(c.v.data(), (int64_t)c.v.size()), nullptr) << c.what;
    EXPECT_EQ(nnet_new_j(-1, 1), nullptr);
}

TEST(NnetModelJ, ZeroAndDegenerateModels)
{
    // Zero weights give hidden values tanh(0) = 0, so each of the three outputs is exp(0) = 1.
    JPtr zero = read_j(j_file(4, 3, 0, 0));
    MPtr a = column({1, 2, 3, 4}), b = column({-1, 0.5f, 3, 100});
    MPtr r(nnet_eval_j(zero.get(), a.get(), b.get()));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->rows, 3);
    EXPECT_EQ(r->cols, 1);
    EXPECT_EQ(vec(r.get()), std::vector<float>({1, 1, 1}));

    /* N = 0: the vectors do not matter. */
    JPtr n0 = read_j(j_file(0, 2, 0.3f, 0.2f));
    ASSERT_TRUE(n0);
    MPtr r1(nnet_eval_j(n0.get(), a.get(), b.get())), r2(nnet_eval_j(n0.get(), b.get(), b.get()));
    EXPECT_EQ(vec(r1.get()), vec(r2.get()));
    /* H = 0: exp of the output bias. */
    JPtr h0 = read_j(j_file(4, 0, 0.3f, -0.7f));
    ASSERT_TRUE(h0);
    MPtr r3(nnet_eval_j(h0.get(), a.get(), b.get()));
    EXPECT_EQ(vec(r3.get()), exp_of({-0.7f, -0.7f, -0.7f}));
    /* Vectors shorter than N are refused. */
    MPtr shorter = column({1, 2, 3});
    // Vectors shorter than N, or a missing vector, give null.
    EXPECT_EQ(nnet_eval_j(zero.get(), shorter.get(), b.get()), nullptr);
    EXPECT_EQ(nnet_eval_j(zero.get(), a.get(), NULL), nullptr);
}

TEST(NnetModelJ, TinyModelByHand)
{
    /* N = 2, H = 2. */
    std::vector<float> v = {2, 2,
                            0.5f, -1.0f,       /* input 0 -> hidden 0, 1 */
                            0.25f, 2.0f,       /* input 1 -> hidden 0, 1 */
                            0.1f, -0.3f,       /* hidden bias */
                            1.0f, -0.5f, 0.2f, /* hidden 0 -> outputs */
                            0.3f, 0.7f, -1.5f, /* hidden 1 -> outputs */
                            0.05f, 0.0f, -0.1f};
    JPtr m = read_j(v);
    ASSERT_TRUE(m);
    MPtr a = column({1.5f, 0.0f}), b = column({0.5f, 4.0f});
    MPtr r(nnet_eval_j(m.get(), a.get(), b.get()));
    // The inputs are squared differences, so swapping a and b changes no bit.
    MPtr swapped(nnet_eval_j(m.get(), b.get(), a.get()));
    ASSERT_TRUE(r && swapped);
    EXPECT_EQ(memcmp(r->data, swapped->data, 3 * sizeof(float)), 0);
    const float x0 = 1.0f, x1 = 5.0f; /* (1.5 - 0.5)^2 and min(16, 5) */
    // Hidden j takes input i through the weight listed under input i, so h0 uses 0.5 and 0.25.
    float h0 = fast_tanh((0.0f + x0 * 0.5f + x1 * 0.25f) + 0.1f);
    float h1 = fast_tanh((0.0f + x0 * -1.0f + x1 * 2.0f) + -0.3f);
    const float W2[2][3] = {{1.0f, -0.5f, 0.2f}, {0.3f, 0.7f, -1.5f}};
    const float c2[3] = {0.05f, 0.0f, -0.1f};
    for (int k = 0; k < 3; k++)
        EXPECT_EQ(r->data[k], fast_exp((0.0f + h0 * W2[0][k] + h1 * W2[1][k]) + c2[k])) << k;

    /* Equal vectors: h = tanh(hidden bias), whatever the hidden weights. */
    MPtr eq(nnet_eval_j(m.get(), a.get(), a.get()));
    float e0 = fast_tanh(0.1f), e1 = fast_tanh(-0.3f);
    for (int k = 0; k < 3; k++)
        EXPECT_EQ(eq->data[k], fast_exp((0.0f + e0 * W2[0][k] + e1 * W2[1][k]) + c2[k]));

    /* Squared differences of 5 and more, NaN and infinity all count as 5. */
    MPtr far1 = column({10.0f, 3.0f}), far2 = column({NAN, -INFINITY});
    MPtr base = column({0.0f, 0.0f});
    // far1 gives squared differences 100 and 9, and far2 gives NaN and infinity; all four cap to
    // 5, so the results match.
    MPtr f1(nnet_eval_j(m.get(), far1.get(), base.get())), f2(nnet_eval_j(m.get(), far2.get(), base.get()));
    EXPECT_EQ(vec(f1.get()), vec(f2.get()));

    /* The quoted values of the activations. */
    EXPECT_EQ(fast_tanh(0.0f), 0.0f);
    // fast_tanh is not exactly odd: tanh(1) and tanh(-1) differ in their last digits.
    EXPECT_EQ(fast_tanh(1.0f), 0.76160502f);
    EXPECT_EQ(fast_tanh(-1.0f), -0.76158500f);
    EXPECT_EQ(fast_exp(0.0f), 1.0f);
    EXPECT_EQ(fast_exp(1.0f), 2.7182922f);
}

TEST(NnetModelJ, LargeOutputsStayFinite)
{
    JPtr m = read_j(j_file(1, 1, 0.0f, 0.0f));
    // exp(500) is beyond float range and exp(-500) is far below it, yet every output must stay
    // finite and the smallest stay above 0. The hidden bias -1000 drives tanh to its limit.
    m->output_layer->bias->data[0] = 500.0f;
    m->output_layer->bias->data[1] = -500.0f;
    m->hidden_layer->bias->data[0] = -1000.0f;
    MPtr a = column({0.0f});
    MPtr r(nnet_eval_j(m.get(), a.get(), a.get()));
    ASSERT_TRUE(r);
    for (int k = 0; k < 3; k++) EXPECT_TRUE(std::isfinite(r->data[k])) << k;
    EXPECT_GT(r->data[1], 0.0f);
}

TEST(NnetModelJ, AgreesWithNumpyOnARandomModel)
{
    const int N = 6, H = 4;
    std::vector<float> v = j_file(N, H, 0, 0, 31);
    JPtr m = read_j(v);
    ASSERT_TRUE(m);
    // Two positions differ by 3 and by 4, squares 9 and 16, so the cap at 5 is exercised.
    std::vector<float> av = {0.1f, -0.4f, 1.2f, 3.0f, 0.0f, -2.0f}, bv = {0.3f, 0.2f, 1.0f, 0.0f, 0.05f, 2.0f};
    MPtr a = column(av), b = column(bv);
    MPtr r(nnet_eval_j(m.get(), a.get(), b.get()));
    ASSERT_TRUE(r);
    // Here W1 is read as N x H row by row, which matches the i*H + j layout checked above.
    const char* code = R"(
v, a, b = inputs
N, H = int(v[0]), int(v[1])
W1 = v[2:2 + N * H].reshape((N, H)); p = 2 + N * H
c1 = v[p:p + H]; p += H
W2 = v[p:p + 3 * H].reshape((H, 3)); p += 3 * H
c2 = v[p:p + 3]
x = np.minimum((a - b) ** 2, 5.0)
outputs = [np.exp(c2 + np.tanh(c1 + x @ W1) @ W2)]
)";
    std::vector<PyArray> ref = pyref_run(code, {pyref_from_floats(v.data(), (int)v.size()),
                                                pyref_from_floats(av.data(), N),
                                                pyref_from_floats(bv.data(), N)});
    ASSERT_EQ(ref.size(), 1u);
    for (int k = 0; k < 3; k++) EXPECT_NEAR(r->data[k], ref[0][k], 1e-3 * ref[0][k]) << k;
}

} // namespace test_nnet_uj_cpp
