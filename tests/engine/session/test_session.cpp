/*
 * Checks the engine session end to end at the API level: a bare session's defaults and setters,
 * creation with an unusable front end, validation of queued notes and control points, choice and
 * loading of the voice index, the built-in configuration, pre-roll handling on output reads, use
 * from C, and refusal of unsingable lyrics. Each test builds its own session (bare, created, or
 * loaded through the fixture helpers) and destroys it at the end. Errors are checked both as
 * return values and as the code left in s->status, and a session without a synthesiser must answer
 * calls with errors or zeros rather than fail.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "frameops/synthframe.h"
#include "session_fixture.h"

namespace test_session_cpp
{

TEST(Session, CreationDefaultsAndSetters)
{
    // A bare session has its note queue, control list and segment list but no synthesiser or frame
    // ring; the output ring of 88200 samples is two seconds at 44100 Hz.
    EngineSession *s = eng_session_new_bare();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->status, ENG_OK);
    EXPECT_EQ(s->sample_rate, 44100);
    EXPECT_EQ(s->output_ring_size, 88200);
    EXPECT_EQ(s->buffer_seconds, 10.0);
    EXPECT_EQ(s->lookahead_notes, 2);
    EXPECT_EQ(s->batch_notes, 8);
    EXPECT_EQ(s->first_batch, 1);
    EXPECT_EQ(eng_get_lookback_notes(s), 2);
    ASSERT_NE(s->note_queue, nullptr);
    ASSERT_NE(s->control_list, nullptr);
    ASSERT_NE(s->segments, nullptr);
    EXPECT_EQ(s->synth, nullptr);
    EXPECT_EQ(s->frame_ring, nullptr);

    // Each pair is {requested, stored}: any batch size below 1, here 0 and -3, is stored as 1,
    // while 5 and 24 are kept as given.
    const int batch[][2] = {{5, 5}, {1, 1}, {0, 1}, {-3, 1}, {24, 24}};
    for (auto &b : batch) {
        eng_set_batch_notes(s, b[0]);
        EXPECT_EQ(s->batch_notes, b[1]);
    }
    eng_set_score_time(s, -1.25);
    EXPECT_EQ(s->score_time, -1.25);

    /* Unloaded: the setters build nothing; use-lock needs a synthesiser. */
    EXPECT_EQ(eng_set_buffer_seconds(s, 5.0f), 5.0f);
    // Unloaded, the buffer length comes back exactly as asked; a loaded session instead rounds it
    // to whole frames (5 s gives 4.9995465 s further down).
    EXPECT_EQ(s->frame_ring, nullptr);
    EXPECT_EQ(eng_set_sample_rate(s, 48000), 48000);
    EXPECT_EQ(s->synth, nullptr);
    // Must not fail even though there is no synthesiser to pass the flag to.
    eng_set_use_lock(s, 0);

    /* No synthesiser: nothing available, reads give zeros. */
    float out[8];
    for (float &v : out) v = 7.0f;
    EXPECT_EQ(eng_samples_available(s), 0);
    // A zero-length read writes nothing, so the 7.0 sentinel survives in out[0].
    EXPECT_EQ(eng_read_samples(s, out, 0), 0);
    EXPECT_EQ(out[0], 7.0f);
    // Without a synthesiser a read still returns 0, but it fills the whole requested span with
    // zeros.
    EXPECT_EQ(eng_read_samples(s, out, 8), 0);
    for (float v : out) EXPECT_EQ(v, 0.0f);

    /* Render steps report 51 and change nothing. */
    for (int i = 0; i < 3; i++) {
        // The error is not latched once: every call returns 0 and sets ENG_ERR_NO_SYNTH again.
        EXPECT_EQ(eng_render_step(s), 0);
        EXPECT_EQ(s->status, ENG_ERR_NO_SYNTH);
    }
    eng_destroy(s);
    // Destroying a null session is allowed.
    eng_destroy(nullptr);
}

