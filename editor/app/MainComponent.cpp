#include "app/MainComponent.h"

#include "app/MainApplication.h"
#include "model/ScoreFiles.h"
#include "ui/ModalShow.h"

namespace
{
// Posted by the constructor; runs the rest of the start-up.
struct InitialStartupRequest : juce::Message
{
};

// Answers the importers' questions as OK until their dialogs exist, and
// shows their warnings.
class ImportChooser : public ScoreImportChooser
{
public:
    explicit ImportChooser (juce::Component* c) : owner (c) {}

    void showWarning (const juce::String& title, const juce::String& message) override
    {
        ModalShow::showMessage (juce::MessageBoxIconType::WarningIcon, TRANS (title), TRANS (message), owner);
    }

private:
    juce::Component* owner;
};

// What a project-file reader's result means to the user.
juce::String projectFileFailureMessage (int result)
{
    switch (result)
    {
        case Project::loadNotJSON:       return "Failed to load the file.";
        case Project::loadVersionTooNew: return "Version not supported.";
        default:                         return "Invalid data structure.";
    }
}
}

MainComponent::MainComponent()
    : app (MainApplication::getInstance())
{
    if (app != nullptr)
    {
        deviceManager = &app->getDeviceManager();
        formatManager = &app->getFormatManager();
    }

    setVisible (true);
    setSize (1024, 600);
    setWantsKeyboardFocus (true);

    postMessage (new InitialStartupRequest());
}

MainComponent::~MainComponent()
{
    stopTimer();
}

void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

//==============================================================================
void MainComponent::handleMessage (const juce::Message& message)
{
    if (dynamic_cast<const InitialStartupRequest*> (&message) != nullptr)
        runStartupRequest();
}

void MainComponent::runStartupRequest()
{
    started = true;

    auto rate = app != nullptr ? app->getSetting ("playheadRefreshRate").getIntValue() : 0;
    playheadRefreshRate = juce::jlimit (12, 60, rate);
    startTimer (1000 / playheadRefreshRate);

    if (app != nullptr && app->getFileToOpen().isNotEmpty())
        importFile (juce::File (app->getFileToOpen()));
}

void MainComponent::timerCallback()
{
    // The playhead and autosave run on this timer; nothing plays or is
    // autosaved yet.
}

//==============================================================================
bool MainComponent::isModified() const
{
    return editHistory.hasUnsavedChanges();
}

juce::String MainComponent::getProjectFileName() const
{
    const auto& path = project.filePath;
    auto name = path.substring (path.lastIndexOfChar ('/') + 1);
    auto dot = name.lastIndexOfChar ('.');
    return dot >= 0 ? name.substring (0, dot) : name;
}

void MainComponent::importFile (const juce::File& file)
{
    const auto reader = scoreReaderFor (file);

    if (reader == ScoreReader::none)
        return;

    Project scratch;
    ImportChooser chooser (this);
    juce::String failure;
    const int result = importScoreFile (scratch, file, chooser, failure);

    if (reader == ScoreReader::projectFile)
    {
        if (result == Project::loadOk)
        {
            if (app != nullptr)
                app->addRecentFile (file.getFullPathName());
        }
        else
        {
            failure = projectFileFailureMessage (result);
        }
    }

    if (result != importSucceeded)
    {
        if (failure.isNotEmpty())
            ModalShow::showMessage (juce::MessageBoxIconType::WarningIcon, TRANS ("Invalid Input"), TRANS (failure),
                                    this);
        return;
    }

    project.copyFrom (scratch);
    projectReplaced (true);
}

void MainComponent::projectReplaced (bool markModified)
{
    editHistory.clear();

    if (markModified)
        editHistory.markAsUnsaved();

    if (app != nullptr)
        app->updateWindowCaption();

    repaint();
}
