// The command table as data: the registration order, the names, keys and
// states computed from the editor's state, and what the framework's key
// lookup makes of the default keys.

#include "app/CommandTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace CommandTableTest_cpp
{

namespace
{
// Builds a fresh ApplicationCommandInfo for the id and fills it from the table; a false return is
// recorded as a non-fatal failure tagged with the id, and the info is still returned so the
// caller's own checks report their mismatches too.
juce::ApplicationCommandInfo infoOf (int id, const CommandState& state)
{
    juce::ApplicationCommandInfo info (id);
    EXPECT_TRUE (CommandTable::getCommandInfo (id, state, info)) << id;
    return info;
}

// A command is enabled when the isDisabled bit is clear and ticked when isTicked is set; each call
// looks the command up anew from the given state, so checking both flags costs two lookups.
bool enabled (int id, const CommandState& s) { return (infoOf (id, s).flags & juce::ApplicationCommandInfo::isDisabled) == 0; }
bool ticked (int id, const CommandState& s) { return (infoOf (id, s).flags & juce::ApplicationCommandInfo::isTicked) != 0; }

// A command target that only lists and describes the table's commands.
struct TableTarget : juce::ApplicationCommandTarget
{
    // Default-constructed, so the manager registers every command with the idle editor's info and
    // default keys.
    CommandState state;
    // Without a next target the manager's search for a command's handler stops at this one.
    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    // Lists the ids in the table's own order, which is the order the manager registers them in;
    // that order decides which command a shared key press finds in the last test.
    void getAllCommands (juce::Array<juce::CommandID>& c) override
    {
        for (int id : CommandTable::getAllCommands())
            c.add (id);
    }
    void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& r) override
    {
        CommandTable::getCommandInfo (id, state, r);
    }
    // Commands are never invoked here; true only reports each one as handled.
    bool perform (const InvocationInfo&) override { return true; }
};
} // namespace

TEST (CommandTable, RegistrationOrderAndIdsWithoutCommands)
{
    const auto& ids = CommandTable::getAllCommands();
    // The table must hold exactly 142 ids: the index checks below read fixed positions, so a size
    // mismatch ends the test before any read past the end.
    ASSERT_EQ (ids.size(), 142u);

    // Index of an id in the table, or ids.size() when it is absent, since std::find then returns
    // end().
    auto pos = [&] (int id) { return std::find (ids.begin(), ids.end(), id) - ids.begin(); };
    EXPECT_EQ (pos (1), 0);
    // Id 59 sits at index 57 because 58 is placed later: right after 73 and just before 74.
    EXPECT_EQ (pos (59), 57);     // 58 comes after the display parameters
    EXPECT_EQ (pos (58), pos (73) + 1);
    EXPECT_EQ (pos (74), pos (58) + 1);
    // In the same way 82 comes after 83 and just before 84.
    EXPECT_EQ (pos (82), pos (83) + 1);
    EXPECT_EQ (pos (84), pos (82) + 1);
    // 107 is not in the table, so pos returns the size; the cast to long matches the iterator
    // difference that pos yields.
    EXPECT_EQ (pos (107), (long) ids.size());
    // Index 109 holds 111; after it come two runs of sixteen, 10000 to 10015 at indices 110 to 125
    // and 20000 to 20015 from 126 to the last, index 141.
    EXPECT_EQ (ids[109], 111);
    EXPECT_EQ (ids[110], 10000);
    EXPECT_EQ (ids[125], 10015);
    EXPECT_EQ (ids[126], 20000);
    EXPECT_EQ (ids.back(), 20015);

    // Ids that are not commands get no information at all.
    for (int id : { 0, 107, 112, 9999, -1 })
    {
        // The info already carries the id before the call, so an empty shortName afterwards shows
        // that an unknown id fills in no name.
        juce::ApplicationCommandInfo info (id);
        // {} is the idle editor's default CommandState.
        EXPECT_FALSE (CommandTable::getCommandInfo (id, {}, info)) << id;
        EXPECT_TRUE (info.shortName.isEmpty()) << id;
    }

    // Every registered command has a name and a category.
    for (int id : ids)
    {
        auto info = infoOf (id, {});
        EXPECT_TRUE (info.shortName.isNotEmpty() && info.categoryName.isNotEmpty()) << id;
        // Descriptions are expected to stay empty for every command, so any command given one
        // fails here.
        EXPECT_TRUE (info.description.isEmpty()) << id;
    }
}

