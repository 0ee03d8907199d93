/*
 * nnet.cpp: dense layers and the network models F, U and J.
 */
#include "frontend/nnet.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "dsp/fastmath.h"
#include "dsp/matrix.h"
#include "model/binio.h"

/* ---- layers ---- */

DenseLayer* nnet_layer_new(int32_t outputs, int32_t inputs)
{
    // calloc leaves both matrix pointers NULL, so when either allocation fails nnet_layer_free can
    // release whichever matrix did get made.
    DenseLayer* l = (DenseLayer*)calloc(1, sizeof(DenseLayer));
    if (!l) return NULL;
    l->weight = fmat_new(outputs, inputs);
    l->bias = fmat_new(outputs, 1);
    if (!l->weight || !l->bias) {
        nnet_layer_free(l);
        return NULL;
    }
    return l;
}

void nnet_layer_free(DenseLayer* layer)
{
    if (!layer) return;
    fmat_free(layer->weight);
    fmat_free(layer->bias);
    free(layer);
}

// Matrices are stored column by column: element (r, c) sits at data[c * R + r]. A bias of the same
// shape is added element by element. An R x 1 bias adds b[r] to row r of every column, and a 1 x C
// bias adds b[c] to every row of column c. Any other shape leaves y unchanged without reporting
// it. For example, y of 3 x 2 with b of 3 x 1 adds b[0], b[1] and b[2] down each of the two
// columns.
void nnet_add_bias(FloatMatrix* y, const FloatMatrix* b)
{
    const int32_t R = y->rows, C = y->cols;
    if (b->rows == R && b->cols == C) {
        for (int64_t i = 0; i < (int64_t)R * C; i++) y->data[i] = y->data[i] + b->data[i];
    } else if (b->rows == R && b->cols == 1) {
        for (int32_t c = 0; c < C; c++)
            for (int32_t r = 0; r < R; r++)
                y->data[(int64_t)c * R + r] = y->data[(int64_t)c * R + r] + b->data[r];
    } else if (b->cols == C && b->rows == 1) {
        for (int32_t c = 0; c < C; c++)
            for (int32_t r = 0; r < R; r++)
                y->data[(int64_t)c * R + r] = y->data[(int64_t)c * R + r] + b->data[c];
    }
}

// Returns a new matrix W·x plus the bias, with one output column per input column. The caller owns
// the result. It is NULL when W's column count differs from x's row count, or when allocation
// fails.
FloatMatrix* nnet_layer_apply(const DenseLayer* layer, const FloatMatrix* x)
{
    const FloatMatrix* w = layer->weight;
    if (w->cols != x->rows) return NULL;
    FloatMatrix* y = fmat_new(w->rows, x->cols);
    if (!y) return NULL;
    dsp_matmul(w->data, x->data, y->data, w->rows, w->cols, x->cols);
    nnet_add_bias(y, layer->bias);
    return y;
}

static void nnet_tanh_inplace(FloatMatrix* m)
{
    // The element count is taken in 64 bits so that rows times cols cannot overflow int32.
    int64_t n = (int64_t)m->rows * m->cols;
    for (int64_t i = 0; i < n; i++) m->data[i] = fast_tanh(m->data[i]);
}

static void nnet_exp_inplace(FloatMatrix* m)
{
    // Same as the tanh pass above, but each element is replaced by fast_exp of itself.
    int64_t n = (int64_t)m->rows * m->cols;
    for (int64_t i = 0; i < n; i++) m->data[i] = fast_exp(m->data[i]);
}

/* tanh(layer(x)), NULL on failure. */
static FloatMatrix* nnet_apply_tanh(const DenseLayer* layer, const FloatMatrix* x)
{
    FloatMatrix* y = nnet_layer_apply(layer, x);
    if (y) nnet_tanh_inplace(y);
    return y;
}

/* Copies the weight block, then the bias block; returns the next value. */
static const float* nnet_fill_layer(DenseLayer* l, const float* src)
{
    // There is no bounds check on src. The caller must already have compared the value count with
    // the model's *_value_count, or these copies read past the values.
    size_t nw = (size_t)l->weight->rows * (size_t)l->weight->cols;
    memcpy(l->weight->data, src, nw * sizeof(float));
    src += nw;
    size_t nb = (size_t)l->bias->rows * (size_t)l->bias->cols;
    memcpy(l->bias->data, src, nb * sizeof(float));
    return src + nb;
}

/* A header value truncated toward zero; false when it is not a number, is
 * negative or exceeds NNET_MAX_SIZE. */
