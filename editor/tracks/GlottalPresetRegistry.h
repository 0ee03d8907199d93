#pragma once

#include "model/GSEvent.h"

#include <juce_core/juce_core.h>

/** The process-wide list of named glottal presets: the ".json" files of the
    folder "presets"/"glottal" in the application folder, one event each.

    Filled by rescan at start-up (on the start-up thread, before any window
    exists) and by the command "Rescan"; saveAsPreset writes a file and
    leaves the list as it is (its callers rescan). Emptied by clear at exit.
    Message thread otherwise; the list has no lock. */
class GlottalPresetRegistry
{
public:
    struct Entry
    {
        juce::String name;
        GSEvent preset;
    };

    // Rebuilds the list from the preset files: every "*.json" directly in the
    // presets folder, in order of their paths without regard to case; each
    // named after its file without the extension. A file that cannot be read
    // or parsed becomes a preset of default fields without frames.
    static void rescan();
    // Destroys every entry.
    static void clear();

    // A copy of the first preset of exactly this name (case-sensitive); the
    // default event when there is none.
    static GSEvent getPreset (const juce::String& name);
    // All names in list order (names may repeat).
    static juce::StringArray getNames();

    /** Writes the event as the preset file of this name: name + ".json",
        where a name with a "." has its last "." and what follows replaced by
        the extension (soft.breathy is stored as soft.json). An existing file
        is replaced only when the user agrees ("Overwrite existing preset?").
        The event is written to a temporary file beside the target first and
        moved over it only after a complete write, so a failed save keeps the
        old preset; a failure, and a name that is not a plain file name, is
        reported in a warning box. True when the file was written. */
    static bool saveAsPreset (const GSEvent& event, const juce::String& name);

    // The application folder + "presets"/"glottal", each created when
    // missing (a failure to create is not reported).
    static juce::File getPresetsFolder();

    // The file that saveAsPreset writes for a name.
    static juce::File getPresetFile (const juce::String& name);
    // Whether saveAsPreset takes the name: not empty, no folder separator, not
    // "." or "..", and equal to its legal-file-name form.
    static bool isPlainFileName (const juce::String& name);
    // Writes the event as a preset file (indented JSON, 3 decimal places) to
    // the stream; the stream's own status tells a failed write.
    static void writePreset (const GSEvent& event, juce::OutputStream& out);
};
