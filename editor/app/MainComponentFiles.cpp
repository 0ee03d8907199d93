// MainComponent: the project file commands, the import dispatcher, dropped
// files and the track operations they use.

#include "app/FileChoice.h"
#include "app/MainApplication.h"
#include "app/MainComponent.h"
#include "model/EditingRecord.h"
#include "model/MidiFormat.h"
#include "model/ScoreFiles.h"
#include "tracks/TrackManagerComponent.h"
#include "ui/ModalDialogs.h"
#include "ui/ModalShow.h"
#include "ui/ScoreImportDialogs.h"

namespace
{
// What a project-file reader's result means to the user, then which file
// and why it was refused.
juce::String projectFileFailureMessage (int result, const Project& reader)
{
    const auto message = result == Project::loadNotJSON       ? TRANS ("Failed to load the file.")
                       : result == Project::loadVersionTooNew ? TRANS ("Version not supported.")
                                                              : TRANS ("Invalid data structure.");
    return reader.getLoadFailure().isEmpty() ? message : message + "\n\n" + reader.getLoadFailure();
}

/** The chooser's file with the extension appended when it has none of the
    given ones (compared without case). The chooser asked about replacing
    the name it returned, not the appended one: when that exists, the user
    is asked here; none is returned when they refuse. */
juce::File withExtension (const juce::File& chosen, const juce::String& extension,
                          const juce::StringArray& accepted, juce::Component* owner)
{
    for (auto& e : accepted)
        if (chosen.hasFileExtension (e))
            return chosen;

    juce::File target (chosen.getFullPathName() + extension);

    if (target.exists())
    {
        auto box = ModalShow::createAlert (juce::MessageBoxIconType::WarningIcon, TRANS ("File already exists"),
                                           TRANS ("There's already a file called: FLNM")
                                                   .replace ("FLNM", target.getFullPathName())
                                               + "\n\n" + TRANS ("Are you sure you want to overwrite it?"),
                                           { { TRANS ("Overwrite"), 1, juce::KeyPress (juce::KeyPress::returnKey) },
                                             { TRANS ("Cancel"), 0, juce::KeyPress (juce::KeyPress::escapeKey) } },
                                           owner);

        if (ModalShow::showAlert (*box) != 1)
            return {};
    }

    return target;
}

void showFailure (const juce::String& title, const juce::String& message, juce::Component* owner,
                  const juce::String& detail = {})
{
    ModalShow::showMessage (juce::MessageBoxIconType::WarningIcon, TRANS (title),
                            TRANS (message) + (detail.isEmpty() ? juce::String() : "\n\n" + detail), owner);
}

// A writer's failure: which file and why follow the command's message.
void showWriteFailure (const juce::String& title, const juce::Result& result, juce::Component* owner)
{
    showFailure (title, "Please check if the target file is occupied by another program.", owner,
                 result.getErrorMessage());
}

// A project file that loaded only in part says what it left out.
void showLoadWarning (const Project& loaded, juce::Component* owner)
{
    if (loaded.getLoadWarning().isNotEmpty())
        showFailure ("Project Loaded in Part", loaded.getLoadWarning(), owner);
}

const juce::StringArray droppableExtensions { ".l7p", ".json", ".ccs", ".mid", ".midi", ".sk", ".ust", ".vpr", ".vsqx" };
} // namespace

//==============================================================================
juce::File chooseFile (const juce::String& title, const juce::String& filter, const juce::File& start, bool save)
{
    const ModalShow::FileChoice chooser { title, start, filter };
    const int flags = save ? juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                 | juce::FileBrowserComponent::warnAboutOverwriting
                           : juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
    const auto files = ModalShow::showFileChooser (chooser, flags);
    return files.isEmpty() ? juce::File() : files.getFirst();
}

//==============================================================================
bool MainComponent::askToSaveChanges (const juce::String& title)
{
    if (! isModified())
        return true;

    switch (showSaveChangesDialog (TRANS (title)))
    {
        case 0:  return false;
        case 1:  return saveProject (false) && ! isModified();
        default: return true;
    }
}

void MainComponent::replaceProject (const Project& source, bool markModified, const juce::File& readFile)
{
    // Nothing may read the tracks while they are replaced: playback stops
    // here even while the host drives it, the sources' threads end, then
    // the piano roll stops the expression threads before the tracks go.
    stopPlayback (false);

    if (playing)
        stopPlayback (true, false);

    const auto voiceInUse = getVoiceInUse();
    deleteTrackPlayers();

    // Nothing may keep pointing at the old tracks once they go: the voice
    // settings' track and the track manager's rows.
    dbTrack = nullptr;
    defaultsBeforeDrag.reset();

    if (trackManager != nullptr)
        trackManager->setProject (nullptr);

    pianoRoll.replaceProject (source, markModified);
    pianoRoll.setLeftQuarter (0.0);
    projectReplaced (voiceInUse);
    takeInstrumentalOf (readFile);
}

void MainComponent::newProject()
{
    if (! askToSaveChanges ("New"))
        return;

    Project fresh;
    fresh.resetToDefault();
    replaceProject (fresh, false);
}