static bool nnet_header_size(float v, int32_t* out)
{
    // Written as a negated range test so that a NaN fails both comparisons and is rejected.
    // Anything inside (-1, NNET_MAX_SIZE + 1) truncates to 0 .. NNET_MAX_SIZE: 3.9 gives 3, and
    // -0.5 gives 0.
    if (!(v > -1.0f && v < (float)NNET_MAX_SIZE + 1.0f)) return false;
    *out = (int32_t)v;
    return true;
}

static bool nnet_size_ok(int32_t s) { return s >= 0 && s <= NNET_MAX_SIZE; }

/* ---- model F ---- */

#define NNET_F_LAYERS(m)                                                                      \
    { &(m)->input_layer, &(m)->mix_hidden, &(m)->mix_output, &(m)->sigma_hidden,              \
      &(m)->sigma_output, &(m)->mean_hidden, &(m)->mean_output, &(m)->aux_hidden,            \
      &(m)->aux_output, &(m)->input_bypass }

// Builds the ten layers of model F in the order of NNET_F_LAYERS. That same order is the order of
// the weight blocks that nnet_load_f copies.
NnetModelF* nnet_new_from_header(int32_t n_in, int32_t n_dim, int32_t n_hidden1,
                                 int32_t n_hidden2, int32_t n_mix)
{
    /* The prediction writes seven input rows. */
    if (n_in < 7 || !nnet_size_ok(n_in) || n_dim < 1 || !nnet_size_ok(n_dim) ||
        !nnet_size_ok(n_hidden1) || !nnet_size_ok(n_hidden2) || !nnet_size_ok(n_mix))
        return NULL;
    // The product is formed in 64 bits and capped, so the (int32_t) casts in the shape table below
    // are exact.
    int64_t mixdim = (int64_t)n_mix * n_dim;
    if (mixdim > NNET_MAX_SIZE) return NULL;
    NnetModelF* m = (NnetModelF*)calloc(1, sizeof(NnetModelF));
    if (!m) return NULL;
    m->n_in = n_in;
    m->n_dim = n_dim;
    m->n_hidden1 = n_hidden1;
    m->n_hidden2 = n_hidden2;
    m->n_mix = n_mix;
    // Mixture-weight output has n_mix rows, while the sigma and mean outputs have n_mix * n_dim
    // rows. The aux branch has a fixed 20-unit hidden layer and one output row. The bypass has the
    // input layer's shape, so the two results add element by element.
    const int32_t shapes[10][2] = {
        {n_hidden1, n_in},      {n_hidden2, n_hidden1}, {n_mix, n_hidden2},
        {n_hidden2, n_hidden1}, {(int32_t)mixdim, n_hidden2}, {n_hidden2, n_hidden1},
        {(int32_t)mixdim, n_hidden2}, {20, n_hidden1}, {1, 20},
        {n_hidden1, n_in},
    };
    DenseLayer** layers[10] = NNET_F_LAYERS(m);
    // calloc zeroed every layer pointer, so on a failure nnet_free_f meets only built layers or
    // NULL ones, and nnet_layer_free returns on NULL.
    for (int i = 0; i < 10; i++) {
        *layers[i] = nnet_layer_new(shapes[i][0], shapes[i][1]);
        if (!*layers[i]) {
            nnet_free_f(m);
            return NULL;
        }
    }
    return m;
}

int64_t nnet_f_value_count(int32_t n_in, int32_t n_mix, int32_t n_hidden1, int32_t n_hidden2)
{
    const int64_t I = n_in, K = n_mix, H1 = n_hidden1, H2 = n_hidden2;
    // Four header values, then each layer's weights plus bias: input and bypass give 2·H1(I+1),
    // and the three H1→H2 hidden layers give 3·H2(H1+1). The three H2→K outputs give 3·K(H2+1),
    // which assumes n_dim is 1. The aux layers give 20(H1+1) + 21. Example: I=7, K=2, H1=3, H2=2
    // gives 4+48+24+18+80+21 = 195.
    return 4 + 2 * H1 * (I + 1) + 3 * H2 * (H1 + 1) + 3 * K * (H2 + 1) + 20 * (H1 + 1) + 21;
}

void nnet_load_f(NnetModelF* model, const float* blocks)
{
    // Each layer takes its weight block, then its bias block, in the order of NNET_F_LAYERS. The
    // next layer continues where the previous one stopped.
    DenseLayer** layers[10] = NNET_F_LAYERS(model);
    for (int i = 0; i < 10; i++) blocks = nnet_fill_layer(*layers[i], blocks);
}

