/*
 * Resolves the application data folder, with a lock-guarded override for tests, and resolves child
 * names that must stay inside a folder.
 */
#include "ui/ApplicationFolder.h"

namespace
{
juce::CriticalSection& overrideLock()
{
    static juce::CriticalSection lock;
    return lock;
}

juce::File& overrideFolder()
{
    static juce::File folder;
    return folder;
}
}

juce::File getApplicationFolder()
{
    {
        const juce::ScopedLock sl (overrideLock());

        // An empty override means none is set, so the executable's folder is used.
        if (overrideFolder() != juce::File())
            return overrideFolder();
    }

    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();
}

void setApplicationFolder (const juce::File& folder)
{
    const juce::ScopedLock sl (overrideLock());
    overrideFolder() = folder;
}

juce::File getChildInside (const juce::File& folder, const juce::String& name)
{
    auto child = folder.getChildFile (name);
    // Names that lead outside the folder give an empty File.
    return child.isAChildOf (folder) ? child : juce::File();
}
