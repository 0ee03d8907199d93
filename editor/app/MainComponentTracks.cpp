// MainComponent: selecting, copying and adding tracks, the tracks' voices
// and default note settings with their undo records, the listener slots of
// the track manager and the voice database settings, and the view state
// kept between runs.

#include "app/MainComponent.h"
#include "model/EditingRecord.h"
#include "ui/ApplicationServices.h"
#include "voicedb/EngineLoadingProgressWindow.h"
#include "voicedb/VoiceDatabaseList.h"

namespace
{
// The snap granularities of the "Snap to Grid" menu (a quarter note / n).
constexpr int snapGranularities[] = { 1, 2, 4, 6, 8, 12, 16, 32 };

const char* flag (bool on) { return on ? "1" : "0"; }
} // namespace

//==============================================================================
void MainComponent::selectTrack (int index)
{
    // The track manager's selection calls back here.
    if (selectingTrack || project.getTrack (index) == nullptr)
        return;

    const juce::ScopedValueSetter<bool> guard (selectingTrack, true);
    pianoRoll.setCurrentTrack (index);

    if (trackManager != nullptr)
        trackManager->selectTrack (index);

    setCurrentTrack (index);
}

void MainComponent::setCurrentTrack (int index)
{
    dbTrack = project.getTrack (index);

    if (dbTrack != nullptr && showTrackVoice (*dbTrack) && phonemeViewer != nullptr)
    {
        const auto voice = dbSettings->getSelectedVoice();
        phonemeViewer->loadTable (voice.language, voice.phoneset);
    }
}

bool MainComponent::showTrackVoice (const Track& track)
{
    const auto name = track.getDbName();

    if (dbSettings == nullptr)
        return false;

    // The settings say true at once, keeping their choice, for the name they
    // last failed to find: only a selection of that very name counts, and
    // another voice left chosen would show (and hide from a new choice) a
    // voice the track does not have.
    if (! dbSettings->selectVoiceByName (name) || dbSettings->getSelectedVoice().name != name)
    {
        if (dbSettings->getVoiceChoice().getSelectedId() != 0)
        {
            dbSettings->getVoiceChoice().setSelectedId (0, juce::dontSendNotification);
            dbSettings->voiceSelectionChanged();
        }

        return false;
    }

    // The installed voice's defaults with the track's own values in their
    // place: what the track sings with (and what a reload of the project
    // gives), never what another track of the same voice left in the
    // settings.
    auto defaults = VoiceDatabaseList::getInstance().findByName (name).defaults;
    defaults.setIfGiven (track.getDBDefaults());
    dbSettings->updateSelectedDefaults (true, defaults);
    return true;
}

//==============================================================================
int MainComponent::addNewTrack()
{
    Track track;
    track.setColour (project.pickNewTrackColour());
    return insertTrack (-1, &track, true);
}

int MainComponent::copyTrack (int index)
{
    auto* source = project.getTrack (index);

    if (source == nullptr)
        return -1;

    Track copy (*source);
    copy.name += TRANS (" - Copy");
    copy.displayOrder = -1;

    // A copy of a track without a voice takes the voice in use (the undo
    // record holds it, so that a redo brings it back with it).
    if (copy.getDbName().isEmpty())
        copy.setDbName (getVoiceInUse());

    const int i = insertTrack (-1, &copy, true);

    if (auto* appended = project.getTrack (i))
        reloadTrackVoice (*appended);

    // The settings follow the current track again.
    setCurrentTrack (pianoRoll.getCurrentTrackIndex());
    return i;
}

juce::String MainComponent::getVoiceInUse() const
{
    return dbSettings != nullptr ? dbSettings->getSelectedVoice().name : juce::String();
}

void MainComponent::reloadTrackVoice (Track& track, const juce::String& voiceInUse)
{
    // A track that names no voice (a new project's, a foreign score's, a
    // copy of one) sings with the voice in use.
    if (track.getDbName().isEmpty())
        track.setDbName (voiceInUse);

    if (showTrackVoice (track))
        applyDatabaseToTrack (&track, false);
    else
        applyVoice (track, {}, track.getDbName(), false);
}

