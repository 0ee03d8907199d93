/*
 * Checks editing records against the project model. Each case builds a project, makes one edit
 * through the model's own calls, describes it in a record routed through a ProjectEditingListener,
 * and adds it to an EditHistory. Undo and redo are then judged by comparing the project's JSON
 * text and its note lyrics with snapshots taken before and after the edit. Further tests cover a
 * bracketed group of note edits, the listener hooks that other components override, the time
 * ranges a parameter record reports, and records whose type or target the listener cannot find.
 */
#include <gtest/gtest.h>

#include "model/EditHistory.h"
#include "NoteBuilder.h"

#include <functional>

namespace EditingRecordTest_cpp
{

namespace
{
    // All positions below are whole multiples of a quarter note in ticks, so the notes in
    // buildProject start at 0, Q, Q and 3Q.
    constexpr juce::int64 Q = ticksPerQuarterNote;

    // Returns a new event at the given onset with only its cutoff set; the caller passes it
    // straight to addGSEvent.
    GSEvent* makeEvent (juce::int64 onset, double cutoff)
    {
        auto* e = new GSEvent();
        e->onset = onset;
        e->filterCutoff = cutoff;
        return e;
    }

    // Two tracks with notes (two of them alike), events, a curve, a second
    // tempo marker and meter.
    void buildProject (Project& p)
    {
        // A fresh Project already has track 0, so it is filled in place rather than added.
        Track& t = *p.getTrack (0);
        t.name = "First";
        t.addNote (makeNote (0, Q, 60, "a"));
        t.addNote (makeNote (Q, Q, 62, "b"));
        // "b2" has the same onset and duration as "b", so only the lyric order tells them apart;
        // this is what the lyrics checks after undo rely on.
        t.addNote (makeNote (Q, Q, 62, "b2"));  // same range as "b"
        t.addNote (makeNote (3 * Q, Q, 64, "c"));
        t.addGSEvent (makeEvent (0, 100.0));
        t.addGSEvent (makeEvent (2 * Q, 200.0));
        // Loudness points sit at samples 3 and 4, inside the span that the "curve drawn" case
        // later draws over.
        t.setParameterPoints (loudness, { { 3, 1.0f }, { 4, 2.0f } });
        auto* second = new Track();
        second->name = "Second";
        second->addNote (makeNote (0, Q, 70, "la"));
        p.addTrack (second);
        // This marker and the meter below become index 1, which the tempo and meter cases remove
        // or change.
        p.addTempoMarker (new TempoMarker (4 * Q, 90.0));
        p.addTimeSignature (new TimeSignature (2, 3, 4));
        // A non-empty filename and offset give the instrumental cases a "before" value that
        // differs from their "after".
        p.instrumental = { "backing.wav", 0.5 };
    }

    // Counts the hooks a component adds to the model's undo and redo.
    struct HookedListener : ProjectEditingListener
    {
        using ProjectEditingListener::ProjectEditingListener;
        // Each counter records how often its hook fired; the model change itself comes from the
        // base listener, as HooksForTheComponents shows by finding the track restored.
        int restored = 0, voices = 0, instrumentals = 0;
        std::vector<TimeRange> ranges;

        void trackRestored (int) override                  { ++restored; }
        void voiceDatabaseChanged (int) override           { ++voices; }
        void instrumentalFileChanged() override            { ++instrumentals; }
        void trackRangeChanged (int, TimeRange r) override { ranges.push_back (r); }
    };

    // The note lyrics of track 0 in list order.
    juce::String lyrics (const Project& p)
    {
        juce::StringArray s;
        const Track& t = *p.getTrack (0);
        // Reads list order, not sorted onsets, so two equal-range notes swapped on undo would give
        // a different string.
        for (int i = 0; i < t.notes.size(); ++i)
            s.add (t.notes[i]->lyric);
        return s.joinIntoString (" ");
    }

    // Edits of one kind each: the edit is made through the model, as an
    // editing component makes it, and the record describes it.
    using Edit = std::function<EditingRecord* (Project&, EditingRecord::Listener*)>;

