// The preferences window: every key of its four tabs, set through its
// control, stored as text and taken up by what reads it; the language
// change; the defaults shown on a fresh store.

#include "editor/GuiTestEnvironment.h"
#include "ui/ApplicationServices.h"
#include "RecordingServices.h"
#include "ui/BehaviorSettingsComponent.h"
#include "ui/EngineSettingsComponent.h"
#include "ui/GeneralSettingsComponent.h"
#include "ui/ModalShow.h"
#include "ui/PreferenceSettings.h"
#include "ui/PreferencesComponent.h"
#include "ui/StyledKeyMappingEditorComponent.h"

#include <map>
#include "support/testpaths.h"

namespace PreferencesTest_cpp
{

using namespace lirenta::test;

namespace
{
void writeFile (const juce::File& file, const juce::String& text)
{
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (file.replaceWithText (text));
}

// The preferences page in its window, on the services of a temporary
// application folder that apply their own changes, as in the program.
struct PreferencesFixture : ::testing::Test
{
    ScopedApplicationFolder folder;
    std::unique_ptr<RecordingServices> services;
    std::unique_ptr<PreferencesComponent> page;
    std::unique_ptr<juce::DialogWindow> window;

    void SetUp() override
    {
        writeFile (folder.getChildFile ("translations/testish.txt"),
                   "language: Testish\ncountries: xx\n\n"
                   "\"General\" = \"Allgemeines\"\n\"Behaviors\" = \"Verhalten\"\n"
                   "\"Key Bindings\" = \"Tasten\"\n\"Synthesis Engine\" = \"Synthese\"\n"
                   "\"Reset to defaults\" = \"Zuruecksetzen\"\n");
        writeFile (folder.getChildFile ("translations/nameless.txt"), "\"General\" = \"Nothing\"\n");
        ASSERT_TRUE (folder.getChildFile ("color-schemes").createDirectory());
        ASSERT_TRUE (juce::File (LIRENTA_SOURCE_DIR).getChildFile ("editor/color-schemes/default.xml")
                         .copyFileTo (folder.getChildFile ("color-schemes/default.xml")));
        ASSERT_TRUE (juce::File (LIRENTA_TEST_DATA_DIR).getChildFile ("color-schemes/Daylight.xml")
                         .copyFileTo (folder.getChildFile ("color-schemes/Daylight.xml")));
        start();
    }

    void TearDown() override
    {
        stop();
        juce::LocalisedStrings::setCurrentMappings (nullptr);
        juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
    }

    void start (const std::map<juce::String, juce::String>& stored = {})
    {
        services = std::make_unique<RecordingServices>();
        services->openSettings();
        for (auto& [key, value] : stored)
            services->setSetting (key, value);
        services->loadColourScheme (services->getSetting ("colorScheme", "default"));
        services->takeSettingsSnapshot();
        services->listenForSettingChanges();
        deliver();
        services->calls.clear();

        page = std::make_unique<PreferencesComponent>();
        window = createPreferencesWindow (*page);
        window->setVisible (true);
        page->sendLookAndFeelChange();
    }

    void stop()
    {
        window.reset();
        page.reset();
        services.reset();
    }

    // A fresh program on an empty store with these keys stored.
    void restart (const std::map<juce::String, juce::String>& stored)
    {
        stop();
        folder.getChildFile ("settings.xml").deleteFile();
        start (stored);
    }

    void deliver() { runMessageLoop (60); }

    template <typename Tab>
    Tab& tab (int index)
    {
        auto* content = page->getTabs().getTabContentComponent (index);
        if (auto* viewport = dynamic_cast<juce::Viewport*> (content))
            content = viewport->getViewedComponent();
        auto* t = dynamic_cast<Tab*> (content);
        EXPECT_NE (t, nullptr);
        return *t;
    }

    GeneralSettingsComponent& general() { return tab<GeneralSettingsComponent> (0); }
    BehaviorSettingsComponent& behaviors() { return tab<BehaviorSettingsComponent> (1); }
    EngineSettingsComponent& engine() { return tab<EngineSettingsComponent> (3); }

