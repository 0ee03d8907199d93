/*
 * Runs the whole-sequence steps that carry a unit's frames into the ring. Resampling builds a new
 * sequence, blending neighbouring source frames at each map position and giving each output frame
 * at most one waveform segment. The control and F0 steps then change those frames in place through
 * a voice-transform state made from the sequence's configuration. Phase repair rewrites interior
 * frames in place. Splicing mixes segment frames into the ring before it places the segment's
 * waveforms.
 */
#include "frameops/seqops.h"

#include <math.h>
#include <stdlib.h>

#include "dsp/fastmath.h"
#include "frameops/controls.h"
#include "frameops/frameinterp.h"
#include "frameops/envapply.h"
#include "frameops/synthframe.h"
#include "model/frame.h"

/* Frame i of a sequence, or NULL when it is absent or outside it. */
static SlotContainer* seq_frame(const FrameSequence* s, long long i)
{
    if (i < 0 || i >= fseq_nframes(s)) return NULL;
    return s->frames[i];
}

FrameSequence* fseq_resample(const FrameSequence* src, const TimeMap* map)
{
    if (!src || !map || map->length < 0 || (map->length > 0 && !map->pos)) return NULL;
    int nsrc = fseq_nframes(src);
    if (nsrc < 2) return NULL;

    SlotContainer* conf = slots_copy(src->conf);
    if (!conf) return NULL;
    FrameSequence* out = NULL;
    // CONF_NFRM on the private copy sets how many filled frames fseq_new_empty makes. The copy can
    // be freed at once because the sequence keeps its own.
    if (slots_set_int(conf, CONF_NFRM, map->length) == 0) out = fseq_new_empty(conf, 1);
    slots_free(conf);
    if (!out) return NULL;

    const float hi = (float)(nsrc - 1);
    // Formed in double. With nsrc 5, any position from 4.0 up becomes 3.99, so k is 3, frame k + 1
    // exists and the weight is about 0.99.
    const float cap = (float)((double)nsrc - 1.01);
    /* The integer part of the first position, held to [-1, nsrc]: indices
     * below 0 are passed over and none at or above nsrc - 1 is reached. */
    int last = -1;
    if (map->length > 0) {
        float p0 = map->pos[0];
        if (p0 >= (float)nsrc) last = nsrc;
        else if (p0 > -1.0f) last = (int)p0;
    }

    for (int j = 0; j < map->length; j++) {
        float x = map->pos[j];
        if (x >= hi) x = cap;
        if (!(x >= 0.0f)) x = 0.0f;
        int k = (int)x;
        float frac = x - (float)k;
        const SlotContainer* a = seq_frame(src, k);
        const SlotContainer* b = seq_frame(src, k + 1);
        // A skipped output frame stays empty and leaves last unchanged.
        if (!a || !b) continue;
        SlotContainer* f = out->frames[j];
        if (slots_assign(f, a) != 0) continue;
        spmod_interp_frames(f, b, frac);
        // A waveform carried in by the assign or the blend is dropped, so only the one found below
        // stays.
        slots_remove(f, FRM_TRS);

        // Takes the first waveform among the source frames passed since the previous output, up to
        // the clamped x. With positions 0.4, 1.3 and 2.6, last starts at 0, so output 0 gets none,
        // output 1 gets frame 1's and output 2 gets frame 2's, when those frames hold one. A
        // position that moves backwards scans nothing.
        for (int i = last + 1; (float)i <= x; i++) {
            const SlotContainer* p = seq_frame(src, i);
            const WaveRecord* w = p ? (const WaveRecord*)slots_get(p, FRM_TRS) : NULL;
            if (!w) continue;
            WaveRecord* c = (WaveRecord*)wave_copy(w);
            if (c && slots_attach(f, FRM_TRS, c, wave_free, wave_copy) != 0) wave_free(c);
            break;
        }
        last = k;
    }
    return out;
}

void fseq_apply_controls_state(FrameSequence* seq, float** rows, int nrows, const VoiceTransformState* state)
{
    if (!seq || !rows || nrows < 1 || !state) return;
    int n = fseq_nframes(seq);
    for (int i = 0; i < n; i++) {
        float* row = rows[i < nrows ? i : nrows - 1];
        SlotContainer* f = seq->frames[i];
        if (f && row) spmod_apply_controls(f, row, state);
    }
}

