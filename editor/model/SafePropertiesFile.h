#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <functional>
#include <memory>

/** A property file (the framework's XML form) that is only ever written
    through a FileReplacement: the settings store, colour schemes and user
    dictionaries.

    The framework's own writing is switched off (its save, its timer and its
    destructor write nothing): a disk that took only part of the file would
    otherwise be reported as a success over a cut file. Here every write goes
    to a temporary file that replaces the file only when all of it is on the
    disk; on a failure the file stays byte-identical and the result names
    the file and the reason.

    A change is written the options' millisecondsBeforeSaving after the last
    change (when that is above 0; otherwise only when asked), and what is
    still pending is written when the object goes. A failure of the delayed
    write, which no caller hears of, goes to onWriteFailure, once: not again
    until a write has succeeded. The write when the object goes reports
    nothing (whoever needs to know writes before). A store without a file
    (File()) keeps its values in memory and writes nothing by itself.

    Values may be read and changed on any thread (the set's lock); the
    writes hold a lock of their own, not the set's, so readers never wait
    for the disk. The delayed write runs on the message thread. */
class SafePropertiesFile : public juce::PropertiesFile
{
public:
    // Reads the file as the framework does; options.storageFormat must be
    // storeAsXML, and options.doNotSave is ignored (this class writes).
    SafePropertiesFile (const juce::File& file, const Options& options);
    // Writes what is pending (a failure is not reported any more).
    ~SafePropertiesFile() override;

    // Writes the values now; the file's name and the reason on failure.
    juce::Result save();
    // save when something changed since the last write; ok otherwise.
    juce::Result saveIfNeeded();
    // saveIfNeeded, a failure going to onWriteFailure as with the delayed
    // write (once until a write succeeds); true when nothing is pending.
    bool saveIfNeededAndReport();

    // The text that save writes.
    juce::String createText();

    // Told of a write that failed without a caller to tell: the delayed
    // write, saveIfNeededAndReport. Called on the thread that wrote (the
    // message thread for the delayed write).
    std::function<void (const juce::Result&)> onWriteFailure;

private:
    class DelayedWrite;

    void propertyChanged() override;

    const int delayMs;
    juce::CriticalSection writeLock;
    std::unique_ptr<DelayedWrite> delayedWrite;
    juce::uint64 changes = 0;   // counted under the set's lock
    std::atomic<bool> failureReported { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SafePropertiesFile)
};
