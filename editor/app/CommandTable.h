#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** What the command states are computed from, read from the running editor
    at the moment the framework asks (MainComponent::getCommandState). */
struct CommandState
{
    bool playing = false;
    bool selection = false;          // at least one selected note
    bool clipboard = false;          // the note clipboard holds notes
    bool modified = false;
    bool editing = false;            // an edit gesture is not finished
    int granularity = 8;             // 0 (no snapping), 1, 2, 4, 6, 8, 12, 16 or 32
    int tracks = 1;
    bool instrumental = false;       // an instrumental file is set
    int editParameter = 7;           // of the active parameter panel; 7: none
    int displayParameter = 7;
    int dockState = 2;               // 0 bottom, 1 top, 2 detached or no active panel
    bool panelsShown = false;
    bool linkExists = false;         // the global plug-in link exists
    bool linked = false;             // ... and is connected
    bool blockingAllowed = false;    // the link's host playback blocking flag
    bool noteCreationMode = false;
    bool syncParameterMode = false;
    bool magnifiedView = false;
    bool snappingGridShown = false;
    bool pitchCurvesShown = false;
    bool glottalEffectsPanelDocked = false;
    bool instrumentalPanelDocked = false;
};

/** The editor's commands: every user action is a numbered command of the
    application's command manager. This is their table: the ids in
    registration order, and for each its name, category, default keys and
    (from a CommandState) its disabled and ticked flags. Names and
    categories pass through the interface language's translation.

    Where two commands share a default key press (Ctrl+Alt+T: "Import as
    Tracks..." and "Create a New Track"), the one registered first runs. */
class CommandTable
{
public:
    enum CommandIDs
    {
        newProject = 1, openProject, saveProject, saveProjectAs, importScore, importAsTracks,
        exportMidi, exportUst, importInstrumental, unloadInstrumental,
        undo = 11, redo,
        openPhonemeViewer = 83, muteInstrumental = 84,
        playPause = 85, playSelection, loopSelection, playFromBeginning, playFromMeasure,
        transportToBeginning, transportToEnd, transportToMeasure,
        createTrack = 93, copyTrack, deleteTrack, nextTrack, previousTrack, openTrackManager,
        voiceDatabase = 99, renderToFile = 100, userDictionary = 101,
        connectToHost = 102, disconnectFromHost, allowHostBlocking, audioDevice, preferences,
        checkForUpdates = 108, onlineManual, forum, about,
        transferToTrackBase = 10000, copyToTrackBase = 20000,
        numTrackTransferCommands = 16
    };

    // Every command id in registration order.
    static const std::vector<int>& getAllCommands();

    /** Fills the information of one command from the state. Ids that are
        not commands (outside 1 to 111 and below 10000, and 107) are left
        untouched; returns whether the id is a command. */
    static bool getCommandInfo (int commandID, const CommandState& state, juce::ApplicationCommandInfo& info);

    // The command's name untranslated (as the table holds it), or empty.
    static juce::String getUntranslatedName (int commandID, bool playing);
};
