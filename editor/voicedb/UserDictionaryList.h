#pragma once

#include "UserDictionary.h"

// The user dictionaries opened so far in this run, in the order they were
// first opened. Entries stay until clearUserDictionaryList, so the pointers
// handed out stay valid until then. getOrOpen may run on any thread (the
// synthesis and render threads open the active dictionaries): the list has
// its own lock.
class UserDictionaryList
{
public:
    // The listed dictionary of exactly these three strings (case-sensitive);
    // otherwise a new one, whose file is written at once when it does not
    // exist, appended to the list. Null, creating nothing, when the language
    // or phoneme set is no identifier or the name no legal file name.
    static UserDictionary* getOrOpen (const juce::String& language, const juce::String& phonemeSet,
                                      const juce::String& name);

    // Deletes the dictionary's file for good and takes it out of the list,
    // so that a later getOrOpen of the same name makes a new dictionary with
    // a new file. The object itself is kept (without a file) until
    // clearUserDictionaryList, since threads that looked it up may still
    // hold it.
    static void remove (UserDictionary* dictionary);

    // Writes every listed dictionary's changes not yet written, now (done
    // at quit, before the windows go); the failures' messages, each naming
    // the file and the reason. Nothing is shown: the caller says it once.
    static juce::StringArray writePending();

    static int size();
    // The entry at index, or null.
    static UserDictionary* get (int index);
};

// Deletes every dictionary of the list, last first (each writes its pending
// changes, a failure unreported), and leaves the list empty: at shutdown, on the message thread,
// once no thread looks words up any more. The list also does this itself
// when the process exits.
void clearUserDictionaryList();