    juce::String stored (const juce::String& key) { return services->getSetting (key, "(absent)"); }

    // What the change handler called after the last change, then forgotten.
    juce::String hooks()
    {
        deliver();
        auto calls = services->calls.joinIntoString (",");
        services->calls.clear();
        return calls;
    }

    juce::StringArray tabNames()
    {
        return page->getTabs().getTabNames();
    }
};

void selectItem (juce::ComboBox& box, const juce::String& text)
{
    for (int i = 0; i < box.getNumItems(); ++i)
        if (box.getItemText (i) == text)
        {
            box.setSelectedItemIndex (i, juce::sendNotificationSync);
            return;
        }
    ADD_FAILURE() << "no item " << text;
}

juce::String doubleText (double value) { return juce::var (value).toString(); }
}

//==============================================================================
TEST_F (PreferencesFixture, FourTabsWithTheKeyMappingEditorThird)
{
    EXPECT_EQ (tabNames(), juce::StringArray ("General", "Behaviors", "Key Bindings", "Synthesis Engine"));
    EXPECT_NE (dynamic_cast<juce::StyledKeyMappingEditorComponent*> (page->getTabs().getTabContentComponent (2)), nullptr);
    EXPECT_EQ (page->getKeyBindingsBuildCount(), 1);
    EXPECT_EQ (window->getName(), "Preferences");
    EXPECT_EQ (page->getWidth(), 600);
    EXPECT_EQ (page->getHeight(), 400);

    auto* viewport = dynamic_cast<juce::Viewport*> (page->getTabs().getTabContentComponent (1));
    ASSERT_NE (viewport, nullptr);
    EXPECT_EQ (viewport->getViewedComponent()->getHeight(), 540);
    EXPECT_TRUE (viewport->isVerticalScrollBarShown());
    EXPECT_FALSE (viewport->isHorizontalScrollBarShown());
}

// The General tab: each control writes its key, and the application applies
// it (the hooks stand for the program's own consumers).
TEST_F (PreferencesFixture, GeneralTabKeys)
{
    auto& g = general();

    // Colour scheme: loaded at once, then stored.
    EXPECT_EQ (g.getSchemeBox().getText(), "default");
    selectItem (g.getSchemeBox(), "Daylight");
    EXPECT_EQ (services->getColourSchemeName(), "Daylight");
    EXPECT_EQ (stored ("colorScheme"), "Daylight");
    EXPECT_EQ (hooks(), "");

    // Font scalings write on every change and re-apply the interface.
    g.getFontSlider().setValue (1.1, juce::sendNotificationSync);
    EXPECT_EQ (stored ("globalFontScaling"), doubleText (1.1));
    EXPECT_EQ (hooks(), "interface");
    g.getLyricFontSlider().setValue (0.8, juce::sendNotificationSync);
    EXPECT_EQ (stored ("globalFontLyricScaling"), doubleText (0.8));
    EXPECT_EQ (hooks(), "interface");

    // The refresh rate is read by the main component's timer at its next
    // tick; nothing here applies it.
    g.getRefreshRateSlider().setValue (50.0, juce::sendNotificationSync);
    EXPECT_EQ (stored ("playheadRefreshRate"), doubleText (50.0));
    EXPECT_EQ (hooks(), "");

    // The interface scale is written only when a drag ends, then applied.
    {
        juce::Slider::ScopedDragNotification drag (g.getUIScaleSlider());
        g.getUIScaleSlider().setValue (1.2, juce::sendNotificationSync);
        g.getUIScaleSlider().setValue (1.5, juce::sendNotificationSync);
        EXPECT_EQ (stored ("globalUIScaling"), "(absent)");
        EXPECT_EQ (hooks(), "");
    }
    EXPECT_EQ (stored ("globalUIScaling"), doubleText (1.5));
    EXPECT_EQ (hooks(), "interface");
    EXPECT_FLOAT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), 1.5f);
    juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);

    g.getOpenGLToggle().triggerClick();
    deliver();
    EXPECT_EQ (stored ("enableOpenGLGUIRenderer"), "1");
    EXPECT_EQ (hooks(), "openGL");
    g.getOpenGLToggle().triggerClick();
    deliver();
    EXPECT_EQ (stored ("enableOpenGLGUIRenderer"), "0");
    EXPECT_EQ (hooks(), "openGL");

    // The always-on-top toggle exists, hidden.
    EXPECT_FALSE (g.getAlwaysOnTopToggle().isVisible());
    g.getAlwaysOnTopToggle().triggerClick();
    deliver();
    EXPECT_EQ (stored ("alwaysOnTop"), "1");
    EXPECT_EQ (hooks(), "alwaysOnTop");
}

