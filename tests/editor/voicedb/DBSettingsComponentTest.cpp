// The voice database settings window: the description of a fixture voice,
// no voices installed, Reset, slider drags, the unavailable-name rule, and a
// voice picked in the window reaching the current track as one undo step
// through the listener (as the main component does it); the window with the
// demo voices on a virtual X server.
#include "VoiceDbTestSupport.h"

#include "model/EditHistory.h"
#include "model/EditingRecord.h"
#include "model/Project.h"
#include "model/Track.h"
#include "voicedb/DBSettingsComponent.h"

#include <cmath>

namespace DBSettingsComponentTest_cpp
{

using namespace voicedbtest;
using lirenta::test::runMessageLoop;

namespace
{
    // Three sub-libraries cover the cases the description must tell apart: Soft is the default,
    // High maps to 60-84, and Whisper has a 0-0 range, which the expected text shows as no
    // mapping. The Defaults element gives the lyric and tension the panel must show.
    constexpr const char* fixtureDescriptor =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<Database name=\"Fixture Voice\" language=\"english\" phoneset=\"arpabet\" version=\"001\">\n"
        "  <SubLibrary><VALUE name=\"name\" val=\"Soft\"/><VALUE name=\"isDefault\" val=\"1\"/></SubLibrary>\n"
        "  <SubLibrary><VALUE name=\"name\" val=\"High\"/><VALUE name=\"pitchRangeLow\" val=\"60\"/>"
        "<VALUE name=\"pitchRangeHigh\" val=\"84\"/></SubLibrary>\n"
        "  <SubLibrary><VALUE name=\"name\" val=\"Whisper\"/><VALUE name=\"pitchRangeLow\" val=\"0\"/>"
        "<VALUE name=\"pitchRangeHigh\" val=\"0\"/></SubLibrary>\n"
        "  <Defaults><VALUE name=\"lyric\" val=\"na\"/><VALUE name=\"tension\" val=\"0.5\"/></Defaults>\n"
        "</Database>\n";

    // What the listener heard, in order: "voice" or "defaults 0/1".
    struct Heard : DBSettingsComponent::Listener
    {
        void voiceChanged() override { calls.add ("voice"); }
        void defaultsChanged (bool commit) override { calls.add (commit ? "defaults 1" : "defaults 0"); }
        juce::StringArray calls;
    };

    // Voices sit in the VoiceDatabaseList singleton, so each test starts and ends with it empty
    // and no test sees another's voices.
    class DBSettingsTest : public LookedAppFolderTest
    {
    protected:
        void SetUp() override
        {
            // The base class must set up the app folder before the list is touched, and TearDown
            // clears the list before the base class removes that folder.
            LookedAppFolderTest::SetUp();
            VoiceDatabaseList::getInstance().clear();
        }

        void TearDown() override
        {
            VoiceDatabaseList::getInstance().clear();
            LookedAppFolderTest::TearDown();
        }

        // Installs the fixture voice and a second one.
        void installFixtures()
        {
            // Two descriptors are written under the app folder's database directory and scanned
            // together. The second has no sub-libraries and no defaults. Because the helper
            // returns void, its ASSERT_EQ stops only the helper, not the calling test.
            const auto database = appFolder.getChildFile ("database");
            writeFile (database.getChildFile ("fixture/settings.xml"), fixtureDescriptor);
            writeFile (database.getChildFile ("other/settings.xml"),
                       "<Database name=\"Other Voice\" language=\"japanese\" phoneset=\"romaji\" version=\"1\"/>");
            VoiceDatabaseList::getInstance().scanFolder (database);
            ASSERT_EQ (VoiceDatabaseList::getInstance().size(), 2);
        }

