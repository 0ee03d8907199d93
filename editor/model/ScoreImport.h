#pragma once

#include "Project.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

// What the foreign-score importers and exporters share: their results, the
// choices they ask of the user, emptying and completing the target project,
// adding tracks, and turning a controller stream into a curve.
//
// Every importer works on a private project that its caller made for it; on
// any result other than importSucceeded the caller discards that project.

// Results of an importer.
enum ScoreImportResult
{
    importFailed = 0,        // the file cannot be read; the caller reports it
    importSucceeded = 1,     // the project was filled
    importCancelled = -1     // the user cancelled an options dialog; nothing is reported
};

//==============================================================================
// The options of the VPR importer.
struct VprImportOptions
{
    bool showPhonemesInComments = true;
    bool importPitchBend = true;
    bool cancelled = false;
};

// The options of the VSQX importer.
struct VsqxImportOptions
{
    bool showPhonemesInComments = true;
    bool importDyn = true;
    bool importPitAndPbs = true;
    bool importBre = true;
    bool importGen = true;
    bool approximateBriUsingTension = true;
    bool convertOutOfRangeDynToVoicing = true;
    bool cancelled = false;
};

// One row of the MIDI import chooser: one MIDI channel (or the meta events)
// of one track of the parsed file.
struct MidiImportTrackInfo
{
    const juce::MidiMessageSequence* midiTrack = nullptr;   // not owned
    int channelSlot = 0;       // 0: meta and system events; 1..16: MIDI channels
    int noteCount = 0;         // note-ons with a velocity above 0
    int countedEvents = 0;     // noteCount plus the slot's tempo events
    juce::Array<int> noteNumbers;   // ascending, no repeats
    juce::Array<int> programs;      // ascending, no repeats

    // The General MIDI family of each program, in order ("" outside 0..127).
    juce::StringArray getInstrumentFamilyNames() const;
    // Names of the highest and lowest note numbers (note 0 without notes).
    juce::String getHighestNoteName() const;
    juce::String getLowestNoteName() const;
};

// The questions the importers and the MIDI exporter ask. The editor answers
// them with its modal dialogs; the defaults answer as if the user pressed OK
// on each dialog as it first appears, and show no warnings.
class ScoreImportChooser
{
public:
    virtual ~ScoreImportChooser() = default;

    virtual VprImportOptions showVprImportOptions() { return {}; }
    virtual VsqxImportOptions showVsqxImportOptions() { return {}; }

    // One flag per row (row p = the p-th track in display order,
    // Project::getTracksInDisplayOrder); an empty array means cancelled.
    virtual juce::Array<bool> showMidiExportTrackChooser (const Project& project);
    // One flag per row; an empty array means cancelled.
    virtual juce::Array<bool> showMidiImportTrackChooser (const juce::Array<MidiImportTrackInfo>& rows);

    // A warning alert with a title and a message.
    virtual void showWarning (const juce::String& title, const juce::String& message)
    {
        juce::ignoreUnused (title, message);
    }
};

// The rows of the MIDI export chooser as it first appears: the p-th track in
// display order is ticked unless it is muted or its engine is off.
juce::Array<bool> midiExportInitialTicks (const Project& project);
// The label of row index of the MIDI import chooser, e.g. "Track 1 (12 notes,
// C3 - G4)"; "Track" and "notes" pass through the interface translation.
juce::String midiImportRowLabel (const MidiImportTrackInfo& row, int index);

//==============================================================================
// Common steps.

// Empties the target: resets it, then deletes every tempo marker, every time
// signature and every track.
void emptyProjectForImport (Project& project);

// A new default track; its colour is picked to stand apart from the
// project's tracks when there are any.
Track* createImportTrack (const Project& project);

// Adds 120 BPM at 0, 4/4 at measure 0 and one default track where the
// project has none of them.
void ensureMinimalContent (Project& project);

// A foreign controller stream: (sample index, value) in file order.
using CurvePoints = std::vector<std::pair<int, float>>;

// Writes the step function of the points into the curve: each point's value
// holds from its index up to the next point's index. The last point only
// ends the step before it; steps of 0 (and of values that are not finite)
// write nothing; a step is cut to maxCurveRunSamples samples.
void fillCurveFromPoints (ParameterSet::Curve& curve, const CurvePoints& points);
ParameterSet::Curve buildCurveFromPoints (const CurvePoints& points);