// Choosing a language stores its file's stem, the application loads the
// translation, and the open page speaks it: tab names at once, the Key
// Bindings tab built anew, once.
TEST_F (PreferencesFixture, LanguageChangeTranslatesTheTabsAndRebuildsKeyBindingsOnce)
{
    auto& g = general();
    // A file without a language name has no item, but keeps its stem's place.
    EXPECT_EQ (g.getLanguageStems(), juce::StringArray ("en-us", "nameless", "testish"));
    EXPECT_EQ (g.getLanguageBox().getNumItems(), 2);
    EXPECT_EQ (g.getLanguageBox().getText(), "English");

    selectItem (g.getLanguageBox(), "Testish");
    EXPECT_EQ (stored ("interfaceLanguage"), "testish");
    EXPECT_EQ (hooks(), "interface");
    EXPECT_EQ (TRANS ("General"), "Allgemeines");
    EXPECT_EQ (tabNames(), juce::StringArray ("Allgemeines", "Verhalten", "Tasten", "Synthese"));
    EXPECT_EQ (page->getKeyBindingsBuildCount(), 2);
    auto* keys = dynamic_cast<juce::StyledKeyMappingEditorComponent*> (page->getTabs().getTabContentComponent (2));
    ASSERT_NE (keys, nullptr);
    EXPECT_EQ (keys->getResetButton().getButtonText(), "Zuruecksetzen");

    // Another look-and-feel change with the same language rebuilds nothing.
    page->sendLookAndFeelChange();
    EXPECT_EQ (page->getKeyBindingsBuildCount(), 2);

    // A page built now shows the loaded language as chosen.
    GeneralSettingsComponent another;
    EXPECT_EQ (another.getLanguageBox().getText(), "Testish");

    selectItem (g.getLanguageBox(), "English");
    EXPECT_EQ (stored ("interfaceLanguage"), "en-us");
    EXPECT_EQ (hooks(), "interface");
    EXPECT_EQ (juce::LocalisedStrings::getCurrentMappings(), nullptr);
    EXPECT_EQ (tabNames(), juce::StringArray ("General", "Behaviors", "Key Bindings", "Synthesis Engine"));
    EXPECT_EQ (page->getKeyBindingsBuildCount(), 3);
}

