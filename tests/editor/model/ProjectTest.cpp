/*
 * Google Test cases check Project's default state and reset, the display orders given to added and
 * inserted tracks, renumbering, lookup and traversal by display order, new-track colour choice,
 * end ticks, deep copying, and extraction of single-track or partial-note projects with shifted
 * tempo maps. Helpers in the anonymous namespace build tracks with chosen display orders and
 * replace a project's whole track or tempo-marker list, so each test starts from a known layout.
 * Objects handed to addTrack, insertTrack and addTempoMarker are freshly heap-allocated and never
 * deleted by the tests.
 */
#include <gtest/gtest.h>

#include "model/Project.h"
#include "NoteBuilder.h"

namespace ProjectTest_cpp
{

namespace
{
    // One quarter note in ticks; onsets and tempo positions below are written as multiples of it.
    constexpr juce::int64 Q = ticksPerQuarterNote;

    // Heap-allocates a bare Track with only displayOrder set, ready to pass to addTrack or
    // insertTrack.
    Track* trackWithOrder (int order)
    {
        auto* t = new Track();
        t->displayOrder = order;
        return t;
    }

    // Reads display orders in project index order, so a whole layout can be compared as one
    // vector.
    std::vector<int> orders (const Project& p)
    {
        std::vector<int> out;

        for (int i = 0; i < p.getNumTracks(); ++i)
            out.push_back (p.getTrack (i)->displayOrder);

        return out;
    }

    // A project whose tracks have the given display orders (no default track).
    void setTracks (Project& p, std::initializer_list<int> displayOrders)
    {
        // A new Project already holds one track, so removing from index 0 until empty is needed
        // before the given layout can be built.
        while (p.getNumTracks() > 0)
            p.removeTrack (0);

        for (int d : displayOrders)
            p.addTrack (trackWithOrder (d));
    }

