/*
 * sessrender.cpp: the render step (synthesise a final frame, or render the
 * next segment into the frame ring) and segment rendering.
 */
#include <math.h>
#include <stdlib.h>
#include <unistd.h>

#include "frameops/seqops.h"
#include "frameops/synthframe.h"
#include "frameops/timemap.h"
#include "model/frame.h"
#include "model/frameutil.h"
#include "model/vdbdecode.h"
#include "rtsynth/framedrv.h"
#include "rtsynth/rtsynth.h"
#include "session/sessint.h"
#include "speech/glottal.h"

static const double TWO_PI = 6.283185307179586;
static const double PI = 3.141592653589793;

/* Synthesises ring frame 0 and moves the ring on by one frame. */
static void synth_first_frame(EngineSession *s)
{
    FrameSequence *ring = s->frame_ring;
    int nfr = fseq_nframes(ring);
    SlotContainer *f = ring->frames[0];
    if (f) {
        if (!slots_get(f, FRM_GGEN)) s->pulse_counter = 0;
        fseq_frame_spectrum(f, ring->conf);
        frame_shift_phase(f, s->phase);
        float f0;
        if (slots_get_float(f, FRM_F0, &f0)) {
            float x = (float)((double)s->phase + (double)f0 * TWO_PI * s->frame_period);
            s->phase = (double)x > PI ? (float)((double)x - TWO_PI) : x;
        }
        rtsyn_process_frame(s->synth, f);
        slots_free(f);
    } else {
        s->pulse_counter = 0;
    }
    for (int i = 0; i + 1 < nfr; i++) ring->frames[i] = ring->frames[i + 1];
    ring->frames[nfr - 1] = fseq_frame_new(ring->conf, 0);
    s->frame_clock += s->frame_period;
}

int eng_render_step(EngineSession *s)
{
    if (!s) return 0;
    if (!s->synth || !s->frame_ring || fseq_nframes(s->frame_ring) < 1) {
        s->status = ENG_ERR_NO_SYNTH;
        return 0;
    }
    int room = s->output_ring_size - rtsyn_available(s->synth);
    int threshold = (int)(2.0 * s->frame_period * (double)s->sample_rate);
    if (room > threshold && s->frame_clock + s->frame_period < s->final_frames_time) {
        synth_first_frame(s);
        return 1;
    }
    return eng_render_segment(s);
}

/* F0 detail of each output frame: the frame's FRM_F0DELTA, or the value
 * interpolated between the nearest frames that have one (held beyond
 * them; 0 when no frame has one). */
static void f0_detail(const FrameSequence *J, int N, float *d)
{
    int nfr = fseq_nframes(J);
    int prev = -1;
    float prev_v = 0.0f;
    for (int k = 0; k < N; k++) d[k] = NAN;
    for (int k = 0; k < N && k < nfr; k++) {
        float v;
        if (J->frames[k] && slots_get_float(J->frames[k], FRM_F0DELTA, &v)) d[k] = v;
    }
    for (int k = 0; k < N; k++) {
        if (isnan(d[k])) continue;
        if (prev < 0)
            for (int j = 0; j < k; j++) d[j] = d[k];
        else
            for (int j = prev + 1; j < k; j++)
                d[j] = prev_v + (d[k] - prev_v) * ((float)(j - prev) / (float)(k - prev));
        prev = k;
        prev_v = d[k];
    }
    for (int j = prev + 1; j < N; j++) d[j] = prev < 0 ? 0.0f : prev_v;
}

/* The segment's time map (knots of the two parts, each part optionally
 * bent by its curvature); NULL when no map can be made. */
static TimeMap *segment_map(const SegmentRecord *r, float P, float c1, float c2)
{
    float x0 = r->src_marks[0] / P, x1 = r->src_marks[1] / P, x2 = r->src_marks[2] / P;
    float L0 = r->out_lengths[0], L1 = r->out_lengths[1];
    float y1 = L0 / P, y2 = (L0 + L1) / P;
    int n_out = (int)ceil((double)y2);
    int n_src = (int)ceil((double)x2);
    HarmonicRecord *knots = harm_new(3);
    if (!knots) return NULL;
    knots->ampl[0] = x0;
    knots->ampl[1] = x1;
    knots->ampl[2] = x2;
    knots->phase[0] = 0.0f;
    knots->phase[1] = y1;
    knots->phase[2] = y2;
    TimeMap *main_map = tmap_from_knots(knots, n_out, n_src, 1);
    harm_free(knots);
    int A = (int)y1;
    int B = n_out - A;
    TimeMap *p1 = (r->warp_flags[0] && !(c1 == 0.0f)) ? tmap_raised_cosine(A, A, -0.5f * c1) : tmap_identity(A);
    TimeMap *p2 = (r->warp_flags[1] && !(c2 == 0.0f)) ? tmap_raised_cosine(B, B, -0.5f * c2) : tmap_identity(B);
    TimeMap *cat = (p1 && p2) ? tmap_concat(p1, p2) : NULL;
    TimeMap *T = (cat && main_map) ? tmap_compose(cat, main_map) : NULL;
    tmap_free(main_map);
    tmap_free(p1);
    tmap_free(p2);
    tmap_free(cat);
    return T;
}

