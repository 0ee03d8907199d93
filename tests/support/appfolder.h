#pragma once

// A temporary application folder for the editor's code under test.

#include "support/tempfolder.h"
#include "ui/ApplicationFolder.h"

namespace lirenta::test
{
// A new empty folder that getApplicationFolder returns while this lives;
// deleted afterwards with everything in it. Whatever writes into the folder
// when it goes (the settings store saves what it still holds) must go first:
// declare this before it.
class ScopedApplicationFolder
{
public:
    ScopedApplicationFolder() : ScopedApplicationFolder ("lirenta-app-folder-") {}

    explicit ScopedApplicationFolder (const juce::String& prefix) : folder (createTemporaryFolder (prefix))
    {
        setApplicationFolder (folder);
    }

    ~ScopedApplicationFolder()
    {
        setApplicationFolder ({});
        removeTemporaryFolder (folder);
    }

    juce::File getChildFile (const juce::String& path) const { return folder.getChildFile (path); }

    const juce::File folder;

    JUCE_DECLARE_NON_COPYABLE (ScopedApplicationFolder)
};
}
