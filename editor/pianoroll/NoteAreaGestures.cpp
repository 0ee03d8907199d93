// The note area's mouse and keyboard gestures on its empty part: the rubber
// band (with auto-scroll), drawing notes, the double click, the key commands,
// and the context menus of notes and of the empty area.

#include "pianoroll/PianoRollNoteArea.h"

#include "pixels/Pixels.h"
#include "ui/ApplicationServices.h"
#include "ui/ModalShow.h"

#include <algorithm>
#include <cmath>

namespace
{
    using NoteAreaTime::ticksPerQuarter;

    // A sixteenth note: the length of a drawn note before it is stretched.
    constexpr juce::int64 drawnNoteLength = 176400000;

    juce::ApplicationCommandManager* getCommandManager()
    {
        auto* services = ApplicationServices::getInstance();
        // Null when there is no services instance; callers then build empty menus.
        return services != nullptr ? &services->getCommandManager() : nullptr;
    }

    MouseButtonModes loadModes()
    {
        if (auto* services = ApplicationServices::getInstance())
            return services->loadMouseButtonModes();

        // Without services the fixed nine-entry table is used; mouseDown reads entries 3 to 8 of
        // it.
        return { 1, 2, 3, 1, 2, 3, 1, 2, 3 };
    }

    // Commands of the menus, by the piano roll's command ids.
    namespace Command
    {
        // The track submenus add a track's display order to their base id, so display order 3 maps
        // to 10003 to transfer and 20003 to copy.
        enum : int
        {
            copy = 15, cut = 16, paste = 17, pasteAtMouse = 18, deleteNotes = 19, snapToGrid = 20, transpose = 21,
            convertToPhonemes = 24, swapLyrics = 25, inputLyrics = 26, subLibrary = 27, properties = 28,
            resetPitchProperties = 29, resetTimingProperties = 30,
            transferToTrack = 10000, copyToTrack = 20000
        };
    }

    // A new note at a point, as drawing and the double click make it: onset
    // and pitch snapped, a sixteenth long (at least one grid step), with the
    // voice's default lyric or "la".
    std::unique_ptr<Note> makeNewNote (const Coordinator& c, const VoiceDatabaseInfo* info, int x, int y)
    {
        // The grid is at least one tick, so roundToGrid never gets a zero step.
        const juce::int64 grid = juce::jmax ((juce::int64) 1, c.snapTicks);
        auto note = std::make_unique<Note>();
        // Onsets left of the start are clamped to 0.
        note->onset = juce::jmax ((juce::int64) 0, c.xToTicks (x, true));
        // The drawn length is rounded to the grid, but never comes out shorter than one grid step.
        note->duration = juce::jmax (grid, roundToGrid (drawnNoteLength, grid));
        note->pitch = truncateToPixels (c.yToPitch (y, true));
        note->lyric = info != nullptr && info->defaults.lyric.isNotEmpty() ? info->defaults.lyric : juce::String ("la");
        return note;
    }

    juce::PopupMenu::Options menuAtMouse (const juce::MouseEvent& e)
    {
        const auto p = e.getScreenPosition();
        // The menu targets a 1×1 area at the pointer's screen position.
        return juce::PopupMenu::Options().withTargetScreenArea ({ p.x, p.y, 1, 1 });
    }
}

//==============================================================================
juce::Rectangle<double> PianoRollNoteArea::getBandCorners() const noexcept
{
    // Width and height may be negative after a drag up or left; mouseUp orders the corners before
    // it tests them.
    return { (double) bandStartTicks, bandStartPitch, (double) (bandEndTicks - bandStartTicks), bandEndPitch - bandStartPitch };
}

void PianoRollNoteArea::mouseMove (const juce::MouseEvent& e)
{
    // The last position is what pasteNotes uses when pasting at the mouse.
    lastMouseX = juce::roundToInt (e.position.x);
    lastMouseY = juce::roundToInt (e.position.y);
}

void PianoRollNoteArea::mouseDown (const juce::MouseEvent& e)
{
    // The press point, not the last move before it: touch and constructed
    // events send no move.
    pressX = lastMouseX = juce::roundToInt (e.position.x);
    pressY = lastMouseY = juce::roundToInt (e.position.y);
    grabKeyboardFocus();

    const auto modes = loadModes();
    // Entries 3 to 5 serve the normal mode and 6 to 8 note creation mode, at offset 0 for a single
    // click, 1 for a double click and 2 for the right button. The right button wins over a double
    // click.
    const size_t base = noteCreationMode ? 6 : 3;
    const int action = e.mods.isRightButtonDown() ? modes[base + 2]
                     : e.getNumberOfClicks() == 2 ? modes[base + 1]
                                                  : modes[base];

    // These flags steer the following mouseDrag and mouseUp.
    createAction = action == MouseAction::create;
    deleteAction = action == MouseAction::remove;

    // Shift and Ctrl keep the selection and start no band.
    const auto mods = juce::ModifierKeys::currentModifiers;

    if (mods.isShiftDown() || mods.isCtrlDown())
    {
        // A band left shown by an earlier press without movement is not
        // extended by this gesture.
        selectorRect.setVisible (false);
        return;
    }

    // A plain press starts a fresh selection.
    deselectAll();

    // Unsnapped band start: with pixelsPerQuarter 40, leftQuarter 10 and pressX 80, the start is
    // quarter 12 in ticks; the pitch counts down from topPitch by key heights.
    bandStartTicks = bandEndTicks = truncateToTicks ((pressX / coordinator.pixelsPerQuarter + coordinator.leftQuarter) * ticksPerQuarter);
    bandStartPitch = bandEndPitch = coordinator.topPitch - pressY / coordinator.keyHeight;
    // The band starts with zero size at the press point.
    selectorRect.setBounds (pressX, pressY, 0, 0);
    selectorRect.setVisible (true);
}

