/*
 * These tests drive the two halves of segment fetching by hand on a bare session. eng_plan_window
 * splits the note queue into lookback, batch and lookahead note counts. eng_take_window then takes
 * per-note segment counts and a front-end segment list, and keeps only the batch notes' segments.
 * It shifts those segments to score time, stamps them with their note's gain and curvature,
 * advances score_time and drops the batch notes except the last lookback ones. The helpers queue
 * notes whose keys, gains and curvatures reveal their position, and build segment lists laid out
 * in window time. Counts that do not match, and front-end failures, leave the queue, segments,
 * first_batch and score_time unchanged.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "session_fixture.h"

namespace test_fetch_cpp
{

/* Queues notes of the given kinds and durations. */
static void queue(EngineSession *s, const std::vector<int> &types, const std::vector<double> &durs)
{
    for (size_t i = 0; i < types.size(); i++) {
        // Key 60 + i, gain 0.5 + 0.01·i and curvature i let each test tell which queued note a
        // result came from.
        NoteRecord *n = note_new(nullptr, durs[i], 60 + (int)i, types[i]);
        n->f0_detail_gain = 0.5f + 0.01f * (float)i;
        n->warp_curvature = (float)i;
        // The note goes straight onto the queue, bypassing eng_enqueue_note.
        noteq_push_back(s->note_queue, n);
    }
}

/* What the front end would answer: per note `per` segments, segment j of
 * note i starting at the note's window time + 0.1 j. */
static SegmentList *answer(NoteRecord **notes, int n, const std::vector<int> &counts)
{
    SegmentList *l = seglist_new();
    double t = 0;
    for (int i = 0; i < n; i++) {
        for (int j = 0; j < counts[i]; j++) {
            SegmentRecord *r = make_segment("0", 0, 0.1f, 0.2f, 0.1f, 0.1f, (float)(t + 0.1 * j));
            // The gain is zeroed so the tests can see that eng_take_window replaces it with the
            // note's own gain.
            r->f0_detail_gain = 0.0f;
            seglist_append(l, r);
        }
        // t is the window time at which the next note starts, the sum of all earlier notes'
        // durations.
        t += notes[i]->duration;
    }
    return l;
}

static std::vector<NoteRecord *> window_notes(EngineSession *s, int n)
{
    std::vector<NoteRecord *> v;
    NoteNode *p = s->note_queue->head;
    // The walk assumes the queue holds at least n notes; it does not stop at a null link.
    for (int i = 0; i < n; i++, p = p->next) v.push_back(p->note);
    return v;
}

TEST(SessionFetch, WorkedExample)
{
    EngineSession *s = eng_session_new_bare();
    std::vector<double> durs(13, 0.5);
    // Notes 0 and 1 last 0.5 s. Notes 2 to 12 last 0.27 to 0.37 s, so every batch duration is
    // distinct.
    for (int i = 2; i < 13; i++) durs[i] = 0.25 + 0.01 * i;
    queue(s, std::vector<int>(13, NOTE_LYRIC), durs);
    s->score_time = 10.0;
    // With first_batch 0, no extra left-context segment is kept (compare the final-window case
    // below).
    s->first_batch = 0;

    EngineWindow w;
    // Thirteen notes with limits 2/8/2 give a 12-note window; the 13th note lies beyond it, so the
    // window is not final.
    ASSERT_EQ(eng_plan_window(s->note_queue, 2, 8, 2, &w), 0);
    EXPECT_EQ(w.lookback, 2);
    EXPECT_EQ(w.batch, 8);
    EXPECT_EQ(w.lookahead, 2);
    EXPECT_EQ(w.n, 12);
    EXPECT_EQ(w.final, 0);

    std::vector<NoteRecord *> notes = window_notes(s, w.n);
    std::vector<int> counts(12, 3);
    SegmentList *segs = answer(notes.data(), 12, counts);
    /* Segment 6 (the first kept) starts at 1.0 s in the window: note 3. */
    segs->items[6]->start = 1.2f;
    ASSERT_EQ(eng_take_window(s, &w, notes.data(), counts.data(), segs), 1);
    seglist_free(segs);
    // 8 batch notes × 3 segments gives 24. The 6 segments of the lookback notes and the 6 of the
    // lookahead notes are discarded.
    ASSERT_EQ(s->segments->count, 24);
    EXPECT_EQ(s->segments->items[0]->start, 10.2f);
    /* Each kept segment carries its note's gain and curvature. */
    EXPECT_EQ(s->segments->items[0]->f0_detail_gain, 0.52f);
    EXPECT_EQ(s->segments->items[23]->warp_curvature, 9.0f);
    double want = 10.0;
    for (int i = 2; i < 10; i++) want += durs[i];
    EXPECT_EQ(s->score_time, want);
    /* Notes 1 to 8 dropped: notes 9 and 10 are the next left context. */
    ASSERT_EQ(s->note_queue->count, 5);
    // 13 − 8 = 5 notes remain, and the head is note 8, key 60 + 8.
    EXPECT_EQ(s->note_queue->head->note->key, 68);
    EXPECT_EQ(s->note_queue->head->prev, nullptr);
    EXPECT_EQ(s->first_batch, 0);
    eng_destroy(s);
}

