#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class MainComponent;

/** The editor's main window: a native title bar with all three buttons, a
    white background, the MainComponent as its owned content (the window
    takes its size), centred on the screen, always on top when the setting
    "alwaysOnTop" reads "1", resizable with a corner. Closing it asks the
    application to quit.

    It is the target of the editor's commands: it lists them and describes
    each from the main component's state at the moment of asking (the
    command table), and hands their execution to the main component. */
class MainWindow : public juce::DocumentWindow,
                   public juce::ApplicationCommandTarget
{
public:
    explicit MainWindow (const juce::String& name);
    ~MainWindow() override;

    MainComponent* getMainComponent() const;

    void closeButtonPressed() override;
    void activeWindowStatusChanged() override;

    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    void getAllCommands (juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result) override;
    // Runs the command through the main component; always handled.
    bool perform (const InvocationInfo& info) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};
