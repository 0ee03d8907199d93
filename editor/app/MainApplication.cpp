#include "app/MainApplication.h"

#include "app/MainComponent.h"
#include "app/MainMenuModel.h"
#include "app/MainWindow.h"
#include "app/SplashScreenWithText.h"
#include "audio/PluginLinkSetup.h"
#include "model/FileReplacement.h"
#include "ui/ModalDialogs.h"
#include "ui/ModalShow.h"
#include "tracks/GlottalPresetRegistry.h"
#include "ui/DisplaySetup.h"
#include "voicedb/UserDictionaryList.h"
#include "voicedb/VoiceDatabaseList.h"

#include <iostream>

namespace
{
// Runs the next hand-over step on the message thread.
struct MainThreadInitMessage : juce::Message
{
};

// Shows a caption on the splash.
struct UpdateCaptionMessage : juce::Message
{
    explicit UpdateCaptionMessage (const juce::String& c) : caption (c) {}
    const juce::String caption;
};

// Builds the main window.
struct InitCompleteMessage : juce::Message
{
};

// How long the start-up thread waits for a hand-over before it looks
// whether it should leave.
constexpr int handOverSliceMs = 50;

// A write killed part-way (the program or the machine stopped) leaves its
// temporary file behind, as large as what it had written; on a nearly full
// disk it keeps the space that the next write needs. Those of every folder
// the editor writes its own files into go at start-up: the settings, the
// colour schemes, the glottal presets, the user dictionaries and the voice
// descriptors (the documents folder's go with the autosave's start). Only
// files of the writer's own temporary names that no writer holds are
// removed.
void removeLeftoversOfKilledWrites()
{
    const auto base = getApplicationFolder();
    juce::Array<juce::File> folders { base, base.getChildFile ("color-schemes"),
                                      GlottalPresetRegistry::getPresetsFolder() };

    for (const auto& entry : juce::RangedDirectoryIterator (base.getChildFile ("presets"), false, "dictionary-*",
                                                            juce::File::findDirectories))
        folders.add (entry.getFile());

    for (const auto& entry : juce::RangedDirectoryIterator (base.getChildFile ("database"), false, "*",
                                                            juce::File::findDirectories))
        folders.add (entry.getFile());

    for (const auto& folder : folders)
        FileReplacement::removeAbandonedTemporaryFiles (folder);
}
}

//==============================================================================
class MainApplication::ApplicationInitializer : public juce::Thread
{
public:
    ApplicationInitializer (MainApplication& a, const juce::StringArray& args)
        : juce::Thread ("ApplicationInitializer"), app (a), arguments (args)
    {
    }

    ~ApplicationInitializer() override
    {
        // The owner asked it to leave and waited; a thread is never killed.
        signalThreadShouldExit();
        waitForThreadToExit (-1);
    }

    void run() override
    {
        if (! handOver())                        // the message loop runs
            return;

        caption ("Setting up audio...");

        if (! handOver())                        // the audio device
            return;

        caption ("Loading preferences...");
        removeLeftoversOfKilledWrites();
        app.openSettings();

        if (threadShouldExit())
            return;

        GlottalPresetRegistry::rescan();

        caption ("Checking databases...");
        VoiceDatabaseList::scan();

        if (threadShouldExit())
            return;

        // Two or more arguments are the host and port of a plug-in to link
        // to. The connection is tried here (it may take a while); the link
        // is installed, connected or not, with the device type.
        if (arguments.size() >= 2)
        {
            caption ("Connecting to plugin host...");
            app.pendingLink = std::make_unique<PluginInterface> (arguments[0], parsePortArgument (arguments[1]));
        }

        if (! handOver())                        // the link's device type, the link
            return;

        // One argument is a file to open once the main window exists.
        if (arguments.size() == 1 && arguments[0].isNotEmpty())
            app.fileToOpen = juce::File::getCurrentWorkingDirectory().getChildFile (arguments[0]).getFullPathName();

        caption ("Initializing font...");
        app.fontChoice = app.readFontChoice();

        if (! handOver())                        // the typeface
            return;

        caption ("Launching GUI...");
        app.postMessage (new InitCompleteMessage());
    }

private:
    void caption (const juce::String& text) { app.postMessage (new UpdateCaptionMessage (text)); }

    // Posts the next hand-over step and waits until the message thread has
    // run it; false when asked to leave first.
    bool handOver()
    {
        app.postMessage (new MainThreadInitMessage());

        while (! app.initStepDone.wait (handOverSliceMs))
            if (threadShouldExit())
                return false;

        return ! threadShouldExit();
    }