NnetModelF* nnet_read_f(const float* values, int64_t count)
{
    if (!values || count < 4) return NULL;
    /* Header order: n_in, n_mix, n_hidden1, n_hidden2. */
    int32_t n_in, n_mix, h1, h2;
    if (!nnet_header_size(values[0], &n_in) || !nnet_header_size(values[1], &n_mix) ||
        !nnet_header_size(values[2], &h1) || !nnet_header_size(values[3], &h2))
        return NULL;
    // n_in must be at least 7 because the prediction input writes seven rows. The count check
    // comes before any allocation, so nnet_load_f cannot read past values.
    if (n_in < 7 || nnet_f_value_count(n_in, n_mix, h1, h2) > count) return NULL;
    // n_dim is fixed at 1 here, which matches the 3·K(H2+1) term of nnet_f_value_count.
    NnetModelF* m = nnet_new_from_header(n_in, 1, h1, h2, n_mix);
    if (m) nnet_load_f(m, values + 4);
    return m;
}

void nnet_free_f(NnetModelF* model)
{
    if (!model) return;
    DenseLayer** layers[10] = NNET_F_LAYERS(model);
    // Every layer pointer is handed to nnet_layer_free, which returns on NULL, so a partly built
    // model frees cleanly.
    for (int i = 0; i < 10; i++) nnet_layer_free(*layers[i]);
    free(model);
}

void nnet_free_outputs_f(NnetOutputsF* o)
{
    if (!o) return;
    fmat_free(o->means);
    fmat_free(o->sigmas);
    fmat_free(o->mix_weights);
    fmat_free(o->aux);
    fmat_free(o->fixed);
    free(o);
}

NnetOutputsF* nnet_forward_f(const NnetModelF* model, const FloatMatrix* x)
{
    // x holds one column per position, with n_in rows. Every output has one column per input
    // column.
    if (x->rows != model->n_in) return NULL;
    NnetOutputsF* o = (NnetOutputsF*)calloc(1, sizeof(NnetOutputsF));
    if (!o) return NULL;
    const int32_t n = x->cols;

    /* Shared hidden layer: tanh(input layer) plus the linear bypass. */
    FloatMatrix* h = nnet_apply_tanh(model->input_layer, x);
    // The bypass has no tanh. Its linear output is added element by element to the tanh of the
    // input layer below.
    FloatMatrix* b = nnet_layer_apply(model->input_bypass, x);
    if (!h || !b) {
        fmat_free(h);
        fmat_free(b);
        free(o);
        return NULL;
    }
    nnet_add_bias(h, b);
    fmat_free(b);

    /* Mixture weights: column softmax without subtracting the maximum; the
     * bounded fast_pow2 keeps every term finite. */
    FloatMatrix* g = nnet_apply_tanh(model->mix_hidden, h);
    // A failure in any branch leaves that output NULL and the later branches still run. The single
    // check near the end frees everything at once.
    o->mix_weights = g ? nnet_layer_apply(model->mix_output, g) : NULL;
    fmat_free(g);
    if (o->mix_weights) {
        FloatMatrix* z = o->mix_weights;
        // Softmax over each column's n_mix entries; column c starts at data + c * rows. If the
        // exponentials are 1 and 3, the weights become 0.25 and 0.75.
        for (int32_t c = 0; c < z->cols; c++) {
            float* col = z->data + (int64_t)c * z->rows;
            float s = 0.0f;
            for (int32_t k = 0; k < z->rows; k++) {
                col[k] = fast_exp(col[k]);
                s = s + col[k];
            }
            for (int32_t k = 0; k < z->rows; k++) col[k] = col[k] / s;
        }
    }

    /* Standard deviations: clamp to [-10, 2.303], then exp. */
    g = nnet_apply_tanh(model->sigma_hidden, h);
    // Each raw value is limited to the range -10 .. 2.303 before exp, so the sigmas stay between
    // about exp(-10) and exp(2.303).
    o->sigmas = g ? nnet_layer_apply(model->sigma_output, g) : NULL;
    fmat_free(g);
    if (o->sigmas) {
        FloatMatrix* z = o->sigmas;
        int64_t cnt = (int64_t)z->rows * z->cols;
        for (int64_t i = 0; i < cnt; i++) {
            float v = z->data[i];
            if (!((double)v < 2.303)) v = 2.303f; /* a NaN counts as not below */
            v = (v > -10.0f) ? v : -10.0f;
            z->data[i] = fast_exp(v);
        }
    }

    g = nnet_apply_tanh(model->mean_hidden, h);
    // The means are the linear output of their layer, with no activation.
    o->means = g ? nnet_layer_apply(model->mean_output, g) : NULL;
    fmat_free(g);

    g = nnet_apply_tanh(model->aux_hidden, h);
    o->aux = g ? nnet_layer_apply(model->aux_output, g) : NULL;
    fmat_free(g);
    // The aux output is passed through exp, so each column's single aux value is positive.
    if (o->aux) nnet_exp_inplace(o->aux);

    fmat_free(h);
    // The fixed row is a constant 5.0 for every column and does not come from the network.
    o->fixed = fmat_new(1, n);
    if (o->fixed)
        for (int32_t c = 0; c < n; c++) o->fixed->data[c] = 5.0f;
    // One check covers all five outputs. nnet_free_outputs_f frees whichever of them were made.
    if (!o->means || !o->sigmas || !o->mix_weights || !o->aux || !o->fixed) {
        nnet_free_outputs_f(o);
        return NULL;
    }
    return o;
}