TEST (CommandTable, NamesCategoriesAndKeys)
{
    // keys holds the expected default key presses as text descriptions joined by "|" in their
    // registered order; an empty string means the command has none.
    struct Case { int id; const char* name; const char* category; const char* keys; };
    const Case cases[] = {
        { 1, "New", "File", "ctrl + N" },
        { 6, "Import as Tracks...", "File", "ctrl + alt + T" },
        { 12, "Redo", "Edit", "ctrl + Y|ctrl + shift + Z" },
        { 14, "Unselect", "Edit", "escape" },
        { 18, "Paste", "Edit (right click menu)", "ctrl + V" },
        { 19, "Delete", "Edit", "delete" },
        { 30, "Reset Timing Properties", "Notes", "ctrl + shift + R" },
        { 33, "Zoom In", "View", "ctrl + =" },
        { 34, "Zoom Out", "View", "ctrl + -" },
        { 36, "Move Up", "View", "W" },
        { 43, "1/6 Beat", "View (Snap to Grid)", "" },
        { 57, "Gender", "Parameter Panel", "alt + 7" },
        { 65, "Gender", "Parameter Panel (Display)", "ctrl + alt + 7" },
        { 84, "Mute Instrumental Track", "Mixer", "" },
        { 85, "Play", "Project", "spacebar" },
        { 86, "Play Selection", "Project", "shift + spacebar" },
        { 93, "Create a New Track", "Project", "ctrl + alt + T" },
        { 99, "Voice Database...", "Settings", "ctrl + alt + V" },
        { 100, "Render to File...", "Project", "alt + R" },
        { 111, "About Lirenta", "Help", "" },
        { 10000, "Transfer to Track 1", "Notes (Track Transfer)", "" },
        { 10015, "Transfer to Track 16", "Notes (Track Transfer)", "" },
        { 20003, "Copy to Track 4", "Notes (Track Transfer)", "" },
    };

    for (auto& c : cases)
    {
        auto info = infoOf (c.id, {});
        EXPECT_EQ (info.shortName, c.name) << c.id;
        EXPECT_EQ (info.categoryName, c.category) << c.id;

        // Joining in order makes the order of defaults part of the check: Redo must list ctrl + Y
        // before ctrl + shift + Z.
        juce::StringArray keys;
        for (auto& k : info.defaultKeypresses)
            keys.add (k.getTextDescription());
        EXPECT_EQ (keys.joinIntoString ("|"), c.keys) << c.id;
    }

    CommandState playing;
    playing.playing = true;
    // While playing, command 85 is named Pause rather than Play; only its name is checked in that
    // state.
    EXPECT_EQ (infoOf (85, playing).shortName, "Pause");
}

// The states of the table, each case a change from the idle editor (one
// track, nothing selected, not modified, eighth-beat snapping, no panel).
TEST (CommandTable, StatesFollowTheEditor)
{
    using Change = std::function<void (CommandState&)>;
    // Each case is a change applied to a default CommandState, plus the command id and the enabled
    // and ticked flags expected in the resulting state.
    struct Case { const char* what; Change change; int id; bool enabled; bool ticked; };

    auto selected = [] (CommandState& s) { s.selection = true; };
    // Selection and clipboard are set along with playing, so the cases using this show that
    // playing on its own disables Cut, Paste, Undo and the rest that the selection or clipboard
    // would otherwise enable, while Copy stays enabled.
    auto playingWithSelection = [] (CommandState& s) { s.playing = s.selection = s.clipboard = true; };
    auto twoTracks = [] (CommandState& s) { s.tracks = 2; };

    const Case cases[] = {
        { "idle: Copy needs a selection", {}, 15, false, false },
        { "idle: Select All Notes", {}, 13, true, false },
        { "idle: Cut", {}, 16, false, false },
        { "idle: Delete", {}, 19, false, false },
        { "idle: transfer", {}, 10000, false, false },
        { "idle: copy to track", {}, 20015, false, false },
        { "idle: Save when not modified", {}, 3, false, false },
        { "modified: Save", [] (CommandState& s) { s.modified = true; }, 3, true, false },
        { "selection: Copy", selected, 15, true, false },
        { "selection: transfer", selected, 10003, true, false },
        { "playing: Copy", playingWithSelection, 15, true, false },
        { "playing: Cut", playingWithSelection, 16, false, false },
        { "playing: Paste", playingWithSelection, 17, false, false },
        { "playing: Undo", playingWithSelection, 11, false, false },
        { "playing: Redo", playingWithSelection, 12, false, false },
        { "playing: transfer", playingWithSelection, 20000, false, false },
        { "clipboard: Paste", [] (CommandState& s) { s.clipboard = true; }, 18, true, false },
        { "no snapping: Snap Selection", [] (CommandState& s) { s.selection = true; s.granularity = 0; }, 20, false, false },
        { "no snapping: ticked", [] (CommandState& s) { s.granularity = 0; }, 48, true, true },
        { "eighth: ticked", {}, 44, true, true },
        { "eighth: whole beat", {}, 40, true, false },
        { "selection: Snap Selection", selected, 20, true, false },
        { "selection: Transpose", selected, 21, true, false },
        { "playing: Reset Timing", playingWithSelection, 30, false, false },
        { "editing: Play", [] (CommandState& s) { s.editing = true; }, 85, false, false },
        { "editing while playing: Pause", [] (CommandState& s) { s.editing = s.playing = true; }, 85, true, false },
        { "editing: Render", [] (CommandState& s) { s.editing = true; }, 100, false, false },
        { "playing: Loop Selection", playingWithSelection, 87, false, false },
        { "one track: Delete Track", {}, 95, false, false },
        { "one track: Next Track", {}, 96, false, false },
        { "one track: Previous Track", {}, 97, false, false },
        { "two tracks playing: Next Track", [] (CommandState& s) { s.tracks = 2; s.playing = true; }, 96, true, false },
        { "two tracks playing: Delete Track", [] (CommandState& s) { s.tracks = 2; s.playing = true; }, 95, false, false },
        { "two tracks: Delete Track", twoTracks, 95, true, false },
        { "no panel: Detach ticked", {}, 77, true, true },
        { "no panel: Dock Bottom", {}, 79, true, false },
        { "no panel: Pitch Deviation", {}, 51, true, false },
        { "no panel: display Gender", {}, 65, true, false },
        { "no panel shown: Hide Panels ticked", {}, 81, true, true },
        { "bottom panel: Dock Bottom", [] (CommandState& s) { s.dockState = 0; }, 79, true, true },
        { "edit Loudness", [] (CommandState& s) { s.editParameter = 2; }, 53, true, true },
        { "display Tension", [] (CommandState& s) { s.displayParameter = 3; }, 62, true, true },
        { "glottal panel docked", [] (CommandState& s) { s.glottalEffectsPanelDocked = true; }, 75, false, false },
        { "no instrumental: Unload", {}, 10, false, false },
        { "instrumental: Unload", [] (CommandState& s) { s.instrumental = true; }, 10, true, false },
        { "instrumental playing: Unload", [] (CommandState& s) { s.instrumental = s.playing = true; }, 10, false, false },
        { "link not connected: Disconnect",
          [] (CommandState& s) { s.linkExists = true; s.blockingAllowed = true; }, 103, false, false },
        { "link not connected: Blocking (ticked by the flag)",
          [] (CommandState& s) { s.linkExists = true; s.blockingAllowed = true; }, 104, false, true },
        { "linked: Disconnect", [] (CommandState& s) { s.linkExists = s.linked = true; }, 103, true, false },
        { "note creation ticked", [] (CommandState& s) { s.noteCreationMode = true; }, 31, true, true },
        { "magnified ticked", [] (CommandState& s) { s.magnifiedView = true; }, 35, true, true },
        { "playing: Preferences", [] (CommandState& s) { s.playing = true; }, 106, false, false },
        { "playing: New", [] (CommandState& s) { s.playing = true; }, 1, true, false },
    };

    for (auto& c : cases)
    {
        // A fresh state per case keeps one case's change from leaking into the next.
        CommandState s;
        // An empty std::function stands for the idle editor; calling it would throw
        // std::bad_function_call, hence the check.
        if (c.change)
            c.change (s);

        // The case's text goes with any failure so the failing row can be told apart.
        EXPECT_EQ (enabled (c.id, s), c.enabled) << c.what;
        EXPECT_EQ (ticked (c.id, s), c.ticked) << c.what;
    }
}