    // Removes markers by object until none remain, then adds a heap copy of each given marker in
    // list order.
    void setTempos (Project& p, std::initializer_list<TempoMarker> markers)
    {
        while (p.getNumTempoMarkers() > 0)
            p.removeTempoMarker (p.getTempoMarker (0));

        for (const auto& m : markers)
            p.addTempoMarker (new TempoMarker (m));
    }
}

TEST (Project, NewProjectDefaults)
{
    Project p;
    ASSERT_EQ (p.getNumTempoMarkers(), 1);
    EXPECT_EQ (*p.getTempoMarker (0), TempoMarker (0, 120.0));
    ASSERT_EQ (p.getNumTimeSignatures(), 1);
    EXPECT_EQ (*p.getTimeSignature (0), TimeSignature (0, 4, 4));
    ASSERT_EQ (p.getNumTracks(), 1);
    EXPECT_EQ (p.getTrack (0)->name, "Unnamed Track");
    EXPECT_EQ (p.getTrack (0)->displayOrder, 0);
    EXPECT_EQ (p.getTrack (0)->getProject(), &p);
    EXPECT_TRUE (p.instrumental.filename.isEmpty());
    EXPECT_EQ (p.instrumental.offset, 0.0);
    EXPECT_EQ (p.mixer, ProjectMixer());
    EXPECT_TRUE (p.filePath.isEmpty());
    EXPECT_EQ (p.getEndTicks(), 0);

    // Dirties the file path, mixer and track list so that resetToDefault is shown to restore each
    // of them.
    p.filePath = "x.l7p";
    p.mixer.vocalMasterMuted = true;
    p.addTrack (new Track());
    p.resetToDefault();
    EXPECT_EQ (p.getNumTracks(), 1);
    EXPECT_TRUE (p.filePath.isEmpty());
    EXPECT_FALSE (p.mixer.vocalMasterMuted);
}

TEST (Project, DisplayOrdersOfAddedAndInsertedTracks)
{
    Project p;
    setTracks (p, { 0, 1 });
    // A negative order on an added track is replaced by the next order after the existing ones,
    // here 2.
    p.addTrack (trackWithOrder (-1));
    EXPECT_EQ (orders (p), (std::vector<int> { 0, 1, 2 }));

    setTracks (p, { 3, 7 });
    // With sparse orders {3, 7}, the existing tracks are renumbered to 0 and 1 as well, and the
    // new one gets 2.
    p.addTrack (trackWithOrder (-1));
    EXPECT_EQ (orders (p), (std::vector<int> { 0, 1, 2 }));

    setTracks (p, { 0, 1, 2 });
    // Inserting order 1 at index 0 returns 0 and bumps the existing orders 1 and 2 to 2 and 3,
    // giving {1, 0, 2, 3}.
    EXPECT_EQ (p.insertTrack (trackWithOrder (1), 0), 0);
    EXPECT_EQ (orders (p), (std::vector<int> { 1, 0, 2, 3 }));

    // Returned indices are where the track sits; past the end appends.
    EXPECT_EQ (p.addTrack (trackWithOrder (9), 1), 1);
    // Index 99 is past the end, so the track lands last and the returned index says so.
    const int appended = p.addTrack (trackWithOrder (9), 99);
    EXPECT_EQ (appended, p.getNumTracks() - 1);
    EXPECT_EQ (p.getTrack (1)->getIndexInProject(), 1);

    // A removed track is detached: it reports no project and index -1.
    auto removed = p.removeAndReturnTrack (1);
    EXPECT_EQ (removed->getProject(), nullptr);
    EXPECT_EQ (removed->getIndexInProject(), -1);
}

TEST (Project, RenumberAndFindByDisplayOrder)
{
    Project p;
    setTracks (p, { 5, 5, 7 });
    // Renumbering ranks orders with ties sharing a rank: 5, 5, 7 become 0, 0, 2, because two
    // tracks come before the 7.
    p.renumberDisplayOrders();
    EXPECT_EQ (orders (p), (std::vector<int> { 0, 0, 2 }));

    setTracks (p, { 4 });
    // A negative order sorts first when renumbering, so {-1, 4} becomes {0, 1}.
    p.getTrack (0)->displayOrder = -1;
    p.addTrack (trackWithOrder (4));
    p.renumberDisplayOrders();
    EXPECT_EQ (orders (p), (std::vector<int> { 0, 1 }));

    setTracks (p, { 2, 0, 1 });
    EXPECT_EQ (p.findTrackByDisplayOrder (0), p.getTrack (1));
    // An order no track has still returns a track, here the one at index 0; only an empty project
    // yields nullptr.
    EXPECT_EQ (p.findTrackByDisplayOrder (42), p.getTrack (0));
    setTracks (p, {});
    EXPECT_EQ (p.findTrackByDisplayOrder (0), nullptr);
}

// Track lists show row p = the p-th track by display order, ties in project
// order, each track once however sparse or repeated the orders are.
TEST (Project, TracksInDisplayOrder)
{
    // Each case pairs the orders by project index with the project index expected in each display
    // row.
    struct Case { std::initializer_list<int> orders; std::vector<int> rows; };
    const Case cases[] = {
        { { 0, 1, 2 }, { 0, 1, 2 } },
        { { 2, 0, 1 }, { 1, 2, 0 } },
        { { 0, 1, 5 }, { 0, 1, 2 } },
        { { 3, 7 }, { 0, 1 } },
        { { 7, 3 }, { 1, 0 } },
        { { 2, 0, 2, 0 }, { 1, 3, 0, 2 } },
        { {}, {} },
    };

    // For {2, 0, 2, 0}, the order-0 tracks at indices 1 and 3 come first in project order, then
    // the order-2 tracks at 0 and 2, giving rows {1, 3, 0, 2}.
    for (const auto& c : cases)
    {
        Project p;
        setTracks (p, c.orders);
        std::vector<int> rows;
        for (auto* t : p.getTracksInDisplayOrder())
            rows.push_back (p.indexOfTrack (t));
        EXPECT_EQ (rows, c.rows) << ::testing::PrintToString (std::vector<int> (c.orders));
    }
}

TEST (Project, NextAndPreviousInDisplayOrderWrap)
{
    Project p;
    setTracks (p, { 1, 2, 0 });
    // Locals are named by display order, not by project index: t0 sits at index 2.
    Track* t0 = p.getTrack (2);
    Track* t1 = p.getTrack (0);
    Track* t2 = p.getTrack (1);
    // Next of the last track wraps to the first, and previous of the first wraps to the last.
    EXPECT_EQ (t2->getNextTrackInDisplayOrder(), t0);
    EXPECT_EQ (t0->getPreviousTrackInDisplayOrder(), t2);
    EXPECT_EQ (t0->getNextTrackInDisplayOrder(), t1);
    EXPECT_EQ (t1->getPreviousTrackInDisplayOrder(), t0);

    // A track outside any project has no neighbours.
    Track loose;
    EXPECT_EQ (loose.getNextTrackInDisplayOrder(), nullptr);
    EXPECT_EQ (loose.getPreviousTrackInDisplayOrder(), nullptr);
}

TEST (Project, NewTrackColourStandsApart)
{
    Project p;
    setTracks (p, {});
    EXPECT_NEAR (colourHue (p.pickNewTrackColour()), 0.0f, 0.005f);

    auto withHue = [] (float hue)
    {
        auto* t = new Track();
        t->color = colourFromHSB (hue, 0.9f, 0.9f, 255);
        return t;
    };

    // With one hue at 0.5 the pick is 0.65, and adding 0.65 moves the next pick to 0.8.
    p.addTrack (withHue (0.5f));
    const juce::uint32 c = p.pickNewTrackColour();
    EXPECT_NEAR (colourHue (c), 0.65f, 0.005f);
    // The top byte is alpha and must be fully opaque; saturation and brightness follow
    // Track::defaultColour, not the tracks' 0.9.
    EXPECT_EQ (c >> 24, 0xffu);
    EXPECT_NEAR (colourSaturation (c), colourSaturation (Track::defaultColour), 0.01f);
    EXPECT_NEAR (colourBrightness (c), colourBrightness (Track::defaultColour), 0.01f);

    p.addTrack (withHue (0.65f));
    EXPECT_NEAR (colourHue (p.pickNewTrackColour()), 0.8f, 0.005f);

    // Crowded circle: the middle of the widest gap.
    setTracks (p, {});

    for (float h : { 0.0f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.75f, 0.87f })
        p.addTrack (withHue (h));

    // Gaps are 0.1 up to 0.6, then 0.15 to 0.75, 0.12 to 0.87 and 0.13 around to 0.0, so the pick
    // is 0.6 + 0.075 = 0.675.
    EXPECT_NEAR (colourHue (p.pickNewTrackColour()), 0.675f, 0.01f);
}

TEST (Project, EndTicksFollowTheLastNoteOfEachTrack)
{
    Project p;
    Track* t = p.getTrack (0);
    t->addNote (makeNote (0, 1000));
    t->addNote (makeNote (100, 100));
    EXPECT_EQ (p.getEndTicks(), 200);   // the last note in time order, not the longest

    // This track ends at 5000 + 10 = 5010, later than the first track's 200, so it sets the
    // project end.
    auto* other = new Track();
    other->addNote (makeNote (5000, 10));
    p.addTrack (other);
    EXPECT_EQ (p.getEndTicks(), 5010);

    // Only tracks with notes count, even when every end is negative.
    p.removeTrack (1);
    // One note from -500 to -400 gives -400; the end is not clamped to 0.
    t->clearContent();
    t->addNote (makeNote (-500, 100));
    EXPECT_EQ (p.getEndTicks(), -400);
}

TEST (Project, CopyFromIsDeepAndKeepsDisplayOrders)
{
    Project a;
    setTracks (a, { 2, 5 });
    a.getTrack (0)->addNote (makeNote (10, 10));
    setTempos (a, { { 0, 100.0 }, { Q, 50.0 } });
    a.addTimeSignature (new TimeSignature (3, 7, 8));
    a.instrumental.filename = "backing.wav";
    a.instrumental.offset = 1.5;
    a.mixer.gainVocalMasterDecibel = -3.0;
    a.filePath = "song.l7p";

    Project b;
    b.copyFrom (a);
    EXPECT_EQ (orders (b), (std::vector<int> { 2, 5 }));
    EXPECT_EQ (b.getTempoMarkers(), a.getTempoMarkers());
    EXPECT_EQ (b.getTimeSignatures(), a.getTimeSignatures());
    EXPECT_EQ (b.instrumental, a.instrumental);
    EXPECT_EQ (b.mixer, a.mixer);
    EXPECT_EQ (b.filePath, "song.l7p");
    ASSERT_EQ (b.getTrack (0)->notes.size(), 1);
    // Different note pointers show the notes were copied, not shared between projects.
    EXPECT_NE (b.getTrack (0)->notes[0], a.getTrack (0)->notes[0]);
    EXPECT_EQ (b.getTrack (0)->getProject(), &b);

    b.copyFrom (b);   // self: unchanged
    EXPECT_EQ (b.getNumTracks(), 2);

    // A negative display order in the source becomes 0 in the copy rather than being kept.
    setTracks (a, { -1 });
    b.copyFrom (a);
    EXPECT_EQ (orders (b), (std::vector<int> { 0 }));
}

TEST (Project, SingleTrackProjectCopiesTrackAndTimeMap)
{
    Project p;
    // A marker far out in time lets the last check show that the copied tempo map converts ticks
    // the same way beyond it.
    setTempos (p, { { 0, 140.0 }, { 2822400000LL, 90.0 } });
    p.addTimeSignature (new TimeSignature (4, 3, 4));
    Track* t = p.getTrack (0);
    t->name = "Solo";
    t->addNote (makeNote (0, Q));
    // This pending lyric must not reach the copy.
    t->notes[0]->getPendingEdit()->lyric = "pending";
    t->setParameterPoint (loudness, 0, 2.0f);
    p.instrumental.filename = "x.wav";

    const auto single = t->createSingleTrackProject();
    EXPECT_EQ (single->getTempoMarkers(), p.getTempoMarkers());
    EXPECT_EQ (single->getTimeSignatures(), p.getTimeSignatures());
    ASSERT_EQ (single->getNumTracks(), 1);
    const Track* copy = single->getTrack (0);
    EXPECT_EQ (copy->name, "Solo");
    EXPECT_EQ (copy->getProject(), single.get());
    ASSERT_EQ (copy->notes.size(), 1);
    EXPECT_TRUE (copy->notes[0]->lyric.isEmpty());            // committed state only
    EXPECT_EQ (copy->getParameterCurve (loudness).at (0), 2.0f);
    EXPECT_TRUE (single->instrumental.filename.isEmpty());
    EXPECT_DOUBLE_EQ (single->ticksToSeconds (2822400000LL + Q), p.ticksToSeconds (2822400000LL + Q));
}

TEST (Project, ExtractedNotesStartAtTheirOverlapGroup)
{
    Project p;
    // Tempo is 120 from 0, 60 from 2Q, 90 from 5Q and 150 from 9Q.
    setTempos (p, { { 0, 120.0 }, { 2 * Q, 60.0 }, { 5 * Q, 90.0 }, { 9 * Q, 150.0 } });
    Track* t = p.getTrack (0);
    t->addNote (makeNote (0, Q));
    t->addNote (makeNote (3 * Q, Q));                          // index 1
    t->addNote (makeNote (4 * Q, 2 * Q));                      // index 2, overlaps 3
    t->addNote (makeNote (5 * Q, 2 * Q));                      // index 3
    t->addNote (makeNote (8 * Q, Q));                          // index 4
    auto* early = new GSEvent();
    early->onset = 0;
    // The early event ends at Q, before the base 4Q, so it is dropped; the late one at 3Q is kept
    // at 3Q - 4Q = -Q.
    early->duration = Q;                                       // ends before the base
    t->addGSEvent (early);
    auto* late = new GSEvent();
    late->onset = 3 * Q;
    t->addGSEvent (late);

    // The pending edit is taken as it stands, and none is created.
    t->notes[3]->getPendingEdit()->lyric = "edited";

    // Range 3 to 5 takes notes 3 and 4; note 2 (4Q to 6Q) overlaps note 3 at 5Q, so the base is
    // 4Q, not 5Q.
    const auto sub = t->extractNotesAsProject (3, 5);
    ASSERT_EQ (sub->getNumTracks(), 1);
    const Track* s = sub->getTrack (0);
    EXPECT_EQ (s->name, "Unnamed Track");
    ASSERT_EQ (s->notes.size(), 2);
    const juce::int64 base = 4 * Q;                            // begin of note 3's overlap group
    EXPECT_EQ (s->notes[0]->onset, 5 * Q - base);
    EXPECT_EQ (s->notes[0]->lyric, "edited");
    EXPECT_EQ (s->notes[1]->onset, 8 * Q - base);
    // Note 4 had no pending edit, and extraction must not have created one.
    EXPECT_EQ (t->notes[4]->getPendingEditIfAny(), nullptr);

    ASSERT_EQ (s->gsEvents.size(), 1);
    EXPECT_EQ (s->gsEvents[0]->onset, 3 * Q - base);

    // The tempo in force at the base moves to 0; later markers shift.
    EXPECT_EQ (sub->getTempoMarkers(), (juce::Array<TempoMarker> { TempoMarker (0, 60.0), TempoMarker (Q, 90.0), TempoMarker (5 * Q, 150.0) }));
    // 6Q in the extract spans the original 4Q to 10Q, so both conversions must give the same
    // seconds.
    EXPECT_DOUBLE_EQ (sub->ticksToSeconds (6 * Q), p.ticksToSeconds (10 * Q) - p.ticksToSeconds (base));

    // An empty stretch gives a default project; a negative first starts at 0.
    const auto empty = t->extractNotesAsProject (3, 3);
    EXPECT_EQ (empty->getNumTracks(), 1);
    EXPECT_EQ (empty->getTrack (0)->notes.size(), 0);
    EXPECT_EQ (empty->getTempoMarkers(), (juce::Array<TempoMarker> { TempoMarker (0, 120.0) }));

    // A first index of -4 is taken as 0; notes 0 and 1 give base 0, so the early event (ending at
    // Q) is kept along with the late one.
    const auto fromStart = t->extractNotesAsProject (-4, 2);
    ASSERT_EQ (fromStart->getTrack (0)->notes.size(), 2);
    EXPECT_EQ (fromStart->getTrack (0)->notes[0]->onset, 0);
    EXPECT_EQ (fromStart->getTrack (0)->gsEvents.size(), 2);
}

} // namespace ProjectTest_cpp
