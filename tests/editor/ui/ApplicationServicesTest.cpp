// The application services beside the store: recent files, mouse-button
// modes, the change handler, translations, interface scale, fonts, the
// colour-scheme file and the key bindings.

#include "editor/GuiTestEnvironment.h"
#include "ui/ApplicationServices.h"
#include "ui/InterfaceFont.h"
#include "RecordingServices.h"

#include <thread>

namespace ApplicationServicesTest_cpp
{

using namespace lirenta::test;

namespace
{
// Services with an open store in a temporary application folder that listen
// to their own changes, as after the GUI launch. One instance at a time:
// reopen() ends the services (writing their store) and starts new ones on
// the same folder, fresh() on an empty store.
struct ServicesFixture : ::testing::Test
{
    ScopedApplicationFolder folder;
    std::unique_ptr<RecordingServices> services;

    void SetUp() override { reopen(); }

    void TearDown() override
    {
        services.reset();
        juce::LocalisedStrings::setCurrentMappings (nullptr);
        juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
    }

    RecordingServices& reopen()
    {
        services.reset();
        services = std::make_unique<RecordingServices>();
        services->openSettings();
        services->takeSettingsSnapshot();
        services->listenForSettingChanges();
        return *services;
    }

    RecordingServices& fresh()
    {
        services.reset();
        folder.getChildFile ("settings.xml").deleteFile();
        return reopen();
    }

