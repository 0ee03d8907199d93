/*
 * nnet.h: the front end's small network models F, U and J.
 *
 * All matrices are FloatMatrix (fmatrix.h, column-major). A DenseLayer has a
 * weight of outputs x inputs and a bias of outputs x 1; applied to a matrix x
 * of inputs x n columns it gives weight * x (dsp_matmul) plus the bias. The
 * activations are the engine's fast_tanh and fast_exp (= fast_pow2, also
 * called fast_exp2, of 1.442695 x) from dsp/fastmath.h.
 *
 * Naming across documents:
 *  - NnetLayer {weights, bias} is DenseLayer {weight, bias}, transposed in
 *    its description only (fmatrix.h): a "weights" matrix with N rows and H
 *    columns is a weight of H rows and N columns here; the same bytes.
 *  - nnet_compare_j is nnet_eval_j; nnet_compare_embeddings is
 *    nnet_embedding_distance.
 *  - For model J the field names of this header hold (input_size,
 *    hidden_size, hidden_layer, output_layer = "n_in", "n_hidden", layers 1
 *    and 2). For model U the named layers hold; `layers[8]` is
 *    compare_output and `embed_size` is n_out.
 *  - UnitEmbedding parts 0, 1, 2 are left_vec, right_vec, centre_vec
 *    (uemb_part).
 *
 * Model files are flat little-endian float32 arrays: a header of sizes
 * (truncated toward zero) followed by the weight and bias blocks in file
 * order. The loaders (nnet_read_f, nnet_read_u, nnet_read_j) check the header
 * sizes (not negative, within NNET_MAX_SIZE, model F with at least 7 inputs)
 * and that the values hold every block before anything is copied; otherwise
 * there is no model.
 *
 * Script side (bridge built separately): `ldfm`, `ldum`, `ldjm` take the
 * values from nnet_values_from_file, or from nnet_values_from_bytes for a
 * byte string (a string whose length is not a multiple of 4 gives no model),
 * call nnet_read_f/u/j, free the values and wrap the model in a userdata
 * whose "__gc" calls nnet_free_f/u/j (no result on NULL). `prdf` wraps
 * nnet_predict_f, `cmue` nnet_eval (userdata freed by nnet_free_embedding),
 * `cmud` nnet_embedding_distance, `prud` nnet_predict_u, `cmjd` nnet_eval_j;
 * a NULL result (an index or vector outside the model) means no result.
 */
#ifndef LIRENTA_FRONTEND_NNET_H
#define LIRENTA_FRONTEND_NNET_H

#include <stdint.h>

#include "frontend/fmatrix.h"

/* Largest size a model header may give (inputs, widths, symbols). */
#define NNET_MAX_SIZE (1 << 20)

typedef struct DenseLayer {
    FloatMatrix* weight; /* outputs x inputs */
    FloatMatrix* bias;   /* outputs x 1 */
} DenseLayer;

/* A zero-filled layer; NULL on a negative or too large size or no memory. */
DenseLayer* nnet_layer_new(int32_t outputs, int32_t inputs);

/* Frees weight and bias (each if present) and the layer; NULL is ignored. */
void nnet_layer_free(DenseLayer* layer);

/* Adds b to y in place: element by element when the shapes are equal; a
 * one-column b with y's rows to every column; a one-row b with y's columns
 * element c to every element of column c; any other shape adds nothing. */
void nnet_add_bias(FloatMatrix* y, const FloatMatrix* b);

/* weight * x + bias, a new weight.rows x x.cols matrix; NULL when the
 * weight's columns differ from x's rows or memory runs out. */
FloatMatrix* nnet_layer_apply(const DenseLayer* layer, const FloatMatrix* x);

/* ---- model F: mixture network of the junction curve ---- */