void MainComponent::openProject()
{
    if (! askToSaveChanges ("Open"))
        return;

    WorkingDirectoryKeeper keeper;
    const auto file = chooseFile (TRANS ("Open"), "*.l7p", {}, false);

    if (file == juce::File())
        return;

    stopPlayback (false);

    // The file is read into a scratch project: a failed read touches
    // nothing of the open one.
    Project scratch;
    const int result = scratch.loadFromFile (file, "la");

    if (result != Project::loadOk)
    {
        showFailure ("Invalid Input", projectFileFailureMessage (result, scratch), this);
        return;
    }

    if (app != nullptr)
        app->addRecentFile (file.getFullPathName());

    replaceProject (scratch, false, file);
    showLoadWarning (scratch, this);
}

bool MainComponent::saveProject (bool saveAs)
{
    juce::File target;

    if (saveAs || ! juce::File::isAbsolutePath (project.filePath))
    {
        WorkingDirectoryKeeper keeper;
        const auto start = juce::File::isAbsolutePath (project.filePath) ? juce::File (project.filePath) : juce::File();
        const auto chosen = chooseFile (TRANS (saveAs ? "Save As" : "Save"), "*.l7p", start, true);

        if (chosen == juce::File())
            return false;

        target = withExtension (chosen, ".l7p", { "l7p" }, this);

        if (target == juce::File())
            return false;
    }
    else
    {
        target = juce::File (project.filePath);
    }

    // The instrumental is named from the target's folder; a failed save
    // keeps the name it had.
    const auto instrumentalName = project.instrumental.filename;
    nameInstrumentalFor (target);

    // The write goes through a temporary file beside the target: a failed
    // save leaves the file on disk as it was.
    if (const auto saved = project.saveToFile (target); saved.failed())
    {
        project.instrumental.filename = instrumentalName;
        showWriteFailure ("Failed to save the score.", saved, this);
        return false;
    }

    editHistory.markSaved();
    project.filePath = target.getFullPathName();

    if (app != nullptr)
    {
        app->addRecentFile (target.getFullPathName());
        app->updateWindowCaption();
    }

    return true;
}

void MainComponent::importScore (bool asNewTracks)
{
    if (! asNewTracks && ! askToSaveChanges ("Import"))
        return;

    WorkingDirectoryKeeper keeper;
    const auto file = chooseFile (TRANS ("Import"),
                                  asNewTracks ? "*.ccs;*.json;*.mid;*.midi;*.l7p;*.sk;*.ust;*.vpr;*.vsqx"
                                              : "*.ccs;*.json;*.mid;*.midi;*.sk;*.ust;*.vpr;*.vsqx",
                                  {}, false);

    if (file != juce::File())
        importFile (file, asNewTracks);
}

void MainComponent::importFile (const juce::File& file, bool asNewTracks)
{
    const auto reader = scoreReaderFor (file);

    if (reader == ScoreReader::none)
        return;

    stopPlayback (false);

    // The readers ask their questions (VPR and VSQX options, the MIDI
    // tracks to import) in the editor's dialogs; Cancel in any of them ends
    // the import and leaves the open project as it was.
    Project scratch;
    ScoreImportDialogs chooser (this);
    juce::String failure;
    const int result = importScoreFile (scratch, file, chooser, failure);

    if (reader == ScoreReader::projectFile)
    {
        if (result == Project::loadOk)
        {
            if (app != nullptr)
                app->addRecentFile (file.getFullPathName());
        }
        else
        {
            failure = projectFileFailureMessage (result, scratch);
        }
    }

    if (result != importSucceeded)
    {
        if (failure.isNotEmpty())
            showFailure ("Invalid Input", failure, this);
        return;
    }

    if (! asNewTracks)
    {
        replaceProject (scratch, true, file);
        showLoadWarning (scratch, this);
        return;
    }

    // The tracks without a voice take the voice in use (their undo records
    // hold it, so that a redo brings it back with them).
    const auto voiceInUse = getVoiceInUse();

    for (int i = 0; i < scratch.getNumTracks(); ++i)
    {
        auto* track = scratch.getTrack (i);
        track->displayOrder = -1;
        track->setColour (project.pickNewTrackColour());

        if (track->getDbName().isEmpty())
            track->setDbName (voiceInUse);

        if (auto* appended = project.getTrack (insertTrack (-1, track, true)))
            reloadTrackVoice (*appended);
    }

    setCurrentTrack (pianoRoll.getCurrentTrackIndex());
    showLoadWarning (scratch, this);
}

//==============================================================================
int MainComponent::insertTrack (int index, const Track* track, bool record)
{
    // The audio thread walks the track players while playing.
    if (playing)
        stopPlayback (true, false);

    const int i = pianoRoll.insertTrack (index, track);

    if (record)
        editHistory.add (new TrackEditingRecord (this, TrackEditingRecord::added, i, project.getTrack (i)));

    insertTrackPlayer (i);
    applyEngineSettings();

    if (trackManager != nullptr)
        trackManager->refresh();

    return i;
}