    // Lets the change message arrive.
    void deliver() { runMessageLoop (50); }
};

juce::File writeFile (const juce::File& file, const juce::String& text)
{
    file.getParentDirectory().createDirectory();
    EXPECT_TRUE (file.replaceWithText (text));
    return file;
}
}

TEST (ApplicationServicesInstance, OneInstanceIsReachableWhileItLives)
{
    EXPECT_EQ (ApplicationServices::getInstance(), nullptr);
    {
        ApplicationServices services;
        EXPECT_EQ (ApplicationServices::getInstance(), &services);
        EXPECT_EQ (&ApplicationServices::getInstance()->getCommandManager(), &services.getCommandManager());
        // The look-and-feel starts with the built-in scheme and all factors 1.
        auto& lookAndFeel = ApplicationServices::getExtendedLookAndFeel();
        EXPECT_EQ (lookAndFeel.colourScheme, ExtendedColourScheme::getDefault());
        EXPECT_EQ (lookAndFeel.lyricFontScale, 1.0f);
    }
    EXPECT_EQ (ApplicationServices::getInstance(), nullptr);
}

//==============================================================================
TEST_F (ServicesFixture, RecentFilesAreReadFromTheStoreDroppingWhatIsGone)
{
    auto song = writeFile (folder.getChildFile ("a/song.l7p"), "{}");
    auto dir = folder.getChildFile ("a");
    juce::XmlElement list ("FileList");
    for (auto path : { song.getFullPathName(), juce::String(), folder.getChildFile ("gone.l7p").getFullPathName(),
                       juce::String ("song.l7p"), dir.getFullPathName() })
        list.createNewChildElement ("File")->setAttribute ("path", path);
    list.createNewChildElement ("Other")->setAttribute ("path", song.getFullPathName());
    list.createNewChildElement ("File");
    services->setSetting ("recentlyOpenedFiles", &list);
    EXPECT_EQ (reopen().getRecentFiles(), juce::StringArray (song.getFullPathName(), dir.getFullPathName()));
}

TEST_F (ServicesFixture, AddRecentFileMovesOrInsertsAtTheFrontAndKeepsTen)
{
    struct Case { std::vector<const char*> added; std::vector<const char*> expected; };
    const Case cases[] = {
        { { "/a", "/b", "/c" }, { "/c", "/b", "/a" } },
        { { "/a", "/b", "/c", "/a" }, { "/a", "/c", "/b" } },
        { { "/a", "/b", "/a", "/a" }, { "/a", "/b" } },
        { { "/song.l7p", "/Song.l7p" }, { "/Song.l7p", "/song.l7p" } },       // case counts
        { { "/1", "/2", "/3", "/4", "/5", "/6", "/7", "/8", "/9", "/10", "/11" },
          { "/11", "/10", "/9", "/8", "/7", "/6", "/5", "/4", "/3", "/2" } },
        { { "/1", "/2", "/3", "/4", "/5", "/6", "/7", "/8", "/9", "/10", "/1" },
          { "/1", "/10", "/9", "/8", "/7", "/6", "/5", "/4", "/3", "/2" } },
    };

    for (auto& k : cases)
    {
        auto& s = fresh();
        for (auto* path : k.added)
            s.addRecentFile (path);

        juce::StringArray expected;
        for (auto* path : k.expected)
            expected.add (path);
        EXPECT_EQ (s.getRecentFiles(), expected) << k.added.size();
    }
}

TEST_F (ServicesFixture, TheRecentListSurvivesAQuitAndAStart)
{
    auto first = writeFile (folder.getChildFile ("first.l7p"), "{}");
    auto second = writeFile (folder.getChildFile ("with \"quotes\" & <marks>.l7p"), "{}");
    services->addRecentFile (first.getFullPathName());
    services->addRecentFile (second.getFullPathName());
    services->saveRecentFiles();
    EXPECT_EQ (reopen().getRecentFiles(), juce::StringArray (second.getFullPathName(), first.getFullPathName()));
}

//==============================================================================
TEST_F (ServicesFixture, MouseButtonModesReadTheSixKeys)
{
    struct Case { std::map<juce::String, juce::String> stored; MouseButtonModes expected; };
    const Case cases[] = {
        { {}, { 1, 2, 3, 1, 2, 3, 2, 3, 1 } },
        { { { "pianoRollDefaultLeftButton", "create" }, { "pianoRollNoteCreationDoubleClick", "select" } },
          { 1, 2, 3, 2, 2, 3, 2, 1, 1 } },
        // A word that is none of the three keeps the position's starting
        // code; a missing key reads its default word.
        { { { "pianoRollDefaultRightButton", "erase" } }, { 1, 2, 3, 1, 2, 3, 2, 3, 1 } },
        { { { "pianoRollNoteCreationRightButton", "erase" } }, { 1, 2, 3, 1, 2, 3, 2, 3, 3 } },
        { { { "pianoRollDefaultLeftButton", "Delete" } }, { 1, 2, 3, 1, 2, 3, 2, 3, 1 } },
    };

    for (auto& k : cases)
    {
        auto& s = fresh();
        for (auto& [key, value] : k.stored)
            s.setSetting (key, value);
        EXPECT_EQ (s.loadMouseButtonModes(), k.expected) << k.stored.size();
    }
}

TEST_F (ServicesFixture, MouseButtonModesWriteOnlyTheSixKnownCodes)
{
    services->saveMouseButtonModes ({ 7, 7, 7, 3, 1, 9, 2, 0, 3 });
    EXPECT_EQ (services->getSetting ("pianoRollDefaultLeftButton"), "delete");
    EXPECT_EQ (services->getSetting ("pianoRollDefaultDoubleClick"), "select");
    EXPECT_EQ (services->getSetting ("pianoRollDefaultRightButton", "unwritten"), "unwritten");
    EXPECT_EQ (services->getSetting ("pianoRollNoteCreationLeftButton"), "create");
    EXPECT_EQ (services->getSetting ("pianoRollNoteCreationDoubleClick", "unwritten"), "unwritten");
    EXPECT_EQ (services->getSetting ("pianoRollNoteCreationRightButton"), "delete");
    EXPECT_EQ (services->getSettings()->getAllProperties().getAllKeys().joinIntoString (",").contains ("pianoRollFixed"),
               false);

    auto modes = services->loadMouseButtonModes();
    EXPECT_EQ (modes, (MouseButtonModes { 1, 2, 3, 3, 1, 3, 2, 3, 3 }));
}

//==============================================================================
// Each watched key reaches its hook once, in the handler's order; the same
// values again reach nothing.
TEST_F (ServicesFixture, TheChangeHandlerCallsTheHooksOfTheChangedKeys)
{
    services->setSetting ("engineSilencePadding", "0.3");
    services->setSetting ("engineFrameBufferSize", "6");
    services->setSetting ("autosaveInterval", "60");
    services->setSetting ("enableOpenGLGUIRenderer", "1");
    services->setSetting ("globalFontScaling", 1.25);
    services->setSetting ("alwaysOnTop", "1");
    deliver();
    EXPECT_EQ (services->calls, juce::StringArray ("alwaysOnTop", "interface", "openGL", "autosave", "engine"));

    services->calls.clear();
    services->setSetting ("engineSilencePadding", "0.3");
    services->setSetting ("someOtherKey", "x");
    deliver();
    EXPECT_TRUE (services->calls.isEmpty()) << services->calls.joinIntoString (",");

    for (auto* key : { "compactMode", "globalUIScaling", "interfaceLanguage", "globalFontLyricScaling" })
    {
        services->calls.clear();
        services->setSetting (key, "1.1");
        deliver();
        EXPECT_EQ (services->calls, juce::StringArray ("interface")) << key;
    }
}

TEST_F (ServicesFixture, InterfaceLanguageLoadsAndDropsTranslations)
{
    writeFile (folder.getChildFile ("translations/de.txt"),
               "language: German\ncountries: de\n\n\"Save\" = \"Speichern\"\n\"Cancel\" = \"Abbrechen\"\n");
    writeFile (folder.getChildFile ("secret.txt"), "language: Other\n\"Save\" = \"Leaked\"\n");

    services->setSetting ("interfaceLanguage", "de");
    deliver();
    EXPECT_EQ (TRANS ("Save"), "Speichern");

    // A missing file and a name outside the folder keep the translation.
    for (auto* name : { "fr", "../secret" })
    {
        services->setSetting ("interfaceLanguage", name);
        deliver();
        EXPECT_EQ (TRANS ("Save"), "Speichern") << name;
    }

    services->setSetting ("interfaceLanguage", "en-us");
    deliver();
    EXPECT_EQ (TRANS ("Save"), "Save");

    // Any interface key applies all interface settings, the language included.
    services->setSetting ("interfaceLanguage", "de");
    deliver();
    juce::LocalisedStrings::setCurrentMappings (nullptr);
    services->setSetting ("globalFontLyricScaling", 1.1);
    deliver();
    EXPECT_EQ (TRANS ("Cancel"), "Abbrechen");
}

TEST_F (ServicesFixture, WithoutTheLanguageKeyTheTranslationStays)
{
    auto* mappings = new juce::LocalisedStrings ("language: Test\n\"Save\" = \"Sichern\"\n", false);
    juce::LocalisedStrings::setCurrentMappings (mappings);
    services->applyInterfaceSettings();
    EXPECT_EQ (TRANS ("Save"), "Sichern");
}

TEST_F (ServicesFixture, InterfaceScaleFollowsCompactModeAndGlobalScaling)
{
    auto& desktop = juce::Desktop::getInstance();
    struct Case { const char* compact; const char* scaling; float expected; };
    for (auto k : { Case { nullptr, nullptr, 1.0f }, Case { "1", nullptr, 0.9f }, Case { "0", nullptr, 1.0f },
                    Case { "1", "1.25", 1.25f }, Case { nullptr, "0.75", 0.75f },
                    // A scale of 0 or a word would shrink every window to nothing.
                    Case { nullptr, "0", 1.0f }, Case { "1", "big", 0.9f } })
    {
        auto& s = fresh();
        if (k.compact != nullptr)
            s.setSetting ("compactMode", k.compact);
        if (k.scaling != nullptr)
            s.setSetting ("globalUIScaling", k.scaling);
        s.applyInterfaceSettings();
        EXPECT_FLOAT_EQ (desktop.getGlobalScaleFactor(), k.expected)
            << (k.compact ? k.compact : "-") << " " << (k.scaling ? k.scaling : "-");
    }
}

//==============================================================================
namespace
{
juce::File findSystemFontFile (const juce::String& family)
{
    juce::ChildProcess fc;
    if (! fc.start (juce::StringArray { "fc-match", "-f", "%{file}", family }))
        return {};
    auto path = fc.readAllProcessOutput().trim();
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}

// Dark pixels of an image.
int inkOf (const juce::Image& image)
{
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            n += image.getPixelAt (x, y).getBrightness() < 0.5f ? 1 : 0;
    return n;
}

// Dark pixels of a text drawn black on white with the typeface.
int inkOf (const juce::Typeface::Ptr& typeface, const juce::String& text)
{
    juce::Image image (juce::Image::RGB, 200, 60, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::white);
    g.setColour (juce::Colours::black);
    g.setFont (juce::Font (typeface).withHeight (40.0f));
    g.drawText (text, image.getBounds(), juce::Justification::centred);
    return inkOf (image);
}
}

TEST_F (ServicesFixture, ARealFontFileBecomesTheInterfaceTypeface)
{
    auto source = findSystemFontFile ("DejaVu Sans");
    if (! source.existsAsFile())
        GTEST_SKIP() << "no DejaVu Sans on this system";

    ASSERT_TRUE (source.copyFileTo (folder.getChildFile ("Interface.ttf")));
    services->setSetting ("externalFont", "Interface.ttf");
    services->initialiseFonts();

    ASSERT_TRUE (services->isUsingExternalFont());
    ASSERT_NE (services->getUiTypeface(), nullptr);
    EXPECT_EQ (services->getUiTypeface()->getName(), "DejaVu Sans");
    EXPECT_GT (inkOf (services->getUiTypeface(), "la"), 50);

    // It is the typeface of the look-and-feel's default fonts.
    auto& lookAndFeel = ApplicationServices::getExtendedLookAndFeel();
    EXPECT_EQ (lookAndFeel.getTypefaceForFont (lookAndFeel.getInterfaceFont()), services->getUiTypeface());
}

// The font step in two halves: the file is read on any thread without
// making a typeface; the typeface is made on the message thread.
TEST_F (ServicesFixture, TheFontFileIsReadApartFromMakingTheTypeface)
{
    auto source = findSystemFontFile ("DejaVu Sans");
    if (! source.existsAsFile())
        GTEST_SKIP() << "no DejaVu Sans on this system";

    ASSERT_TRUE (source.copyFileTo (folder.getChildFile ("Interface.ttf")));
    services->setSetting ("externalFont", "Interface.ttf");
    services->setSetting ("systemFontName", "Some Family");

    ApplicationServices::FontChoice choice;
    std::thread reader ([&] { choice = services->readFontChoice(); });
    reader.join();

    EXPECT_EQ (choice.externalFontData.getSize(), (size_t) source.getSize());
    EXPECT_EQ (choice.systemFontName, "Some Family");
    EXPECT_EQ (services->getUiTypeface(), nullptr);
    EXPECT_FALSE (services->isUsingExternalFont());

    services->applyFontChoice (choice);
    ASSERT_NE (services->getUiTypeface(), nullptr);
    EXPECT_EQ (services->getUiTypeface()->getName(), "DejaVu Sans");
    EXPECT_TRUE (services->isUsingExternalFont());
}

// The default external font is a CJK collection; JUCE takes its first face,
// which must draw kana and hanzi, not boxes or nothing.
TEST_F (ServicesFixture, TheCjkCollectionDrawsKanaAndHanzi)
{
    juce::File source ("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc");
    if (! source.existsAsFile())
        GTEST_SKIP() << "fonts-noto-cjk is not installed";

    ASSERT_TRUE (source.copyFileTo (folder.getChildFile ("NotoSansCJKjp-Regular.otf")));
    services->initialiseFonts();     // the new store names this file

    ASSERT_TRUE (services->isUsingExternalFont());
    auto typeface = services->getUiTypeface();
    EXPECT_TRUE (typeface->getName().startsWith ("Noto Sans CJK")) << typeface->getName();
    for (auto* text : { "\xe3\x82\x89\xe3\x82\x89", "\xe5\x95\xa6\xe5\x95\xa6" })   // らら, 啦啦
    {
        auto s = juce::String::fromUTF8 (text);
        EXPECT_GT (typeface->getStringWidth (s), 0.0f);
        EXPECT_GT (inkOf (typeface, s), 100) << text;
    }
}

// JUCE's font loading crashes on bytes that are no font: such a file counts
// as missing and the system font of the settings takes over.
TEST_F (ServicesFixture, AFileThatIsNoFontCountsAsMissing)
{
    auto families = juce::Font::findAllTypefaceNames();
    ASSERT_FALSE (families.isEmpty());
    auto family = families.contains ("DejaVu Sans") ? juce::String ("DejaVu Sans") : families[0];

    struct Case { const char* contents; bool fileExists; };
    for (auto k : { Case { "this is not a font", true }, Case { "", true }, Case { nullptr, false } })
    {
        auto& s = fresh();
        s.setSetting ("systemFontName", family.toUpperCase());
        auto fontFile = folder.getChildFile ("NotoSansCJKjp-Regular.otf");
        fontFile.deleteFile();
        if (k.fileExists)
            writeFile (fontFile, k.contents);

        testing::internal::CaptureStderr();
        s.initialiseFonts();
        auto err = testing::internal::GetCapturedStderr();

        EXPECT_FALSE (s.isUsingExternalFont());
        ASSERT_NE (s.getUiTypeface(), nullptr);
        EXPECT_EQ (s.getUiTypeface()->getName(), family);
        EXPECT_GT (inkOf (s.getUiTypeface(), "la"), 50);
        EXPECT_EQ (err.find ("no usable font") != std::string::npos, k.fileExists && *k.contents != 0) << err;
    }
}

namespace
{
// The character drawn black on white at a fixed place, 40 pixels high.
juce::Image glyphPicture (const juce::Font& font, juce::juce_wchar c)
{
    juce::Image image (juce::Image::RGB, 64, 64, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::white);
    g.setColour (juce::Colours::black);
    g.setFont (font.withHeight (40.0f));
    g.drawSingleLineText (juce::String::charToString (c), 8, 46);
    return image;
}

// Pixels whose brightness differs by more than a quarter.
int differingPixels (const juce::Image& a, const juce::Image& b)
{
    int n = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            n += std::abs (a.getPixelAt (x, y).getBrightness() - b.getPixelAt (x, y).getBrightness()) > 0.25f ? 1 : 0;
    return n;
}

}

// Kana and hanzi in the editor's own fonts and in a plain default font (a
// text field's, a table's) are drawn from the chosen family: without a
// usable setting an installed CJK family, so they are real glyphs and not
// the box a face draws for what it lacks (the box of an unassigned code
// point); a family the user names is used as named, even one without kana.
TEST_F (ServicesFixture, TheInterfaceFamilyReachesEveryDefaultFontAndDrawsKanaUnlessTheUserNamedAFaceWithout)
{
    for (auto* family : { "Noto Sans CJK JP", "Noto Sans CJK SC", "DejaVu Sans" })
        if (readInstalledFamily (family, 1u << 28).isEmpty())
            GTEST_SKIP() << family << " is not installed (fonts-noto-cjk, fonts-dejavu-core)";

    struct Case { const char* systemFontName; const char* family; bool drawsCjk; };
    const Case cases[] = {
        { nullptr, "Noto Sans CJK JP", true },       // the new store's font file and family are not here
        { "", "Noto Sans CJK JP", true },
        { "noto sans cjk sc", "Noto Sans CJK SC", true },   // the third face of Debian's collection
        { "DejaVu Sans", "DejaVu Sans", false },
    };
    const juce::juce_wchar unassigned = 0x0378;

    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.systemFontName == nullptr ? "(new store)" : k.systemFontName);
        auto& s = fresh();
        if (k.systemFontName != nullptr)
            s.setSetting ("systemFontName", k.systemFontName);
        s.initialiseFonts();
        s.installLookAndFeel();

