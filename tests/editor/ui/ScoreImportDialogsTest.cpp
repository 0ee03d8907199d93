// The importers' and the MIDI exporter's questions asked with the editor's
// dialogs, and the check-box list of the track choosers.

#include "editor/GuiTestEnvironment.h"
#include "editor/model/NoteBuilder.h"
#include "model/MidiFormat.h"
#include "model/VsqxImporter.h"
#include "support/runpython.h"
#include "ui/ModalShow.h"
#include "ui/ScoreImportDialogs.h"
#include "support/testpaths.h"

namespace ScoreImportDialogsTest_cpp
{

using namespace lirenta::test;

namespace
{
// Ticks per quarter note in the project model; the note and tempo-marker positions below are built
// from it.
constexpr juce::int64 Q = ticksPerQuarterNote;

// The path is only composed here, so a missing fixture file shows up only when the importer tries
// to read it.
juce::File scoreFixture (const char* name)
{
    return juce::File (LIRENTA_TEST_DATA_DIR).getChildFile ("scores").getChildFile (name);
}

// The texts come back in child order, which the tests compare against the expected on-screen
// order. Children that are not toggles are skipped by the cast. Each toggle is also checked to be
// laid out at 250 by 25.
juce::StringArray toggleTexts (juce::AlertWindow& window)
{
    juce::StringArray texts;
    for (auto* child : window.getChildren())
        if (auto* toggle = dynamic_cast<juce::ToggleButton*> (child))
        {
            texts.add (toggle->getButtonText());
            EXPECT_EQ (toggle->getBounds().getWidth(), 250);
            EXPECT_EQ (toggle->getBounds().getHeight(), 25);
        }
    return texts;
}

// The change is made without notification, so the dialog only sees the new states when it reads
// its toggles after the handler returns. Texts that match no toggle are ignored.
void untick (juce::AlertWindow& window, const juce::StringArray& texts)
{
    for (auto* child : window.getChildren())
        if (auto* toggle = dynamic_cast<juce::ToggleButton*> (child))
            if (texts.contains (toggle->getButtonText()))
                toggle->setToggleState (false, juce::dontSendNotification);
}

// Only direct children are searched, and the first match is returned; callers check for nullptr
// before using it.
CheckBoxListComponent* listOf (juce::AlertWindow& window)
{
    for (auto* child : window.getChildren())
        if (auto* list = dynamic_cast<CheckBoxListComponent*> (child))
            return list;
    return nullptr;
}

// Clicks the row's check box as the user would.
void clickRow (CheckBoxListComponent& list, int row)
{
    // Scrolling first makes the list create the row's component; for a row that is off-screen,
    // getComponentForRowNumber gives no component and the assertion below fails.
    list.scrollToEnsureRowIsOnscreen (row);
    auto* toggle = dynamic_cast<juce::ToggleButton*> (list.getComponentForRowNumber (row));
    ASSERT_NE (toggle, nullptr) << row;
    const bool before = toggle->getToggleState();
    toggle->triggerClick();   // delivered as a message
    // The click is only delivered once the message loop runs. The wait passes when the toggle has
    // flipped and the list's tick flag for the row agrees with it, and gives up after 1000 ms.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return toggle->getToggleState() != before
                                                   && list.getTickStates()[row] == toggle->getToggleState(); },
                                      1000)) << row;
}

// The display order decides the row position in the choosers, independently of the order in which
// tracks are added. A track with no dbName is listed by its name alone, and one with a dbName as
// "Name (dbName)".
Track* addTrack (Project& p, const juce::String& name, int displayOrder, const juce::String& dbName = {})
{
    auto* t = new Track();
    t->setName (name);
    t->setDbName (dbName);
    t->displayOrder = displayOrder;
    p.addTrack (t);
    return t;
}

// auto makes m a copy of the mixer, so the edited copy has to be written back with setMixer.
void setMixer (Track& t, bool muted, bool engineOn)
{
    auto m = t.getMixer();
    m.muted = muted;
    m.engineOn = engineOn;
    t.setMixer (m);
}
}

