/* Fuzz target: network model files (kinds F, U and J). The first byte picks
 * the kind, the rest is the file. Any file must load or be refused without
 * reading past its values; a loaded model is evaluated once, whatever values
 * (NaN and infinities included) it holds. */
#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "frontend/nnet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    int kind = data[0] % 3;
    int64_t count = 0;
    float* values = nnet_values_from_bytes(data + 1, (int64_t)size - 1, &count);
    if (!values) abort();
    /* An exact-size copy so an over-read is caught. */
    float* exact = (float*)malloc(count ? (size_t)count * sizeof(float) : 1);
    if (count) memcpy(exact, values, (size_t)count * sizeof(float));
    free(values);
    if (kind == 0) {
        NnetModelF* m = nnet_read_f(exact, count);
        if (m) {
            float offs[3] = {-0.2f, 0.0f, 0.4f};
            NnetPredictionF* p = nnet_predict_f(m, 150.0f, 220.0f, 0.3f, 0.5f, 1.0f, offs, 3);
            if (!p) abort();
            nnet_free_prediction_f(p);
        }
        nnet_free_f(m);
    } else if (kind == 1) {
        NnetModelU* m = nnet_read_u(exact, count);
        if (m) {
            int32_t six[6] = {0, 0, 0, 0, 0, 0};
            for (int i = 0; i < 6; i++) six[i] = (int32_t)(data[(size_t)i % size] % 4);
            FloatMatrix* r = nnet_predict_u(m, six);
            int in_range = m->n_symbols > 3;
            if (in_range && !r) abort();
            fmat_free(r);
        }
        nnet_free_u(m);
    } else {
        NnetModelJ* m = nnet_read_j(exact, count);
        if (m) {
            FloatMatrix* a = fmat_new(m->input_size, 1);
            FloatMatrix* b = fmat_new(m->input_size, 1);
            if (a && b) {
                for (int32_t i = 0; i < m->input_size; i++) b->data[i] = (float)(i % 5) - 2.0f;
                FloatMatrix* r = nnet_eval_j(m, a, b);
                if (!r) abort();
                fmat_free(r);
            }
            fmat_free(a);
            fmat_free(b);
        }
        nnet_free_j(m);
    }
    free(exact);
    return 0;
}