        ASSERT_NE (s.getUiTypeface(), nullptr);
        EXPECT_EQ (s.getUiTypeface()->getName(), k.family);
        EXPECT_FALSE (s.isUsingExternalFont());

        auto& look = ApplicationServices::getExtendedLookAndFeel();
        for (const auto& font : { look.getInterfaceFont(), look.getLyricFont(), juce::Font (14.0f) })
        {
            EXPECT_EQ (font.getTypefacePtr(), s.getUiTypeface());

            const auto box = glyphPicture (font, unassigned);
            EXPECT_GT (inkOf (box), 0);
            for (auto c : { (juce::juce_wchar) 0x3042, (juce::juce_wchar) 0x4e2d, (juce::juce_wchar) 0x8bed })   // あ 中 语
            {
                const auto glyph = glyphPicture (font, c);
                EXPECT_GT (inkOf (glyph), 40);
                if (k.drawsCjk)
                    EXPECT_GT (differingPixels (glyph, box), 40) << "U+" << juce::String::toHexString ((int) c);
                else
                    EXPECT_EQ (differingPixels (glyph, box), 0) << "U+" << juce::String::toHexString ((int) c);
            }
        }

        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }
}

//==============================================================================
TEST_F (ServicesFixture, LoadColourSchemeOpensOnlyAFileInTheSchemesFolder)
{
    writeFile (folder.getChildFile ("color-schemes/dark.xml"),
               "<PROPERTIES><VALUE name=\"outline\" val=\"ff0000ff\"/></PROPERTIES>");
    writeFile (folder.getChildFile ("outside.xml"), "<PROPERTIES/>");
    folder.getChildFile ("color-schemes/folder.xml").createDirectory();
    const char cutOff[] = "<PROPERTIES><VALUE name=\"outline\" val=\"\xe7";
    folder.getChildFile ("color-schemes/cut.xml").replaceWithData (cutOff, sizeof (cutOff) - 1);

    for (auto* name : { "missing", "folder", "../outside", "cut" })
    {
        EXPECT_FALSE (services->loadColourScheme (name)) << name;
        EXPECT_EQ (services->getColourSchemeFile(), nullptr);
        EXPECT_EQ (services->getColourSchemeName(), "");
    }

    ASSERT_TRUE (services->loadColourScheme ("dark"));
    ASSERT_NE (services->getColourSchemeFile(), nullptr);
    EXPECT_EQ (services->getColourSchemeName(), "dark");
    EXPECT_EQ (services->getColourSchemeFile()->getValue ("outline"), "ff0000ff");

    // The scheme file's change goes to the scheme handler, not to the
    // settings hooks.
    deliver();
    EXPECT_TRUE (services->calls.isEmpty());
    EXPECT_EQ (ApplicationServices::getExtendedLookAndFeel().colourScheme.getUIColour (ExtendedColourScheme::outline),
               juce::Colour (0xff0000ff));

    // A later failure keeps the open scheme and its colours.
    EXPECT_FALSE (services->loadColourScheme ("missing"));
    EXPECT_EQ (services->getColourSchemeName(), "dark");
    deliver();
    EXPECT_EQ (ApplicationServices::getExtendedLookAndFeel().colourScheme.getUIColour (ExtendedColourScheme::outline),
               juce::Colour (0xff0000ff));
}

