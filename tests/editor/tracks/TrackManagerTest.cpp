// The track manager on a real window: rows, mixer clicks and their records,
// undo and redo after the list deleted its rows, reordering, the voice menu,
// and that showing a project changes nothing in it.
#include "tracks/TrackManagerComponent.h"
#include "ui/ModalShow.h"
#include "voicedb/VoiceDatabaseList.h"

#include "editor/GuiTestEnvironment.h"
#include "support/demoservices.h"
#include "support/testpaths.h"

namespace TrackManagerTest_cpp
{

using namespace lirenta::test;

namespace
{
// Records each call the manager makes, so a test can check which tracks were selected, how often
// tracks changed and which voice databases were asked for.
struct RecordingListener : TrackManagerComponent::Listener
{
    // Indexes passed to trackSelectionRequested, in the order they arrived; a test clears it to
    // watch only later calls.
    juce::Array<int> selections;
    // Counts tracksChanged calls; the colour change in the undo test must raise it at least once.
    int appearanceChanges = 0;
    // Database names passed to databaseChangeRequested, in call order.
    juce::StringArray databases;
    TrackManagerComponent* manager = nullptr;

    void trackSelectionRequested (int index) override { selections.add (index); }
    void tracksChanged() override { ++appearanceChanges; }
    void databaseChangeRequested (const juce::String& name) override { databases.add (name); }
};

// Builds a project of three tracks (Soprano, Alto, Tenor), gives it with the history and listener
// to a manager shown in a native-titled window, and runs the message loop so the list has made its
// row components before any test body starts.
struct ManagerFixture : ::testing::Test
{
    // Declared first, so it is constructed before and destroyed after every other member.
    DemoServices services { "lirenta-tracks-" };
    // Project, history and listener are declared before the manager, so they are destroyed after
    // it.
    Project project;
    EditHistory history;
    RecordingListener listener;
    TrackManagerComponent manager;
    juce::DocumentWindow window { "Track Manager", juce::Colours::black, 0 };

    ManagerFixture()
    {
        // Track 0 is used without being added, so the code relies on a new Project already holding
        // one track.
        project.getTrack (0)->setName ("Soprano");
        for (auto* name : { "Alto", "Tenor" })
        {
            auto* t = new Track();
            t->setName (name);
            project.addTrack (t);
        }
        // Only track 1 gets a database name; it is not an installed voice, so its row shows that
        // name as it stands, while track 0 shows "(not loaded)".
        project.getTrack (1)->setDbName ("Alto");

        manager.setProject (&project);
        manager.setEditHistory (&history);
        manager.setListener (&listener);
        window.setUsingNativeTitleBar (true);
        window.setContentNonOwned (&manager, true);
        window.setTopLeftPosition (20, 20);
        window.setVisible (true);
        // Lets the window lay out and the list create its rows, so row (r) finds components.
        runMessageLoop (100);
    }

    // Detaches the manager before the members are destroyed; the window, declared last, is
    // destroyed first.
    ~ManagerFixture() override { window.clearContentComponent(); }

    // The list's component for row r cast to TrackItem; null if the row has no component or it is
    // not a TrackItem.
    TrackItem* row (int r)
    {
        return dynamic_cast<TrackItem*> (manager.getListBox().getComponentForRowNumber (r));
    }

    // Matches a direct child of the row by name or by component ID and returns the first match; a
    // miss records a test failure and returns null.
    template <class C>
    C* child (TrackItem* item, const juce::String& name)
    {
        for (auto* c : item->getChildren())
            if (c->getName() == name || c->getComponentID() == name)
                return dynamic_cast<C*> (c);
        ADD_FAILURE() << "no child " << name;
        return nullptr;
    }

    // Searches the manager's own children; unlike child, a miss returns null without failing the
    // test.
    juce::Button* button (const juce::String& name)
    {
        for (auto* c : manager.getChildren())
            if (c->getName() == name)
                return dynamic_cast<juce::Button*> (c);
        return nullptr;
    }

    // The message loop runs after the click so updates the click posts reach the rows before the
    // test checks them.
    void click (TrackItem* item, const juce::String& name) { child<juce::Button> (item, name)->triggerClick(); runMessageLoop (20); }

