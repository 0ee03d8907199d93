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
    if (n <= 0) return 0;
    /* n attempts at the oldest sample; the ones that take the pre-roll
     * count among them. Taken in two blocks, each under one hold of the
     * ring's lock rather than one per sample. */
    if (s->preroll_samples > 0) {
        const int d = s->preroll_samples < n ? s->preroll_samples : n;
        const int dropped = rtsyn_pop_samples(s->synth, NULL, d);
        s->preroll_samples -= dropped;
        n -= dropped;
        if (dropped < d) return 0; /* the ring ran empty */
    }
    const int stored = rtsyn_pop_samples(s->synth, out, n);
    /* Whatever went wrong upstream, the caller never gets a sample that
     * would poison its mix. */
    for (int i = 0; i < stored; i++) {
        if (!isfinite(out[i])) {
            out[i] = 0.0f;
            s->nonfinite_samples++;
        }
    }
    return stored;
}
