#pragma once

#include "ScoreImport.h"

// UST text scores: bracketed section headers, each followed by key=value
// lines. One UST tick is 1/480 quarter note. Project::exportUst and
// Project::importUst (declared in Project.h) are defined with these helpers.

constexpr juce::int64 ustTickFactor = ticksPerQuarterNote / 480;   // 1,470,000

// One section of a file being read.
struct UstSection
{
    juce::String name;    // text between the brackets: "#SETTING" for "[#SETTING]"
    juce::String text;    // the last line of the section without "="
    juce::HashMap<juce::String, juce::String> values { 101 };

    // Where it stands, lines counted from 1: its header, the line of each
    // key's value, and the first line that gives a key of the section again
    // (0 when none does) with that key and the line that gave it first.
    int line = 0;
    juce::HashMap<juce::String, int> keyLines { 101 };
    int repeatedKeyLine = 0, repeatedKeyFirstLine = 0;
    juce::String repeatedKey;

    // The line of a key's value, else the header's.
    int lineOf (const juce::String& key) const { return keyLines.contains (key) ? keyLines[key] : line; }
};

// The text of a file's bytes: decoded by its byte-order mark, or as UTF-8
// when it is valid UTF-8; a file that is neither is read as Shift-JIS
// (code page 932), the encoding of scores saved without a mark.
juce::String decodeTextFileWithBom (const juce::MemoryBlock& bytes);

// The sections of the lines, in file order; lines before the first header
// are ignored. brokenHeaderLine, when given, receives the first line (from
// 1; 0 when none) that looks like a damaged section header: one that begins
// with "[" but is not a whole header, or one without "=" that ends with "]".
juce::OwnedArray<UstSection> parseUstSections (const juce::StringArray& lines, int* brokenHeaderLine = nullptr);

// The line (from 1) of the first NUL character of a file's bytes, counted
// in the code units of its encoding (UTF-16 after its mark); 0 without one.
int ustLineOfFirstNul (const juce::MemoryBlock& bytes);

// Adds the note of a section (none for a rest) at position and a tempo
// marker when the section has one, then advances position by the length.
// Refuses (ScoreRefusal) a section that lacks "Length" or "Lyric", a sung
// lyric without "NoteNum" (a file cut after its lyric line), a negative
// length and every value that is not a number or a note, tempo or position
// a score cannot hold (requireNote, requireTempo), naming the line.
bool readUstNoteSection (Track& track, const UstSection& section, juce::int64& position);

// Project::importUst on the bytes of a file; reason receives why a file was
// refused, when there is more to say than that it is no UST file.
int importUstData (Project& project, const juce::MemoryBlock& bytes, juce::String* reason = nullptr);
// The same, refusing by ScoreRefusal, each refusal naming its line. Up to
// "[#TRACKEND]" (where reading stops) a file is refused as damaged when its
// last line is a key line without its line break (cut short), when it holds
// a NUL character, a damaged section header (parseUstSections), a key given
// twice in the settings or in one note section (a lost header merged two
// sections), or note sections ("[#" and digits) not numbered one by one
// from 0 (a section lost with its header); one by one from the first in the
// excerpt that a score editor hands its plug-ins (a file with a [#PREV] or
// [#NEXT] section).
int readUstData (Project& project, const juce::MemoryBlock& bytes);

// The tempo as a UST value: six significant digits, no trailing zeros.
juce::String formatUstTempo (double beatPerMinute);