    // Returns the mixer by value; tests change the copy and write it back with setMixer.
    TrackMixer mixer (int index) { return project.getTrack (index)->getMixer(); }
};
}

TEST_F (ManagerFixture, RowsShowTracksInDisplayOrder)
{
    ASSERT_EQ (manager.getListBox().getModel()->getNumRows(), 3);
    EXPECT_EQ (child<juce::Label> (row (0), "trackname label")->getText(), "Soprano");
    EXPECT_EQ (child<juce::Label> (row (1), "trackname label")->getText(), "Alto");
    // No voice: "(not loaded)"; a voice that is not installed: its name.
    EXPECT_EQ (child<juce::Label> (row (0), "voicename label")->getText(), "(not loaded)");
    EXPECT_EQ (child<juce::Label> (row (1), "voicename label")->getText(), "Alto");
    // The row's profile image is expected to be 88 pixels wide.
    EXPECT_EQ (row (0)->getProfileImage().getWidth(), 88);

    saveScreenshot (window, "track-manager-three-tracks");
}

TEST_F (ManagerFixture, MuteSoloAndEngineClicks)
{
    // Muting a soloed track clears its solo; soloing a muted one its mute.
    auto m = mixer (0);
    m.solo = true;
    project.getTrack (0)->setMixer (m);
    manager.refresh();
    click (row (0), "mute button");
    EXPECT_TRUE (mixer (0).muted);
    EXPECT_FALSE (mixer (0).solo);
    EXPECT_FALSE (child<juce::Button> (row (0), "solo button")->getToggleState());

    // With shift held the solo stays non-exclusive and makes one record, so the count below is 2:
    // the mute click and this solo click.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);
    click (row (0), "solo button");
    juce::ModifierKeys::currentModifiers = {};
    EXPECT_TRUE (mixer (0).solo);
    EXPECT_FALSE (mixer (0).muted);
    EXPECT_EQ (history.size(), 2);

    // Engine off disables Mute and Solo; playback disables every On button.
    click (row (1), "on-off button");
    EXPECT_FALSE (mixer (1).engineOn);
    EXPECT_FALSE (child<juce::Button> (row (1), "mute button")->isEnabled());
    EXPECT_EQ (child<juce::Button> (row (1), "on-off button")->getButtonText(), "Off");
    manager.setPlaying (true);
    for (int r = 0; r < 3; ++r)
        EXPECT_FALSE (child<juce::Button> (row (r), "on-off button")->isEnabled());
    manager.setPlaying (false);
    EXPECT_TRUE (child<juce::Button> (row (2), "on-off button")->isEnabled());

    // Undo walks back through the three records.
    for (int i = 0; i < 3; ++i)
        history.undo();
    // Track 0 was soloed by setMixer before any click, so undo returns to solo on and mute off
    // rather than to a default mixer.
    EXPECT_TRUE (mixer (0).solo);
    EXPECT_FALSE (mixer (0).muted);
    EXPECT_EQ (mixer (1), TrackMixer());
}

TEST_F (ManagerFixture, ExclusiveSoloIsOneGroupAndShiftKeepsOthers)
{
    for (int i : { 0, 1 })
    {
        auto m = mixer (i);
        m.solo = true;
        project.getTrack (i)->setMixer (m);
    }
    auto m2 = mixer (2);
    m2.muted = true;
    project.getTrack (2)->setMixer (m2);
    manager.refresh();

    // records is the history size after one click: exclusive gives 5 (group begin, one record per
    // each of the three tracks, group end), shift gives 1.
    struct Case { bool shift; bool solo0, solo1, solo2; int records; };
    for (auto c : { Case { false, false, false, true, 5 }, Case { true, true, true, true, 1 } })
    {
        SCOPED_TRACE (c.shift ? "shift" : "exclusive");
        // The modifiers are global, so they are reset right after the click to keep later clicks
        // unshifted.
        juce::ModifierKeys::currentModifiers = c.shift ? juce::ModifierKeys (juce::ModifierKeys::shiftModifier)
                                                       : juce::ModifierKeys();
        click (row (2), "solo button");
        juce::ModifierKeys::currentModifiers = {};

        EXPECT_EQ (mixer (0).solo, c.solo0);
        EXPECT_EQ (mixer (1).solo, c.solo1);
        EXPECT_TRUE (mixer (2).solo);
        EXPECT_FALSE (mixer (2).muted);
        // Exclusive: group begin, one record per track, group end.
        EXPECT_EQ (history.size(), c.records);
        EXPECT_EQ (child<juce::Button> (row (0), "solo button")->getToggleState(), c.solo0);

        // One undo takes the whole click back.
        history.undo();
        EXPECT_TRUE (mixer (0).solo);
        EXPECT_TRUE (mixer (1).solo);
        EXPECT_FALSE (mixer (2).solo);
        EXPECT_TRUE (mixer (2).muted);
        EXPECT_TRUE (child<juce::Button> (row (2), "mute button")->getToggleState());
        history.clear();
    }
}

TEST_F (ManagerFixture, UndoAndRedoReachTracksAfterTheListDroppedItsRows)
{
    // A rename, a volume drag and a colour change, each recorded by a row.
    auto* name = child<juce::Label> (row (2), "trackname label");
    name->setText ("Bass", juce::sendNotificationSync);
    // Setting the text the label already shows adds no record, which the count of 3 below checks.
    name->setText ("Bass", juce::sendNotificationSync);     // the same text: no record
    {
        auto* volume = child<juce::Slider> (row (1), "volume slider");
        // The drag scope turns both setValue calls into one record that undoes to the value before
        // the drag, here from -6 back to 0.
        juce::Slider::ScopedDragNotification drag (*volume);
        volume->setValue (-3.0, juce::sendNotificationSync);
        EXPECT_EQ (mixer (1).gainDecibel, -3.0) << "the mix follows the drag";
        volume->setValue (-6.0, juce::sendNotificationSync);
    }
    {
        ModalShow::ScopedHandler answer ([] (ModalShow::Request& r)
        {
            // The handler answers every modal request; any request without a colour selector is
            // dismissed with 0.
            auto* selector = dynamic_cast<juce::ColourSelector*> (r.alert->getCustomComponent (0));
            if (selector == nullptr)
                return 0;
            // As a user's pick: the selector changes, then tells its listeners.
            selector->setCurrentColour (juce::Colour (0xff123456u), juce::dontSendNotification);
            selector->sendSynchronousChangeMessage();
            return 1;
        });
        click (row (0), "color button");
    }
    EXPECT_EQ (project.getTrack (0)->getColour(), 0xff123456u);
    EXPECT_GE (listener.appearanceChanges, 1);
    // Three records: the rename, the single drag and the colour change.
    ASSERT_EQ (history.size(), 3);

    // The list shrinks to nothing and grows again: its row components are
    // deleted and made anew.
    manager.setSize (500, 80);
    runMessageLoop (50);
    manager.setProject (nullptr);
    manager.setSize (500, 500);
    manager.setProject (&project);
    runMessageLoop (50);

    for (int i = 0; i < 3; ++i)
        history.undo();
    EXPECT_EQ (project.getTrack (2)->getName(), "Tenor");
    EXPECT_EQ (mixer (1).gainDecibel, 0.0);
    EXPECT_EQ (project.getTrack (0)->getColour(), Track::defaultColour);
    // The new row shows the undone name, so the list follows undo as well as the model.
    EXPECT_EQ (child<juce::Label> (row (2), "trackname label")->getText(), "Tenor");

    for (int i = 0; i < 3; ++i)
        history.redo();
    EXPECT_EQ (project.getTrack (2)->getName(), "Bass");
    EXPECT_EQ (mixer (1).gainDecibel, -6.0);
    EXPECT_EQ (project.getTrack (0)->getColour(), 0xff123456u);
    EXPECT_EQ (child<juce::Slider> (row (1), "volume slider")->getValue(), -6.0);

    // An empty name is a name like any other.
    child<juce::Label> (row (2), "trackname label")->setText ("", juce::sendNotificationSync);
    EXPECT_EQ (project.getTrack (2)->getName(), "");
}

TEST_F (ManagerFixture, ShowingAProjectChangesNothingInIt)
{
    // Gains the sliders cannot show (beyond their range, between their steps).
    auto m = mixer (0);
    // -30 lies below the volume slider's range and 0.033 between its steps; the slider shows -18
    // for track 0, yet the project's JSON must stay the same.
    m.gainDecibel = -30.0;
    m.pan = 0.333;
    project.getTrack (0)->setMixer (m);
    m.gainDecibel = 0.033;
    project.getTrack (1)->setMixer (m);

    const auto before = project.toJSONString();
    manager.refresh();
    runMessageLoop (200);
    EXPECT_EQ (child<juce::Slider> (row (0), "volume slider")->getValue(), -18.0);
    // Showing values the slider cannot hold must not write its clamped or snapped value back into
    // the model or the history.
    EXPECT_EQ (project.toJSONString(), before);
    EXPECT_EQ (history.size(), 0);
}

TEST_F (ManagerFixture, UpAndDownWrapAndMarkTheDocumentModified)
{
    struct Case { const char* button; int selected; juce::StringArray order; };
    // The cases run in sequence on one project: the first gives Tenor, Alto, Soprano; moving row 2
    // down then swaps Soprano back to the top; moving row 0 down gives Alto, Soprano, Tenor.
    const Case cases[] = {
        { "moveup button", 0, { "Tenor", "Alto", "Soprano" } },     // the top row swaps with the bottom
        { "movedown button", 2, { "Soprano", "Alto", "Tenor" } },   // the bottom row with the top
        { "movedown button", 0, { "Alto", "Soprano", "Tenor" } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.button);
        // Marking saved before each move lets hasUnsavedChanges reflect that move alone; a move
        // marks the document modified yet leaves no undo record.
        history.markSaved();
        manager.getListBox().selectRow (c.selected);
        button (c.button)->triggerClick();
        runMessageLoop (20);

        juce::StringArray order;
        for (int r = 0; r < 3; ++r)
            order.add (project.findTrackByDisplayOrder (r)->getName());
        EXPECT_EQ (order, c.order);
        EXPECT_TRUE (history.hasUnsavedChanges());
        EXPECT_EQ (history.size(), 0);
    }

    // The moved track stays selected and current.
    EXPECT_EQ (manager.getListBox().getSelectedRow(), 1);
    // After the last move Soprano sits in row 1, yet the listener gets 0, Soprano's track index,
    // so selections carry track indexes, not rows.
    EXPECT_EQ (listener.selections.getLast(), 0);

    // With one track nothing moves.
    project.removeTrack (2);
    project.removeTrack (1);
    manager.refresh();
    history.markSaved();
    button ("moveup button")->triggerClick();
    EXPECT_FALSE (history.hasUnsavedChanges());
}

TEST_F (ManagerFixture, VoiceMenuSelectsTheRowFirstWhateverTheButton)
{
    VoiceDatabaseList::getInstance().scanFolder (juce::File (LIRENTA_DATABASE_DIR));
    const int voices = VoiceDatabaseList::getInstance().size();
    if (voices == 0)
        GTEST_SKIP() << "no voice databases built";

    manager.getListBox().selectRow (0);
    // Cleared so only the selection made by the press below is left.
    listener.selections.clear();

    juce::StringArray shown;
    ModalShow::ScopedHandler answer ([&] (ModalShow::Request& r)
    {
        shown = ModalShow::getMenuItemTexts (*r.menu);
        // Answering 1 picks the first menu item, so the listener should get the name of database
        // 0.
        return 1;
    });

    // A right-button press on row 2's voice label.
    auto* label = child<juce::Label> (row (2), "voicename label");
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    // A right-button press at (5, 5) whose event component is the voice label; it is sent to the
    // row's mouseDown, which must select row 2 before showing the menu.
    juce::MouseEvent e (source, { 5.0f, 5.0f }, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier), 1.0f,
                        0, 0, 0, 0, label, label, juce::Time::getCurrentTime(), { 5.0f, 5.0f },
                        juce::Time::getCurrentTime(), 1, false);
    row (2)->mouseDown (e);