TEST_F (PreferencesFixture, BehaviorsTabKeys)
{
    auto& b = behaviors();

    // Wheel modifiers and their reversal toggles: read by the piano roll at
    // each wheel event.
    const char* modifierKeys[] = { "horizontalNavigationModifier", "horizontalZoomingModifier",
                                   "verticalNavigationModifier" };
    const char* reversalKeys[] = { "horizontalNavigationReversal", "horizontalZoomingReversal",
                                   "verticalNavigationReversal" };
    for (int i = 0; i < 3; ++i)
    {
        // Each item in turn, starting after the one shown (choosing the item
        // already shown is no change).
        const char* values[] = { "Shift", "Command", "" };
        const int shown = b.getModifierBox (i).getSelectedId();
        for (int k = 1; k <= 3; ++k)
        {
            const int id = (shown - 1 + k) % 3 + 1;
            b.getModifierBox (i).setSelectedId (id, juce::sendNotificationSync);
            EXPECT_EQ (stored (modifierKeys[i]), values[id - 1]) << modifierKeys[i] << " " << id;
        }
        b.getReversalToggle (i).triggerClick();
        deliver();
        EXPECT_EQ (stored (reversalKeys[i]), "1") << reversalKeys[i];
    }
    EXPECT_EQ (hooks(), "");

    // One mouse-button choice rewrites all six keys; the modes read back.
    b.getMouseButtonBox (1).setSelectedId (MouseAction::select, juce::sendNotificationSync);
    EXPECT_EQ (stored ("pianoRollDefaultLeftButton"), "select");
    EXPECT_EQ (stored ("pianoRollDefaultDoubleClick"), "select");
    EXPECT_EQ (stored ("pianoRollDefaultRightButton"), "delete");
    EXPECT_EQ (stored ("pianoRollNoteCreationLeftButton"), "create");
    EXPECT_EQ (stored ("pianoRollNoteCreationDoubleClick"), "delete");
    EXPECT_EQ (stored ("pianoRollNoteCreationRightButton"), "select");
    b.getMouseButtonBox (5).setSelectedId (MouseAction::remove, juce::sendNotificationSync);
    EXPECT_EQ (services->loadMouseButtonModes(), (MouseButtonModes { 1, 2, 3, 1, 1, 3, 2, 3, 3 }));

    // Autosave: the interval restarts the autosave countdown.
    struct Interval { int id; const char* value; };
    for (auto c : { Interval { 3, "300" }, Interval { 4, "600" }, Interval { 2, "60" }, Interval { 1, "0" } })
    {
        b.getAutosaveBox().setSelectedId (c.id, juce::sendNotificationSync);
        EXPECT_EQ (stored ("autosaveInterval"), c.value);
        EXPECT_EQ (hooks(), "autosave");
    }

    // Renaming: the autosave reads the same default as the box shows.
    EXPECT_TRUE (b.getAutosaveRenameToggle().getToggleState());
    EXPECT_TRUE (PreferenceSettings::renamesAutosavedFiles (services.get()));
    b.getAutosaveRenameToggle().triggerClick();
    deliver();
    EXPECT_EQ (stored ("autosaveRename"), "0");
    EXPECT_FALSE (PreferenceSettings::renamesAutosavedFiles (services.get()));

    b.getPreviewVolumeSlider().setValue (1.5, juce::sendNotificationSync);
    EXPECT_EQ (stored ("previewVolume"), doubleText (1.5));

    struct Toggle { juce::ToggleButton& toggle; const char* key; const char* after; };
    for (auto t : { Toggle { b.getDetachNotePropertiesToggle(), "detachNoteProperties", "1" },
                    Toggle { b.getNotePropertyFollowMouseToggle(), "notePropertyFollowMouse", "1" },
                    Toggle { b.getAutoPageTurnToggle(), "autoPlaybackPageTurn", "0" } })
    {
        t.toggle.triggerClick();
        deliver();
        EXPECT_EQ (stored (t.key), t.after) << t.key;
    }
    EXPECT_EQ (hooks(), "");
}

TEST_F (PreferencesFixture, EngineTabKeys)
{
    auto& e = engine();
    const double values[] = { 7.5, 0.35, 64.0, 3.0 };

    for (int i = 0; i < 4; ++i)
    {
        e.getSlider (i).setValue (values[i], juce::sendNotificationSync);
        EXPECT_EQ (stored (PreferenceSettings::engineSettingRanges[i].key), doubleText (values[i]));
        EXPECT_EQ (hooks(), "engine") << i;
    }

    const PreferenceSettings::EngineSettings expected { 7.5, 0.35, 64, 3 };
    EXPECT_TRUE (PreferenceSettings::readEngineSettings (services.get()) == expected);

    EXPECT_EQ (e.getLabel (0).getText(), "Frame buffer size:");
    EXPECT_EQ (e.getSlider (1).getTextValueSuffix(), " sec");
    EXPECT_EQ (e.getSlider (2).getSliderStyle(), juce::Slider::IncDecButtons);
    // The frame buffer row lies above the group, the other rows inside it.
    EXPECT_LT (e.getSlider (0).getBottom(), e.getGroup().getY());
    for (int i = 1; i < 4; ++i)
        EXPECT_TRUE (e.getGroup().getBounds().contains (e.getSlider (i).getBounds())) << i;
}

