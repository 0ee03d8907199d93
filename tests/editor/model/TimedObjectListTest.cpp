/*
 * Tests TimedObjectList<Note>, which keeps its items sorted by onset, shorter items first at equal
 * onsets. It answers point, span and overlap queries from a range recorded for each item. Editing
 * an item's onset in place leaves that recorded range stale until reposition is called. Items with
 * identical recorded ranges are reported once per matching range, so k equal items give k * k hits
 * at a point. The last test checks every query against a brute-force scan of getRecordedRange over
 * random adds and removes.
 */
#include <gtest/gtest.h>

#include "model/Note.h"
#include "NoteBuilder.h"
#include "model/TimedObjectList.h"

#include <random>

namespace TimedObjectListTest_cpp
{

namespace
{
    using NoteList = TimedObjectList<Note>;

    // Collects onsets in list order, so one comparison checks the sort order.
    juce::Array<juce::int64> onsets (const NoteList& l)
    {
        juce::Array<juce::int64> out;

        for (int i = 0; i < l.size(); ++i)
            out.add (l[i]->onset);

        return out;
    }
}

// A range given an end before its begin has the end raised to the begin; getUnion spans both
// ranges.
TEST (TimedObjectList, TimeRangeNeverRunsBackwards)
{
    EXPECT_EQ (TimeRange (10, 5), TimeRange (10, 10));
    EXPECT_EQ (TimeRange (0, 10).getUnion ({ -5, 3 }), TimeRange (-5, 10));
}

TEST (TimedObjectList, ItemsStayInTimeOrder)
{
    NoteList l;
    // add returns the index the item lands at. 200 goes after 0, then 100 goes before 200, and the
    // second 100, being shorter, also goes before the first 100.
    EXPECT_EQ (l.add (makeNote (0, 10)), 0);
    EXPECT_EQ (l.add (makeNote (200, 10)), 1);
    EXPECT_EQ (l.add (makeNote (100, 50)), 1);
    EXPECT_EQ (l.add (makeNote (100, 20)), 1);               // shorter first at equal onsets
    EXPECT_EQ (onsets (l), juce::Array<juce::int64> ({ 0, 100, 100, 200 }));
    EXPECT_EQ (l[1]->duration, 20);
    EXPECT_EQ (l[2]->duration, 50);
    // An index past the end gives nullptr rather than failing.
    EXPECT_EQ (l[9], nullptr);
    EXPECT_EQ (l.indexOf (l[3]), 3);

    // A negative duration is indexed as a zero-length range at its onset.
    l.add (makeNote (300, -50));
    EXPECT_EQ (l.getRecordedRange (4), TimeRange (300, 300));
}

TEST (TimedObjectList, TouchingNotesAreFoundAtTheirCommonTickButDoNotOverlap)
{
    NoteList l;
    // Lookup uses closed ranges and overlap uses open ones: tick 100 lies in both 0..100 and
    // 100..200, yet notes that only share an end do not overlap.
    l.add (makeNote (0, 100));
    l.add (makeNote (100, 100));
    EXPECT_FALSE (l.overlapsOthers (0));
    EXPECT_FALSE (l.overlapsOthers (1));
    EXPECT_EQ (l.findIndicesAt (100), juce::Array<int> ({ 0, 1 }));
    EXPECT_EQ (l.findIndicesAt (50), juce::Array<int> ({ 0 }));
    EXPECT_TRUE (l.findIndicesAt (201).isEmpty());
}

TEST (TimedObjectList, OverlapRangeCountsOnlyDirectOverlaps)
{
    NoteList l;
    l.add (makeNote (0, 100));
    l.add (makeNote (50, 250));
    l.add (makeNote (250, 150));
    // Only direct overlaps join the range. Note 0 (0..100) meets note 1 (50..300) but not note 2
    // (250..400), so its range ends at 300 even though note 1 reaches note 2. Note 1 meets both
    // and gets 0..400. An index out of range gives an empty range.
    EXPECT_EQ (l.getOverlapRange (0), TimeRange (0, 300));
    EXPECT_EQ (l.getOverlapRange (1), TimeRange (0, 400));
    EXPECT_EQ (l.getOverlapRange (7), TimeRange (0, 0));
    EXPECT_TRUE (l.overlapsOthers (0));
}

TEST (TimedObjectList, IdenticalRangesAreCountedOnceEach)
{
    NoteList l;
    l.add (makeNote (10, 20, 60));
    l.add (makeNote (10, 20, 61));
    // Each of two notes with the same 10..30 range overlaps the other; only their pitches differ.
    EXPECT_TRUE (l.overlapsOthers (0));
    EXPECT_TRUE (l.overlapsOthers (1));
    // Each of the two stored ranges maps back to both items.
    EXPECT_EQ (l.findIndicesAt (15), juce::Array<int> ({ 0, 0, 1, 1 }));

    // After this removal only one range and one hit remain.
    l.remove (0, true);
    EXPECT_EQ (l.size(), 1);
    EXPECT_FALSE (l.overlapsOthers (0));
    EXPECT_EQ (l.findIndicesAt (15), juce::Array<int> ({ 0 }));
    l.remove (0, true);
    EXPECT_TRUE (l.findIndicesAt (15).isEmpty());
    l.remove (0, true);                                       // outside: nothing
}

// The items overlapping a span: those inside it, across either end or around
// it, each once even when ranges are identical; touching ends do not count.
TEST (TimedObjectList, ItemsOverlappingASpan)
{
    NoteList l;
    l.add (makeNote (0, 100));      // 0: touches 100 from the left
    l.add (makeNote (50, 100));     // 1: across the start
    l.add (makeNote (90, 300));     // 2: around the span
    l.add (makeNote (120, 10));     // 3: wholly inside
    l.add (makeNote (120, 10));     // 4: the same range again
    l.add (makeNote (180, 100));    // 5: across the end
    l.add (makeNote (200, 20));     // 6: starts at the span's end

    struct Case { juce::int64 begin, end; juce::Array<int> expected; };
    // Span 100..200 leaves out note 0, which ends at 100, and note 6, which starts at 200.
    // 125..126 also drops note 5 (180..280), 300..400 meets only note 2 (90..390), and -10..0 only
    // touches note 0. Results come in index order.
    const Case cases[] = {
        { 100, 200, { 1, 2, 3, 4, 5 } },
        { 125, 126, { 1, 2, 3, 4 } },
        { 300, 400, { 2 } },
        { 400, 500, {} },
        { -10, 0, {} },
    };

    for (const auto& c : cases)
        EXPECT_EQ (l.findIndicesOverlapping (c.begin, c.end), c.expected) << c.begin << ".." << c.end;
}

// Many items of one range (a pasted chord, a file of stacked notes): each
// new one goes after its equals, and removing them one by one from anywhere
// keeps the index right.
TEST (TimedObjectList, ManyIdenticalRangesKeepTheirOrder)
{
    NoteList l;
    constexpr int n = 3000;

    // Each new equal note lands after its equals, so the pitches keep insertion order (i % 128).
    for (int i = 0; i < n; ++i)
        EXPECT_EQ (l.add (makeNote (10, 20, i % 128)), i);

    // Notes before (5..6) and after (40..41) the run shift it to indices 1 to n, which the loop
    // below checks.
    l.add (makeNote (5, 1, 1));
    l.add (makeNote (40, 1, 2));
    ASSERT_EQ (l.size(), n + 2);

    for (int i = 0; i < n; ++i)
        ASSERT_EQ (l[i + 1]->pitch, i % 128);

    // With k identical notes left, a lookup at 15 returns k * k indices (3 notes give 9), which is
    // why that count is checked only in the last rounds.
    for (int left = n; left > 0; --left)
    {
        l.remove (1 + (left * 7919) % left, true);

        // Each stored range maps back to every item of the range.
        if (left <= 4)
            ASSERT_EQ (l.findIndicesAt (15).size(), (left - 1) * (left - 1)) << left;

        // While two or more equal notes remain, the one at index 1 overlaps another.
        if (left > 2)
            ASSERT_TRUE (l.overlapsOthers (1)) << left;
    }

    // Only the 5..6 and 40..41 notes remain; they do not touch, so the first crosses only itself.
    EXPECT_FALSE (l.overlapsOthers (0));
    EXPECT_EQ (l.size(), 2);
}

TEST (TimedObjectList, ZeroLengthItemAloneCountsAsOverlapping)
{
    NoteList l;
    // Overlap counts the items whose range strictly crosses this one, itself included. A
    // zero-length 50..50 does not cross itself, so the count is 0, not 1, and it reports an
    // overlap.
    l.add (makeNote (50, 0));
    EXPECT_TRUE (l.overlapsOthers (0));

    // Spanned by exactly one other item, it does not.
    l.add (makeNote (0, 100));
    ASSERT_EQ (l[1]->duration, 0);
    EXPECT_FALSE (l.overlapsOthers (1));
}

TEST (TimedObjectList, LowerBoundByBegin)
{
    NoteList l;
    // Gives the first item whose begin is at or after t, and 0 on an empty list. Past the last
    // begin it gives the last index: 25 yields 2, not the size 3.
    EXPECT_EQ (l.lowerBoundByBegin (5), 0);
    l.add (makeNote (0, 1));
    l.add (makeNote (10, 1));
    l.add (makeNote (20, 1));

    struct { juce::int64 t; int index; } cases[] = { { 5, 1 }, { 15, 2 }, { 25, 2 }, { 0, 0 }, { -3, 0 }, { 10, 1 } };

    for (const auto& c : cases)
        EXPECT_EQ (l.lowerBoundByBegin (c.t), c.index) << c.t;
}

TEST (TimedObjectList, RemoveConflictingNotesKeepsOnlyLoneNotesAfterZero)
{
    NoteList l;
    // Notes 0..100 and 50..150 overlap, so both go. The note at -100..0 ends at tick 0 and goes
    // too, leaving only 200..300.
    l.add (makeNote (0, 100));
    l.add (makeNote (50, 100));
    l.add (makeNote (200, 100));
    l.add (makeNote (-100, 100));                             // ends at tick 0
    // A pending edit is opened on the first item, the -100 note, which is still removed.
    l[0]->getPendingEdit();
    l.removeConflictingNotes();
    ASSERT_EQ (l.size(), 1);
    EXPECT_EQ (l[0]->onset, 200);
    // The index follows the removals: 250 finds the kept note at its new index 0, and 75 finds
    // nothing.
    EXPECT_EQ (l.findIndicesAt (250), juce::Array<int> ({ 0 }));
    EXPECT_TRUE (l.findIndicesAt (75).isEmpty());
}

TEST (TimedObjectList, RepositionAndMove)
{
    NoteList l;
    l.add (makeNote (0, 10));
    Note* moving = makeNote (20, 10);
    l.add (moving);
    l.add (makeNote (40, 10));

    moving->onset = 100;                                      // changed in place: index stale
    // The recorded range is still 20..30 until reposition is called.
    EXPECT_EQ (l.findIndicesAt (25), juce::Array<int> ({ 1 }));
    // reposition re-sorts the note to index 2, after 40..50, and records 100..110.
    EXPECT_EQ (l.reposition (moving), 2);
    EXPECT_TRUE (l.findIndicesAt (25).isEmpty());
    EXPECT_EQ (l.findIndicesAt (105), juce::Array<int> ({ 2 }));

    Note outsider;
    // An item not in the list gives -1.
    EXPECT_EQ (l.reposition (&outsider), -1);

    // A second note with the same 100..110 range goes after the moved one, to index 3.
    l.add (makeNote (100, 10, 70));
    // Equal neighbours may be reordered without touching the index.
    const Note* first = l[2];
    l.moveItem (2, 99);                                       // clamped to the last index
    EXPECT_EQ (l[3], first);
    // Two identical ranges give each index twice.
    EXPECT_EQ (l.findIndicesAt (105), juce::Array<int> ({ 2, 2, 3, 3 }));
}

TEST (TimedObjectList, CopiesAppendWithoutPendingEdits)
{
    NoteList a, b;
    a.add (makeNote (0, 10));
    a.add (makeNote (5, 10));
    // The pending onset of 1000 does not carry over. The copy takes the committed onset 0, has no
    // pending edit and is merged into time order between -5 and 5.
    a[0]->getPendingEdit()->onset = 1000;
    b.add (makeNote (-5, 1));
    b.appendCopiesOf (a);
    ASSERT_EQ (b.size(), 3);
    EXPECT_EQ (onsets (b), juce::Array<juce::int64> ({ -5, 0, 5 }));
    EXPECT_EQ (b[1]->getPendingEditIfAny(), nullptr);
    // Copies are indexed: the copied 0..10 overlaps the copied 5..15.
    EXPECT_TRUE (b.overlapsOthers (1));

    // Appending a list to itself doubles it, each copy going after its equal.
    b.appendCopiesOf (b);
    EXPECT_EQ (onsets (b), juce::Array<juce::int64> ({ -5, -5, 0, 0, 5, 5 }));
}

TEST (TimedObjectList, LastItemEndFollowsChanges)
{
    NoteList l;
    EXPECT_EQ (l.getLastItemEnd(), NoteList::noItemEnd);
    // getLastItemEnd is the end of the item last in time order, not the largest end. 100..200
    // follows 0..1000, giving 200, and after its removal 1000. An empty list gives noItemEnd.
    l.add (makeNote (0, 1000));
    l.add (makeNote (100, 100));
    EXPECT_EQ (l.getLastItemEnd(), 200);                      // the last note in time order
    l.remove (1, true);
    EXPECT_EQ (l.getLastItemEnd(), 1000);
    l.clear();
    EXPECT_EQ (l.getLastItemEnd(), NoteList::noItemEnd);
}

// Queries of the list against a scan of its recorded ranges over random edits.
TEST (TimedObjectList, QueriesMatchAScanOverRandomEdits)
{
    // A fixed seed makes any failure repeat at the same step.
    std::mt19937 rng (7);
    // Durations go down to -10, so negative durations, recorded as zero-length ranges, take part.
    std::uniform_int_distribution<juce::int64> pos (-50, 500), len (-10, 120);
    NoteList l;

    for (int step = 0; step < 1500; ++step)
    {
        // About a third of the steps remove a random item once the list is not empty.
        if (l.size() > 0 && rng() % 3 == 0)
            l.remove ((int) (rng() % (unsigned) l.size()), true);
        else
            l.add (makeNote (pos (rng), len (rng)));

        for (int i = 1; i < l.size(); ++i)
            ASSERT_LE (l[i - 1]->onset, l[i]->onset);

        const juce::int64 t = pos (rng);
        juce::Array<int> expected;

        // Brute-force point lookup: each item whose closed range holds t is added once for every
        // item sharing its exact range, itself included. addUsingDefaultSort keeps the array
        // sorted with duplicates.
        for (int i = 0; i < l.size(); ++i)
        {
            const auto r = l.getRecordedRange (i);

            if (r.begin <= t && t <= r.end)
                for (int j = 0; j < l.size(); ++j)
                    if (l.getRecordedRange (j) == r)
                        expected.addUsingDefaultSort (i);
        }

        ASSERT_EQ (l.findIndicesAt (t), expected) << "step " << step;

        // t2 may fall below t, since len can be negative.
        const juce::int64 t2 = t + len (rng);
        juce::Array<int> overlapping;

        // Strict comparisons leave out ranges that only touch t or t2, and each item appears once.
        for (int i = 0; i < l.size(); ++i)
            if (l.getRecordedRange (i).begin < t2 && l.getRecordedRange (i).end > t)
                overlapping.add (i);

        ASSERT_EQ (l.findIndicesOverlapping (t, t2), overlapping) << "step " << step;

        if (l.size() > 0)
        {
            const int i = (int) (rng() % (unsigned) l.size());
            const auto r = l.getRecordedRange (i);
            int overlapping = 0;
            TimeRange u;
            bool any = false;

            // Counts every range strictly crossing r, including r itself unless it has zero
            // length, and unions those ranges.
            for (int j = 0; j < l.size(); ++j)
            {
                const auto q = l.getRecordedRange (j);

                if (q.begin < r.end && q.end > r.begin)
                {
                    ++overlapping;
                    u = any ? u.getUnion (q) : q;
                    any = true;
                }
            }

            // overlapsOthers is true whenever this count is not exactly one: either another item
            // crosses it, or a zero-length item crosses nothing.
            ASSERT_EQ (l.overlapsOthers (i), overlapping != 1);
            // With no crossing range, getOverlapRange gives the default TimeRange.
            ASSERT_EQ (l.getOverlapRange (i), any ? u : TimeRange());
        }
    }
}

} // namespace TimedObjectListTest_cpp
