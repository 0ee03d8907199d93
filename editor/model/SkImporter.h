#pragma once

#include "ScoreImport.h"

// SK scores: a little-endian binary file starting with "SHARPKEY": tempo
// list, meter list and tracks with their parts and notes. SK ticks are 1/480
// quarter note. Every offset and length read from the file is checked
// against the data in 64-bit arithmetic.
// A file that holds a note, tempo, meter or pan a score cannot hold is
// refused whole; reason, when given, receives why.
int importSkFile (Project& project, const juce::File& file, juce::String* reason = nullptr);
int importSkData (Project& project, const void* data, size_t size, juce::String* reason = nullptr);
// The same, refusing by ScoreRefusal.
int readSkData (Project& project, const void* data, size_t size);

constexpr juce::int64 skTickFactor = ticksPerQuarterNote / 480;   // 1,470,000
// An SK pan runs from -100 (left) to 100 (right).
constexpr double skPanRange = 100.0;

// A span of bytes: reads beyond its end give 0.
struct SkBytes
{
    const juce::uint8* data = nullptr;
    juce::int64 size = 0;
    const juce::uint8* file = nullptr;   // the start of the whole file; null: data is the file

    // The offset in the file of the byte at offset in this span.
    juce::int64 fileOffset (juce::int64 offset) const noexcept { return (file != nullptr ? data - file : 0) + offset; }

    juce::int32 readInt (juce::int64 offset) const noexcept;
    float readFloat (juce::int64 offset) const noexcept;
    juce::uint8 readByte (juce::int64 offset) const noexcept;
};

// The chunk at offset: its length L (int32) and the L bytes after it. Empty
// when L is negative or the bytes run past the end; fits tells those apart
// from a chunk of length 0.
SkBytes readSkChunk (const SkBytes& in, juce::int64 offset);
SkBytes readSkChunkChecked (const SkBytes& in, juce::int64 offset, bool& fits);
// {position, value} pairs of a chunk's content; empty unless the content is
// exactly 4 + 8 x count bytes long. positionOffset is added to every position.
std::vector<std::pair<juce::int64, float>> readSkPairList (const SkBytes& content, juce::int64 positionOffset);

// Steps of the reader; each returns the bytes consumed and refuses
// (ScoreRefusal) a chunk that is empty where it must not be or runs past its
// end, and values a score cannot hold, naming the byte of the file where
// it stands; where names the track, part or note for the user.
juce::int64 readSkTrack (Track& track, Project& project, const SkBytes& body, juce::int64 offset, int version, int tags,
                         const juce::String& where);
juce::int64 readSkPart (Track& track, Project& project, const SkBytes& block, juce::int64 offset, int version, int tags,
                        const juce::String& where);
juce::int64 readSkNote (Note& note, Project& project, const SkBytes& chunk, juce::int64 offset, int version,
                        const juce::String& where);
// Adds the meter records; false when the content size does not match its
// count. A meter record a score cannot hold is refused.
bool readSkMeter (Project& project, const SkBytes& content);