//==============================================================================
// What a fresh store shows, and stored values the controls cannot show.
TEST_F (PreferencesFixture, DefaultsAndStoredValuesOutsideTheChoices)
{
    restart ({});
    auto& b = behaviors();
    EXPECT_TRUE (b.getAutosaveRenameToggle().getToggleState());
    EXPECT_TRUE (b.getAutoPageTurnToggle().getToggleState());
    EXPECT_FALSE (b.getDetachNotePropertiesToggle().getToggleState());
    EXPECT_FALSE (b.getNotePropertyFollowMouseToggle().getToggleState());
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE (b.getReversalToggle (i).getToggleState());
    EXPECT_EQ (b.getModifierBox (0).getSelectedId(), 1);
    EXPECT_EQ (b.getModifierBox (1).getSelectedId(), 2);
    EXPECT_EQ (b.getModifierBox (2).getSelectedId(), 3);
    EXPECT_EQ (b.getAutosaveBox().getSelectedId(), 1);
    EXPECT_DOUBLE_EQ (b.getPreviewVolumeSlider().getValue(), 0.8);
    EXPECT_TRUE (PreferenceSettings::renamesAutosavedFiles (services.get()));
    EXPECT_EQ (general().getRefreshRateSlider().getValue(), 40.0);
    EXPECT_TRUE (PreferenceSettings::readEngineSettings (services.get()) == PreferenceSettings::EngineSettings());

    restart ({ { "autosaveInterval", "45" }, { "horizontalZoomingModifier", "Alt" },
               { "verticalNavigationReversal", "1" }, { "enginePrerenderedBlocks", "300" },
               { "engineSilencePadding", "-2" }, { "engineRealtimeNoteBufferSize", "4294967297" },
               { "autosaveRename", "true" } });
    auto& b2 = behaviors();
    EXPECT_EQ (b2.getAutosaveBox().getSelectedId(), 0);
    EXPECT_EQ (b2.getModifierBox (1).getSelectedId(), 3);
    EXPECT_EQ (stored ("horizontalZoomingModifier"), "Alt");     // not rewritten
    EXPECT_TRUE (b2.getReversalToggle (2).getToggleState());
    EXPECT_FALSE (b2.getAutosaveRenameToggle().getToggleState());  // only "1" is on
    EXPECT_FALSE (PreferenceSettings::renamesAutosavedFiles (services.get()));
    EXPECT_EQ (engine().getSlider (2).getValue(), 128.0);
    EXPECT_EQ (engine().getSlider (1).getValue(), 0.0);
    EXPECT_EQ (engine().getSlider (3).getValue(), 10.0);
    const PreferenceSettings::EngineSettings held { 5.0, 0.0, 128, 10 };
    EXPECT_TRUE (PreferenceSettings::readEngineSettings (services.get()) == held);

    b2.getAutosaveBox().setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (stored ("autosaveInterval"), "300");

    // A mouse-button key holding none of the three words is rewritten with
    // its fallback's word when any of the six choices changes.
    restart ({ { "pianoRollNoteCreationRightButton", "erase" } });
    EXPECT_EQ (behaviors().getMouseButtonBox (5).getSelectedId(), MouseAction::remove);
    behaviors().getMouseButtonBox (0).setSelectedId (MouseAction::create, juce::sendNotificationSync);
    EXPECT_EQ (stored ("pianoRollNoteCreationRightButton"), "delete");
    EXPECT_EQ (stored ("pianoRollDefaultLeftButton"), "create");
}

// A scheme whose file has gone since the list was made loads nothing but
// is stored; without any scheme file "Edit..." is disabled.
TEST_F (PreferencesFixture, SchemeChoiceWhenFilesGoMissing)
{
    auto& g = general();
    EXPECT_EQ (g.getSchemeNames(), juce::StringArray ("Daylight", "default"));
    EXPECT_TRUE (g.getEditSchemeButton().isEnabled());
    folder.getChildFile ("color-schemes/Daylight.xml").deleteFile();
    selectItem (g.getSchemeBox(), "Daylight");
    EXPECT_EQ (services->getColourSchemeName(), "default");
    EXPECT_EQ (stored ("colorScheme"), "Daylight");

    folder.getChildFile ("color-schemes").deleteRecursively();
    folder.getChildFile ("translations").deleteRecursively();
    GeneralSettingsComponent bare;
    EXPECT_FALSE (bare.getEditSchemeButton().isEnabled());
    EXPECT_EQ (bare.getSchemeBox().getNumItems(), 0);
    EXPECT_EQ (bare.getLanguageBox().getNumItems(), 1);
    EXPECT_EQ (bare.getLanguageBox().getText(), "English");
}