void MainComponent::deleteTrack (int index, bool record)
{
    auto* track = project.getTrack (index);

    if (track == nullptr || project.getNumTracks() < 2)
        return;

    // The current track moves to the previous one in display order first;
    // without one the track stays (the piano roll would keep it too).
    if (track == pianoRoll.getCurrentTrack())
    {
        auto* previous = track->getPreviousTrackInDisplayOrder();

        if (previous == nullptr || previous == track)
            return;

        pianoRoll.setCurrentTrack (project.indexOfTrack (previous));
    }

    if (playing)
        stopPlayback (true, false);

    if (record)
        editHistory.add (new TrackEditingRecord (this, TrackEditingRecord::removed, index, track));

    if (dbTrack == track)
        dbTrack = nullptr;

    // The source and the engine go first: the source's thread reads the
    // track's expression buffer, which goes with the track.
    mixTracks.remove (index);
    trackViews.remove (index);
    sources.remove (index);
    engines.remove (index);

    pianoRoll.removeTrack (index);
    jassert (project.getNumTracks() == sources.size());

    // The track manager's rows let go of the track, and everything follows
    // the current track.
    if (trackManager != nullptr)
        trackManager->refresh();

    selectTrack (pianoRoll.getCurrentTrackIndex());
}

void MainComponent::undoEditingRecord (const EditingRecord& record)
{
    if (applyInstrumentalRecord (record, false))
        return;

    if (auto* r = dynamic_cast<const TrackEditingRecord*> (&record))
    {
        if (r->kind == TrackEditingRecord::added)
            deleteTrack (r->trackIndex, false);
        else
            restoreTrack (*r);
    }
    else if (auto* v = dynamic_cast<const DBEditingRecord*> (&record))
    {
        undoRedoVoiceRecord (*v, false);
    }
}

void MainComponent::redoEditingRecord (const EditingRecord& record)
{
    if (applyInstrumentalRecord (record, true))
        return;

    if (auto* r = dynamic_cast<const TrackEditingRecord*> (&record))
    {
        if (r->kind == TrackEditingRecord::added)
            restoreTrack (*r);
        else
            deleteTrack (r->trackIndex, false);
    }
    else if (auto* v = dynamic_cast<const DBEditingRecord*> (&record))
    {
        undoRedoVoiceRecord (*v, true);
    }
}

void MainComponent::restoreTrack (const TrackEditingRecord& r)
{
    // The track comes back at its index, current, with its voice.
    const int i = insertTrack (r.trackIndex, r.track.get(), false);
    selectTrack (i);

    if (auto* track = project.getTrack (i))
        reloadTrackVoice (*track);
}

//==============================================================================
void MainComponent::exportMidi()
{
    WorkingDirectoryKeeper keeper;
    const auto chosen = chooseFile (TRANS ("Export to Midi"), "*.mid", {}, true);

    if (chosen == juce::File())
        return;

    const auto target = withExtension (chosen, ".mid", { "mid", "midi" }, this);

    if (target == juce::File())
        return;

    // The writer asks which tracks to export; Cancel there (or no track
    // ticked) writes nothing and says nothing.
    ScoreImportDialogs chooser (this);

    if (const auto written = exportMidiFile (project, target, chooser); written.failed() && ! chooser.wasDeclined())
        showWriteFailure ("Failed to export the score.", written, this);
}

void MainComponent::exportUst()
{
    WorkingDirectoryKeeper keeper;
    const auto chosen = chooseFile (TRANS ("Export to UST"), "*.ust", {}, true);

    if (chosen == juce::File())
        return;

    const auto target = withExtension (chosen, ".ust", { "ust" }, this);

    if (target == juce::File())
        return;

    if (const auto written = project.exportUst (target, pianoRoll.getCurrentTrackIndex()); written.failed())
        showWriteFailure ("Failed to export the score.", written, this);
}

//==============================================================================
bool MainComponent::isInterestedInFileDrag (const juce::StringArray& files)
{
    if (files.size() != 1)
        return false;

    const auto name = files[0].substring (files[0].lastIndexOfChar ('/') + 1);
    const int dot = name.lastIndexOfChar ('.');
    return dot >= 0 && droppableExtensions.contains (name.substring (dot), false);
}

void MainComponent::filesDropped (const juce::StringArray& files, int, int)
{
    if (! isInterestedInFileDrag (files) || ! juce::File::isAbsolutePath (files[0]))
        return;

    auto box = ModalShow::createAlert (juce::MessageBoxIconType::QuestionIcon, TRANS ("Import"),
                                       TRANS ("Create new tracks for the imported project?"),
                                       { { TRANS ("Create New Tracks"), 1, juce::KeyPress (juce::KeyPress::returnKey) },
                                         { TRANS ("Reopen as New Project"), 2, {} },
                                         { TRANS ("Cancel"), 0, juce::KeyPress (juce::KeyPress::escapeKey) } },
                                       this);
    const int answer = ModalShow::showAlert (*box);

    if (answer == 0)
        return;

    // Replacing a modified project asks first, as Import does.
    if (answer == 2 && ! askToSaveChanges ("Import"))
        return;

    importFile (juce::File (files[0]), answer == 1);
}