TEST(Session, CreateWithoutUsableFrontEndReportsThroughStatus)
{
    /* A language whose set-up fails, or a build without the script
     * bridge: a session still comes back, with a non-zero status. */
    EngineSession *s = eng_create("no-such-language", "no-such-set", "/nonexistent", 0);
    // Creation never yields null here; the set-up failure is only visible in the status.
    ASSERT_NE(s, nullptr);
    EXPECT_NE(s->status, ENG_OK);
    // With no usable front end, syllabification returns null and sets ENG_ERR_NO_ENV, replacing
    // the creation status.
    StringList *syl = eng_word_syllables(s, "hello");
    EXPECT_EQ(syl, nullptr);
    EXPECT_EQ(s->status, ENG_ERR_NO_ENV);
    TempFolder dir;
    // An empty folder holds no index file, so loading fails with ENG_ERR_INDEX and stores it.
    EXPECT_EQ(eng_load_voice_db(s, dir.path.c_str()), ENG_ERR_INDEX);
    EXPECT_EQ(s->status, ENG_ERR_INDEX);
    eng_destroy(s);
}

TEST(SessionQueue, NoteValidationTable)
{
    EngineSession *s = eng_session_new_bare();
    StringList *ph = strlist_new(1);
    ph->items[0] = strdup("a");
    struct Case {
        double duration;
        int type;
        int want;
    } cases[] = {
        {0.0, NOTE_LYRIC, ENG_ERR_TIME},  {-1.0, 9, ENG_ERR_TIME},        {NAN, NOTE_REST, ENG_ERR_TIME},
        {0.5, 5, ENG_ERR_RANGE},          {0.5, -1, ENG_ERR_RANGE},        {0.5, NOTE_END, ENG_OK},
        {0.25, NOTE_LYRIC, ENG_OK},       {0.25, NOTE_CONTINUATION, ENG_OK},
    };
    int queued = 0;
    // Duration is checked before type: -1.0 with type 9 gives ENG_ERR_TIME, not RANGE, and NaN
    // fails as a time. Types 5 and -1 are out of range, and NOTE_END is accepted through the
    // ordinary enqueue call.
    for (const Case &c : cases) {
        NoteRecord *n = note_new(ph, c.duration, 60, c.type);
        EXPECT_EQ(eng_enqueue_note(s, n), c.want) << c.duration << " " << c.type;
        if (c.want == ENG_OK) queued++;
        // A refused note leaves the queue count unchanged.
        EXPECT_EQ(s->note_queue->count, queued);
        // Freeing the caller's note at once is allowed because the queue holds its own record, as
        // the check on tail->note below shows.
        note_free(n);
    }
    EXPECT_EQ(s->status, ENG_OK);

    /* A lyric note without phonemes, or with an empty list, is a rest;
     * the caller's record keeps its type. */
    StringList *empty = strlist_new(0);
    // Both a null list and an empty one turn a lyric note into a rest.
    for (StringList *p : {(StringList *)nullptr, empty}) {
        NoteRecord *n = note_new(p, 0.5, 64, NOTE_LYRIC);
        EXPECT_EQ(eng_enqueue_note(s, n), ENG_OK);
        EXPECT_EQ(n->type, NOTE_LYRIC);
        EXPECT_EQ(s->note_queue->tail->note->type, NOTE_REST);
        EXPECT_NE(s->note_queue->tail->note, n);
        note_free(n);
    }
    strlist_free(empty);
    strlist_free(ph);
    eng_destroy(s);
}

