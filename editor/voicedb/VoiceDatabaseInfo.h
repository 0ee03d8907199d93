#pragma once

#include "model/Note.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

// Whether a text may serve as an engine language or phoneme set. Both come
// from third-party descriptors and end up in folder and file names ("presets/
// dictionary-<language>-<phoneme set>", "lang-data/<language>-<phoneme
// set>.txt") and in settings keys, so only identifiers are accepted: 1 to 64
// ASCII letters, digits, "_" and "-" (the engine's are english, japanese,
// mandarin, arpabet, romaji, pinyin_c and xsampa).
bool isEngineIdentifier (const juce::String& text);

// One sub-library of a voice database: a manner of singing that notes may
// ask for, chosen automatically for the pitches [pitchRangeLow,
// pitchRangeHigh) when it is not the default one. An empty range (low equal
// to high, 0 to 0 when the descriptor gives none) matches no pitch.
struct SubLibraryInfo
{
    juce::String name;
    bool isDefault = false;
    int pitchRangeLow = 0;
    int pitchRangeHigh = 0;     // never below pitchRangeLow
};

// One installed voice database as its descriptor describes it. A
// default-constructed one (empty names, no folder, not valid) stands for
// "no voice database" throughout the editor.
//
// Descriptors come from third parties: they are read as untrusted data
// (size, nesting and document type checked before the XML parser sees them),
// and a language or phoneme set that is no identifier makes the descriptor
// invalid.
class VoiceDatabaseInfo
{
public:
    juce::String name;
    juce::String language;
    juce::String phoneset;
    juce::File folder;                      // the folder holding the descriptor
    int version = 0;
    std::vector<SubLibraryInfo> subLibraries;
    DBDefaults defaults;
    bool valid = false;                     // name, language and phoneme set usable

    VoiceDatabaseInfo() = default;
    // Reads a "settings.xml" descriptor; folder is the file's parent when the
    // document could be parsed. A file that cannot be read, parsed or trusted
    // gives an invalid descriptor with an empty folder.
    explicit VoiceDatabaseInfo (const juce::File& settingsXml);

    VoiceDatabaseInfo (const VoiceDatabaseInfo&) = default;
    VoiceDatabaseInfo (VoiceDatabaseInfo&&) = default;
    VoiceDatabaseInfo& operator= (const VoiceDatabaseInfo&) = default;
    VoiceDatabaseInfo& operator= (VoiceDatabaseInfo&&) = default;
    VoiceDatabaseInfo& assign (const VoiceDatabaseInfo& other) { return *this = other; }

    // The descriptor of a "settings.xml" document's text (folder as given).
    static VoiceDatabaseInfo fromXmlText (const juce::String& text, const juce::File& folder);

    // Reads a legacy "settings.ini" file into this descriptor, which should be
    // a default-constructed one; folder becomes the file's parent.
    void loadFromIni (const juce::File& iniFile);
    // The same from the ini file's text.
    void loadFromIniText (const juce::String& text, const juce::File& folder);

    // The "Database" element of a settings.xml document.
    std::unique_ptr<juce::XmlElement> createXml() const;
    // Writes createXml() as a UTF-8 document with the XML declaration, CR LF
    // line ends and lines wrapped at 60 characters, through a
    // FileReplacement: a failed write leaves the target as it was, and the
    // result names the file and the reason.
    juce::Result writeToFile (const juce::File& file) const;

    // The sub-library a note of this MIDI key sings with when it names none:
    // the first non-default entry whose range holds the key, else the last
    // default entry, else "".
    juce::String subLibraryForPitch (int pitch) const;

    // Descriptor files larger than this are not read.
    static constexpr juce::int64 maxDescriptorBytes = 4 * 1024 * 1024;

private:
    void updateValid();
};

// The "Defaults" element of a descriptor: the lyric when not empty, then each
// set float under its key, in the order of DBDefaults::floatKeys.
std::unique_ptr<juce::XmlElement> createDefaultsXml (const DBDefaults& defaults);
