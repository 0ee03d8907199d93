// The piano roll's commands and the tool surfaces they open: the note
// property call-out or window, the glottal-effect editor window and the
// mixer call-out.

#include "pianoroll/PianoRollComponent.h"

#include "tracks/GlottalPresetRegistry.h"
#include "ui/ApplicationServices.h"
#include "ui/ModalDialogs.h"
#include "ui/ModalShow.h"
#include "ui/WindowManagerHints.h"
#include "voicedb/SubLibraryDialog.h"
#include "voicedb/VoiceDatabaseInfo.h"

namespace
{
    // The grid of commands 40 to 48, in ticks; "No Snapping" is 1.
    constexpr juce::int64 snapSteps[] = { 705600000, 352800000, 176400000, 117600000, 88200000,
                                          58800000, 44100000, 22050000, 1 };
}

// Commands are routed by id range, from the highest bases down, before the switch handles single
// ids. An id at or above copyToTrackBase is a copy to track (id - copyToTrackBase); otherwise an
// id at or above transferToTrackBase is a transfer. Both are tested before the smaller ranges, so
// an id in them can never reach the switch.
void PianoRollComponent::performPianoRollCommand (int id, bool fromKeyPress)
{
    if (id >= copyToTrackBase)
    {
        noteArea.transferSelectionToTrack (id - copyToTrackBase, true);
        return;
    }

    if (id >= transferToTrackBase)
    {
        noteArea.transferSelectionToTrack (id - transferToTrackBase, false);
        return;
    }

    // The snap id indexes snapSteps from snapWholeBeat. For example, snapWholeBeat itself sets
    // 705600000 ticks, and snapNone, the table's last entry, sets 1 tick.
    if (id >= snapWholeBeat && id <= snapNone)
    {
        coordinator->snapTicks = snapSteps[id - snapWholeBeat];
        noteArea.repaint();
        return;
    }

    // This branch relies on the parameter commands being ordered: edit kinds below
    // exchangeEditDisplay, then display kinds below modeFreehand, then the modes. Each edit or
    // display kind is its id minus the range's first id.
    if (id >= editPitchDeviation && id <= modeEraser)
    {
        auto* panel = getActiveParameterPanel();

        if (panel == nullptr)
            return;

        // When the panels are not visible, the hidePanels panel command runs before the edit.
        if (! arePanelsVisible())
            performPanelCommand (hidePanels);

        // The mode is read before any change, so the mode branch below can hide the pitch canvas
        // that overlay mode showed.
        const bool wasOverlay = panel->getEditMode() == ParameterPanel::freehandOverlay;

        if (id < exchangeEditDisplay)
        {
            // This goes through the component's setEditParameter, so choosing a kind also leaves
            // overlay mode: the canvas is hidden and the panel returns to freehand.
            setEditParameter (id - editPitchDeviation);
        }
        else if (id == exchangeEditDisplay)
        {
            // The two kinds are swapped through a temporary, because setting the edit kind first
            // would lose it.
            const int edited = panel->getEditParameter();
            panel->setEditParameter (panel->getDisplayParameter());
            panel->setDisplayParameter (edited);
        }
        else if (id < modeFreehand)
        {
            panel->setDisplayParameter (id - displayPitchDeviation);
        }
        else if (id == modeFreehandOverlay)
        {
            // Only one panel keeps overlay mode. Any other panel in it drops back to freehand and
            // refreshes its frame's title bar so the title shows the new mode.
            for (auto* frame : getAllPanels())
                if (auto* other = dynamic_cast<ParameterPanel*> (frame->getContent()))
                    if (other != panel && other->getEditMode() == ParameterPanel::freehandOverlay)
                    {
                        other->setEditMode (ParameterPanel::freehand);
                        frame->refreshTitleBar();
                    }

            // The canvas now sends its strokes to this panel. It is shown and brought to the front
            // without taking keyboard focus.
            pitchCanvas.setListener (panel);
            pitchCanvas.setVisible (true);
            pitchCanvas.toFront (false);
            panel->setEditMode (ParameterPanel::freehandOverlay);
            // Overlay mode always edits kind 0, whatever kind was chosen before.
            panel->setEditParameter (0);
        }
        else
        {
            if (wasOverlay)
                pitchCanvas.setVisible (false);

            // modeFreehand maps to freehand and modeLine to line. Any other id reaching this
            // point, which is modeEraser, maps to eraser.
            panel->setEditMode (id == modeFreehand ? ParameterPanel::freehand
                                                   : (id == modeLine ? ParameterPanel::line : ParameterPanel::eraser));
        }

        // This runs after every parameter command. The active panel's title bar is then refreshed,
        // because the title shows the parameter names and the mode.
        updatePitchCanvasListener();

        if (activePanel != nullptr)
            activePanel->refreshTitleBar();

        return;
    }

    if (id >= addParameterPanel && id <= hidePanels)
    {
        performPanelCommand (id);
        return;
    }

    switch (id)
    {
        case selectAllNotes:        noteArea.selectAll(); break;
        case unselect:              noteArea.clearSelection(); break;
        case copy:                  noteArea.copySelection(); break;
        case cut:                   noteArea.copySelection(); noteArea.deleteSelection(); break;
        // Only a paste from a key press passes true; pasteAtMouse always does.
        case paste:                 noteArea.pasteNotes (fromKeyPress); break;
        case pasteAtMouse:          noteArea.pasteNotes (true); break;
        case deleteNotes:           noteArea.deleteSelection(); break;
        case snapToGrid:            noteArea.snapSelectionToGrid(); break;
        case transpose:             noteArea.transposeSelection (showTransposeDialog()); break;
        case octaveUp:              noteArea.transposeSelection (12); break;
        case octaveDown:            noteArea.transposeSelection (-12); break;
        case convertToPhonemes:     noteArea.convertLyricsToPhonemes(); break;
        case swapLyricsWithComments: noteArea.swapLyricsWithComments(); break;

        case inputLyrics:
        {
            // The dialog writes its choices into lyricsInputOptions, which keeps them for the next
            // time it is shown.
            const auto text = showInputLyricsDialog (noteArea.getSelectionLyrics(), &lyricsInputOptions);
            noteArea.inputLyrics (text, lyricsInputOptions.patternFill, lyricsInputOptions.separateIntoCharacters);
            break;
        }

        case editSubLibrary:
            // This does nothing when the current track has no database info.
            if (auto* info = trackDatabaseInfos[getCurrentTrackIndex()])
            {
                const auto current = noteArea.getSelectionSubLibrary();
                // The dialog is given a copy of the info rather than the stored object. The
                // selection is changed only when the chosen sub-library differs from the current
                // one.
                const VoiceDatabaseInfo copyOfInfo (*info);
                const auto chosen = showSubLibraryDialog (current, copyOfInfo);

                if (chosen != current)
                    noteArea.setSelectionSubLibrary (chosen);
            }
            break;

        case editNoteProperties:    showNotePropertyWindow(); break;
        case resetPitchProperties:  noteArea.resetNoteProperties (true, false); break;
        case resetTimingProperties: noteArea.resetNoteProperties (false, true); break;

        case noteCreationMode:
            // The toolbar buttons are updated after the toggle so they show the new note-creation
            // state.
            noteArea.setNoteCreationMode (! noteArea.isNoteCreationMode());
            updateToolbarButtons();
            break;

        case syncParameterMode:     noteArea.setSyncParameterMode (! noteArea.isSyncParameterMode()); break;
        case zoomIn:                zoom (true, true); break;
        case zoomOut:               zoom (false, true); break;
        case magnifiedView:         setMagnifiedView (! magnified, fromKeyPress); break;
        case moveUp:                scrollView (0, -1.0); break;
        case moveDown:              scrollView (0, 1.0); break;
        case moveLeft:              scrollView (-ticksPerQuarterNote, 0.0); break;
        case moveRight:             scrollView (ticksPerQuarterNote, 0.0); break;

        case showSnappingGrid:
            coordinator->showSnappingGrid = ! coordinator->showSnappingGrid;
            noteArea.repaint();
            break;

        case showPitchCurves:       overlay.setPitchCurvesShown (! overlay.isPitchCurvesShown()); break;
        case editGlottalEvent:      openGlottalEditor(); break;
        case deleteGlottalEvent:    glottalSourcePanel->deleteSelectedEvent(); break;

        case saveGlottalPreset:
            // The glottal-source editor's event under a name the user gives;
            // a cancelled or refused name saves nothing.
            if (glottalSourceEditor != nullptr)
            {
                const auto name = askForPresetName();

                if (name.isNotEmpty())
                {
                    GlottalPresetRegistry::saveAsPreset (glottalSourceEditor->getEvent(), name);
                    GlottalPresetRegistry::rescan();
                }
            }
            break;

        case rescanGlottalPresets:  GlottalPresetRegistry::rescan(); break;

        case openMixerCommand:      openMixerPanel(); break;

        case muteInstrumental:
            if (mixerComponent != nullptr)
                mixerComponent->toggleInstrumentalMute();
            break;

        default:
            break;
    }
}