TEST(SessionQueue, LeadInsGoToTheFrontEndNoteToTheBack)
{
    EngineSession *s = eng_session_new_bare();
    // Lead-ins are placed at the front, so the rest and the end note queued afterwards follow them
    // in call order.
    EXPECT_EQ(eng_enqueue_lead_in(s), 0);
    EXPECT_EQ(eng_enqueue_lead_in(s), 0);
    NoteRecord *n = note_new(nullptr, 0.75, 67, NOTE_REST);
    EXPECT_EQ(eng_enqueue_note(s, n), 0);
    note_free(n);
    EXPECT_EQ(eng_enqueue_end(s), 0);
    NoteQueue *q = s->note_queue;
    ASSERT_EQ(q->count, 4);
    const int types[4] = {NOTE_LEAD_IN, NOTE_LEAD_IN, NOTE_REST, NOTE_END};
    // Lead-ins last 0.5 s and the end note 1.0 s; every note here carries no phonemes and an F0
    // detail gain of 1.
    const double durs[4] = {0.5, 0.5, 0.75, 1.0};
    NoteNode *p = q->head;
    NoteNode *prev = nullptr;
    // Walking forward while checking each prev link proves the queue is doubly linked and that
    // tail is the last node reached.
    for (int i = 0; i < 4; i++, prev = p, p = p->next) {
        EXPECT_EQ(p->note->type, types[i]);
        EXPECT_EQ(p->note->duration, durs[i]);
        EXPECT_EQ(p->prev, prev);
        EXPECT_EQ(p->note->phonemes, nullptr);
        EXPECT_EQ(p->note->f0_detail_gain, 1.0f);
    }
    EXPECT_EQ(prev, q->tail);
    // The head is a lead-in, which has key 60 even though the only note given by the caller had
    // key 67.
    EXPECT_EQ(q->head->note->key, 60);
    eng_destroy(s);
}

TEST(SessionQueue, ControlPointValidation)
{
    EngineSession *s = eng_session_new_bare();
    ControlPoint cp;
    struct Case {
        float time, f0, tension, hg, ng, fs;
        int want;
    } cases[] = {
        {1.0f, 200, 0, 1, 1, 1, ENG_OK},
        {1.0f, 0, 0, 1, 1, 1, ENG_OK},     /* equal time, F0 0: carries no pitch */
        {0.5f, 200, 0, 1, 1, 1, ENG_ERR_TIME},
        {-0.1f, 9999, 9, -1, -1, -1, ENG_ERR_TIME},
        {NAN, 200, 0, 1, 1, 1, ENG_ERR_TIME},
        {2.0f, 2000, 0, 1, 1, 1, ENG_ERR_RANGE},
        {2.0f, 200, 1.5f, 1, 1, 1, ENG_ERR_RANGE},
        {2.0f, 200, -1.0f, 0, 0, 0, ENG_OK},
        {2.0f, NAN, 0, 1, 1, 1, ENG_ERR_RANGE},
        {2.0f, 200, 0, -0.01f, 1, 1, ENG_ERR_RANGE},
        {2.0f, 200, 0, 1, NAN, 1, ENG_ERR_RANGE},
        {2.0f, 200, 0, 1, 1, -2, ENG_ERR_RANGE},
    };
    int count = 0;
    // Times may repeat (a second point at 1.0 is accepted) but not go back (0.5 after 1.0). A
    // negative or NaN time reports ENG_ERR_TIME even when every other value is out of range. F0 of
    // 2000 or NaN, tension 1.5, and negative or NaN gains are refused, while F0 0, tension -1 and
    // gains of 0 are accepted.
    for (const Case &c : cases) {
        eng_control_point_init(&cp, c.f0);
        cp.tension = c.tension;
        cp.harmonic_gain = c.hg;
        cp.noise_gain = c.ng;
        cp.formant_scale = c.fs;
        EXPECT_EQ(eng_add_control_point(s, c.time, &cp), c.want) << c.time << " " << c.f0;
        if (c.want == ENG_OK) count++;
        // Only accepted points are added to the list.
        EXPECT_EQ(s->control_list->count, count);
    }

    /* Pitch points: F0 strictly inside (0, 2000). */
    EXPECT_EQ(eng_add_pitch_point(s, 3.0f, 0.0f), ENG_ERR_RANGE);
    // The time rule applies to pitch points too: -1.0 is negative and 1.5 lies before the last
    // accepted point at 2.0.
    EXPECT_EQ(eng_add_pitch_point(s, -1.0f, 100.0f), ENG_ERR_TIME);
    EXPECT_EQ(eng_add_pitch_point(s, 1.5f, 100.0f), ENG_ERR_TIME);
    EXPECT_EQ(eng_add_pitch_point(s, 3.0f, 1999.9f), ENG_OK);
    ControlNode *t = s->control_list->tail;
    EXPECT_EQ(t->time, 3.0f);
    // A pitch point stores five values, its F0 followed by 0, 1, 1, 1, and no envelope.
    EXPECT_EQ(t->value_count, 5);
    const float want[5] = {1999.9f, 0, 1, 1, 1};
    for (int v = 0; v < 5; v++) EXPECT_EQ(t->values[v], want[v]);
    EXPECT_EQ(t->glottal, nullptr);

    /* The envelope is copied: the caller frees its own. */
    GlottalEnvelope *e = genv_new(2);
    e->points[1].pulse_index = 7;
    eng_control_point_init(&cp, 150.0f);
    cp.glottal = e;
    // Same time as the pitch point just added, which the list accepts.
    EXPECT_EQ(eng_add_control_point(s, 3.0f, &cp), ENG_OK);
    // Freed before the list's copy is read, so the check below fails unless the list made its own
    // envelope.
    genv_free(e);
    ASSERT_NE(s->control_list->tail->glottal, nullptr);
    EXPECT_EQ(s->control_list->tail->glottal->points[1].pulse_index, 7);
    EXPECT_EQ(s->status, ENG_OK);
    eng_destroy(s);
}

