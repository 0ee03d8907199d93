/*
 * A panel with buttons around a ListBox that shows one reusable TrackItem per track, ordered by
 * display order. It is the list's model, the Listener of every row, and the EditingRecord listener
 * that applies the rows' track records by project index on undo and redo. New, copy, delete and
 * edit are passed to the application's command manager, while up and down swap display orders
 * here. Setting the project, history or play state refreshes the list, which calls
 * refreshComponentForRow to hand the current values to each row.
 */
#include "tracks/TrackManagerComponent.h"

#include "ui/ApplicationServices.h"

namespace
{
std::unique_ptr<juce::TextButton> makeButton (const juce::String& name)
{
    auto b = std::make_unique<juce::TextButton>();
    b->setName (name);
    return b;
}
}

TrackManagerComponent::TrackManagerComponent()
    : newButton (makeButton ("new button")),
      copyButton (makeButton ("copy button")),
      deleteButton (makeButton ("delete button")),
      trackList (std::make_unique<juce::ListBox> ("tracks listbox", this)),
      moveUpButton (makeButton ("moveup button")),
      moveDownButton (makeButton ("movedown button")),
      editButton (makeButton ("edit button"))
{
    for (auto* b : { newButton.get(), copyButton.get(), deleteButton.get(), moveUpButton.get(), moveDownButton.get(),
                     editButton.get() })
    {
        b->addListener (this);
        addAndMakeVisible (b);
    }

    // 104 matches the TrackItem's own height.
    trackList->setRowHeight (104);
    addAndMakeVisible (*trackList);
    updateTexts();

    setSize (500, 500);
}

TrackManagerComponent::~TrackManagerComponent()
{
    // Detaches the list from this model before the members are destroyed, so it no longer calls
    // back into it.
    trackList->setModel (nullptr);
}

void TrackManagerComponent::updateTexts()
{
    newButton->setButtonText (TRANS ("New"));
    copyButton->setButtonText (TRANS ("Copy"));
    deleteButton->setButtonText (TRANS ("Delete"));
    moveUpButton->setButtonText (TRANS ("Up"));
    moveDownButton->setButtonText (TRANS ("Down"));
    editButton->setButtonText (TRANS ("Edit..."));
}

void TrackManagerComponent::lookAndFeelChanged()
{
    updateTexts();
}

void TrackManagerComponent::setProject (Project* p)
{
    project = p;
    refresh();
}

void TrackManagerComponent::setEditHistory (EditHistory* history)
{
    editHistory = history;
    refresh();
}

void TrackManagerComponent::setPlaying (bool isPlaying)
{
    playing = isPlaying;
    refresh();
}

void TrackManagerComponent::refresh()
{
    trackList->updateContent();
    trackList->repaint();
}

void TrackManagerComponent::selectTrack (int trackIndex)
{
    if (project == nullptr)
        return;

    // Turns a project index into the list row, which is the track's display order.
    if (auto* t = project->getTrack (trackIndex))
        trackList->selectRow (t->getDisplayOrder());
}

//==============================================================================
int TrackManagerComponent::getNumRows()
{
    // The list may add spare rows beyond this count to fill its height; refreshComponentForRow
    // gives those no track.
    return project != nullptr ? project->getNumTracks() : 0;
}

void TrackManagerComponent::paintListBoxItem (int, juce::Graphics& g, int, int, bool selected)
{
    g.fillAll (getLookAndFeel().findColour (juce::ListBox::backgroundColourId));

    if (selected)
    {
        // The selection tint is dark on a light scheme and light on a dark one.
        const bool light = getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId).getBrightness() > 0.5f;
        g.fillAll (juce::Colour (light ? 0x10000000u : 0x10ffffffu));
    }
}

juce::Component* TrackManagerComponent::refreshComponentForRow (int row, bool, juce::Component* existing)
{
    // Without a project the list's component for the row is returned unchanged.
    if (project == nullptr)
        return existing;

    auto* item = dynamic_cast<TrackItem*> (existing);

    if (item == nullptr)
    {
        // Whatever the list held that is not a TrackItem is replaced by a new row owned by the
        // list.
        delete existing;
        item = new TrackItem (row);
        item->setListener (this);
    }
    else
    {
        item->setRow (row);
    }

    // The list keeps spare rows below the last track: they show no track and
    // take no focus, so that nothing done to them reaches a track.
    auto* track = trackAtRow (row);
    item->setTrack (track);
    item->setEnabled (track != nullptr);
    item->setPlaying (playing);
    // Each row records into the same history, and this component is the receiver of all those
    // records.
    item->setEditHistory (editHistory, this);
    return item;
}