namespace
{
// A window on the desktop that counts the look-and-feel changes it is told of.
struct CountingWindow : juce::Component
{
    CountingWindow() { setBounds (10, 10, 50, 50); addToDesktop (0); }
    ~CountingWindow() override { removeFromDesktop(); }
    void lookAndFeelChanged() override { ++changes; }
    int changes = 0;
};
}

// The colours of the open scheme file replace the look-and-feel's scheme and
// the framework colours made from it; every window is told, and every later
// change of the file (the colour-scheme editor's) is applied the same way.
TEST_F (ServicesFixture, TheColourSchemeFileIsAppliedAndFollowed)
{
    writeFile (folder.getChildFile ("color-schemes/Night.xml"),
               "<PROPERTIES><VALUE name=\"outline\" val=\"ff0000ff\"/>"
               "<VALUE name=\"floatingBoxBackground\" val=\"80112233\"/>"
               "<VALUE name=\"NoteBarFill\" val=\"ff123456\"/></PROPERTIES>");
    CountingWindow window;
    auto& lookAndFeel = ApplicationServices::getExtendedLookAndFeel();

    ASSERT_TRUE (services->loadColourScheme ("Night"));
    deliver();

    auto expected = ExtendedColourScheme::getDefault();
    expected.setUIColour (ExtendedColourScheme::outline, juce::Colour (0xff0000ff));
    expected.setUIColour (ExtendedColourScheme::floatingBoxBackground, juce::Colour (0x80112233));
    EXPECT_EQ (lookAndFeel.colourScheme, expected);
    EXPECT_EQ (lookAndFeel.findColour (juce::ComboBox::outlineColourId), juce::Colour (0xff0000ff));
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &lookAndFeel);
    EXPECT_GE (window.changes, 1);

    const auto told = window.changes;
    services->getColourSchemeFile()->setValue ("outline", "ff00ff00");
    deliver();
    EXPECT_EQ (lookAndFeel.findColour (juce::ComboBox::outlineColourId), juce::Colour (0xff00ff00));
    EXPECT_EQ (lookAndFeel.findColour (juce::ResizableWindow::backgroundColourId), juce::Colour (0xff303030));
    EXPECT_GT (window.changes, told);
}