TEST(SessionLoad, IndexFileChoice)
{
    TempFolder both, text_only, none;
    // The binary index contains a NUL byte, so the string is built with an explicit length of 7.
    both.write("master.l7l", std::string("BIN\0IDX", 7));
    both.write("master-index", "text index\n");
    text_only.write("master-index", "line one\nline two\n");

    char *bytes = nullptr;
    long size = 0;
    // When both files exist the binary one is chosen and returned byte for byte with its size.
    EXPECT_EQ(eng_read_voice_index(both.path.c_str(), &bytes, &size), ENG_INDEX_BINARY);
    ASSERT_EQ(size, 7);
    EXPECT_EQ(0, memcmp(bytes, "BIN\0IDX", 7));
    free(bytes);

    // The text index comes back NUL-terminated, so it can be compared as a C string.
    EXPECT_EQ(eng_read_voice_index(text_only.path.c_str(), &bytes, &size), ENG_INDEX_TEXT);
    EXPECT_STREQ(bytes, "line one\nline two\n");
    free(bytes);

    // With neither file the output buffer is null and nothing needs freeing.
    EXPECT_EQ(eng_read_voice_index(none.path.c_str(), &bytes, &size), ENG_INDEX_NONE);
    EXPECT_EQ(bytes, nullptr);

    /* Neither file: 30, stored, and nothing loaded. */
    EngineSession *s = eng_session_new_bare();
    EXPECT_EQ(eng_load_voice_db(s, none.path.c_str()), ENG_ERR_INDEX);
    EXPECT_EQ(s->status, ENG_ERR_INDEX);
    EXPECT_EQ(s->voice_db, nullptr);
    EXPECT_EQ(s->synth, nullptr);
    EXPECT_EQ(s->frame_ring, nullptr);
    eng_destroy(s);

    /* A folder name outside ASCII is passed through as UTF-8. */
    TempFolder base;
    // The folder name carries multi-byte UTF-8 sequences, which must reach the file system
    // unchanged.
    std::string uni = base.path + "/st\xc3\xa4mme-\xe5\xa3\xb0";
    ASSERT_EQ(mkdir(uni.c_str(), 0700), 0);
    FILE *f = fopen((uni + "/master-index").c_str(), "w");
    fputs("x", f);
    fclose(f);
    EXPECT_EQ(eng_read_voice_index(uni.c_str(), &bytes, &size), ENG_INDEX_TEXT);
    free(bytes);
}

