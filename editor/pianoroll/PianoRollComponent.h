#pragma once

#include "model/EditHistory.h"
#include "model/ExpressionBuffer.h"
#include "model/Project.h"
#include "panels/DetachablePanelComponent.h"
#include "pianoroll/NotePropertyPanel.h"
#include "pianoroll/ParameterEditingAgent.h"
#include "pianoroll/ParameterPanel.h"
#include "pianoroll/PianoRollCursor.h"
#include "pianoroll/PianoRollKeyboard.h"
#include "pianoroll/PianoRollNoteArea.h"
#include "pianoroll/PianoRollOverlay.h"
#include "pianoroll/PianoRollScrollbarLookAndFeel.h"
#include "pianoroll/PianoRollSignatureBar.h"
#include "pianoroll/PitchCanvas.h"
#include "tracks/GlottalSourceEditor.h"
#include "tracks/GlottalSourcePanel.h"
#include "tracks/MixerComponent.h"
#include "tracks/WaveTrackPanel.h"
#include "ui/ModalDialogs.h"

#include <atomic>

class VoiceDatabaseInfo;

/** The editor's main view and the owner of the open document: the project,
    its one edit history, an expression buffer (with its thread), a
    frames-ready flag and a voice descriptor per track, kept in the
    project's track order. It builds and lays out the note area, keyboard,
    signature bar, playhead, scroll bars, overlay, pitch canvas, the two
    stacks of dockable panels and the toolbar, runs the piano roll's
    commands, and turns its children's reports into invalidations of the
    expression buffers. Message thread only; the expression threads are the
    only other threads that touch its tracks.

    The document counts as modified while the edit history's state differs
    from the one marked saved (an undo below the save point counts too). */
