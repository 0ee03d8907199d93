#include "app/Autosave.h"

#include "model/FileReplacement.h"
#include "ui/ApplicationServices.h"

namespace
{
// Names of at most this many editors sharing one folder are tried.
constexpr int maxClaims = 1000;
}

Autosave::Autosave (const juce::File& documents) : documentsFolder (documents)
{
    // Copies of untitled projects are written nowhere else: what killed
    // writers left there goes now (the copies of saved projects go with
    // the next write in their own folders).
    FileReplacement::removeAbandonedTemporaryFiles (documentsFolder);
}

Autosave::~Autosave()
{
    writer.reset();
}

void Autosave::timerTick (const Project& project, EditHistory& history, int ticksPerSecond)
{
    collect (history, false);

    if (countdown > 0)
    {
        --countdown;
        return;
    }

    if (countdown < 0)
        return;

    const int interval = ApplicationServices::readSetting ("autosaveInterval", "0").getIntValue();

    if (interval <= 0)
    {
        countdown = -1;
        return;
    }

    countdown = ticksPerSecond * interval;

    if (! history.hasUnsavedChanges())
        return;

    // An absent setting counts as on, as the preferences show it.
    const bool rename = ApplicationServices::readSetting ("autosaveRename", "1") != "0";
    const auto projectFile = project.filePath.isNotEmpty() ? juce::File (project.filePath) : juce::File();
    const auto target = chooseTarget (projectFile, rename);

    if (target == juce::File())
        return;

    // The previous writer finishes first (its result still counts).
    collect (history, true);

    markWhenWritten = target == projectFile;
    writtenState = history.getState();
    writer = std::make_unique<AutosaveThread> (project, target);
    writer->startThread (juce::Thread::Priority::low);
    ++copiesStarted;
}

void Autosave::collect (EditHistory& history, bool wait)
{
    if (writer == nullptr || (! wait && ! writer->hasFinished()))
        return;

    writer->stopThread (-1);

    if (writer->succeeded() && markWhenWritten)
        history.markSaved (writtenState);

    writer.reset();
    markWhenWritten = false;
}

void Autosave::finishWriting (EditHistory& history)
{
    collect (history, true);
}

void Autosave::projectReplaced()
{
    writer.reset();
    markWhenWritten = false;
}

juce::File Autosave::chooseTarget (const juce::File& projectFile, bool rename)
{
    if (projectFile != juce::File() && ! rename)
        return projectFile;

    const auto folder = projectFile != juce::File() ? projectFile.getParentDirectory() : documentsFolder;

    if (! folder.createDirectory().wasOk())
        return {};

    if (claim != nullptr && claimedFolder == folder)
        return claimedTarget;

    return claimIn (folder);
}

juce::File Autosave::claimIn (const juce::File& folder)
{
    claim.reset();
    claimedFolder = juce::File();
    claimedTarget = juce::File();

    for (int i = 1; i <= maxClaims; ++i)
    {
        const auto name = juce::String (copyName) + (i == 1 ? juce::String() : "-" + juce::String (i)) + copyExtension;
        const auto target = folder.getChildFile (name);
        // The lock's file lives in the system's temporary folder; its name
        // stands for the target's full path.
        auto lock = std::make_unique<juce::InterProcessLock> (
            "lirenta-autosave-" + juce::String::toHexString (target.getFullPathName().hashCode64()));

        if (lock->enter (0))
        {
            claim = std::move (lock);
            claimedFolder = folder;
            claimedTarget = target;
            return target;
        }
    }

    return {};
}
