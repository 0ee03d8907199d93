#pragma once

#include "app/Autosave.h"
#include "app/CommandTable.h"
#include "audio/PlaybackMix.h"
#include "audio/PluginInterface.h"
#include "audio/PreviewSource.h"
#include "audio/SynthesizerPlaybackTrack.h"
#include "audio/SynthesizerSource.h"
#include "audio/TransportLink.h"
#include "model/EditHistory.h"
#include "model/ExpressionBuffer.h"
#include "model/Project.h"
#include "pianoroll/PianoRollComponent.h"
#include "tracks/TrackManagerComponent.h"
#include "voicedb/DBSettingsComponent.h"
#include "voicedb/EngineInstance.h"
#include "voicedb/PhonemeTableViewer.h"

#include <array>

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <optional>

class MainApplication;
class TrackManagerComponent;
class DBSettingsComponent;
class PreferencesComponent;
class DictionaryEditor;
class PhonemeTableViewer;

/** The content of the main window and the hub of the running editor. It
    holds the open document (the project and its edit history, whose save
    point tells whether the document is modified), one expression buffer,
    engine instance and synthesis source per track (always one of each per
    track, in the project's track order), and plays the project: it is the
    audio source that its player hands to the application's audio device
    (the sound card, or the plug-in link's device) while playing.

    Its construction posts itself a start-up request, which runs once the
    window exists and the message loop delivers it: the timer starts at the
    rate of "playheadRefreshRate" (12 to 60 Hz), and the start-up file of the
    command line is opened as the whole project. The timer moves the
    playback on (play range and loop, the end of playback), autosaves and
    follows the rate setting.

    Transport: a start, stop or seek may come from the user or from the
    plug-in host. With a link, the user's start asks the host to seek and
    play too, and a user's stop during host-driven play asks the host to
    stop and waits for its stop (stopping locally after a second without
    one). The host's requests arrive on the link's thread and are carried
    out on the message thread.

    Threads: everything runs on the message thread except the audio source
    side (the audio device's thread, or the link's thread with the link's
    device), prerenderFinished (a synthesis thread) and the link's listener
    slots (the link's thread, which only post messages). */
