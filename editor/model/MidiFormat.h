#pragma once

#include "ScoreImport.h"

#include <functional>

// Standard MIDI files: the tempo map and the notes and lyrics of chosen
// tracks are written; the notes of chosen channels and the tempo map are read.

// Writes the tempo map and the chosen tracks (chooser.showMidiExportTrackChooser)
// through a FileReplacement, which replaces the target only once everything
// is on the disk. Fails when nothing was chosen, the target is read-only or
// any step of writing failed, saying why (and naming the file); the target
// is then as it was.
juce::Result exportMidiFile (const Project& project, const juce::File& file, ScoreImportChooser& chooser);

// Reads the chosen rows (as importMidiFile) from a stream.
int importMidiStream (Project& project, juce::InputStream& in, const juce::String& defaultLyric,
                      ScoreImportChooser& chooser);

// Reads the chosen rows (chooser.showMidiImportTrackChooser) into tracks and
// the file's tempo events into the tempo map. importSucceeded or importFailed;
// SMPTE-timed and track-less files also show a warning through the chooser,
// and so does a file that cannot be read or holds no note
// (scoreFailureMessage "MIDI" with the reason). A file is taken whole or
// refused: a track that does not end with its end-of-track event (cut short
// or damaged), a note of a chosen row without length or beyond any score, or
// a tempo outside the editor's range refuses it; the reason names the track
// and the byte of the file where the fault stands.
// Lyrics are read as midiTextFromBytes reads text.
int importMidiFile (Project& project, const juce::File& file, const juce::String& defaultLyric,
                    ScoreImportChooser& chooser);

// The rows of one MIDI track: one per channel slot with counted events.
juce::Array<MidiImportTrackInfo> summariseMidiTrack (const juce::MidiMessageSequence& midiTrack);

// The same, refusing by ScoreRefusal.
int readMidiStream (Project& project, juce::InputStream& in, const juce::String& defaultLyric,
                    ScoreImportChooser& chooser);

// Adds the notes of the row's channel slot to the track, at ticksPerQuarter
// MIDI ticks per quarter note; refuses (ScoreRefusal) a note a score cannot
// hold, naming it with where (the row's label) and, when placeOf is given,
// with where its note-on stands in the file.
int readMidiTrackNotes (Track& track, int ticksPerQuarter, const juce::String& defaultLyric,
                        MidiImportTrackInfo row, const juce::String& where = "the track",
                        const std::function<juce::String (const juce::MidiMessage&)>& placeOf = nullptr);

// Greatest common divisor by the signed remainder (the sign follows b's).
juce::int64 midiTicksGcd (juce::int64 a, juce::int64 b) noexcept;

// Microseconds per quarter note of a tempo, held within what the 3-byte
// tempo event can hold (1 to 16,777,215: tempos from about 3.58 BPM).
int midiTempoMicroseconds (double beatPerMinute) noexcept;
