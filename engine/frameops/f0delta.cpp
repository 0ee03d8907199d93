#include "frameops/f0delta.h"

#include <stdlib.h>

#include "dsp/interp.h"
#include "model/frameutil.h"
#include "model/slots.h"

/* Keeps a degenerate hop from asking for a window of absurd size. */
#define F0DELTA_MAX_HALF_WIDTH 1000000

void fseq_f0_delta(FrameSequence* seq)
{
    float thop;
    if (!seq || !slots_get_float(seq->conf, CONF_THOP, &thop)) return;

    /* trunc(0.05 / thop) in double; a hop of 0.05 s or more (or one that is
     * not a positive number) still averages over one frame each side. */
    double hd = 0.05 / (double)thop;
    int h;
    if (!(thop > 0.0f) || !(hd >= 1.0))
        h = 1;
    else if (hd >= (double)F0DELTA_MAX_HALF_WIDTH)
        h = F0DELTA_MAX_HALF_WIDTH;
    else
        h = (int)hd;

    int32_t nfrm = 0;
    float* f0 = fseq_f0_array(seq, &nfrm);
    if (!f0) return;
    if (nfrm <= 0) {
        free(f0);
        return;
    }

    /* Unvoiced frames bridged linearly between the voiced ones. */
    float* track = dsp_fill_gaps(f0, nfrm);
    float* avg = track ? dsp_moving_average(track, nfrm, (float)h) : NULL;
    if (track && avg) {
        int32_t n = fseq_nframes(seq);
        for (int32_t k = 0; k < n && k < nfrm; k++)
            if (seq->frames[k]) slots_set_float(seq->frames[k], FRM_F0DELTA, track[k] - avg[k]);
    }
    free(f0);
    free(track);
    free(avg);
}