    MainApplication& app;
    const juce::StringArray arguments;
};

//==============================================================================
MainApplication::MainApplication() = default;

MainApplication::~MainApplication()
{
    // A start-up thread still running would use this object.
    initializer.reset();
}

MainApplication* MainApplication::getInstance() noexcept
{
    return dynamic_cast<MainApplication*> (juce::JUCEApplication::getInstance());
}

MainComponent* MainApplication::getMainComponent() const noexcept
{
    return mainWindow != nullptr ? mainWindow->getMainComponent() : nullptr;
}

SplashScreenWithText* MainApplication::getSplash() const noexcept
{
    return dynamic_cast<SplashScreenWithText*> (splash.getComponent());
}

void MainApplication::initialise (const juce::String&)
{
    lirenta::prepareDisplayForWindows();

    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        std::cerr << "Lirenta Editor needs an X display: none could be opened (DISPLAY is \""
                  << juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}) << "\").\n";
        setApplicationReturnValue (1);
        quit();
        return;
    }

    startUp (getCommandLineParameterArray());
}

void MainApplication::startUp (const juce::StringArray& arguments)
{
    // A bare X server lacks atoms that JUCE's first window needs.
    lirenta::prepareDisplayForWindows();

    splash = new SplashScreenWithText();
    windowEventPump = std::make_unique<WindowEventPump>();

    initializer.reset();
    initializer = std::make_unique<ApplicationInitializer> (*this, arguments);
    initializer->startThread();
}

//==============================================================================
void MainApplication::handleMessage (const juce::Message& message)
{
    if (dynamic_cast<const MainThreadInitMessage*> (&message) != nullptr)
    {
        runInitStep (initStep);
        ++initStep;
        initStepDone.signal();
    }
    else if (auto* update = dynamic_cast<const UpdateCaptionMessage*> (&message))
    {
        showCaption (update->caption);
    }
    else if (dynamic_cast<const InitCompleteMessage*> (&message) != nullptr)
    {
        launchGui();
    }
}

void MainApplication::showCaption (const juce::String& caption)
{
    if (auto* s = getSplash())
        s->setText (caption);
}

void MainApplication::runInitStep (int step)
{
    switch (step)
    {
        case 1:
            // Without a sound card the error is dropped and no device is
            // open; the user can choose one later.
            getDeviceManager().initialise (0, 2, nullptr, true, {}, nullptr);
            break;

        case 2:
            // The device manager is the message thread's.
            registerPluginAudioDeviceType (getDeviceManager());

            if (pendingLink != nullptr)
                installPluginInterface (std::move (pendingLink), getDeviceManager());

            break;

        case 3:
            applyFontChoice (fontChoice);
            fontChoice = {};
            break;

        default:
            break;
    }
}

void MainApplication::launchGui()
{
    loadColourScheme (getSetting ("colorScheme", "default"));
    applyInterfaceSettings();
    installLookAndFeel();
    takeSettingsSnapshot();

    if (menuModel == nullptr)
        menuModel = std::make_unique<MainMenuModel> (getCommandManager(), [this] { return getMainComponent(); });

    mainWindow.reset();
    mainWindow = std::make_unique<MainWindow> (getApplicationName());
    mainWindow->setMenuBar (menuModel.get());
    updateWindowCaption();

    // The commands with their default keys, then the user's own keys.
    auto& commands = getCommandManager();
    commands.registerAllCommandsForTarget (mainWindow.get());
    commands.setFirstCommandTarget (mainWindow.get());
    restoreKeyBindings();
    mainWindow->addKeyListener (commands.getKeyMappings());
    getFormatManager().registerBasicFormats();

    if (getSetting ("enableOpenGLGUIRenderer").getIntValue() != 0)
    {
        openGLContext = std::make_unique<juce::OpenGLContext>();
        openGLContext->attachTo (*mainWindow);
    }

    listenForSettingChanges();
    guiLaunched = true;

    if (auto* s = getSplash())
        s->deleteAfterDelay (juce::RelativeTime::seconds (1.0), false);
}

void MainApplication::updateWindowCaption()
{
    if (mainWindow == nullptr)
        return;

    auto caption = TRANS ("Lirenta Editor");
    auto name = mainWindow->getMainComponent()->getProjectFileName();

    if (name.isNotEmpty())
        caption << " - " << name;

    mainWindow->setName (caption);
}

