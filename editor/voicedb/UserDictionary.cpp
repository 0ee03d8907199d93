/*
 * Keeps each user dictionary as a SafePropertiesFile, opened by openLocked at the path that
 * getFile derives from the language, phoneme set and name. Every read, write, save and delete goes
 * through the dictionary's lock, so the store is only replaced or reset while no other call is
 * using it. A file that cannot be read is moved aside before a fresh, empty store takes its path.
 * removeFile marks the dictionary as removed so that it never opens again.
 */
#include "UserDictionary.h"

#include "UserDictionaryList.h"
#include "VoiceDatabaseInfo.h"
#include "ui/ApplicationServices.h"
#include "ui/ModalDialogs.h"
#include "ui/UnreadableFile.h"

#include <iostream>

namespace
{
    juce::PropertiesFile::Options dictionaryFileOptions()
    {
        // The file is given by path, so no application or folder name is needed. Keys are
        // case-sensitive, and callers lower-case the words themselves. Changes are written 3000 ms
        // after the last one, as XML, with no lock between processes.
        juce::PropertiesFile::Options o;
        o.applicationName = {};
        o.folderName = {};
        o.commonToAllUsers = false;
        o.ignoreCaseOfKeyNames = false;
        o.millisecondsBeforeSaving = 3000;
        o.storageFormat = juce::PropertiesFile::storeAsXML;
        o.processLock = nullptr;
        return o;
    }

    std::unique_ptr<SafePropertiesFile> openDictionaryFile (const juce::File& file)
    {
        auto store = std::make_unique<SafePropertiesFile> (file, dictionaryFileOptions());
        // A failed background write has no caller to return to, so it is reported through a
        // warning shown later.
        store->onWriteFailure = [] (const juce::Result& failure)
        {
            showWriteFailureLater ("Dictionary Editor", "The user dictionary could not be saved.", failure);
        };
        return store;
    }

    // The phonemes of a stored pronunciation: split at every single space, so
    // that joining them again gives the text back; none for an empty text.
    juce::StringArray splitAtSpaces (const juce::String& text)
    {
        // Example: "a b" gives "a" and "b", which setWord joins with single spaces back into "a
        // b".
        return juce::StringArray::fromTokens (text, " ", "");
    }

    // Stores value under key; nothing without a store.
    void writeSetting (const juce::String& key, const juce::String& value)
    {
        if (auto* services = ApplicationServices::getInstance())
            services->setSetting (key, value);
    }

    bool isUsablePair (const juce::String& language, const juce::String& phonemeSet)
    {
        return isEngineIdentifier (language) && isEngineIdentifier (phonemeSet);
    }

    // Moves an unreadable dictionary file out of the way as
    // "<name>.xml.unreadable" (or a numbered variant when that exists).
    bool keepUnreadableDictionary (const juce::File& file)
    {
        auto aside = keepUnreadableFile (file);

        // An empty File means the move failed. Returning false keeps the dictionary closed, so no
        // later write overwrites the unreadable file.
        if (aside == juce::File())
        {
            std::cerr << "Lirenta: the user dictionary " << file.getFullPathName()
                      << " cannot be read and cannot be moved aside; it stays closed\n";
            return false;
        }

        std::cerr << "Lirenta: the user dictionary " << file.getFullPathName()
                  << " cannot be read; it was kept as " << aside.getFullPathName()
                  << " and the dictionary starts empty\n";
        return true;
    }
}

UserDictionary::UserDictionary (const juce::String& languageToUse, const juce::String& phonemeSetToUse,
                                const juce::String& nameToUse)
    : name (nameToUse), language (languageToUse), phonemeSet (phonemeSetToUse)
{
    open();
}

UserDictionary::~UserDictionary()
{
    const juce::ScopedLock sl (lock);
    // The store is reset under the lock, so it is not closed while another thread is inside a call
    // on it.
    properties.reset();
}

bool UserDictionary::isLegalName (const juce::String& n)
{
    // "." and ".." would name the folder itself or its parent rather than a file.
    if (n.isEmpty() || n == "." || n == "..")
        return false;

    for (auto p = n.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p < 0x20 || *p == 0x7f)
            return false;

    return juce::File::createLegalFileName (n) == n;
}

bool UserDictionary::isUsable (const juce::String& l, const juce::String& p, const juce::String& n)
{
    return isUsablePair (l, p) && isLegalName (n);
}

juce::File UserDictionary::folderFor (const juce::String& l, const juce::String& p)
{
    if (! isUsablePair (l, p))
        return {};

    // Both parts are lower-cased, so "EN" with "Arpabet" gives "dictionary-en-arpabet", the same
    // folder as "en" with "arpabet".
    const auto folder = getApplicationFolder().getChildFile ("presets")
                            .getChildFile ("dictionary-" + l.toLowerCase() + "-" + p.toLowerCase());
    folder.createDirectory();
    return folder;
}

juce::String UserDictionary::activeKeyFor (const juce::String& l, const juce::String& p)
{
    // Both parts are upper-cased, so "en" with "arpabet" gives "activeDictionaryForEN_ARPABET",
    // shared with any pair that differs only in case.
    return "activeDictionaryFor" + l.toUpperCase() + "_" + p.toUpperCase();
}

juce::File UserDictionary::getFile() const
{
    if (! isUsable (language, phonemeSet, name))
        return {};

    return folderFor (language, phonemeSet).getChildFile (name + ".xml");
}

