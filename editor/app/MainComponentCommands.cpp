// MainComponent: the command states and the command switch.

#include "app/MainComponent.h"
#include "ui/AboutBox.h"
#include "ui/ApplicationServices.h"
#include "ui/BrowserLauncher.h"
#include "ui/ModalShow.h"
#include "ui/PreferenceSettings.h"
#include "ui/UpdateChecker.h"

namespace
{
// An address a browser opens as a web page: http:// or https://, a host,
// no white space or control characters.
bool isWebAddress (const juce::String& address)
{
    for (auto c : address)
        if (c <= ' ' || c == 0x7f)
            return false;

    const auto rest = address.fromFirstOccurrenceOf ("://", false, false);
    return (address.startsWithIgnoreCase ("https://") || address.startsWithIgnoreCase ("http://"))
           && rest.upToFirstOccurrenceOf ("/", false, false).isNotEmpty();
}
} // namespace

// When urlOpener is set, it takes the place of openInBrowser. Either one receives tell and reports
// through it when no browser could be started.
void MainComponent::openUrl (const juce::URL& address, const juce::String& title, const juce::String& failure)
{
    // The message shows over this component, unless it is gone by then.
    auto tell = [safe = juce::Component::SafePointer<MainComponent> (this), title, failure]
    {
        // SafePointer gives null once this MainComponent is deleted, so a late failure message
        // shows with no owner instead of a deleted one.
        ModalShow::showMessage (juce::MessageBoxIconType::WarningIcon, title, failure, safe.getComponent());
    };

    if (urlOpener != nullptr)
        urlOpener (address, std::move (tell));
    else
        openInBrowser (address.toString (false), std::move (tell));
}

void MainComponent::goToForum()
{
    // The setting is trimmed first, so surrounding spaces do not make isWebAddress fail, and a
    // setting of only spaces counts as not set.
    const auto address = ApplicationServices::readSetting (PreferenceSettings::forumAddressKey).trim();

    if (address.isEmpty())
    {
        ModalShow::showMessage (juce::MessageBoxIconType::InfoIcon, TRANS ("Lirenta Forum"),
                                TRANS ("No forum address is set, so the editor has no forum to open."), this);
        return;
    }

    // A set but malformed address, such as one without a scheme, is refused here and never reaches
    // a browser.
    if (! isWebAddress (address))
    {
        ModalShow::showMessage (juce::MessageBoxIconType::WarningIcon, TRANS ("Lirenta Forum"),
                                TRANS ("The forum's address is not usable: it must begin with https:// or http://."),
                                this);
        return;
    }

    openUrl (juce::URL (address), TRANS ("Lirenta Forum"),
             TRANS ("No web browser could be started to open the forum (%1).").replace ("%1", address));
}

// The guide is looked for in a docs folder beside the running executable. For an executable
// /a/bin/editor, that is /a/bin/docs/user-guide.html.
juce::File MainComponent::getOnlineManualFile()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile)
               .getSiblingFile ("docs").getChildFile ("user-guide.html");
}

void MainComponent::goToOnlineManual()
{
    const auto guide = getOnlineManualFile();

    // existsAsFile is false for a missing path and for a directory of that name, and both cases
    // end here with the path shown.
    if (! guide.existsAsFile())
    {
        ModalShow::showMessage (juce::MessageBoxIconType::WarningIcon, TRANS ("Online Manual"),
                                TRANS ("The user guide is not beside the program (%1), so there is no manual to open.")
                                    .replace ("%1", guide.getFullPathName()),
                                this);
        return;
    }

    // A URL built from a File is a local file URL, so the browser opens the guide from disk. The
    // failure text names the file so the user can open it by hand.
    openUrl (juce::URL (guide), TRANS ("Online Manual"),
             TRANS ("No web browser could be started to show the user guide. The guide is the file %1: "
                    "open it in a web browser.")
                 .replace ("%1", guide.getFullPathName()));
}

CommandState MainComponent::getCommandState() const
{
    // The piano roll is reached through a non-const reference so that its query methods can be
    // called from this const method.
    auto& roll = const_cast<PianoRollComponent&> (pianoRoll);
    CommandState s;
    s.playing = playing;
    s.selection = roll.getNumSelectedNotes() > 0;
    s.clipboard = roll.hasClipboardContent();
    s.modified = isModified();
    s.editing = roll.isEditInProgress();

    s.granularity = getSnapGranularity();
    s.tracks = project.getNumTracks();
    // instrumental is true whenever instrumentalFile differs from a default-constructed File.
    s.instrumental = instrumentalFile != juce::File();
    s.editParameter = roll.getEditParameter();
    s.displayParameter = roll.getDisplayParameter();
    s.dockState = roll.getActivePanelDockState();
    s.panelsShown = roll.arePanelsVisible();

    // Without a plugin interface, linkExists, linked and blockingAllowed stay as CommandState sets
    // them.
    if (auto* link = getPluginInterface())
    {
        s.linkExists = true;
        s.linked = link->isConnected();
        s.blockingAllowed = link->getAllowHostPlaybackBlocking();
    }

    s.noteCreationMode = roll.isNoteCreationMode();
    s.syncParameterMode = roll.isSyncParameterMode();
    s.magnifiedView = roll.isMagnifiedView();
    s.snappingGridShown = roll.getCoordinator().showSnappingGrid;
    s.pitchCurvesShown = roll.isShowingPitchCurves();
    s.glottalEffectsPanelDocked = roll.hasGlottalEffectsPanel();
    s.instrumentalPanelDocked = roll.hasInstrumentalPanel();
    return s;
}

