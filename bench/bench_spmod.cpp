/* Per-frame costs of the spectral modification on the render path: the
 * interpolation of resampling and the mix of splicing (once per frame), the
 * control application with its envelope edit (once per voiced frame) and
 * the phase repair of a unit. */
#include <benchmark/benchmark.h>
#include <math.h>

#include "frameops/controls.h"
#include "frameops/frameinterp.h"
#include "frameops/seqops.h"
#include "frameops/synthframe.h"
#include "model/conf.h"
#include "model/frame.h"
#include "model/vxform.h"

static SlotContainer* bench_conf(int nfrm)
{
    ModelParams* p = mparams_new_default();
    SlotContainer* conf = conf_new_from_params(p, 22050.0f);
    mparams_free(p);
    slots_set_int(conf, CONF_NSPEC, 1025);
    slots_set_int(conf, CONF_NFRM, nfrm);
    return conf;
}

static SlotContainer* bench_frame(const SlotContainer* conf, int n, float f0)
{
    SlotContainer* f = fseq_frame_new(conf, n);
    slots_set_float(f, FRM_F0, f0);
    slots_set_float(f, FRM_FHAREXT, f0 / 3.0f);
    float* ph = (float*)slots_get(f, FRM_VSPHSE);
    float* lv = (float*)slots_get(f, FRM_VTHARMAGN);
    for (int k = 0; k < n; k++) ph[k] = 0.37f * k;
    for (int j = 0; j < 3 * n; j++) lv[j] = -0.1f * j + 5.0f * sinf(0.3f * j);
    return f;
}

static void BM_InterpAndMix(benchmark::State& st)
{
    SlotContainer* conf = bench_conf(0);
    SlotContainer* a = bench_frame(conf, 100, 220.0f);
    SlotContainer* b = bench_frame(conf, 110, 200.0f);
    SlotContainer* t = slots_copy(a);
    const bool mix = st.range(0) != 0;
    for (auto _ : st) {
        slots_assign(t, a);
        if (mix)
            spmod_mix_frames(t, b, 0.4f, 0.6f);
        else
            spmod_interp_frames(t, b, 0.4f);
        benchmark::DoNotOptimize(slots_get(t, FRM_VSPHSE));
    }
    slots_free(t);
    slots_free(b);
    slots_free(a);
    slots_free(conf);
}
BENCHMARK(BM_InterpAndMix)->Arg(0)->Arg(1);

/* One voiced frame of 110 harmonics moved to a new F0 with tension, gain
 * and formant scale (the copy back to the entry frame included). */
static void BM_ApplyControls(benchmark::State& st)
{
    SlotContainer* conf = bench_conf(0);
    VoiceTransformState* vs = vxf_state_new(conf);
    SlotContainer* src = bench_frame(conf, 110, 200.0f);
    SlotContainer* f = slots_copy(src);
    for (auto _ : st) {
        slots_assign(f, src);
        float row[5] = {(float)st.range(0), 0.2f, 0.8f, 1.5f, 1.1f};
        spmod_apply_controls(f, row, vs);
        benchmark::DoNotOptimize(slots_get(f, FRM_VTHARMAGN));
    }
    slots_free(f);
    slots_free(src);
    vxf_state_free(vs);
    slots_free(conf);
}
BENCHMARK(BM_ApplyControls)->Arg(150)->Arg(300);

static void BM_FixPhaseJumps(benchmark::State& st)
{
    SlotContainer* conf = bench_conf(400);
    FrameSequence* seq = fseq_new_empty(conf, 0);
    for (int i = 0; i < 400; i++) seq->frames[i] = bench_frame(conf, 100, 200.0f + (i % 7));
    for (auto _ : st) {
        fseq_fix_phase_jumps(seq, 0.15f);
        benchmark::DoNotOptimize(seq->frames[1]);
    }
    fseq_free(seq);
    slots_free(conf);
}
BENCHMARK(BM_FixPhaseJumps);

BENCHMARK_MAIN();
