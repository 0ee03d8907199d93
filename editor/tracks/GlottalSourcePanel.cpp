/*
 * Implements the glottal-effects panel. It keeps one GlottalEventBar per glottal-source event of
 * the current track, in the same order as track->gsEvents, and places each bar from its event's
 * pending copy, so a drag shows before anything is committed. A drag changes only the pending
 * copy. commitEventEdit copies it into the event, re-sorts the track's list, moves the bar to the
 * same index and hands a GSEventEditingRecord to the edit history. Undo and redo come back through
 * applyRecord, which removes, reinserts or restores events by the record's indices and posts a
 * single refresh message. selectedBar and barBeingCreated point into bars and are cleared before
 * the bar they name is deleted.
 */
#include "tracks/GlottalSourcePanel.h"

#include "model/EditHistory.h"
#include "panels/Coordinator.h"
#include "panels/DetachablePanelComponent.h"
#include "tracks/GlottalPresetRegistry.h"
#include "ui/ApplicationServices.h"
#include "ui/ModalShow.h"

namespace
{
    // The command id for deletion in a bar's context menu, passed to the application's command
    // manager beside editGlottalEventCommand.
    constexpr int deleteGlottalEventCommand = 71;
    // The shortest event that dragging produces: a 64th note.
    constexpr juce::int64 shortestEvent = ticksPerQuarterNote / 16;
}

GlottalSourcePanel::GlottalSourcePanel (Coordinator* c, EditHistory* history)
    : TrackPanelComponent (c), editHistory (history)
{
}

GlottalSourcePanel::~GlottalSourcePanel()
{
    // The raw pointers are cleared before the owned bars are deleted, so neither is left pointing
    // at a freed bar.
    selectedBar = barBeingCreated = nullptr;
    bars.clear();
}

juce::int64 GlottalSourcePanel::snap (juce::int64 ticks) const noexcept
{
    return roundToGrid (ticks, coordinator->snapTicks);
}

int GlottalSourcePanel::getTrackIndex() const
{
    // -1 means no track, or a track outside any project; applyRecord compares a record's
    // trackIndex with this value to decide whether to switch tracks.
    if (track == nullptr || track->getProject() == nullptr)
        return -1;

    return track->getProject()->indexOfTrack (track);
}

void GlottalSourcePanel::notifySelectionChanged()
{
    if (listener != nullptr)
        listener->glottalEventSelectionChanged (this);
}

//==============================================================================
void GlottalSourcePanel::setTrack (Track* t)
{
    // Bars are rebuilt one per event in list order, so bar i always shows gsEvents[i].
    selectedBar = barBeingCreated = nullptr;
    bars.clear();
    TrackPanelComponent::setTrack (t);

    if (track != nullptr)
        for (int i = 0; i < track->gsEvents.size(); ++i)
            createBar (track->gsEvents[i], i);

    notifySelectionChanged();
    refreshPanel();
}

GlottalEventBar* GlottalSourcePanel::createBar (GSEvent* event, int index)
{
    // Inserting at the event's index keeps bars parallel to the track's list; the panel is each
    // bar's listener.
    auto* bar = bars.insert (index, new GlottalEventBar (event, coordinator, this));
    addAndMakeVisible (bar);
    return bar;
}

void GlottalSourcePanel::refreshPanel()
{
    for (auto* bar : bars)
        layOutBar (bar);

    repaint();
}

void GlottalSourcePanel::resized()
{
    refreshPanel();
}

void GlottalSourcePanel::layOutBar (GlottalEventBar* bar)
{
    GSEvent* event = bar->getEvent();
    // The pending copy is drawn rather than the event, so a bar follows a drag before the edit is
    // committed.
    const GSEvent* shown = event->getPendingCopy();
    const double q = (double) ticksPerQuarterNote;
    // Onsets are in ticks and divide by q into quarters. With onset 2q, duration q/2, leftQuarter
    // 1 and 40 pixels per quarter: x = (2 − 1) × 40 = 40, and w = (2.5 − 1) × 40 − 40 = 20.
    const int x = (int) (((double) shown->onset / q - coordinator->leftQuarter) * coordinator->pixelsPerQuarter);
    const int w = (int) (((double) (shown->onset + shown->duration) / q - coordinator->leftQuarter) * coordinator->pixelsPerQuarter - x);
    const juce::Rectangle<int> bounds (x, 0, w, getHeight());
    // Off-screen bars are hidden and disabled, and their overlap check is skipped.
    const bool visible = bounds.intersects (getLocalBounds());

    if (visible && track != nullptr)
    {
        int index;

        {
            const juce::ScopedLock l (track->gsEvents.getArrayLock());
            index = track->gsEvents.indexOf (event);
        }

        // A bar is marked invalid while its event overlaps another event of the track.
        bar->setValid (! track->gsEventOverlapsOthers (index));
        bar->repaint();
    }

    bar->setVisible (visible);
    bar->setEnabled (visible);
    bar->setBounds (bounds);
}