// Ids handled in the switch return at once. Any other id reaches the piano roll at the end,
// together with fromKeyPress.
void MainComponent::perform (int id, bool fromKeyPress)
{
    // Any command ends the looping of "Loop Selection".
    loopPlayRange = false;

    using C = CommandTable;

    switch (id)
    {
        case C::newProject:     newProject(); return;
        case C::openProject:    openProject(); return;
        case C::saveProject:    saveProject (false); return;
        case C::saveProjectAs:  saveProject (true); return;
        case C::importScore:    importScore (false); return;
        case C::importAsTracks: importScore (true); return;
        case C::exportMidi:     exportMidi(); return;
        case C::exportUst:      exportUst(); return;
        case C::undo:           editHistory.undo(); return;
        case C::redo:           editHistory.redo(); return;

        case C::playPause:
            // Play/Pause clears any range left by Play or Loop Selection, whether it starts or
            // stops playback.
            playRangeStart = playRangeEnd = 0;

            if (playing)
                stopPlayback (false);
            else
                startPlayback (false);
            return;

        case C::loopSelection:
        case C::playSelection:
            if (! playing)
            {
                // While stopped, the selection's edit range becomes the play range, looping only
                // for Loop Selection. Playback starts at range.begin, converted from ticks to
                // seconds.
                const auto range = pianoRoll.getNoteArea().getSelectionEditRange (false);
                setPlayRange (range.begin, range.end, id == C::loopSelection);
                seek (project.ticksToSeconds (range.begin), false);
                startPlayback (false);
            }
            else
            {
                // While playing, only the loop flag changes: Loop Selection turns looping back on
                // after the reset above, and Play Selection leaves it off.
                loopPlayRange = id == C::loopSelection;
            }
            return;

        case C::playFromBeginning:
            // The seek comes first so that a stopped transport starts at zero. A playing one just
            // jumps there and keeps playing without a range.
            seek (0.0, false);
            playRangeStart = playRangeEnd = 0;

            if (! playing)
                startPlayback (false);
            return;

        case C::transportToBeginning:
        case C::transportToEnd:
        {
            // ticks is 0 for Beginning or the project's end for End. The same tick value moves the
            // piano roll's playhead, so the two positions agree.
            const auto ticks = id == C::transportToEnd ? project.getEndTicks() : (juce::int64) 0;
            seek (project.ticksToSeconds (ticks), false);
            pianoRoll.setPlayheadPosition (ticks, true);
            return;
        }

        case C::createTrack:
            // The new track's index from addNewTrack is selected at once.
            selectTrack (addNewTrack());
            return;

        case C::copyTrack:
            copyTrack (pianoRoll.getCurrentTrackIndex());
            return;

        case C::deleteTrack:
            deleteTrack (pianoRoll.getCurrentTrackIndex(), true);
            return;

        case C::nextTrack:
        case C::previousTrack:
            // Nothing happens when no track is current or when the current track has no neighbour
            // in that direction of display order.
            if (auto* current = pianoRoll.getCurrentTrack())
                if (auto* other = id == C::nextTrack ? current->getNextTrackInDisplayOrder()
                                                      : current->getPreviousTrackInDisplayOrder())
                    selectTrack (project.indexOfTrack (other));
            return;

        case C::allowHostBlocking:  toggleHostPlaybackBlocking(); return;
        case C::connectToHost:      connectToPluginHost(); return;
        case C::disconnectFromHost: disconnectFromHost(); return;
        case C::audioDevice:        showAudioSettings(); return;
        case C::preferences:        showPreferences(); return;
        case C::openTrackManager:   showTrackManager(); return;
        case C::voiceDatabase:      showVoiceDatabaseSettings(); return;
        case C::userDictionary:     showDictionaryEditor(); return;
        case C::openPhonemeViewer:  showPhonemeViewer(); return;
        case C::playFromMeasure:    askForMeasure (true); return;
        case C::transportToMeasure: askForMeasure (false); return;
        case C::importInstrumental: importInstrumental(); return;
        case C::unloadInstrumental: unloadInstrumental(); return;

        case C::renderToFile:    renderToFile(); return;
        case C::checkForUpdates: checkForUpdates(); return;
        case C::onlineManual:    goToOnlineManual(); return;
        case C::forum:           goToForum(); return;
        case C::about:           showAboutBox(); return;

        default:
            break;
    }

    // Every id the switch did not handle ends up here, so the piano roll handles the remaining
    // commands.
    pianoRoll.performPianoRollCommand (id, fromKeyPress);
}