        static juce::String lyricShown (DatabasePropertyPanel& panel) { return panel.getLyricComponent().getText(); }
        // findSlider's result is dereferenced without a check, so the name passed must be one of
        // the panel's slider names.
        static double shown (DatabasePropertyPanel& panel, const char* slider)
        {
            return panel.findSlider (slider)->getValue();
        }
    };
}

TEST_F (DBSettingsTest, DescribesTheSelectedVoiceWithItsSubLibraries)
{
    installFixtures();
    DBSettingsComponent settings;
    EXPECT_EQ (settings.getVoiceChoice().getNumItems(), 2);
    EXPECT_TRUE (settings.selectVoiceByName ("Fixture Voice"));
    // The descriptor's lowercase language and phone set come out capitalised and upper-cased.
    // Sub-libraries are joined with ", ", and a 0-0 pitch range adds no "mapped to".
    const juce::String described ("Language: English\r\nPhonetic symbol set: ARPABET\r\n"
                                  "Sub-libraries: Soft (default), High (mapped to 60-84), Whisper");
    EXPECT_EQ (DBSettingsComponent::describe (settings.getSelectedVoice()), described);
    // describe() separates lines with CRLF, but the field stores plain LF, so the expected text is
    // converted before comparing.
    EXPECT_EQ (settings.getDescription().getText(), described.replace ("\r\n", "\n"));   // as the field keeps lines
    EXPECT_TRUE (settings.getDefaultsPanel().isEnabled());
    EXPECT_EQ (lyricShown (settings.getDefaultsPanel()), "na");
    EXPECT_DOUBLE_EQ (shown (settings.getDefaultsPanel(), "sliderTension"), 0.5);

    EXPECT_TRUE (settings.selectVoiceByName ("Other Voice"));
    // A voice with no SubLibrary elements is described as "(none)".
    EXPECT_TRUE (settings.getDescription().getText().endsWith ("Sub-libraries: (none)"));
}

TEST_F (DBSettingsTest, WithNoVoicesTheChoiceIsEmptyAndThePanelDisabled)
{
    DBSettingsComponent settings;
    EXPECT_EQ (settings.getVoiceChoice().getNumItems(), 0);
    EXPECT_EQ (settings.getDescription().getText(), "");
    EXPECT_FALSE (settings.getDefaultsPanel().isEnabled());
    EXPECT_EQ (settings.getSelectedVoice().name, "");

    // Reset and edits without a voice reach nobody.
    Heard heard;
    settings.setListener (&heard);
    settings.getResetButton().triggerClick();
    // The message loop is run so that anything Reset posts asynchronously would reach the listener
    // before the check.
    runMessageLoop (20);
    EXPECT_TRUE (heard.calls.isEmpty());
}

TEST_F (DBSettingsTest, ResetShowsTheBuiltInValuesAndCommits)
{
    installFixtures();
    DBSettingsComponent settings;
    Heard heard;
    settings.setListener (&heard);
    settings.selectVoiceByName ("Fixture Voice");
    settings.getResetButton().triggerClick();
    runMessageLoop (20);

    auto& panel = settings.getDefaultsPanel();
    // Reset makes exactly one committed call, with no uncommitted call before it.
    EXPECT_EQ (heard.calls, juce::StringArray ("defaults 1"));
    EXPECT_EQ (lyricShown (panel), "la");

    const struct
    {
        const char* slider;
        double value;
    } builtIn[] = {
        { "sliderTension", 0.0 }, { "sliderBreathiness", 0.0 }, { "sliderGender", 0.0 },
        { "sliderTF0Left", 0.07 }, { "sliderTF0Right", 0.07 }, { "sliderDF0Left", 0.0 }, { "sliderDF0Right", 0.0 },
        { "sliderTF0VbrStart", 0.25 }, { "sliderTF0VbrLeft", 0.15 }, { "sliderTF0VbrRight", 0.15 },
        { "sliderDF0Vbr", 0.025 }, { "sliderFF0Vbr", 5.5 }, { "sliderDF0Jitter", 1.0 },
    };

    // These are the built-in values the panel shows after Reset. They are not the fixture's own
    // defaults (tension 0.5, lyric "na").
    for (const auto& b : builtIn)
        EXPECT_NEAR (shown (panel, b.slider), b.value, 1e-6) << b.slider;

    // What the voice holds is all unset again.
    const auto defaults = settings.getSelectedVoice().defaults;
    // Reset shows the built-in values but stores a default-constructed DBDefaults, with every
    // value unset, rather than writing those values into the voice.
    EXPECT_TRUE (defaults.isSameAs (DBDefaults()));
}

TEST_F (DBSettingsTest, ADragReportsWithoutCommitThenTheCommittedValueAndKeepsUntouchedValuesUnset)
{
    installFixtures();
    DBSettingsComponent settings;
    Heard heard;
    settings.setListener (&heard);
    settings.selectVoiceByName ("Other Voice");
    // The component and the slider are given real sizes so that mouse x positions map to slider
    // values. Moving from x 100 to 160 on a 200-pixel track raises gender above zero.
    settings.setSize (360, 400);

    auto& slider = settings.getDefaultsPanel().findSlider ("sliderGender")->getSlider();
    slider.setSize (200, 24);
    const auto mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    auto event = [&] (float x, bool dragged)
    {
        const auto now = juce::Time::getCurrentTime();
        // The mouse-down position {100, 12} is the same in every event, at mid-height of the
        // 24-pixel slider, so only x changes during the drag.
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { x, 12.0f }, mods, 0, 0, 0, 0, 0,
                                 &slider, &slider, now, { 100.0f, 12.0f }, now, 1, dragged);
    };
    slider.mouseDown (event (100.0f, false));
    slider.mouseDrag (event (130.0f, true));
    slider.mouseDrag (event (160.0f, true));
    slider.mouseUp (event (160.0f, true));

