#pragma once

#include "Track.h"

// The backing audio of a project.
struct Instrumental
{
    juce::String filename;      // empty = none
    double offset = 0.0;        // seconds

    bool operator== (const Instrumental& o) const noexcept { return filename == o.filename && offset == o.offset; }

    juce::DynamicObject::Ptr toDynamicObject() const;
    // The offset is read only together with a file name.
    static Instrumental fromVar (const juce::var& value);
};

// The project-level mixer.
struct ProjectMixer
{
    double gainInstrumentalDecibel = 0.0;
    double gainVocalMasterDecibel = 0.0;
    bool instrumentalMuted = false;
    bool vocalMasterMuted = false;

    bool operator== (const ProjectMixer& o) const noexcept
    {
        return gainInstrumentalDecibel == o.gainInstrumentalDecibel
            && gainVocalMasterDecibel == o.gainVocalMasterDecibel
            && instrumentalMuted == o.instrumentalMuted && vocalMasterMuted == o.vocalMasterMuted;
    }

    juce::DynamicObject::Ptr toDynamicObject() const;
    static ProjectMixer fromVar (const juce::var& value);
    // The single-track form: "gainVocalDecibel" and "vocalMuted".
    static ProjectMixer fromLegacyVar (const juce::var& value);
};

// The document: tempo map and meter, tracks, instrumental, mixer, file path.
//
// The time-map lock (the tempo list's critical section) guards both the
// tempo markers and the time signatures; every operation on them holds it
// from start to end, so a conversion never sees a marker half changed or
// deleted. Pointers handed out by the lookups stay valid only on the message
// thread, which alone adds and removes; other threads use the copying
// accessors or convert through the operations. Changes of a marker's tempo or
// a signature's meter go through setTempo and setMeter.
//
// The track list has its own critical section, held while tracks are added,
// removed or counted for the end of the song; only the message thread changes
// the list.
class Project
{
public:
    Instrumental instrumental;
    ProjectMixer mixer;
    juce::String filePath;

    // 120 beats per minute at 0, 4/4 from measure 0 and one default track.
    Project();
    ~Project();

    Project (const Project&) = delete;
    Project& operator= (const Project&) = delete;

    void resetToDefault();
    // Replaces the whole content by a deep copy of other.
    void copyFrom (const Project& other);

    // UST scores (UstFormat.cpp). exportUst writes the track at trackIndex of
    // the track array through a FileReplacement; it fails (and the file is
    // as it was) when the index names no track, the target is read-only or
    // writing failed. writeUst gives the text of the file (as UTF-8 with
    // CR LF line ends); false when the index names no track. importUst
    // replaces the content by the score: importSucceeded, or importFailed
    // for a file that cannot be read, holds no note or rest section, lacks a
    // required key or holds what a score cannot (reason, when given, then
    // says what).
    juce::Result exportUst (const juce::File& file, int trackIndex) const;
    bool writeUst (juce::OutputStream& out, int trackIndex) const;
    int importUst (const juce::File& file, juce::String* reason = nullptr);

    //==============================================================================
    // Tempo map and meter.
    const juce::CriticalSection& getTimeMapLock() const noexcept { return tempoMarkers.getLock(); }

    int getNumTempoMarkers() const noexcept { return tempoMarkers.size(); }
    TempoMarker* getTempoMarker (int index) const noexcept { return tempoMarkers[index]; }
    juce::Array<TempoMarker> getTempoMarkers() const;
    int getNumTimeSignatures() const;
    TimeSignature* getTimeSignature (int index) const;
    juce::Array<TimeSignature> getTimeSignatures() const;

    double ticksToSeconds (juce::int64 ticks) const;
    juce::int64 secondsToTicks (double seconds) const;
    double quartersToSeconds (double quarters) const;
    double secondsToQuarters (double seconds) const;

    // The marker in force at ticks (the first marker before all of them).
    TempoMarker* getTempoMarkerAt (juce::int64 ticks) const;
    // A copy of that marker; {0, 120} for an empty list.
    TempoMarker getTempoAt (juce::int64 ticks) const;

    // Sorted insertion that replaces a marker at the same position; the
    // project takes ownership. Returns the marker's index, or -1 (and deletes
    // it) when its tempo is not finite and above 0.
    int addTempoMarker (TempoMarker* marker);
    void removeTempoMarker (TempoMarker* marker);
    // Changes a marker's tempo; false (nothing changed) for a tempo that is
    // not finite and above 0 or a marker not in the list.
    bool setTempo (TempoMarker* marker, double beatPerMinute);

    juce::int64 measureToTicks (int measure) const;
    // The first bar line at or after ticks: its measure number and whether
    // ticks lies on it; returns the signature in force there (null without
    // signatures, outputs untouched then).
    TimeSignature* findMeasureAt (juce::int64 ticks, bool* onBarLine, int* measure) const;
    TimeSignature* findTimeSignatureAtMeasure (int measure) const;
    // Sorted insertion by measure (after an equal one); the project takes
    // ownership. -1 (and the signature is deleted) when its meter is not
    // positive or it starts before measure 0.
    int addTimeSignature (TimeSignature* signature);
    void removeTimeSignature (TimeSignature* signature);
    // Changes a signature's meter; false for non-positive values or a
    // signature not in the list.
    bool setMeter (TimeSignature* signature, int beatPerMeasure, int beatGranularity);

    // Merges tempo markers that lie within threshold quarter notes of the
    // marker before them, keeping the time of every later marker.
    void mergeCloseTempoMarkers (double thresholdQuarters);