void fseq_apply_controls(FrameSequence* seq, float** rows, int nrows)
{
    if (!seq || !rows || nrows < 1) return;
    VoiceTransformState* state = vxf_state_new(seq->conf);
    if (!state) return;
    fseq_apply_controls_state(seq, rows, nrows, state);
    vxf_state_free(state);
}

void fseq_apply_f0(FrameSequence* seq, const float* values, int n)
{
    if (!seq || !values || n < 1) return;
    VoiceTransformState* state = vxf_state_new(seq->conf);
    if (!state) return;
    int nf = fseq_nframes(seq);
    for (int i = 0; i < nf; i++) {
        SlotContainer* f = seq->frames[i];
        if (!f || spmod_frame_harmonic_count(f) == 0) continue;
        float v = values[i < n ? i : n - 1];
        spmod_apply_f0(f, fmaxf(v, 30.0f), state);
    }
    vxf_state_free(state);
}

/* Stores a copy of the segment frame's member of slot in the ring frame,
 * with the functions the segment frame keeps for it; nothing when the
 * segment frame lacks it or only borrows it. */
static void carry_member(SlotContainer* ring_frame, const SlotContainer* seg_frame, int slot)
{
    const void* m = slots_get(seg_frame, slot);
    if (!m || !seg_frame->copies[slot]) return;
    void* dup = seg_frame->copies[slot](m);
    if (!dup) return;
    // When the attach fails, the duplicate is released with the free function that matches the
    // copy function that made it.
    if (slots_attach(ring_frame, slot, dup, seg_frame->frees[slot], seg_frame->copies[slot]) != 0 &&
        seg_frame->frees[slot])
        seg_frame->frees[slot](dup);
}

static void splice(FrameSequence* ring, const FrameSequence* seg, int offset, int ngain, const float* wa,
                   const float* wb, int hm)
{
    if (!ring || !seg) return;
    int nring = fseq_nframes(ring), nseg = fseq_nframes(seg);
    if (nring < 1) return;
    // Without both gain arrays, every frame is mixed with weights 1 and 1, so each covered ring
    // frame becomes a copy of its segment frame before the steps below.
    if (!wa || !wb) ngain = 0;

    for (int j = 0; j < nseg; j++) {
        float a = j < ngain ? wa[j] : 1.0f, b = j < ngain ? wb[j] : 1.0f;
        long long k = (long long)offset + j;
        if (k >= nring) break;
        if (k < 0) continue;
        SlotContainer* r = ring->frames[k];
        const SlotContainer* s = seg->frames[j];
        if (!r || !s) continue;
        if (hm)
            spmod_mix_frames_hm(r, s, a, b);
        else
            spmod_mix_frames(r, s, a, b);
        carry_member(r, s, FRM_GGEN);
        carry_member(r, s, FRM_GGEN_FLAG);
        carry_member(r, s, FRM_GENV);
        slots_remove(r, FRM_TRS);
    }

    // Waveforms are placed only after all mixing. A waveform clamped to frame 0 or to the last
    // frame would otherwise be removed when that frame is mixed later.
    for (int j = 0; j < nseg; j++) {
        const SlotContainer* s = seg->frames[j];
        const WaveRecord* w = s ? (const WaveRecord*)slots_get(s, FRM_TRS) : NULL;
        if (!w) continue;
        long long k = (long long)offset + j;
        // With offset -2, segment frames 0, 1 and 2 all place their waveforms in ring frame 0.
        // Each attach replaces the previous one, so segment frame 2's waveform stays.
        long long t = k <= 0 ? 0 : (k < nring ? k : nring - 1);
        SlotContainer* r = ring->frames[t];
        if (!r) continue;
        WaveRecord* c = (WaveRecord*)wave_copy(w);
        if (!c) continue;
        c->gain = j < ngain ? wb[j] : 1.0f;
        if (slots_attach(r, FRM_TRS, c, wave_free, wave_copy) != 0) wave_free(c);
    }
}

void fseq_splice(FrameSequence* ring, const FrameSequence* seg, int offset, int ngain, const float* wa,
                 const float* wb)
{
    splice(ring, seg, offset, ngain, wa, wb, 0);
}

