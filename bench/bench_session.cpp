/*
 * bench_session.cpp: control sampling against song length. Every rendered
 * segment samples the control list from its head (the list grows for the
 * whole of a play and is only emptied by a reset), so the cost per segment
 * grows with the song position.
 */
#include <benchmark/benchmark.h>

#include "session/sessint.h"
#include "session/session.h"

/* A session holding one control point every 5 ms for `seconds`, sampled
 * for a 0.3 s segment at the end of the song. */
static void BM_SampleControlsAtSongEnd(benchmark::State &state)
{
    const int seconds = (int)state.range(0);
    EngineSession *s = eng_session_new_bare();
    ControlPoint cp;
    for (int i = 0; i < seconds * 200; i++) {
        eng_control_point_init(&cp, 200.0f + (float)(i % 50));
        eng_add_control_point(s, 0.005f * (float)i, &cp);
    }
    const float period = 0.0036281180f;
    const int frames = (int)(0.3f / period);
    const float t0 = (float)seconds - 0.5f;
    for (auto _ : state) {
        ControlTracks *t = eng_sample_controls(s->control_list, frames, t0, period);
        benchmark::DoNotOptimize(t->rows[0][0]);
        eng_tracks_free(t);
    }
    state.counters["points"] = (double)s->control_list->count;
    state.SetComplexityN(seconds);
    eng_destroy(s);
}
BENCHMARK(BM_SampleControlsAtSongEnd)->Arg(10)->Arg(60)->Arg(240)->Arg(600)->Complexity(benchmark::oN);

BENCHMARK_MAIN();
