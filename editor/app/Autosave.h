#pragma once

#include "app/AutosaveThread.h"
#include "model/EditHistory.h"

#include <juce_core/juce_core.h>

#include <memory>

// Background copies of unsaved work, driven by the main component's timer.
//
// Every tick counts down; when the countdown reaches 0 the interval setting
// ("autosaveInterval", seconds, 0 = off) reloads it, and a modified document
// is copied (on the message thread) and written by an AutosaveThread at low
// priority. The copy goes to "autosaved.l7p" beside the project (or, for an
// untitled project, in the documents folder) unless "autosaveRename" is "0":
// then a saved project is written in place, and that write marks the
// document saved once it has succeeded, up to the state the copy was taken
// at. Shared names are claimed with an inter-process lock, so that two
// editors on untitled projects, or on projects of one folder, write
// "autosaved.l7p" and "autosaved-2.l7p" rather than over each other.
//
// Message thread only.
class Autosave
{
public:
    static constexpr const char* copyName = "autosaved";
    static constexpr const char* copyExtension = ".l7p";

    // Removes the temporary files that killed writers left in the documents
    // folder (those of writers still at work stay).
    explicit Autosave (const juce::File& documentsFolder
                       = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory));
    // Waits for a write still running.
    ~Autosave();

    // One timer tick. ticksPerSecond is the timer's rate in force before
    // this tick's rate update. Settings are read from the application
    // services (absent ones: interval 0, rename on).
    void timerTick (const Project& project, EditHistory& history, int ticksPerSecond);

    // The interval setting changed: the next tick reads it again and, when
    // the document is modified, writes a copy.
    void intervalChanged() noexcept { countdown = 0; }
    int getCountdown() const noexcept { return countdown; }

    // The document was replaced: waits for a running write, whose result no
    // longer applies to the new document's history.
    void projectReplaced();

    // Where a copy of the project with that file (none: untitled) goes;
    // claims a shared name for this process. Empty when no name could be
    // claimed or the documents folder cannot be made.
    juce::File chooseTarget (const juce::File& projectFile, bool rename);

    // Waits for the current writer and applies its result (shut-down, tests).
    void finishWriting (EditHistory& history);
    const AutosaveThread* getWriter() const noexcept { return writer.get(); }
    int getCopiesStarted() const noexcept { return copiesStarted; }

private:
    juce::File claimIn (const juce::File& folder);
    void collect (EditHistory& history, bool wait);

    const juce::File documentsFolder;
    int countdown = 0;
    int copiesStarted = 0;

    std::unique_ptr<AutosaveThread> writer;
    bool markWhenWritten = false;
    EditHistory::State writtenState = 0;

    // The name this process holds in claimedFolder.
    std::unique_ptr<juce::InterProcessLock> claim;
    juce::File claimedFolder, claimedTarget;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Autosave)
};