// The longest step a file may write into a curve: at the default interval of
// 1/128 quarter note, about 68 minutes at 120 beats per minute.
constexpr int maxCurveRunSamples = 1 << 20;

// Scales bend values (fractions of a full bend) to cents by the sensitivity
// in semitones in force: a sensitivity point applies to the bends after its
// sample index; the first one also to those before it. Without sensitivity
// points, 2 semitones (appended to the list).
void scaleBendBySensitivity (CurvePoints& bend, CurvePoints& sensitivity);

//==============================================================================
// Helpers of the readers.

// Whether the nesting of a JSON text ("[", "{") stays within maxDepth levels:
// the parser descends recursively, so a file of endless nesting would
// exhaust the stack.
bool jsonNestingWithin (const juce::String& text, int maxDepth);
// Whether the framework's XML parser can read the text safely: elements
// nested within maxDepth levels (it descends recursively), no document type
// declaration (its entities may expand into each other without end) and no
// processing instruction but the XML declaration at the start (one followed
// by text inside an element makes the parser loop for ever). Scores have
// none of these.
// problem, when given, receives why not and where ("Line 3, column 1: ...").
bool xmlSafeForParser (const juce::String& text, int maxDepth, juce::String* problem = nullptr);
constexpr int maxScoreNesting = 1000;

// Whether a text is well-formed XML (every element closed by its own name
// and a ">", one document element, nothing broken) and holds no element with
// more than maxXmlAttributesPerElement attributes, and no more than
// maxXmlAttributeNames distinct attribute names in all: the framework's
// parser accepts ill-formed closing tags (and so loses the elements after
// them), and keeps every attribute name in a global pool whose cost grows
// with its size. Real scores use a handful of names; these bounds clear the
// largest of them many times over.
// problem, when given, receives why not and where; elementStarts, when
// given, receives the byte offset of every element's start tag in document
// order.
bool xmlWellFormedWithinLimits (const juce::String& text, juce::String* problem = nullptr,
                                std::vector<size_t>* elementStarts = nullptr);
constexpr int maxXmlAttributesPerElement = 64;
constexpr int maxXmlAttributeNames = 256;

// A signed decimal integer: leading white space, an optional sign, digits;
// reading stops at the first other character; 0 without digits. Values
// beyond the 32-bit range are held at its ends.
int parseDecimalInt (const juce::String& text) noexcept;

// A decimal number: leading white space, a sign, digits, a decimal point and
// an exponent; reading stops at the first other character; 0.0 without a
// number. Read here rather than by the framework, whose conversion
// overflows on long exponents.
double parseDecimalDouble (const juce::String& text);

// The framework's text from a file's bytes (byte-order marks, UTF-8, else
// code page 1252), read from a zero-padded copy: the conversion reads a byte
// past a file that holds only a byte-order mark.
juce::String textFromFileBytes (const void* data, size_t size);

// Text from bytes that should be UTF-8; bytes that are not valid UTF-8 are
// read one character per byte instead.
juce::String utf8OrBytes (const void* data, size_t size);

// Text from bytes in Shift-JIS (code page 932). A byte sequence the code page
// does not define becomes U+FFFD and reading goes on after its first byte;
// wasValid, when given, tells whether every sequence was defined.
juce::String textFromCodePage932 (const void* data, size_t size, bool* wasValid = nullptr);

// Text of a MIDI text event (lyric, track name): UTF-8 when the bytes are
// valid UTF-8 (what current tools write), else Shift-JIS when they are valid
// there (older Japanese tools), else one character per byte.
juce::String midiTextFromBytes (const void* data, size_t size);

// The largest position or length an import creates: the range of a song.
// Anything beyond is refused.
constexpr juce::int64 maxImportTicks = maxSongTicks;

// A double as a float, held within the float range; NaN for a value that is
// not finite.
float toFloatHeld (double value) noexcept;

// The display order a file gives a track, or -1 (the next free one) when it
// is negative or beyond any sensible number of tracks.
int importDisplayOrder (juce::int64 order) noexcept;