void TrackManagerComponent::selectedRowsChanged (int lastRowSelected)
{
    // A negative row means nothing is selected, and no request is made.
    if (listener == nullptr || project == nullptr || lastRowSelected < 0)
        return;

    // Passes the project index of the track at that display order.
    listener->trackSelectionRequested (project->indexOfTrack (trackAtRow (lastRowSelected)));
}

Track* TrackManagerComponent::trackAtRow (int row) const
{
    // The model's lookup falls back to the first track for an order no track
    // has; a row of the list that shows no track must give none.
    if (project == nullptr || ! juce::isPositiveAndBelow (row, project->getNumTracks()))
        return nullptr;

    return project->findTrackByDisplayOrder (row);
}

//==============================================================================
void TrackManagerComponent::trackItemClicked (int row, bool leftButtonHeld)
{
    // Selecting only when not already selected keeps a click on the selected row from firing
    // selectedRowsChanged again.
    if (leftButtonHeld && ! trackList->isRowSelected (row))
        trackList->selectRow (row);
}

void TrackManagerComponent::trackItemChanged (int)
{
    refresh();
}

void TrackManagerComponent::trackAppearanceChanged (int)
{
    if (listener != nullptr)
        listener->tracksChanged();
}

void TrackManagerComponent::databaseChangeRequested (int, const juce::String& name)
{
    if (listener != nullptr)
        listener->databaseChangeRequested (name);
}

void TrackManagerComponent::buttonClicked (juce::Button* b)
{
    if (project == nullptr)
        return;

    // With no selection (-1) the first row is taken; its track is used only by up and down.
    auto* track = trackAtRow (juce::jmax (0, trackList->getSelectedRow (0)));

    auto invoke = [] (int command)
    {
        if (auto* services = ApplicationServices::getInstance())
            services->getCommandManager().invokeDirectly (command, true);
    };

    if (b == newButton.get())
        invoke (newTrackCommand);
    else if (b == copyButton.get())
        invoke (copyTrackCommand);
    else if (b == deleteButton.get())
        invoke (deleteTrackCommand);
    else if (b == editButton.get())
        invoke (voiceDatabaseCommand);
    else if ((b == moveUpButton.get() || b == moveDownButton.get()) && track != nullptr)
        moveTrack (track, b == moveUpButton.get());
}

void TrackManagerComponent::moveTrack (Track* track, bool up)
{
    auto* other = up ? track->getPreviousTrackInDisplayOrder() : track->getNextTrackInDisplayOrder();

    // The first track cannot move up and the last cannot move down; both return here unchanged.
    if (other == nullptr || other == track)
        return;

    const int a = track->getDisplayOrder();
    const int b = other->getDisplayOrder();
    // Swaps the two display orders, e.g. orders 2 and 3 become 3 and 2, so the moved track ends up
    // one row up or down.
    track->setDisplayOrder (b);
    other->setDisplayOrder (a);

    // The display order is saved with the project: the document is modified,
    // though there is nothing to undo.
    if (editHistory != nullptr)
        editHistory->markAsUnsaved();

    // The selection follows the moved track to its new row b.
    trackList->selectRow (b);
    refresh();
}

//==============================================================================
void TrackManagerComponent::applyRecord (const EditingRecord& record, bool redo)
{
    auto* r = dynamic_cast<const TrackMetaEditingRecord*> (&record);

    if (r == nullptr || project == nullptr)
        return;

    // Records name their track by project index, so they still apply after rows have been reused
    // or reordered.
    auto* track = project->getTrack (r->trackIndex);

    if (track == nullptr)
        return;

    switch (r->kind)
    {
        case TrackMetaEditingRecord::name:
            track->setName (redo ? r->nameAfter : r->nameBefore);
            break;
        case TrackMetaEditingRecord::colour:
            track->setColour (redo ? r->colourAfter : r->colourBefore);
            break;
        case TrackMetaEditingRecord::mixer:
            track->setMixer (redo ? r->mixerAfter : r->mixerBefore);
            break;
        default:
            // An unknown kind returns without refreshing or notifying.
            return;
    }

    refresh();

    // Colour and mixer changes affect other views, so the listener is told; a rename only needs
    // the list refreshed.
    if (r->kind != TrackMetaEditingRecord::name && listener != nullptr)
        listener->tracksChanged();
}

//==============================================================================
void TrackManagerComponent::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void TrackManagerComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    newButton->setBounds (8, 8, 96, 24);
    copyButton->setBounds (112, 8, 96, 24);
    deleteButton->setBounds (216, 8, 96, 24);
    // The list fills the space between the top button row and the bottom one: from y 40 down to h
    // - 40, 8 pixels above the bottom buttons.
    trackList->setBounds (8, 40, w - 16, h - 80);
    moveUpButton->setBounds (8, h - 32, 96, 24);
    moveDownButton->setBounds (112, h - 32, 96, 24);
    editButton->setBounds (w - 104, h - 32, 96, 24);
}