    EXPECT_EQ (manager.getListBox().getSelectedRow(), 2);
    EXPECT_EQ (listener.selections, juce::Array<int> ({ 2 }));
    EXPECT_EQ (shown.size(), voices);
    EXPECT_EQ (listener.databases, juce::StringArray ({ VoiceDatabaseList::getInstance().get (0).name }));
    VoiceDatabaseList::getInstance().clear();
}

// The list keeps spare rows below the last track. They show no track, and
// nothing done to them reaches one: not their buttons (which Tab reaches and
// Space presses), not a rename, not a press on the row or its voice label.
TEST_F (ManagerFixture, RowsBelowTheLastTrackActOnNothing)
{
    // Three tracks fill rows 0 to 2, so row 3 is the first row below them.
    const int spare = 3;   // the first row below the three tracks
    ASSERT_NE (row (spare), nullptr) << "the list has no spare row to test";

    juce::Array<TrackMixer> mixers;
    for (int i = 0; i < 3; ++i)
        mixers.add (mixer (i));

    int menus = 0;
    // Counts every modal request; none may appear, since a spare row must not open a menu or
    // colour dialog.
    ModalShow::ScopedHandler answer ([&] (ModalShow::Request&) { ++menus; return 1; });

    const std::vector<std::pair<const char*, std::function<void (TrackItem&)>>> actions {
        { "mute", [&] (TrackItem& item) { click (&item, "mute button"); } },
        { "solo", [&] (TrackItem& item) { click (&item, "solo button"); } },
        { "on", [&] (TrackItem& item) { click (&item, "on-off button"); } },
        { "display", [&] (TrackItem& item) { click (&item, "display button"); } },
        { "colour", [&] (TrackItem& item) { click (&item, "color button"); } },
        { "rename", [&] (TrackItem& item) { child<juce::Label> (&item, "trackname label")->setText ("Bass", juce::sendNotificationSync); } },
        { "voice label", [&] (TrackItem& item)
          {
              auto* label = child<juce::Label> (&item, "voicename label");
              auto source = juce::Desktop::getInstance().getMainMouseSource();
              item.mouseDown (juce::MouseEvent (source, { 5.0f, 5.0f }, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                                1.0f, 0, 0, 0, 0, label, label, juce::Time::getCurrentTime(), { 5.0f, 5.0f },
                                                juce::Time::getCurrentTime(), 1, false));
          } },
    };

    for (auto& [name, act] : actions)
    {
        SCOPED_TRACE (name);
        // The spare row is looked up again for each action rather than kept from before.
        auto* item = row (spare);
        ASSERT_NE (item, nullptr);
        EXPECT_EQ (item->getTrack(), nullptr);
        EXPECT_FALSE (item->isEnabled());
        act (*item);

        // After each action all three mixers, track 0's name, the history, the menus and the
        // listener must be unchanged from before the loop.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (mixer (i), mixers[i]) << "track " << i;
        EXPECT_EQ (project.getTrack (0)->getName(), "Soprano");
        EXPECT_EQ (history.size(), 0);
        EXPECT_EQ (menus, 0);
        EXPECT_TRUE (listener.selections.isEmpty());
        EXPECT_TRUE (listener.databases.isEmpty());
    }

    // A row that lost its track when one was deleted acts on nothing either,
    // and one that gets a track again works as before.
    project.removeTrack (2);
    manager.refresh();
    EXPECT_EQ (row (2)->getTrack(), nullptr);
    project.addTrack (new Track());
    manager.refresh();
    ASSERT_EQ (row (2)->getTrack(), project.getTrack (2));
    click (row (2), "mute button");
    EXPECT_TRUE (mixer (2).muted);
}

