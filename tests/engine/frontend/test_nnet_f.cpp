/*
 * Tests model F, a network that maps a pair of frequencies, two durations, voicing and a list of
 * offsets to one prediction per offset. f_file builds the flat float vector: a 4-value size
 * header, then ten weight-and-bias blocks in a fixed order. nnet_read_f loads that vector.
 * nnet_predict_f_input builds the input matrix, with one column per offset, and also returns a
 * centre and a scale. nnet_forward_f runs the layers on it, and nnet_predict_f combines the heads
 * into mean, deviation, aux and fixed. Expected values come from zero models, hand traces that use
 * the same fast_* functions, and a NumPy reference run through pyref.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "dsp/fastmath.h"
#include "frontend/nnet.h"
#include "support/pyref.h"

namespace test_nnet_f_cpp
{

namespace {

/* A model F file as values: header (n_in, n_mix, h1, h2), then blocks. */
std::vector<float> f_file(int I, int K, int H1, int H2, float fill_weights, float fill_bias,
                          unsigned seed = 0)
{
    // The four sizes go in as floats because the loader reads them back from float values, and it
    // truncates fractional sizes, as the 7.9 case below shows.
    std::vector<float> v = {(float)I, (float)K, (float)H1, (float)H2};
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> u(-0.8f, 0.8f);
    // Each entry is {rows, cols}. A block writes rows*cols weights and then rows biases. With seed
    // 0 every weight is fill_weights and every bias is fill_bias; any other seed draws both from
    // [-0.8, 0.8).
    const int shapes[10][2] = {{H1, I}, {H2, H1}, {K, H2}, {H2, H1}, {K, H2},
                               {H2, H1}, {K, H2}, {20, H1}, {1, 20}, {H1, I}};
    for (auto& s : shapes) {
        for (int i = 0; i < s[0] * s[1]; i++) v.push_back(seed ? u(gen) : fill_weights);
        for (int i = 0; i < s[0]; i++) v.push_back(seed ? u(gen) : fill_bias);
    }
    return v;
}

struct FDeleter {
    void operator()(NnetModelF* m) const { nnet_free_f(m); }
};
typedef std::unique_ptr<NnetModelF, FDeleter> FPtr;
struct PDeleter {
    void operator()(NnetPredictionF* p) const { nnet_free_prediction_f(p); }
};
typedef std::unique_ptr<NnetPredictionF, PDeleter> PredPtr;

// The model takes the pointer and the value count. A refused vector gives a null FPtr, which the
// tests check with ASSERT_TRUE.
FPtr read_f(const std::vector<float>& v) { return FPtr(nnet_read_f(v.data(), (int64_t)v.size())); }

} // namespace

TEST(NnetModelF, FileSizeAndLoading)
{
    // Worked count for I=7, K=H1=H2=1: 4 header + 8 + six blocks of 2 + (20 + 20) + (20 + 1) + 8
    // gives 93.
    EXPECT_EQ(nnet_f_value_count(7, 1, 1, 1), 93);
    std::vector<float> v = f_file(7, 1, 1, 1, 0.0f, 0.0f, 3);
    ASSERT_EQ(v.size(), 93u);
    FPtr m = read_f(v);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->n_in, 7);
    EXPECT_EQ(m->n_mix, 1);
    EXPECT_EQ(m->n_dim, 1);
    /* Block order: input_layer weight first, input_bypass bias last. */
    EXPECT_EQ(m->input_layer->weight->data[0], v[4]);
    // The input layer's single row holds 7 weights, so its bias sits at 4 + 7.
    EXPECT_EQ(m->input_layer->bias->data[0], v[4 + 7]);
    // The mix_hidden weights follow straight after that one bias, at 4 + 8.
    EXPECT_EQ(m->mix_hidden->weight->data[0], v[4 + 8]);
    EXPECT_EQ(m->aux_hidden->weight->rows, 20);
    EXPECT_EQ(m->aux_output->weight->cols, 20);
    // The last value of the 93 is the bypass bias.
    EXPECT_EQ(m->input_bypass->bias->data[0], v[92]);
    /* Spare values are ignored. */
    std::vector<float> longer = v;
    // A 94th value still loads, and the bypass bias keeps the value it had in the 93-value file.
    longer.push_back(123.0f);
    FPtr m2 = read_f(longer);
    ASSERT_TRUE(m2);
    EXPECT_EQ(m2->input_bypass->bias->data[0], v[92]);
}

