#pragma once

#include "model/Note.h"
#include "panels/Coordinator.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <unordered_map>

// The component of one note on the piano roll: a rounded bar from the note's
// onset to its end on the row of its pitch, with a resize handle at the right
// end and, while the lyric is edited, a small text editor on top. It shows the
// note's pending-edit copy when one exists, so a gesture in progress is seen
// at once. The bar measures mouse gestures and lyric entry and hands them to
// its listener (the note area), which decides what they do to the model; the
// note area also places the bar. Lyrics are drawn by the overlay.
//
// Threads: the note lives in a track's note list that the expression thread
// reads. The bar never creates a pending-edit copy to read it (it reads
// Note::getEditedState); a copy is created, changed and committed only
// through changePendingNote and commitPendingEdit, which hold the list's
// write lock. Message thread only.
class NoteBar : public juce::Component,
                public juce::TextEditor::Listener
{
public:
    // Receives the bar's gestures; implemented by the note area.
    class Listener
    {
    public:
        virtual void noteBarMouseDown (NoteBar*, const juce::MouseEvent&) = 0;
        virtual void noteBarDragged (NoteBar*, juce::int64 deltaTicks, double deltaPitch, bool resizing) = 0;
        virtual void noteBarDragEnded (NoteBar*, bool resizing) = 0;
        virtual void noteBarLyricChanged (NoteBar*) = 0;
        // Not sent by the bar: the note area's own delete operation.
        virtual void deleteSelectedNotes (bool unused) = 0;
        virtual void noteBarEditingChanged (NoteBar*, bool editing) = 0;
        virtual void noteBarTabPressed (NoteBar*, int direction) = 0;

    protected:
        ~Listener() = default;
    };

    // notesLock: the write lock of the list that holds the note (null for a
    // note no other thread sees). None of the pointers is owned.
    NoteBar (Note* note, Coordinator* coordinator, Listener* listener, juce::ReadWriteLock* notesLock);
    ~NoteBar() override;

    //==============================================================================
    Note* getNote() const noexcept { return note; }
    // The note as it is being edited: its pending-edit copy when it has one.
    const Note& getEditedNote() const noexcept { return note->getEditedState(); }

    // Calls change with the note's pending-edit copy (made from the note when
    // absent) while holding the note list's write lock.
    template <typename Change>
    void changePendingNote (Change&& change)
    {
        const juce::ScopedWriteLock w (getNotesLock());
        change (*note->getPendingEdit());
    }

    // Folds the pending-edit copy into the note (under the write lock).
    void commitPendingEdit();
    // The write lock guarding the note.
    juce::ReadWriteLock& getNotesLock() const noexcept { return notesLock != nullptr ? *notesLock : ownLock; }

    //==============================================================================
    void setSelected (bool shouldBeSelected, bool repaintNow);
    bool isSelected() const noexcept { return selected; }

    // The opacity of the bar's body: 1, or 0.5 for a note that overlaps
    // another or lies outside the note pitch range. (Named apart from
    // juce::Component::setAlpha, which would also dim the lyric editor.)
    void setBarAlpha (float newAlpha);
    float getBarAlpha() const noexcept { return alpha; }

    int getHandleWidth() const noexcept { return handleWidth; }
    bool isInResizeHandle (int x) const noexcept;
    bool isHandleHovered() const noexcept { return handleHover; }

    //==============================================================================
    // The lyric editor.
    void startLyricEditing();
    void finishLyricEditing (bool apply);
    void setLyricEditorVisible (bool shouldBeVisible);
    void applyLyricEdit();
    bool isEditingLyric() const noexcept { return lyricEditor != nullptr; }
    juce::TextEditor* getLyricEditor() const noexcept { return lyricEditor.get(); }
    // The lyric as typed: "/a i/" becomes the phoneme lyric ".a i".
    juce::String getEditedLyric() const;
    void refreshLyricEditor();
    juce::Rectangle<int> getLyricEditorBounds() const;

    //==============================================================================
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;

    // The font of lyrics, in the lyric editor and for the bar's width test.
    juce::Font getLyricFont();

    // What painting a bar takes from the look-and-feel, the same for every
    // bar of one pass.
    struct PaintLook
    {
        explicit PaintLook (juce::Component&);

        juce::Colour fill, highlightedFill, resizer, arrow, highlightedArrow;
        int lyricFontHeight = 0;
    };

    // Paints the bar with its top left corner at origin, as paint() does at
    // (0, 0): the note bar layer paints all bars at their positions this way.
    void paintAt (juce::Graphics&, const PaintLook&, juce::Point<int> origin);

    // The bar's body (without the lyric editor) as an image at full opacity,
    // shared by all bars that look alike: what paintAt copies for a narrow
    // bar where the context does not scale. Null for a wider bar, which is
    // filled directly.
    juce::Image getBodyImage (const PaintLook&);

    // The widest bar that has a body image.
    static constexpr int largestCopiedWidth = 40;

private:
    // What the body of a bar looks like: its colours (opacity applied), size,
    // handle and whether the handle shows its arrow.
    struct BodyStyle
    {
        juce::uint32 body = 0, handle = 0, arrow = 0;
        int width = 0, height = 0, handleWidth = 0;
        bool wide = false;

        bool operator== (const BodyStyle&) const noexcept;
        struct Hash { size_t operator() (const BodyStyle&) const noexcept; };
    };

    // The bodies drawn so far, shared by all bars (message thread).
    class BodyImages
    {
    public:
        juce::Image get (const BodyStyle&);

    private:
        std::unordered_map<BodyStyle, juce::Image, BodyStyle::Hash> images;
    };

    BodyStyle getBodyStyle (const PaintLook&) const;
    static void paintBody (juce::Graphics&, const BodyStyle&);
    void closeLyricEditor();

    Listener* listener;
    std::unique_ptr<juce::TextEditor> lyricEditor;
    bool selected = false;
    bool handleHover = false;
    bool mouseDragging = false;
    bool resizing = false;
    Note* note;
    Coordinator* coordinator;
    juce::ReadWriteLock* notesLock;
    mutable juce::ReadWriteLock ownLock;
    int downX = 0, downY = 0;
    float alpha = 1.0f;
    int handleWidth = 10;
    juce::SharedResourcePointer<BodyImages> bodyImages;

    // The lyric last measured for the body's look and its displayed length.
    // Holding the lyric keeps its text from being changed in place, so the
    // same text pointer means the same lyric and the length is not counted
    // again every frame.
    mutable juce::String measuredLyric;
    mutable int measuredLyricLength = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NoteBar)
};