TEST(SessionFetch, WaitsForRightContextOrEndNote)
{
    EngineSession *s = eng_session_new_bare();
    EngineWindow w;
    EXPECT_EQ(eng_plan_window(s->note_queue, 2, 8, 2, &w), 2);
    queue(s, std::vector<int>(12, NOTE_LYRIC), std::vector<double>(12, 0.5));
    // Twelve notes exactly fill 2 + 8 + 2, yet planning still waits (1). The 13-note case above
    // shows that one note more is enough.
    EXPECT_EQ(eng_plan_window(s->note_queue, 2, 8, 2, &w), 1);
    queue(s, {NOTE_END}, {1.0});
    ASSERT_EQ(eng_plan_window(s->note_queue, 2, 8, 2, &w), 0);
    EXPECT_EQ(w.final, 0); /* the end note lies beyond the window */
    eng_destroy(s);

    /* Final window: everything but the end note, right context kept. */
    s = eng_session_new_bare();
    queue(s, {NOTE_LEAD_IN, NOTE_LEAD_IN, NOTE_LYRIC, NOTE_REST, NOTE_LYRIC, NOTE_END}, {0.5, 0.5, 0.5, 0.5, 0.5, 1});
    ASSERT_EQ(eng_plan_window(s->note_queue, 2, 8, 2, &w), 0);
    // In the final window the batch shrinks to the 3 notes left after the lookback, the lookahead
    // is 0, and the end note is not counted in n.
    EXPECT_EQ(w.final, 1);
    EXPECT_EQ(w.n, 5);
    EXPECT_EQ(w.lookback, 2);
    EXPECT_EQ(w.batch, 3);
    EXPECT_EQ(w.lookahead, 0);
    s->score_time = 3.0;
    std::vector<NoteRecord *> notes = window_notes(s, 5);
    // On a first batch, note 1's one segment is kept as well, plus 2 + 1 + 2 batch segments,
    // making 6. Its window time 0.5 lies 0.5 s before the batch start at 1.0, so it lands at 3.0 −
    // 0.5 = 2.5.
    std::vector<int> counts = {1, 1, 2, 1, 2};
    SegmentList *segs = answer(notes.data(), 5, counts);
    ASSERT_EQ(eng_take_window(s, &w, notes.data(), counts.data(), segs), 1);
    seglist_free(segs);
    /* First batch: also the last segment of the left context. */
    ASSERT_EQ(s->segments->count, 6);
    EXPECT_EQ(s->segments->items[0]->start, 2.5f);
    EXPECT_EQ(s->segments->items[1]->start, 3.0f);
    // Taking the final window empties the queue, end note included.
    EXPECT_EQ(s->note_queue->count, 0);
    EXPECT_EQ(s->note_queue->head, nullptr);
    EXPECT_EQ(s->note_queue->tail, nullptr);
    // A final window leaves score_time where it was.
    EXPECT_EQ(s->score_time, 3.0);
    eng_destroy(s);
}