TEST(SessionLoad, BuiltInConfigurationWhenTheFirstFileIsMissing)
{
    TempFolder dir;
    // An empty folder has no unit file, so the first voice file has no model and the built-in
    // configuration is used.
    EngineSession *s = loaded_session(dir.path);
    ASSERT_NE(s->voice_db, nullptr);
    EXPECT_FALSE(vdb_file_has_model(s->voice_db->files[0]));
    ASSERT_NE(s->synth, nullptr);
    ASSERT_NE(s->frame_ring, nullptr);
    // The frame period is 160 samples at 44100 Hz (160 / 44100 = 0.0036281 s). A 10 s buffer holds
    // 2756 whole frames (10 / 0.0036281 = 2756.25), and the pre-roll of 1764 samples is 40 ms.
    EXPECT_EQ(s->frame_period, (double)0.0036281180f);
    EXPECT_EQ(s->ring_frames, 2756);
    EXPECT_EQ(fseq_nframes(s->frame_ring), 2756);
    EXPECT_EQ(s->preroll_samples, 1764);

    const SlotContainer *c = s->frame_ring->conf;
    float thop = 0, fnyq = 0, lip = 0;
    ASSERT_TRUE(slots_get_float(c, CONF_THOP, &thop));
    EXPECT_EQ(thop, 0.0036281180f);
    EXPECT_EQ(box_int(slots_get(c, CONF_NPSD)), 128);
    EXPECT_EQ(box_int(slots_get(c, CONF_MAXNHAR)), 200);
    EXPECT_EQ(box_int(slots_get(c, CONF_MAXNHARE)), 4);
    EXPECT_EQ(box_int(slots_get(c, CONF_NCHANNEL)), 4);
    EXPECT_EQ(box_int(slots_get(c, CONF_NSPEC)), 1025);
    ASSERT_TRUE(slots_get_float(c, CONF_FNYQ, &fnyq));
    EXPECT_EQ(fnyq, 22050.0f);
    ASSERT_TRUE(slots_get_float(c, CONF_LIPRADIUS, &lip));
    EXPECT_EQ(lip, 1.5f);
    const float *cf = (const float *)slots_get(c, CONF_CHANFREQ);
    ASSERT_EQ(carr_length(cf), 3);
    EXPECT_EQ(cf[0], 3000.0f);
    EXPECT_EQ(cf[1], 6000.0f);
    EXPECT_EQ(cf[2], 12000.0f);
    EXPECT_EQ(s->synth->rate, 44100.0f);
    EXPECT_EQ(s->synth->opts.glottal, 1);

    /* Same rate: untouched. New rate: rebuilt, pre-roll re-armed. */
    RtSynth *before = s->synth;
    // A marker value shows whether setting the same rate re-arms the pre-roll.
    s->preroll_samples = 17;
    EXPECT_EQ(eng_set_sample_rate(s, 44100), 44100);
    EXPECT_EQ(s->synth, before);
    EXPECT_EQ(s->preroll_samples, 17);
    // A new rate rebuilds the synthesiser and re-arms the pre-roll at 40 ms of the new rate (0.04
    // x 48000 = 1920). The frame count stays, since the frame period does not follow the rate.
    EXPECT_EQ(eng_set_sample_rate(s, 48000), 48000);
    ASSERT_NE(s->synth, nullptr);
    EXPECT_EQ(s->synth->rate, 48000.0f);
    EXPECT_EQ(s->preroll_samples, 1920);
    EXPECT_EQ(s->ring_frames, 2756);

    /* The frame ring follows the buffer length. */
    EXPECT_EQ(eng_set_buffer_seconds(s, 10.0f), (float)(2756 * (double)0.0036281180f));
    // 5 s holds 1378 whole frames, and 1378 x 0.0036281180 = 4.9995465 s is what comes back.
    EXPECT_NEAR(eng_set_buffer_seconds(s, 5.0f), 4.9995465f, 1e-6f);
    EXPECT_EQ(s->ring_frames, 1378);
    EXPECT_EQ(fseq_nframes(s->frame_ring), 1378);
    float f0 = -1;
    // The last frame of the rebuilt ring exists and is unvoiced.
    ASSERT_TRUE(slots_get_float(s->frame_ring->frames[1377], FRM_F0, &f0));
    EXPECT_EQ(f0, 0.0f);

    /* The synthesiser is built with its use-lock flag at 1. */
    EXPECT_EQ(s->synth->use_lock.load(), 1);
    eng_set_use_lock(s, 0);
    EXPECT_EQ(s->synth->use_lock.load(), 0);
    eng_destroy(s);
}

