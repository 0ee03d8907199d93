#include "app/MainComponent.h"

#include "app/MainApplication.h"
#include "audio/PluginLinkSetup.h"
#include "audio/PluginTransportRequests.h"
#include "audio/RenderToFileDialog.h"
#include "audio/SynthesisProgressWindow.h"
#include "tracks/TrackManagerComponent.h"
#include "ui/PreferencesComponent.h"
#include "voicedb/DBSettingsComponent.h"
#include "voicedb/DictionaryEditor.h"
#include "voicedb/PhonemeTableViewer.h"
#include "ui/ModalShow.h"

namespace
{
// Posted by the constructor; runs the rest of the start-up.
struct InitialStartupRequest : juce::Message
{
};

// A number setting: absent, empty or not a number reads as the default.
double readNumberSetting (const juce::String& key, double defaultValue)
{
    const auto text = ApplicationServices::readSetting (key).trim();

    if (text.isEmpty() || ! text.containsOnly ("0123456789.+-eE")
        || ! text.substring (0, 2).containsAnyOf ("0123456789"))
        return defaultValue;

    return text.getDoubleValue();
}

// The pitch range of the notes that are synthesised: [lowest, highest + 1)
// of the piano roll's pitch rows.
constexpr int lowestNotePitch = 23;
constexpr int highestNotePitch = 96;
}

MainComponent::MainComponent()
    : app (MainApplication::getInstance()),
      project (pianoRoll.getProject()),
      editHistory (pianoRoll.getEditHistory())
{
    pianoRoll.setListener (this);
    addAndMakeVisible (pianoRoll);

    if (auto* services = ApplicationServices::getInstance())
    {
        deviceManager = &services->getDeviceManager();
        formatManager = &services->getFormatManager();
    }

    setVisible (true);
    setSize (1024, 600);
    setWantsKeyboardFocus (true);

    if (deviceManager != nullptr)
    {
        deviceManager->addAudioCallback (&playbackPlayer);
        deviceManager->addAudioCallback (&previewPlayer);
    }

    appendTrackPlayer (0);
    dbTrack = project.getTrack (0);
    applyEngineSettings();

    if (auto* pluginLink = getPluginInterface())
    {
        listenedLink = pluginLink;
        // Adding replays what the link kept for its listeners.
        pluginLink->addListener (this);
    }

    postMessage (new InitialStartupRequest());
}

MainComponent::~MainComponent()
{
    if (listenedLink != nullptr)
        listenedLink->removeListener (this);

    listenedLink = nullptr;
    stopTimer();

    // Stopped here even while the host drives playback: the sources and
    // engines go next.
    stopPlayback (true, false);

    previewPlayer.setSource (nullptr);

    if (deviceManager != nullptr)
    {
        deviceManager->removeAudioCallback (&previewPlayer);
        deviceManager->removeAudioCallback (&playbackPlayer);
        deviceManager->closeAudioDevice();
    }

    autosave.finishWriting (editHistory);
    deleteTrackPlayers();
    instrumentalTransport.setSource (nullptr);
    instrumentalReader.reset();

    // The windows go before the components they show.
    deleteToolWindows();
}

void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

//==============================================================================
void MainComponent::handleMessage (const juce::Message& message)
{
    if (dynamic_cast<const InitialStartupRequest*> (&message) != nullptr)
    {
        runStartupRequest();
    }
    else if (auto* seekRequest = dynamic_cast<const PluginSeekTimeRequest*> (&message))
    {
        // The playhead follows with the page turned to it (seek does it).
        seek (seekRequest->seconds, true);
    }
    else if (auto* playRequest = dynamic_cast<const PluginPlayPauseRequest*> (&message))
    {
        if (playRequest->play)
            startPlayback (true);
        else
            stopPlayback (true);
    }
    else if (dynamic_cast<const PluginLinkLostMessage*> (&message) != nullptr)
    {
        pluginLinkLost();
    }
}