void MainComponent::applyDatabaseToTrack (Track* track, bool record)
{
    if (track == nullptr || track->getProject() != &project)
        return;

    VoiceDatabaseInfo voice;

    if (dbSettings != nullptr)
    {
        // The track's own values stay in the defaults of its new voice.
        auto selected = dbSettings->getSelectedVoice();

        if (selected.valid)
        {
            auto defaults = VoiceDatabaseList::getInstance().findByName (selected.name).defaults;
            defaults.setIfGiven (track->getDBDefaults());
            dbSettings->updateSelectedDefaults (true, defaults);
            voice = dbSettings->getSelectedVoice();
        }
    }

    applyVoice (*track, voice, voice.name, record);
}

void MainComponent::applyVoice (Track& track, const VoiceDatabaseInfo& voice, const juce::String& name, bool record)
{
    const int i = project.indexOfTrack (&track);

    if (! juce::isPositiveAndBelow (i, engines.size()))
        return;

    if (record)
    {
        auto* r = new DBEditingRecord (this, DBEditingRecord::database, i);
        r->nameBefore = track.getDbName();
        r->nameAfter = name;
        editHistory.add (r);
    }

    track.setDbName (name);

    // The engine's session is replaced: no source may be using it.
    if (playing)
        stopPlayback (true, false);

    pianoRoll.setTrackDatabaseInfo (voice.valid ? new VoiceDatabaseInfo (voice) : nullptr, i);
    engines[i]->setVoiceDatabase (voice);
    loadVoiceDatabaseWithProgress (this, *engines[i]);

    pianoRoll.invalidateTrackExpression (i);

    if (trackManager != nullptr)
        trackManager->refresh();

    if (phonemeViewer != nullptr && voice.valid)
        phonemeViewer->loadTable (voice.language, voice.phoneset);
}

void MainComponent::applyTrackDefaults (Track* track, bool record)
{
    if (track == nullptr || track->getProject() != &project)
        return;

    const int i = project.indexOfTrack (track);
    const auto voice = dbSettings != nullptr ? dbSettings->getSelectedVoice() : VoiceDatabaseInfo();

    if (record)
    {
        auto* r = new DBEditingRecord (this, DBEditingRecord::defaults, i);
        r->defaultsBefore = defaultsBeforeDrag != nullptr ? *defaultsBeforeDrag : track->getDBDefaults();
        r->defaultsAfter = voice.defaults;
        editHistory.add (r);
    }

    track->setDBDefaults (voice.defaults);
    pianoRoll.setTrackDatabaseInfo (voice.valid ? new VoiceDatabaseInfo (voice) : nullptr, i);
    pianoRoll.invalidateTrackExpression (i);
}

//==============================================================================
void MainComponent::stopForVoiceChange()
{
    if (! playing)
        return;

    stopPlayback (false);

    // Host-driven playback only asked the host: the engines are about to
    // change, so it stops here too.
    if (playing)
        stopPlayback (true, false);

    restartPending = true;
}

void MainComponent::voiceChanged()
{
    restartPending = false;
    stopForVoiceChange();
    applyDatabaseToTrack (dbTrack, true);

    if (restartPending)
    {
        startPlayback (false);
        restartPending = false;
    }
}

void MainComponent::defaultsChanged (bool commit)
{
    if (dbTrack == nullptr)
        return;

    // A drag writes the track live; its one record, at the commit, goes
    // back to the values before the drag.
    if (! commit && defaultsBeforeDrag == nullptr)
        defaultsBeforeDrag = std::make_unique<DBDefaults> (dbTrack->getDBDefaults());

    stopForVoiceChange();
    applyTrackDefaults (dbTrack, commit);

    if (commit)
    {
        defaultsBeforeDrag.reset();

        if (restartPending)
        {
            startPlayback (false);
            restartPending = false;
        }
    }
}

