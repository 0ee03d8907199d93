/*
 * Builds and runs the piano roll's main view. The constructor wires the note area's coordinator
 * into the keyboard, signature bar, overlay and pitch canvas, sets up track 0, the wave and
 * glottal panels, the stored panel layout and the child stacking order, and then starts a polling
 * timer. Per-track state is held in three parallel arrays (expression buffers, voice descriptors
 * and frames-ready flags), which addTrackState and stopAndRemoveTrackState keep at the same length
 * and order as the project's tracks. Before buffers are dropped, their threads are stopped and the
 * views let go of them. On each tick, the timer repaints when the current track's flag has been
 * raised.
 */
#include "pianoroll/PianoRollComponent.h"

#include "ui/ApplicationServices.h"
#include "voicedb/VoiceDatabaseInfo.h"

namespace
{
    // Frame length given to every new ExpressionBuffer.
    constexpr double frameLength = 0.005;
    // This timer interval gives about 30 polls per second (1000 / 33 ≈ 30.3).
    constexpr int timerIntervalMs = 33;
}

// The header declares project and noteArea before keyboard, signatureBar, overlay and pitchCanvas,
// so both already exist when these initializers call getCoordinator() and take &project.
PianoRollComponent::PianoRollComponent()
    : keyboard (&noteArea.getCoordinator()),
      signatureBar (noteArea.getCoordinator(), &project),
      overlay (&noteArea.getCoordinator()),
      pitchCanvas (&noteArea.getCoordinator())
{
    // The note area's coordinator, once the note area exists.
    coordinator = &noteArea.getCoordinator();

    // 1-3: the first track's state, and the views on it.
    addTrackState (0, project.getTrack (0));
    noteArea.setTrack (project.getTrack (0));
    // expressionBuffers[0] is the buffer that addTrackState created just above.
    overlay.setTrack (project.getTrack (0), expressionBuffers[0]);
    noteArea.setEditHistory (&editHistory);
    signatureBar.setEditHistory (&editHistory);
    pitchCanvas.setProject (&project);
    pitchCanvas.setExpressionBuffer (expressionBuffers[0]);

    // 4: the two single panels, owned here and never by a frame.
    waveTrackPanel = std::make_unique<WaveTrackPanel> (coordinator, &project, &editHistory);
    waveTrackPanel->setListener (this);
    glottalSourcePanel = std::make_unique<GlottalSourcePanel> (coordinator, &editHistory);
    glottalSourcePanel->setTrack (project.getTrack (0));
    glottalSourcePanel->setListener (this);

    // 5: the stored panel arrangement.
    bool panelsVisible = false;

    // If the setting is missing or does not parse, the panels start hidden. The result of
    // loadLayout is only applied at the end, after every child has been added.
    if (auto xml = juce::parseXML (ApplicationServices::readSetting ("workspace")))
        panelsVisible = loadLayout (*xml);

    // 6
    parameterEditingAgent.listener = this;
    parameterEditingAgent.project = &project;
    noteArea.setListener (this);
    signatureBar.setListener (this);
    horizontalScrollBar.addListener (this);
    verticalScrollBar.addListener (this);

    for (auto* b : { &playButton, &noteCreationButton, &instrumentalMuteButton, &mixerButton })
        b->addListener (this);

    // The frames restored by loadLayout are added hidden; setPanelsVisible at the end decides
    // whether they are shown.
    for (auto* frame : getAllPanels())
    {
        frame->listener = this;
        addChildComponent (frame);
    }

    // 7
    for (juce::Component* c : std::initializer_list<juce::Component*> { &noteArea, &keyboard, &signatureBar, &horizontalScrollBar,
                                                                          &verticalScrollBar, &overlay })
        addAndMakeVisible (c);

    // The pitch canvas starts hidden, unlike the views added around it.
    addChildComponent (pitchCanvas);

    for (juce::Component* c : std::initializer_list<juce::Component*> { &cursor, &playButton, &noteCreationButton,
                                                                          &instrumentalMuteButton, &mixerButton })
        addAndMakeVisible (c);

    horizontalScrollBar.setLookAndFeel (&scrollBarLookAndFeel);
    verticalScrollBar.setLookAndFeel (&scrollBarLookAndFeel);
    createToolbarButtons();
    updateOpaqueChildren();

    // 8
    overlay.setInterceptsMouseClicks (false, true);
    cursor.setInterceptsMouseClicks (false, true);
    // The playhead sits just behind the play button in z-order.
    cursor.toBehind (&playButton);
    keyboard.toFront (false);
    signatureBar.toFront (false);

    // The panels go above the keyboard and signature bar, and the toolbar buttons are raised above
    // everything afterwards.
    for (auto* frame : getAllPanels())
    {
        frame->toFront (false);
        frame->addMouseListener (this, true);
    }

    for (auto* b : { &playButton, &noteCreationButton, &instrumentalMuteButton, &mixerButton })
        b->toFront (false);

    // 9
    horizontalScrollBar.setRangeLimits (0.0, juce::jmax (0.0, getScrollableEndQuarters()), juce::dontSendNotification);
    // Vertical scrolling covers the coordinator's full pitch range.
    verticalScrollBar.setRangeLimits ((double) coordinator->lowestPitch, (double) coordinator->highestPitch, juce::dontSendNotification);
    setWantsKeyboardFocus (true);
    horizontalScrollBar.setSingleStepSize (1.0);
    verticalScrollBar.setSingleStepSize (1.0);
    playheadTicks = 0;

    // 10
    for (juce::Component* c : std::initializer_list<juce::Component*> { &noteArea, &keyboard, &signatureBar, &cursor, &pitchCanvas })
        c->addMouseListener (this, true);

    // Clicking these views does not take focus, so the focus this component asked for stays with
    // it.
    keyboard.setMouseClickGrabsKeyboardFocus (false);
    signatureBar.setMouseClickGrabsKeyboardFocus (false);

    // 11
    setPanelsVisible (panelsVisible);
    // The timer starts last because timerCallback reads framesReadyFlags, which must already hold
    // track 0's flag.
    startTimer (timerIntervalMs);
}