void MainComponent::runStartupRequest()
{
    started = true;

    // The panels the piano roll shows and keyboard focus for its commands;
    // the preview sound and the view state saved at the last quit come here
    // too, before the timer and the start-up file.
    pianoRoll.createToolComponents();

    // Master levels changed in the mixer reach the audio thread at once; the
    // glottal-source editor sings its note with the current track's voice.
    if (auto* mixer = pianoRoll.getMixerComponent())
        mixer->onMixerWritten = [this] (const ProjectMixer& m) { mix.setMasterGains (m); };

    if (auto* glottalEditor = pianoRoll.getGlottalSourceEditor())
        glottalEditor->findCurrentEngine = [this] { return getEngine (pianoRoll.getCurrentTrackIndex()); };

    // The track manager and the voice database settings, following the
    // current track from here on.
    createToolComponents();

    if (pianoRoll.isShowing())
        pianoRoll.grabKeyboardFocus();

    // The preview sound: a font the user named that cannot be read leaves
    // the preview silent, without a message.
    previewSource.loadSoundFont (
        PreviewSource::resolveSoundFont (ApplicationServices::readSetting ("previewSoundFont", PreviewSource::defaultSoundFontName),
                                         getApplicationFolder()),
        PreviewSource::parseSubsound (ApplicationServices::readSetting ("previewSubsound")));
    previewPlayer.setSource (&previewSource);

    // The modes and snapping of the last run.
    restoreViewState();

    playheadRefreshRate = juce::jlimit (12, 60, ApplicationServices::readSetting ("playheadRefreshRate").getIntValue());
    startTimer (1000 / playheadRefreshRate);

    if (app != nullptr && app->getFileToOpen().isNotEmpty())
        importFile (juce::File (app->getFileToOpen()));
}

void MainComponent::timerCallback()
{
    if (playing)
    {
        pianoRoll.setPlayheadPosition (project.secondsToTicks (getPlaybackPosition()),
                                       ApplicationServices::readSetting ("autoPlaybackPageTurn", "1") == "1");
        bool ended = false;

        if (playRangeEnd > playRangeStart && project.secondsToTicks (getPlaybackPosition()) > playRangeEnd)
        {
            if (loopPlayRange)
                seek (project.ticksToSeconds (playRangeStart), false);
            else
                ended = true;
        }

        if (ended || mix.hasPlaybackEnded())
            stopPlayback (false);
    }

    mix.clearPlaybackEnded();

    // The host did not answer a HostStop: playback stops here.
    if (hostStopPending && juce::Time::getMillisecondCounter() - hostStopSentAt >= hostStopTimeoutMs)
    {
        hostStopPending = false;
        stopPlayback (true);
        link().sendEndOfStream();
    }

    pianoRoll.setPlaying (playing);

    autosave.timerTick (project, editHistory, playheadRefreshRate);

    const int rate = juce::jlimit (12, 60, ApplicationServices::readSetting ("playheadRefreshRate").getIntValue());

    if (rate != playheadRefreshRate)
    {
        playheadRefreshRate = rate;
        startTimer (1000 / rate);
    }
}

//==============================================================================
bool MainComponent::isModified() const
{
    return editHistory.hasUnsavedChanges();
}

juce::String MainComponent::getProjectFileName() const
{
    const auto& path = project.filePath;
    auto name = path.substring (path.lastIndexOfChar ('/') + 1);
    auto dot = name.lastIndexOfChar ('.');
    return dot >= 0 ? name.substring (0, dot) : name;
}

void MainComponent::projectReplaced (const juce::String& voiceInUse)
{
    deleteTrackPlayers();

    autosave.projectReplaced();

    if (trackManager != nullptr)
        trackManager->setProject (&project);

    // Each track's machinery, then its voice: a track without a voice name
    // (a new project's, a foreign score's) takes the voice in use before
    // the project was replaced; a voice that is not installed leaves the
    // track its name, and playback refuses to start until the user chooses
    // one.
    for (int i = 0; i < project.getNumTracks(); ++i)
        appendTrackPlayer (i);

    for (int i = 0; i < project.getNumTracks(); ++i)
        reloadTrackVoice (*project.getTrack (i), voiceInUse);

    applyEngineSettings();

    // The new sources play the project from its beginning: the playhead
    // goes there, from where the last project was played to.
    pianoRoll.setPlayheadPosition (project.secondsToTicks (juce::jmax (0.0, getPlaybackPosition())), false);

    selectTrack (0);

    if (app != nullptr)
        app->updateWindowCaption();

    repaint();
}

void MainComponent::deleteTrackPlayers()
{
    jassert (! playing);

    // The sources first: their threads wait on the expression buffers and
    // drive the engines.
    mixTracks.clear();
    trackViews.clear();
    sources.clear();
    engines.clear();

    // The expression buffers are the piano roll's: it stops them before the
    // tracks they read are replaced.
}