//==============================================================================
void MainApplication::interfaceSettingsApplied()
{
    if (menuModel != nullptr)
        menuModel->menuItemsChanged();
}

void MainApplication::autosaveIntervalChanged()
{
    if (auto* main = getMainComponent())
        main->autosaveIntervalChanged();
}

void MainApplication::engineSettingsChanged()
{
    if (auto* main = getMainComponent())
        main->applyEngineSettings();
}

void MainApplication::alwaysOnTopSettingChanged()
{
    if (mainWindow != nullptr)
        mainWindow->setAlwaysOnTop (getSetting ("alwaysOnTop", {}) == "1");
}

void MainApplication::openGLRendererSettingChanged()
{
    if (mainWindow == nullptr)
        return;

    if (getSetting ("enableOpenGLGUIRenderer").getIntValue() != 0)
    {
        if (openGLContext == nullptr)
            openGLContext = std::make_unique<juce::OpenGLContext>();

        if (! openGLContext->isAttached())
            openGLContext->attachTo (*mainWindow);
    }
    else if (openGLContext != nullptr)
    {
        openGLContext->detach();
    }
}

//==============================================================================
void MainApplication::systemRequestedQuit()
{
    if (auto* main = getMainComponent(); main != nullptr && main->hasStarted())
    {
        // A modified document asks first: Cancel, or a save that was
        // cancelled or failed, keeps the editor running with nothing written.
        if (main->isModified())
        {
            const int answer = showSaveChangesDialog (TRANS ("Quit"));

            if (answer == 0)
                return;

            if (answer == 1)
            {
                getCommandManager().invokeDirectly (CommandTable::saveProject, false);

                if (main->isModified())
                    return;
            }
        }

        main->storeViewState();
    }

    // Before the GUI is up nothing can have changed the recent files, which
    // the start-up thread may still be reading.
    if (guiLaunched)
    {
        saveRecentFiles();

        // What the settings, the colour scheme and the dictionaries still
        // hold is written while the window can still say that it could not
        // be: once, for all of them (the writes when they go are silent).
        auto failures = writePendingSettings();
        failures.addArray (UserDictionaryList::writePending());

        if (! failures.isEmpty())
            ModalShow::showMessage (juce::MessageBoxIconType::WarningIcon, TRANS ("Quit"),
                                    TRANS ("These changes could not be saved:") + "\n\n"
                                        + failures.joinIntoString ("\n"));
    }

    closeAllDialogWindows();
    endMessageLoop();
}

void MainApplication::endMessageLoop()
{
    quit();
}

void MainApplication::closeAllDialogWindows()
{
    auto& desktop = juce::Desktop::getInstance();
    juce::Array<juce::Component::SafePointer<juce::Component>> dialogs;

    for (int i = desktop.getNumComponents(); --i >= 0;)
    {
        auto* c = desktop.getComponent (i);

        if (dynamic_cast<juce::AlertWindow*> (c) != nullptr || dynamic_cast<juce::DialogWindow*> (c) != nullptr)
            dialogs.add (c);
    }

    for (auto& dialog : dialogs)
    {
        if (dialog == nullptr)
            continue;

        // A modal one belongs to the code that shows it (or deletes itself
        // when dismissed): it only leaves its modal loop. The others are
        // the windows that the commands leave on the desktop.
        if (dialog->isCurrentlyModal (false))
            dialog->exitModalState (0);
        else
            delete dialog.getComponent();
    }
}

void MainApplication::shutdown()
{
    // A quit during start-up: the thread leaves at its next hand-over or step.
    if (initializer != nullptr)
    {
        initializer->signalThreadShouldExit();
        initializer->waitForThreadToExit (-1);
    }

    if (openGLContext != nullptr)
        openGLContext->detach();

    getCommandManager().setFirstCommandTarget (nullptr);

    if (mainWindow != nullptr)
        mainWindow->setMenuBar (nullptr);

    mainWindow.reset();
    menuModel.reset();

    // No thread looks words up any more: the dictionaries write what they
    // still hold.
    clearUserDictionaryList();
    GlottalPresetRegistry::clear();

    // The link's device is closed with the link.
    pendingLink.reset();
    deletePluginInterface();

    // A start-up that never reached the GUI leaves the splash up.
    if (auto* s = splash.getComponent())
        delete s;

    windowEventPump.reset();
}