TEST(SessionLoad, ConfigurationOfTheFirstVoiceDataFile)
{
    TempFolder dir;
    write_unit_file(dir.path, 10, 200.0f);
    EngineSession *s = loaded_session(dir.path, 48000);
    // With a unit file present the configuration comes from the first voice file, yet the frame
    // period matches the built-in one.
    ASSERT_TRUE(vdb_file_has_model(s->voice_db->files[0]));
    ASSERT_NE(s->synth, nullptr);
    EXPECT_EQ(s->frame_period, (double)0.0036281180f);
    EXPECT_EQ(s->preroll_samples, 1920);
    EXPECT_EQ(s->synth->rate, 48000.0f);
    eng_destroy(s);
}

TEST(SessionOutput, PrerollIsDiscardedAcrossReads)
{
    TempFolder dir;
    EngineSession *s = loaded_session(dir.path);
    ASSERT_NE(s->synth, nullptr);
    eng_set_use_lock(s, 0);
    ASSERT_EQ(s->preroll_samples, 1764);
    push_samples(s->synth, 3000, 0.5f);
    // Of 3000 pushed samples, the 1764 of pre-roll are not counted: 3000 - 1764 = 1236.
    EXPECT_EQ(eng_samples_available(s), 1236);

    std::vector<float> out(1024, -1.0f);
    // This read only consumes pre-roll: it returns 0, the pre-roll drops to 1764 - 1024 = 740, the
    // ring to 1976, and the buffer is not written.
    EXPECT_EQ(eng_read_samples(s, out.data(), 1024), 0);
    EXPECT_EQ(s->preroll_samples, 740);
    EXPECT_EQ(rtsyn_available(s->synth), 1976);
    EXPECT_EQ(eng_samples_available(s), 1236);
    EXPECT_EQ(out[0], -1.0f);

    // The remaining 740 pre-roll samples are discarded first, leaving 1024 - 740 = 284 real
    // samples in the same read.
    EXPECT_EQ(eng_read_samples(s, out.data(), 1024), 284);
    EXPECT_EQ(out[0], 0.5f);
    EXPECT_EQ(out[283], 0.5f);
    EXPECT_EQ(out[284], -1.0f);
    EXPECT_EQ(s->preroll_samples, 0);

    /* Fewer samples than asked: what there is, the rest untouched. */
    std::fill(out.begin(), out.end(), -1.0f);
    // What is left is 1236 - 284 = 952.
    EXPECT_EQ(eng_read_samples(s, out.data(), 1024), 952);
    EXPECT_EQ(out[951], 0.5f);
    EXPECT_EQ(out[952], -1.0f);
    EXPECT_EQ(eng_samples_available(s), 0);

    /* A reset re-arms the pre-roll and empties everything. */
    NoteRecord *n = note_new(nullptr, 1.0, 60, NOTE_REST);
    eng_enqueue_note(s, n);
    note_free(n);
    eng_add_pitch_point(s, 0.0f, 100.0f);
    seglist_append(s->segments, make_segment("0", 0, 0.1f, 0.2f, 0.1f, 0.1f, 0));
    s->score_time = 4.0;
    s->frame_clock = 2.0;
    s->final_frames_time = 3.0;
    s->phase = 1.0f;
    s->first_batch = 0;
    s->pulse_counter = 9;
    eng_set_batch_notes(s, 3);
    void *db = s->voice_db;
    // A reset clears the queues, clocks, phase and pulse counter, sets first_batch back to 1 and
    // re-arms the pre-roll. It keeps the batch size, sample rate, voice database and use-lock
    // setting.
    eng_reset(s);
    EXPECT_EQ(s->note_queue->count, 0);
    EXPECT_EQ(s->control_list->count, 0);
    EXPECT_EQ(s->segments->count, 0);
    EXPECT_EQ(s->score_time, 0.0);
    EXPECT_EQ(s->frame_clock, 0.0);
    EXPECT_EQ(s->final_frames_time, 0.0);
    EXPECT_EQ(s->phase, 0.0f);
    EXPECT_EQ(s->first_batch, 1);
    EXPECT_EQ(s->pulse_counter, 0);
    EXPECT_EQ(s->preroll_samples, 1764);
    EXPECT_EQ(s->batch_notes, 3);
    EXPECT_EQ(s->sample_rate, 44100);
    EXPECT_EQ((void *)s->voice_db, db);
    EXPECT_EQ(s->synth->use_lock.load(), 0);
    EXPECT_EQ(eng_samples_available(s), 0);
    eng_destroy(s);
}