typedef struct NnetModelF {
    int32_t n_in;      /* at least 7 */
    int32_t n_dim;     /* values per mixture component, 1 from files */
    int32_t n_hidden1;
    int32_t n_hidden2;
    int32_t n_mix;
    DenseLayer* input_layer;  /* n_hidden1 x n_in */
    DenseLayer* mix_hidden;   /* n_hidden2 x n_hidden1 */
    DenseLayer* mix_output;   /* n_mix x n_hidden2 */
    DenseLayer* sigma_hidden; /* n_hidden2 x n_hidden1 */
    DenseLayer* sigma_output; /* n_mix*n_dim x n_hidden2 */
    DenseLayer* mean_hidden;  /* n_hidden2 x n_hidden1 */
    DenseLayer* mean_output;  /* n_mix*n_dim x n_hidden2 */
    DenseLayer* aux_hidden;   /* 20 x n_hidden1 */
    DenseLayer* aux_output;   /* 1 x 20 */
    DenseLayer* input_bypass; /* n_hidden1 x n_in */
} NnetModelF;

typedef struct NnetOutputsF {
    FloatMatrix* means;       /* n_mix*n_dim x n */
    FloatMatrix* sigmas;      /* n_mix*n_dim x n */
    FloatMatrix* mix_weights; /* n_mix x n, columns sum to 1 */
    FloatMatrix* aux;         /* 1 x n */
    FloatMatrix* fixed;       /* 1 x n, all 5.0 */
} NnetOutputsF;

typedef struct NnetPredictionF {
    float* mean;
    float* deviation;
    float* fixed;
    float* aux;
    int32_t n;
} NnetPredictionF;

/* A zero-filled model; NULL when n_in < 7, n_dim < 1, a size is negative or
 * above NNET_MAX_SIZE, or memory runs out. */
NnetModelF* nnet_new_from_header(int32_t n_in, int32_t n_dim, int32_t n_hidden1,
                                 int32_t n_hidden2, int32_t n_mix);

/* Values a model F file must hold (header included) for the given sizes,
 * with n_dim 1: 4 + 2 H1 (I + 1) + 3 H2 (H1 + 1) + 3 K (H2 + 1) + 20 (H1 + 1)
 * + 21. */
int64_t nnet_f_value_count(int32_t n_in, int32_t n_mix, int32_t n_hidden1, int32_t n_hidden2);

/* Copies the blocks (weight, then bias, layers 1..10) from the values after
 * the header; blocks must hold every value the model's shapes demand. */
void nnet_load_f(NnetModelF* model, const float* blocks);

/* The checked loader: a model from count file values, or NULL. */
NnetModelF* nnet_read_f(const float* values, int64_t count);

void nnet_free_f(NnetModelF* model);

/* The forward pass over the columns of x; NULL when x's rows differ from
 * n_in (nothing allocated) or memory runs out. */
NnetOutputsF* nnet_forward_f(const NnetModelF* model, const FloatMatrix* x);

void nnet_free_outputs_f(NnetOutputsF* outputs);

/* The prediction's network input: n_in x n columns holding, in rows 0..6,
 * the log-frequency step, the two limited durations, the clamped offset, the
 * two missing marks and voiced (further rows 0); *centre and *scale receive
 * what maps the network's result back. NULL when n < 0, offsets is NULL for
 * n > 0, n_in < 7 or memory runs out. */
FloatMatrix* nnet_predict_f_input(const NnetModelF* model, float freq_l, float freq_r,
                                  float dur_l, float dur_r, float voiced, const float* offsets,
                                  int32_t n, float* centre, float* scale);

/* The mixture mean and deviation around the junction of freq_l and freq_r
 * (0 marks a missing side) at n time offsets. NULL only when memory runs
 * out or n < 0. */
NnetPredictionF* nnet_predict_f(const NnetModelF* model, float freq_l, float freq_r, float dur_l,
                                float dur_r, float voiced, const float* offsets, int32_t n);

void nnet_free_prediction_f(NnetPredictionF* p);

/* ---- model U: unit embeddings ---- */

typedef struct NnetModelU {
    int32_t n_symbols;
    int32_t n_embed;
    int32_t n_out;
    int32_t n_hidden1;
    int32_t n_hidden2;
    int32_t extra;
    DenseLayer* symbol_embedding;  /* n_embed x n_symbols (lookup) */
    DenseLayer* centre_projection; /* n_out x n_symbols (lookup) */
    DenseLayer* left_hidden1;      /* n_hidden1 x 2 n_embed */
    DenseLayer* left_hidden2;      /* n_hidden2 x n_hidden1 */
    DenseLayer* left_output;       /* n_out x n_hidden2 */
    DenseLayer* right_hidden1;
    DenseLayer* right_hidden2;
    DenseLayer* right_output;
    DenseLayer* compare_output;    /* 3 x n_out */
} NnetModelU;

