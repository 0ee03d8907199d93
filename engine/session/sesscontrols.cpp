/*
 * sesscontrols.cpp: sampling the control list at the frame times of a
 * segment.
 */
#include <stdlib.h>

#include "dsp/fastmath.h"
#include "dsp/interp.h"
#include "session/sessint.h"

ControlTracks *eng_sample_controls(const ControlList *list, int n, float t0, float period)
{
    return eng_sample_controls_from(list, 0, n, t0, period);
}

void eng_release_controls(ControlList *list, float before)
{
    if (!list) return;
    /* The last point before that time, or the last one before it that
     * carries a pitch when there is one: a row at or after the time
     * interpolates between the points around it, and the pitch between the
     * pitched points around it. */
    ControlNode *keep = NULL, *pitched = NULL;
    for (ControlNode *p = list->head; p && p->time < before; p = p->next) {
        keep = p;
        if (p->values && p->value_count > 0 && p->values[0] > 0.0f) pitched = p;
    }
    if (pitched) keep = pitched;
    if (!keep) return;
    while (list->head != keep) {
        ControlNode *p = list->head;
        list->head = p->next;
        list->head->prev = NULL;
        free(p->values);
        genv_free(p->glottal);
        free(p);
        list->count--;
        list->released++;
    }
}

ControlTracks *eng_sample_controls_from(const ControlList *list, int i0, int n, float t0, float period)
{
    if (!list || !list->head || n < 0 || i0 < 0) return NULL;
    float t_end = (float)(i0 + n) * period + t0;

    /* The points up to and including the first one after t_end; all of
     * them, the last taken twice, when none lies after it. The points
     * released from the list's head still count in the point indices, so
     * that the nearest point is chosen with the same arithmetic as if they
     * were there. */
    const int64_t D = list->released;
    int m = 0;
    const ControlNode *last = NULL;
    int past = 0;
    for (const ControlNode *p = list->head; p; p = p->next) {
        m++;
        last = p;
        if (p->time > t_end) {
            past = 1;
            break;
        }
    }
    if (!past) m++;

    const ControlNode **set = (const ControlNode **)malloc((size_t)m * sizeof(ControlNode *));
    float *times = (float *)malloc((size_t)m * sizeof(float));
    float *vals = (float *)malloc((size_t)m * 5 * sizeof(float));
    float *f0_times = (float *)malloc((size_t)m * sizeof(float));
    float *f0_vals = (float *)malloc((size_t)m * sizeof(float));
    float *index = (float *)malloc((size_t)m * sizeof(float));
    float *q = (float *)malloc((size_t)(n > 0 ? n : 1) * sizeof(float));
    ControlTracks *t = eng_tracks_new(n, 5);
    float *cols[6] = {NULL, NULL, NULL, NULL, NULL, NULL};
    if (!set || !times || !vals || !f0_times || !f0_vals || !index || !q || !t) goto fail;

    {
        int k = 0;
        for (const ControlNode *p = list->head; p && k < m; p = p->next) {
            set[k++] = p;
            if (p == last) break;
        }
        if (!past) set[k++] = last;

        static const float missing[5] = {0.0f, 0.0f, 1.0f, 1.0f, 1.0f};
        int nf0 = 0;
        for (int j = 0; j < m; j++) {
            const ControlNode *p = set[j];
            times[j] = p->time;
            index[j] = (float)(D + j);
            for (int v = 0; v < 5; v++)
                vals[v * m + j] = (p->values && v < p->value_count) ? p->values[v] : missing[v];
            if (vals[j] > 0.0f) {
                f0_times[nf0] = p->time;
                f0_vals[nf0] = vals[j];
                nf0++;
            }
        }
        for (int i = 0; i < n; i++) q[i] = (float)(i0 + i) * period + t0;

        if (nf0 > 0) {
            cols[0] = dsp_interp1(f0_times, f0_vals, nf0, q, n);
            if (!cols[0]) goto fail;
        }
        for (int v = 1; v < 5; v++) {
            cols[v] = dsp_interp1(times, vals + v * m, m, q, n);
            if (!cols[v]) goto fail;
        }
        cols[5] = dsp_interp1(times, index, m, q, n);
        if (!cols[5]) goto fail;

        for (int i = 0; i < n; i++) {
            /* No point of positive pitch: rows carry F0 0 and the renderer
             * sings nothing for the segment. */
            t->rows[i][0] = cols[0] ? cols[0][i] : 0.0f;
            for (int v = 1; v < 5; v++) t->rows[i][v] = cols[v][i];
            float x = cols[5][i];
            const int64_t M = D + m;
            int64_t J = x >= 0.0f ? (x < (float)M ? (int64_t)fm_round(x) : M - 1) : 0;
            if (J < 0) J = 0;
            if (J > M - 1) J = M - 1;
            int64_t j = J - D;
            if (j < 0) j = 0;
            if (set[j]->glottal) {
                t->glottal[i] = (GlottalEnvelope *)genv_copy(set[j]->glottal);
                if (!t->glottal[i]) goto fail;
            }
        }
    }
    goto done;

fail:
    eng_tracks_free(t);
    t = NULL;
done:
    for (int v = 0; v < 6; v++) free(cols[v]);
    free(set);
    free(times);
    free(vals);
    free(f0_times);
    free(f0_vals);
    free(index);
    free(q);
    return t;
}