juce::String GlottalSourcePanel::getTitle()
{
    return TRANS ("Glottal Effects");
}

juce::StringArray GlottalSourcePanel::getOptionLabels()
{
    return { currentPresetName.isEmpty() ? TRANS ("Default") : currentPresetName };
}

juce::String GlottalSourcePanel::getTitleTemplate()
{
    return "_  -  " + TRANS ("Current Preset") + ": _";
}

void GlottalSourcePanel::showOptionMenu (int, int screenX, int screenY)
{
    // Item 1 is Default and presets start at id 2, so a dismissed menu (result 0) returns without
    // change. With names {A, B}, choosing B returns 3, which selects names[1].
    const auto names = GlottalPresetRegistry::getNames();
    juce::PopupMenu menu;
    menu.addItem (1, TRANS ("Default"));

    if (! names.isEmpty())
        menu.addSeparator();

    for (int i = 0; i < names.size(); ++i)
        menu.addItem (i + 2, names[i]);

    const int result = ModalShow::showMenu (menu, juce::PopupMenu::Options()
                                                      .withTargetScreenArea ({ screenX, screenY, 1, 1 }));

    if (result == 1)
        currentPresetName.clear();
    else if (result >= 2 && result - 2 < names.size())
        currentPresetName = names[result - 2];
    else
        return;

    // The title bar shows the preset name through getOptionLabels, so it is refreshed after a
    // choice.
    if (container != nullptr)
        container->refreshTitleBar();
}

void GlottalSourcePanel::paint (juce::Graphics& g)
{
    paintNoteGuides (g);
}

//==============================================================================
GlottalEventBar* GlottalSourcePanel::addEventBar (int index)
{
    if (track == nullptr)
        return nullptr;

    GSEvent* event;

    {
        // The event is read under the list's lock, like every other lookup in gsEvents here.
        const juce::ScopedLock l (track->gsEvents.getArrayLock());
        event = track->gsEvents[index];
    }

    if (event == nullptr)
        return nullptr;

    // The bar's index is clamped into the bar list, while the event keeps the index the track gave
    // it.
    auto* bar = createBar (event, juce::jlimit (0, bars.size(), index));
    layOutBar (bar);
    return bar;
}

void GlottalSourcePanel::removeEventBar (GlottalEventBar* bar)
{
    if (bar == nullptr || ! bars.contains (bar))
        return;

    if (selectedBar == bar)
        selectedBar = nullptr;

    if (barBeingCreated == bar)
        barBeingCreated = nullptr;

    bars.removeObject (bar, true);
}

void GlottalSourcePanel::moveEventBar (int from, int to)
{
    // Out-of-range indices are ignored rather than asserted.
    if (juce::isPositiveAndBelow (from, bars.size()) && juce::isPositiveAndBelow (to, bars.size()))
        bars.move (from, to);
}

void GlottalSourcePanel::commitEventEdit (GlottalEventBar* bar, int kind)
{
    if (bar == nullptr || track == nullptr)
        return;

    // The record starts at the bar's current position; the index after the edit is filled in once
    // the event has been repositioned.
    auto record = std::make_unique<GSEventEditingRecord> (this, getTrackIndex(), 0, bars.indexOf (bar));
    record->kind = kind;
    GSEvent* event = bar->getEvent();
    const GSEvent* pending = event->getPendingCopy();
    record->before = *event;
    record->after = *pending;

    // A move or resize that ends where it began leaves no record and commits nothing. changedOther
    // edits, such as those from the editor, always commit, even when only the content changed.
    if (kind == GSEventEditingRecord::changed
        && record->before.onset == record->after.onset && record->before.duration == record->after.duration)
        return;

    // The commit must come before repositionGSEvent, which sorts by the committed onset and
    // returns the new index that the bar then follows.
    event->commitPendingCopy();
    record->indexAfter = track->repositionGSEvent (event);
    moveEventBar (record->indexBefore, record->indexAfter);

    // Ownership passes to the history. Without a history, the edit is still applied and the record
    // is destroyed.
    if (editHistory != nullptr)
        editHistory->add (record.release());
}

void GlottalSourcePanel::recordEventEdit (GlottalEventBar* bar, int kind)
{
    if (bar == nullptr || editHistory == nullptr)
        return;

    const int index = bars.indexOf (bar);
    // Before and after share one index because nothing moves. The bar must still be in the list so
    // indexOf finds it.
    auto* record = new GSEventEditingRecord (this, getTrackIndex(), index, index);
    record->kind = kind;
    record->before = *bar->getEvent();
    record->after = *bar->getEvent()->getPendingCopy();
    editHistory->add (record);
}

