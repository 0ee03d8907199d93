#pragma once

#include "model/EditHistory.h"
#include "model/Project.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

class MainApplication;

/** The content of the main window. It holds the open document, the
    project and its edit history, whose save point tells whether the
    document is modified.

    Its construction posts itself a start-up request, which runs once the
    window exists and the message loop delivers it: the playhead timer
    starts at the rate of "playheadRefreshRate" (12 to 60 Hz), and the
    start-up file of the command line is opened as the whole project.
    Message thread. */
class MainComponent : public juce::Component,
                      private juce::Timer,
                      private juce::MessageListener
{
public:
    MainComponent();
    ~MainComponent() override;

    void paint (juce::Graphics& g) override;

    /** Opens a project or score file as the whole project: the reader that
        the file's extension names reads it into a scratch project, which on
        success replaces the open one (untitled for a foreign score) and
        counts as modified; a project file also goes to the front of the
        recent files. A failure shows its message under "Invalid Input" and
        leaves the open project as it was; a file of no known type changes
        nothing. */
    void importFile (const juce::File& file);

    // Whether the document changed since it was opened or saved.
    bool isModified() const;
    /** The project file's name: the text after the last "/" up to the last
        "." that follows it (to the end when none does); empty for a
        project that has no file. */
    juce::String getProjectFileName() const;

    Project& getProject() noexcept { return project; }
    EditHistory& getEditHistory() noexcept { return editHistory; }

    // The playhead timer's rate in Hz.
    int getPlayheadRefreshRate() const noexcept { return playheadRefreshRate; }
    // Whether the start-up request has run.
    bool hasStarted() const noexcept { return started; }

private:
    void handleMessage (const juce::Message& message) override;
    void timerCallback() override;
    void runStartupRequest();
    void projectReplaced (bool markModified);

    MainApplication* app = nullptr;
    juce::AudioDeviceManager* deviceManager = nullptr;
    juce::AudioFormatManager* formatManager = nullptr;

    Project project;
    EditHistory editHistory;

    int playheadRefreshRate = 30;
    bool started = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