    // Changes the note at index with change(), as the note area does: the
    // before state from the note, the after state from its edited copy.
    EditingRecord* editNote (Project& p, EditingRecord::Listener* l, int index, int kind, std::function<void (Note&)> change)
    {
        Track& t = *p.getTrack (0);
        Note* n = t.notes[index];
        // Copied before the change, because the change goes into the note itself and the original
        // would be lost.
        Note before (*n);
        // The edit goes into the note's pending copy and commitPendingEdit then applies it,
        // mirroring the note area's two-step edit.
        change (*n->getPendingEdit());
        n->commitPendingEdit();
        TimeRange range;
        // A new onset or duration can move the note in the list; the returned index is where it
        // now sits, and the range output is not needed here.
        const int after = t.updateNotePosition (n, range);
        // The record keeps both the new and the old index, so undo and redo can each find the note
        // where it sits at that time.
        auto* r = new NoteEditingRecord (l, 0, after, index);
        r->kind = kind;
        r->before = before;
        r->after = *n;
        return r;
    }

    EditingRecord* editEvent (Project& p, EditingRecord::Listener* l, int index, std::function<void (GSEvent&)> change)
    {
        Track& t = *p.getTrack (0);
        GSEvent* e = t.gsEvents[index];
        GSEvent before (*e);
        change (*e);
        // Like updateNotePosition for notes: a new onset can move the event, and the new index
        // goes into the record.
        const int after = t.repositionGSEvent (e);
        auto* r = new GSEventEditingRecord (l, 0, after, index);
        r->kind = GSEventEditingRecord::changed;
        r->before = before;
        r->after = *e;
        return r;
    }
}

// Each record kind: undo restores the document as it was before the edit and
// redo as it was after, through the model's own operations; a second undo
// and redo give the same again.
TEST (EditingRecord, EachKindUndoesAndRedoesItsEdit)
{
    struct Case { const char* name; Edit edit; };

    const Case cases[] = {
        { "note created", [] (Project& p, EditingRecord::Listener* l) -> EditingRecord*
          {
              // A created note has no earlier position, so the index it was inserted at serves as
              // both indices.
              const int i = p.getTrack (0)->addNote (makeNote (Q, Q, 66, "new"));
              auto* r = new NoteEditingRecord (l, 0, i, i);
              r->kind = NoteEditingRecord::created;
              r->after = *p.getTrack (0)->notes[i];
              return r;
          } },
        { "note deleted", [] (Project& p, EditingRecord::Listener* l) -> EditingRecord*
          {
              // The snapshot is taken before removeNoteAt, because afterwards index 1 holds a
              // different note.
              auto* r = new NoteEditingRecord (l, 0, 1, 1);
              r->kind = NoteEditingRecord::deleted;
              r->before = *p.getTrack (0)->notes[1];
              p.getTrack (0)->removeNoteAt (1);
              return r;
          } },
        { "note moved past others", [] (Project& p, EditingRecord::Listener* l)
          { return editNote (p, l, 0, NoteEditingRecord::onset, [] (Note& n) { n.onset = 5 * Q; }); } },
        { "note lengthened", [] (Project& p, EditingRecord::Listener* l)
          { return editNote (p, l, 1, NoteEditingRecord::duration, [] (Note& n) { n.duration = 3 * Q; }); } },
        { "lyric", [] (Project& p, EditingRecord::Listener* l)
          { return editNote (p, l, 3, NoteEditingRecord::lyric, [] (Note& n) { n.lyric = "zz"; }); } },
        { "note properties", [] (Project& p, EditingRecord::Listener* l)
          { return editNote (p, l, 2, NoteEditingRecord::properties, [] (Note& n) { n.properties.dF0Vbr = 0.3f; n.pitch = 50; }); } },
        { "event created", [] (Project& p, EditingRecord::Listener* l) -> EditingRecord*
          {
              const int i = p.getTrack (0)->addGSEvent (makeEvent (Q, 150.0));
              auto* r = new GSEventEditingRecord (l, 0, i, i);
              r->kind = GSEventEditingRecord::created;
              r->after = *p.getTrack (0)->gsEvents[i];
              return r;
          } },
        { "event deleted", [] (Project& p, EditingRecord::Listener* l) -> EditingRecord*
          {
              auto* r = new GSEventEditingRecord (l, 0, 0, 0);
              r->kind = GSEventEditingRecord::deleted;
              r->before = *p.getTrack (0)->gsEvents[0];
              p.getTrack (0)->removeGSEventAt (0);
              return r;
          } },
        { "event moved", [] (Project& p, EditingRecord::Listener* l)
          { return editEvent (p, l, 0, [] (GSEvent& e) { e.onset = 4 * Q; e.loop = false; }); } },
        { "curve drawn", [] (Project& p, EditingRecord::Listener* l) -> EditingRecord*
          {
              ParameterEditingRecord::Changes changes;
              // drawParameterLine returns every sample it changed with old and new value; keyed by
              // sample index, these overwrite the existing points at samples 3 and 4.
              for (const auto& c : p.getTrack (0)->drawParameterLine (loudness, 0, 5.0f, 6 * defaultParameterInterval, 5.0f))
                  changes[c.sampleIndex] = { c.oldValue, c.newValue };
              return new ParameterEditingRecord (l, 0, loudness, changes);
          } },
        { "tempo added", [] (Project& p, EditingRecord::Listener* l) -> EditingRecord*
          {
              // The model change comes first and the record stores only the new marker's position
              // and tempo.
              p.addTempoMarker (new TempoMarker (2 * Q, 75.0));
              auto* r = new TempoMarkerEditingRecord (l);
              r->kind = TempoMarkerEditingRecord::added;
              r->after = { 2 * Q, 75.0 };
              return r;
          } },
        { "tempo removed", [] (Project& p, EditingRecord::Listener* l) -> EditingRecord*
          {
              auto* r = new TempoMarkerEditingRecord (l);
              r->kind = TempoMarkerEditingRecord::removed;
              // Index 1 is the marker at 4Q from buildProject; the record keeps a copy, since the
              // marker is removed next.
              r->before = *p.getTempoMarker (1);
              p.removeTempoMarker (p.getTempoMarker (1));
              return r;
          } },
        { "tempo changed", [] (Project& p, EditingRecord::Listener* l) -> EditingRecord*
          {
              auto* r = new TempoMarkerEditingRecord (l);
              r->kind = TempoMarkerEditingRecord::changed;
              r->before = *p.getTempoMarker (1);
              // The tempo is set through the project rather than on the marker, and the result is
              // read back so "after" holds what the model actually stored.
              p.setTempo (p.getTempoMarker (1), 133.0);
              r->after = *p.getTempoMarker (1);
              return r;
          } },
        { "meter added", [] (Project& p, EditingRecord::Listener* l) -> EditingRecord*
          {
              p.addTimeSignature (new TimeSignature (5, 7, 8));
              auto* r = new TimeSignatureEditingRecord (l);
              r->kind = TimeSignatureEditingRecord::added;
              r->after = { 5, 7, 8 };
              return r;
          } },
        { "meter removed", [] (Project& p, EditingRecord::Listener* l) -> EditingRecord*
          {
              auto* r = new TimeSignatureEditingRecord (l);
              r->kind = TimeSignatureEditingRecord::removed;
              r->before = *p.getTimeSignature (1);
              p.removeTimeSignature (p.getTimeSignature (1));
              return r;
          } },
        { "meter changed", [] (Project& p, EditingRecord::Listener* l) -> EditingRecord*
          {
              auto* r = new TimeSignatureEditingRecord (l);
              r->kind = TimeSignatureEditingRecord::changed;
              r->before = *p.getTimeSignature (1);
              p.setMeter (p.getTimeSignature (1), 5, 8);
              r->after = *p.getTimeSignature (1);
              return r;
          } },
        { "track added", [] (Project& p, EditingRecord::Listener* l) -> EditingRecord*
          {
              auto* t = new Track();
              t->name = "Added";
              t->addNote (makeNote (0, Q, 40, "la"));
              // Inserted at index 1, between the two existing tracks; the record is given the
              // returned index and the track now at it.
              const int i = p.addTrack (t, 1);
              return new TrackEditingRecord (l, TrackEditingRecord::added, i, p.getTrack (i));
          } },
        { "track removed", [] (Project& p, EditingRecord::Listener* l) -> EditingRecord*
          {
              // The record is made while track 0 is still in the project, so it can capture that
              // track before removeTrack.
              auto* r = new TrackEditingRecord (l, TrackEditingRecord::removed, 0, p.getTrack (0));
              p.removeTrack (0);
              p.renumberDisplayOrders();
              return r;
          } },
        { "track name", [] (Project& p, EditingRecord::Listener* l) -> EditingRecord*
          {
              auto* r = new TrackMetaEditingRecord (l, TrackMetaEditingRecord::name, 1);
              r->nameBefore = p.getTrack (1)->getName();
              p.getTrack (1)->setName ("Renamed");
              r->nameAfter = "Renamed";
              return r;
          } },
        { "track colour", [] (Project& p, EditingRecord::Listener* l) -> EditingRecord*
          {
              auto* r = new TrackMetaEditingRecord (l, TrackMetaEditingRecord::colour, 0);
              r->colourBefore = p.getTrack (0)->getColour();
              r->colourAfter = 0xff102030u;
              p.getTrack (0)->setColour (r->colourAfter);
              return r;
          } },
        { "track mixer", [] (Project& p, EditingRecord::Listener* l) -> EditingRecord*
          {
              auto* r = new TrackMetaEditingRecord (l, TrackMetaEditingRecord::mixer, 0);
              r->mixerBefore = p.getTrack (0)->getMixer();
              r->mixerAfter = { -4.0, 0.5, true, true, false, true };
              p.getTrack (0)->setMixer (r->mixerAfter);
              return r;
          } },
        { "voice database", [] (Project& p, EditingRecord::Listener* l) -> EditingRecord*
          {
              auto* r = new DBEditingRecord (l, DBEditingRecord::database, 0);
              r->nameBefore = p.getTrack (0)->getDbName();
              r->nameAfter = "other voice";
              p.getTrack (0)->setDbName (r->nameAfter);
              return r;
          } },
        { "voice defaults", [] (Project& p, EditingRecord::Listener* l) -> EditingRecord*
          {
              auto* r = new DBEditingRecord (l, DBEditingRecord::defaults, 0);
              r->defaultsBefore = p.getTrack (0)->getDBDefaults();
              // Starts from default-constructed defaults with only two fields set, so the "after"
              // state differs from the track's current defaults.
              r->defaultsAfter.lyric = "ru";
              r->defaultsAfter.breathiness = 0.25f;
              p.getTrack (0)->setDBDefaults (r->defaultsAfter);
              return r;
          } },
        { "instrumental file", [] (Project& p, EditingRecord::Listener* l) -> EditingRecord*
          {
              auto* r = new InstrumentalEditingRecord (l);
              r->kind = InstrumentalEditingRecord::file;
              r->filenameBefore = p.instrumental.filename;
              r->filenameAfter = "other.wav";
              p.instrumental.filename = r->filenameAfter;
              return r;
          } },
        { "instrumental offset", [] (Project& p, EditingRecord::Listener* l) -> EditingRecord*
          {
              auto* r = new InstrumentalEditingRecord (l);
              r->kind = InstrumentalEditingRecord::offset;
              r->offsetBefore = p.instrumental.offset;
              r->offsetAfter = -1.5;
              p.instrumental.offset = r->offsetAfter;
              return r;
          } },
        { "project mixer", [] (Project& p, EditingRecord::Listener* l) -> EditingRecord*
          {
              auto* r = new ProjectMixerEditingRecord (l);
              r->before = p.mixer;
              r->after = { -2.0, 3.0, true, false };
              p.mixer = r->after;
              return r;
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A fresh project per case, so no case sees another case's edit.
        Project p;
        buildProject (p);
        HookedListener listener (p);
        EditHistory history;

        const auto before = p.toJSONString();
        const auto beforeLyrics = lyrics (p);
        // The edit is already applied when the history receives its record; add itself only
        // records it.
        history.add (c.edit (p, &listener));
        const auto after = p.toJSONString();
        const auto afterLyrics = lyrics (p);
        // Without a real change, the before and after comparisons below would pass without showing
        // anything.
        ASSERT_NE (before, after);

        // A second round shows that undo and redo leave the record still usable, with its indices
        // or captured state matching the project again.
        for (int round = 0; round < 2; ++round)
        {
            history.undo();
            EXPECT_EQ (p.toJSONString(), before);
            EXPECT_EQ (lyrics (p), beforeLyrics);  // equal notes back in their places
            history.redo();
            EXPECT_EQ (p.toJSONString(), after);
            EXPECT_EQ (lyrics (p), afterLyrics);
        }
    }
}

TEST (EditingRecord, GroupOfNoteEditsUndoesAsOne)
{
    Project p;
    buildProject (p);
    HookedListener listener (p);
    EditHistory history;
    const auto before = p.toJSONString();

    // A drag of two selected notes: each recorded, the pair bracketed.
    history.addGroupMarker (&listener, true);
    history.add (editNote (p, &listener, 0, NoteEditingRecord::onset, [] (Note& n) { n.onset = 2 * Q; }));
    // Index 3 is read after the first move may already have re-sorted the list, just as successive
    // drag edits would see it.
    history.add (editNote (p, &listener, 3, NoteEditingRecord::onset, [] (Note& n) { n.onset = 4 * Q; }));
    history.addGroupMarker (&listener, false);
    const auto after = p.toJSONString();

    // One undo goes through the whole group, back to cursor 0 before the begin marker.
    EXPECT_EQ (history.undo(), 0);
    EXPECT_EQ (p.toJSONString(), before);
    EXPECT_EQ (history.redo(), 4);
    EXPECT_EQ (p.toJSONString(), after);
}

TEST (EditingRecord, HooksForTheComponents)
{
    Project p;
    buildProject (p);
    HookedListener l (p);

    // The record captures track 1 while it is still in the project; the listener is then called
    // directly, with no history involved.
    TrackEditingRecord removed (&l, TrackEditingRecord::removed, 1, p.getTrack (1));
    p.removeTrack (1);
    // Undoing a removal puts the track back at index 1 and fires trackRestored exactly once.
    l.undoEditingRecord (removed);
    EXPECT_EQ (l.restored, 1);
    EXPECT_EQ (p.getTrack (1)->name, "Second");

    DBEditingRecord voice (&l, DBEditingRecord::database, 0);
    // A database record with empty names still reaches the voiceDatabaseChanged hook on redo.
    l.redoEditingRecord (voice);
    EXPECT_EQ (l.voices, 1);

    InstrumentalEditingRecord file (&l);
    // The file record's default "before" filename is empty, so undo both fires the hook and clears
    // the filename.
    l.undoEditingRecord (file);
    EXPECT_EQ (l.instrumentals, 1);
    EXPECT_EQ (p.instrumental.filename, "");
}

TEST (EditingRecord, ParameterRecordRanges)
{
    Project p;
    Track& t = *p.getTrack (0);
    t.setParameterPoints (tension, { { 3, 9.0f } });
    const juce::int64 I = defaultParameterInterval;

    // Samples 7 and 3: 3 was 9 and becomes absent, 7 was absent and becomes 1.
    ParameterEditingRecord r (nullptr, 0, tension, { { 7, { 0.0f, 1.0f } }, { 3, { 9.0f, 0.0f } } });
    EXPECT_EQ (r.applyNewValues (t), TimeRange (3 * I, 7 * I));
    EXPECT_EQ (t.parameters.getCurve (tension), (ParameterSet::Curve { { 7, 1.0f } }));
    EXPECT_EQ (r.applyOldValues (t), TimeRange (3 * I, 7 * I));
    EXPECT_EQ (t.parameters.getCurve (tension), (ParameterSet::Curve { { 3, 9.0f } }));

    ParameterEditingRecord single (nullptr, 0, tension, { { 4, { 0.0f, 2.0f } } });
    // With one changed sample the range starts and ends at 4*I, so it is empty but still
    // positioned.
    EXPECT_TRUE (single.applyNewValues (t).isEmpty());
    EXPECT_EQ (single.applyNewValues (t).begin, 4 * I);

    // A mouse release that changed nothing.
    ParameterEditingRecord empty (nullptr, 0, tension, {});
    // With no changes there is no sample to place the range at, so a default TimeRange comes back.
    EXPECT_EQ (empty.applyOldValues (t), TimeRange());
}

TEST (EditingRecord, UnknownRecordsAndMissingTargetsChangeNothing)
{
    // A record type the listener has no handling for.
    struct OtherRecord : EditingRecord
    {
        OtherRecord() : EditingRecord (dataRecord, nullptr) {}
    };

    Project p;
    buildProject (p);
    ProjectEditingListener l (p);
    const auto before = p.toJSONString();

    OtherRecord other;
    l.undoEditingRecord (other);
    l.redoEditingRecord (other);

    // Track 9 does not exist in the two-track project.
    NoteEditingRecord badTrack (&l, 9, 0, 0);
    l.undoEditingRecord (badTrack);
    // Index 40 lies past the four notes of track 0, both for the deletion and for the lyric
    // change.
    NoteEditingRecord badNote (&l, 0, 40, 40);
    badNote.kind = NoteEditingRecord::deleted;
    l.redoEditingRecord (badNote);
    badNote.kind = NoteEditingRecord::lyric;
    l.redoEditingRecord (badNote);
    TempoMarkerEditingRecord noMarker (&l);
    // No tempo marker sits at this position.
    noMarker.before.position = 12345;
    l.redoEditingRecord (noMarker);
    // A removal record with no track to restore.
    TrackEditingRecord noTrack (&l, TrackEditingRecord::removed, 0, nullptr);
    l.undoEditingRecord (noTrack);

    // Every one of these calls was ignored, so the serialized project is unchanged.
    EXPECT_EQ (p.toJSONString(), before);
}

} // namespace EditingRecordTest_cpp