//==============================================================================
void UserDictionary::open()
{
    const juce::ScopedLock sl (lock);
    openLocked();
}

void UserDictionary::openLocked()
{
    // The old store is closed first, so every path that returns early leaves the dictionary
    // without a file.
    properties.reset();
    const auto file = getFile();

    if (removed || file == juce::File())
        return;

    // A file that JUCE's reader cannot take safely counts as unreadable
    // before the reader sees it.
    auto opened = isSafePropertyFile (file) || ! file.existsAsFile()
                      ? openDictionaryFile (file)
                      : nullptr;

    // A missing file opens as a new, empty store. An existing file that fails the safety check, or
    // that the reader rejects, is treated as unreadable.
    if (opened == nullptr || ! opened->isValidFile())
    {
        opened.reset();

        if (! keepUnreadableDictionary (file))
            return;

        // The path is free again after the move, so this store starts empty.
        opened = openDictionaryFile (file);
    }

    properties = std::move (opened);
}

bool UserDictionary::setWord (const juce::String& word, const juce::StringArray& phonemes)
{
    const juce::ScopedLock sl (lock);

    if (properties == nullptr)
        return false;

    // The key is lower-cased, so "Hello" and "hello" are one entry.
    properties->setValue (word.toLowerCase(), phonemes.joinIntoString (" "));
    return true;
}

bool UserDictionary::setWord (const juce::String& word, const juce::String& pronunciation)
{
    return setWord (word, splitAtSpaces (pronunciation));
}

juce::StringArray UserDictionary::lookup (const juce::String& word) const
{
    const juce::ScopedLock sl (lock);

    if (properties == nullptr)
        return {};

    return splitAtSpaces (properties->getValue (word.toLowerCase()));
}

void UserDictionary::removeWord (const juce::String& word)
{
    const juce::ScopedLock sl (lock);

    if (properties != nullptr)
        properties->removeValue (word.toLowerCase());
}

juce::StringPairArray UserDictionary::getAllEntries() const
{
    const juce::ScopedLock sl (lock);

    if (properties == nullptr)
        return {};

    // The store's own lock is taken too, and the entries are copied before both locks are
    // released.
    const juce::ScopedLock propertiesLock (properties->getLock());
    return properties->getAllProperties();
}

bool UserDictionary::save()
{
    const juce::ScopedLock sl (lock);

    // A dictionary closed by deleteFile or by a failed open is opened again here. For a removed
    // dictionary, openLocked leaves it closed.
    if (properties == nullptr)
        openLocked();

    if (properties == nullptr)
        return false;

    // The store is marked as changed so that the file is written even when nothing is new; this is
    // how getOrOpen creates a missing file.
    properties->setNeedsToBeSaved (true);
    return properties->saveIfNeededAndReport();
}

juce::Result UserDictionary::saveIfNeeded()
{
    const juce::ScopedLock sl (lock);
    return properties != nullptr ? properties->saveIfNeeded() : juce::Result::ok();
}

bool UserDictionary::fileExists() const
{
    const juce::ScopedLock sl (lock);
    return properties != nullptr && properties->getFile().existsAsFile();
}

void UserDictionary::deleteFile()
{
    const juce::ScopedLock sl (lock);

    if (properties == nullptr)
        return;

    const auto file = properties->getFile();
    // The flag is cleared first so that closing the store does not write its pending changes back
    // to the file about to be deleted. Unlike after removeFile, a later save recreates the file.
    properties->setNeedsToBeSaved (false);
    properties.reset();
    file.deleteFile();
}

void UserDictionary::removeFile()
{
    const juce::ScopedLock sl (lock);
    // removed is set before anything else, so any later openLocked returns at once. Without a
    // store, the path is derived from the name.
    removed = true;
    const auto file = properties != nullptr ? properties->getFile() : getFile();

    if (properties != nullptr)
        properties->setNeedsToBeSaved (false);

    properties.reset();

    if (file != juce::File())
        file.deleteFile();
}

bool UserDictionary::isRemoved() const
{
    const juce::ScopedLock sl (lock);
    return removed;
}

//==============================================================================
void UserDictionary::setActive() const
{
    if (isUsable (language, phonemeSet, name))
        writeSetting (activeKeyFor (language, phonemeSet), name);
}

void UserDictionary::clearActive (const juce::String& l, const juce::String& p)
{
    // activeFor reads an empty name as no active dictionary.
    if (isUsablePair (l, p))
        writeSetting (activeKeyFor (l, p), juce::String());
}

UserDictionary* UserDictionary::activeFor (const juce::String& l, const juce::String& p)
{
    if (! isUsablePair (l, p))
        return nullptr;

    const auto activeName = ApplicationServices::readSetting (activeKeyFor (l, p));

    if (activeName.isEmpty())
        return nullptr;

    // This may write the dictionary's file when it is missing.
    return UserDictionaryList::getOrOpen (l, p, activeName);
}

juce::StringArray UserDictionary::namesFor (const juce::String& l, const juce::String& p)
{
    juce::StringArray names;
    const auto folder = folderFor (l, p);

    if (folder == juce::File())
        return names;

    // The framework matches wildcards without regard to case on Linux too,
    // but only "<name>.xml" is the dictionary "<name>".
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "*.xml"))
    {
        const auto fileName = f.getFileName();

        if (fileName.endsWith (".xml"))
            names.add (fileName.upToLastOccurrenceOf (".", false, false));
    }

    // The sort is case-sensitive, so the names are in code-point order.
    names.sort (false);
    return names;
}
