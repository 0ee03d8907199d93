/*
 * These tests check ownership and NULL handling in the session's record and container types. The
 * types covered are string lists, lists whose items are themselves StringList pointers cast to
 * char *, note records, control points, segment lists, control tracks and the doubly linked note
 * queue. Every constructor here makes its own copies: a list or note stays valid after its source
 * is freed. Every free function accepts NULL.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "session/containers.h"
#include "session/records.h"

namespace test_records_cpp
{

static StringList *make_list(std::initializer_list<const char *> items)
{
    // Each item is a strdup copy that the list owns and frees.
    StringList *l = strlist_new((int32_t)items.size());
    int i = 0;
    for (const char *s : items) l->items[i++] = strdup(s);
    return l;
}

TEST(SessionRecords, StringListsCopyFlattenAndFree)
{
    StringList *empty = strlist_new(0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->count, 0);
    StringList *empty_copy = strlist_copy(empty);
    ASSERT_NE(empty_copy, nullptr);
    EXPECT_EQ(empty_copy->count, 0);
    strlist_free(empty);
    strlist_free(empty_copy);
    strlist_free(nullptr);
    strlist_list_free(nullptr);
    // A negative count gives NULL, while a count of 0 gives a valid empty list.
    EXPECT_EQ(strlist_new(-1), nullptr);

    /* (h, e) and (l, ou) flatten to (h, e, l, ou), independent of the input. */
    StringList *word = strlist_new(2);
    // The outer list's items are StringList pointers cast to char *, the form that
    // strlist_list_flatten and strlist_list_free work on.
    word->items[0] = (char *)make_list({"h", "e"});
    word->items[1] = (char *)make_list({"l", "ou"});
    StringList *flat = strlist_list_flatten(word);
    // The word is freed before flat is checked, so flat must hold its own strings.
    strlist_list_free(word);
    ASSERT_NE(flat, nullptr);
    ASSERT_EQ(flat->count, 4);
    const char *want[4] = {"h", "e", "l", "ou"};
    for (int i = 0; i < 4; i++) EXPECT_STREQ(flat->items[i], want[i]);

    /* A deep copy survives the original. */
    StringList *copy = strlist_copy(flat);
    // This pointer is only compared by address after the free; it is never read.
    char *first = flat->items[0];
    strlist_free(flat);
    ASSERT_EQ(copy->count, 4);
    EXPECT_NE(copy->items[0], first);
    EXPECT_STREQ(copy->items[3], "ou");
    strlist_free(copy);

    /* Items moved out (set to NULL) are not freed again. */
    StringList *outer = strlist_new(2);
    StringList *kept = make_list({"a"});
    outer->items[0] = (char *)kept;
    // An item set to NULL is skipped by strlist_list_free, so kept stays intact and is freed on
    // its own.
    outer->items[0] = nullptr;
    strlist_list_free(outer);
    EXPECT_STREQ(kept->items[0], "a");
    strlist_free(kept);
}

TEST(SessionRecords, NotesAndControlPoints)
{
    StringList *ph = make_list({"k", "a"});
    NoteRecord *n = note_new(ph, 0.5, 62, NOTE_LYRIC);
    // The phoneme list is freed right after note_new, yet the note's phonemes still read correctly
    // below.
    strlist_free(ph);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->phonemes->count, 2);
    EXPECT_STREQ(n->phonemes->items[1], "a");
    EXPECT_EQ(n->duration, 0.5);
    EXPECT_EQ(n->key, 62);
    EXPECT_EQ(n->type, NOTE_LYRIC);
    EXPECT_EQ(n->sublib, nullptr);
    EXPECT_EQ(n->t_sylonset, 0.0f);
    EXPECT_EQ(n->t_sylcoda, 0.0f);
    // The defaults are a gain of 1 and a curvature of 0; the other timing fields start at 0.
    EXPECT_EQ(n->f0_detail_gain, 1.0f);
    EXPECT_EQ(n->warp_curvature, 0.0f);

    n->sublib = strdup("soft");
    n->t_sylonset = 0.03f;
    n->warp_curvature = -1.5f;
    // The copy allocates a new sublib string and a new phoneme list.
    NoteRecord *c = note_copy(n);
    EXPECT_NE(c->sublib, n->sublib);
    EXPECT_STREQ(c->sublib, "soft");
    EXPECT_NE(c->phonemes, n->phonemes);
    EXPECT_STREQ(c->phonemes->items[0], "k");
    EXPECT_EQ(c->t_sylonset, 0.03f);
    EXPECT_EQ(c->warp_curvature, -1.5f);
    note_free(n);
    note_free(c);

    NoteRecord *bare = note_new(nullptr, 1.0, 60, NOTE_REST);
    bare->f0_detail_gain = 0.25f;
    NoteRecord *bc = note_copy(bare);
    EXPECT_EQ(bc->phonemes, nullptr);
    EXPECT_EQ(bc->sublib, nullptr);
    // The durations are compared bit for bit, not with a tolerance.
    EXPECT_EQ(0, memcmp(&bc->duration, &bare->duration, sizeof(double)));
    EXPECT_EQ(bc->f0_detail_gain, 0.25f);
    EXPECT_EQ(bc->type, NOTE_REST);
    note_free(bare);
    note_free(bc);
    note_free(nullptr);

    ControlPoint cp;
    // The filler bytes make sure every field checked below was written by eng_control_point_init,
    // which also returns its argument.
    memset(&cp, 0x7f, sizeof cp);
    EXPECT_EQ(eng_control_point_init(&cp, 220.0f), &cp);
    EXPECT_EQ(cp.f0, 220.0f);
    EXPECT_EQ(cp.tension, 0.0f);
    EXPECT_EQ(cp.harmonic_gain, 1.0f);
    EXPECT_EQ(cp.noise_gain, 1.0f);
    EXPECT_EQ(cp.formant_scale, 1.0f);
    EXPECT_EQ(cp.glottal, nullptr);
}

