// Loading a voice database behind the "Loading" window, on a virtual X
// server: the demo voices load and sing words of their languages, a folder
// without a voice index shows the warning, and the window's thread is waited
// for, never killed.
#include "VoiceDbTestSupport.h"

#include "ui/ModalShow.h"
#include "voicedb/EngineInstance.h"
#include "voicedb/EngineLoadingProgressWindow.h"

#include <atomic>
#include <iostream>

namespace LoadingWindowTest_cpp
{

using namespace voicedbtest;

namespace
{
    // Pictures of the windows, for a person to look at.
    void saveSnapshot (const juce::Image& image, const juce::String& name)
    {
        const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile ("voicedb-screens");
        folder.createDirectory();
        const auto file = folder.getChildFile (name + ".png");
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }

    // Takes pictures of the modal window on screen while it shows, and keeps
    // the last one (the progress bar furthest on).
    struct ProgressSnapper : juce::Timer
    {
        explicit ProgressSnapper (juce::String nameToUse) : name (std::move (nameToUse)) { startTimer (5); }

        ~ProgressSnapper() override
        {
            if (last.isValid())
                saveSnapshot (last, name);
        }

        void timerCallback() override
        {
            if (auto* window = juce::ModalComponentManager::getInstance()->getModalComponent (0))
            {
                if (window->isShowing() && window->getWidth() > 0)
                {
                    last = window->createComponentSnapshot (window->getLocalBounds());
                    title = window->getName();
                }
            }
        }

        juce::String name, title;
        juce::Image last;
    };

    class LoadingWindowTest : public AppFolderTest
    {
    protected:
        void SetUp() override
        {
            AppFolderTest::SetUp();
            EXPECT_TRUE (buildLangDataFolder().createSymbolicLink (appFolder.getChildFile ("lang-data"), false));
        }

        // Loads with the window; returns the alerts it showed ("title: message").
        juce::StringArray loadWithWindow (EngineInstance& engine, juce::Component* centre = nullptr)
        {
            juce::StringArray alerts;
            ModalShow::ScopedHandler answer ([&] (ModalShow::Request& r)
            {
                EXPECT_EQ (r.kind, ModalShow::Kind::alert);

                if (r.alert == nullptr)
                    return 0;

                EXPECT_EQ (r.alert->getAlertType(), juce::MessageBoxIconType::WarningIcon);
                EXPECT_EQ (ModalShow::getButtonTexts (*r.alert).size(), 1);
                alerts.add (r.alert->getName() + ": " + ModalShow::getAlertMessage (*r.alert));
                saveSnapshot (r.alert->createComponentSnapshot (r.alert->getLocalBounds()), "load-failed-warning");
                return 1;
            });

            loadVoiceDatabaseWithProgress (centre, engine);
            return alerts;
        }
    };

