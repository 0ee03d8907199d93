#pragma once

#include "Project.h"

#include <map>
#include <utility>

// One undoable change of the document: the state of the changed thing before
// and after, the indexes that find it again, and the listener that puts
// either state back. Records are made by the component that performed the
// edit and are owned by the EditHistory from EditHistory::add on.
//
// Plain EditingRecord objects of type 1 and 2 are the group markers that
// bracket records to be undone and redone together.
class EditingRecord
{
public:
    enum Type
    {
        dataRecord = 0,
        groupBegin = 1,
        groupEnd = 2
    };

    // Receives undo and redo; casts the record to the classes it handles
    // and ignores the rest.
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void undoEditingRecord (const EditingRecord&) {}
        virtual void redoEditingRecord (const EditingRecord&) {}
    };

    EditingRecord (int recordType, Listener* l) noexcept : type (recordType), listener (l) {}
    virtual ~EditingRecord() = default;

    EditingRecord (const EditingRecord&) = delete;
    EditingRecord& operator= (const EditingRecord&) = delete;

    // Called by the history on its newest 10 records after every add, undo
    // and redo.
    virtual void historyChanged() {}

    const int type;
    Listener* const listener;

private:
    friend class EditHistory;
    // Given by the history when the record is added; never reused, so that a
    // save point cannot be mistaken for a later record at the same address.
    juce::uint64 serial = 0;
};

//==============================================================================
class NoteEditingRecord : public EditingRecord
{
public:
    enum Kind { onset = 0, duration, lyric, pitch, properties, created, deleted };

    NoteEditingRecord (Listener* l, int track, int afterIndex, int beforeIndex)
        : EditingRecord (dataRecord, l), trackIndex (track), indexAfter (afterIndex), indexBefore (beforeIndex) {}

    void historyChanged() override {}

    int trackIndex;
    int kind = onset;
    int indexAfter;
    int indexBefore;
    Note before;
    Note after;
};

class ParameterEditingRecord : public EditingRecord
{
public:
    // Sample index -> {before, after}; 0 means absent.
    using Changes = std::map<int, std::pair<float, float>>;

    ParameterEditingRecord (Listener* l, int track, int parameterKind, const Changes& c)
        : EditingRecord (dataRecord, l), trackIndex (track), kind (parameterKind), changes (c) {}

    void historyChanged() override {}

    // Write the recorded before (after) values into the track's curve and
    // return the ticks from the first to the last changed sample (empty for
    // an empty record).
    TimeRange applyOldValues (Track& track) const { return apply (track, false); }
    TimeRange applyNewValues (Track& track) const { return apply (track, true); }

    int trackIndex;
    int kind;
    Changes changes;

private:
    TimeRange apply (Track& track, bool newValues) const;
};

class GSEventEditingRecord : public EditingRecord
{
public:
    enum Kind { changed = 0, changedOther = 1, created = 2, deleted = 3 };

    GSEventEditingRecord (Listener* l, int track, int afterIndex, int beforeIndex)
        : EditingRecord (dataRecord, l), trackIndex (track), indexAfter (afterIndex), indexBefore (beforeIndex) {}

    void historyChanged() override {}

    int trackIndex;
    int kind = changed;
    int indexAfter;
    int indexBefore;
    GSEvent before;
    GSEvent after;
};

class TempoMarkerEditingRecord : public EditingRecord
{
public:
    enum Kind { changed = 1, added = 2, removed = 3 };

    explicit TempoMarkerEditingRecord (Listener* l) : EditingRecord (dataRecord, l) {}

    void historyChanged() override {}

    int kind = changed;
    TempoMarker before;
    TempoMarker after;
};

class TimeSignatureEditingRecord : public EditingRecord
{
public:
    enum Kind { changed = 1, added = 2, removed = 3 };

    explicit TimeSignatureEditingRecord (Listener* l) : EditingRecord (dataRecord, l) {}

    void historyChanged() override {}

    int kind = changed;
    TimeSignature before;
    TimeSignature after;
};

class TrackEditingRecord : public EditingRecord
{
public:
    enum Kind { added = 0, removed = 1 };

    // Keeps a deep copy of the given track (none for null).
    TrackEditingRecord (Listener* l, int recordKind, int index, const Track* toCopy)
        : EditingRecord (dataRecord, l), trackIndex (index), kind (recordKind),
          track (toCopy != nullptr ? new Track (*toCopy) : nullptr) {}

    void historyChanged() override {}

    int trackIndex;
    int kind;
    std::unique_ptr<Track> track;
};

class TrackMetaEditingRecord : public EditingRecord
{
public:
    enum Kind { name = 0, colour = 1, mixer = 3 };

    TrackMetaEditingRecord (Listener* l, int recordKind, int index)
        : EditingRecord (dataRecord, l), trackIndex (index), kind (recordKind) {}

    void historyChanged() override {}

    int trackIndex;
    int kind;
    juce::String nameBefore, nameAfter;
    juce::uint32 colourBefore = 0, colourAfter = 0;
    TrackMixer mixerBefore, mixerAfter;
};

class DBEditingRecord : public EditingRecord
{
public:
    enum Kind { database = 0, defaults = 1 };

    DBEditingRecord (Listener* l, int recordKind, int index)
        : EditingRecord (dataRecord, l), trackIndex (index), kind (recordKind) {}

    void historyChanged() override {}

    int trackIndex;
    int kind;
    juce::String nameBefore, nameAfter;
    DBDefaults defaultsBefore, defaultsAfter;
};

class InstrumentalEditingRecord : public EditingRecord
{
public:
    enum Kind { file = 0, offset = 1 };

    explicit InstrumentalEditingRecord (Listener* l) : EditingRecord (dataRecord, l) {}

    void historyChanged() override {}

    int kind = file;
    juce::String filenameBefore, filenameAfter;
    double offsetBefore = 0.0, offsetAfter = 0.0;
};

class ProjectMixerEditingRecord : public EditingRecord
{
public:
    explicit ProjectMixerEditingRecord (Listener* l) : EditingRecord (dataRecord, l) {}

    void historyChanged() override {}

    ProjectMixer before;
    ProjectMixer after;
};

//==============================================================================
// The model side of undo and redo: puts a record's before or after state back
// into a project through the same model operations that edits use. The
// components that record edits hand their records to one of these (or derive
// from it) and add what belongs to them in the hooks: selecting a restored
// track, loading a voice, reloading the instrumental file, redrawing.
// Message thread only.
class ProjectEditingListener : public EditingRecord::Listener
{
public:
    explicit ProjectEditingListener (Project& p) noexcept : project (p) {}

    void undoEditingRecord (const EditingRecord& r) override { apply (r, false); }
    void redoEditingRecord (const EditingRecord& r) override { apply (r, true); }

protected:
    // A track was put back at index (select it, load its voice).
    virtual void trackRestored (int /*index*/) {}
    // A track's voice database name changed (reload its voice).
    virtual void voiceDatabaseChanged (int /*trackIndex*/) {}
    // The instrumental file name changed (reload the audio).
    virtual void instrumentalFileChanged() {}
    // A stretch of a track needs its expression recomputed.
    virtual void trackRangeChanged (int /*trackIndex*/, TimeRange) {}

    Project& project;

private:
    void apply (const EditingRecord& r, bool redo);
    void applyNote (const NoteEditingRecord& r, bool redo);
    void applyEvent (const GSEventEditingRecord& r, bool redo);
    void applyTempo (const TempoMarkerEditingRecord& r, bool redo);
    void applyMeter (const TimeSignatureEditingRecord& r, bool redo);
    void applyTrack (const TrackEditingRecord& r, bool redo);
};