void MainComponent::appendTrackPlayer (int index)
{
    jassert (index == sources.size());
    insertTrackPlayer (index);
}

void MainComponent::insertTrackPlayer (int index)
{
    auto* track = project.getTrack (index);
    jassert (track != nullptr && index <= sources.size());

    // The piano roll's buffer of the track, already started; the source
    // reading it goes before it does.
    auto* expression = pianoRoll.getExpressionBuffer (index);
    jassert (expression != nullptr && expression->getTrack() == track);

    auto* engine = engines.insert (index, new EngineInstance());
    auto* source = sources.insert (index, new SynthesizerSource());
    source->setTrack (track, expression);
    source->setEngineInstance (engine);
    source->setListener (this);
    source->setPitchRange (lowestNotePitch, highestNotePitch + 1);
    source->setPosition (juce::jmax (0.0, getPlaybackPosition()));

    auto* view = trackViews.insert (index, new SynthesizerPlaybackTrack (*source, *engine));
    view->setEngineOn (track->mixer.engineOn);
    mixTracks.insert (index, view);
}

void MainComponent::applyEngineSettings()
{
    const double frameBuffer = juce::jlimit (1.0, 15.0, readNumberSetting ("engineFrameBufferSize", 5.0));
    const double padding = juce::jlimit (0.0, 1.0, readNumberSetting ("engineSilencePadding", 0.2));
    // The integer keys read a text that is no number as 0 (then clamped).
    const int blocks = juce::jlimit (1, 128, ApplicationServices::readSetting ("enginePrerenderedBlocks", "10").getIntValue());
    const int notes = juce::jlimit (2, 10, ApplicationServices::readSetting ("engineRealtimeNoteBufferSize", "5").getIntValue());

    for (auto* source : sources)
    {
        source->setFrameBufferSeconds (frameBuffer);
        source->setSilencePadding (padding);
        source->setPrerenderedBlocks (blocks);
        source->setRealtimeNoteBuffer (notes);
    }
}

//==============================================================================
TransportLink& MainComponent::link() const noexcept
{
    return testLink != nullptr ? *testLink : TransportLink::global();
}

void MainComponent::setTransportLink (TransportLink* newLink) noexcept
{
    testLink = newLink;
}

void MainComponent::takeEngineFlags()
{
    jassert (! playing);

    for (int i = 0; i < trackViews.size(); ++i)
        if (auto* track = project.getTrack (i))
            trackViews[i]->setEngineOn (track->mixer.engineOn);
}

double MainComponent::clockPosition() const
{
    for (int i = trackViews.size(); --i >= 0;)
        if (trackViews[i]->isEngineOn())
            return sources[i]->getPosition();

    return -1.0;
}

double MainComponent::getPlaybackPosition()
{
    if (! playing)
        takeEngineFlags();

    return clockPosition();
}

void MainComponent::setAllPositions (double seconds)
{
    for (auto* source : sources)
        source->setPosition (seconds);
}

void MainComponent::setPlayRange (juce::int64 start, juce::int64 end, bool loop)
{
    playRangeStart = start;
    playRangeEnd = end;
    loopPlayRange = loop;
}