void nnet_free_prediction_f(NnetPredictionF* p)
{
    if (!p) return;
    free(p->mean);
    free(p->deviation);
    free(p->fixed);
    free(p->aux);
    free(p);
}

// Natural log from the fast base-2 log, multiplied by ln 2.
static float nnet_ln(float x) { return fast_log2(x) * 0.6931472f; }

FloatMatrix* nnet_predict_f_input(const NnetModelF* model, float freq_l, float freq_r,
                                  float dur_l, float dur_r, float voiced, const float* offsets,
                                  int32_t n, float* centre_out, float* scale_out)
{
    // Builds the n_in x n input, one column per offset. It also reports the centre and scale that
    // nnet_predict_f uses to map the network's output back to log frequency.
    if (n < 0 || (n > 0 && !offsets) || model->n_in < 7) return NULL;
    FloatMatrix* x = fmat_new(model->n_in, n);
    if (!x) return NULL;

    /* Log frequencies; a missing side takes the other side's. */
    float L_l, L_r, left_missing = 0.0f, right_missing = 0.0f;
    // A frequency of exactly 0 marks that side as missing. Its log is copied from the other side
    // and the matching flag row is set to 1.
    if (freq_l == 0.0f) {
        L_l = L_r = nnet_ln(freq_r);
        left_missing = 1.0f;
    } else if (freq_r == 0.0f) {
        L_l = L_r = nnet_ln(freq_l);
        right_missing = 1.0f;
    } else {
        L_l = nnet_ln(freq_l);
        L_r = nnet_ln(freq_r);
    }
    // Example: freq_l 100 and freq_r 200 give logs of about 4.605 and 5.298. That makes diff about
    // 0.693 and centre about 4.952.
    float diff = L_r - L_l;
    float centre = (L_r + L_l) * 0.5f;

    /* A jump of more than 0.4 is shown to the network as 0.4 and its result
     * stretched by scale. */
    float scale = 1.0f, step = diff;
    // For the example above, diff 0.693 exceeds 0.4, so step becomes 0.4 and scale becomes about
    // 1.733.
    if (fabs((double)diff) > 0.4) {
        scale = (float)fabs((double)diff / 0.4);
        step = diff > 0.0f ? 0.4f : -0.4f;
    }

    /* Each duration at most 1 and at least a fifth of the other. */
    float dr = dur_r < 1.0f ? dur_r : 1.0f;
    // The order matters: dl is raised using the already capped dr, then dr is raised using the new
    // dl. With dur_l 0.1 and dur_r 2, dr becomes 1, dl becomes max(0.1, 0.2) = 0.2, and dr stays
    // max(1, 0.04) = 1.
    float dl = dur_l < 1.0f ? dur_l : 1.0f;
    dl = (float)fmax((double)dl, 0.2 * (double)dr);
    dr = (float)fmax((double)dr, 0.2 * (double)dl);

    for (int32_t j = 0; j < n; j++) {
        float* col = x->data + (int64_t)j * x->rows;
        // Each offset is clamped first to [-dl, dr], then to [-0.7, 0.7]. An offset of 0.9 with dr
        // 1 stays 0.9 after the first clamp and ends at 0.7.
        float c = offsets[j] < dr ? offsets[j] : dr;
        c = c > -dl ? c : -dl;
        c = (float)fmin((double)c, 0.7);
        c = (float)fmax((double)c, -0.7);
        // The seven input rows are: step, left duration, right duration, offset, left-missing
        // flag, right-missing flag, voiced.
        col[0] = step;
        col[1] = dl;
        col[2] = dr;
        col[3] = c;
        col[4] = left_missing;
        col[5] = right_missing;
        col[6] = voiced;
    }
    *centre_out = centre;
    *scale_out = scale;
    return x;
}