//==============================================================================
TEST (ScoreImportDialogs, VprOptionsOnOkAndCancel)
{
    ScoreImportDialogs dialogs;
    juce::StringArray texts;
    ModalShow::ScopedHandler answer ([&] (ModalShow::Request& r)
    {
        EXPECT_EQ (r.alert->getName(), "Import VPR");
        texts = toggleTexts (*r.alert);
        // Pitch bend is unticked and phonemes are left at their default tick, which gives the
        // true/false pair checked below.
        untick (*r.alert, { "Import Pitchbend Parameters" });
        return ModalShow::getButtonResult (*r.alert, "OK");
    });
    auto ok = dialogs.showVprImportOptions();
    EXPECT_EQ (texts, juce::StringArray ("Show Phonemes in Comments", "Import Pitchbend Parameters"));
    EXPECT_TRUE (ok.showPhonemesInComments);
    EXPECT_FALSE (ok.importPitchBend);
    EXPECT_FALSE (ok.cancelled);

    ModalShow::ScopedHandler cancel ([&] (ModalShow::Request& r)
    {
        untick (*r.alert, { "Show Phonemes in Comments", "Import Pitchbend Parameters" });
        return ModalShow::getButtonResult (*r.alert, "Cancel");
    });
    auto cancelled = dialogs.showVprImportOptions();
    // Cancel ignores the unticking and reports both flags as true with cancelled set.
    EXPECT_TRUE (cancelled.showPhonemesInComments && cancelled.importPitchBend && cancelled.cancelled);
}

TEST (ScoreImportDialogs, VsqxOptionsAndACancelledImportLeavesTheProject)
{
    ScoreImportDialogs dialogs;
    juce::StringArray texts;
    ModalShow::ScopedHandler answer ([&] (ModalShow::Request& r)
    {
        EXPECT_EQ (r.alert->getName(), "Import VSQX");
        texts = toggleTexts (*r.alert);
        untick (*r.alert, { "Import DYN Parameter", "Import GEN Parameter" });
        return ModalShow::getButtonResult (*r.alert, "OK");
    });
    auto ok = dialogs.showVsqxImportOptions();
    EXPECT_EQ (texts, juce::StringArray ("Show Phonemes in Comments", "Import DYN Parameter",
                                         "Import PIT and PBS Parameters", "Import BRE Parameter",
                                         "Import GEN Parameter", "Approximate BRI using Tension",
                                         "Convert Out-of-Range DYN to Voicing"));
    const bool flags[] = { ok.showPhonemesInComments, ok.importDyn, ok.importPitAndPbs, ok.importBre,
                           ok.importGen, ok.approximateBriUsingTension, ok.convertOutOfRangeDynToVoicing };
    // Same order as the texts. Only DYN and GEN were unticked; every other option keeps its
    // default tick.
    const bool expected[] = { true, false, true, true, false, true, true };
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (flags[i], expected[i]) << texts[i];
    EXPECT_FALSE (ok.cancelled);

    // Cancel: every flag true and cancelled; the importer leaves the project.
    ModalShow::ScopedHandler cancel ([&] (ModalShow::Request& r)
    {
        // Every option is unticked, so the all-true result below cannot come from the toggles.
        untick (*r.alert, texts);
        return ModalShow::getButtonResult (*r.alert, "Cancel");
    });
    auto c = dialogs.showVsqxImportOptions();
    EXPECT_TRUE (c.showPhonemesInComments && c.importDyn && c.importPitAndPbs && c.importBre && c.importGen
                 && c.approximateBriUsingTension && c.convertOutOfRangeDynToVoicing && c.cancelled);

    Project project;
    project.getTrack (0)->setName ("Mine");
    project.addTempoMarker (new TempoMarker (4 * Q, 90.0));
    EXPECT_EQ (importVsqxFile (project, scoreFixture ("gen3.vsqx"), dialogs), importCancelled);
    ASSERT_EQ (project.getNumTracks(), 1);
    EXPECT_EQ (project.getTrack (0)->getName(), "Mine");
    // Two markers: the one the project already had plus the one added at 4 * Q. Neither the marker
    // nor the renamed track was touched by the cancelled import.
    EXPECT_EQ (project.getNumTempoMarkers(), 2);
}