PianoRollComponent::~PianoRollComponent()
{
    // Stopping the timer first keeps timerCallback from running while the track state below is
    // torn down.
    stopTimer();
    // The scroll bars stop referring to scrollBarLookAndFeel, which the header declares after them
    // and so is destroyed before them.
    horizontalScrollBar.setLookAndFeel (nullptr);
    verticalScrollBar.setLookAndFeel (nullptr);

    // The layout is saved only when the services and their settings exist.
    if (auto* services = ApplicationServices::getInstance())
        if (services->getSettings() != nullptr)
            if (auto layout = saveLayout())
                services->setSetting ("workspace", layout.get());

    mixerCallOut.reset();
    notePropertyCallOut.reset();
    glottalEditorWindow.reset();
    notePropertyWindow.reset();

    // The frames go before the panels they show (the frames do not own them).
    topStack.clear();
    bottomStack.clear();

    // The threads stop before clear() deletes their buffers.
    stopExpressionBuffers();
    expressionBuffers.clear();
}

void PianoRollComponent::createToolComponents()
{
    // Created only on request; until then the getters for these three components return null.
    notePropertyPanel = std::make_unique<NotePropertyPanel> (NoteProperties());
    notePropertyPanel->setListener (this);
    mixerComponent = std::make_unique<MixerComponent> (&project.mixer, &editHistory);
    mixerComponent->setListener (this);
    glottalSourceEditor = std::make_unique<GlottalSourceEditor>();
    glottalSourceEditor->setListener (this);
}