void PianoRollNoteArea::mouseDrag (const juce::MouseEvent& e)
{
    const int x = juce::roundToInt (e.position.x);
    const int y = juce::roundToInt (e.position.y);

    if (createAction)
    {
        if (track == nullptr)
            return;

        // The first drag makes the note at the press point; later drags only change its length.
        if (createdBar == nullptr)
        {
            auto note = makeNewNote (coordinator, voiceDatabaseInfo, pressX, pressY);
            const int pitch = note->pitch;
            createdBar = addNote (note.release());
            selectNoteBar (createdBar);

            if (listener != nullptr)
                listener->previewNote (true, pitch);

            selectorRect.setVisible (false);
            return;
        }

        // The change passed is the dragged distance in ticks minus the note's current duration.
        const int dx = juce::roundToInt (e.position.x - e.mouseDownPosition.x);
        const juce::int64 dxTicks = truncateToTicks (dx / coordinator.pixelsPerQuarter * ticksPerQuarter);
        noteBarDragged (createdBar, dxTicks - createdBar->getNote()->duration, 0.0, true);
        return;
    }

    // No band is shown after a Shift or Ctrl press, so the drag does nothing.
    if (! selectorRect.isVisible())
        return;

    bandEndTicks = coordinator.xToTicks (x, false);
    bandEndPitch = coordinator.yToPitch (y, false);
    lastMouseX = x;
    lastMouseY = y;

    // Outside the area, auto-scroll moves by one quarter note sideways and by one pitch
    // vertically, in the direction the pointer went.
    autoScrollTicks = x > getWidth() ? ticksPerQuarterNote : x < 0 ? -ticksPerQuarterNote : 0;
    autoScrollPitch = y > getHeight() ? 1.0 : y < 0 ? -1.0 : 0.0;
    autoScroll = autoScrollTicks != 0 || autoScrollPitch != 0.0;
    // While dragging, pasteNotes and inputLyrics refuse to run.
    dragging = true;
    updateSelectorBounds();
}

void PianoRollNoteArea::mouseUp (const juce::MouseEvent& e)
{
    createAction = false;
    dragging = false;

    // The distance is rounded to whole pixels, so a move under half a pixel counts as a click.
    const int distance = juce::roundToInt (e.position.getDistanceFrom (e.mouseDownPosition));

    if (createdBar != nullptr)
    {
        noteBarDragEnded (createdBar, true);
        createdBar = nullptr;
    }

    // Any preview started by drawing is always stopped.
    if (listener != nullptr)
        listener->previewNote (false, 0);

    // A click evaluates no band and drops the delete action; a right click offers the paste menu
    // when it has an item.
    if (distance == 0)
    {
        deleteAction = false;

        if (e.mods.isRightButtonDown())
            if (const auto menu = createPasteMenu(); menu.getNumItems() > 0)
                ModalShow::showMenu (menu, menuAtMouse (e));

        return;
    }

    autoScroll = false;

    // Only a band shown now is evaluated: a Shift or Ctrl press starts none,
    // and its stored corners belong to an earlier gesture.
    if (selectorRect.isVisible())
    {
        // A band with no width in time selects nothing.
        if (bandStartTicks != bandEndTicks)
        {
            const TimeRange band (juce::jmin (bandStartTicks, bandEndTicks), juce::jmax (bandStartTicks, bandEndTicks));
            const double low = juce::jmin (bandStartPitch, bandEndPitch);
            const double high = juce::jmax (bandStartPitch, bandEndPitch);

            for (auto* bar : noteBars)
            {
                const Note& n = *bar->getNote();
                const TimeRange r (n.onset, n.onset + n.duration);
                // A note is selected when its time overlaps the band and its row's middle lies in
                // [low, high): for a band from 58.7 to 60.2, pitch 60 (middle 59.5) is in and
                // pitch 59 (middle 58.5) is out.
                const double rowMiddle = n.pitch - 0.5;

                if (band.begin < r.end && r.begin < band.end && rowMiddle >= low && rowMiddle < high)
                    selectNoteBar (bar);
            }
        }

        selectorRect.setVisible (false);

        // In delete mode, the notes the band selected are deleted.
        if (deleteAction)
            deleteSelectedNotes (false);
    }

    deleteAction = false;
}