// A volume drag is one record from where the drag began, though the list
// refreshed its rows halfway (playback started): undo goes back there.
TEST_F (ManagerFixture, ADragDuringARefreshUndoesToWhereItBegan)
{
    auto* slider = child<juce::Slider> (row (0), "volume slider");
    ASSERT_NE (slider, nullptr);
    const double start = mixer (0).gainDecibel;

    auto source = juce::Desktop::getInstance().getMainMouseSource();
    auto event = [&] (float y, bool dragged)
    {
        // Every event keeps its press at y 40; moving up to 20 and then to 0 raises the gain, so
        // each step must give more than the one before.
        const juce::Point<float> at (32.0f, y), down (32.0f, 40.0f);
        return juce::MouseEvent (source, at, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f, 0, 0, 0, 0,
                                 slider, slider, juce::Time::getCurrentTime(), down, juce::Time::getCurrentTime(), 1, dragged);
    };

    slider->mouseDown (event (40.0f, false));
    slider->mouseDrag (event (20.0f, true));
    const double halfway = mixer (0).gainDecibel;
    ASSERT_GT (halfway, start);
    // Starting playback refreshes the rows halfway through the drag; the drag must still make one
    // record that undoes to the gain before the press.
    manager.setPlaying (true);
    slider->mouseDrag (event (0.0f, true));
    slider->mouseUp (event (0.0f, true));
    manager.setPlaying (false);

    ASSERT_GT (mixer (0).gainDecibel, halfway);
    ASSERT_EQ (history.size(), 1);
    history.undo();
    EXPECT_EQ (mixer (0).gainDecibel, start);
    history.redo();
    EXPECT_GT (mixer (0).gainDecibel, halfway);
}

} // namespace TrackManagerTest_cpp