    //==============================================================================
    // Tracks.
    int getNumTracks() const noexcept { return tracks.size(); }
    Track* getTrack (int index) const noexcept { return tracks[index]; }
    int indexOfTrack (const Track* track) const noexcept { return tracks.indexOf (track); }

    // Takes ownership; a negative index appends. An unassigned display order
    // becomes one more than the highest, then orders are renumbered.
    int addTrack (Track* track, int index = -1);
    // As addTrack, but a track with display order d >= 0 moves every other
    // track with an order >= d up by one.
    int insertTrack (Track* track, int index = -1);
    // Removes and deletes the track at index.
    void removeTrack (int index);
    // Removes the track at index and hands it to the caller (no project then).
    std::unique_ptr<Track> removeAndReturnTrack (int index);

    void renumberDisplayOrders();
    Track* findTrackByDisplayOrder (int order) const;
    // Every track once, by display order; tracks of equal order keep their
    // project order. Row p of a track list shows entry p. Message thread.
    juce::Array<Track*> getTracksInDisplayOrder() const;
    // A colour whose hue stands apart from those of the existing tracks.
    juce::uint32 pickNewTrackColour() const;
    // The largest end among the last notes of the tracks; 0 without notes.
    juce::int64 getEndTicks() const;

    //==============================================================================
    // Project files (.l7p): one line of JSON, version 7 written.
    static constexpr int fileVersion = 7;

    // Writes the project through a FileReplacement: the target is replaced
    // only when everything is on the disk; on failure it is as it was and
    // the result names the file and says why. Refuses an empty path, a
    // folder and a file marked read-only. Reads the model without locks:
    // nothing may change the project during the call.
    juce::Result saveToFile (const juce::File& target) const;
    // The document tree and its text; writeToStream is false when the stream
    // refused any byte.
    juce::var toVar() const;
    bool writeToStream (juce::OutputStream& out) const;
    juce::String toJSONString() const;

    // Results of loadFromFile.
    enum LoadResult
    {
        loadOk = 1,
        loadNotJSON = 0,            // unreadable, not JSON, or nested beyond reason
        loadInvalidStructure = -1,  // a required member missing or of the wrong kind
        loadVersionTooNew = -2      // "version" 10 or above
    };

    // Replaces the whole project by the file's content; on any result but 1
    // the project is unchanged. Elements that cannot be used (a tempo or a
    // meter the model refuses, a note without onset) are skipped, and so are
    // tracks beyond the limit: getLoadWarning then names what was left out.
    int loadFromFile (const juce::File& file, const juce::String& defaultLyric);
    // The same for a text (file path left empty on success).
    int loadFromString (const juce::String& text, const juce::String& defaultLyric);
    // What the last load had to leave out of its file or change, as the user
    // reads it; empty when the project holds everything the file held.
    const juce::String& getLoadWarning() const noexcept { return loadWarning; }
    // Why the last load refused its file, when it did: which file (for
    // loadFromFile), where in it when that is known, and why ("/songs/a.l7p,
    // line 3, column 7: it is no JSON text: ...", "/songs/b.l7p: there is no
    // such file."); empty after a load that succeeded.
    const juce::String& getLoadFailure() const noexcept { return loadFailure; }
    // Versions 2 and below: one track at the top level; 1 or -1 (unchanged).
    int loadLegacyFromVar (const juce::var& document, const juce::String& defaultLyric);
    // The same from a document already parsed into the framework's values
    // (as loadFromString, with the framework's JSON parser).
    int loadFromVar (const juce::var& document, const juce::String& defaultLyric);

    // What a reader gathers before it replaces the project's content.
    struct ReadContent;

private:
    juce::String loadWarning, loadFailure;
    juce::String failureWhy, failureWhere;   // of a refusal, until the load ends

    // Notes why a load is refused (and where in the text, when known);
    // returns result.
    int refuseLoad (int result, const juce::String& why, const juce::String& where = {});
    // The refusal noted, as loadFailure, naming source (a file) when given.
    void describeLoadFailure (const juce::String& source);

    // Empties the project entirely (no track, marker or signature).
    void clearForReading();
    // Empties the project and fills it with what a reader gathered.
    void applyReadContent (ReadContent& content);
    // Reads a whole parsed document through an access policy (ProjectFileFormat.h).
    // textAfterEnd: where text follows the document, if any does.
    template <class Access>
    int loadDocument (const typename Access::Value& document, const juce::String& defaultLyric,
                      const juce::String& textAfterEnd = {});
    template <class Access>
    int loadLegacyDocument (const typename Access::Value& document, const juce::String& defaultLyric,
                            const juce::String& textAfterEnd = {});
    // The whole-text reader: for texts the streaming reader leaves to it.
    int loadFromText (const juce::String& text, const juce::String& defaultLyric);

    friend class Track;

    void deleteAllTracks();
    // Replaces both lists by copies of the given ones, as given.
    void setTimeMap (const juce::Array<TempoMarker>& markers, const juce::Array<TimeSignature>& signatures);

    juce::OwnedArray<TempoMarker, juce::CriticalSection> tempoMarkers;
    juce::OwnedArray<TimeSignature> timeSignatures;
    juce::OwnedArray<Track, juce::CriticalSection> tracks;
};

// Hue of an ARGB colour in [0, 1), and a colour from hue, saturation and
// brightness, as the framework's colour class computes them.
float colourHue (juce::uint32 argb) noexcept;
float colourSaturation (juce::uint32 argb) noexcept;
float colourBrightness (juce::uint32 argb) noexcept;
juce::uint32 colourFromHSB (float hue, float saturation, float brightness, juce::uint8 alpha) noexcept;
