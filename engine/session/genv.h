/*
 * genv.h: glottal-source parameter envelopes.
 *
 * A GlottalEnvelope carries the glottal-source parameters of a stretch of
 * pulses as key points along the pulse counter. Callers build one per
 * glottal-source event and hand it to a session, which keeps copies; a
 * model frame holds one in FRM_GENV with genv_free / genv_copy as its slot
 * functions.
 */
#ifndef LIRENTA_SESSION_GENV_H
#define LIRENTA_SESSION_GENV_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Parameters at one pulse index: each pulse draws mean + randomness times
 * a normally distributed number for each of the five pairs. */
typedef struct GlottalKeyPoint {
    int32_t pulse_index;
    float return_mean, return_random;       /* return-phase term 1/(ta*T0) */
    float open_mean, open_random;           /* open-phase term 1/(2*tp) */
    float skew_mean, skew_random;           /* skew term (te - tp)/tp */
    float amplitude_mean, amplitude_random; /* pulse amplitude Ee */
    float offset_mean, offset_random;       /* time offset, fraction of the period */
} GlottalKeyPoint;

typedef struct GlottalEnvelope {
    int32_t cycle;          /* non-zero: the pulse counter wraps at the last key point */
    int32_t point_count;    /* number of key points */
    float filter_cutoff;    /* Hz of the low-frequency component; 0 = absent */
    float filter_slope;     /* dB per octave below the cut-off */
    float low_freq_gain;    /* linear gain of that component */
    GlottalKeyPoint *points; /* point_count key points in ascending pulse_index, owned */
} GlottalEnvelope;

/* New envelope: cycle 1, cut-off 0, slope 24, low-frequency gain 1, and n
 * key points that are all zero but for amplitude_mean = 1. NULL when
 * n < 0 or memory runs out. */
GlottalEnvelope *genv_new(int32_t n);
/* Copy function of FRM_GENV: same header and its own key points. */
void *genv_copy(const void *env);
/* Free function of FRM_GENV: releases the key points and the record;
 * NULL is ignored. */
void genv_free(void *env);

#ifdef __cplusplus
}
#endif

#endif
