/*
 * Holds a fixed table of the editor's menu commands (id, untranslated name, category, default key
 * text) and turns it into what the framework's command manager asks for. getAllCommands gives the
 * list of ids, built once, with the generated track-transfer ids appended. getCommandInfo fills an
 * ApplicationCommandInfo for one id: its name and category pass through TRANS, the key text is
 * parsed into KeyPresses, and the active and ticked flags are derived from a CommandState
 * snapshot. Ids at or above transferToTrackBase get no table entry; their names and numbers are
 * computed from the id.
 */
#include "app/CommandTable.h"

namespace
{
// One command's fixed description; name and category are untranslated text, translated only when
// the info is built.
struct Entry
{
    int id;
    const char* name;
    const char* category;
    const char* keys;    // default key presses, separated by blanks ("Ctrl+Y Ctrl+Shift+Z")
};

// The commands below 10000, by id.
const Entry entries[] = {
    { 1, "New", "File", "Ctrl+N" },
    { 2, "Open...", "File", "Ctrl+O" },
    { 3, "Save...", "File", "Ctrl+S" },
    { 4, "Save as...", "File", "" },
    { 5, "Import...", "File", "Ctrl+Alt+I" },
    { 6, "Import as Tracks...", "File", "Ctrl+Alt+T" },
    { 7, "Export to Midi...", "File", "" },
    { 8, "Export to UST...", "File", "" },
    { 9, "Import Instrumental...", "File", "" },
    { 10, "Unload Instrumental", "File", "" },
    { 11, "Undo", "Edit", "Ctrl+Z" },
    { 12, "Redo", "Edit", "Ctrl+Y Ctrl+Shift+Z" },
    { 13, "Select All Notes", "Edit", "Ctrl+A" },
    { 14, "Unselect", "Edit", "Escape" },
    { 15, "Copy", "Edit", "Ctrl+C" },
    { 16, "Cut", "Edit", "Ctrl+X" },
    { 17, "Paste", "Edit", "Ctrl+V" },
    { 18, "Paste", "Edit (right click menu)", "Ctrl+V" },
    { 19, "Delete", "Edit", "Delete" },
    { 20, "Snap Selection to Grid", "Notes", "Ctrl+G" },
    { 21, "Transpose...", "Notes", "Ctrl+T" },
    { 22, "Shift Up by an Octave", "Notes", "Ctrl+U" },
    { 23, "Shift Down by an Octave", "Notes", "Ctrl+D" },
    { 24, "Convert to Phonemes", "Notes", "Ctrl+P" },
    { 25, "Swap Lyrics with Comments", "Notes", "Ctrl+E" },
    { 26, "Input Lyrics...", "Notes", "Ctrl+L" },
    { 27, "Edit Sub-library...", "Notes", "Ctrl+I" },
    { 28, "Edit Note Properties...", "Notes", "Ctrl+B" },
    { 29, "Reset Pitch Properties", "Notes", "Ctrl+R" },
    { 30, "Reset Timing Properties", "Notes", "Ctrl+Shift+R" },
    { 31, "Note Creation Mode", "Notes", "Alt+C" },
    { 32, "Sync-Parameter Mode", "Notes", "Alt+S" },
    { 33, "Zoom In", "View", "Ctrl+=" },
    { 34, "Zoom Out", "View", "Ctrl+-" },
    { 35, "Magnified View", "View", "Alt+F" },
    { 36, "Move Up", "View", "W" },
    { 37, "Move Down", "View", "S" },
    { 38, "Move Left", "View", "A" },
    { 39, "Move Right", "View", "D" },
    { 40, "Whole Beat", "View (Snap to Grid)", "" },
    { 41, "1/2 Beat", "View (Snap to Grid)", "" },
    { 42, "1/4 Beat", "View (Snap to Grid)", "" },
    { 43, "1/6 Beat", "View (Snap to Grid)", "" },
    { 44, "1/8 Beat", "View (Snap to Grid)", "" },
    { 45, "1/12 Beat", "View (Snap to Grid)", "" },
    { 46, "1/16 Beat", "View (Snap to Grid)", "" },
    { 47, "1/32 Beat", "View (Snap to Grid)", "" },
    { 48, "No Snapping", "View (Snap to Grid)", "" },
    { 49, "Show Snapping Grid", "View", "" },
    { 50, "Show Pitch Curves", "View", "" },
    { 51, "Pitch Deviation", "Parameter Panel", "Alt+1" },
    { 52, "Vibrato Envelope", "Parameter Panel", "Alt+2" },
    { 53, "Loudness", "Parameter Panel", "Alt+3" },
    { 54, "Tension", "Parameter Panel", "Alt+4" },
    { 55, "Breathiness", "Parameter Panel", "Alt+5" },
    { 56, "Voicing", "Parameter Panel", "Alt+6" },
    { 57, "Gender", "Parameter Panel", "Alt+7" },
    { 58, "Exchange Edit/Display Views", "Parameter Panel", "Alt+X" },
    { 59, "Pitch Deviation", "Parameter Panel (Display)", "Ctrl+Alt+1" },
    { 60, "Vibrato Envelope", "Parameter Panel (Display)", "Ctrl+Alt+2" },
    { 61, "Loudness", "Parameter Panel (Display)", "Ctrl+Alt+3" },
    { 62, "Tension", "Parameter Panel (Display)", "Ctrl+Alt+4" },
    { 63, "Breathiness", "Parameter Panel (Display)", "Ctrl+Alt+5" },
    { 64, "Voicing", "Parameter Panel (Display)", "Ctrl+Alt+6" },
    { 65, "Gender", "Parameter Panel (Display)", "Ctrl+Alt+7" },
    { 66, "Freehand", "Parameter Panel (Editing)", "" },
    { 67, "Freehand (Overlay)", "Parameter Panel (Editing)", "" },
    { 68, "Line", "Parameter Panel (Editing)", "" },
    { 69, "Eraser", "Parameter Panel (Editing)", "" },
    { 70, "Edit...", "Glottal Effects", "" },
    { 71, "Delete", "Glottal Effects", "" },
    { 72, "Save as Preset...", "Glottal Effects", "" },
    { 73, "Rescan", "Glottal Effects", "" },
    { 74, "Add Parameter Panel", "View", "Alt+P" },
    { 75, "Add Glottal Effects Panel", "View", "Alt+G" },
    { 76, "Add Instrumental Panel", "View", "Alt+I" },
    { 77, "Detach Panel", "View", "Alt+D" },
    { 78, "Dock Panel to the Top", "View", "Alt+U" },
    { 79, "Dock Panel to the Bottom", "View", "Alt+B" },
    { 80, "Close Panel", "Parameter Panel", "Alt+W" },
    { 81, "Hide Panels", "Parameter Panel", "Alt+Q" },
    { 82, "Open Mixer Panel", "View", "Alt+M" },
    { 83, "Open Phoneme Viewer", "View", "Alt+V" },
    { 84, "Mute Instrumental Track", "Mixer", "" },
    { 85, "Play", "Project", "Space" },
    { 86, "Play Selection", "Project", "Shift+Space" },
    { 87, "Loop Selection", "Project", "Alt+Space" },
    { 88, "Play From the Beginning", "Project", "" },
    { 89, "Play From Measure...", "Project", "" },
    { 90, "Transport to the Beginning", "Project", "Alt+A" },
    { 91, "Transport to the End", "Project", "Alt+E" },
    { 92, "Transport to Measure...", "Project", "Alt+T" },
    { 93, "Create a New Track", "Project", "Ctrl+Alt+T" },
    { 94, "Copy the Current Track", "Project", "Ctrl+Alt+C" },
    { 95, "Delete the Current Track", "Project", "Ctrl+Alt+D" },
    { 96, "Go to the Next Track", "Project", "Ctrl+Alt+F" },
    { 97, "Go to the Previous Track", "Project", "Ctrl+Alt+A" },
    { 98, "Open Track Manager...", "Project", "Ctrl+Alt+M" },
    { 99, "Voice Database...", "Settings", "Ctrl+Alt+V" },
    { 100, "Render to File...", "Project", "Alt+R" },
    { 101, "User Dictionary...", "Settings", "Ctrl+Alt+U" },
    { 102, "Connect to Plugin Host...", "Settings", "Alt+H" },
    { 103, "Disconnect From Host", "Settings", "" },
    { 104, "Allow Host Playback Blocking", "Settings", "" },
    { 105, "Audio Device...", "Settings", "" },
    { 106, "Preferences...", "Settings", "Ctrl+Alt+P" },
    { 108, "Check for Updates", "Help", "" },
    { 109, "Go to Online Manual", "Help", "" },
    { 110, "Go to Lirenta Forum", "Help", "" },
    { 111, "About Lirenta", "Help", "" },
};

// Linear search of the table; gives null for any id without an entry, such as 107.
const Entry* findEntry (int id)
{
    for (auto& e : entries)
        if (e.id == id)
            return &e;

    return nullptr;
}

// "Ctrl+Alt+T": Ctrl is the framework's command modifier; a single letter
// is its lower-case key; "=", "-" and digits are main-keyboard keys.
juce::KeyPress parseKeyPress (const juce::String& text)
{
    // For example, "Ctrl+Alt+T" splits into "Ctrl", "Alt" and "T": the last part is the key and
    // the others are modifiers.
    auto parts = juce::StringArray::fromTokens (text, "+", {});

    // "Ctrl+-" and "Ctrl+=" have no empty parts; a lone "+" never occurs.
    int mods = 0;
    const auto key = parts[parts.size() - 1];

    // Modifier names other than Ctrl, Alt and Shift are ignored.
    for (int i = 0; i < parts.size() - 1; ++i)
    {
        if (parts[i] == "Ctrl")       mods |= juce::ModifierKeys::commandModifier;
        else if (parts[i] == "Alt")   mods |= juce::ModifierKeys::altModifier;
        else if (parts[i] == "Shift") mods |= juce::ModifierKeys::shiftModifier;
    }

    int code = 0;

    // Named keys are checked first. Otherwise the key's first character, lower-cased, is the key
    // code, so "T" gives 't' and "=" stays '='.
    if (key == "Space")        code = juce::KeyPress::spaceKey;
    else if (key == "Escape")  code = juce::KeyPress::escapeKey;
    else if (key == "Delete")  code = juce::KeyPress::deleteKey;
    else                       code = (int) juce::CharacterFunctions::toLowerCase (key[0]);

    // For "Ctrl+Alt+T" this gives code 't' with the command and alt modifiers; no text character
    // is attached.
    return juce::KeyPress (code, juce::ModifierKeys (mods), 0);
}

// Commands that act on selected notes need a selection and are off during playback.
bool selectionCommandDisabled (const CommandState& s) { return ! s.selection || s.playing; }

// The disabled and ticked flags of a command below 10000.
void setFlags (int id, const CommandState& s, bool& disabled, bool& ticked)
{
    // Indexed by id − 40: id 40 (Whole Beat) matches granularity 1, id 45 matches 12, and id 48
    // (No Snapping) matches 0. That is why id 20 (snap to grid) is disabled at granularity 0.
    static constexpr int granularities[] = { 1, 2, 4, 6, 8, 12, 16, 32, 0 };

    // The ranges here and the cases of the switch below cover separate ids, so each flag of a
    // command is set in one place only.
    if (id >= 20 && id <= 30)
        disabled = (id == 20 && s.granularity == 0) || selectionCommandDisabled (s);
    else if (id >= 40 && id <= 48)
        ticked = s.granularity == granularities[id - 40];
    else if (id >= 51 && id <= 57)
        ticked = s.editParameter == id - 51;
    else if (id >= 59 && id <= 65)
        ticked = s.displayParameter == id - 59;

    switch (id)
    {
        // Save is active only when there are unsaved changes.
        case 3:   disabled = ! s.modified; break;
        case 9:   disabled = s.playing; break;
        case 10:  disabled = s.playing || ! s.instrumental; break;
        // Undo and Redo are off during playback, whatever the history holds.
        case 11:
        case 12:  disabled = s.playing; break;
        // Copy needs only a selection, so unlike Cut and Delete it stays active during playback.
        case 15:  disabled = ! s.selection; break;
        case 16:
        case 19:  disabled = selectionCommandDisabled (s); break;
        case 17:
        case 18:  disabled = s.playing || ! s.clipboard; break;
        case 31:  ticked = s.noteCreationMode; break;
        case 32:  ticked = s.syncParameterMode; break;
        case 35:  ticked = s.magnifiedView; break;
        case 49:  ticked = s.snappingGridShown; break;
        case 50:  ticked = s.pitchCurvesShown; break;
        case 75:  disabled = s.glottalEffectsPanelDocked; break;
        case 76:  disabled = s.instrumentalPanelDocked; break;
        // dockState 2 ticks Detach, 1 ticks Dock to the Top and 0 ticks Dock to the Bottom.
        case 77:  ticked = s.dockState == 2; break;
        case 78:  ticked = s.dockState == 1; break;
        case 79:  ticked = s.dockState == 0; break;
        // The ticked state is inverted, so Hide Panels shows a tick while the panels are hidden.
        case 81:  ticked = ! s.panelsShown; break;
        // Play stays active during playback so it can pause. When stopped it is disabled while
        // something is being edited.
        case 85:  disabled = ! s.playing && s.editing; break;
        case 86:
        case 87:
        case 88:
        case 89:
        // The other playback starts and Render are disabled both while playing and while editing.
        case 100: disabled = s.playing || s.editing; break;
        case 93:
        case 94:  disabled = s.playing; break;
        // The current track cannot be deleted while it is the only one; moving between tracks
        // needs at least two.
        case 95:  disabled = s.playing || s.tracks == 1; break;
        case 96:
        case 97:  disabled = s.tracks <= 1; break;
        case 102:
        case 105:
        case 106: disabled = s.playing; break;
        case 103: disabled = s.playing || ! s.linked; break;
        // The tick does not depend on the disabled flag: it shows the setting even while the
        // command cannot be used.
        case 104:
            disabled = s.playing || ! s.linked;
            ticked = s.linkExists && s.blockingAllowed;
            break;
        default:  break;
    }
}
} // namespace