void GlottalSourcePanel::deleteSelectedEvent()
{
    if (selectedBar == nullptr || track == nullptr)
        return;

    auto* bar = selectedBar;
    // The record is made first, while the bar still gives its index and its event's content.
    recordEventEdit (bar, GSEventEditingRecord::deleted);
    GSEvent* event = bar->getEvent();
    // The bar goes before the event, so no bar refers to an event the track has dropped.
    removeEventBar (bar);
    track->removeGSEvent (event);
    selectedBar = nullptr;
    notifySelectionChanged();
}

void GlottalSourcePanel::applyEditedEvent (const GSEvent& edited)
{
    if (selectedBar == nullptr)
        return;

    *selectedBar->getEvent()->getPendingCopy() = edited;
    // changedOther makes commitEventEdit keep the edit even when onset and duration are unchanged.
    commitEventEdit (selectedBar, GSEventEditingRecord::changedOther);
}

//==============================================================================
void GlottalSourcePanel::barMouseDown (GlottalEventBar* bar, const juce::MouseEvent& e)
{
    // Any press selects the bar; a right press adds a menu of the edit and delete commands.
    selectedBar = bar;

    if (e.mods.isRightButtonDown())
    {
        contextMenu = juce::PopupMenu();

        if (auto* services = ApplicationServices::getInstance())
        {
            contextMenu.addCommandItem (&services->getCommandManager(), editGlottalEventCommand);
            contextMenu.addCommandItem (&services->getCommandManager(), deleteGlottalEventCommand);
        }

        ModalShow::showMenu (contextMenu);
    }
}

void GlottalSourcePanel::barDragged (GlottalEventBar* bar, juce::int64 delta, int mode)
{
    const GSEvent* e = bar->getEvent();
    GSEvent* p = bar->getEvent()->getPendingCopy();

    if (mode == GlottalEventBar::moveMode)
    {
        // Every move starts from the committed event plus the whole drag delta, snapped and held
        // at zero or later.
        p->onset = juce::jmax ((juce::int64) 0, snap (e->onset + delta));
    }
    else if (mode == GlottalEventBar::leftEdgeMode)
    {
        const juce::int64 end = e->onset + e->duration;
        juce::int64 o = snap (e->onset + delta);

        // The end stays fixed. Were shortestEvent 30 with end 1000, a snapped onset of 990 becomes
        // 970, leaving a duration of 30.
        if (o > end - shortestEvent)
            o = end - shortestEvent;

        if (o < 0)
            o = 0;

        p->onset = o;
        p->duration = end - o;
    }
    else
    {
        // The snapped new end, less the onset, gives the duration, never shorter than
        // shortestEvent.
        p->duration = juce::jmax (shortestEvent, snap (e->onset + e->duration + delta) - e->onset);
    }

    layOutBar (bar);
}

void GlottalSourcePanel::barDragEnded (GlottalEventBar* bar, int)
{
    // After commit the dragged bar becomes the selection and listeners hear of it.
    commitEventEdit (bar, GSEventEditingRecord::changed);
    selectedBar = bar;
    notifySelectionChanged();
    refreshPanel();
}

void GlottalSourcePanel::eventBarChanged (GlottalEventBar* bar)
{
    if (bar == selectedBar)
        notifySelectionChanged();
}

//==============================================================================
void GlottalSourcePanel::mouseMove (const juce::MouseEvent& e)
{
    if (container != nullptr)
        container->notifyPanelMouseMoved (e);
}

void GlottalSourcePanel::mouseDown (const juce::MouseEvent& e)
{
    // A press is only remembered; an event is created on the first drag, so a plain click creates
    // nothing.
    mouseDownX = e.x;
    mouseDownY = e.y;
}

void GlottalSourcePanel::mouseDrag (const juce::MouseEvent& e)
{
    if (track == nullptr)
        return;

    const double q = (double) ticksPerQuarterNote;

    if (barBeingCreated == nullptr)
    {
        // A new event takes the current preset's content, at the press.
        auto event = std::make_unique<GSEvent> (currentPresetName.isEmpty()
                                                    ? GSEvent()
                                                    : GlottalPresetRegistry::getPreset (currentPresetName));
        // Pixels go to quarters, then to ticks. At x 80, 40 pixels per quarter and leftQuarter 1,
        // the press lies at 3 quarters, 3q ticks.
        const auto t = (juce::int64) (((double) mouseDownX / coordinator->pixelsPerQuarter + coordinator->leftQuarter) * q);
        event->onset = snap (t);
        // The start length is the larger of one snap step (at least one tick) and a snapped 16th
        // note.
        event->duration = juce::jmax (juce::jmax ((juce::int64) 1, coordinator->snapTicks), snap (ticksPerQuarterNote / 4));
        const int index = track->addGSEvent (event.release());
        auto* bar = addEventBar (index);
        // Creation is recorded at once; the later right-edge drag is committed on release as its
        // own change record.
        recordEventEdit (bar, GSEventEditingRecord::created);
        barBeingCreated = bar;
        return;
    }

    const int dx = juce::roundToInt (e.position.x - (float) mouseDownX);
    const auto dxTicks = (juce::int64) ((double) dx / coordinator->pixelsPerQuarter * q);
    // Subtracting the duration makes the right edge land at onset + dxTicks, so the length follows
    // the drag distance from the press.
    barDragged (barBeingCreated, dxTicks - barBeingCreated->getEvent()->duration, GlottalEventBar::rightEdgeMode);
}