//==============================================================================
TEST (CheckBoxList, FlagsOfTheWrongLengthAndClicks)
{
    const juce::StringArray names ("a", "b", "c");
    struct Case { juce::Array<bool> ticks, enabled, expectTicks, expectEnabled; };
    // Only the first case has flags of the right length and keeps them. Arrays that are shorter,
    // empty or longer than the names are all dropped, and the list falls back to all unticked and
    // all enabled.
    const Case cases[] = {
        { { true, false, true }, { false, true, true }, { true, false, true }, { false, true, true } },
        { { true, true }, { false, true }, { false, false, false }, { true, true, true } },
        { {}, {}, { false, false, false }, { true, true, true } },
        { { true, true, true, true }, { false, false, false, false }, { false, false, false }, { true, true, true } },
    };

    for (auto& c : cases)
    {
        CheckBoxListComponent list (names, c.ticks, c.enabled);
        EXPECT_EQ (list.getTickStates(), c.expectTicks);
        EXPECT_EQ (list.getEnabledStates(), c.expectEnabled);
        EXPECT_EQ (list.getNumRows(), 3);
        EXPECT_TRUE (list.getName().isEmpty());
    }

    // Each row is a check box named by its row; a click keeps tickStates.
    CheckBoxListComponent list (names, { false, true, false }, { true, true, false });
    // A height of 100 holds four 25-pixel rows, so after updateContent all three rows have
    // components.
    list.setBounds (0, 0, 200, 100);
    list.setRowHeight (25);
    list.updateContent();
    for (int row = 0; row < 3; ++row)
    {
        auto* toggle = dynamic_cast<juce::ToggleButton*> (list.getComponentForRowNumber (row));
        ASSERT_NE (toggle, nullptr);
        EXPECT_EQ (toggle->getButtonText(), names[row]);
        // The name is the row index as text; buttonClicked parses it back to find which flag to
        // change, as the stray-button cases below show.
        EXPECT_EQ (toggle->getName(), juce::String (row));
        EXPECT_EQ (toggle->isEnabled(), row != 2);
    }
    clickRow (list, 0);
    clickRow (list, 1);
    // Starting from {false, true, false}, clicking row 0 ticks it and clicking row 1 unticks it.
    EXPECT_EQ (list.getTickStates(), juce::Array<bool> ({ true, false, false }));
    EXPECT_EQ (list.getSelectedRows().size(), 0);   // clicks select nothing

    // A button whose row lies beyond the flags appends; a negative row is
    // ignored.
    juce::ToggleButton stray;
    stray.setToggleState (true, juce::dontSendNotification);
    stray.setName ("-1");
    list.buttonClicked (&stray);
    stray.setName ("7");
    list.buttonClicked (&stray);
    // The row named "7" adds a single flag at the end, taken from the button's state, rather than
    // growing the array up to index 7.
    EXPECT_EQ (list.getTickStates(), juce::Array<bool> ({ true, false, false, true }));
}

// Rows follow display order (row p = the p-th track in display order, ties
// in project order); initial flags are by project index.
TEST (CheckBoxList, TrackListRows)
{
    Project p;
    emptyProjectForImport (p);
    auto* lead = addTrack (p, "Lead", 5, "Aria");
    auto* harmony = addTrack (p, "Harmony", 0);
    auto* choir = addTrack (p, "Choir", 1, "Chorus");
    auto* extra = addTrack (p, "Extra", 1);
    setMixer (*harmony, true, true);
    // Harmony is muted and Choir's engine is off; these two drive the ticks and enabled states
    // below.
    setMixer (*choir, false, false);

    struct Case { juce::Array<bool> initial; juce::Array<bool> ticks, enabled; };
    // Rows sort Harmony (0), Choir (1), Extra (1, added after Choir), Lead (5). With no initial
    // flags, every row is enabled and ticked unless the track is muted or its engine is off. In
    // case 3, Lead (index 0) is enabled but unticked, and Extra, at index 3 past the two flags, is
    // disabled. Harmony and Choir are disabled whenever flags are given.
    const Case cases[] = {
        { {}, { false, false, true, true }, { true, true, true, true } },
        // by project index: lead, harmony, choir, extra
        { { true, true, false, false }, { false, false, false, true }, { true, false, false, true } },
        { { false, true }, { false, false, false, false }, { true, false, false, false } },
    };

    for (auto& c : cases)
    {
        auto list = createTrackCheckBoxList (c.initial, p);
        EXPECT_EQ (list->getItemNames(), juce::StringArray ("Harmony", "Choir (Chorus)", "Extra", "Lead (Aria)"));
        EXPECT_EQ (list->getTickStates(), c.ticks);
        EXPECT_EQ (list->getEnabledStates(), c.enabled);
    }
    // Lead and Extra are needed only as rows, not for any checks.
    juce::ignoreUnused (lead, extra);
}