NnetPredictionF* nnet_predict_f(const NnetModelF* model, float freq_l, float freq_r, float dur_l,
                                float dur_r, float voiced, const float* offsets, int32_t n)
{
    float centre = 0.0f, scale = 1.0f;
    FloatMatrix* x = nnet_predict_f_input(model, freq_l, freq_r, dur_l, dur_r, voiced, offsets, n,
                                          &centre, &scale);
    if (!x) return NULL;
    NnetPredictionF* p = (NnetPredictionF*)calloc(1, sizeof(NnetPredictionF));
    // At least one element is requested, so n == 0 still gets non-NULL arrays and a valid empty
    // prediction.
    size_t cnt = n ? (size_t)n : 1;
    if (p) {
        p->n = n;
        p->mean = (float*)calloc(cnt, sizeof(float));
        p->deviation = (float*)calloc(cnt, sizeof(float));
        p->fixed = (float*)calloc(cnt, sizeof(float));
        p->aux = (float*)calloc(cnt, sizeof(float));
    }
    if (!p || !p->mean || !p->deviation || !p->fixed || !p->aux) {
        fmat_free(x);
        nnet_free_prediction_f(p);
        return NULL;
    }

    // x is freed straight after the forward pass, since only the outputs o are needed from here
    // on.
    NnetOutputsF* o = nnet_forward_f(model, x);
    fmat_free(x);
    if (!o) {
        nnet_free_prediction_f(p);
        return NULL;
    }
    const int32_t K = model->n_mix;
    // The sigmas are indexed with the means' row count because both come from layers with n_mix *
    // n_dim rows.
    const int32_t mr = o->means->rows, wr = o->mix_weights->rows;
    for (int32_t j = 0; j < n; j++) {
        const float* w = o->mix_weights->data + (int64_t)j * wr;
        const float* m = o->means->data + (int64_t)j * mr;
        const float* s = o->sigmas->data + (int64_t)j * mr;
        float A = 0.0f, B = 0.0f;
        // These are the moments of the mixture: A = Σ w·m and B = Σ w·(m² + s²), so the variance
        // is B − A². With w = [0.5, 0.5], m = [0, 0.2] and s = [0.1, 0.1]: A = 0.1, B = 0.03, and
        // the deviation is √0.02 ≈ 0.141.
        for (int32_t k = 0; k < K; k++) {
            A = A + w[k] * m[k];
            B = B + w[k] * (m[k] * m[k] + s[k] * s[k]);
        }
        // Undoes the input's normalization: the step was divided by scale and shifted by centre,
        // so the mean is stretched back by scale and re-centred.
        p->mean[j] = scale * A + centre;
        p->deviation[j] = sqrtf(B - A * A) * scale;
        p->fixed[j] = o->fixed->data[j];
        p->aux[j] = o->aux->data[j];
    }
    nnet_free_outputs_f(o);
    return p;
}

/* ---- model U ---- */

#define NNET_U_LAYERS(m)                                                                     \
    { &(m)->symbol_embedding, &(m)->centre_projection, &(m)->left_hidden1,                  \
      &(m)->left_hidden2, &(m)->left_output, &(m)->right_hidden1, &(m)->right_hidden2,     \
      &(m)->right_output, &(m)->compare_output }

// Parts are numbered 0 left, 1 right, 2 centre; any other k gives NULL. nnet_embedding_distance
// checks all three parts through this.
FloatMatrix* uemb_part(const UnitEmbedding* e, int k)
{
    switch (k) {
    case 0: return e->left_vec;
    case 1: return e->right_vec;
    case 2: return e->centre_vec;
    default: return NULL;
    }
}

NnetModelU* nnet_new_u(int32_t n_symbols, int32_t n_embed, int32_t n_out, int32_t n_hidden1,
                       int32_t n_hidden2, int32_t extra)
{
    // extra is neither checked nor used by the layers; it is only stored.
    if (!nnet_size_ok(n_symbols) || !nnet_size_ok(n_embed) || !nnet_size_ok(n_out) ||
        !nnet_size_ok(n_hidden1) || !nnet_size_ok(n_hidden2))
        return NULL;
    NnetModelU* m = (NnetModelU*)calloc(1, sizeof(NnetModelU));
    if (!m) return NULL;
    m->n_symbols = n_symbols;
    m->n_embed = n_embed;
    m->n_out = n_out;
    m->n_hidden1 = n_hidden1;
    m->n_hidden2 = n_hidden2;
    m->extra = extra;
    // symbol_embedding (E x S) and centre_projection (O x S) are lookup tables with one column per
    // symbol. Each branch's first hidden layer takes 2E inputs: the centre's embedding stacked on
    // the side's. compare_output maps O values to 3.
    const int32_t shapes[9][2] = {
        {n_embed, n_symbols}, {n_out, n_symbols},     {n_hidden1, 2 * n_embed},
        {n_hidden2, n_hidden1}, {n_out, n_hidden2},   {n_hidden1, 2 * n_embed},
        {n_hidden2, n_hidden1}, {n_out, n_hidden2},   {3, n_out},
    };
    DenseLayer** layers[9] = NNET_U_LAYERS(m);
    for (int i = 0; i < 9; i++) {
        *layers[i] = nnet_layer_new(shapes[i][0], shapes[i][1]);
        if (!*layers[i]) {
            nnet_free_u(m);
            return NULL;
        }
    }
    return m;
}

