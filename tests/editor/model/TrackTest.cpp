/*
 * Tests Track: its default fields, the filling of gaps with rests, removal of notes outside a
 * pitch range and index lookup among notes. It also covers note edits that report the time range
 * they affect, GSEvent list operations and deep copying. Notes come from makeNote, and the rests
 * added by fillGapsWithRests have pitch -1. The Span helpers flatten a track's notes into
 * comparable triples, so one EXPECT_EQ checks a whole track and prints it on failure.
 */
#include <gtest/gtest.h>

#include "model/Project.h"
#include "NoteBuilder.h"

namespace TrackTest_cpp
{

namespace
{
    constexpr juce::int64 Q = ticksPerQuarterNote;
    // G is one sixteenth of a quarter, 44100000 ticks, the gap limit in fillGapsWithRests.
    constexpr juce::int64 G = ticksPerSixteenthQuarter;

    struct Span { juce::int64 onset, duration; int pitch; };

    std::vector<Span> spans (const Track& t)
    {
        std::vector<Span> out;

        for (int i = 0; i < t.notes.size(); ++i)
            out.push_back ({ t.notes[i]->onset, t.notes[i]->duration, t.notes[i]->pitch });

        return out;
    }

    // Needed for EXPECT_EQ on vectors of Span and for readable failure messages.
    bool operator== (const Span& a, const Span& b) { return a.onset == b.onset && a.duration == b.duration && a.pitch == b.pitch; }
    std::ostream& operator<< (std::ostream& o, const Span& s) { return o << "[" << s.onset << "+" << s.duration << " p" << s.pitch << "]"; }
}

TEST (Track, Defaults)
{
    Track t;
    EXPECT_EQ (t.name, "Unnamed Track");
    EXPECT_TRUE (t.dbName.isEmpty());
    EXPECT_EQ (t.color >> 24, 0x00u);
    EXPECT_EQ ((t.color >> 16) & 0xff, 0x15u);
    EXPECT_EQ ((t.color >> 8) & 0xff, 0xE8u);
    EXPECT_EQ (t.color & 0xff, 0x79u);
    EXPECT_EQ (t.displayOrder, -1);
    // 5512500 equals defaultParameterInterval.
    EXPECT_EQ (t.parameters.getInterval(), 5512500);
    EXPECT_EQ (t.mixer, TrackMixer());
    EXPECT_EQ (t.mixer.gainDecibel, 0.0);
    EXPECT_EQ (t.mixer.pan, 0.0);
    EXPECT_FALSE (t.mixer.muted);
    EXPECT_FALSE (t.mixer.solo);
    EXPECT_TRUE (t.mixer.engineOn);
    EXPECT_TRUE (t.mixer.display);
    // A track built on its own belongs to no project.
    EXPECT_EQ (t.getProject(), nullptr);
    EXPECT_TRUE (t.dbDefaults.isSameAs (DBDefaults()));
}

TEST (Track, FillGapsWithRests)
{
    // A gap of exactly 1/16 quarter is closed by lengthening the note before it.
    Track a;
    a.addNote (makeNote (0, 100));
    a.addNote (makeNote (100 + G, 50));
    a.fillGapsWithRests();
    EXPECT_EQ (spans (a), (std::vector<Span> { { 0, 100 + G, 60 }, { 100 + G, 50, 60 } }));

    // One tick more: a rest fills it.
    Track b;
    b.addNote (makeNote (0, 100));
    b.addNote (makeNote (100 + G + 1, 50));
    b.fillGapsWithRests();
    // The rest spans the whole gap from the end of the note before it, with pitch -1 and an empty
    // lyric.
    EXPECT_EQ (spans (b), (std::vector<Span> { { 0, 100, 60 }, { 100, G + 1, -1 }, { 100 + G + 1, 50, 60 } }));
    EXPECT_TRUE (b.notes[1]->lyric.isEmpty());

    // A first note after 0 gets a rest from 0, however short; overlaps get nothing.
    Track c;
    c.addNote (makeNote (10, 100));
    c.addNote (makeNote (50, 100));
    c.addNote (makeNote (10 * Q, 10));
    // The gap after the overlapping pair starts at 150, the later of their ends (110 and 150), and
    // runs to 10Q.
    c.fillGapsWithRests();
    EXPECT_EQ (spans (c), (std::vector<Span> { { 0, 10, -1 }, { 10, 100, 60 }, { 50, 100, 60 },
                                               { 150, 10 * Q - 150, -1 }, { 10 * Q, 10, 60 } }));

    Track d;
    d.addNote (makeNote (0, 10));
    // A lone note at 0 leaves nothing to fill.
    d.fillGapsWithRests();
    EXPECT_EQ (d.notes.size(), 1);
}

TEST (Track, RemoveNotesOutsidePitchRange)
{
    Track t;

    for (int pitch : { 22, 23, 96, 97, -1 })
        t.addNote (makeNote (pitch * 1000 + 5000, 10, pitch));

    // Keeps pitches from 23 up to but not including 97. So 22 and 97 go, and the rest pitch -1
    // goes too.
    t.removeNotesOutsidePitchRange (23, 97);
    std::vector<int> left;

    for (int i = 0; i < t.notes.size(); ++i)
        left.push_back (t.notes[i]->pitch);

    EXPECT_EQ (left, (std::vector<int> { 23, 96 }));
}

TEST (Track, FindNoteIndices)
{
    Track t;
    t.addNote (makeNote (0, 10));
    t.addNote (makeNote (20, 10));
    t.addNote (makeNote (40, 30));
    t.addNote (makeNote (45, 30));
    t.addNote (makeNote (100, 10));

    // The notes are 0..10, 20..30, 40..70, 45..75 and 100..110; at 45 the first covering note is 2
    // and the last is 3.
    EXPECT_EQ (t.findNoteIndexAt (45), 2);
    EXPECT_EQ (t.findLastNoteIndexAt (45), 3);
    // Inside both notes, but the lower bound (where a note at 55 would go) is larger.
    EXPECT_EQ (t.findNoteIndexAt (55), 2);
    EXPECT_EQ (t.findLastNoteIndexAt (55), 4);
    // Covered by no note: the lower-bound index.
    EXPECT_EQ (t.findNoteIndexAt (35), 2);
    EXPECT_EQ (t.findLastNoteIndexAt (35), 2);
    // Past every onset the result is the last index, 4, not the size.
    EXPECT_EQ (t.findNoteIndexAt (500), 4);
    // The lower bound wins when it is larger than every covering note.
    EXPECT_EQ (t.findLastNoteIndexAt (75), 4);
}

TEST (Track, NoteEditsReportTheirRanges)
{
    Track t;
    TimeRange r;
    // The reported range is the note's overlap group: 0..100 alone, then 0..150 once 50..150 joins
    // it at index 1.
    t.addNoteWithRange (makeNote (0, 100), r);
    EXPECT_EQ (r, TimeRange (0, 100));
    Note* second = makeNote (50, 100);
    EXPECT_EQ (t.addNoteWithRange (second, r), 1);
    EXPECT_EQ (r, TimeRange (0, 150));
    t.addNote (makeNote (400, 100));

    // Moving a note: the union of its overlap groups before and after.
    second->onset = 450;
    // The moved note, now 450..550, left the group 0..150 and joined 400..500. Uniting 0..150 with
    // 400..550 gives 0..550, and the note re-sorts to index 2.
    EXPECT_EQ (t.updateNotePosition (second, r), 2);
    EXPECT_EQ (r, TimeRange (0, 550));
    EXPECT_TRUE (t.noteOverlapsOthers (1));
    EXPECT_FALSE (t.noteOverlapsOthers (0));
    EXPECT_EQ (t.getNoteOverlapRange (2), TimeRange (400, 550));

    Note outsider;
    r = TimeRange (1, 2);
    // A note not on the track gives -1 and leaves r unchanged.
    EXPECT_EQ (t.updateNotePosition (&outsider, r), -1);
    EXPECT_EQ (r, TimeRange (1, 2));

    t.removeNote (second, r);
    // Removal reports the group the note was in, 400..550.
    EXPECT_EQ (r, TimeRange (400, 550));
    EXPECT_EQ (t.notes.size(), 2);
    t.removeNoteAt (0);
    // removeNoteAt(0) drops the 0..100 note.
    EXPECT_EQ (t.notes[0]->onset, 400);
}

TEST (Track, GlottalEventOperations)
{
    Track t;
    auto* e1 = new GSEvent();
    auto* e2 = new GSEvent();
    e2->onset = Q / 2;
    t.addGSEvent (e2);
    // e1 sorts before e2 at Q/2 and goes to index 0, and the two overlap.
    EXPECT_EQ (t.addGSEvent (e1), 0);
    EXPECT_TRUE (t.gsEventOverlapsOthers (0));
    EXPECT_EQ (t.findGSEventIndexAt (Q / 4), 0);
    EXPECT_EQ (t.findLastGSEventIndexAt (Q), 1);

    e1->onset = 3 * Q;
    // At 3Q, e1 re-sorts after e2, and neither overlaps now.
    EXPECT_EQ (t.repositionGSEvent (e1), 1);
    EXPECT_FALSE (t.gsEventOverlapsOthers (0));

    GSEvent stranger;
    t.removeGSEvent (&stranger);                              // absent: nothing
    EXPECT_EQ (t.gsEvents.size(), 2);
    t.removeGSEvent (e1);
    t.removeGSEventAt (0);
    // Removing by pointer and then by index empties the list.
    EXPECT_EQ (t.gsEvents.size(), 0);
}

TEST (Track, CopyIsDeepAndDropsPendingEdits)
{
    Track t;
    t.name = "Lead";
    t.dbName = "Voice";
    t.color = 0xff123456u;
    t.displayOrder = 4;
    t.dbDefaults.lyric = "ra";
    t.mixer.pan = -0.5;
    t.addNote (makeNote (0, 10));
    // The pending onset of 99 is never committed, so the copy must show 0.
    t.notes[0]->getPendingEdit()->onset = 99;
    t.addGSEvent (new GSEvent());
    t.setParameterInterval (1234);
    t.setParameterPoint (gender, 1234 * 3, 0.5f);

    const Track copy (t);
    EXPECT_EQ (copy.name, "Lead");
    EXPECT_EQ (copy.dbName, "Voice");
    EXPECT_EQ (copy.color, 0xff123456u);
    EXPECT_EQ (copy.displayOrder, 4);
    EXPECT_EQ (copy.dbDefaults.lyric, "ra");
    EXPECT_EQ (copy.mixer, t.mixer);
    EXPECT_EQ (copy.parameters, t.parameters);
    ASSERT_EQ (copy.notes.size(), 1);
    // The copy holds distinct Note objects, not the original's pointers.
    EXPECT_NE (copy.notes[0], t.notes[0]);
    EXPECT_EQ (copy.notes[0]->onset, 0);
    EXPECT_EQ (copy.notes[0]->getPendingEditIfAny(), nullptr);
    ASSERT_EQ (copy.gsEvents.size(), 1);
    EXPECT_TRUE (copy.gsEvents[0]->hasSameContentAs (*t.gsEvents[0]));
    EXPECT_EQ (copy.getProject(), nullptr);

    Track cleared (t);
    cleared.clearContent();
    EXPECT_EQ (cleared.notes.size(), 0);
    EXPECT_EQ (cleared.gsEvents.size(), 0);
    EXPECT_EQ (cleared.parameters.getInterval(), defaultParameterInterval);
    EXPECT_TRUE (cleared.getParameterCurve (gender).empty());
}

} // namespace TrackTest_cpp