//==============================================================================
// Whole or not at all. An importer either takes every note of a file as the
// file gives it or refuses the file: a value that a score cannot hold (a key
// the piano roll does not show, an onset before 0, a length of 0 or below,
// a tempo that is not finite or lies outside the editor's range, a number
// beyond what its field holds) is never wrapped, held at a limit or clamped. The checks
// below throw a ScoreRefusal that names the value and where it stands; each
// importer catches it, returns importFailed and hands the reason to its
// caller, which shows it under the format's failure message.
struct ScoreRefusal
{
    juce::String reason;
    bool placed = false;    // the reason begins with where in the file it stands
};

[[noreturn]] void refuseScore (const juce::String& reason);
// A refusal whose reason already says where: place, ": ", reason.
[[noreturn]] void refuseScoreAt (const juce::String& place, const juce::String& reason);

// Runs read(); a refusal from it that does not yet say where it stands gets
// place() in front of its reason ("Line 12, column 5: ..."). place is only
// called then, so a reader may wrap every element in it at no cost.
template <typename Read, typename Place>
auto placeRefusals (Read&& read, Place&& place) -> decltype (read())
{
    try
    {
        return read();
    }
    catch (ScoreRefusal& r)
    {
        if (! r.placed)
        {
            const juce::String where = place();

            if (where.isNotEmpty())
            {
                r.reason = where + ": " + r.reason;
                r.placed = true;
            }
        }

        throw;
    }
}

// Where a byte of a text file stands, as a text editor counts: lines from 1
// (a line ends at LF, CR LF or CR) and columns from 1 in characters of the
// UTF-8 text. The text must outlive the object.
class TextPlaces
{
public:
    TextPlaces (const char* utf8, size_t size);

    // "Line 3, column 14" for the byte at offset (the end of the text for
    // an offset beyond it).
    juce::String describe (size_t offset) const;
    std::pair<juce::int64, juce::int64> lineAndColumn (size_t offset) const;

private:
    const char* text;
    size_t size;
    mutable std::vector<size_t> lineStarts;   // found on the first call
};

// The text shown under "Invalid Input" when a reader of the format ("CCS",
// "UST" ...) refused a file: "Failed to parse the UST file.", then, after an
// empty line, the reader's reason (what is wrong and where) when it gave one.
juce::String scoreFailureMessage (const juce::String& format, const juce::String& reason);

// Runs read() (which returns an import status) and turns a refusal into
// importFailed with its reason.
template <typename Read>
int readOrRefuse (juce::String* reason, Read&& read)
{
    try
    {
        return read();
    }
    catch (const ScoreRefusal& r)
    {
        if (reason != nullptr)
            *reason = r.reason;

        return importFailed;
    }
}

// The whole text (white space around it allowed) is a signed decimal
// integer within the 32-bit range; otherwise the file is refused.
int requireInt (const juce::String& text, const juce::String& what);
// The whole text is a finite decimal number.
double requireNumber (const juce::String& text, const juce::String& what);
// value x factor in ticks, refused beyond +-maxImportTicks.
juce::int64 requireTicks (juce::int64 value, juce::int64 factor, const juce::String& what);
// a + b in ticks, refused beyond +-maxImportTicks.
juce::int64 requireTickSum (juce::int64 a, juce::int64 b, const juce::String& what);
// A double count of ticks truncated, refused when not finite or beyond
// +-maxImportTicks.
juce::int64 requireTicksFromDouble (double ticks, const juce::String& what);
// A 64-bit value that must fit an int.
int requireIntRange (juce::int64 value, const juce::String& what);
// A finite value within the float range.
float requireFloat (double value, const juce::String& what);

// The note as a score may hold it: a key the piano roll shows
// (lowestShownPitch to highestShownPitch), onset at 0 or later, length
// above 0, its end within maxImportTicks. where names the note for the user.
void requireNote (const Note& note, const juce::String& where);
// A tempo marker at 0 or later whose tempo lies in the editor's range.
void requireTempo (juce::int64 position, double beatPerMinute, const juce::String& where);
// A meter of positive beats and granularity from measure 0 on.
void requireMeter (const TimeSignature& signature, const juce::String& where);
// A pan within the mixer's -1..1.
double requirePan (double pan, const juce::String& where);
// A curve sample index: ticks / interval within the int range.
int requireSampleIndex (juce::int64 ticks, juce::int64 interval, const juce::String& where);