TEST(SessionFetch, ContinuationNotesRideAlong)
{
    EngineSession *s = eng_session_new_bare();
    std::vector<int> types;
    for (int i = 0; i < 14; i++) {
        types.push_back(NOTE_LYRIC);
        types.push_back(NOTE_CONTINUATION);
    }
    queue(s, types, std::vector<double>(28, 0.25));
    EngineWindow w;
    ASSERT_EQ(eng_plan_window(s->note_queue, 2, 8, 2, &w), 0);
    // Each lyric note brings its continuation along, so the counts double: 4 + 16 + 4 = 24 of the
    // 28 notes.
    EXPECT_EQ(w.lookback, 4);
    EXPECT_EQ(w.batch, 16);
    EXPECT_EQ(w.lookahead, 4);
    EXPECT_EQ(w.n, 24);

    /* B = 1: every note in exactly one batch, two notes of left context. */
    eng_destroy(s);
    s = eng_session_new_bare();
    s->batch_notes = 1;
    s->first_batch = 0;
    queue(s, std::vector<int>(8, NOTE_LYRIC), std::vector<double>(8, 0.5));
    int batches = 0;
    while (eng_plan_window(s->note_queue, 2, 1, 2, &w) == 0) {
        EXPECT_EQ(w.batch, 1);
        std::vector<NoteRecord *> notes = window_notes(s, w.n);
        // Window index 2 is the single batch note. The batches get keys 62, 63 and 64 in turn.
        EXPECT_EQ(notes[2]->key, 62 + batches);
        std::vector<int> counts(w.n, 1);
        SegmentList *segs = answer(notes.data(), w.n, counts);
        ASSERT_EQ(eng_take_window(s, &w, notes.data(), counts.data(), segs), 1);
        seglist_free(segs);
        batches++;
    }
    EXPECT_EQ(batches, 3); /* notes 3 to 5; the last window waits for more */
    // One segment per note and first_batch 0 keep exactly one segment per batch.
    EXPECT_EQ(s->segments->count, 3);
    eng_destroy(s);
}

TEST(SessionFetch, CountsThatDoNotAddUpChangeNothing)
{
    EngineSession *s = eng_session_new_bare();
    queue(s, std::vector<int>(13, NOTE_LYRIC), std::vector<double>(13, 0.5));
    EngineWindow w;
    ASSERT_EQ(eng_plan_window(s->note_queue, 2, 8, 2, &w), 0);
    std::vector<NoteRecord *> notes = window_notes(s, w.n);
    // The first set sums to 24 against 12 segments. The second sums to 12 but holds a negative
    // count. Both are rejected.
    const std::vector<int> bad[] = {std::vector<int>(12, 2), {-1, 4, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}};
    for (const std::vector<int> &counts : bad) {
        SegmentList *segs = answer(notes.data(), 12, std::vector<int>(12, 1));
        EXPECT_EQ(eng_take_window(s, &w, notes.data(), counts.data(), segs), 0);
        EXPECT_EQ(s->status, ENG_ERR_SCRIPT_CALL);
        seglist_free(segs);
        EXPECT_EQ(s->note_queue->count, 13);
        EXPECT_EQ(s->segments->count, 0);
        // A bare session starts with first_batch 1, and a rejected window leaves it that way.
        EXPECT_EQ(s->first_batch, 1);
        EXPECT_EQ(s->score_time, 0.0);
    }
    /* A window without any segment still moves on. */
    SegmentList *none = seglist_new();
    std::vector<int> zeros(12, 0);
    // Zero counts together with an empty list do add up, so the window is taken.
    EXPECT_EQ(eng_take_window(s, &w, notes.data(), zeros.data(), none), 1);
    seglist_free(none);
    EXPECT_EQ(s->first_batch, 0);
    // 8 batch notes × 0.5 s = 4.0, and 13 − 8 = 5 notes stay queued.
    EXPECT_EQ(s->score_time, 4.0);
    EXPECT_EQ(s->note_queue->count, 5);
    eng_destroy(s);
}

TEST(SessionFetch, FrontEndFailuresLeaveTheQueue)
{
    /* A created session without voice database: the front end builds the
     * score but has no voice index to make segments from. */
    EngineSession *s = eng_create("english", "arpabet", "/nonexistent", 0);
    ASSERT_EQ(s->status, ENG_OK);
    StringList *ph = strlist_new(1);
    ph->items[0] = strdup("aa");
    NoteRecord *n = note_new(ph, 0.5, 60, NOTE_LYRIC);
    strlist_free(ph);
    // The same record is queued three times and then freed, so each queued note is a separate
    // copy. With the end note that makes the 4 counted below.
    for (int i = 0; i < 3; i++) eng_enqueue_note(s, n);
    note_free(n);
    eng_enqueue_end(s);
    EXPECT_EQ(eng_fetch_segments(s), 0);
    EXPECT_EQ(s->status, ENG_ERR_SCRIPT_CALL);
    EXPECT_EQ(s->note_queue->count, 4);
    EXPECT_EQ(s->first_batch, 1);
    eng_destroy(s);
}

} // namespace test_fetch_cpp
