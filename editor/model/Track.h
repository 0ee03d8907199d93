#pragma once

#include "GSEvent.h"
#include "Note.h"
#include "ParameterSet.h"
#include "TimedObjectList.h"

#include <memory>
#include <utility>
#include <vector>

class Project;

// A track's mixer settings; the model only stores and copies them.
struct TrackMixer
{
    double gainDecibel = 0.0;
    double pan = 0.0;
    bool muted = false;
    bool solo = false;
    bool engineOn = true;
    bool display = true;

    bool operator== (const TrackMixer& o) const noexcept
    {
        return gainDecibel == o.gainDecibel && pan == o.pan && muted == o.muted && solo == o.solo
            && engineOn == o.engineOn && display == o.display;
    }

    juce::DynamicObject::Ptr toDynamicObject() const;
    // Members absent from a present object: gain and pan 0, flags false,
    // engineOn true.
    static TrackMixer fromVar (const juce::var& value);
};

// One vocal track: notes, glottal-source events, seven parameter curves,
// voice defaults, mixer settings and its place in the track list.
//
// Locks, always taken in this order when several are held: notes, events,
// parameters (the three read/write locks), then the properties lock (a
// critical section over the fields outside the lists and curves, taken
// innermost and never held while waiting for another lock). On a track that
// other threads can see, the message thread changes notes and events through
// the operations below or while it holds the list's write lock, changes
// curves under the parameter write lock, and changes the plain fields through
// the setters (or holding the properties lock).
class Track
{
public:
    // The text "0x15E879" read as one ARGB value: alpha 0.
    static constexpr juce::uint32 defaultColour = 0x0015E879u;

    juce::String name { "Unnamed Track" };
    juce::String dbName;
    juce::uint32 color = defaultColour;
    int displayOrder = -1;                 // -1 = not assigned
    DBDefaults dbDefaults;
    TimedObjectList<Note> notes;
    TimedObjectList<GSEvent> gsEvents;
    ParameterSet parameters;
    TrackMixer mixer;

    Track();
    // A deep copy without a project and without pending edits. Takes the
    // source's read locks (notes, events, parameters) and its properties lock.
    Track (const Track& other);
    Track& operator= (const Track&) = delete;
    ~Track();

    // Deletes every note and event, empties the curves and resets the
    // interval. Takes no read/write lock: only for tracks no other thread sees.
    void clearContent();

    //==============================================================================
    // The read locks of notes, events and parameters, in this order.
    void enterReadAll() const;
    void exitReadAll() const;

    struct ScopedReadAll
    {
        explicit ScopedReadAll (const Track& t) : track (t) { track.enterReadAll(); }
        ~ScopedReadAll() { track.exitReadAll(); }
        ScopedReadAll (const ScopedReadAll&) = delete;
        ScopedReadAll& operator= (const ScopedReadAll&) = delete;
        const Track& track;
    };

    juce::ReadWriteLock& getNotesLock() const noexcept { return notes.getLock(); }
    juce::ReadWriteLock& getEventsLock() const noexcept { return gsEvents.getLock(); }
    juce::ReadWriteLock& getParameterLock() const noexcept { return parameterLock; }
    const juce::CriticalSection& getPropertiesLock() const noexcept { return propertiesLock; }

    // Setters and copying getters of the plain fields, under the properties lock.
    void setName (const juce::String& newName);
    void setDbName (const juce::String& newName);
    void setColour (juce::uint32 argb);
    void setDisplayOrder (int order);
    void setDBDefaults (const DBDefaults& defaults);
    void setMixer (const TrackMixer& newMixer);
    juce::String getName() const;
    juce::String getDbName() const;
    juce::uint32 getColour() const;
    int getDisplayOrder() const;
    DBDefaults getDBDefaults() const;
    TrackMixer getMixer() const;

    Project* getProject() const noexcept { return project; }

    //==============================================================================
    // Notes. A note passed to an add operation becomes owned by the track.
    int addNote (Note* note);
    int addNoteWithRange (Note* note, TimeRange& range);
    void removeNote (Note* note, TimeRange& range);
    void removeNoteAt (int index);
    int updateNotePosition (Note* note, TimeRange& range);
    TimeRange getNoteOverlapRange (int index) const;
    bool noteOverlapsOthers (int index) const;
    int findNoteIndexAt (juce::int64 tick) const;
    int findLastNoteIndexAt (juce::int64 tick) const;
    void removeConflictingNotes();

    // Glottal-source events.
    int addGSEvent (GSEvent* event);
    void removeGSEvent (GSEvent* event);
    void removeGSEventAt (int index);
    int repositionGSEvent (GSEvent* event);
    bool gsEventOverlapsOthers (int index) const;
    int findGSEventIndexAt (juce::int64 tick) const;
    int findLastGSEventIndexAt (juce::int64 tick) const;

    //==============================================================================
    // Parameter curves. getParameterCurve takes no lock: callers hold the
    // parameter lock (read to read, write to change).
    ParameterSet::Curve& getParameterCurve (int kind) noexcept { return parameters.getCurve (kind); }
    const ParameterSet::Curve& getParameterCurve (int kind) const noexcept { return parameters.getCurve (kind); }

    // In list order: a NaN or infinite value stops; 0 erases; others are stored.
    void setParameterPoints (int kind, std::vector<std::pair<int, float>> points);
    // Stores the straight line from (t0, y0) to (t1, y1) at every sample
    // between the two ends; reports each changed sample in ascending order.
    std::vector<ParameterChange> drawParameterLine (int kind, juce::int64 t0, float y0, juce::int64 t1, float y1);
    std::vector<ParameterChange> setParameterPoint (int kind, juce::int64 tick, float value);
    // Refuses an interval of 0 or below; takes the parameter write lock.
    bool setParameterInterval (juce::int64 ticks);

    //==============================================================================
    // Operations that need the owning project.
    int getIndexInProject() const;
    Track* getNextTrackInDisplayOrder() const;
    Track* getPreviousTrackInDisplayOrder() const;

    // A private project holding a copy of this track and of its project's
    // tempo map and meter; safe to call from any thread.
    std::unique_ptr<Project> createSingleTrackProject() const;

    // A private project holding the notes [first, end) as they are being
    // edited (pending edits included), moved so that the earliest begin of the
    // first note's overlap group is tick 0, with the events and tempo map
    // moved alike. Never creates pending edits; safe to call from any thread.
    std::unique_ptr<Project> extractNotesAsProject (int first, int end) const;

    //==============================================================================
    // Project files. Reads the model without locks: the track must not change
    // during the call.
    juce::DynamicObject::Ptr toDynamicObject() const;
    // A new track (never null) from a track element of a file of the given
    // version; notes without a lyric get defaultLyric. budget: as for
    // ParameterSet::fromVar.
    static Track* fromVar (const juce::var& value, const juce::String& defaultLyric, int version,
                           juce::int64* budget = nullptr);

    //==============================================================================
    // Clean-up passes, for private copies.
    void fillGapsWithRests();
    void removeNotesOutsidePitchRange (int low, int high);

private:
    friend class Project;
    Track* stepInDisplayOrder (int step) const;

    Project* project = nullptr;
    mutable juce::ReadWriteLock parameterLock;
    juce::CriticalSection propertiesLock;
};