typedef struct UnitEmbedding {
    FloatMatrix* left_vec;   /* part 0: from (centre, left) */
    FloatMatrix* right_vec;  /* part 1: from (centre, right) */
    FloatMatrix* centre_vec; /* part 2: from the centre alone */
} UnitEmbedding;

/* Part k (0 left, 1 right, 2 centre) of an embedding; NULL for another k. */
FloatMatrix* uemb_part(const UnitEmbedding* e, int k);

/* A zero-filled model; NULL when a size is negative or above NNET_MAX_SIZE,
 * or memory runs out. extra is kept and never read. */
NnetModelU* nnet_new_u(int32_t n_symbols, int32_t n_embed, int32_t n_out, int32_t n_hidden1,
                       int32_t n_hidden2, int32_t extra);

/* Values a model U file must hold, header included. */
int64_t nnet_u_value_count(int32_t n_symbols, int32_t n_embed, int32_t n_out, int32_t n_hidden1,
                           int32_t n_hidden2);

/* Copies layers 0..8 (weight, then bias) from the values after the header. */
void nnet_load_u(NnetModelU* model, const float* blocks);

/* The checked loader: a model from count file values, or NULL. */
NnetModelU* nnet_read_u(const float* values, int64_t count);

void nnet_free_u(NnetModelU* model);

/* The embedding of the triple (left, centre, right); NULL when an index lies
 * outside 0 .. n_symbols - 1 or memory runs out. */
UnitEmbedding* nnet_eval(const NnetModelU* model, const int32_t triple[3]);

void nnet_free_embedding(UnitEmbedding* e);

/* exp(bias + weight * min(s, 5)) of compare_output, s per row the summed
 * squared differences of the three parts; a new 3 x 1 matrix. NULL when the
 * layer does not take n_out inputs, a part holds fewer than n_out values, or
 * memory runs out. */
FloatMatrix* nnet_embedding_distance(const NnetModelU* model, const UnitEmbedding* a,
                                     const UnitEmbedding* b);

/* Embeds values[0..2] and values[3..5] and compares them; a new 3 x 1
 * matrix, NULL when an index is outside the model. */
FloatMatrix* nnet_predict_u(const NnetModelU* model, const int32_t values[6]);

/* ---- model J: joint comparison of two vectors ---- */

typedef struct NnetModelJ {
    int32_t input_size;       /* N */
    int32_t hidden_size;      /* H */
    DenseLayer* hidden_layer; /* H x N */
    DenseLayer* output_layer; /* 3 x H */
} NnetModelJ;

/* A zero-filled model; NULL when a size is negative or above NNET_MAX_SIZE,
 * or memory runs out. */
NnetModelJ* nnet_new_j(int32_t input_size, int32_t hidden_size);

/* Values a model J file must hold, header included: 2 + N H + 4 H + 3. */
int64_t nnet_j_value_count(int32_t input_size, int32_t hidden_size);

/* Copies hidden weight, hidden bias, output weight, output bias from the
 * values after the header. */
void nnet_load_j(NnetModelJ* model, const float* values);

/* The checked loader: a model from count file values, or NULL. */
NnetModelJ* nnet_read_j(const float* values, int64_t count);

void nnet_free_j(NnetModelJ* model);

/* exp(c2 + W2 tanh(c1 + W1 min((a - b)^2, 5))) over the first N values of a
 * and b; a new 3 x 1 matrix. NULL when a or b holds fewer than N values, the
 * layer shapes do not chain, or memory runs out. */
FloatMatrix* nnet_eval_j(const NnetModelJ* model, const FloatMatrix* a, const FloatMatrix* b);

/* ---- model file values ---- */

/* The floor(length / 4) little-endian float32 values of a byte block (1 to
 * 3 trailing bytes ignored) as a new array; *count receives their number.
 * NULL when length < 0 or memory runs out. */
float* nnet_values_from_bytes(const void* bytes, int64_t length, int64_t* count);

/* The same for the whole of a file; NULL when it cannot be opened or read. */
float* nnet_values_from_file(const char* path, int64_t* count);

#endif
