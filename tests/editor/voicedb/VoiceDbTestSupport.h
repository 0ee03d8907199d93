#pragma once

// Helpers of the voice database and dictionary tests: a temporary
// application folder with its settings store, links to the build's language
// data and demo voices, and small file helpers.
#include "editor/GuiTestEnvironment.h"
#include "ui/ApplicationServices.h"
#include "voicedb/UserDictionaryList.h"
#include "support/testpaths.h"

namespace voicedbtest
{
    // The demo voices the build makes (folder name, language, phoneme set).
    struct DemoVoice
    {
        const char* name;
        const char* language;
        const char* phoneset;
    };

    constexpr DemoVoice demoVoices[] = {
        { "Lirenta Demo English", "english", "arpabet" },
        { "Lirenta Demo Japanese", "japanese", "romaji" },
        { "Lirenta Demo Mandarin", "mandarin", "xsampa" },
    };

    inline juce::File buildDatabaseFolder() { return juce::File (LIRENTA_DATABASE_DIR); }
    inline juce::File buildLangDataFolder() { return juce::File (LIRENTA_LANG_DATA_DIR); }

    inline bool haveDemoVoices()
    {
        for (const auto& v : demoVoices)
            if (! buildDatabaseFolder().getChildFile (v.name).getChildFile ("settings.xml").existsAsFile())
                return false;

        return true;
    }

    // Writes text to a file, creating its folder.
    inline juce::File writeFile (const juce::File& file, const juce::String& text)
    {
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (file.replaceWithText (text, false, false, nullptr)) << file.getFullPathName();
        return file;
    }

    // Every file and folder below a folder, as paths relative to it, sorted.
    inline juce::StringArray listTree (const juce::File& folder)
    {
        juce::StringArray paths;

        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
            paths.add (f.getRelativePathFrom (folder));

        paths.sort (false);
        return paths;
    }

    // A test on a fresh temporary application folder whose settings store is
    // open; the user dictionaries opened by the test are closed after it.
    class AppFolderTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            services = std::make_unique<ApplicationServices>();
            services->openSettings();
        }

        void TearDown() override
        {
            clearUserDictionaryList();
            services.reset();
        }

        // Links the build's "lang-data" and "database" into the application
        // folder, as they lie beside the program; false (the test then skips)
        // when the build made no demo voices.
        bool linkBuildFolders()
        {
            EXPECT_TRUE (buildLangDataFolder().createSymbolicLink (appFolder.getChildFile ("lang-data"), false));

            if (! haveDemoVoices())
                return false;

            EXPECT_TRUE (buildDatabaseFolder().createSymbolicLink (appFolder.getChildFile ("database"), false));
            return true;
        }

        lirenta::test::ScopedApplicationFolder scopedFolder;
        const juce::File appFolder { scopedFolder.folder };
        std::unique_ptr<ApplicationServices> services;
    };
}

namespace voicedbtest
{
    // A test whose windows use the editor's look-and-feel (fonts, colour
    // scheme) on a fresh application folder.
    class LookedAppFolderTest : public AppFolderTest
    {
    protected:
        void SetUp() override
        {
            AppFolderTest::SetUp();
            services->initialiseFonts();
            services->applyInterfaceSettings();
            services->installLookAndFeel();
        }

        void TearDown() override
        {
            juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
            AppFolderTest::TearDown();
        }
    };

    // A window on the X server showing content (not owned) at the given
    // content size, as the editor's tool windows do.
    class ToolWindow : public juce::DocumentWindow
    {
    public:
        ToolWindow (const juce::String& title, juce::Component& content, int width, int height)
            : juce::DocumentWindow (title, juce::Colours::lightgrey, juce::DocumentWindow::closeButton)
        {
            setContentNonOwned (&content, false);
            setResizable (true, false);
            setUsingNativeTitleBar (false);
            centreWithSize (width, height + getTitleBarHeight() + 2 * getBorderThickness().getTop());
            content.setSize (width, height);
            setContentComponentSize (width, height);
            setVisible (true);
            sendLookAndFeelChange();
            lirenta::test::runMessageLoopUntil ([this] { return isShowing(); }, 60000);
            lirenta::test::runMessageLoop (300);
        }

        ~ToolWindow() override { clearContentComponent(); }
    };

    // Saves what the X server shows of the component as
    // voicedb-screens/<name>.png in the working folder, for a person to look
    // at; the picture is also given back.
    inline juce::Image saveWindowPicture (const juce::Component& component, const juce::String& name)
    {
        lirenta::test::runMessageLoop (200);   // repaints first
        const auto image = lirenta::test::grabScreen (component);
        const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile ("voicedb-screens");
        folder.createDirectory();
        const auto file = folder.getChildFile (name + ".png");
        file.deleteFile();

        if (image.isValid())
        {
            juce::FileOutputStream out (file);
            EXPECT_TRUE (out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out));
        }

        return image;
    }
}