const std::vector<int>& CommandTable::getAllCommands()
{
    // Built once, on the first call. The vector's order is not the id order: 58 comes after 73, 83
    // before 82, and 107 is left out.
    static const std::vector<int> ids = []
    {
        std::vector<int> v;
        auto addRange = [&v] (int first, int last)
        {
            for (int id = first; id <= last; ++id)
                v.push_back (id);
        };

        addRange (1, 57);
        addRange (59, 73);
        v.push_back (58);
        addRange (74, 81);
        v.push_back (83);
        v.push_back (82);
        addRange (84, 106);
        addRange (108, 111);
        // Each track-transfer family adds numTrackTransferCommands consecutive ids, starting at
        // its base.
        addRange (transferToTrackBase, transferToTrackBase + numTrackTransferCommands - 1);
        addRange (copyToTrackBase, copyToTrackBase + numTrackTransferCommands - 1);
        return v;
    }();

    return ids;
}

juce::String CommandTable::getUntranslatedName (int commandID, bool playing)
{
    // During playback the play command is named Pause; the table holds only its stopped name.
    if (commandID == playPause && playing)
        return "Pause";

    if (auto* e = findEntry (commandID))
        return e->name;

    return {};
}

bool CommandTable::getCommandInfo (int id, const CommandState& state, juce::ApplicationCommandInfo& info)
{
    bool disabled = false, ticked = false;

    // Every id at or above copyToTrackBase is taken as a copy, and every other id at or above
    // transferToTrackBase as a transfer.
    if (id >= transferToTrackBase)
    {
        const bool copy = id >= copyToTrackBase;
        // The number shown counts from 1: transferToTrackBase gives "Transfer to Track 1", and
        // copyToTrackBase + 2 gives "Copy to Track 3".
        const int number = copy ? id - (copyToTrackBase - 1) : id - (transferToTrackBase - 1);
        info.setInfo (TRANS (copy ? "Copy to Track" : "Transfer to Track") + " " + juce::String (number), {},
                      TRANS ("Notes (Track Transfer)"), 0);
        disabled = selectionCommandDisabled (state);
    }
    else
    {
        auto* e = findEntry (id);

        // An unknown id returns false and sets nothing in info.
        if (e == nullptr)
            return false;

        // The name goes through getUntranslatedName, so Play becomes Pause during playback before
        // it is translated.
        info.setInfo (TRANS (getUntranslatedName (id, state.playing)), {}, TRANS (e->category), 0);

        // Each blank-separated entry becomes one default key press: "Ctrl+Y Ctrl+Shift+Z" gives
        // two, and an empty string gives none.
        for (auto& key : juce::StringArray::fromTokens (e->keys, " ", {}))
            info.addDefaultKeypress (parseKeyPress (key).getKeyCode(), parseKeyPress (key).getModifiers());

        setFlags (id, state, disabled, ticked);
    }

    // Ids with no flag rule stay active and unticked.
    info.setActive (! disabled);
    info.setTicked (ticked);
    return true;
}