//==============================================================================
// The font scale factors follow the font in use and the two global settings.
TEST_F (ServicesFixture, FontScalesWithTheSystemFont)
{
    // No external font and no "systemFontLyricScaling": the lyric base is 1.2.
    services->getSettings()->removeValue ("systemFontLyricScaling");
    services->initialiseFonts();
    ASSERT_FALSE (services->isUsingExternalFont());
    services->setSetting ("globalFontLyricScaling", 1.1);
    deliver();

    auto& lf = ApplicationServices::getExtendedLookAndFeel();
    EXPECT_EQ (lf.lyricFontScale, 1.32f);
    for (auto factor : { lf.menuBarFontScale, lf.popupMenuFontScale, lf.interfaceFontScale, lf.buttonFontScale,
                         lf.propertyFontScale, lf.alertFontScale })
        EXPECT_EQ (factor, 1.0f);
    EXPECT_EQ (lf.hintFontScale, 0.9f);
}

TEST_F (ServicesFixture, FontScalesWithTheExternalFont)
{
    auto source = findSystemFontFile ("DejaVu Sans");
    if (! source.existsAsFile())
        GTEST_SKIP() << "no DejaVu Sans on this system";
    ASSERT_TRUE (source.copyFileTo (folder.getChildFile ("NotoSansCJKjp-Regular.otf")));
    services->initialiseFonts();
    ASSERT_TRUE (services->isUsingExternalFont());

    // The new store's external font values: 1.3 and 1.4.
    auto& lf = ApplicationServices::getExtendedLookAndFeel();
    services->setSetting ("globalFontScaling", 1.5);
    deliver();
    EXPECT_EQ (lf.interfaceFontScale, (float) (1.3 * 1.5));
    EXPECT_EQ (lf.hintFontScale, (float) (0.9 * 1.3 * 1.5));
    EXPECT_EQ (lf.lyricFontScale, 1.4f);

    // The font's own scaling alone is no interface change: it takes effect
    // with the next one.
    services->setSetting ("externalFontScaling", 2.0);
    deliver();
    EXPECT_EQ (lf.interfaceFontScale, (float) (1.3 * 1.5));
    services->setSetting ("globalFontLyricScaling", 0.5);
    deliver();
    EXPECT_EQ (lf.interfaceFontScale, 3.0f);
    EXPECT_EQ (lf.lyricFontScale, 0.7f);
}