    // The syllables of a word as "p p|p p" (syllables separated by "|").
    juce::String syllablesOf (EngineSession* session, const char* word)
    {
        StringList* syllables = eng_word_syllables (session, word);
        juce::StringArray parts;

        for (int i = 0; syllables != nullptr && i < syllables->count; ++i)
        {
            const auto* s = reinterpret_cast<const StringList*> (syllables->items[i]);
            juce::StringArray phonemes;

            for (int k = 0; s != nullptr && k < s->count; ++k)
                phonemes.add (juce::String::fromUTF8 (s->items[k]));

            parts.add (phonemes.joinIntoString (" "));
        }

        strlist_list_free (syllables);
        return parts.joinIntoString ("|");
    }
}

TEST_F (LoadingWindowTest, LoadsEachDemoVoice)
{
    if (! haveDemoVoices())
        GTEST_SKIP() << "the build made no demo voices";

    const char* words[] = { "hello", "\xe3\x81\x95\xe3\x81\x8f\xe3\x82\x89", "\xe4\xbd\xa0\xe5\xa5\xbd" };   // hello, sakura, ni hao

    juce::DocumentWindow owner ("Lirenta", juce::Colours::darkgrey, juce::DocumentWindow::allButtons);
    owner.setSize (640, 400);
    owner.centreWithSize (640, 400);
    owner.setVisible (true);

    EngineInstance engine;

    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (demoVoices[i].name);
        engine.setVoiceDatabase (VoiceDatabaseInfo (buildDatabaseFolder().getChildFile (demoVoices[i].name)
                                                                         .getChildFile ("settings.xml")));

        ProgressSnapper snapper (juce::String ("loading-") + demoVoices[i].language);
        EXPECT_TRUE (loadWithWindow (engine, &owner).isEmpty());
        if (snapper.title.isNotEmpty())
        {
            EXPECT_EQ (snapper.title, "Loading");
        }

        ASSERT_TRUE (engine.isLoaded());
        EXPECT_EQ (engine.getSession()->status, ENG_OK);
        const auto syllables = syllablesOf (engine.getSession(), words[i]);
        std::cout << demoVoices[i].language << " " << words[i] << ": " << syllables << "\n";
        EXPECT_EQ (syllables.contains ("|"), true) << syllables;    // two or three syllables
    }

    // A second load of the same database replaces the session.
    eng_set_batch_notes (engine.getSession(), 7);
    EXPECT_TRUE (loadWithWindow (engine).isEmpty());
    EXPECT_TRUE (engine.isLoaded());
    EXPECT_NE (engine.getSession()->batch_notes, 7);
}

TEST_F (LoadingWindowTest, ProgressWindowThreadWarnsOfAFolderWithoutVoiceIndex)
{
    const auto folder = appFolder.getChildFile ("database/Broken");
    writeFile (folder.getChildFile ("settings.xml"),
               "<Database name=\"Broken\" language=\"english\" phoneset=\"arpabet\" version=\"001\"/>");

    EngineInstance engine;
    engine.setVoiceDatabase (VoiceDatabaseInfo (folder.getChildFile ("settings.xml")));

    EXPECT_EQ (loadWithWindow (engine),
               juce::StringArray ({ "Failed to load the voice database.: There could be a version mismatch or data corruption." }));
    EXPECT_NE (engine.getSession(), nullptr);     // a session without a database stays
    EXPECT_FALSE (engine.isLoaded());
}

TEST_F (LoadingWindowTest, ProgressWindowThreadWithAnEmptyDescriptorShowsNoBox)
{
    EngineInstance engine;
    EXPECT_TRUE (loadWithWindow (engine).isEmpty());
    EXPECT_NE (engine.getSession(), nullptr);
    EXPECT_FALSE (engine.isLoaded());
}

TEST_F (LoadingWindowTest, ProgressWindowThreadIsWaitedForWhenTheWindowEnds)
{
    // A load that outlasts the framework's time limit for a cancelled window.
    struct SlowWindow : EngineLoadingProgressWindow
    {
        using EngineLoadingProgressWindow::EngineLoadingProgressWindow;

        void run() override
        {
            juce::Thread::sleep (1500);
            EngineLoadingProgressWindow::run();
            finished = true;
        }

        std::atomic<bool> finished { false };
    };

    // Something else ends the window's modal state while the thread works.
    struct ModalEnder : juce::Timer
    {
        void timerCallback() override
        {
            if (auto* window = juce::ModalComponentManager::getInstance()->getModalComponent (0))
            {
                window->exitModalState (0);
                stopTimer();
            }
        }
    };

    EngineInstance engine;
    SlowWindow window (engine, nullptr);
    ModalEnder ender;
    ender.startTimer (50);

    window.runThread (juce::Thread::Priority::normal);

    EXPECT_TRUE (window.finished.load());   // not killed, waited for
    EXPECT_TRUE (window.hasSucceeded());
    EXPECT_NE (engine.getSession(), nullptr);
}

} // namespace LoadingWindowTest_cpp