void MainComponent::startPlayback (bool fromHost)
{
    if (link().isLinked())
    {
        if (! fromHost)
        {
            link().sendHostSeek (getPlaybackPosition());
            link().sendHostPlayState (true);
        }
        else
        {
            hostDrivenPlay = true;
        }
    }

    if (playing)
        return;

    // Without a device the start would show the pause symbol over silence.
    if (deviceManager != nullptr && deviceManager->getCurrentAudioDevice() == nullptr)
    {
        if (link().isLinked())
            link().sendEndOfStream();

        tellNoAudioDevice();
        return;
    }

    takeEngineFlags();

    if (trackManager != nullptr)
        trackManager->setPlaying (true);

    const auto refuse = [this]
    {
        if (trackManager != nullptr)
            trackManager->setPlaying (false);

        if (link().isLinked())
            link().sendEndOfStream();
    };

    bool anyEngineOn = false;

    for (int i = 0; i < trackViews.size(); ++i)
    {
        if (! trackViews[i]->isEngineOn())
            continue;

        anyEngineOn = true;

        if (engines[i]->getSession() == nullptr || ! engines[i]->isLoaded())
        {
            // This track becomes the current one and the voice database
            // settings open here, so that the user can choose a voice.
            refuse();
            selectTrack (i);
            perform (CommandTable::voiceDatabase, false);
            return;
        }
    }

    if (! anyEngineOn)
    {
        refuse();
        return;
    }

    for (int i = 0; i < trackViews.size(); ++i)
    {
        if (! trackViews[i]->isEngineOn())
            continue;

        if (! sources[i]->requestStart())
        {
            // The sources that accepted give back their engines and forget
            // their start, so that the next start finds them free.
            for (int j = 0; j < i; ++j)
                if (trackViews[j]->isEngineOn())
                    sources[j]->stop();

            refuse();
            return;
        }
    }

    playing = true;
    mix.setMasterGains (project.mixer);
    instrumentalOffset = project.instrumental.offset;
    instrumentalClaimed = false;
    instrumentalTransport.setSource (instrumentalReader.get(), 0, nullptr, instrumentalSampleRate);
    playbackPlayer.setSource (this);
}

void MainComponent::stopPlayback (bool fromHost)
{
    stopPlayback (fromHost, true);
}

void MainComponent::stopPlayback (bool fromHost, bool armHostStopFallback)
{
    if (! fromHost && hostDrivenPlay && link().isLinked())
    {
        link().sendHostPlayState (false);

        if (armHostStopFallback && ! hostStopPending)
        {
            hostStopPending = true;
            hostStopSentAt = juce::Time::getMillisecondCounter();
        }

        return;
    }

    hostStopPending = false;

    if (! playing)
        return;

    hostDrivenPlay = false;
    playing = false;
    // The player releases this source, which stops the synthesis threads
    // and gives the engines back.
    playbackPlayer.setSource (nullptr);
    setAllPositions (juce::jmax (0.0, clockPosition()));

    if (trackManager != nullptr)
        trackManager->setPlaying (false);
}

void MainComponent::seek (double seconds, bool fromHost)
{
    if (! fromHost && link().isLinked())
        link().sendHostSeek (seconds);

    if (playing)
    {
        stopPlayback (fromHost, false);
        setAllPositions (seconds);
        startPlayback (fromHost);
    }
    else
    {
        setAllPositions (seconds);
    }

    // The playhead shows every seek, whoever asked for it. The host's turns
    // the page to it; the user's own seeks leave the view where it is (the
    // transport commands turn it themselves).
    pianoRoll.setPlayheadPosition (project.secondsToTicks (seconds), fromHost);
}

//==============================================================================
void MainComponent::prepareToPlay (int samplesPerBlockExpected, double sampleRate)
{
    for (auto* view : trackViews)
        if (view->isEngineOn())
            view->getSource().prepareToPlay (samplesPerBlockExpected, sampleRate);

    instrumentalTransport.prepareToPlay (samplesPerBlockExpected, sampleRate);
    mix.prepare (samplesPerBlockExpected, sampleRate);
    playbackSampleRate = sampleRate;
}

void MainComponent::releaseResources()
{
    for (auto* view : trackViews)
        if (view->isEngineOn())
            view->getSource().releaseResources();

    instrumentalTransport.releaseResources();
}

void MainComponent::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    auto& messages = link();
    const bool linked = messages.isLinked();
    const double clockBefore = clockPosition();

    const bool instrumentalPlaying = instrumentalReader != nullptr && instrumentalTransport.isPlaying()
                                     && ! instrumentalTransport.hasStreamFinished();
    const auto result = mix.process (info, mixTracks, &instrumentalTransport, instrumentalPlaying);

    // The block's time (sent before its audio, which the device sends when
    // this returns) is where its first sample lies on the clock. The clock
    // moves only with the voices' samples: while their engines drop the
    // synthesis pre-roll, the first blocks of a start move it by less than
    // their length, or not at all. Those blocks end where the clock stands
    // after them; stamped with where it stood before, several blocks would
    // claim the start position, and the plug-in would take one of the
    // instrumental's earlier blocks for the host's first.
    if (linked)
    {
        const double rate = playbackSampleRate.load();
        const double blockSeconds = rate > 0.0 ? info.numSamples / rate : 0.0;
        messages.sendEditorTime (juce::jmin (clockBefore, clockPosition() - blockSeconds));
    }

    // The stream ends with the instrumental when it plays on after the
    // voices: a host rendering offline stops waiting for audio at the end of
    // the stream, and would lose the instrumental's last blocks.
    if (result.allFinished && ! instrumentalPlaying && linked)
        messages.sendEndOfStream();
}

