#pragma once

// The editor's own set-up for the screenshot programs: a fresh temporary
// application folder (deleted at the end) with the settings store, fonts,
// interface settings and the editor's look-and-feel as every window's.

#include "ui/ApplicationFolder.h"
#include "ui/ApplicationServices.h"

#include <stdlib.h>

namespace lirenta::test
{
class DemoServices
{
public:
    explicit DemoServices (const juce::String& prefix) : folder (makeFolder (prefix))
    {
        setApplicationFolder (folder);
        services.openSettings();
        services.initialiseFonts();
        services.applyInterfaceSettings();
        services.installLookAndFeel();
    }

    ~DemoServices()
    {
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        setApplicationFolder ({});
        folder.deleteRecursively();
    }

private:
    // Made atomically: demos may run beside test programs.
    static juce::File makeFolder (const juce::String& prefix)
    {
        auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile (prefix + "XXXXXX").getFullPathName().toStdString();
        return mkdtemp (pattern.data()) != nullptr ? juce::File (pattern) : juce::File();
    }

    const juce::File folder;
    ApplicationServices services;

    JUCE_DECLARE_NON_COPYABLE (DemoServices)
};
}