void PianoRollComponent::setEditParameter (int kind)
{
    auto* panel = getActiveParameterPanel();

    if (panel == nullptr)
        return;

    if (panel->getEditMode() == ParameterPanel::freehandOverlay)
        pitchCanvas.setVisible (false);

    panel->setEditMode (ParameterPanel::freehand);
    panel->setEditParameter (kind);
}

int PianoRollComponent::getEditParameter() const
{
    auto* panel = getActiveParameterPanel();
    // With no active panel, both getters fall back to kind 7.
    return panel != nullptr ? panel->getEditParameter() : 7;
}

int PianoRollComponent::getDisplayParameter() const
{
    auto* panel = getActiveParameterPanel();
    return panel != nullptr ? panel->getDisplayParameter() : 7;
}

bool PianoRollComponent::isEditInProgress() const
{
    // An edit counts as in progress while the note area drags or while any parameter panel holds
    // an uncommitted stroke.
    if (noteArea.isDragging())
        return true;

    for (auto* frame : getAllPanels())
        if (auto* panel = dynamic_cast<ParameterPanel*> (frame->getContent()))
            if (panel->hasPendingEdit())
                return true;

    return false;
}

//==============================================================================
std::unique_ptr<juce::DialogWindow> PianoRollComponent::createToolWindow (const juce::String& title, juce::Component& content) const
{
    // The content is not owned, so closing or deleting the window leaves the panel or editor alive
    // for reuse. Escape triggers the close button.
    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = title;
    options.dialogBackgroundColour = findColour (juce::ResizableWindow::backgroundColourId);
    options.content.setNonOwned (&content);
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = true;
    return ModalShow::createDialogWindow (options);
}