// Declared with C linkage; the test passes when it returns 1.
extern "C" int session_c_caller(void);

TEST(Session, UsableFromC)
{
    EXPECT_EQ(session_c_caller(), 1);
}

/* A lyric the engine cannot sing is refused with a status of its own, never
 * answered with an empty list (silence); a note of more phonemes than it
 * can sing in real time is not queued. */
TEST(SessionLyrics, UnsingableLyricsAreRefusedWithTheirOwnStatus)
{
    // English with the arpabet set must come up with status ENG_OK.
    EngineSession *s = eng_create("english", "arpabet", "/nonexistent", 0);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->status, ENG_OK);

    // 20000 copies of "la " give 60000 bytes of many short words, as opposed to one very long
    // word.
    std::string manyWords;
    for (int i = 0; i < 20000; i++) manyWords += "la ";
    struct Case {
        std::string word;
        int status;
    } cases[] = {
        {"hello", ENG_OK},
        {std::string(1 << 20, 'a'), ENG_ERR_TOO_MANY_PHONEMES},
        {std::string(ENG_LYRIC_BYTES_MAX + 1, 'a'), ENG_ERR_TOO_MANY_PHONEMES},
        {manyWords, ENG_ERR_TOO_MANY_PHONEMES},
        {manyWords.substr(0, 3 * 40), ENG_ERR_TOO_MANY_PHONEMES},
        {"abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz", ENG_ERR_TOO_MANY_PHONEMES},
    };
    for (const Case &c : cases) {
        StringList *syl = eng_word_syllables(s, c.word.c_str());
        EXPECT_EQ(s->status, c.status) << c.word.substr(0, 20);
        if (c.status == ENG_OK) {
            ASSERT_NE(syl, nullptr) << c.word;
            EXPECT_GT(syl->count, 0) << c.word;
        } else {
            EXPECT_EQ(syl, nullptr) << c.word.substr(0, 20);
        }
        // Called for refused lyrics as well, where the list is null.
        strlist_list_free(syl);
    }

    // The boundary: exactly ENG_NOTE_PHONEMES_MAX phonemes is queued, while one more or 10000 is
    // refused and leaves the count unchanged.
    for (int n : {ENG_NOTE_PHONEMES_MAX, ENG_NOTE_PHONEMES_MAX + 1, 10000}) {
        StringList *ph = strlist_new(n);
        for (int i = 0; i < n; i++) ph->items[i] = strdup("aa");
        NoteRecord *note = note_new(ph, 0.4, 60, NOTE_LYRIC);
        const int before = s->note_queue->count;
        EXPECT_EQ(eng_enqueue_note(s, note), n <= ENG_NOTE_PHONEMES_MAX ? ENG_OK : ENG_ERR_TOO_MANY_PHONEMES) << n;
        EXPECT_EQ(s->note_queue->count, before + (n <= ENG_NOTE_PHONEMES_MAX ? 1 : 0)) << n;
        note_free(note);
        strlist_free(ph);
    }
    eng_destroy(s);
}

} // namespace test_session_cpp
