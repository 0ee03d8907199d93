/*
 * Holds every opened dictionary in one process-wide store, created on first use, whose lock each
 * call takes, so that opens, lookups and removals on different threads see one list. Removed
 * dictionaries move to a second array instead of being deleted. Both arrays are deleted together
 * by clear, or when the store is destroyed at process exit.
 */
#include "UserDictionaryList.h"

namespace
{
    struct DictionaryStore
    {
        ~DictionaryStore() { clear(); }

        void clear()
        {
            const juce::ScopedLock sl (lock);
            entries.clear (true);   // last first
            removed.clear (true);
        }

        juce::CriticalSection lock;
        juce::OwnedArray<UserDictionary> entries;
        // Removed dictionaries, without files, kept for the pointers handed out.
        juce::OwnedArray<UserDictionary> removed;
    };

    DictionaryStore& store()
    {
        static DictionaryStore s;
        return s;
    }
}

UserDictionary* UserDictionaryList::getOrOpen (const juce::String& language, const juce::String& phonemeSet,
                                               const juce::String& name)
{
    if (! UserDictionary::isUsable (language, phonemeSet, name))
        return nullptr;

    auto& s = store();
    const juce::ScopedLock sl (s.lock);

    // Dictionaries are matched on all three strings exactly, so a different case makes a separate
    // entry.
    for (auto* d : s.entries)
        if (d->language == language && d->phonemeSet == phonemeSet && d->name == name)
            return d;

    auto d = std::make_unique<UserDictionary> (language, phonemeSet, name);

    // A new dictionary's file is written at once, so a new name shows up on disk straight away.
    if (! d->fileExists())
        d->save();

    return s.entries.add (d.release());
}

void UserDictionaryList::remove (UserDictionary* dictionary)
{
    if (dictionary == nullptr)
        return;

    auto& s = store();
    const juce::ScopedLock sl (s.lock);
    dictionary->removeFile();

    // Only a listed dictionary moves to removed, so passing the same one twice cannot put it up
    // for deletion twice.
    if (s.entries.contains (dictionary))
    {
        s.entries.removeObject (dictionary, false);
        s.removed.add (dictionary);
    }
}

juce::StringArray UserDictionaryList::writePending()
{
    auto& s = store();
    const juce::ScopedLock sl (s.lock);
    juce::StringArray failures;

    for (auto* d : s.entries)
        if (const auto written = d->saveIfNeeded(); written.failed())
            failures.add (written.getErrorMessage());

    return failures;
}

int UserDictionaryList::size()
{
    auto& s = store();
    const juce::ScopedLock sl (s.lock);
    return s.entries.size();
}

UserDictionary* UserDictionaryList::get (int index)
{
    auto& s = store();
    const juce::ScopedLock sl (s.lock);
    // OwnedArray's index operator gives null for an index that is out of range.
    return s.entries[index];
}

void clearUserDictionaryList()
{
    store().clear();
}