//==============================================================================
void PianoRollComponent::startBuffer (ExpressionBuffer& buffer)
{
    // The upper bound is one past the highest note pitch but never below the lowest. For example,
    // 36..84 gives (36, 85), while an inverted 40..30 gives (40, 40).
    buffer.setPitchRange (coordinator->lowestNotePitch, juce::jmax (coordinator->highestNotePitch + 1, coordinator->lowestNotePitch));
    buffer.start();
}

void PianoRollComponent::addTrackState (int index, Track* track)
{
    // The same index is used in all three arrays so that they stay parallel. The descriptor stays
    // null until setTrackDatabaseInfo runs, and the flag starts lowered.
    auto* buffer = expressionBuffers.insert (index, new ExpressionBuffer (track, frameLength));
    trackDatabaseInfos.insert (index, nullptr);
    framesReadyFlags.insert (index, new std::atomic<bool> (false));
    startBuffer (*buffer);
}

void PianoRollComponent::stopAndRemoveTrackState (int index)
{
    // The thread is stopped cooperatively before its buffer goes; the caller
    // holds no lock of the track, whose reader the thread may be waiting for.
    if (auto* buffer = expressionBuffers[index])
        buffer->stop();

    // OwnedArray::remove deletes the buffer; by this point its thread has already been stopped.
    expressionBuffers.remove (index);
    trackDatabaseInfos.remove (index);
    framesReadyFlags.remove (index);
    expressionBuffers.minimiseStorageOverheads();
    trackDatabaseInfos.minimiseStorageOverheads();
    framesReadyFlags.minimiseStorageOverheads();
}

void PianoRollComponent::setCurrentTrack (int index)
{
    Track* track = project.getTrack (index);

    // An index that names no track leaves the view unchanged.
    if (track == nullptr)
        return;

    noteArea.setVoiceDatabaseInfo (trackDatabaseInfos[index]);
    noteArea.setTrack (track);
    overlay.setTrack (track, expressionBuffers[index]);
    pitchCanvas.setExpressionBuffer (expressionBuffers[index]);

    // Only frames whose content is a ParameterPanel follow the current track.
    for (auto* frame : getAllPanels())
        if (auto* panel = dynamic_cast<ParameterPanel*> (frame->getContent()))
            panel->setTrack (track);

    glottalSourcePanel->setTrack (track);
    updateScrollBars();
}

int PianoRollComponent::insertTrack (int index, const Track* source)
{
    if (source == nullptr)
        return -1;

    // An index past the end becomes -1, which appends.
    if (index > project.getNumTracks())
        index = -1;

    // The position the project reports is used for the state arrays, so they stay aligned even
    // when the track is appended.
    const int position = project.insertTrack (new Track (*source), index);
    addTrackState (position, project.getTrack (position));
    return position;
}

void PianoRollComponent::removeTrack (int index)
{
    Track* track = project.getTrack (index);

    if (track == nullptr)
        return;

    if (track == getCurrentTrack())
    {
        // A previous track that is null or the track itself means this is the only track, and then
        // nothing is removed.
        Track* previous = track->getPreviousTrackInDisplayOrder();

        if (previous == nullptr || previous == track)
            return;

        setCurrentTrack (project.indexOfTrack (previous));
    }

    // The track's state goes first, so its buffer thread stops before the track is deleted.
    stopAndRemoveTrackState (index);
    project.removeTrack (index);
    project.renumberDisplayOrders();
}

void PianoRollComponent::stopExpressionBuffers()
{
    // Cooperative stops, all asked at once; never while holding a track's
    // write lock (a thread may be waiting for its reader).
    for (auto* buffer : expressionBuffers)
        buffer->signalThreadShouldExit();

    // All threads are told to exit before any is waited on, so they wind down together rather than
    // one after another.
    for (auto* buffer : expressionBuffers)
        buffer->stop();
}