void PianoRollNoteArea::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (track == nullptr)
        return;

    // A double click adds the note at the click point with no drawing step.
    auto note = makeNewNote (coordinator, voiceDatabaseInfo, juce::roundToInt (e.position.x), juce::roundToInt (e.position.y));

    if (listener != nullptr)
        listener->previewNote (true, note->pitch);

    addNote (note.release());
}

bool PianoRollNoteArea::keyPressed (const juce::KeyPress& key)
{
    // Mouse buttons are removed so that a held button does not spoil the comparison.
    const auto mods = key.getModifiers().withoutMouseButtons();

    if (key.getKeyCode() == juce::KeyPress::tabKey)
    {
        // Tab steps forward and Ctrl+Tab back; any other modifiers leave the key unhandled.
        if (mods == juce::ModifierKeys())
        {
            selectAdjacentNote (1);
            return true;
        }

        if (mods == juce::ModifierKeys (juce::ModifierKeys::ctrlModifier))
        {
            selectAdjacentNote (-1);
            return true;
        }

        return false;
    }

    if (key.getKeyCode() == juce::KeyPress::returnKey)
    {
        // Return keeps only the first selected bar and opens its lyric editor; a copy of the
        // selection is walked because deselecting changes it. The key counts as handled even when
        // nothing is selected.
        if (NoteBar* first = selectedBars.getFirst())
        {
            for (auto* bar : juce::Array<NoteBar*> (selectedBars))
                if (bar != first)
                    deselectNoteBar (bar);

            first->startLyricEditing();
        }

        return true;
    }

    return false;
}

//==============================================================================
juce::PopupMenu PianoRollNoteArea::buildTrackSubmenu (int baseId) const
{
    juce::PopupMenu menu;
    auto* commands = getCommandManager();

    if (commands == nullptr || project == nullptr)
        return menu;

    // Without a track, own is -1, so no track is left out.
    const int own = track != nullptr ? track->getDisplayOrder() : -1;
    std::vector<int> orders;

    for (int i = 0; i < project->getNumTracks(); ++i)
        orders.push_back (project->getTrack (i)->getDisplayOrder());

    // Tracks are listed in display order.
    std::sort (orders.begin(), orders.end());

    for (int order : orders)
    {
        // The shown track, and any display order without a registered command, are left out.
        if (order == own || commands->getCommandForID (baseId + order) == nullptr)
            continue;

        if (auto* t = project->findTrackByDisplayOrder (order))
            menu.addCommandItem (commands, baseId + order, t->getName());
    }

    return menu;
}

juce::PopupMenu PianoRollNoteArea::createNoteContextMenu() const
{
    juce::PopupMenu menu;
    auto* commands = getCommandManager();

    if (commands == nullptr)
        return menu;

    // Only registered commands get items, so missing commands leave no dead entries.
    auto add = [&] (juce::PopupMenu& m, int id)
    {
        if (commands->getCommandForID (id) != nullptr)
            m.addCommandItem (commands, id);
    };

    add (menu, Command::copy);
    add (menu, Command::cut);
    add (menu, Command::deleteNotes);
    menu.addSeparator();
    add (menu, Command::convertToPhonemes);
    add (menu, Command::swapLyrics);
    add (menu, Command::inputLyrics);
    add (menu, Command::subLibrary);
    add (menu, Command::properties);

    juce::PopupMenu reset;
    add (reset, Command::resetPitchProperties);
    add (reset, Command::resetTimingProperties);
    menu.addSubMenu (TRANS ("Reset Note Properties"), reset);
    menu.addSeparator();
    add (menu, Command::snapToGrid);
    add (menu, Command::transpose);
    menu.addSeparator();
    menu.addSubMenu (TRANS ("Transfer to Track"), buildTrackSubmenu (Command::transferToTrack));
    menu.addSubMenu (TRANS ("Copy to Track"), buildTrackSubmenu (Command::copyToTrack));
    return menu;
}

juce::PopupMenu PianoRollNoteArea::createPasteMenu() const
{
    juce::PopupMenu menu;

    // The paste menu has at most the paste-at-mouse item; mouseUp only shows it when that item is
    // there.
    if (auto* commands = getCommandManager(); commands != nullptr && commands->getCommandForID (Command::pasteAtMouse) != nullptr)
        menu.addCommandItem (commands, Command::pasteAtMouse);

    return menu;
}

void PianoRollNoteArea::showNoteContextMenu (const juce::MouseEvent& e)
{
    // The chosen item invokes its command through the command manager.
    if (const auto menu = createNoteContextMenu(); menu.getNumItems() > 0)
        ModalShow::showMenu (menu, menuAtMouse (e));
}
