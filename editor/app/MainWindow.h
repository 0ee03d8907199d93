#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class MainComponent;

/** The editor's main window: a native title bar with all three buttons, a
    white background, the MainComponent as its owned content (the window
    takes its size), centred on the screen, always on top when the setting
    "alwaysOnTop" reads "1", resizable with a corner. Closing it asks the
    application to quit. */
class MainWindow : public juce::DocumentWindow
{
public:
    explicit MainWindow (const juce::String& name);
    ~MainWindow() override;

    MainComponent* getMainComponent() const;

    void closeButtonPressed() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};