void fseq_splice_hm(FrameSequence* ring, const FrameSequence* seg, int offset, int ngain, const float* wa,
                    const float* wb)
{
    splice(ring, seg, offset, ngain, wa, wb, 1);
}

/* phi_c - phi_o wrapped into [-pi, pi), in double, as a float. */
static float wrapped_step(float pc, float po)
{
    const double tp = 2.0 * 3.141592653589793;
    double c = pc, o = po;
    // Lifting c to at least o keeps fmod's argument positive, so the result is in [-pi, pi). For c
    // 0 and o 7, c is lifted two turns to 12.566, and fmod(5.566 + pi, 2 pi) - pi gives -0.717,
    // which is -7 wrapped.
    if (o > c) c = c + tp * trunc((o - c) / tp + 1.0);
    return (float)(fmod(c - o + 3.141592653589793, tp) - 3.141592653589793);
}

/* Circular mean of two phases through the fast sines. */
static float circular_mean(float pp, float pq)
{
    float sp = dsp_fast_sin(pp), sq = dsp_fast_sin(pq);
    // The cosines come from the fast sine shifted by pi/2. Averaging the two unit phasors and
    // taking atan2f gives their mean direction.
    float cp = dsp_fast_sin(pp + 1.5707964f), cq = dsp_fast_sin(pq + 1.5707964f);
    return atan2f(sp + (sq - sp) * 0.5f, cp + (cq - cp) * 0.5f);
}

static void repair(const float* p, float* c, const float* q, int n, float thr)
{
    if (n > 25) n = 25;
    for (int h = 0; h < n; h++) {
        // A phase within thr of either neighbour is kept; only a phase far from both is replaced.
        // With tol 0.15, thr is about 0.471: c 2.0 between p 0.1 and q 0.2 steps by 1.9 and 1.8,
        // so it becomes about 0.15.
        if (fabsf(wrapped_step(c[h], p[h])) <= thr) continue;
        if (fabsf(wrapped_step(c[h], q[h])) <= thr) continue;
        c[h] = circular_mean(p[h], q[h]);
    }
}

/* Harmonic count for the repair: as for the control rows, but a frame
 * without a phase array counts 0. */
static int phase_count(const SlotContainer* f)
{
    if (!slots_get(f, FRM_VSPHSE)) return 0;
    return spmod_frame_harmonic_count(f);
}

void fseq_fix_phase_jumps(FrameSequence* seq, float tol)
{
    if (!seq) return;
    float thr = 3.1415927f * tol;
    int n = fseq_nframes(seq);
    // Repair runs in ascending order and in place, so frame i + 1 is judged against the already
    // repaired frame i.
    for (int i = 1; i + 1 < n; i++) {
        SlotContainer *p = seq->frames[i - 1], *c = seq->frames[i], *q = seq->frames[i + 1];
        if (!p || !c || !q) continue;
        int np = phase_count(p), nc = phase_count(c), nq = phase_count(q);
        int m = np < nc ? np : nc;
        if (nq < m) m = nq;
        if (m <= 0) continue;
        repair((const float*)slots_get(p, FRM_VSPHSE), (float*)slots_get(c, FRM_VSPHSE),
               (const float*)slots_get(q, FRM_VSPHSE), m, thr);
    }
}

void fseq_fix_hm_phase_jumps(FrameSequence* seq, float tol)
{
    if (!seq) return;
    float thr = 3.1415927f * tol;
    int n = fseq_nframes(seq);
    for (int i = 1; i + 1 < n; i++) {
        SlotContainer *p = seq->frames[i - 1], *c = seq->frames[i], *q = seq->frames[i + 1];
        if (!p || !c || !q) continue;
        const HarmonicRecord* hp = (const HarmonicRecord*)slots_get(p, FRM_HM);
        HarmonicRecord* hc = (HarmonicRecord*)slots_get(c, FRM_HM);
        const HarmonicRecord* hq = (const HarmonicRecord*)slots_get(q, FRM_HM);
        if (!hp || !hc || !hq) continue;
        int m = hp->nhar < hc->nhar ? hp->nhar : hc->nhar;
        if (hq->nhar < m) m = hq->nhar;
        if (m <= 0) continue;
        repair(hp->phase, hc->phase, hq->phase, m, thr);
    }
}
