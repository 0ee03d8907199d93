// Fuzz target: the settings store ("settings.xml").
// Any bytes in the file must open as a store (the file's own values, or the
// defaults with the file kept aside) whose readers (recent files, mouse
// modes, key bindings) neither touch memory outside it nor run without
// bound; once written back, the store must open again with the same values.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "ui/ApplicationServices.h"

namespace
{
juce::File folder()
{
    static const juce::File f = []
    {
        auto dir = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getNonexistentChildFile ("lirenta-fuzz-settings", {}, false);
        dir.createDirectory();
        setApplicationFolder (dir);
        return dir;
    }();
    return f;
}
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static juce::ScopedJuceInitialiser_GUI juce;
    auto settingsFile = folder().getChildFile ("settings.xml");
    folder().getChildFile ("settings.xml.unreadable").deleteFile();

    if (! settingsFile.replaceWithData (data, size))
        return 0;

    // Opens the store, runs its readers and writes it back; returns its values.
    auto openAndWrite = []
    {
        ApplicationServices services;
        services.openSettings();
        services.loadMouseButtonModes();
        services.restoreKeyBindings();

        for (auto& path : services.getRecentFiles())
            services.addRecentFile (path);

        services.saveRecentFiles();
        services.getSettings()->save();
        return services.getSettings()->getAllProperties();
    };

    // Values that read as XML are stored as elements and come back in JUCE's
    // one-line form; from the first write on, the store must be stable.
    openAndWrite();
    auto written = openAndWrite();

    if (openAndWrite() != written)
    {
        std::fprintf (stderr, "a written store opened with other values\n");
        std::abort();
    }

    return 0;
}