static SegmentRecord *seg_named(const char *entry)
{
    // calloc leaves every field not set here at zero or NULL.
    SegmentRecord *r = (SegmentRecord *)calloc(1, sizeof(SegmentRecord));
    r->entry = strdup(entry);
    r->db_file = strdup("");
    return r;
}

TEST(SessionContainers, SegmentListDropAndFree)
{
    SegmentList *l = seglist_new();
    ASSERT_NE(l, nullptr);
    seglist_drop_first(l); /* empty: nothing */
    EXPECT_EQ(l->count, 0);
    for (const char *e : {"0", "1", "2"}) {
        SegmentRecord *r = seg_named(e);
        EXPECT_EQ(seglist_append(l, r), r);
    }
    seglist_drop_first(l);
    ASSERT_EQ(l->count, 2);
    EXPECT_STREQ(l->items[0]->entry, "1");
    EXPECT_STREQ(l->items[1]->entry, "2");
    seglist_drop_first(l);
    seglist_drop_first(l);
    EXPECT_EQ(l->count, 0);
    // Once the list is emptied, its items pointer goes back to NULL.
    EXPECT_EQ(l->items, nullptr);

    /* NULL entries are skipped by the list's free. */
    seglist_append(l, seg_named("x"));
    // The list accepts a NULL entry, and seglist_free skips it.
    seglist_append(l, nullptr);
    seglist_free(l);
    seglist_free(nullptr);
    segment_free(nullptr);
}

TEST(SessionContainers, TracksAndListsOwnTheirContent)
{
    // Zero frames are allowed and keep the given value count.
    ControlTracks *none = eng_tracks_new(0, 5);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->frames, 0);
    EXPECT_EQ(none->value_count, 5);
    eng_tracks_free(none);
    eng_tracks_free(nullptr);

    ControlTracks *t = eng_tracks_new(3, 5);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->aux_value, 0.0f);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(t->glottal[i], nullptr);
        for (int v = 0; v < 5; v++) EXPECT_EQ(t->rows[i][v], 0.0f);
    }
    // This envelope is released by eng_tracks_free together with the rows.
    t->glottal[1] = genv_new(2); /* freed with the tracks */
    eng_tracks_free(t);

    NoteQueue *q = noteq_new();
    noteq_push_back(q, note_new(nullptr, 1.0, 60, NOTE_REST));
    // push_front places the lead-in ahead of the rest, and the prev/next links are checked both
    // ways.
    noteq_push_front(q, note_new(nullptr, 0.5, 60, NOTE_LEAD_IN));
    EXPECT_EQ(q->count, 2);
    EXPECT_EQ(q->head->note->type, NOTE_LEAD_IN);
    EXPECT_EQ(q->head->next, q->tail);
    EXPECT_EQ(q->tail->prev, q->head);
    noteq_drop_first(q);
    EXPECT_EQ(q->head, q->tail);
    EXPECT_EQ(q->head->prev, nullptr);
    noteq_drop_first(q);
    EXPECT_EQ(q->head, nullptr);
    EXPECT_EQ(q->tail, nullptr);
    EXPECT_EQ(q->count, 0);
    // noteq_free also frees any notes still in the queue.
    noteq_push_back(q, note_new(nullptr, 1.0, 60, NOTE_REST));
    noteq_free(q);
    ctrlist_free(nullptr);
    noteq_free(nullptr);
}

} // namespace test_records_cpp