    // A drag may report several uncommitted changes, one for each move. So the last call must be
    // the commit, and the calls before it, once duplicates are collapsed, must all be "defaults
    // 0".
    ASSERT_GE (heard.calls.size(), 2);
    EXPECT_EQ (heard.calls[heard.calls.size() - 1], "defaults 1");
    heard.calls.removeRange (heard.calls.size() - 1, 1);
    heard.calls.removeDuplicates (false);
    EXPECT_EQ (heard.calls, juce::StringArray ("defaults 0"));

    const auto defaults = settings.getSelectedVoice().defaults;
    EXPECT_GT (defaults.gender, 0.0f);
    // Values the drag did not touch stay unset: NaN for floats and an empty string for the lyric.
    EXPECT_TRUE (std::isnan (defaults.tension));
    EXPECT_TRUE (std::isnan (defaults.fF0Vbr));
    EXPECT_TRUE (defaults.lyric.isEmpty());

    // A typed lyric commits at once.
    heard.calls.clear();
    settings.getDefaultsPanel().getLyricComponent().setText ("lu");
    // setText alone does not notify the panel. textWasEdited is what sends the lyric on, and it
    // commits straight away without an uncommitted step.
    settings.getDefaultsPanel().getLyricComponent().textWasEdited();
    EXPECT_EQ (heard.calls, juce::StringArray ("defaults 1"));
    EXPECT_EQ (settings.getSelectedVoice().defaults.lyric, "lu");
}

TEST_F (DBSettingsTest, ANameNotInstalledBlanksTheChoiceOnceAndPickingItIsNoVoiceChange)
{
    installFixtures();
    DBSettingsComponent settings;
    Heard heard;
    settings.setListener (&heard);

    EXPECT_TRUE (settings.selectVoiceByName ("Fixture Voice"));
    // The first request for a voice that is not installed returns false, clears the selection to
    // id 0 and disables the panel.
    EXPECT_FALSE (settings.selectVoiceByName ("Gone Voice"));
    EXPECT_EQ (settings.getVoiceChoice().getSelectedId(), 0);
    EXPECT_FALSE (settings.getDefaultsPanel().isEnabled());

    // Asked again: true at once, the choice unchanged.
    EXPECT_TRUE (settings.selectVoiceByName ("Gone Voice"));
    EXPECT_EQ (settings.getVoiceChoice().getSelectedId(), 0);
    EXPECT_TRUE (heard.calls.isEmpty());

    // A track without a voice before anything failed: no voice, not the one
    // shown before.
    DBSettingsComponent fresh;
    EXPECT_TRUE (fresh.selectVoiceByName ("Other Voice"));
    EXPECT_FALSE (fresh.selectVoiceByName (""));
    EXPECT_EQ (fresh.getSelectedVoice().name, "");

    // Once the voice is installed and the list refreshed, it is selected;
    // choosing it then is not reported as a change.
    writeFile (appFolder.getChildFile ("database/gone/settings.xml"),
               "<Database name=\"Gone Voice\" language=\"mandarin\" phoneset=\"xsampa\" version=\"1\"/>");
    VoiceDatabaseList::getInstance().scanFolder (appFolder.getChildFile ("database"));
    // After a rescan, refreshVoiceList selects the name that was asked for earlier, so a voice
    // installed late becomes selected without another request.
    settings.refreshVoiceList();
    EXPECT_EQ (settings.getSelectedVoice().name, "Gone Voice");
    // The id is cleared silently so that the synchronous setText really picks the voice again.
    // Because it is already the selected voice, no "voice" call is made.
    settings.getVoiceChoice().setSelectedId (0, juce::dontSendNotification);
    settings.getVoiceChoice().setText ("Gone Voice", juce::sendNotificationSync);
    EXPECT_EQ (settings.getSelectedVoice().name, "Gone Voice");
    EXPECT_TRUE (heard.calls.isEmpty());

    // Picking a different voice is reported exactly once.
    settings.getVoiceChoice().setText ("Other Voice", juce::sendNotificationSync);
    EXPECT_EQ (heard.calls, juce::StringArray ("voice"));
}