TEST(NnetModelF, BadHeadersAndShortFilesGiveNoModel)
{
    // A vector that loads, used as the base for the truncated cases. Six inputs are refused here,
    // while 7, 8 and 9 load in other tests.
    std::vector<float> good = f_file(7, 2, 3, 2, 0.0f, 0.0f);
    struct Case {
        const char* what;
        std::vector<float> v;
    } cases[] = {
        {"one value short", std::vector<float>(good.begin(), good.end() - 1)},
        {"header only", std::vector<float>(good.begin(), good.begin() + 4)},
        {"three values", {7, 1, 1}},
        {"no values", {}},
        {"six inputs", f_file(6, 1, 1, 1, 0, 0)},
        {"inputs -0.5", {-0.5f, 1, 1, 1}},
        {"negative mixture", {7, -1, 1, 1}},
        {"negative width", {7, 1, 1, -3}},
        {"huge width", {7, 1, 1e9f, 1}},
        {"NaN size", {7, NAN, 1, 1}},
        {"infinite size", {INFINITY, 1, 1, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nnet_read_f(c.v.data(), (int64_t)c.v.size()), nullptr) << c.what;
    EXPECT_EQ(nnet_read_f(NULL, 100), nullptr);
    // The header constructor refuses the same sizes directly: six inputs, or a mixture count of 0.
    EXPECT_EQ(nnet_new_from_header(6, 1, 1, 1, 1), nullptr);
    EXPECT_EQ(nnet_new_from_header(7, 0, 1, 1, 1), nullptr);
    /* 7.9 inputs truncate to 7. */
    good[0] = 7.9f;
    FPtr m = read_f(good);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->n_in, 7);
}

TEST(NnetModelF, ZeroModelGivesCentreAndScale)
{
    const float offsets[4] = {-0.3f, 0.0f, 0.2f, 0.9f};
    for (int K : {1, 2, 3, 4, 5, 8}) {
        // With all weights and biases zero the input does not matter. Each mixture logit is 0 and
        // each log sigma is 0, so the weights are 1/K, the sigmas 1 and the means 0. There are K
        // rows for each of the 4 offset columns.
        FPtr m = read_f(f_file(9, K, 4, 3, 0.0f, 0.0f));
        ASSERT_TRUE(m);
        struct Q {
            float fl, fr;
        } qs[] = {{440, 440}, {200, 500}, {0, 200}, {300, 0}, {1000, 100}};
        for (const Q& q : qs) {
            float centre, scale;
            // The same call that builds the input also reports the centre and scale that
            // nnet_predict_f applies afterwards.
            FloatMatrix* x = nnet_predict_f_input(m.get(), q.fl, q.fr, 0.5f, 0.5f, 1.0f, offsets, 4,
                                                  &centre, &scale);
            ASSERT_TRUE(x);
            NnetOutputsF* o = nnet_forward_f(m.get(), x);
            ASSERT_TRUE(o);
            for (int i = 0; i < K * 4; i++) {
                EXPECT_EQ(o->mix_weights->data[i], 1.0f / (float)K);
                EXPECT_EQ(o->sigmas->data[i], 1.0f);
                EXPECT_EQ(o->means->data[i], 0.0f);
            }
            nnet_free_outputs_f(o);
            fmat_free(x);
            // With A = 0 and B = sum of w*(0 + 1) = 1, the mean is scale*0 + centre and the
            // deviation is sqrt(1)*scale. The aux head gives exp(0) = 1, and fixed is always 5
            // here.
            PredPtr p(nnet_predict_f(m.get(), q.fl, q.fr, 0.5f, 0.5f, 1.0f, offsets, 4));
            ASSERT_TRUE(p);
            for (int j = 0; j < 4; j++) {
                EXPECT_EQ(p->mean[j], centre) << K;
                EXPECT_EQ(p->deviation[j], scale) << K << " " << q.fl << " " << q.fr;
                EXPECT_EQ(p->fixed[j], 5.0f);
                EXPECT_EQ(p->aux[j], 1.0f);
            }
        }
    }
    // Equal frequencies give a zero jump, so the scale is 1 and the centre is ln 440, computed
    // through fast_log2.
    FPtr m = read_f(f_file(7, 1, 1, 1, 0.0f, 0.0f));
    PredPtr p(nnet_predict_f(m.get(), 440.0f, 440.0f, 1.0f, 1.0f, 0.0f, offsets, 4));
    for (int j = 0; j < 4; j++) {
        EXPECT_EQ(p->mean[j], 6.0866914f);
        EXPECT_EQ(p->deviation[j], 1.0f);
    }
    /* Both frequencies missing: ln of 0. */
    p.reset(nnet_predict_f(m.get(), 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, offsets, 1));
    // The log of zero comes out finite, not minus infinity.
    EXPECT_EQ(p->mean[0], -88.029694f);
}

TEST(NnetModelF, InputColumns)
{
    // An 8-input model, so each input column has 8 rows. Element (row r, column j) sits at j*8 +
    // r, as d[8+3] and d[16+3] below show.
    FPtr m = read_f(f_file(8, 1, 1, 1, 0.0f, 0.0f));
    ASSERT_TRUE(m);
    auto input = [&](float fl, float fr, float dl, float dr, float voiced,
                     std::vector<float> offs, float* centre, float* scale) {
        FloatMatrix* x = nnet_predict_f_input(m.get(), fl, fr, dl, dr, voiced, offs.data(),
                                              (int32_t)offs.size(), centre, scale);
        std::vector<float> out(x->data, x->data + x->rows * x->cols);
        fmat_free(x);
        return out;
    };
    float c1, s1, c2, s2;
    /* A missing left side takes the right side's log frequency. */
    std::vector<float> a = input(0.0f, 200.0f, 1, 1, 0.5f, {0.0f}, &c1, &s1);
    std::vector<float> b = input(200.0f, 200.0f, 1, 1, 0.5f, {0.0f}, &c2, &s2);
    EXPECT_EQ(c1, c2);
    EXPECT_EQ(c1, fast_log2(200.0f) * 0.6931472f);
    // Rows: step, left duration, right duration, clamped offset, then a flag for a missing left
    // side (row 4) and one for a missing right side (row 5), voicing 0.5 and 0.
    const float expect_a[8] = {0.0f, 1, 1, 0, 1, 0, 0.5f, 0};
    for (int r = 0; r < 8; r++) EXPECT_EQ(a[r], expect_a[r]) << r;
    EXPECT_EQ(b[4], 0.0f);
    std::vector<float> c = input(300.0f, 0.0f, 1, 1, 0.5f, {0.0f}, &c2, &s2);
    EXPECT_EQ(c[4], 0.0f);
    EXPECT_EQ(c[5], 1.0f);
    EXPECT_EQ(c2, fast_log2(300.0f) * 0.6931472f);

    /* Jumps above 0.4 in log frequency become 0.4 and a scale. */
    struct J {
        float ratio, step, scale;
    } jumps[] = {{expf(0.8f), 0.4f, 2.0f}, {expf(-1.2f), -0.4f, 3.0f}, {expf(-0.3f), NAN, 1.0f}};
    for (const J& j : jumps) {
        std::vector<float> x = input(100.0f, 100.0f * j.ratio, 1, 1, 0, {0.0f}, &c1, &s1);
        if (std::isnan(j.step)) {
            EXPECT_NEAR(x[0], -0.3f, 2e-3f);
            EXPECT_EQ(s1, 1.0f);
        } else {
            EXPECT_EQ(x[0], j.step);
            EXPECT_NEAR(s1, j.scale, 2e-3f);
        }
    }

    /* Durations at most 1 and at least a fifth of the other; offsets clamped. */
    std::vector<float> d = input(100, 100, 3.0f, 0.1f, 0, {0.05f, 0.3f, -3.0f}, &c1, &s1);
    EXPECT_EQ(d[1], 1.0f);
    EXPECT_EQ(d[2], 0.2f);
    EXPECT_EQ(d[3], 0.05f);
    EXPECT_EQ(d[8 + 3], 0.2f);
    EXPECT_EQ(d[16 + 3], -0.7f);
    // With both durations 1 only the ±0.7 bound acts: 0.9 becomes 0.7 and -2 becomes -0.7, written
    // as the float nearest 0.7.
    std::vector<float> e = input(100, 100, 1.0f, 1.0f, 0, {0.9f, -2.0f}, &c1, &s1);
    EXPECT_EQ(e[3], 0.69999999f);
    EXPECT_EQ(e[8 + 3], -0.69999999f);
    // An offset above the right duration is cut to that duration, 0.2.
    std::vector<float> f = input(100, 100, 1.0f, 0.2f, 0, {0.3f}, &c1, &s1);
    EXPECT_EQ(f[3], 0.2f);
}

TEST(NnetModelF, NoPointsGivesEmptyArrays)
{
    FPtr m = read_f(f_file(7, 2, 2, 2, 0.1f, 0.1f));
    // Zero offsets with a null array still give a prediction object, with n = 0, rather than null.
    PredPtr p(nnet_predict_f(m.get(), 100, 200, 1, 1, 1, NULL, 0));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->n, 0);
    /* The forward pass rejects a matrix of the wrong height. */
    FloatMatrix* x = fmat_new(8, 3);
    EXPECT_EQ(nnet_forward_f(m.get(), x), nullptr);
    fmat_free(x);
}