class PianoRollComponent : public juce::Component,
                           private juce::Timer,
                           public juce::ScrollBar::Listener,
                           public juce::Button::Listener,
                           public PianoRollNoteArea::Listener,
                           public PianoRollSignatureBar::Listener,
                           public DetachablePanelComponent::Listener,
                           public PitchCanvas::Listener,
                           public GlottalSourcePanel::Listener,
                           public WaveTrackPanel::Listener,
                           public ParameterEditingAgent::Listener,
                           public NotePropertyPanel::Listener,
                           public MixerComponent::Listener,
                           public GlottalSourceEditor::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void seekRequested (juce::int64 /*ticks*/) {}
        virtual void playbackRestartRequested (double /*instrumentalOffset*/) {}
        virtual juce::String getPhonemesForLyric (const juce::String& /*lyric*/) { return {}; }
        virtual void trackSelectionRequested (int /*trackIndex*/) {}
        virtual void previewNote (bool /*start*/, int /*pitch*/) {}
    };

    // Commands the piano roll runs, by id (the shell's command table names them).
    enum CommandIDs
    {
        selectAllNotes = 13, unselect, copy, cut, paste, pasteAtMouse, deleteNotes, snapToGrid, transpose,
        octaveUp, octaveDown, convertToPhonemes, swapLyricsWithComments, inputLyrics, editSubLibrary,
        editNoteProperties, resetPitchProperties, resetTimingProperties, noteCreationMode, syncParameterMode,
        zoomIn, zoomOut, magnifiedView, moveUp, moveDown, moveLeft, moveRight,
        snapWholeBeat = 40, snapNone = 48, showSnappingGrid = 49, showPitchCurves = 50,
        editPitchDeviation = 51, exchangeEditDisplay = 58, displayPitchDeviation = 59,
        modeFreehand = 66, modeFreehandOverlay, modeLine, modeEraser,
        editGlottalEvent = 70, deleteGlottalEvent, saveGlottalPreset, rescanGlottalPresets,
        addParameterPanel = 74, addGlottalEffectsPanel, addInstrumentalPanel, detachPanel, dockPanelTop,
        dockPanelBottom, closePanel, hidePanels,
        openMixerCommand = 82, play = 85, muteInstrumental = 84,
        transferToTrackBase = 10000, copyToTrackBase = 20000
    };

    PianoRollComponent();
    ~PianoRollComponent() override;

    void setListener (Listener* l) noexcept { listener = l; }
    void createToolComponents();

    //==============================================================================
    // Document and tracks.
    Project& getProject() noexcept { return project; }
    EditHistory& getEditHistory() noexcept { return editHistory; }
    void undo() { editHistory.undo(); }
    void redo() { editHistory.redo(); }
    // Deletes every record; the empty history counts as saved.
    void clearHistory() { editHistory.clear(); }
    void markSaved() noexcept { editHistory.markSaved(); }
    bool isModified() const noexcept { return editHistory.hasUnsavedChanges(); }
    double getEndSeconds() const { return project.ticksToSeconds (project.getEndTicks()); }

    Track* getCurrentTrack() const noexcept { return noteArea.getTrack(); }
    int getCurrentTrackIndex() const noexcept { return project.indexOfTrack (getCurrentTrack()); }
    void setCurrentTrack (int index);
    // Inserts a copy of the track (a negative index or one past the end
    // appends) with a new, started expression buffer; returns its index.
    int insertTrack (int index, const Track* source);
    // Removes the track; the current one first moves to the previous track
    // in display order. Nothing when there is none (the only track).
    void removeTrack (int index);
    // After the project's content was replaced: one new buffer per track, an
    // empty history (counting as saved unless markModified), track 0 current.
    void rebuildExpressionBuffers (bool markModified);
    // Replaces the project's content by a copy of source's: the expression
    // threads are stopped and the views let go of the old tracks before
    // they are deleted, then the buffers are rebuilt.
    void replaceProject (const Project& source, bool markModified);
    // Takes the descriptor (may be null) for the track at index; an index
    // that names no track drops it.
    void setTrackDatabaseInfo (VoiceDatabaseInfo* info, int index);
    VoiceDatabaseInfo* getTrackDatabaseInfo (int index) const noexcept { return trackDatabaseInfos[index]; }
    void invalidateCurrentTrackExpression();
    // The whole of the track's expression is computed again.
    void invalidateTrackExpression (int index);
    ExpressionBuffer* getExpressionBuffer (int index) const noexcept { return expressionBuffers[index]; }
    std::atomic<bool>* getFramesReadyFlag (int index) const noexcept { return framesReadyFlags[index]; }
    int getNumExpressionBuffers() const noexcept { return expressionBuffers.size(); }
    int getNumFramesReadyFlags() const noexcept { return framesReadyFlags.size(); }
    int getNumTrackDatabaseInfos() const noexcept { return trackDatabaseInfos.size(); }
    void setInstrumentalSource (juce::InputSource* source);

    //==============================================================================
    // Navigation, zoom and playhead.
    void updateScrollBars();
    void scrollView (juce::int64 deltaTicks, double deltaPitch) override;
    void zoom (bool zoomIn, bool aroundCentre);
    void setMagnifiedView (bool on, bool atMouse);
    bool isMagnifiedView() const noexcept { return magnified; }
    struct VisibleArea { float x = 0, y = 0, w = 0, h = 0; };
    VisibleArea getVisibleArea() const;
    void setVisibleArea (float x, float y, float w, float h);
    juce::Range<double> getVisibleQuarters() const;
    /** Shows the score from the quarter on (never before 0). The scroll bar
        takes it at once: a scroll report still on its way (the bar had to
        move when the score became shorter) brings this position, not the
        one before. */
    void setLeftQuarter (double quarter);
    double getScrollableEndQuarters() const;
    void setPlayheadPosition (juce::int64 ticks, bool turnPage);
    juce::int64 getPlayheadPosition() const noexcept { return playheadTicks; }
    void updateCursorBounds();
    static bool modifierMatchesSetting (const juce::String& value, juce::ModifierKeys modifiers);

    //==============================================================================
    // Panels and layout.
    void performPanelCommand (int commandID);
    void setPanelsVisible (bool show);
    bool arePanelsVisible() const;
    juce::Array<DetachablePanelComponent*> getAllPanels() const;
    ParameterPanel* getActiveParameterPanel() const;
    int getActivePanelDockState() const;
    DetachablePanelComponent* getActivePanel() const noexcept { return activePanel; }
    bool hasGlottalEffectsPanel() const;
    bool hasInstrumentalPanel() const;
    bool loadLayout (const juce::XmlElement& root);
    std::unique_ptr<juce::XmlElement> saveLayout() const;
    std::unique_ptr<juce::XmlElement> writePanelStack (const juce::String& tag,
                                                       const juce::OwnedArray<DetachablePanelComponent>& stack) const;
    const juce::OwnedArray<DetachablePanelComponent>& getTopStack() const noexcept { return topStack; }
    const juce::OwnedArray<DetachablePanelComponent>& getBottomStack() const noexcept { return bottomStack; }

    //==============================================================================
    // Commands and their state.
    void performPianoRollCommand (int commandID, bool fromKeyPress);
    int getNumSelectedNotes() const noexcept { return noteArea.getNumSelected(); }
    bool hasClipboardContent() const noexcept { return noteArea.hasClipboard(); }
    bool isEditInProgress() const;
    bool isNoteCreationMode() const noexcept { return noteArea.isNoteCreationMode(); }
    bool isSyncParameterMode() const noexcept { return noteArea.isSyncParameterMode(); }
    bool isShowingPitchCurves() const noexcept { return overlay.isPitchCurvesShown(); }
    int getEditParameter() const;
    int getDisplayParameter() const;
    void setEditParameter (int kind);
    void showNotePropertyWindow();
    void openMixerPanel();

    //==============================================================================
    // Keyboard, cursor and toolbar.
    void updateToolbarButtons();
    void setPlaying (bool playing);
    void createToolbarButtons();
    static std::unique_ptr<juce::DrawableComposite> createToolbarIcon (const juce::String& svg, bool strike, bool hover);

    // The children, for the shell and for tests.
    PianoRollNoteArea& getNoteArea() noexcept { return noteArea; }
    Coordinator& getCoordinator() noexcept { return *coordinator; }
    PianoRollKeyboard& getKeyboard() noexcept { return keyboard; }
    PianoRollSignatureBar& getSignatureBar() noexcept { return signatureBar; }
    PianoRollCursor& getCursor() noexcept { return cursor; }
    PianoRollOverlay& getOverlay() noexcept { return overlay; }
    PitchCanvas& getPitchCanvas() noexcept { return pitchCanvas; }
    juce::ScrollBar& getHorizontalScrollBar() noexcept { return horizontalScrollBar; }
    juce::ScrollBar& getVerticalScrollBar() noexcept { return verticalScrollBar; }
    juce::DrawableButton& getPlayButton() noexcept { return playButton; }
    juce::DrawableButton& getNoteCreationButton() noexcept { return noteCreationButton; }
    juce::DrawableButton& getInstrumentalMuteButton() noexcept { return instrumentalMuteButton; }
    juce::DrawableButton& getMixerButton() noexcept { return mixerButton; }
    GlottalSourcePanel& getGlottalSourcePanel() noexcept { return *glottalSourcePanel; }
    WaveTrackPanel& getWaveTrackPanel() noexcept { return *waveTrackPanel; }
    NotePropertyPanel* getNotePropertyPanel() const noexcept { return notePropertyPanel.get(); }
    MixerComponent* getMixerComponent() const noexcept { return mixerComponent.get(); }
    GlottalSourceEditor* getGlottalSourceEditor() const noexcept { return glottalSourceEditor.get(); }
    juce::CallOutBox* getNotePropertyCallOut() const noexcept { return notePropertyCallOut.get(); }
    juce::CallOutBox* getMixerCallOut() const noexcept { return mixerCallOut.get(); }
    juce::DialogWindow* getNotePropertyWindow() const noexcept { return notePropertyWindow.get(); }
    juce::DialogWindow* getGlottalEditorWindow() const noexcept { return glottalEditorWindow.get(); }
    juce::Point<int> getLastMousePosition() const noexcept { return { lastMouseX, lastMouseY }; }

    //==============================================================================
    // Framework callbacks.
    void paint (juce::Graphics&) override {}
    void resized() override;
    void lookAndFeelChanged() override;
    bool keyPressed (const juce::KeyPress&) override { return false; }
    void mouseMove (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void scrollBarMoved (juce::ScrollBar*, double newRangeStart) override;
    void buttonClicked (juce::Button*) override;

    // PianoRollNoteArea::Listener
    juce::String getPhonemesForLyric (const juce::String& lyric) override;
    void notesChanged (TimeRange range, int trackIndex, bool quiet) override;
    void notesChangedInCurrentTrack (TimeRange range, bool quiet) override;
    void selectedNotesEdited (bool quiet) override;
    void selectionChanged() override;
    void selectionPropertiesChanged() override;
    void lyricEditorAreaChanged() override;
    void trackSelectionRequested (int trackIndex) override;
    void addEditingRecord (EditingRecord* record) override;
    void previewNote (bool start, int pitch) override;

    // PianoRollSignatureBar::Listener
    void signatureBarClicked (double positionInQuarters, bool stillPressed) override;
    void markersRepaintRequested (int measure) override;
    void tempoChanged (juce::int64 position) override;

    // DetachablePanelComponent::Listener
    void panelDetachStateChanged (DetachablePanelComponent*) override;
    void panelResized (DetachablePanelComponent*) override;
    void panelActivated (DetachablePanelComponent*) override;
    void panelMoveRequested (DetachablePanelComponent*, int delta) override;
    void panelMouseMoved (const juce::MouseEvent&) override;

    // The tool components' and panels' reports.
    void glottalEventSelectionChanged (GlottalSourcePanel*) override;
    void instrumentalEdited (double newOffsetSeconds) override;
    void parameterRangeChanged (TimeRange range) override;
    void parameterTrackSelected (int trackIndex) override;
    void notePropertiesChanged (NoteProperties changes, bool final) override;
    void notePropertyPreviewWithdrawn (NoteProperties changes) override;
    void mixerChanged() override;
    void glottalEventEdited (GlottalSourceEditor*) override;
    void glottalEditorClosed (GlottalSourceEditor*) override;

    // The layout constants.
    static constexpr int scrollBarThickness = 12, keyboardWidth = 96, signatureBarHeight = 36, cursorWidth = 2;

private:
    void timerCallback() override;
    void addTrackState (int index, Track* track);
    void stopAndRemoveTrackState (int index);
    void startBuffer (ExpressionBuffer& buffer);
    void stopExpressionBuffers();
    void releaseTracks();
    void invalidate (int trackIndex, juce::int64 begin, juce::int64 end);
    juce::int64 getVisibleWidthTicks() const;
    void listenToPanel (DetachablePanelComponent* frame);
    void addPanel (DetachablePanelComponent* frame, bool toTop);
    void closeActivePanel();
    void layOutToolbarButtons (int y0);
    void updateOpaqueChildren();
    void openGlottalEditor();
    std::unique_ptr<juce::DialogWindow> createToolWindow (const juce::String& title, juce::Component& content) const;
    bool isStackMember (const DetachablePanelComponent* frame, bool top) const;
    void updatePitchCanvasListener();
    DetachablePanelComponent* firstPanel() const;

    Project project;
    Coordinator* coordinator = nullptr;   // the note area's
    int toolbarMargin = 8;
    int toolbarButtonSize = 30;
    int callOutArrowSize = 12;
    Listener* listener = nullptr;
    EditHistory editHistory;
    juce::OwnedArray<ExpressionBuffer> expressionBuffers;
    juce::OwnedArray<std::atomic<bool>> framesReadyFlags;
    juce::OwnedArray<VoiceDatabaseInfo> trackDatabaseInfos;
    LyricsInputOptions lyricsInputOptions;
    ParameterEditingAgent parameterEditingAgent;
    PianoRollNoteArea noteArea;
    PianoRollKeyboard keyboard;
    PianoRollSignatureBar signatureBar;
    PianoRollCursor cursor;
    juce::ScrollBar horizontalScrollBar { false }, verticalScrollBar { true };
    PianoRollScrollbarLookAndFeel scrollBarLookAndFeel;
    PianoRollOverlay overlay;
    juce::OwnedArray<DetachablePanelComponent> topStack, bottomStack;
    PitchCanvas pitchCanvas;
    std::unique_ptr<NotePropertyPanel> notePropertyPanel;
    std::unique_ptr<MixerComponent> mixerComponent;
    std::unique_ptr<GlottalSourceEditor> glottalSourceEditor;
    // The two tool windows; closing one only hides it.
    std::unique_ptr<juce::DialogWindow> glottalEditorWindow, notePropertyWindow;
    std::unique_ptr<juce::CallOutBox> notePropertyCallOut, mixerCallOut;
    juce::DrawableButton playButton { {}, juce::DrawableButton::ImageFitted },
                         noteCreationButton { {}, juce::DrawableButton::ImageFitted },
                         instrumentalMuteButton { {}, juce::DrawableButton::ImageFitted },
                         mixerButton { {}, juce::DrawableButton::ImageFitted };
    juce::int64 playheadTicks = 0;
    int lastMouseX = 0, lastMouseY = 0;
    VisibleArea magnifiedSavedView;
    juce::Point<float> magnifiedCentre;
    bool magnified = false;
    int lastSelectionCount = 0;
    DetachablePanelComponent* activePanel = nullptr;
    std::unique_ptr<WaveTrackPanel> waveTrackPanel;
    std::unique_ptr<GlottalSourcePanel> glottalSourcePanel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PianoRollComponent)
};
