/* Per-frame costs of the frame operations on the render path: the frame
 * spectrum (once per synthesised frame), the frame harmonics (once per
 * voiced frame in the synthesiser) and the time maps of one segment. */
#include <benchmark/benchmark.h>
#include <math.h>
#include <stdlib.h>

#include "frameops/harmgrid.h"
#include "frameops/timemap.h"
#include "model/conf.h"
#include "model/frame.h"
#include "model/slots.h"
#include "speech/frameharm.h"

static void BM_HarmonicsToGrid(benchmark::State& st)
{
    const int nhar = (int)st.range(0);
    float* v = (float*)malloc(3 * nhar * sizeof(float));
    for (int j = 0; j < 3 * nhar; j++) v[j] = -0.1f * j + 5.0f * sinf(0.3f * j);
    const float f0 = 22050.0f / (nhar + 1);
    for (auto _ : st) {
        float* g = spmod_harmonics_to_grid(f0 / 3.0f, v, 3 * nhar, 22050.0f, 1025);
        benchmark::DoNotOptimize(g);
        free(g);
    }
    free(v);
}
BENCHMARK(BM_HarmonicsToGrid)->Arg(20)->Arg(100);

static void BM_FrameHarmonics(benchmark::State& st)
{
    const int nhar = (int)st.range(0);
    ModelParams* p = mparams_new_default();
    SlotContainer* conf = conf_new_from_params(p, 22050.0f);
    mparams_free(p);
    slots_set_int(conf, CONF_NSPEC, 1025);
    SlotContainer* frame = frame_new(0, 4, 4, 64);
    slots_remove(frame, FRM_HM);
    slots_set_float(frame, FRM_F0, 180.0f);
    slots_set_float(frame, FRM_RD, 1.2f);
    float* vt = carr_new(1025);
    for (int i = 0; i < 1025; i++) vt[i] = -0.004f * i;
    slots_attach(frame, FRM_VTMAGN, vt, carr_free, carr_copy);
    slots_attach(frame, FRM_VSPHSE, carr_new(nhar), carr_free, carr_copy);
    for (auto _ : st) {
        smod_frame_harmonics(frame, conf);
        benchmark::DoNotOptimize(slots_get(frame, FRM_HM));
    }
    slots_free(frame);
    slots_free(conf);
}
BENCHMARK(BM_FrameHarmonics)->Arg(20)->Arg(100);

/* The maps of one segment of about two seconds: smoothed knot map, two
 * raised-cosine parts, their concatenation and the composition. */
static void BM_SegmentTimeMaps(benchmark::State& st)
{
    HarmonicRecord* k = harm_new(3);
    k->ampl[0] = 20.0f, k->ampl[1] = 180.0f, k->ampl[2] = 400.0f;
    k->phase[0] = 0.0f, k->phase[1] = 250.0f, k->phase[2] = 420.0f;
    for (auto _ : st) {
        TimeMap* s = tmap_from_knots(k, 420, 400, 1);
        TimeMap* a = tmap_raised_cosine(250, 250, -0.2f);
        TimeMap* b = tmap_raised_cosine(s->length - 250, s->length - 250, 0.1f);
        TimeMap* c = tmap_concat(a, b);
        TimeMap* m = tmap_compose(c, s);
        benchmark::DoNotOptimize(m->pos);
        tmap_free(s);
        tmap_free(a);
        tmap_free(b);
        tmap_free(c);
        tmap_free(m);
    }
    harm_free(k);
}
BENCHMARK(BM_SegmentTimeMaps);

BENCHMARK_MAIN();