TEST(NnetModelF, LargeMixtureInputsStayFinite)
{
    /* Mixture logits of 1000: the softmax has no max subtraction, but the
     * bounded power keeps the weights finite. */
    for (float b1 : {0.0f, 1000.0f}) {
        std::vector<float> v = f_file(7, 2, 1, 1, 0.0f, 0.0f);
        /* mix_output bias: after input_layer (7+1), bypass comes last;
         * offsets: 4 + 8 (layer 1) + 2 (layer 2) + 2 (layer 3 weight). */
        v[4 + 8 + 2 + 2] = 1000.0f;
        // With K = 2 and H2 = 1, the mix_output weights are indices 14 and 15 and its biases 16
        // and 17. Since the weights are zero, the logits are exactly 1000 and b1. For b1 = 0 the
        // first weight is 1 and the second is effectively e^-1000, below 1e-30.
        v[4 + 8 + 2 + 2 + 1] = b1;
        FPtr m = read_f(v);
        ASSERT_TRUE(m);
        float offs[2] = {0.0f, 0.1f};
        // The input contents are irrelevant here because every weight is zero; only the biases
        // reach the outputs.
        FloatMatrix* x = fmat_new(7, 2);
        NnetOutputsF* o = nnet_forward_f(m.get(), x);
        ASSERT_TRUE(o);
        // K = 2 rows times 2 columns of the 7x2 input.
        for (int i = 0; i < 4; i++) {
            EXPECT_TRUE(std::isfinite(o->mix_weights->data[i]));
            EXPECT_GE(o->mix_weights->data[i], 0.0f);
            EXPECT_LE(o->mix_weights->data[i], 1.0f);
        }
        if (b1 == 0.0f) {
            EXPECT_EQ(o->mix_weights->data[0], 1.0f);
            EXPECT_LT(o->mix_weights->data[1], 1e-30f);
        }
        nnet_free_outputs_f(o);
        fmat_free(x);
        PredPtr p(nnet_predict_f(m.get(), 100, 150, 1, 1, 1, offs, 2));
        for (int j = 0; j < 2; j++) {
            EXPECT_TRUE(std::isfinite(p->mean[j]));
            EXPECT_TRUE(std::isfinite(p->deviation[j]));
        }
    }
}