void PianoRollComponent::releaseTracks()
{
    stopExpressionBuffers();
    noteArea.setTrack (nullptr);
    overlay.setTrack (nullptr, nullptr);
    pitchCanvas.setExpressionBuffer (nullptr);
    glottalSourcePanel->setTrack (nullptr);

    for (auto* frame : getAllPanels())
        if (auto* panel = dynamic_cast<ParameterPanel*> (frame->getContent()))
            panel->setTrack (nullptr);
}

void PianoRollComponent::replaceProject (const Project& source, bool markModified)
{
    // The views and threads must let go before copyFrom replaces the tracks they point at.
    releaseTracks();
    project.copyFrom (source);
    rebuildExpressionBuffers (markModified);
}

void PianoRollComponent::rebuildExpressionBuffers (bool markModified)
{
    editHistory.clear();
    stopExpressionBuffers();

    // The views drop the old buffers before they go.
    overlay.setTrack (nullptr, nullptr);
    pitchCanvas.setExpressionBuffer (nullptr);
    expressionBuffers.clear();
    trackDatabaseInfos.clear();
    framesReadyFlags.clear();

    // One fresh state per track, at indices 0 to n-1.
    for (int i = 0; i < project.getNumTracks(); ++i)
        addTrackState (i, project.getTrack (i));

    // The listener, when set, performs the selection of track 0; otherwise the selection is made
    // here.
    if (listener != nullptr)
        listener->trackSelectionRequested (0);
    else
        setCurrentTrack (0);

    setMagnifiedView (false, false);
    resized();
    updateToolbarButtons();

    if (markModified)
        editHistory.markAsUnsaved();
}

void PianoRollComponent::setTrackDatabaseInfo (VoiceDatabaseInfo* info, int index)
{
    // Wrapping info at once means the early return below deletes it.
    std::unique_ptr<VoiceDatabaseInfo> owned (info);

    // An index that names no track would leave the arrays out of step.
    if (! juce::isPositiveAndBelow (index, trackDatabaseInfos.size()))
        return;

    // set() deletes the previous descriptor. When the same pointer is passed again, ownership is
    // released rather than set, so the descriptor is neither deleted nor owned twice.
    if (trackDatabaseInfos[index] != info)
        trackDatabaseInfos.set (index, owned.release(), true);
    else
        owned.release();

    // The buffer takes the descriptor's defaults, or null when there is no descriptor.
    expressionBuffers[index]->setDBDefaults (info != nullptr ? &info->defaults : nullptr);

    if (index == getCurrentTrackIndex())
        noteArea.setVoiceDatabaseInfo (info);
}

void PianoRollComponent::invalidate (int trackIndex, juce::int64 begin, juce::int64 end)
{
    // An out-of-range index yields null, and nothing is invalidated.
    if (auto* buffer = expressionBuffers[trackIndex])
    {
        const double s = project.ticksToSeconds (begin);
        // An end before the begin collapses to an empty range. For example, begin 960 and end 480
        // give [s, s].
        buffer->invalidate (s, juce::jmax (project.ticksToSeconds (end), s));
    }
}

void PianoRollComponent::invalidateCurrentTrackExpression()
{
    invalidateTrackExpression (getCurrentTrackIndex());
}

void PianoRollComponent::invalidateTrackExpression (int index)
{
    // A negative end tick is clamped to 0.
    invalidate (index, 0, juce::jmax ((juce::int64) 0, project.getEndTicks()));
    updateScrollBars();
}

void PianoRollComponent::setInstrumentalSource (juce::InputSource* source)
{
    waveTrackPanel->setInstrumentalSource (source);
    repaint();
}

void PianoRollComponent::timerCallback()
{
    // An out-of-range current index yields no flag.
    if (auto* flag = framesReadyFlags[getCurrentTrackIndex()])
    {
        // exchange reads and lowers the flag in one step, so each raising triggers exactly one
        // repaint.
        if (flag->exchange (false))
        {
            noteArea.repaintUnderlay();
            overlay.repaint();
        }
    }
}