int64_t nnet_u_value_count(int32_t n_symbols, int32_t n_embed, int32_t n_out, int32_t n_hidden1,
                           int32_t n_hidden2)
{
    const int64_t S = n_symbols, E = n_embed, O = n_out, H1 = n_hidden1, H2 = n_hidden2;
    // Six header values plus each layer's weights and bias, in the order of NNET_U_LAYERS.
    // Example: S=4, E=2, O=3, H1=2, H2=2 gives 6+10+15+50+12 = 93.
    return 6 + E * (S + 1) + O * (S + 1) + 2 * (H1 * (2 * E + 1) + H2 * (H1 + 1) + O * (H2 + 1)) +
           3 * (O + 1);
}

void nnet_load_u(NnetModelU* model, const float* blocks)
{
    DenseLayer** layers[9] = NNET_U_LAYERS(model);
    for (int i = 0; i < 9; i++) blocks = nnet_fill_layer(*layers[i], blocks);
}

NnetModelU* nnet_read_u(const float* values, int64_t count)
{
    if (!values || count < 6) return NULL;
    int32_t h[6];
    // Only the first five header values are sizes. They are checked like model F's, so NaN,
    // negative and oversized values are rejected.
    for (int i = 0; i < 5; i++)
        if (!nnet_header_size(values[i], &h[i])) return NULL;
    /* The sixth value is kept but never used: any number will do. */
    float e = values[5];
    // The range test keeps the int32 cast defined. A NaN or an out-of-range value becomes 0.
    h[5] = (e > -2147483648.0f && e < 2147483648.0f) ? (int32_t)e : 0;
    // The size check is done before allocation, so nnet_load_u never reads past the values.
    if (nnet_u_value_count(h[0], h[1], h[2], h[3], h[4]) > count) return NULL;
    NnetModelU* m = nnet_new_u(h[0], h[1], h[2], h[3], h[4], h[5]);
    if (m) nnet_load_u(m, values + 6);
    return m;
}

void nnet_free_u(NnetModelU* model)
{
    if (!model) return;
    DenseLayer** layers[9] = NNET_U_LAYERS(model);
    for (int i = 0; i < 9; i++) nnet_layer_free(*layers[i]);
    free(model);
}

void nnet_free_embedding(UnitEmbedding* e)
{
    if (!e) return;
    fmat_free(e->left_vec);
    fmat_free(e->right_vec);
    fmat_free(e->centre_vec);
    free(e);
}

/* Column v of a lookup layer plus its bias, written to out. */
static void nnet_lookup(const DenseLayer* l, int32_t v, float* out)
{
    // Reads column v plus the bias, which gives the same result as the weights times a one-hot
    // vector at v. The caller must keep v below the column count; nnet_eval checks this.
    const int32_t R = l->weight->rows;
    const float* col = l->weight->data + (int64_t)v * R;
    for (int32_t j = 0; j < R; j++) out[j] = l->bias->data[j] + col[j];
}

/* One branch: output(tanh(hidden2(tanh(hidden1([E(c); E(side)]))))). */
static FloatMatrix* nnet_branch(const NnetModelU* m, int32_t c, int32_t side,
                                const DenseLayer* h1l, const DenseLayer* h2l,
                                const DenseLayer* outl)
{
    // Builds the stacked input [E(c); E(side)], with the centre symbol's embedding in the first
    // n_embed rows.
    FloatMatrix* a = fmat_new(2 * m->n_embed, 1);
    if (!a) return NULL;
    nnet_lookup(m->symbol_embedding, c, a->data);
    nnet_lookup(m->symbol_embedding, side, a->data + m->n_embed);
    FloatMatrix* h1 = nnet_apply_tanh(h1l, a);
    fmat_free(a);
    if (!h1) return NULL;
    FloatMatrix* h2 = nnet_apply_tanh(h2l, h1);
    fmat_free(h1);
    if (!h2) return NULL;
    FloatMatrix* y = nnet_layer_apply(outl, h2);
    fmat_free(h2);
    return y;
}

