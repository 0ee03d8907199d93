/*
 * session.h: the synthesis engine's session interface (plain C).
 *
 * An EngineSession is one voice of the engine: a front-end script state for
 * one language and phoneme set, one voice database, the queue of notes
 * still to sing, the control points, the segments and model frames in
 * preparation, and the real-time synthesiser whose output ring the caller
 * drains. This is the only engine header callers outside the engine need.
 *
 * Calling order: eng_create, eng_load_voice_db; eng_set_sample_rate,
 * eng_set_batch_notes, eng_set_buffer_seconds, eng_set_use_lock; then
 * eng_set_score_time, eng_enqueue_lead_in for missing left context,
 * eng_enqueue_note / eng_add_control_point as the score is read ahead,
 * eng_enqueue_end after the last note, and eng_render_step in a loop while
 * eng_samples_available / eng_read_samples drain the output; eng_reset to
 * stop; eng_destroy.
 *
 * Threads: one thread drives a session. With the use-lock flag set, one
 * other thread may call eng_samples_available and eng_read_samples while
 * the driver runs eng_render_step; everything else runs only while no
 * reader is active.
 */
#ifndef LIRENTA_SESSION_SESSION_H
#define LIRENTA_SESSION_SESSION_H

#include <stdint.h>

#include "session/containers.h"
#include "session/genv.h"
#include "session/records.h"