void GlottalSourcePanel::mouseUp (const juce::MouseEvent&)
{
    if (barBeingCreated != nullptr)
    {
        // Release commits the drawn length and selects the new event, as the end of any drag does.
        barDragEnded (barBeingCreated, GlottalEventBar::rightEdgeMode);
        barBeingCreated = nullptr;
    }
}

//==============================================================================
void GlottalSourcePanel::undoEditingRecord (const EditingRecord& r)
{
    if (auto* record = dynamic_cast<const GSEventEditingRecord*> (&r))
        applyRecord (*record, false);

    // Only one refresh message is outstanding at a time, so a run of undos repaints once.
    if (! refreshPending)
    {
        refreshPending = true;
        postMessage (new PanelRefreshMessage());
    }
}

void GlottalSourcePanel::redoEditingRecord (const EditingRecord& r)
{
    if (auto* record = dynamic_cast<const GSEventEditingRecord*> (&r))
        applyRecord (*record, true);

    if (! refreshPending)
    {
        refreshPending = true;
        postMessage (new PanelRefreshMessage());
    }
}

void GlottalSourcePanel::applyRecord (const GSEventEditingRecord& record, bool redo)
{
    bool notify = false;

    if (record.trackIndex != getTrackIndex())
    {
        if (container != nullptr)
            container->notifyTrackSelectionRequested (record.trackIndex);

        // Without a frame (or a host that did not switch) the panel still
        // works on the record's own track, never on another one.
        if (record.trackIndex != getTrackIndex() && track != nullptr && track->getProject() != nullptr)
            setTrack (track->getProject()->getTrack (record.trackIndex));

        notify = true;
    }

    if (track == nullptr)
        return;

    // Creation undone and deletion redone remove the event; the other way
    // round they put it back.
    const bool removes = (record.kind == GSEventEditingRecord::created && ! redo)
                      || (record.kind == GSEventEditingRecord::deleted && redo);
    const bool inserts = (record.kind == GSEventEditingRecord::deleted && ! redo)
                      || (record.kind == GSEventEditingRecord::created && redo);

    if (removes)
    {
        // Out-of-range indices give null here, so a record that no longer fits does nothing.
        if (auto* bar = bars[record.indexAfter])
        {
            notify = notify || bar == selectedBar;
            GSEvent* event = bar->getEvent();
            removeEventBar (bar);
            track->removeGSEvent (event);
        }
    }
    else if (inserts)
    {
        // The new event gets the record's content; the bar goes at indexAfter, clamped into the
        // list.
        auto* event = new GSEvent (redo ? record.after : record.before);
        track->addGSEvent (event);
        auto* bar = createBar (event, juce::jlimit (0, bars.size(), record.indexAfter));
        layOutBar (bar);
        event->commitPendingCopy();
    }
    else
    {
        // During redo the bar sits where it was before the edit, during undo where it ended.
        const int from = redo ? record.indexBefore : record.indexAfter;
        const int to = redo ? record.indexAfter : record.indexBefore;

        if (auto* bar = bars[from])
        {
            notify = notify || bar == selectedBar;
            GSEvent* event = bar->getEvent();
            *event->getPendingCopy() = redo ? record.after : record.before;
            bar->resized();
            layOutBar (bar);
            event->commitPendingCopy();
            const int p = track->repositionGSEvent (event);
            moveEventBar (from, to);

            {
                const juce::ScopedWriteLock w (track->getEventsLock());
                // After sorting, the event is forced to the record's index under the write lock,
                // so the track's list and bars keep the record's order.
                track->gsEvents.moveItem (p, to);
            }
        }
    }

    if (notify)
        notifySelectionChanged();
}

void GlottalSourcePanel::handleMessage (const juce::Message&)
{
    // Clearing the flag lets the next undo or redo post a new refresh.
    refreshPending = false;
    refreshPanel();
}