// triple holds (left, centre, right) symbol indices. All three must lie in [0, n_symbols), because
// they index lookup-table columns directly.
UnitEmbedding* nnet_eval(const NnetModelU* model, const int32_t triple[3])
{
    for (int k = 0; k < 3; k++)
        if (triple[k] < 0 || triple[k] >= model->n_symbols) return NULL;
    const int32_t l = triple[0], c = triple[1], r = triple[2];
    UnitEmbedding* e = (UnitEmbedding*)calloc(1, sizeof(UnitEmbedding));
    if (!e) return NULL;
    e->centre_vec = fmat_new(model->n_out, 1);
    // The centre vector is the projection column alone, with no hidden layers. The left and right
    // vectors each run a branch on the centre paired with that side.
    if (e->centre_vec) nnet_lookup(model->centre_projection, c, e->centre_vec->data);
    e->left_vec = nnet_branch(model, c, l, model->left_hidden1, model->left_hidden2,
                              model->left_output);
    e->right_vec = nnet_branch(model, c, r, model->right_hidden1, model->right_hidden2,
                               model->right_output);
    // A single check frees whichever of the three parts were made.
    if (!e->centre_vec || !e->left_vec || !e->right_vec) {
        nnet_free_embedding(e);
        return NULL;
    }
    return e;
}

// A NULL matrix, or one with fewer than n elements, fails.
static bool nnet_holds(const FloatMatrix* m, int64_t n)
{
    return m && (int64_t)m->rows * m->cols >= n;
}

FloatMatrix* nnet_embedding_distance(const NnetModelU* model, const UnitEmbedding* a,
                                     const UnitEmbedding* b)
{
    const int32_t n = model->n_out;
    if (!a || !b) return NULL;
    // All three parts of both embeddings must hold n_out values before any element is read.
    for (int k = 0; k < 3; k++)
        if (!nnet_holds(uemb_part(a, k), n) || !nnet_holds(uemb_part(b, k), n)) return NULL;
    FloatMatrix* d = fmat_new(n, 1);
    if (!d) return NULL;
    // Each component is the sum of the three squared part differences, capped at 5. Differences of
    // 1, 2 and 0 give exactly 5, and a left difference of 3 alone gives 9, capped to 5.
    for (int32_t j = 0; j < n; j++) {
        float d0 = a->left_vec->data[j] - b->left_vec->data[j];
        float d1 = a->right_vec->data[j] - b->right_vec->data[j];
        float d2 = a->centre_vec->data[j] - b->centre_vec->data[j];
        float s = (d0 * d0 + d1 * d1) + d2 * d2;
        d->data[j] = (float)fmin((double)s, 5.0); /* a NaN gives 5 */
    }
    // compare_output turns the n_out capped distances into 3 values, and exp then makes each one
    // positive.
    FloatMatrix* y = nnet_layer_apply(model->compare_output, d);
    fmat_free(d);
    if (y) nnet_exp_inplace(y);
    return y;
}

FloatMatrix* nnet_predict_u(const NnetModelU* model, const int32_t values[6])
{
    UnitEmbedding* a = nnet_eval(model, values);
    // values[0..2] and values[3..5] are two (left, centre, right) units. The second is evaluated
    // only if the first succeeded, and both embeddings are freed whatever the outcome.
    UnitEmbedding* b = a ? nnet_eval(model, values + 3) : NULL;
    FloatMatrix* y = (a && b) ? nnet_embedding_distance(model, a, b) : NULL;
    nnet_free_embedding(a);
    nnet_free_embedding(b);
    return y;
}

/* ---- model J ---- */

NnetModelJ* nnet_new_j(int32_t input_size, int32_t hidden_size)
{
    if (!nnet_size_ok(input_size) || !nnet_size_ok(hidden_size)) return NULL;
    NnetModelJ* m = (NnetModelJ*)calloc(1, sizeof(NnetModelJ));
    if (!m) return NULL;
    m->input_size = input_size;
    m->hidden_size = hidden_size;
    m->hidden_layer = nnet_layer_new(hidden_size, input_size);
    // The output layer always has three rows, which gives the 3 x 1 result that nnet_eval_j
    // returns.
    m->output_layer = nnet_layer_new(3, hidden_size);
    if (!m->hidden_layer || !m->output_layer) {
        nnet_free_j(m);
        return NULL;
    }
    return m;
}

