#pragma once

// The editor's own set-up for the screenshot programs: a fresh temporary
// application folder (deleted at the end, on every way out) with the settings
// store, fonts, interface settings and the editor's look-and-feel as every
// window's.

#include "support/appfolder.h"
#include "ui/ApplicationServices.h"

namespace lirenta::test
{
class DemoServices
{
public:
    explicit DemoServices (const juce::String& prefix) : folder (prefix)
    {
        services.openSettings();
        services.initialiseFonts();
        services.applyInterfaceSettings();
        services.installLookAndFeel();
    }

    ~DemoServices() { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

private:
    // Declared first, so it goes last: the settings store writes what it
    // still holds into the folder when it goes.
    const ScopedApplicationFolder folder;
    ApplicationServices services;

    JUCE_DECLARE_NON_COPYABLE (DemoServices)
};
}