TEST(NnetModelF, TinyModelByHand)
{
    /* n_in 7, one mixture component, one unit per hidden layer:
     * h = tanh(w1 . x + b1) + (wb . x + bb), then each head by hand. */
    std::vector<float> v = f_file(7, 1, 1, 1, 0.0f, 0.0f);
    // Past the 4-value header; p then walks block by block in file order.
    float* p = v.data() + 4;
    p[0] = 0.5f;               /* input_layer weight from the step row */
    p[7] = 0.1f;               /* input_layer bias */
    p += 8;
    p[0] = 0.7f; p[1] = -0.2f; /* mix_hidden */
    p += 2;
    p[0] = 0.3f; p[1] = 0.0f;  /* mix_output */
    p += 2;
    p[0] = -1.2f; p[1] = 0.4f; /* sigma_hidden */
    p += 2;
    p[0] = 0.9f; p[1] = -0.5f; /* sigma_output */
    p += 2;
    p[0] = 1.5f; p[1] = 0.05f; /* mean_hidden */
    p += 2;
    p[0] = 0.25f; p[1] = 0.1f; /* mean_output */
    p += 2;
    for (int i = 0; i < 20; i++) p[i] = 0.05f * (float)(i - 10); /* aux_hidden weight */
    p += 20;
    for (int i = 0; i < 20; i++) p[i] = 0.01f * (float)i;        /* aux_hidden bias */
    p += 20;
    for (int i = 0; i < 20; i++) p[i] = (i % 2) ? 0.2f : -0.1f;  /* aux_output weight */
    p += 20;
    p[0] = 0.3f;               /* aux_output bias */
    p += 1;
    p[3] = 2.0f;               /* input_bypass weight from the offset row */
    p[7] = -0.05f;             /* input_bypass bias */
    FPtr m = read_f(v);
    ASSERT_TRUE(m);
    float offs[1] = {0.15f};
    PredPtr pr(nnet_predict_f(m.get(), 200.0f, 250.0f, 0.5f, 0.6f, 1.0f, offs, 1));
    ASSERT_TRUE(pr);

    // The expectation repeats the library's arithmetic with the same fast_* calls, so EXPECT_EQ
    // can compare exactly. ln(250/200) ≈ 0.223 is below 0.4, so the scale is 1.
    float L_l = fast_log2(200.0f) * 0.6931472f, L_r = fast_log2(250.0f) * 0.6931472f;
    float step = L_r - L_l, centre = (L_r + L_l) * 0.5f;
    // The offset 0.15 lies under the right duration 0.6, so the bypass sees it unclamped on row 3.
    float h = fast_tanh(0.5f * step + 0.1f) + (2.0f * 0.15f + -0.05f);
    float w = fast_exp(0.3f * fast_tanh(0.7f * h + -0.2f) + 0.0f);
    // With one mixture component the softmax is w/w = 1.
    w = w / w;
    // 0.9*tanh(...) - 0.5 stays in [-1.4, 0.4], so the log-sigma clip in the reference code, [-10,
    // 2.303], never acts.
    float sg = 0.9f * fast_tanh(-1.2f * h + 0.4f) + -0.5f;
    sg = fast_exp(sg);
    float mu = 0.25f * fast_tanh(1.5f * h + 0.05f) + 0.1f;
    float a = 0.0f;
    for (int i = 0; i < 20; i++) {
        float g = fast_tanh(0.05f * (float)(i - 10) * h + 0.01f * (float)i);
        a = a + ((i % 2) ? 0.2f : -0.1f) * g;
    }
    a = fast_exp(a + 0.3f);
    // The first two mixture moments. The mean is scale*A + centre and the deviation is sqrt(B -
    // A²)*scale.
    float A = w * mu, B = w * (mu * mu + sg * sg);
    EXPECT_EQ(pr->mean[0], 1.0f * A + centre);
    EXPECT_EQ(pr->deviation[0], sqrtf(B - A * A) * 1.0f);
    EXPECT_EQ(pr->aux[0], a);
    EXPECT_EQ(pr->fixed[0], 5.0f);
}

