#pragma once

// A running editor inside the test program: the real application object,
// started on a temporary application folder with the arguments given, its
// start-up messages delivered by the test's message loop.

#include "editor/GuiTestEnvironment.h"

#include "app/MainApplication.h"
#include "app/MainComponent.h"
#include "app/MainWindow.h"
#include "app/SplashScreenWithText.h"
#include "ModalAnswers.h"
#include "ui/ModalShow.h"

#include <deque>
#include <vector>
#include "support/testpaths.h"

namespace lirenta::test
{
// A small project of the test data named "demo": one track on the English
// demo voice singing "la" on C4, D4 and E4 at 120 bpm.
inline juce::File demoProject()
{
    return juce::File (LIRENTA_SOURCE_DIR).getChildFile ("tests/data/editor/demo.l7p");
}

// The demo song of the source tree (three tracks, one per demo voice).
inline juce::File demoSong()
{
    return juce::File (LIRENTA_SOURCE_DIR).getChildFile ("examples/demo.l7p");
}

// Writes the text as the file's content (making its folder).
inline juce::File writeFile (const juce::File& file, const juce::String& text)
{
    file.getParentDirectory().createDirectory();
    EXPECT_TRUE (file.replaceWithText (text));
    return file;
}

// The open menu or list of the program, wherever it shows: in a window of
// its own or inside the window it belongs to (the framework names its menu
// components "menu"). The newest when several show; null when none does.
inline juce::Component* findShowingMenu (juce::Component& within)
{
    if (within.getName() == "menu" && within.isShowing())
        return &within;

    for (int i = within.getNumChildComponents(); --i >= 0;)
        if (auto* menu = findShowingMenu (*within.getChildComponent (i)))
            return menu;

    return nullptr;
}

inline juce::Component* findShowingMenu()
{
    auto& desktop = juce::Desktop::getInstance();

    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* menu = findShowingMenu (*desktop.getComponent (i)))
            return menu;

    return nullptr;
}

// The application with its start-up captions recorded in order.
struct RecordingApplication : MainApplication
{
    juce::StringArray captions;

    void showCaption (const juce::String& caption) override
    {
        captions.add (caption);
        MainApplication::showCaption (caption);
    }

    // A quit that went through counts here instead of ending the test's
    // message loop (which nothing could start again in this process).
    int quits = 0;
    void endMessageLoop() override { ++quits; }
};

class RunningEditor
{
public:
    // The folder is the editor's application folder while this lives.
    ScopedApplicationFolder folder;
    std::unique_ptr<RecordingApplication> app;

    RunningEditor() = default;

    ~RunningEditor() { stop(); }

    // Starts the editor; returns once its window is up and the main
    // component's start-up request has run (false when that took too long).
    bool start (const juce::StringArray& arguments = {})
    {
        startOnly (arguments);
        return runMessageLoopUntil ([this]
        {
            auto* main = app->getMainComponent();
            return main != nullptr && main->hasStarted();
        }, 30000);
    }

    // Starts the editor without running the message loop.
    void startOnly (const juce::StringArray& arguments = {})
    {
        app = std::make_unique<RecordingApplication>();
        app->startUp (arguments);
    }

    // Shuts the editor down as the program does after its message loop.
    void stop()
    {
        if (app == nullptr)
            return;

        app->shutdown();
        app.reset();
    }

    MainComponent& main() { return *app->getMainComponent(); }
    MainWindow& window() { return *app->getMainWindow(); }

    // Writes the settings store that the next start will read.
    void writeSettings (const std::map<juce::String, juce::String>& values)
    {
        juce::XmlElement root ("PROPERTIES");

        for (auto& [key, value] : values)
        {
            auto* v = root.createNewChildElement ("VALUE");
            v->setAttribute ("name", key);
            v->setAttribute ("val", value);
        }

        ASSERT_TRUE (root.writeTo (folder.getChildFile ("settings.xml")));
    }
};
}
