/*
 * sessiondouble.h: a test double of the engine's session functions.
 *
 * Linked (object first) into test programs in place of the engine's own
 * eng_* session calls; everything else (records, envelopes,
 * eng_control_point_init, the glottal curves) stays the engine's.
 *
 * Each session records every call in order, with the note records and
 * control points (and their envelopes) copied field by field; splits words
 * into syllables from a table; and renders a sine at the f0 of the latest
 * control point at or before the time being rendered, as much as the queued
 * notes cover. Render steps can be scripted (forced results), slowed down or
 * held, so that tests can make under-runs and failures happen.
 *
 * Timing model: the queue's first lookback (2) notes that are no
 * continuations (lead-ins first) are left context; the output covers the
 * session time from 0 to the score time plus the durations of the notes
 * after the context, less the last note while no end note is queued (its
 * right context is missing), less tailLossSeconds (the real synthesiser's
 * delay) once it is. A step renders one hop while the output has room; it
 * answers 2 once the end note is queued and everything is rendered, or the
 * output is full (as the engine does when its note queue is empty but final
 * frames still wait for room).
 */
#ifndef LIRENTA_TESTS_SESSIONDOUBLE_H
#define LIRENTA_TESTS_SESSIONDOUBLE_H

#include "session/session.h"

#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace sessiondouble {

struct RecordedNote {
    bool hasPhonemes = false;
    std::vector<std::string> phonemes;
    double duration = 0.0;
    int key = 0;
    int type = 0;
    bool hasSublib = false;
    std::string sublib;
    float tSylOnset = 0.0f, tSylCoda = 0.0f, f0DetailGain = 0.0f, warpCurvature = 0.0f;

    /* "hh ax", "rest", "cont", "lead-in" or "end": what the note sings. */
    std::string what() const;
};

struct RecordedEnvelope {
    int cycle = 0;
    float filterCutoff = 0.0f, filterSlope = 0.0f, lowFreqGain = 0.0f;
    std::vector<GlottalKeyPoint> points;
};

struct RecordedPoint {
    float time = 0.0f;
    float f0 = 0.0f, tension = 0.0f, harmonicGain = 0.0f, noiseGain = 0.0f, formantScale = 0.0f;
    bool hasEnvelope = false;
    RecordedEnvelope envelope;
};

struct Call {
    std::string name;    /* the function, e.g. "eng_enqueue_note" */
    std::string text;    /* its string argument, if any */
    double number = 0.0; /* its numeric argument, if any */
    int result = 0;      /* what it returned (0 for void functions) */
    RecordedNote note;   /* eng_enqueue_note, eng_enqueue_lead_in, eng_enqueue_end */
    RecordedPoint point; /* eng_add_control_point */
};

/* How new sessions behave; set before they are created. */
struct Script {
    /* word -> syllables (each a list of phonemes); words absent give NULL.
     * Text beginning with "." is phoneme input: one syllable of the
     * space-separated phonemes after it. */
    std::map<std::string, std::vector<std::vector<std::string>>> syllables;
    /* word -> the status with which the session refuses it (NULL answer). */
    std::map<std::string, int> refusedWords;
    bool createFails = false;
    int loadStatus = 0;          /* eng_load_voice_db's answer */
    int refuseRatesAbove = 0;    /* eng_set_sample_rate keeps the old rate above this (0: never) */
    int outputCapacity = 88200;  /* samples the output holds */
    int hop = 441;               /* samples rendered per step */
    double tailLossSeconds = 0.04;
    /* Output samples discarded after creation and after every reset, as
     * the engine discards its synthesiser's delay: eng_samples_available
     * leaves them out, and eng_read_samples counts the ones it discards
     * among its n attempts. */
    int prerollSamples = 0;
    /* Once this many samples are rendered (since the last reset), every
     * render step fails as the engine does mid-song (0: never). */
    long failAfterSamples = 0;
};

/* The script of sessions created from now on; reset() restores the default. */
Script &script();
void reset();

class Session {
public:
    EngineSession *base = nullptr; /* the handle callers hold */

    std::vector<Call> calls() const;
    std::vector<Call> callsNamed(const std::string &name) const;
    /* The queue in the session's order: lead-ins at the front. */
    std::vector<RecordedNote> queue() const;
    std::vector<RecordedPoint> points() const;
    int renderSteps() const;
    /* Render steps that have returned (a step killed midway never does). */
    int completedSteps() const;
    /* Every sample rendered since the last reset, read or not. */
    std::vector<float> history() const;
    double scoreTime() const;
    /* Samples rendered so far (read or not). */
    long rendered() const;

    /* Results the next render steps return instead of working. */
    void forceResults(const std::vector<int> &results);
    /* Every render step sleeps this long first. */
    void setStepDelay(std::chrono::microseconds delay);
    /* While held, render steps render nothing and answer 1 (after 1 ms). */
    void setHold(bool hold);

    /* Implementation, for the double's own functions. */
    mutable std::mutex lock;
    Script script;
    bool loaded = false;
    std::vector<Call> log;
    std::deque<RecordedNote> notes;
    std::vector<RecordedPoint> accepted;
    std::deque<float> output;
    std::deque<int> forced;
    std::chrono::microseconds stepDelay{0};
    bool hold = false;
    int steps = 0;
    int completed = 0;
    std::vector<float> produced_history;
    long produced = 0;
    size_t pointCursor = 0;
    double phase = 0.0;
    int preroll = 0; /* still to discard */
};

/* The double behind a handle from eng_create. */
Session *of(EngineSession *s);

} // namespace sessiondouble

#endif