void PianoRollComponent::showNotePropertyWindow()
{
    if (notePropertyPanel == nullptr)
        return;

    notePropertyPanel->setProperties (noteArea.getSelectionProperties());

    // With the setting missing or "0", the properties open in a call-out at the selection.
    // Otherwise they open in a detached window, and any call-out is dropped.
    if (ApplicationServices::readSetting ("detachNoteProperties", "0") == "0")
    {
        // The window is hidden and forgotten: deleted, so that nothing leaks.
        notePropertyWindow.reset();

        // The selection's box, pulled into the note area.
        auto box = noteArea.getSelectionBounds();
        // A box wholly outside the note area is pulled back to a 1-pixel strip at the nearest
        // edge. For example, with w = 800 and the box's x = 900, x becomes 799, and the
        // intersection below leaves the column from 799 to 800. Adding the note area's position
        // converts the box to this component's coordinates.
        const int w = noteArea.getWidth(), h = noteArea.getHeight();

        if (box.getX() >= w)      box.setX (w - 1);
        if (box.getRight() <= 0)  box.setBounds (0, box.getY(), 1, box.getHeight());
        if (box.getY() >= h)      box.setY (h - 1);
        if (box.getBottom() <= 0) box.setBounds (box.getX(), 0, box.getWidth(), 1);

        box = box.getIntersection (noteArea.getLocalBounds()) + noteArea.getPosition();

        // The call-out is made once and then only moved by updatePosition on later calls.
        if (notePropertyCallOut == nullptr)
            notePropertyCallOut = std::make_unique<juce::CallOutBox> (*notePropertyPanel, box, this);

        // The call-out goes to the side with more room unless notePropertyFollowMouse is "1". With
        // that setting, a side with no more than the panel's width free forces the other side. For
        // example, with a 250-pixel panel and the box at x = 200, the call-out goes right. When
        // both sides have room, the choice follows the last mouse x relative to the box's left
        // edge.
        const int leftSpace = box.getX();
        const int rightSpace = getWidth() - box.getRight();
        const int panelWidth = notePropertyPanel->getWidth();
        const juce::Rectangle<int> rightArea (box.getX(), 0, getWidth() - box.getX(), getHeight());
        const juce::Rectangle<int> leftArea (0, 0, box.getRight(), getHeight());
        bool right;

        if (ApplicationServices::readSetting ("notePropertyFollowMouse", {}) != "1")
            right = rightSpace > leftSpace;
        else if (box.getX() <= panelWidth)
            right = true;
        else if (rightSpace <= panelWidth)
            right = false;
        else
            right = lastMouseX > box.getX();

        // Pointing at the selection, placed within the chosen area.
        notePropertyCallOut->updatePosition (box, right ? rightArea : leftArea);
        return;
    }

    // Only one of the two surfaces exists at a time.
    notePropertyCallOut.reset();

    if (notePropertyWindow == nullptr)
    {
        // The window is built once, with a fixed width of 250 and a height from 200 to 600. It is
        // shown again on every call.
        notePropertyWindow = createToolWindow (TRANS ("Note Properties"), *notePropertyPanel);
        notePropertyWindow->setSize (250, 300);
        notePropertyWindow->setResizeLimits (250, 200, 250, 600);
        notePropertyWindow->sendLookAndFeelChange();
        // Before it shows: the framework makes a shown window anew to put
        // it on top, where the window manager places it as it likes.
        notePropertyWindow->setAlwaysOnTop (true);
        ModalShow::centreOverOwner (*notePropertyWindow);
    }

    WindowManagerHints::showAtPlace (*notePropertyWindow);
}