void MainComponent::databaseChangeRequested (const juce::String& name)
{
    if (dbSettings != nullptr && dbSettings->selectVoiceByName (name) && dbSettings->getSelectedVoice().name == name)
        voiceChanged();
}

void MainComponent::tracksChanged()
{
    pianoRoll.updateScrollBars();
    pianoRoll.repaint();
}

//==============================================================================
void MainComponent::undoRedoVoiceRecord (const DBEditingRecord& r, bool redo)
{
    auto* track = project.getTrack (r.trackIndex);

    if (track == nullptr)
        return;

    if (track != pianoRoll.getCurrentTrack())
        selectTrack (r.trackIndex);

    stopForVoiceChange();

    if (r.kind == DBEditingRecord::database)
    {
        // The recorded name, installed or not: a voice that is missing now
        // keeps its name, as when a project names it; no name is no voice.
        track->setDbName (redo ? r.nameAfter : r.nameBefore);
        reloadTrackVoice (*track);
    }
    else
    {
        const auto& defaults = redo ? r.defaultsAfter : r.defaultsBefore;

        if (dbSettings != nullptr && dbSettings->getSelectedVoice().valid)
        {
            dbSettings->updateSelectedDefaults (true, defaults);
            applyTrackDefaults (track, false);
        }
        else
        {
            track->setDBDefaults (defaults);
        }
    }

    if (restartPending)
    {
        startPlayback (false);
        restartPending = false;
    }
}

//==============================================================================
int MainComponent::getSnapGranularity() const
{
    const auto snap = const_cast<PianoRollComponent&> (pianoRoll).getCoordinator().snapTicks;

    for (int n : snapGranularities)
        if (snap == ticksPerQuarterNote / n)
            return n;

    return 0;
}

void MainComponent::storeViewState()
{
    auto* services = ApplicationServices::getInstance();

    if (services == nullptr)
        return;

    services->setSetting ("noteCreationModeOn", flag (pianoRoll.isNoteCreationMode()));
    services->setSetting ("syncParamEditModeOn", flag (pianoRoll.isSyncParameterMode()));
    services->setSetting ("beatSnappingGranularity", juce::String (getSnapGranularity()));
    services->setSetting ("snappingGridShown", flag (pianoRoll.getCoordinator().showSnappingGrid));
    services->setSetting ("pitchCurveShown", flag (pianoRoll.isShowingPitchCurves()));
}

void MainComponent::restoreViewState()
{
    // A key that no quit stored yet (the first start) reads as empty: a flag
    // that is off and a granularity of 0, no snapping.
    auto* services = ApplicationServices::getInstance();
    auto* settings = services != nullptr ? services->getSettings() : nullptr;

    if (settings == nullptr)
        return;

    const auto differs = [settings] (const char* key, bool state)
    {
        return (settings->getValue (key) == "1") != state;
    };

    if (differs ("noteCreationModeOn", pianoRoll.isNoteCreationMode()))
        perform (PianoRollComponent::noteCreationMode, false);

    if (differs ("syncParamEditModeOn", pianoRoll.isSyncParameterMode()))
        perform (PianoRollComponent::syncParameterMode, false);

    // A granularity that names no snap length of at least one tick (a
    // negative or a huge number in a hand-edited file) leaves it as it is.
    const int n = settings->getValue ("beatSnappingGranularity").getIntValue();

    if (n != getSnapGranularity())
    {
        if (n == 0)
        {
            perform (PianoRollComponent::snapNone, false);
        }
        else if (n > 0 && n <= ticksPerQuarterNote)
        {
            pianoRoll.getCoordinator().snapTicks = ticksPerQuarterNote / n;
            pianoRoll.repaint();
        }
    }

    if (differs ("snappingGridShown", pianoRoll.getCoordinator().showSnappingGrid))
        perform (PianoRollComponent::showSnappingGrid, false);

    if (differs ("pitchCurveShown", pianoRoll.isShowingPitchCurves()))
        perform (PianoRollComponent::showPitchCurves, false);
}