/* A segment the renderer can place: finite, non-negative, ordered marks
 * and lengths and a finite start, with a unit and an output of bounded
 * length. What the front end hands over is not trusted further than that. */
static int segment_usable(const SegmentRecord *r, float P)
{
    const float *m = r->src_marks;
    if (!(P > 0.0f) || !(fabsf(r->start) <= (float)(2.0 * ENG_TIME_MAX))) return 0;
    if (!(m[0] >= 0.0f && m[0] <= m[1] && m[1] <= m[2] && isfinite(m[2]))) return 0;
    if (!(r->out_lengths[0] >= 0.0f && r->out_lengths[1] >= 0.0f)) return 0;
    if (!isfinite(r->out_lengths[0]) || !isfinite(r->out_lengths[1])) return 0;
    /* The maps allocate per source and per output frame: an hour of source
     * at most, and no more output than two of the longest notes. */
    return m[2] <= 3600.0f && r->out_lengths[0] + r->out_lengths[1] <= (float)(2.0 * ENG_NOTE_SECONDS_MAX);
}

/* Renders map frames c0 .. c1 - 1 of segment r (times already adjusted):
 * 0 with status 150 when there is no control point, else 1 with the frames
 * in *out, or *out NULL when the unit sings nothing (no pitch in reach, a
 * unit that cannot be loaded or resampled). */
static int render_frames(EngineSession *s, SegmentRecord *r, const TimeMap *T, float P, int c0, int c1,
                         FrameSequence **out)
{
    *out = NULL;
    /* Points behind every frame still to be synthesised are no longer
     * needed (a frame up to a period before the ring's start may still
     * land on its first frame). */
    eng_release_controls(s->control_list, (float)(s->frame_clock - 2.0 * s->frame_period));
    int N = c1 - c0;
    ControlTracks *H = eng_sample_controls_from(s->control_list, c0, N, r->start, P);
    if (!H) {
        s->status = ENG_ERR_NO_CONTROLS;
        return 0;
    }
    /* No point of positive pitch in reach: nothing to sing here. */
    int pitched = N > 0;
    for (int k = 0; k < N && pitched; k++)
        if (!(H->rows[k][0] > 0.0f)) pitched = 0;
    FrameSequence *U = pitched ? vdb_load_entry(s->voice_db, r->entry ? r->entry : "", r->db_file ? r->db_file : "",
                                                r->src_marks[0], r->src_marks[2])
                               : NULL;
    TimeMap piece = {T->pos + c0, N, T->source_length};
    FrameSequence *J = U ? fseq_resample(U, &piece) : NULL;
    fseq_free(U);
    /* A unit that cannot be loaded or resampled is skipped. */
    if (J) {
        float *d = (float *)malloc((size_t)N * sizeof(float));
        if (d) {
            f0_detail(J, N, d);
            for (int k = 0; k < N; k++) H->rows[k][0] += r->f0_detail_gain * d[k];
            free(d);
        }
        int nfr = fseq_nframes(J);
        for (int j = 0; j < nfr; j++) {
            int row = j < N - 1 ? j : N - 1;
            GlottalEnvelope *env = H->glottal[row];
            if (!env || !J->frames[j]) continue;
            GlottalGenRecord *g = ggen_new(glot_pulse_callback, &s->pulse_counter);
            if (!g) continue;
            g->filter_cutoff = env->filter_cutoff;
            g->filter_slope = env->filter_slope;
            g->low_freq_gain = env->low_freq_gain;
            H->glottal[row] = NULL;
            if (slots_attach(J->frames[j], FRM_GENV, env, genv_free, genv_copy) != 0) {
                genv_free(env);
                ggen_free(g);
                continue;
            }
            slots_set_int(J->frames[j], FRM_GGEN_FLAG, 1);
            if (slots_attach(J->frames[j], FRM_GGEN, g, ggen_free, ggen_copy) != 0) ggen_free(g);
        }
        fseq_apply_controls(J, H->rows, N);
        fseq_fix_phase_jumps(J, 0.15f);
    }
    eng_tracks_free(H);
    *out = J;
    return 1;
}

/* Renders segment r (times already adjusted) into the frame ring. */
static int render_unit(EngineSession *s, SegmentRecord *r, TimeMap *T, float P)
{
    FrameSequence *J = NULL;
    if (!render_frames(s, r, T, P, 0, T->length, &J)) return 0;
    if (J) eng_mix_segment_frames(s->frame_ring, J, r, (float)s->frame_clock, P);
    fseq_free(J);
    return 1;
}

/* Frame number of ring frame 0: frames synthesised since the last reset. */
static int64_t clock_frames(const EngineSession *s)
{
    return (int64_t)llround(s->frame_clock / s->frame_period);
}

/* Takes the segment done: the final-frames time moves to `final` (its
 * start, or the start of its last piece), or to its end when nothing
 * follows it. */
static int segment_done(EngineSession *s, double final, double end)
{
    s->final_frames_time = final;
    seglist_drop_first(s->segments);
    if (s->segments->count == 0 && s->note_queue->count == 0) s->final_frames_time = end;
    return 1;
}