void PianoRollComponent::openGlottalEditor()
{
    // This needs both a selected bar and an editor, or it does nothing.
    auto* bar = glottalSourcePanel->getSelectedBar();

    if (bar == nullptr || glottalSourceEditor == nullptr)
        return;

    // The editor is handed a copy of the bar's event rather than the event itself. It is set only
    // after the window shows.
    const GSEvent copyOfEvent (*bar->getEvent());

    if (glottalEditorWindow == nullptr)
    {
        glottalEditorWindow = createToolWindow (TRANS ("Glottal Effect Editor"), *glottalSourceEditor);
        glottalEditorWindow->setSize (640, 400);
        glottalEditorWindow->sendLookAndFeelChange();
        glottalEditorWindow->setAlwaysOnTop (true);    // before it shows, as the note properties
        ModalShow::centreOverOwner (*glottalEditorWindow);
    }

    WindowManagerHints::showAtPlace (*glottalEditorWindow);
    glottalSourceEditor->setEvent (copyOfEvent, true);
}

void PianoRollComponent::openMixerPanel()
{
    if (mixerComponent == nullptr)
        return;

    // The mixer is refreshed from the model each time it opens.
    mixerComponent->refreshFromModel();
    mixerComponent->sendLookAndFeelChange();
    // The old call-out is deleted before the new one is made, so at most one exists.
    mixerCallOut.reset();
    mixerCallOut = std::make_unique<juce::CallOutBox> (*mixerComponent, mixerButton.getBounds(), this);
    // The mixer call-out uses the shared arrow size.
    mixerCallOut->setArrowSize ((float) callOutArrowSize);
    // Pointing at the button, inside the roll below the toolbar's top.
    mixerCallOut->updatePosition (mixerButton.getBounds(),
                                  { 0, mixerButton.getY(), getWidth(), juce::jmax (0, getHeight() - mixerButton.getY()) });
}