TEST(NnetModelF, AgreesWithNumpyOnARandomModel)
{
    const int I = 9, K = 3, H1 = 6, H2 = 4, n = 5;
    // Seed 17 gives random weights, so every layer and head contributes.
    std::vector<float> v = f_file(I, K, H1, H2, 0, 0, 17);
    FPtr m = read_f(v);
    ASSERT_TRUE(m);
    const float offs[n] = {-0.9f, -0.1f, 0.0f, 0.25f, 0.8f};
    PredPtr p(nnet_predict_f(m.get(), 180.0f, 310.0f, 0.4f, 0.7f, 1.0f, offs, n));
    ASSERT_TRUE(p);
    // The reference reads each weight block as c columns of r values (reshape then transpose),
    // applies the same jump and offset clamps, and clips log sigma. Means and deviations are
    // compared to 2e-3 absolute, and aux relative to its size because it is an exponential.
    const char* code = R"(
v = inputs[0]; offs = inputs[1]
I, K, H1, H2 = [int(t) for t in v[:4]]
shapes = [(H1, I), (H2, H1), (K, H2), (H2, H1), (K, H2), (H2, H1), (K, H2), (20, H1), (1, 20), (H1, I)]
L = []
pos = 4
for r, c in shapes:
    W = v[pos:pos + r * c].reshape((c, r)).T
    pos += r * c
    L.append((W, v[pos:pos + r][:, None]))
    pos += r
fl, fr, dl, dr, voiced = 180.0, 310.0, 0.4, 0.7, 1.0
Ll, Lr = np.log(fl), np.log(fr)
diff = Lr - Ll; centre = (Lr + Ll) / 2
scale, step = (abs(diff / 0.4), 0.4 * np.sign(diff)) if abs(diff) > 0.4 else (1.0, diff)
x = np.zeros((I, len(offs)))
x[0] = step; x[1] = dl; x[2] = dr
x[3] = np.clip(np.minimum(np.maximum(np.minimum(offs, dr), -dl), 0.7), -0.7, 0.7)
x[6] = voiced
ap = lambda l, z: l[0] @ z + l[1]
h = np.tanh(ap(L[0], x)) + ap(L[9], x)
z = np.exp(ap(L[2], np.tanh(ap(L[1], h)))); w = z / z.sum(axis=0)
s = np.exp(np.clip(ap(L[4], np.tanh(ap(L[3], h))), -10, 2.303))
mu = ap(L[6], np.tanh(ap(L[5], h)))
aux = np.exp(ap(L[8], np.tanh(ap(L[7], h))))[0]
A = (w * mu).sum(axis=0); B = (w * (mu * mu + s * s)).sum(axis=0)
outputs = [scale * A + centre, np.sqrt(B - A * A) * scale, aux]
)";
    std::vector<PyArray> ref =
        pyref_run(code, {pyref_from_floats(v.data(), (int)v.size()), pyref_from_floats(offs, n)});
    ASSERT_EQ(ref.size(), 3u);
    for (int j = 0; j < n; j++) {
        EXPECT_NEAR(p->mean[j], ref[0][j], 2e-3) << j;
        EXPECT_NEAR(p->deviation[j], ref[1][j], 2e-3) << j;
        EXPECT_NEAR(p->aux[j], ref[2][j], 2e-3 * ref[2][j]) << j;
    }
}

TEST(NnetModelF, ValuesFromBytesAndFiles)
{
    unsigned char bytes[10] = {0, 0, 0x80, 0x3F, 0, 0, 0, 0xC0, 0xAA, 0xBB};
    int64_t count = -1;
    // Ten bytes hold two whole floats. The two bytes left over are dropped, so count is 2.
    float* v = nnet_values_from_bytes(bytes, 10, &count);
    ASSERT_TRUE(v);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(v[0], 1.0f);
    EXPECT_EQ(v[1], -2.0f);
    free(v);
    // A negative length is refused, and so are a path that does not exist and a directory.
    EXPECT_EQ(nnet_values_from_bytes(bytes, -1, &count), nullptr);
    EXPECT_EQ(nnet_values_from_file("/nonexistent/model.bin", &count), nullptr);
    EXPECT_EQ(nnet_values_from_file("/tmp", &count), nullptr);
}

} // namespace test_nnet_f_cpp