// The four tabs on the X server, each drawn (saved for a person to look at
// with LIRENTA_SCREENSHOT_DIR).
TEST_F (PreferencesFixture, EachTabIsDrawnInTheWindow)
{
    const char* names[] = { "preferences-general", "preferences-behaviors", "preferences-key-bindings",
                            "preferences-engine" };
    window->toFront (false);

    for (int i = 0; i < 4; ++i)
    {
        page->getTabs().setCurrentTabIndex (i);
        runMessageLoop (300);
        const auto image = grabScreen (*window);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), window->getWidth());
        saveScreenshot (*window, names[i]);
    }
}

// The colour-scheme editor writes the chosen colour into the scheme file in
// its hexadecimal form ("0" for transparent black), and the interface takes
// it up: the window's background shows the new colour on the screen.
TEST_F (PreferencesFixture, ColourSchemeEditorWritesTheFileAndTheNewColourShows)
{
    auto& g = general();
    const juce::Colour green (0xff15e879);
    int shows = 0;

    ModalShow::ScopedHandler answer ([&] (ModalShow::Request& r)
    {
        EXPECT_EQ (r.alert->getName(), "Edit Color Scheme");
        ++shows;
        auto* ids = r.alert->getComboBoxComponent ("cboxCSProperty");
        juce::ColourSelector* selector = nullptr;
        for (auto* child : r.alert->getChildren())
            if (auto* s = dynamic_cast<juce::ColourSelector*> (child))
                selector = s;
        EXPECT_NE (ids, nullptr);
        EXPECT_NE (selector, nullptr);
        if (ids == nullptr || selector == nullptr)
            return 0;

        struct Edit { const char* key; juce::Colour colour; };
        for (auto e : { Edit { "windowBackground", green }, Edit { "menuBackground", juce::Colour() } })
        {
            selectItem (*ids, e.key);
            runMessageLoop (30);
            // As a drag in the selector does: its sliders settle, then it
            // tells its listeners.
            selector->setCurrentColour (e.colour, juce::sendNotificationAsync);
            runMessageLoop (50);
        }
        return ModalShow::getButtonResult (*r.alert, "OK");
    });

    g.getEditSchemeButton().triggerClick();
    runMessageLoopUntil ([&] { return shows == 1; }, 60000);
    deliver();
    EXPECT_EQ (shows, 1);

    auto* file = services->getColourSchemeFile();
    ASSERT_NE (file, nullptr);
    EXPECT_TRUE (file->saveIfNeeded());
    const auto xml = juce::XmlDocument::parse (folder.getChildFile ("color-schemes/default.xml"));
    ASSERT_NE (xml, nullptr);
    juce::StringArray values;
    for (auto* v : xml->getChildWithTagNameIterator ("VALUE"))
        if (v->getStringAttribute ("name") == "windowBackground" || v->getStringAttribute ("name") == "menuBackground")
            values.add (v->getStringAttribute ("name") + "=" + v->getStringAttribute ("val"));
    EXPECT_EQ (values, juce::StringArray ("windowBackground=ff15e879", "menuBackground=0"));

    // The followed file is applied: the window paints its background green.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return page->getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId) == green; }, 60000));
    page->repaint();
    window->toFront (false);
    runMessageLoop (300);
    const auto image = grabScreen (*window);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getPixelAt (image.getWidth() - 3, image.getHeight() - 3).getARGB(), green.getARGB());
    saveScreenshot (*window, "colour-scheme-edited");
}

} // namespace PreferencesTest_cpp
