#pragma once

#include "model/SafePropertiesFile.h"

#include <memory>

// A user pronunciation dictionary: words (stored in lower case) mapped to
// pronunciations (phoneme symbols separated by single spaces) for one
// language and phoneme set. Each dictionary is one property file
// "<name>.xml" in the folder "presets/dictionary-<language>-<phoneme set>"
// (lower case) of the application folder, written 3000 ms after a change and
// when the object is deleted, always through a FileReplacement (a write that
// fails leaves the file as it was). A failed write that no caller hears of
// (the delayed write, save) is shown in a warning box naming the file and
// the reason, once until a write of that dictionary succeeds again. The
// active dictionary of a pair is named in the setting
// "activeDictionaryFor<LANGUAGE>_<PHONEME SET>".
//
// Dictionaries are opened through UserDictionaryList::getOrOpen and live
// until clearUserDictionaryList. Lookups run on synthesis and render threads
// while the dictionary editor changes entries on the message thread: every
// operation holds the dictionary's lock, so that the file object is never
// replaced or deleted under a reader.
//
// Languages and phoneme sets must be identifiers (isEngineIdentifier) and
// names legal file names (isLegalName); for anything else no folder or file
// is created and the dictionary has no file.
class UserDictionary
{
public:
    UserDictionary (const juce::String& language, const juce::String& phonemeSet, const juce::String& name);
    ~UserDictionary();

    const juce::String name;
    const juce::String language;
    const juce::String phonemeSet;

    // (Re)opens the dictionary's file; a file that is there but cannot be
    // read as a property file is first kept aside as "<name>.xml.unreadable"
    // (the standard error stream says so), so that the next change does not
    // overwrite the user's words. When it cannot be moved aside, the
    // dictionary stays without a file.
    void open();

    // Stores the pronunciation of word (in lower case); false and nothing
    // changed without a file.
    bool setWord (const juce::String& word, const juce::StringArray& phonemes);
    // The same with the phonemes given as one text separated by spaces; the
    // stored value equals the text.
    bool setWord (const juce::String& word, const juce::String& pronunciation);
    // The phonemes of word (in lower case): the stored value split at every
    // single space; empty when absent, empty or without a file.
    juce::StringArray lookup (const juce::String& word) const;
    void removeWord (const juce::String& word);
    // Every word and its pronunciation, in the order first added.
    juce::StringPairArray getAllEntries() const;

    // Opens the file when the dictionary has none, then writes it at once;
    // false for a removed dictionary or a failed write (which is shown).
    bool save();
    // Writes the changes not yet written, now; the failure (naming the file
    // and the reason) is returned, not shown.
    juce::Result saveIfNeeded();
    bool fileExists() const;
    // Closes the file, dropping the changes not yet written, and deletes it.
    void deleteFile();
    // deleteFile for good: the dictionary stays without a file (open and
    // save do nothing), so nothing brings the deleted file back. Done by
    // UserDictionaryList::remove.
    void removeFile();
    bool isRemoved() const;
    // The dictionary's file ("<name>.xml" in folderFor), or an empty File for
    // an unusable language, phoneme set or name.
    juce::File getFile() const;

    // Makes this dictionary the active one of its pair.
    void setActive() const;
    static void clearActive (const juce::String& language, const juce::String& phonemeSet);
    // The active dictionary of the pair, opened when needed, or null when the
    // pair has none (without touching the disk).
    static UserDictionary* activeFor (const juce::String& language, const juce::String& phonemeSet);
    // The names of the pair's dictionaries: its folder's files "<name>.xml",
    // hidden ones too, in code-point order (the folder is created when
    // missing).
    static juce::StringArray namesFor (const juce::String& language, const juce::String& phonemeSet);
    // The folder of the pair's dictionaries, created (with "presets") when
    // missing; an empty File, creating nothing, when either is no identifier.
    static juce::File folderFor (const juce::String& language, const juce::String& phonemeSet);
    // "activeDictionaryFor" + LANGUAGE + "_" + PHONEME SET.
    static juce::String activeKeyFor (const juce::String& language, const juce::String& phonemeSet);

    // Whether name can name a dictionary file: not empty, no control
    // character, and unchanged by the framework's legal-file-name rule (so no
    // "/", "\", ":" and the like).
    static bool isLegalName (const juce::String& name);
    // Whether the three can name a dictionary file.
    static bool isUsable (const juce::String& language, const juce::String& phonemeSet, const juce::String& name);

private:
    void openLocked();

    juce::CriticalSection lock;
    std::unique_ptr<SafePropertiesFile> properties;
    bool removed = false;

    JUCE_DECLARE_NON_COPYABLE (UserDictionary)
};
