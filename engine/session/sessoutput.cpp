/*
 * sessoutput.cpp: reading synthesised samples, with the pre-roll removed.
 */
#include <math.h>
#include <string.h>

#include "rtsynth/rtsynth.h"
#include "session/session.h"

int eng_samples_available(EngineSession *s)
{
    if (!s || !s->synth) return 0;
    int n = rtsyn_available(s->synth) - s->preroll_samples;
    return n > 0 ? n : 0;
}

int eng_read_samples(EngineSession *s, float *out, int n)
{
    if (!out) return 0;
    if (!s || !s->synth) {
        if (n > 0) memset(out, 0, (size_t)n * sizeof(float));
        return 0;
    }
    int stored = 0;
    for (int i = 0; i < n; i++) {
        float x;
        if (!rtsyn_pop_sample(s->synth, &x)) continue;
        if (s->preroll_samples > 0) {
            s->preroll_samples--;
            continue;
        }
        /* Whatever went wrong upstream, the caller never gets a sample
         * that would poison its mix. */
        if (!isfinite(x)) {
            x = 0.0f;
            s->nonfinite_samples++;
        }
        out[stored++] = x;
    }
    return stored;
}
