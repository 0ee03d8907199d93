/*
 * sessqueue.cpp: the note queue and the control list of a session, the
 * score-timing query and the reset.
 */
#include <math.h>
#include <stdlib.h>

#include "frameops/synthframe.h"
#include "model/conf.h"
#include "rtsynth/rtsynth.h"
#include "session/session.h"
#include "session/sessint.h"

#include "frontend/luabridge.h"
#include "frontend/scorebuild.h"

/* A note factor the renderer can use: finite and within the bound either way. */
static int note_factor_ok(float v)
{
    // A NaN compares false and an infinity exceeds the bound, so both are refused.
    return fabsf(v) <= ENG_NOTE_FACTOR_MAX;
}

// Every field the renderer reads is checked before anything is allocated, so a refused note leaves
// the queue unchanged; the queue stores a note_copy and never the caller's record.
int eng_enqueue_note(EngineSession *s, const NoteRecord *note)
{
    if (!s || !note) return ENG_ERR_RANGE;
    /* Written so that a NaN fails. */
    if (!(note->duration > 0.0 && note->duration <= ENG_NOTE_SECONDS_MAX)) return ENG_ERR_TIME;
    // The unsigned cast turns negative types into huge values, so this one test admits only types
    // 0 to 4.
    if ((uint32_t)note->type > 4u) return ENG_ERR_RANGE;
    if (!note_factor_ok(note->f0_detail_gain) || !note_factor_ok(note->warp_curvature)) return ENG_ERR_RANGE;
    // Phonemes are bounded only for lyrics; a lyric with none passes here and becomes a rest
    // below.
    if (note->type == NOTE_LYRIC && note->phonemes && note->phonemes->count > ENG_NOTE_PHONEMES_MAX)
        return ENG_ERR_TOO_MANY_PHONEMES;
    NoteRecord *c = note_copy(note);
    if (!c) return ENG_ERR_RANGE;
    // Changed on the copy, so the caller's record keeps NOTE_LYRIC.
    if (c->type == NOTE_LYRIC && (!c->phonemes || c->phonemes->count == 0)) c->type = NOTE_REST;
    if (noteq_push_back(s->note_queue, c) != 0) {
        note_free(c);
        return ENG_ERR_RANGE;
    }
    return ENG_OK;
}

int eng_enqueue_end(EngineSession *s)
{
    if (!s) return ENG_ERR_RANGE;
    // Returns ENG_OK whether or not the end marker was allocated and queued; it goes behind every
    // queued note.
    NoteRecord *n = note_new(NULL, 1.0, 60, NOTE_END);
    if (n && noteq_push_back(s->note_queue, n) != 0) note_free(n);
    return ENG_OK;
}

int eng_enqueue_lead_in(EngineSession *s)
{
    if (!s) return ENG_ERR_RANGE;
    // Pushed at the front, so the lead-in precedes notes queued earlier; a failed allocation or
    // push is not reported.
    NoteRecord *n = note_new(NULL, 0.5, 60, NOTE_LEAD_IN);
    if (n && noteq_push_front(s->note_queue, n) != 0) note_free(n);
    return ENG_OK;
}

// Appends a node holding its own five values and, when given, a genv_copy of the envelope; on any
// allocation failure the pieces made so far are released and the list is unchanged.
static int append_control(ControlList *l, float time, const float v[5], const GlottalEnvelope *env)
{
    // Times may repeat but not go back: with a tail at 1.0, a time of 1.0 is appended and 0.5
    // gives ENG_ERR_TIME. An empty list takes any time.
    if (l->tail && l->tail->time > time) return ENG_ERR_TIME;
    ControlNode *n = (ControlNode *)calloc(1, sizeof(ControlNode));
    float *values = (float *)malloc(5 * sizeof(float));
    GlottalEnvelope *g = env ? (GlottalEnvelope *)genv_copy(env) : NULL;
    if (!n || !values || (env && !g)) {
        free(n);
        free(values);
        genv_free(g);
        return ENG_ERR_RANGE;
    }
    for (int i = 0; i < 5; i++) values[i] = v[i];
    n->time = time;
    n->values = values;
    n->glottal = g;
    n->value_count = 5;
    n->prev = l->tail;
    if (l->tail)
        l->tail->next = n;
    else
        l->head = n;
    l->tail = n;
    l->count++;
    return ENG_OK;
}

/* Within [lo, hi]; a NaN fails. */
static int within(float v, float lo, float hi)
{
    return v >= lo && v <= hi;
}

/* An envelope whose every value the synthesiser can use. */
static int envelope_ok(const GlottalEnvelope *e)
{
    if (e->point_count < 0 || e->point_count > ENG_GLOTTAL_POINTS_MAX) return 0;
    if (e->point_count > 0 && !e->points) return 0;
    if (!within(e->filter_cutoff, 0.0f, ENG_GLOTTAL_CUTOFF_MAX) ||
        !within(e->filter_slope, 0.0f, ENG_GLOTTAL_SLOPE_MAX) ||
        !within(e->low_freq_gain, -ENG_GLOTTAL_VALUE_MAX, ENG_GLOTTAL_VALUE_MAX))
        return 0;
    const float m = ENG_GLOTTAL_VALUE_MAX;
    for (int32_t i = 0; i < e->point_count; i++) {
        const GlottalKeyPoint *p = &e->points[i];
        const float v[10] = {p->return_mean,    p->return_random,    p->open_mean,   p->open_random,
                             p->skew_mean,      p->skew_random,      p->amplitude_mean,
                             p->amplitude_random, p->offset_mean,    p->offset_random};
        for (float x : v)
            if (!within(x, -m, m)) return 0;
    }
    return 1;
}