int64_t nnet_j_value_count(int32_t input_size, int32_t hidden_size)
{
    // Two header values, hidden weights N·H and bias H, output weights 3H and bias 3. Example:
    // N=5, H=4 gives 2+20+16+3 = 41.
    return 2 + (int64_t)input_size * hidden_size + 4 * (int64_t)hidden_size + 3;
}

void nnet_load_j(NnetModelJ* model, const float* values)
{
    // The hidden layer's weight and bias blocks come first, and the output layer's follow directly
    // after.
    values = nnet_fill_layer(model->hidden_layer, values);
    nnet_fill_layer(model->output_layer, values);
}

NnetModelJ* nnet_read_j(const float* values, int64_t count)
{
    if (!values || count < 2) return NULL;
    int32_t n, h;
    if (!nnet_header_size(values[0], &n) || !nnet_header_size(values[1], &h)) return NULL;
    // The count is checked before allocation, so nnet_load_j stays within the values.
    if (nnet_j_value_count(n, h) > count) return NULL;
    NnetModelJ* m = nnet_new_j(n, h);
    if (m) nnet_load_j(m, values + 2);
    return m;
}

void nnet_free_j(NnetModelJ* model)
{
    if (!model) return;
    nnet_layer_free(model->hidden_layer);
    nnet_layer_free(model->output_layer);
    free(model);
}

FloatMatrix* nnet_eval_j(const NnetModelJ* model, const FloatMatrix* a, const FloatMatrix* b)
{
    const int32_t N = model->input_size;
    // Only the first input_size elements of a and b are read, so larger matrices are accepted.
    if (!nnet_holds(a, N) || !nnet_holds(b, N)) return NULL;
    FloatMatrix* x = fmat_new(N, 1);
    if (!x) return NULL;
    for (int32_t j = 0; j < N; j++) {
        float d = a->data[j] - b->data[j];
        float s = d * d;
        // Each input is the squared difference of one element pair, capped at 5. A difference of 3
        // gives 9, which is capped to 5.
        x->data[j] = (float)fmin((double)s, 5.0); /* a NaN gives 5 */
    }
    FloatMatrix* h = nnet_apply_tanh(model->hidden_layer, x);
    fmat_free(x);
    if (!h) return NULL;
    FloatMatrix* y = nnet_layer_apply(model->output_layer, h);
    fmat_free(h);
    if (y) nnet_exp_inplace(y);
    return y;
}

/* ---- model file values ---- */

float* nnet_values_from_bytes(const void* bytes, int64_t length, int64_t* count)
{
    *count = 0;
    // A negative length is rejected, and so is a NULL pointer with a non-zero length. A NULL
    // pointer with zero length is allowed and gives an empty result.
    if (length < 0 || (length > 0 && !bytes)) return NULL;
    // One value per four bytes. One to three trailing bytes are ignored, so 10 bytes give 2
    // values.
    int64_t n = length / 4;
    if (n > ((int64_t)1 << 30)) return NULL;
    // Room for at least one float is allocated, so empty input still returns a non-NULL array with
    // *count 0.
    float* v = (float*)malloc(n ? (size_t)n * sizeof(float) : sizeof(float));
    if (!v) return NULL;
    const unsigned char* b = (const unsigned char*)bytes;
    for (int64_t i = 0; i < n; i++) v[i] = bin_get_f32(b + 4 * i);
    *count = n;
    return v;
}

float* nnet_values_from_file(const char* path, int64_t* count)
{
    *count = 0;
    if (!path) return NULL;
    FILE* f = fopen(path, "rb");
    if (!f) return NULL;
    int64_t len = -1;
    // The file size is found by seeking to the end. A failed seek or tell leaves len at -1, which
    // the next check rejects.
    if (fseeko(f, 0, SEEK_END) == 0) len = (int64_t)ftello(f);
    // The file must go back to its start before reading. At most 2^32 bytes are read, which keeps
    // the values within the 2^30 limit of nnet_values_from_bytes.
    if (fseeko(f, 0, SEEK_SET) != 0 || len < 0 || len > ((int64_t)1 << 32)) {
        fclose(f);
        return NULL;
    }
    // At least one byte is allocated, so an empty file gets a valid buffer and yields zero values.
    unsigned char* buf = (unsigned char*)malloc(len ? (size_t)len : 1);
    if (!buf || (len > 0 && fread(buf, 1, (size_t)len, f) != (size_t)len)) {
        /* No memory, or the file could not be read whole (a directory). */
        free(buf);
        fclose(f);
        return NULL;
    }
    fclose(f);
    // *count is set by nnet_values_from_bytes. The byte buffer is freed and only the float array
    // is returned.
    float* v = nnet_values_from_bytes(buf, len, count);
    free(buf);
    return v;
}