/* A segment whose part 2 is longer than half the ring: rendered in pieces
 * as the ring moves on, each piece mixed when it fits, so that the whole
 * segment is sung. The last piece keeps at least the length of the part 1
 * that a following segment may lay over it, so that such a part never
 * reaches frames already synthesised. */
static int render_in_pieces(EngineSession *s, SegmentRecord *r, float P, float c1, float c2, float g)
{
    double E = (double)((r->out_lengths[0] + r->out_lengths[1]) + r->start);
    if (r->skip_flags[0] && r->skip_flags[1]) return segment_done(s, r->start, E);
    if (!r->map) r->map = segment_map(r, P, c1, c2);
    const TimeMap *T = r->map;
    const int N = T ? T->length : 0;
    /* Nothing to render, or nothing the mixing would place (a first part
     * under two frames keeps the whole segment out of the ring). */
    if (N <= 0 || (int)(r->out_lengths[0] / P) < 2) return segment_done(s, r->start, E);

    const int64_t now = clock_frames(s);
    int a = r->done_frames;
    int64_t origin = a > 0 ? r->ring_origin : now + (int64_t)(int)((r->start - (float)s->frame_clock) / P);
    /* Map frames before this one fit into the ring, its last two frames
     * excepted. */
    int64_t room = (int64_t)s->ring_frames - 2 - (origin - now);
    int b;
    if (room >= N) {
        b = N;
    } else {
        const int64_t tail = (int64_t)ceil((double)g / (double)P) + 2;
        const int64_t limit = N - tail;
        const int64_t end = room < limit ? room : limit;
        const int64_t least = s->ring_frames / 4 > 1 ? s->ring_frames / 4 : 1;
        if (!(end > a && (end - a >= least || end == limit))) {
            s->final_frames_time = (double)r->start + (double)a * (double)P;
            usleep(1000);
            return 1;
        }
        b = (int)end;
    }
    /* One frame of context on each side, so that the phase repair and the
     * F0 detail see the neighbours they would see in the whole segment. */
    const int c0 = a > 0 ? a - 1 : 0;
    const int c1e = b < N ? b + 1 : N;
    FrameSequence *J = NULL;
    if (!render_frames(s, r, T, P, c0, c1e, &J)) return 0;
    if (J) {
        const int n = fseq_nframes(J);
        if (c0 < a && n > 0) {
            slots_free(J->frames[0]);
            J->frames[0] = NULL;
        }
        if (c1e > b && n > c1e - c0 - 1) {
            slots_free(J->frames[c1e - c0 - 1]);
            J->frames[c1e - c0 - 1] = NULL;
        }
        eng_mix_segment_piece(s->frame_ring, J, r, c0, origin + c0 - now, P);
        fseq_free(J);
    }
    r->ring_origin = origin;
    r->done_frames = b;
    const double piece_start = (double)r->start + (double)a * (double)P;
    if (b < N) {
        s->final_frames_time = piece_start;
        return 1;
    }
    return segment_done(s, piece_start, E);
}

int eng_render_segment(EngineSession *s)
{
    if (s->segments->count < 1) return eng_fetch_segments(s);
    SegmentRecord *r = s->segments->items[0];
    float c1 = r->warp_curvature;
    float c2 = s->segments->count > 1 ? s->segments->items[1]->warp_curvature : c1;
    float P = (float)s->frame_period;

    if (!segment_usable(r, P)) {
        /* Numbers that place nothing: the segment is dropped unrendered. */
        seglist_drop_first(s->segments);
        return 1;
    }

    float L0 = r->out_lengths[0], L1 = r->out_lengths[1];
    if (!r->taken_up) {
        float ratio = (L0 + L1) / (r->src_marks[2] - r->src_marks[0]);
        if (isfinite(ratio) && ratio < 1.0f) r->f0_detail_gain *= ratio;
        r->taken_up = 1;
    }
    /* A first part longer than g is cut at its front (the segment before
     * still covers that stretch). A second part longer than g is sung
     * whole, in pieces. */
    float g = (float)(s->buffer_seconds * 0.5 - 0.5);
    r->start += L0 - g > 0.0f ? L0 - g : 0.0f;
    r->out_lengths[0] = L0 = g < L0 ? g : L0;
    if (!isfinite(r->start)) {
        seglist_drop_first(s->segments);
        return 1;
    }
    if (L1 > g) return render_in_pieces(s, r, P, c1, c2, g);

    double E = (double)((L0 + L1) + r->start);
    if (2.0 * s->frame_period + E > s->frame_clock + s->buffer_seconds) {
        s->final_frames_time = r->start;
        usleep(1000);
        return 1;
    }
    /* Built only once the segment fits: a waiting step is retried. */
    TimeMap *T = segment_map(r, P, c1, c2);
    if (!(r->skip_flags[0] && r->skip_flags[1]) && T && T->length > 0) {
        if (!render_unit(s, r, T, P)) {
            tmap_free(T);
            return 0;
        }
    }
    tmap_free(T);
    return segment_done(s, r->start, E);
}