#ifdef __cplusplus
extern "C" {
#endif

struct lua_State;
struct RtSynth;
struct FrameSequence;
struct VoiceDatabase;

/* Status codes: stored in EngineSession.status by the storing operations;
 * ENG_ERR_RANGE and ENG_ERR_TIME are returned by the queueing operations
 * and stored by a setter that refuses its value. */
enum {
    ENG_OK = 0,
    ENG_ERR_SCRIPT_LOAD = 10,  /* the front-end script chunk failed to load */
    ENG_ERR_SCRIPT_RUN = 11,   /* running the chunk failed */
    ENG_ERR_SCRIPT_CALL = 12,  /* a front-end call failed or answered nothing */
    ENG_ERR_LANGUAGE = 13,     /* the language resources failed to load */
    ENG_ERR_INIT_CODE1 = 20,   /* front-end initialisation answered code 1 */
    ENG_ERR_INIT_CODE2 = 21,   /* front-end initialisation answered code 2 */
    ENG_ERR_INDEX = 30,        /* no voice index file opened, or index code 1 */
    ENG_ERR_INDEX_CODE2 = 31,  /* the text index reader answered code 2 */
    ENG_ERR_INDEX_SETUP = 32,  /* the index gave nothing or its set-up failed */
    ENG_ERR_VOICE_DATA = 33,   /* a voice data file is there but unreadable (not a
                                  regular file, broken header, index or records,
                                  or a model the synthesiser cannot run) */
    ENG_ERR_NO_ENV = 50,       /* the front end has no environment */
    ENG_ERR_NO_SYLLABLES = 60, /* a lyric with text in it gave no syllables */
    ENG_ERR_TOO_MANY_PHONEMES = 61, /* a lyric or note of more bytes, syllables or
                                       phonemes than a note can sing in real time */
    ENG_ERR_NO_SYNTH = 51,     /* render step without synthesiser or frame ring */
    ENG_ERR_RANGE = 100,       /* an argument is out of range (or NULL) */
    ENG_ERR_TIME = 101,        /* bad duration, non-finite, negative or out-of-order time */
    ENG_ERR_NO_CONTROLS = 150  /* no control point to sample for a segment */
};

/* What the session accepts. Setters refuse values outside their range:
 * they store ENG_ERR_RANGE in status, return the setting in use and keep
 * the synthesiser, the frame ring and their contents as they were. The
 * queueing operations answer ENG_ERR_RANGE (values) or ENG_ERR_TIME
 * (times and durations) and queue nothing. */
#define ENG_SAMPLE_RATE_MIN 8000      /* Hz */
#define ENG_SAMPLE_RATE_MAX 192000    /* Hz */
#define ENG_BUFFER_SECONDS_MIN 1.5f   /* frame ring; shorter rings cannot hold a
                                         segment's crossfade and a piece of it */
#define ENG_BUFFER_SECONDS_MAX 60.0f  /* twice the editor's largest frame buffer */
#define ENG_RING_FRAMES_MAX 65536     /* frames of the ring, whatever the hop */
#define ENG_BATCH_NOTES_MAX 1024      /* notes per front-end call; above: ignored */
#define ENG_NOTE_SECONDS_MAX 3600.0   /* longest note: 150 bars of 4/4 at 10 bpm */
#define ENG_TIME_MAX 36000.0          /* |score time| and control point times, s */
#define ENG_GAIN_MAX 100.0f           /* harmonic and noise gain (+40 dB) */
#define ENG_FORMANT_SCALE_MAX 4.0f    /* formant scale */
#define ENG_NOTE_FACTOR_MAX 16.0f     /* |f0_detail_gain| and |warp_curvature| */
#define ENG_GLOTTAL_VALUE_MAX 16.0f   /* |mean| and |randomness| of a key point,
                                         and the low-frequency gain */
#define ENG_GLOTTAL_CUTOFF_MAX 20000.0f /* Hz, filter cut-off of an envelope */
#define ENG_GLOTTAL_SLOPE_MAX 200.0f  /* dB per octave, 0 up to this */
#define ENG_GLOTTAL_POINTS_MAX 65536  /* key points of an envelope */
#define ENG_LYRIC_BYTES_MAX 1024      /* text of one lyric given to the front end */
#define ENG_NOTE_PHONEMES_MAX 64      /* phonemes of one lyric, and of one note: the
                                         front end's work grows with them, and past
                                         this a note no longer renders in real time
                                         (no sung syllable comes near it) */

typedef struct EngineSession {
    int32_t status;               /* last stored status */
    int32_t sample_rate;          /* Hz */
    double frame_period;          /* model frame hop, seconds */
    int32_t preroll_samples;      /* output samples still to discard */
    int32_t output_ring_size;     /* synthesiser output ring, samples */
    int32_t ring_frames;          /* frames in the frame ring */
    double buffer_seconds;        /* wanted frame ring length (single precision value) */
    int32_t lookahead_notes;      /* right-context notes per window */
    int32_t lookback_notes;       /* left-context notes per window */
    int32_t batch_notes;          /* notes rendered per front-end call */
    double score_time;            /* start of the first note after the left context */
    double final_frames_time;     /* ring frames before this time are final */
    double frame_clock;           /* time of ring frame 0 */
    int32_t first_batch;          /* 1 until the first batch was taken */
    NoteQueue *note_queue;
    ControlList *control_list;
    struct lua_State *lua;        /* front-end script state */
    SegmentList *segments;        /* segments waiting to be rendered */
    int32_t pulse_counter;        /* glottal pulse counter of the frames' generators */
    struct FrameSequence *frame_ring; /* ring of future model frames */
    struct RtSynth *synth;        /* real-time synthesiser */
    float phase;                  /* running fundamental phase, radians */
    struct VoiceDatabase *voice_db;
    int64_t nonfinite_samples;    /* samples the synthesiser gave that were not
                                     finite, delivered as 0 (0 unless something
                                     upstream went wrong); never reset */
} EngineSession;

/* ---- Session object and settings -------------------------------------- */

/* New session with its front end set up for the language and phoneme set
 * (dictionaries from resource_dir when use_files is non-zero). Front-end
 * failures are reported only in status (10, 11, 12, 13, 20, 21); NULL
 * only when memory runs out. */
EngineSession *eng_create(const char *language, const char *phoneset, const char *resource_dir,
                          int use_files);
/* Frees the session and everything it holds; NULL is ignored. */
void eng_destroy(EngineSession *s);

/* Every function below answers a NULL session with ENG_ERR_RANGE, or with
 * its "nothing" value (0, NULL, no effect), and never touches it. */

/* Use-lock flag of the synthesiser's output ring (1: reads may run on
 * another thread). Nothing without a synthesiser. */
void eng_set_use_lock(EngineSession *s, int flag);
/* Sets the sample rate, ENG_SAMPLE_RATE_MIN to ENG_SAMPLE_RATE_MAX (a
 * loaded session rebuilds its synthesiser); returns the rate in use. */
int eng_set_sample_rate(EngineSession *s, int rate);
/* Sets the frame ring length, ENG_BUFFER_SECONDS_MIN to
 * ENG_BUFFER_SECONDS_MAX (a loaded session rebuilds the ring); returns the
 * argument, or the rebuilt ring's length in seconds (refused: the ring's
 * length in use, or the stored length without a ring). */
float eng_set_buffer_seconds(EngineSession *s, float seconds);
/* Notes per front-end call; values below 1 store 1, values above
 * ENG_BATCH_NOTES_MAX are refused. */
void eng_set_batch_notes(EngineSession *s, int n);
/* Output time at which the first queued note after the left context
 * starts: 0, or ENG_ERR_TIME (not stored, nothing changed) for a time that
 * is not finite or beyond ENG_TIME_MAX either way. */
int eng_set_score_time(EngineSession *s, double seconds);
/* Syllables of a word (a StringList of phoneme names per syllable, freed
 * with strlist_list_free), or NULL; stores 0, 12 or 50. A word that cannot
 * be sung is refused with NULL and a status of its own, never answered
 * with silence: ENG_ERR_NO_SYLLABLES when a word with anything but white
 * space in it gives no syllables, ENG_ERR_TOO_MANY_PHONEMES when it is
 * longer than ENG_LYRIC_BYTES_MAX or gives more than ENG_NOTE_PHONEMES_MAX
 * phonemes. An empty or blank word gives an empty list and 0. */
StringList *eng_word_syllables(EngineSession *s, const char *word);
int eng_get_lookback_notes(EngineSession *s);

/* ---- Voice database ------------------------------------------------------ */

/* Reads the folder's voice index ("master.l7l", else "master-index"; only
 * a regular file counts) into the front end, opens the voice data files it
 * names and builds the synthesiser and the frame ring. Returns and stores
 * 0, 12, 30, 31, 32, 33 or 50; on 33 the session keeps no voice database
 * (a voice data file that is missing is not an error: its units come from
 * model files in the folder). */
int eng_load_voice_db(EngineSession *s, const char *folder);

/* ---- Notes and control points (not stored; 0, 100 or 101) -------------- */

/* A note: duration above 0 and at most ENG_NOTE_SECONDS_MAX (else 101),
 * type 0 to 4, f0_detail_gain and warp_curvature finite and within
 * ENG_NOTE_FACTOR_MAX either way (else 100), a lyric note of at most
 * ENG_NOTE_PHONEMES_MAX phonemes (else ENG_ERR_TOO_MANY_PHONEMES). */
int eng_enqueue_note(EngineSession *s, const NoteRecord *note);
int eng_enqueue_end(EngineSession *s);
int eng_enqueue_lead_in(EngineSession *s);
/* Times from 0 to ENG_TIME_MAX in non-decreasing order (else 101). */
int eng_add_pitch_point(EngineSession *s, float time, float f0);
/* A point (else 100): f0 finite and below 2000 (0 or below: no pitch);
 * tension -1 to 1; harmonic and noise gain 0 to ENG_GAIN_MAX; formant
 * scale 0 to ENG_FORMANT_SCALE_MAX; an envelope, when given, with 0 to
 * ENG_GLOTTAL_POINTS_MAX key points (an envelope without key points
 * changes no pulse), cut-off 0 to ENG_GLOTTAL_CUTOFF_MAX, slope 0 to
 * ENG_GLOTTAL_SLOPE_MAX, low-frequency gain and every mean and randomness
 * within ENG_GLOTTAL_VALUE_MAX. */
int eng_add_control_point(EngineSession *s, float time, const ControlPoint *point);
/* Timing of the queued notes as the front end sees them: one value per row
 * and the extra number in aux_value; NULL with the status stored. */
ControlTracks *eng_score_timing(EngineSession *s);
/* Empties notes, control points and segments, clears the rings and clocks
 * and re-arms the pre-roll; settings, front end and voice database stay. */
void eng_reset(EngineSession *s);

/* ---- Output ---------------------------------------------------------------- */

int eng_samples_available(EngineSession *s);
/* Moves up to n samples into out[0..]; returns how many were stored.
 * Samples are always finite. */
int eng_read_samples(EngineSession *s, float *out, int n);

/* ---- Rendering --------------------------------------------------------------- */

/* One unit of work: 0 failure (status set), 1 progress or a short wait,
 * 2 nothing pending and the note queue empty. Every ring length the
 * session accepts sings every note whole: a segment longer than the ring
 * holds is rendered in pieces as the ring moves on. */
int eng_render_step(EngineSession *s);

#ifdef __cplusplus
}

/* ---- Glottal curves (speech/glottal.cpp) ------------------------------------ */

/* The two speech-model functions whose curves the editor's glottal-source
 * editor plots, declared here so that the editor needs no other engine
 * header. They have C++ linkage (C++ callers only).
 *
 * glot_pulse_shape: the instants of the pulse that kp's means (randomness
 * ignored) make of an Rd pulse at f0: te and tp in seconds, ta as a fraction
 * of the period.
 * glot_flow_curves: n samples of that pulse's glottal flow over one period
 * (a new array, freed by the caller); spectrum_db, when not NULL, receives
 * the flow's magnitude spectrum in dB at bins 0 .. n/2. n is a power of two. */
void glot_pulse_shape(GlottalKeyPoint kp, float rd, float f0, float *te_out, float *tp_out, float *ta_out);
float *glot_flow_curves(GlottalKeyPoint kp, float rd, float f0, float rate, int n, float *spectrum_db);
#endif

#endif
