/*
 * sessmix.cpp: mixing a rendered segment into the frame ring.
 */
#include <stdint.h>
#include <stdlib.h>

#include "frameops/seqops.h"
#include "session/sessint.h"

// Builds a segment's per-frame crossfade weights and mixes its unit frames into the frame ring.
// eng_join_weights fills the harmonic (wh) and noise (wn) weights for E frames according to the
// join kind. The two mixers turn the segment's output length, and its start, into frame counts
// with the hop p, build these weights and pass them to fseq_splice. eng_mix_segment_piece starts
// from weight `first`, so that a segment mixed in pieces as the ring moves on carries on where the
// last piece stopped.
void eng_join_weights(int kind, float J, int E, float p, float *wh, float *wn)
{
    // A linear ramp from 0 to 1 is the default, and it stays for any kind not listed. Callers pass
    // E of at least 2.
    for (int i = 0; i < E; i++) wh[i] = wn[i] = (float)i / (float)(E - 1);
    // W is the join length in frames. For example, J=0.05 and p=0.01 give W=5, so LEFT gives 0,
    // 0.2, 0.4, 0.6, 0.8, then 1.
    float W = J / p;
    switch (kind) {
    case SEG_JOIN_LEFT:
        for (int i = 0; i < E; i++) wh[i] = wn[i] = (float)i < W ? (float)i / W : 1.0f;
        break;
    case SEG_JOIN_RIGHT:
        for (int i = 0; i < E; i++) {
            // Weights are 0 until the last W frames, then rise. With E=10 and W=5, i=5 gives 0 and
            // i=9 gives 0.8.
            if ((float)E - W > (float)i)
                wh[i] = wn[i] = 0.0f;
            else
                wh[i] = wn[i] = (float)(1.0 - (double)((float)(E - i) / W));
        }
        break;
    case SEG_JOIN_SEMI_LEFT:
        // Only the noise weight takes the quadratic ramp; wh keeps the linear default.
        for (int i = 0; i < E; i++) wn[i] = (float)i < W ? (float)(i * i) / W / W : 1.0f;
        break;
    case SEG_JOIN_MID: {
        // D is the segment length in seconds. The weight is 0 for the first J seconds, ramps
        // linearly over the middle, and is 1 for the last J seconds.
        float D = (float)E * p;
        for (int i = 0; i < E; i++) {
            float x = (float)i * p;
            float w;
            if (x < J)
                w = 0.0f;
            else if (x < D - J)
                w = (x - J) / (D - 2.0f * J);
            else
                w = 1.0f;
            wh[i] = wn[i] = w;
        }
        break;
    }
    default:
        break;
    }
}

void eng_mix_segment_frames(FrameSequence *ring, const FrameSequence *unit, const SegmentRecord *seg,
                            float ring_time, float p)
{
    float e = seg->out_lengths[0] / p;
    float l0 = (seg->start - ring_time) / p;
    /* Positions that no int can hold mix nothing (the renderer refuses
     * such segments before they get here). */
    if (!(e > -2147483648.0f && e < 2147483647.0f && l0 > -2147483648.0f && l0 < 2147483647.0f)) return;
    int E = (int)e;
    int L0 = (int)l0;
    if (E < 2) return;
    float *wh = (float *)malloc((size_t)E * sizeof(float));
    float *wn = (float *)malloc((size_t)E * sizeof(float));
    if (wh && wn) {
        eng_join_weights(seg->join_kind, seg->join_length, E, p, wh, wn);
        fseq_splice(ring, unit, L0, E, wh, wn);
    }
    free(wh);
    free(wn);
}

void eng_mix_segment_piece(FrameSequence *ring, const FrameSequence *unit, const SegmentRecord *seg, int first,
                           int64_t ring_index, float p)
{
    float e = seg->out_lengths[0] / p;
    if (!(e > -2147483648.0f && e < 2147483647.0f) || first < 0) return;
    if (ring_index < INT32_MIN || ring_index > INT32_MAX) return;
    int E = (int)e;
    if (E < 2) return;
    // When `first` is at or past E, no weighted frame remains, so the splice gets no weights.
    if (first >= E) {
        fseq_splice(ring, unit, (int)ring_index, 0, NULL, NULL);
        return;
    }
    float *wh = (float *)malloc((size_t)E * sizeof(float));
    float *wn = (float *)malloc((size_t)E * sizeof(float));
    if (wh && wn) {
        eng_join_weights(seg->join_kind, seg->join_length, E, p, wh, wn);
        // Offsetting the weights by `first` keeps each piece's crossfade continuous with the piece
        // before it.
        fseq_splice(ring, unit, (int)ring_index, E - first, wh + first, wn + first);
    }
    free(wh);
    free(wn);
}
