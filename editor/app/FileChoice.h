#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The file choices of the file commands, through the show step.

/** A file dialog may change the working directory: it comes back on every
    way out of the handler that holds one of these. */
class WorkingDirectoryKeeper
{
public:
    WorkingDirectoryKeeper() = default;
    ~WorkingDirectoryKeeper() { folder.setAsCurrentWorkingDirectory(); }

private:
    juce::File folder = juce::File::getCurrentWorkingDirectory();

    JUCE_DECLARE_NON_COPYABLE (WorkingDirectoryKeeper)
};

/** One file chosen in a dialog opening or saving (with the question about
    replacing a file that exists); none when the dialog was cancelled. */
juce::File chooseFile (const juce::String& title, const juce::String& filter, const juce::File& start, bool save);
