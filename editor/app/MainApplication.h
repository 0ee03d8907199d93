#pragma once

#include "app/WindowEventPump.h"
#include "audio/PluginInterface.h"
#include "ui/ApplicationServices.h"

#include <juce_opengl/juce_opengl.h>

class MainComponent;
class MainMenuModel;
class MainWindow;
class SplashScreenWithText;

/** The editor program: the application object that JUCE's entry creates.

    Start-up shows the splash at once and leaves the slow work to the thread
    "ApplicationInitializer", which posts a caption for each step to the
    splash and hands the steps that need the message thread over one at a
    time, waiting for each:

      1. (hand-over) nothing: only proves that the message loop runs;
      2. "Setting up audio..." (hand-over) the audio device manager, 0 inputs
         and 2 outputs on the default device; a failure leaves no device;
      3. "Loading preferences..." the settings store and the recent files;
      4. "Checking databases..." the scan of the installed voice databases;
      5. the plug-in link: with two or more arguments, "Connecting to plugin
         host..." and a link to host (argument 1) and port (argument 2) is
         tried; then (hand-over) the device type "Plugin Audio Link" joins
         the device manager, and the link, connected or not, becomes the
         editor's link with its device chosen;
      6. the command line: one argument is the file to open once the main
         window exists (a relative path counts from the working directory);
      7. "Initializing font..." the interface font file is read here and
         made a typeface by a last hand-over;
      8. "Launching GUI..." posts the message that builds the main window.

    The GUI launch loads the colour scheme, applies the interface settings,
    installs the look-and-feel, opens the main window (whose main component
    opens the start-up file), attaches the OpenGL renderer when the settings
    ask for it, starts listening to setting changes and lets the splash go
    once it has been up for a second. From the splash on, a WindowEventPump
    makes sure no window event waits unread in Xlib's queue.

    A quit (Ctrl+C, the window manager) may come at any moment of the
    start-up: the start-up thread waits for its hand-overs in slices and
    leaves at the first one after it was asked to, and shutdown copes with
    whatever the start-up had built. */
class MainApplication : public juce::JUCEApplication,
                        public ApplicationServices,
                        private juce::MessageListener
{
public:
    MainApplication();
    ~MainApplication() override;

    // The running application; null when none runs.
    static MainApplication* getInstance() noexcept;

    const juce::String getApplicationName() override { return "Lirenta Editor"; }
    const juce::String getApplicationVersion() override { return "018"; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    // Starts up with JUCE's command-line arguments.
    void initialise (const juce::String& commandLine) override;
    /** With a modified document, asks "Quit" whether to save it (Cancel, or
        a save that did not happen, keeps running); then writes the view
        state, the recent-file list and the settings store, colour scheme
        and user dictionaries (the ones that cannot be written are named in
        one warning box, and the quit goes on), closes the dialogs and
        quits. */
    void systemRequestedQuit() override;
    // Stops a start-up still running, closes the windows, then deletes the
    // plug-in link.
    void shutdown() override;

    // What initialise does, with the arguments given here: the splash and
    // the start-up thread. Returns at once.
    void startUp (const juce::StringArray& arguments);

    /** The main window's name becomes "Lirenta Editor" (translated), with
        " - " and the project's file name after it when the project has a
        file. */
    void updateWindowCaption();

    MainWindow* getMainWindow() const noexcept { return mainWindow.get(); }
    MainMenuModel* getMenuModel() const noexcept { return menuModel.get(); }
    MainComponent* getMainComponent() const noexcept;
    // The start-up file of the command line as a full path; empty without one.
    juce::String getFileToOpen() const { return fileToOpen; }
    juce::OpenGLContext* getOpenGLContext() const noexcept { return openGLContext.get(); }
    // The splash while it is up.
    SplashScreenWithText* getSplash() const noexcept;

protected:
    // Shows a start-up caption on the splash (message thread).
    virtual void showCaption (const juce::String& caption);
    // The last step of a quit: the message loop is told to end.
    virtual void endMessageLoop();

    void alwaysOnTopSettingChanged() override;
    // The menu bar names and items follow the interface language.
    void interfaceSettingsApplied() override;
    void autosaveIntervalChanged() override;
    void engineSettingsChanged() override;
    void openGLRendererSettingChanged() override;

private:
    class ApplicationInitializer;

    void handleMessage (const juce::Message& message) override;
    void runInitStep (int step);
    void launchGui();
    void closeAllDialogWindows();

    int initStep = 0;
    juce::WaitableEvent initStepDone;     // auto-reset: one signal per hand-over
    std::unique_ptr<ApplicationInitializer> initializer;
    juce::Component::SafePointer<juce::Component> splash;   // deletes itself
    std::unique_ptr<juce::OpenGLContext> openGLContext;
    juce::String fileToOpen;
    FontChoice fontChoice;                // read by the start-up thread for hand-over 3
    std::unique_ptr<PluginInterface> pendingLink;  // made by the start-up thread for hand-over 2
    bool guiLaunched = false;
    std::unique_ptr<MainMenuModel> menuModel;   // outlives the window showing it
    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<WindowEventPump> windowEventPump;   // from the splash to the end

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainApplication)
};