TEST (ScoreImportDialogs, MidiImportChooserRowsAndSize)
{
    MidiImportTrackInfo twelve;
    twelve.noteCount = 12;
    // Notes 48 to 67 are shown as the range "C3 - G4". The row with no notes shows "C-1 - C-1".
    twelve.noteNumbers = { 48, 52, 55, 60, 67 };
    MidiImportTrackInfo programs = twelve;
    programs.programs = { 0, 41 };
    MidiImportTrackInfo empty;

    struct Case { juce::Array<MidiImportTrackInfo> rows; int height; };
    juce::Array<MidiImportTrackInfo> ten;
    for (int i = 0; i < 10; ++i)
        ten.add (i % 2 == 0 ? twelve : empty);
    // Three rows give 3 * 25 + 8 = 83 pixels. Ten rows would give 258, but the height stops at
    // 200, so the last row is off-screen until clickRow scrolls to it.
    const Case cases[] = { { { twelve, programs, empty }, 3 * 25 + 8 }, { ten, 200 } };

    ScoreImportDialogs dialogs;

    for (auto& c : cases)
    {
        juce::StringArray names;
        int height = 0;
        ModalShow::ScopedHandler answer ([&] (ModalShow::Request& r)
        {
            EXPECT_EQ (r.alert->getName(), "Import Midi");
            auto* list = listOf (*r.alert);
            EXPECT_NE (list, nullptr);
            if (list == nullptr)
                return 0;
            EXPECT_EQ (list->getName(), "Tracks to Import");
            EXPECT_EQ (list->getWidth(), 350);
            EXPECT_EQ (list->getRowHeight(), 25);
            EXPECT_FALSE (list->getEnabledStates().contains (false));
            names = list->getItemNames();
            height = list->getHeight();
            // Rows with notes start ticked and empty ones unticked. Clicking the last row flips
            // it, which is what the != in the loop below expects: in both cases the last row is
            // empty and ends up ticked.
            clickRow (*list, c.rows.size() - 1);   // the last row, scrolled to
            return 1;
        });

        auto ticks = dialogs.showMidiImportTrackChooser (c.rows);
        EXPECT_EQ (height, c.height);
        ASSERT_EQ (ticks.size(), c.rows.size());
        for (int i = 0; i < c.rows.size(); ++i)
            EXPECT_EQ (ticks[i], (c.rows[i].noteCount > 0) != (i == c.rows.size() - 1)) << i;

        if (c.rows.size() == 3)
        {
            EXPECT_EQ (names, juce::StringArray ("Track 1 (12 notes, C3 - G4)",
                                                 "Track 2 (12 notes, C3 - G4, Piano, Strings)",
                                                 "Track 3 (0 notes, C-1 - C-1)"));
        }
    }

    ModalShow::ScopedHandler cancel ([] (ModalShow::Request& r) { return ModalShow::getButtonResult (*r.alert, "Cancel"); });
    // Cancelling gives an empty array, not a row of false flags.
    EXPECT_TRUE (dialogs.showMidiImportTrackChooser ({ twelve }).isEmpty());
}

// A muted track is offered unticked but can be ticked, and is then
// exported; display orders 3 and 7 give two rows and both tracks.
TEST (ScoreImportDialogs, MidiExportChooserExportsWhatIsTicked)
{
    Project p;
    emptyProjectForImport (p);
    ensureMinimalContent (p);
    // Removing track 0 leaves only the two tracks added below, so the chooser shows exactly two
    // rows.
    p.removeTrack (0);
    auto* high = addTrack (p, "High", 7);
    auto* low = addTrack (p, "Low", 3, "Aria");
    high->addNote (makeNote (0, Q, 72, "a"));
    low->addNote (makeNote (Q, Q, 48, "o"));
    setMixer (*high, true, true);

    ScoreImportDialogs dialogs;
    juce::StringArray names;
    juce::Array<bool> shownTicks, shownEnabled;
    ModalShow::ScopedHandler answer ([&] (ModalShow::Request& r)
    {
        EXPECT_EQ (r.alert->getName(), "Export Midi");
        auto* list = listOf (*r.alert);
        EXPECT_NE (list, nullptr);
        if (list == nullptr)
            return 0;
        EXPECT_EQ (list->getName(), "Tracks to Export");
        // Two 25-pixel rows plus 8 pixels: 58.
        EXPECT_EQ (list->getHeight(), 2 * 25 + 8);
        names = list->getItemNames();
        shownTicks = list->getTickStates();
        shownEnabled = list->getEnabledStates();
        // Row 1 is High, because its display order 7 places it after Low's 3. It is offered
        // unticked because it is muted.
        clickRow (*list, 1);   // tick the muted track
        return 1;
    });

    juce::TemporaryFile tmp (".mid");
    ASSERT_TRUE (exportMidiFile (p, tmp.getFile(), dialogs));
    EXPECT_EQ (names, juce::StringArray ("Low (Aria)", "High"));
    EXPECT_EQ (shownTicks, juce::Array<bool> ({ true, false }));
    EXPECT_EQ (shownEnabled, juce::Array<bool> ({ true, true }));

    // The path sits in a raw triple-quoted Python string, so backslashes in it are kept as they
    // are. Adding up m.time turns mido's delta times into absolute ticks for each track.
    const auto out = runPython (
        "import mido\n"
        "mid = mido.MidiFile(r'''" + tmp.getFile().getFullPathName().toStdString() + "''')\n"
        "for t in mid.tracks:\n"
        "    at = 0\n"
        "    for m in t:\n"
        "        at += m.time\n"
        "        if m.type == 'note_on': print(at, m.note)\n");
    // Both tracks, in project order; a quarter note is 128 ticks.
    EXPECT_EQ (juce::String (out).trim(), "0 72\n128 48");
}

} // namespace ScoreImportDialogsTest_cpp