//==============================================================================
namespace
{
struct TwoCommands : juce::ApplicationCommandTarget
{
    ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    void getAllCommands (juce::Array<juce::CommandID>& ids) override { ids.addArray ({ 1, 2 }); }
    void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override
    {
        info.setInfo (id == 1 ? "Save" : "Open", {}, "File", 0);
        info.addDefaultKeypress (id == 1 ? 's' : 'o', juce::ModifierKeys::commandModifier);
    }
    bool perform (const InvocationInfo&) override { return true; }
};
}

// A changed key binding is stored at once (as a difference from the
// defaults) and restored over the defaults at the next start.
TEST_F (ServicesFixture, KeyBindingsAreStoredAndRestored)
{
    TwoCommands target;
    auto& commands = services->getCommandManager();
    commands.registerAllCommandsForTarget (&target);

    const juce::KeyPress ctrlT ('t', juce::ModifierKeys::commandModifier, 0);
    commands.getKeyMappings()->addKeyPress (1, ctrlT);
    deliver();

    auto stored = juce::parseXML (services->getSetting ("keyBindings"));
    ASSERT_NE (stored, nullptr);
    EXPECT_EQ (stored->getNumChildElements(), 1) << stored->toString();

    auto& reopened = reopen();
    TwoCommands target2;
    reopened.getCommandManager().registerAllCommandsForTarget (&target2);
    reopened.restoreKeyBindings();
    auto* mappings = reopened.getCommandManager().getKeyMappings();
    EXPECT_TRUE (mappings->getKeyPressesAssignedToCommand (1).contains (ctrlT));
    EXPECT_TRUE (mappings->getKeyPressesAssignedToCommand (1).contains (juce::KeyPress ('s', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_EQ (mappings->getKeyPressesAssignedToCommand (2).size(), 1);
}

} // namespace ApplicationServicesTest_cpp