class MainComponent : public juce::Component,
                      private juce::Timer,
                      public juce::AudioSource,
                      private juce::MessageListener,
                      private SynthesizerSource::Listener,
                      private PluginInterface::Listener,
                      private PianoRollComponent::Listener,
                      private EditingRecord::Listener,
                      private TrackManagerComponent::Listener,
                      private DBSettingsComponent::Listener,
                      public juce::FileDragAndDropTarget
{
public:
    MainComponent();
    ~MainComponent() override;

    void paint (juce::Graphics& g) override;

    /** Opens a project or score file as the whole project: playback stops,
        the reader that the file's extension names reads it into a scratch
        project, which on success replaces the open one (untitled for a
        foreign score) and counts as modified; a project file also goes to
        the front of the recent files. A failure shows its message under
        "Invalid Input" and leaves the open project, and everything playing
        it, as it was; a file of no known type changes nothing. */
    void importFile (const juce::File& file) { importFile (file, false); }
    /** With asNewTracks, the file's tracks are appended to the open project
        instead (one undo step each, fresh colours, no display order); its
        tempo map, meter, instrumental and mixer are dropped, and the open
        project's file, save point and instrumental stay. */
    void importFile (const juce::File& file, bool asNewTracks);

    //==============================================================================
    // Commands (message thread).

    // What the command states are computed from, as they are now.
    CommandState getCommandState() const;
    /** Runs a command of the command table: the file, history, transport,
        track and help commands here, every other one in the piano roll.
        Every command ends the looping of "Loop Selection". */
    void perform (int commandID, bool fromKeyPress);
    /** The user guide the build puts beside the program
        (docs/user-guide.html), which "Go to Online Manual" opens; without
        it, or when no web browser can be started, a message says so and
        names the file. */
    static juce::File getOnlineManualFile();
    void goToOnlineManual();
    /** "Go to Lirenta Forum": opens the address of the setting
        "forumAddress" (empty by default). With none set, or one that is no
        http:// or https:// address, a message says so and nothing opens;
        so it does when no web browser can be started. */
    void goToForum();
    /** Opens the address in the user's web browser (BrowserLauncher), or
        hands it to urlOpener when one is set (tests). When no browser shows
        it, a message box with the title and text says so. */
    void openUrl (const juce::URL& address, const juce::String& title, const juce::String& failure);
    // Receives the address and what to run when no browser showed it.
    std::function<void (const juce::URL&, std::function<void()> onFailure)> urlOpener;
    /** The save-changes question of New, Open, Import and the quit request
        (titled by the caller), asked only when the project is modified;
        false when the user cancels or the save did not complete. */
    bool askToSaveChanges (const juce::String& title);

    /** The file commands. New, Open and Import first ask whether to save a
        modified document ("Save" saves, and a save that was cancelled or
        failed ends the command). Every file choice goes through the show
        step; the working directory is restored after it. */
    void newProject();
    void openProject();
    // Returns whether the project was saved.
    bool saveProject (bool saveAs);
    void importScore (bool asNewTracks);
    void exportMidi();
    void exportUst();

    /** Track operations that keep one engine instance and one source per
        track, in the project's order. insertTrack copies the track in at
        index (-1 appends) and returns its index; with record the change is
        one undo step. */
    int insertTrack (int index, const Track* track, bool record);
    void deleteTrack (int index, bool record);

    //==============================================================================
    // Tracks and their voices (MainComponentTracks.cpp; message thread).

    /** Makes the track current everywhere: the piano roll, the track
        manager's row and the voice database settings (setCurrentTrack). */
    void selectTrack (int index);
    /** The voice database settings follow the track: they select its voice
        (when installed) and show that voice's defaults with the track's own
        values in their place; the phoneme viewer shows the voice's table. */
    void setCurrentTrack (int index);
    // Appends a copy of the track named "<name> - Copy" with the same voice
    // (one undo step); the current track stays. Returns its index.
    int copyTrack (int index);
    // Appends a default track without a voice (one undo step).
    int addNewTrack();
    /** Gives the track the voice selected in the voice database settings
        (none selected: no voice) and loads it into the track's engine; with
        record, one undo step. */
    void applyDatabaseToTrack (Track* track, bool record);
    // The track takes the default note settings shown in the voice database
    // settings; with record, one undo step.
    void applyTrackDefaults (Track* track, bool record);
    // The track whose voice the voice database settings show and edit.
    Track* getDBTrack() const noexcept { return dbTrack; }
    // The tool components (made by the start-up request; null before).
    TrackManagerComponent* getTrackManager() const noexcept { return trackManager.get(); }
    DBSettingsComponent* getDBSettings() const noexcept { return dbSettings.get(); }
    PhonemeTableViewer* getPhonemeViewer() const noexcept { return phonemeViewer.get(); }

    /** 0 without snapping; n for a snap length of a quarter note / n with n
        one of the "Snap to Grid" granularities; 0 for any other length. */
    int getSnapGranularity() const;
    // Writes the view state (modes, snapping, grid, pitch curves) to the
    // settings, as the quit does; the next start restores it.
    void storeViewState();

    // Dropped files: one file of a score or project type (the extension
    // after the last '.' of the name, exactly as written).
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    // Whether the document changed since it was opened or saved.
    bool isModified() const;
    /** The project file's name: the text after the last "/" up to the last
        "." that follows it (to the end when none does); empty for a
        project that has no file. */
    juce::String getProjectFileName() const;

    Project& getProject() noexcept { return project; }
    EditHistory& getEditHistory() noexcept { return editHistory; }

    // The timer's rate in Hz.
    int getPlayheadRefreshRate() const noexcept { return playheadRefreshRate; }
    // Whether the start-up request has run.
    bool hasStarted() const noexcept { return started; }

    //==============================================================================
    /** Tool windows and dialogs (message thread). The track manager, voice
        database settings, dictionary editor and phoneme viewer are made at
        start-up and live as long as this component; their windows are made
        on first use, hidden (never deleted) by closing, and shown again as
        the user left them. Preferences and Audio Settings are modal windows
        made anew each time. */
    void showVoiceDatabaseSettings();
    void showTrackManager();
    void showDictionaryEditor();
    void showPhonemeViewer();
    void showPreferences();
    void showAudioSettings();
    /** Tells the user that no audio device is open, so nothing can play;
        its "Audio Settings..." button opens Audio Settings. */
    void tellNoAudioDevice();
    /** Asks for the plug-in's host and port and connects; a failed connect
        says so and keeps the link and audio device there were. */
    void connectToPluginHost();
    // With a connected link: drops it, then opens Audio Settings.
    void disconnectFromHost();
    void toggleHostPlaybackBlocking();
    // "Play From Measure" (play) and "Transport to Measure".
    void askForMeasure (bool play);

    enum class ToolWindow { voiceDatabase, trackManager, dictionary, phonemeViewer };
    // The kept window, or null before it was first shown or once deleted.
    juce::DialogWindow* getToolWindow (ToolWindow which) const noexcept { return toolWindows[(size_t) which].getComponent(); }

    //==============================================================================
    /** The instrumental: instrumentalFile is the one truth about it (an
        empty path: none); every change sets it and then loads it. Loading
        stops playback, opens a reader for the file and shows its waveform,
        and names it in the project (relative to the project file's folder
        when the project has a file, else the full path). An unreadable file
        says "Failed to load the audio file." and leaves no instrumental;
        false then. */
    bool loadInstrumental();
    // "Import Instrumental..." (an MP3 may be converted to WAV first) and
    // "Unload Instrumental": one undo step each.
    void importInstrumental();
    void unloadInstrumental();
    const juce::File& getInstrumentalFile() const noexcept { return instrumentalFile; }
    // Whether a reader plays the instrumental.
    bool isInstrumentalReadable() const noexcept { return instrumentalReader != nullptr; }
    // Where the instrumental's transport reads, in the instrumental's
    // seconds (negative before its beginning), once it runs: it starts when
    // the voices have prerendered after a start. None before it first runs.
    std::optional<double> getInstrumentalPosition() const
    {
        return instrumentalTransport.isPlaying() ? std::optional<double> (instrumentalTransport.getCurrentPosition()) : std::nullopt;
    }

    //==============================================================================
    // Transport (message thread).

    /** Starts playback from the playback position. With a link, a start not
        from the host first asks the host to seek there and play; a start
        from the host marks the playback as driven by the host. Refused
        (with EndOfStream to a link) when no track's engine is on, or when
        an enabled track's engine has no voice database loaded (the first
        such track becomes current and "Voice Database..." runs, so that
        the user can choose one), or when a source cannot claim its engine
        (the claims already made are given back). Refused as well when the
        application has no audio device open: a message says so and offers
        Audio Settings. */
    void startPlayback (bool fromHost);
    /** Stops playback; every source is left at the same time. A user's stop
        during host-driven play only asks the host to stop (HostStop); the
        host's stop then stops the editor, or, when none arrives within a
        second, the editor stops by itself and tells the host EndOfStream. */
    void stopPlayback (bool fromHost);
    /** Moves every source and the piano roll's playhead to the time (the
        host's seek also turns the view's page to it); while playing,
        playback restarts there. A seek not from the host is sent to a link
        (HostSeek). */
    void seek (double seconds, bool fromHost);
    /** The playback clock: the position in seconds of the source of the
        last track whose engine is on; -1 when no track's engine is on. */
    double getPlaybackPosition();
    bool isPlaying() const noexcept { return playing; }
    bool isHostDrivenPlay() const noexcept { return hostDrivenPlay; }

    /** The range of "Play Selection" and "Loop Selection" in ticks ({0, 0}:
        none): playback ends (or, with loop, seeks back to the start) at
        the first timer tick after the range's end. */
    void setPlayRange (juce::int64 start, juce::int64 end, bool loop);

    /** Reads the four engine settings, clamps them and gives them to every
        source; they reach the engines at the next start. */
    void applyEngineSettings();
    // The setting "autosaveInterval" changed.
    void autosaveIntervalChanged() noexcept { autosave.intervalChanged(); }
    Autosave& getAutosave() noexcept { return autosave; }

    // The link that playback messages go to (the global plug-in link unless
    // a test sets another; null restores it).
    void setTransportLink (TransportLink* link) noexcept;

    // The per-track machinery, in the project's track order.
    int getNumTrackPlayers() const noexcept { return sources.size(); }
    SynthesizerSource* getSource (int index) const noexcept { return sources[index]; }
    EngineInstance* getEngine (int index) const noexcept { return engines[index]; }
    ExpressionBuffer* getExpressionBuffer (int index) const noexcept { return pianoRoll.getExpressionBuffer (index); }
    // The editing view, which owns the document and its expression buffers.
    PianoRollComponent& getPianoRoll() noexcept { return pianoRoll; }
    // The player that the audio device pulls while playing.
    juce::AudioSourcePlayer& getPlaybackPlayer() noexcept { return playbackPlayer; }
    PlaybackMix& getPlaybackMix() noexcept { return mix; }

    //==============================================================================
    // Audio source: the mix of every enabled track, the instrumental and the
    // master gains (audio thread; prepare and release also where the player
    // gets or loses this source).
    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override;
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

    //==============================================================================
    /** The note preview (the piano roll's preview slot): a start sounds the
        pitch at the volume of "previewVolume" (default 0.8; 0 or less, or
        not a number above 0: nothing happens, not even a release), a stop
        releases the sounding note. */
    void previewNote (bool start, int pitch) override;
    PreviewSource& getPreviewSource() noexcept { return previewSource; }

    /** The piano roll's phoneme slot ("Convert to Phonemes"): the phonemes
        of a one-note lyric as the current track's engine splits it,
        separated by spaces; empty when the engine cannot split it (no voice
        loaded). */
    juce::String getPhonemesForLyric (const juce::String& lyric) override;
    // Plays the preview on the audio device once the start-up request ran.
    juce::AudioSourcePlayer& getPreviewPlayer() noexcept { return previewPlayer; }

    /** "Render to File...": the dialog (tracks whose engine has a voice
        loaded start ticked), the one question about files that exist; then
        playback stops, the position goes to 0, the progress window renders
        and warns about what went wrong, and the position comes back.
        Cancel anywhere leaves playback alone. */
    void renderToFile();

    // The timer's work, as one tick (tests call it to step the timer).
    void timerCallback() override;

    // How long the host is given to answer a HostStop.
    static constexpr juce::uint32 hostStopTimeoutMs = 1000;

private:
    void handleMessage (const juce::Message& message) override;
    void runStartupRequest();

    // Rebuilds everything that depends on the track list after the whole
    // project was replaced; tracks without a voice name take voiceInUse.
    void projectReplaced (const juce::String& voiceInUse);
    // Stops and deletes the sources, engines and expression buffers of the
    // open project (before its tracks are replaced).
    void deleteTrackPlayers();
    // Makes the engine instance (without a voice) and the source of track
    // index, appended or inserted.
    void appendTrackPlayer (int index);
    void insertTrackPlayer (int index);
    // Replaces the whole project by source's content once every thread
    // reading the tracks stopped; its instrumental's name counts from
    // readFile's folder.
    void replaceProject (const Project& source, bool markModified, const juce::File& readFile = {});

    // EditingRecord::Listener: the track and voice records.
    void undoEditingRecord (const EditingRecord& record) override;
    void redoEditingRecord (const EditingRecord& record) override;

    // Tracks and voices (MainComponentTracks.cpp).
    void restoreViewState();
    void undoRedoVoiceRecord (const DBEditingRecord& record, bool redo);
    void restoreTrack (const TrackEditingRecord& record);
    // Gives the track the installed voice of its own name, or none (its
    // name kept) when no voice of that name is installed. A track without
    // a name takes voiceInUse (none when that is empty).
    void reloadTrackVoice (Track& track, const juce::String& voiceInUse = {});
    // The name of the voice the voice database settings show (the current
    // track's), or empty.
    juce::String getVoiceInUse() const;
    void applyVoice (Track& track, const VoiceDatabaseInfo& voice, const juce::String& name, bool record);
    // The settings select the track's voice and show its defaults; false
    // when no voice of the track's name is installed.
    bool showTrackVoice (const Track& track);
    void stopForVoiceChange();
    // TrackManagerComponent::Listener
    void tracksChanged() override;
    void databaseChangeRequested (const juce::String& name) override;
    // DBSettingsComponent::Listener
    void voiceChanged() override;
    void defaultsChanged (bool commit) override;

    void stopPlayback (bool fromHost, bool armHostStopFallback);
    // The adapters' engine flags become the tracks' (not while playing).
    void takeEngineFlags();
    // The clock as the audio thread reads it (the adapters' flags).
    double clockPosition() const;
    void setAllPositions (double seconds);
    TransportLink& link() const noexcept;

    // SynthesizerSource::Listener (a synthesis thread).
    void prerenderFinished() override;

    // PluginInterface::Listener (the link's thread): the host's transport
    // requests are posted to the message thread.
    void seekRequested (double seconds) override;
    void playbackStartRequested() override;
    void playbackStopRequested() override;
    void connectionLost() override;
    void interfaceDeleted (PluginInterface*) override;
    // The link was lost: playback stops, the link goes and the sound card
    // plays again, and the user is told (message thread).
    void pluginLinkLost();

    // PianoRollComponent::Listener (message thread); trackSelectionRequested
    // is the track manager's slot too.
    void seekRequested (juce::int64 ticks) override;
    void playbackRestartRequested (double instrumentalOffset) override;
    void trackSelectionRequested (int trackIndex) override;

    void resized() override;

    MainApplication* app = nullptr;
    juce::AudioDeviceManager* deviceManager = nullptr;
    juce::AudioFormatManager* formatManager = nullptr;

    // The piano roll owns the document (the project, its edit history and
    // an expression buffer per track); it outlives the sources reading its
    // buffers, which are declared after it.
    PianoRollComponent pianoRoll;
    Project& project;
    EditHistory& editHistory;

    PreviewSource previewSource;
    juce::AudioSourcePlayer playbackPlayer;
    juce::AudioSourcePlayer previewPlayer;
    std::unique_ptr<juce::AudioFormatReaderSource> instrumentalReader;
    juce::AudioTransportSource instrumentalTransport;
    double instrumentalSampleRate = 44100.0;

    // Entry i belongs to the project's track i; sources go before engines.
    juce::OwnedArray<EngineInstance> engines;
    juce::OwnedArray<SynthesizerSource> sources;
    juce::OwnedArray<SynthesizerPlaybackTrack> trackViews;
    juce::Array<PlaybackTrack*> mixTracks;    // the views as the mix takes them

    PlaybackMix mix;
    Autosave autosave;

    // The voice settings' track: always a track of the project or null.
    Track* dbTrack = nullptr;
    bool restartPending = false;
    bool selectingTrack = false;
    // The track's defaults when a drag in the settings began (its undo's "before").
    std::unique_ptr<DBDefaults> defaultsBeforeDrag;

    TransportLink* testLink = nullptr;
    PluginInterface* listenedLink = nullptr;

    int playheadRefreshRate = 30;
    bool started = false;
    bool playing = false;
    bool hostDrivenPlay = false;
    bool hostStopPending = false;
    juce::uint32 hostStopSentAt = 0;
    juce::int64 playRangeStart = 0, playRangeEnd = 0;
    bool loopPlayRange = false;

    // Claimed by the first synthesis thread that finds every track
    // prerendered after a start: it positions and starts the instrumental.
    std::atomic<bool> instrumentalClaimed { false };
    std::atomic<double> instrumentalOffset { 0.0 };
    std::atomic<double> playbackSampleRate { 44100.0 };   // the player's, for the blocks' times

    //==============================================================================
    // Tool components, windows and the instrumental (MainComponentTools.cpp,
    // MainComponentInstrumental.cpp). The components are made in this order
    // by the start-up request and deleted in reverse, after their windows.
    void createToolComponents();
    void showKeptWindow (ToolWindow which, const juce::String& title, juce::Component& content,
                         int width, int height, juce::Rectangle<int> limits);
    void deleteToolWindows();
    /** keepUnreadable (opening a project, undo and redo): a file that
        cannot be read keeps its name in the project and in instrumentalFile,
        is named in the message and is not played. */
    bool loadInstrumental (bool keepUnreadable);
    // The instrumental named in the project just read from readFile.
    void takeInstrumentalOf (const juce::File& readFile);
    // The name the project stores for the instrumental when saved as target.
    void nameInstrumentalFor (const juce::File& target);
    // Undo or redo of an instrumental file record; false for other records.
    bool applyInstrumentalRecord (const EditingRecord& record, bool redo);
    void setInstrumentalSource (const juce::File& file);

    std::unique_ptr<TrackManagerComponent> trackManager;
    std::unique_ptr<DBSettingsComponent> dbSettings;
    std::unique_ptr<PreferencesComponent> preferences;
    std::unique_ptr<DictionaryEditor> dictionaryEditor;
    std::unique_ptr<PhonemeTableViewer> phonemeViewer;
    std::array<juce::Component::SafePointer<juce::DialogWindow>, 4> toolWindows;
    juce::File instrumentalFile;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