// The framework's key lookup over the registered table: a key press shared
// by two commands runs the one registered first.
TEST (CommandTable, KeyPressesFindTheirCommands)
{
    // The key mappings below need the framework's GUI side initialised; the initialiser lasts for
    // the whole test.
    juce::ScopedJuceInitialiser_GUI gui;
    juce::ApplicationCommandManager manager;
    TableTarget target;
    // Registers the target's commands in getAllCommands order and reads each one's default keys
    // from getCommandInfo with the idle state.
    manager.registerAllCommandsForTarget (&target);

    auto* keys = manager.getKeyMappings();
    using M = juce::ModifierKeys;
    // commandModifier is the platform's command key, ctrl outside macOS, which is what the table's
    // "ctrl" key text describes.
    const auto ctrl = M::commandModifier, alt = M::altModifier, shift = M::shiftModifier;

    struct Case { int key; int mods; int command; };
    // Keys are given as lowercase characters. Where two commands share a key the first registered
    // wins: Ctrl+V finds 17 rather than Paste (18), and Ctrl+Alt+T finds 6 rather than 93.
    for (auto c : { Case { 't', ctrl | alt, 6 }, Case { 'y', ctrl, 12 }, Case { 'z', ctrl | shift, 12 },
                    Case { 'z', ctrl, 11 }, Case { juce::KeyPress::spaceKey, 0, 85 },
                    Case { juce::KeyPress::spaceKey, alt, 87 }, Case { '=', ctrl, 33 }, Case { '-', ctrl, 34 },
                    Case { '3', ctrl | alt, 61 }, Case { 'v', ctrl, 17 }, Case { 'w', 0, 36 } })
        EXPECT_EQ (keys->findCommandForKeyPress (juce::KeyPress (c.key, M (c.mods), 0)), c.command)
            << (char) c.key << " " << c.mods;

    // Both commands carry Ctrl+Alt+T.
    const juce::KeyPress ctrlAltT ('t', M (ctrl | alt), 0);
    // Both commands keep the shared key in their mappings; only findCommandForKeyPress settles the
    // clash, in favour of the earlier 6.
    EXPECT_TRUE (keys->containsMapping (93, ctrlAltT));
    EXPECT_TRUE (keys->containsMapping (6, ctrlAltT));
    // The manager holds as many commands as the table lists, so registration neither dropped nor
    // merged any id.
    EXPECT_EQ (manager.getNumCommands(), 142);
}

} // namespace CommandTableTest_cpp