TEST_F (DBSettingsTest, MergingTakesOnlyTheSetValuesOfTheTrack)
{
    installFixtures();
    DBSettingsComponent settings;
    settings.selectVoiceByName ("Fixture Voice");
    DBDefaults track;
    track.gender = -0.25f;
    // A false flag merges only the set values of the track's defaults. Here only gender is set, so
    // "na" and tension 0.5 from the voice remain and gender becomes -0.25.
    settings.updateSelectedDefaults (false, track);

    const auto merged = settings.getSelectedVoice().defaults;
    EXPECT_EQ (merged.lyric, "na");
    EXPECT_FLOAT_EQ (merged.tension, 0.5f);
    EXPECT_FLOAT_EQ (merged.gender, -0.25f);
    EXPECT_NEAR (shown (settings.getDefaultsPanel(), "sliderGender"), -0.25, 1e-6);

    // A true flag replaces the voice's defaults with the track's as they are, unset values
    // included.
    settings.updateSelectedDefaults (true, track);
    EXPECT_TRUE (settings.getSelectedVoice().defaults.isSameAs (track));
}

namespace
{
    // The main component's part in a voice change: the current track takes
    // the window's voice with one undo record.
    struct Shell : DBSettingsComponent::Listener, ProjectEditingListener
    {
        Shell (Project& p, DBSettingsComponent& s) : ProjectEditingListener (p), settings (s) {}

        void voiceChanged() override
        {
            auto* track = project.getTrack (currentTrack);
            const auto voice = settings.getSelectedVoice();
            // The record takes the old and new names before the track is changed. history.add
            // comes before setDbName, so the undo step describes the change that follows.
            auto* record = new DBEditingRecord (this, DBEditingRecord::database, currentTrack);
            record->nameBefore = track->getDbName();
            record->nameAfter = voice.name;
            history.add (record);
            track->setDbName (voice.name);
        }

        // The undo check in the test depends on this: when the track's voice changes, the window
        // is made to show that voice again.
        void voiceDatabaseChanged (int trackIndex) override
        {
            settings.selectVoiceByName (project.getTrack (trackIndex)->getDbName());
        }

        DBSettingsComponent& settings;
        EditHistory history;
        int currentTrack = 0;
    };
}

TEST_F (DBSettingsTest, PickingAVoiceGivesTheCurrentTrackThatVoiceAsOneUndoStep)
{
    installFixtures();
    Project project;
    auto* track = new Track();
    track->setDbName ("Other Voice");
    project.addTrack (track);

    DBSettingsComponent settings;
    Shell shell (project, settings);
    shell.currentTrack = project.indexOfTrack (track);
    settings.setListener (&shell);
    // The window first shows the track's current voice, so the next pick is a real change that
    // produces one record.
    EXPECT_TRUE (settings.selectVoiceByName (track->getDbName()));

    // With a synchronous notification, voiceChanged runs inside setText, so the track and the
    // history can be checked at once without running the message loop.
    settings.getVoiceChoice().setText ("Fixture Voice", juce::sendNotificationSync);
    EXPECT_EQ (track->getDbName(), "Fixture Voice");
    EXPECT_EQ (shell.history.size(), 1);

    shell.history.undo();
    EXPECT_EQ (track->getDbName(), "Other Voice");
    EXPECT_EQ (settings.getSelectedVoice().name, "Other Voice");
    shell.history.redo();
    EXPECT_EQ (track->getDbName(), "Fixture Voice");
}

TEST_F (DBSettingsTest, TheWindowWithTheDemoVoices)
{
    if (! haveDemoVoices())
        GTEST_SKIP() << "the build made no demo voices";

    VoiceDatabaseList::getInstance().scanFolder (buildDatabaseFolder());
    DBSettingsComponent settings;
    // The build makes three demo voices, and the window must list each of them.
    ASSERT_EQ (settings.getVoiceChoice().getNumItems(), 3);
    settings.selectVoiceByName ("Lirenta Demo Japanese");

    ToolWindow window ("Voice Database Settings", settings, 360, 400);
    // These bounds fix the layout at the 360 by 400 window size before the picture is saved.
    EXPECT_EQ (settings.getVoiceChoice().getBounds(), juce::Rectangle<int> (136, 8, 216, 25));
    EXPECT_EQ (settings.getDefaultsPanel().getBounds(), juce::Rectangle<int> (136, 149, 216, 210));
    saveWindowPicture (window, "voice-database-settings");
}

} // namespace DBSettingsComponentTest_cpp