void MainComponent::prerenderFinished()
{
    // The position of the last track whose engine is on. A host may start
    // before zero (a pre-roll): the voices then begin with silence, and so
    // does the instrumental, so a negative position starts it as well.
    std::optional<double> position;

    for (auto* view : trackViews)
    {
        if (! view->isEngineOn())
            continue;

        if (view->isResetting())
            return;

        position = view->getSource().getPosition();
    }

    if (! position.has_value() || instrumentalClaimed.exchange (true))
        return;

    if (instrumentalReader != nullptr)
    {
        // A positive offset delays the instrumental.
        instrumentalTransport.setPosition (*position - instrumentalOffset.load());
        instrumentalTransport.start();
    }
}

//==============================================================================
void MainComponent::seekRequested (double seconds)
{
    postMessage (new PluginSeekTimeRequest (seconds));
}

void MainComponent::playbackStartRequested()
{
    postMessage (new PluginPlayPauseRequest (true));
}

void MainComponent::playbackStopRequested()
{
    postMessage (new PluginPlayPauseRequest (false));
}

void MainComponent::connectionLost()
{
    postMessage (new PluginLinkLostMessage());
}

void MainComponent::pluginLinkLost()
{
    // Only the link this component listens to, and only while it is still
    // the editor's link and still down.
    auto* lost = getPluginInterface();
    if (lost == nullptr || lost != listenedLink || lost->isConnected() || deviceManager == nullptr)
        return;

    stopPlayback (true);   // there is no host left to ask
    juce::String soundCard;
    endLostPluginLink (*deviceManager, soundCard);

    const auto message = soundCard.isNotEmpty()
        ? TRANS ("The link to the plug-in host was lost. Playback has stopped; the editor plays through its sound card again (_).").replace ("_", soundCard)
        : TRANS ("The link to the plug-in host was lost. Playback has stopped; choose a sound card with Audio Device...");
    ModalShow::showMessage (juce::MessageBoxIconType::WarningIcon, TRANS ("Host Connection Lost"), message, this);
}

void MainComponent::interfaceDeleted (PluginInterface* deleted)
{
    // The link's thread has stopped; the message thread deletes links.
    if (deleted == listenedLink)
        listenedLink = nullptr;
}

//==============================================================================
void MainComponent::resized()
{
    pianoRoll.setBounds (getLocalBounds());
}

void MainComponent::seekRequested (juce::int64 ticks)
{
    seek (project.ticksToSeconds (ticks), false);
}

void MainComponent::playbackRestartRequested (double)
{
    if (playing)
    {
        stopPlayback (false);
        startPlayback (false);
    }
}

void MainComponent::trackSelectionRequested (int trackIndex)
{
    selectTrack (trackIndex);
}

juce::String MainComponent::getPhonemesForLyric (const juce::String& lyric)
{
    auto* engine = getEngine (pianoRoll.getCurrentTrackIndex());

    if (engine == nullptr)
        return {};

    Note note;
    note.lyric = lyric;
    juce::StringArray phonemes;

    for (auto* converted : engine->phonemesForLyric (note))
        if (converted->lyric.startsWith ("."))
            phonemes.add (converted->lyric.substring (1));

    return phonemes.joinIntoString (" ");
}

void MainComponent::previewNote (bool start, int pitch)
{
    previewSource.previewNote (start, pitch, readNumberSetting ("previewVolume", 0.8));
}

void MainComponent::renderToFile()
{
    juce::Array<bool> ticks;

    for (auto* engine : engines)
        ticks.add (engine->isLoaded());

    const auto settings = showRenderToFileDialog (project, ticks);

    if (settings.outputFile == juce::File() || ! confirmRenderTargets (project, settings))
        return;

    stopPlayback (false);
    const double position = juce::jmax (0.0, getPlaybackPosition());
    seek (0.0, false);

    juce::Array<SynthesizerSource*> list;

    for (auto* source : sources)
        list.add (source);

    runRenderToFile (this, project, list, settings);
    seek (position, false);
}