/* A time the control list can hold. */
static int control_time_ok(float time)
{
    return within(time, 0.0f, (float)ENG_TIME_MAX);
}

// Values are stored as f0, tension, harmonic gain, noise gain, formant scale, the layout
// eng_add_pitch_point also uses. An F0 of 0 or below passes here.
int eng_add_control_point(EngineSession *s, float time, const ControlPoint *p)
{
    if (!s || !p) return ENG_ERR_RANGE;
    /* A NaN time would break the time order: refused like a negative one. */
    if (!control_time_ok(time)) return ENG_ERR_TIME;
    /* Written so that a NaN fails every test; an F0 of 0 or below carries
     * no pitch, but it must still be a number. */
    if (!(p->f0 < 2000.0f && isfinite(p->f0)) || !within(p->tension, -1.0f, 1.0f) ||
        !within(p->harmonic_gain, 0.0f, ENG_GAIN_MAX) || !within(p->noise_gain, 0.0f, ENG_GAIN_MAX) ||
        !within(p->formant_scale, 0.0f, ENG_FORMANT_SCALE_MAX))
        return ENG_ERR_RANGE;
    if (p->glottal && !envelope_ok(p->glottal)) return ENG_ERR_RANGE;
    const float v[5] = {p->f0, p->tension, p->harmonic_gain, p->noise_gain, p->formant_scale};
    return append_control(s->control_list, time, v, p->glottal);
}

int eng_add_pitch_point(EngineSession *s, float time, float f0)
{
    if (!s) return ENG_ERR_RANGE;
    if (!control_time_ok(time)) return ENG_ERR_TIME;
    // Unlike a full control point, a pitch point must carry pitch: 0, negative or NaN is refused.
    if (!(f0 > 0.0f && f0 < 2000.0f)) return ENG_ERR_RANGE;
    const float v[5] = {f0, 0.0f, 1.0f, 1.0f, 1.0f};
    return append_control(s->control_list, time, v, NULL);
}

// Snapshots the queued notes, has the Lua side build the score from them, and returns its timing
// values as one-column tracks with the extra value in aux_value; each failure leaves its code in
// status.
ControlTracks *eng_score_timing(EngineSession *s)
{
    if (!s) return NULL;
    if (!s->lua) {
        s->status = ENG_ERR_NO_ENV;
        return NULL;
    }
    int n = s->note_queue->count;
    // At least one slot, so an empty queue still gets an array and builds an empty score.
    NoteRecord **notes = (NoteRecord **)calloc(n > 0 ? (size_t)n : 1, sizeof(NoteRecord *));
    if (!notes) {
        s->status = ENG_ERR_SCRIPT_CALL;
        return NULL;
    }
    int i = 0;
    for (NoteNode *node = s->note_queue->head; node && i < n; node = node->next) notes[i++] = node->note;
    s->status = luab_build_score(s->lua, notes, i);
    free(notes);
    if (s->status != ENG_OK) return NULL;
    int count = 0;
    float extra = 0.0f;
    float *values = luab_score_timing(s->lua, &count, &extra);
    if (!values) {
        s->status = ENG_ERR_SCRIPT_CALL;
        return NULL;
    }
    // A negative count gives zero frames; the tracks belong to the caller.
    ControlTracks *t = eng_tracks_new(count > 0 ? count : 0, 1);
    if (t) {
        for (int k = 0; k < t->frames; k++) t->rows[k][0] = values[k];
        t->aux_value = extra;
    }
    free(values);
    return t;
}

// Drops every queued note, control point and segment and zeroes the clocks; the synthesiser and
// the ring length are kept.
void eng_reset(EngineSession *s)
{
    if (!s) return;
    noteq_free(s->note_queue);
    ctrlist_free(s->control_list);
    seglist_free(s->segments);
    s->note_queue = noteq_new();
    s->control_list = ctrlist_new();
    s->segments = seglist_new();
    s->score_time = 0.0;
    s->final_frames_time = 0.0;
    s->frame_clock = 0.0;
    s->phase = 0.0f;
    s->first_batch = 1;
    // Zeroed so the next glottal envelope starts from its first key point.
    s->pulse_counter = 0;
    /* Without a synthesiser or frame ring (nothing loaded) only the lists
     * and clocks are reset. */
    FrameSequence *ring = s->frame_ring;
    if (ring) {
        // Each slot gets a fresh empty frame, so ring frame 0 is again the frame at clock 0.
        int nfr = fseq_nframes(ring);
        for (int i = 0; i < nfr; i++) {
            slots_free(ring->frames[i]);
            ring->frames[i] = fseq_frame_new(ring->conf, 0);
        }
    }
    if (s->synth) {
        rtsyn_reset(s->synth);
        // Latency is 40 ms of samples, 1764 at 44100 Hz; rtsyn_set_latency's result becomes the
        // preroll.
        s->preroll_samples = rtsyn_set_latency(s->synth, (int)(s->sample_rate * 0.04));
    }
}
