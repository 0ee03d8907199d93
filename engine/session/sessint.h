/*
 * sessint.h: the session's internal operations, shared by its modules
 * (creation and loading, control sampling, segment fetch, frame mixing,
 * segment rendering) and by the engine's tests. Not for callers outside
 * the engine: they use session.h.
 */
#ifndef LIRENTA_SESSION_SESSINT_H
#define LIRENTA_SESSION_SESSINT_H

#include <stdint.h>
#include <stdio.h>

#include "model/conf.h"
#include "session/session.h"

/* ---- Creation and loading ---- */

/* Step 6 of creation: empty note queue, control list and segment list and
 * the default settings. -1 when memory runs out. */
int eng_session_init(EngineSession *s);
/* A session without front end, set up as eng_create leaves a successful
 * one (tests and tools that drive the session without a script). */
EngineSession *eng_session_new_bare(void);
/* Builds the synthesiser when there is none and the frame ring when there
 * is none, from the first voice data file's configuration or the built-in
 * one. Needs voice_db. */
void eng_build_synth(EngineSession *s);
/* A synthesiser for the session's configuration at a sample rate, with
 * its pre-roll in *preroll; NULL when the configuration cannot run at that
 * rate. The session is not changed. */
struct RtSynth *eng_new_synth(EngineSession *s, int rate, int32_t *preroll);
/* An empty frame ring of seconds / frame_period frames (at least 1, at
 * most ENG_RING_FRAMES_MAX) with the count in *frames; NULL otherwise. The
 * session is not changed. */
struct FrameSequence *eng_new_ring(EngineSession *s, double seconds, int32_t *frames);
/* The built-in model configuration (hop 160/44100 s, 128 PSD points, four
 * noise channels split at 3000, 6000 and 12000 Hz); NULL when memory runs
 * out. */
SlotContainer *eng_builtin_conf(void);

/* Which voice index file a folder offers. */
enum { ENG_INDEX_NONE = 0, ENG_INDEX_BINARY = 1, ENG_INDEX_TEXT = 2 };
/* Reads the folder's "master.l7l" whole (binary), else its "master-index"
 * (text mode, NUL-terminated); returns the kind found with a new buffer in
 * *bytes (caller frees) and its byte count in *size. */
int eng_read_voice_index(const char *folder, char **bytes, long *size);

/* ---- Control sampling ---- */

/* Rows of the five control values (and a copy of the nearest point's
 * envelope) at the n frame times t0 + i * period. NULL for an empty list.
 * When no point of the range carries a positive F0, the F0 of every row
 * is 0. */
ControlTracks *eng_sample_controls(const ControlList *list, int n, float t0, float period);
/* The same for the n frames i0 .. i0 + n - 1 of a segment whose frame 0
 * lies at t0: frame i at (i0 + i) * period + t0, so that a segment sampled
 * in pieces gets the rows it would get whole. */
ControlTracks *eng_sample_controls_from(const ControlList *list, int i0, int n, float t0, float period);
/* Releases the points at the list's head that no row at or after `before`
 * can reach: every point before the last one earlier than that time (and
 * before the last pitched one earlier than it, which the pitch of such a
 * row may still bridge from). Rows sampled at or after that time come out
 * as they would from the whole list; the tail is never released. */
void eng_release_controls(ControlList *list, float before);

/* ---- Segment fetch ---- */

/* The window of notes a fetch hands to the front end. */
typedef struct EngineWindow {
    int32_t lookback;  /* notes of the left-context part (continuations included) */
    int32_t batch;     /* notes of the batch */
    int32_t lookahead; /* notes of the right-context part */
    int32_t n;         /* notes handed to the front end */
    int32_t final;     /* 1: the window holds the whole queue up to its end note */
} EngineWindow;

/* Plans the next window of the queue: 2 when the queue is empty, 1 when
 * more notes are needed (no end note at the tail), 0 with *w filled. */
int eng_plan_window(const NoteQueue *q, int L, int B, int A, EngineWindow *w);
/* Takes the front end's answer for a planned window: copies the notes'
 * gain and curvature into their segments, keeps the batch's segments
 * (moved to session time) in s->segments, advances the score time and
 * drops the notes passed. segs is emptied (its records are kept or
 * freed). Returns 1, or 0 with status 12 (nothing changed) when the
 * counts do not describe the segments. */
int eng_take_window(EngineSession *s, const EngineWindow *w, NoteRecord **notes, const int *counts,
                    SegmentList *segs);
/* One fetch: 0 (status 12 or 50), 1 or 2. */
int eng_fetch_segments(EngineSession *s);

/* ---- Frame mixing ---- */

/* Fills the E harmonic and noise weights of a join. */
void eng_join_weights(int kind, float join_length, int E, float period, float *w_harm, float *w_noise);
/* Mixes a rendered segment into the frame ring from the ring position of
 * its start. */
void eng_mix_segment_frames(struct FrameSequence *ring, const struct FrameSequence *unit,
                            const SegmentRecord *seg, float ring_time, float period);
/* Mixes frames of a segment rendered in pieces: unit frame j is map frame
 * first + j and lands on ring frame ring_index + j, with the join weights of
 * the segment's first part where it reaches them; NULL unit frames are
 * passed over. Nothing, as for the whole segment, when its first part is
 * shorter than two frames. */
void eng_mix_segment_piece(struct FrameSequence *ring, const struct FrameSequence *unit,
                           const SegmentRecord *seg, int first, int64_t ring_index, float period);

/* ---- Segment rendering ---- */

/* The second half of a render step: renders, defers or skips the first
 * pending segment, or fetches when none is pending. */
int eng_render_segment(EngineSession *s);

#endif
