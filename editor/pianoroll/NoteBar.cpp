/*
 * Implements the component for one piano-roll note: it sizes itself from the note's edited state
 * and the coordinator's scale, and turns mouse presses, drags and releases into tick and pitch
 * deltas for its listener. It also hosts a temporary text editor for the note's lyric. A typed
 * lyric goes into the note's pending-edit copy through changePendingNote, and commitPendingEdit
 * folds that copy in, which also happens at the next press. Painting first reduces the bar to a
 * BodyStyle of colours, opacity, size and handle. In an unscaled context a narrow bar copies a
 * cached image of that style shared by all bars; any other bar is filled directly by paintBody.
 */
#include "pianoroll/NoteBar.h"

#include "panels/PianoRollLook.h"
#include "pixels/Pixels.h"

namespace
{
    // Keyboard focus never leaves a note's lyric editor by traversal, so Tab
    // reaches the bar's keyPressed.
    class NonFocusTraverser : public juce::KeyboardFocusTraverser
    {
    public:
        // With no next, previous or default component, focus traversal from inside the bar finds
        // nowhere to go.
        juce::Component* getNextComponent (juce::Component*) override { return nullptr; }
        juce::Component* getPreviousComponent (juce::Component*) override { return nullptr; }
        juce::Component* getDefaultComponent (juce::Component*) override { return nullptr; }
        std::vector<juce::Component*> getAllComponents (juce::Component*) override { return {}; }
    };
}

NoteBar::NoteBar (Note* n, Coordinator* c, Listener* l, juce::ReadWriteLock* lock)
    : listener (l), note (n), coordinator (c), notesLock (lock)
{
    setSize (truncateToPixels (coordinator->durationToWidth (note->getEditedState())), truncateToPixels (coordinator->keyHeight));
    setVisible (true);
    // JUCE then skips clipping to the bar's bounds, so everything paintBody draws must stay inside
    // them.
    setPaintingIsUnclipped (true);
}

NoteBar::~NoteBar()
{
    // The editor is a child that has this bar as its listener, so it is destroyed before the rest
    // of the bar is torn down.
    lyricEditor.reset();
}

void NoteBar::commitPendingEdit()
{
    // Without a pending copy there is nothing to fold in, and the write lock is not taken.
    if (note->getPendingEditIfAny() == nullptr)
        return;

    const juce::ScopedWriteLock w (getNotesLock());
    note->commitPendingEdit();
}

//==============================================================================
void NoteBar::setSelected (bool shouldBeSelected, bool repaintNow)
{
    // Deselecting a bar whose lyric is being edited applies the typed lyric, as Return would.
    const bool deselecting = selected && ! shouldBeSelected;
    selected = shouldBeSelected;

    if (deselecting)
        finishLyricEditing (true);

    if (repaintNow)
        repaint();
}

void NoteBar::setBarAlpha (float newAlpha)
{
    if (alpha != newAlpha)
    {
        alpha = newAlpha;
        repaint();
    }
}

bool NoteBar::isInResizeHandle (int x) const noexcept
{
    // Matches the test in mouseMove and mouseDown: for ints, "> 4" is the same as ">= 5", so the
    // handle counts only when at least 5 pixels of body lie to its left.
    return getWidth() - handleWidth > 4 && x >= getWidth() - handleWidth;
}

//==============================================================================
juce::Font NoteBar::getLyricFont()
{
    return PianoRollLook (*this).lyricFont();
}

void NoteBar::startLyricEditing()
{
    if (lyricEditor != nullptr)
        return;

    setLyricEditorVisible (true);

    // Keyboard focus is only requested from an editor that is actually on screen.
    if (lyricEditor != nullptr && (lyricEditor->isShowing() || lyricEditor->isOnDesktop()))
        lyricEditor->grabKeyboardFocus();

    repaint();
}

void NoteBar::setLyricEditorVisible (bool shouldBeVisible)
{
    if (! shouldBeVisible)
    {
        closeLyricEditor();
        return;
    }

    lyricEditor = std::make_unique<juce::TextEditor> (juce::String());
    addAndMakeVisible (*lyricEditor);
    lyricEditor->setFont (getLyricFont());
    // A fully transparent outline colour, so the focused editor draws no outline over the bar.
    lyricEditor->setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0x00ffffffu));
    lyricEditor->setSelectAllWhenFocused (true);
    lyricEditor->setText (note->getEditedState().lyric, true);
    lyricEditor->addListener (this);
    // Places the new editor inside the bar.
    resized();

    if (listener != nullptr)
        listener->noteBarEditingChanged (this, true);
}

void NoteBar::closeLyricEditor()
{
    if (lyricEditor == nullptr)
        return;

    lyricEditor->removeListener (this);
    removeChildComponent (lyricEditor.get());
    lyricEditor.reset();
    repaint();
}

juce::String NoteBar::getEditedLyric() const
{
    if (lyricEditor == nullptr)
        return note->getEditedState().lyric;

    const juce::String t = lyricEditor->getText();

    // Slashes mark a phoneme lyric. For example, "/a i/" gives ".a i", and "//" gives "." alone. A
    // single "/" has length 1 and is returned as typed.
    if (t.length() > 1 && t.startsWithChar ('/') && t.endsWithChar ('/'))
        return "." + t.substring (1, t.length() - 1);

    return t;
}

void NoteBar::applyLyricEdit()
{
    if (lyricEditor == nullptr)
        return;

    const juce::String lyric = getEditedLyric();
    changePendingNote ([&lyric] (Note& pending) { pending.lyric = lyric; });
}

void NoteBar::finishLyricEditing (bool apply)
{
    if (lyricEditor == nullptr)
        return;

    if (apply)
    {
        applyLyricEdit();

        // The listener hears of a change only when the applied lyric differs from the note's
        // committed lyric.
        if (note->getEditedState().lyric != note->lyric && listener != nullptr)
            listener->noteBarLyricChanged (this);
    }

    // The lyric change may have closed the editor already (a listener that
    // reopens or deselects); close what is left.
    if (lyricEditor != nullptr)
    {
        if (listener != nullptr)
            listener->noteBarEditingChanged (this, false);

        closeLyricEditor();
    }
}

void NoteBar::refreshLyricEditor()
{
    if (lyricEditor == nullptr)
        return;

    // Reloads the editor from the note's edited state, throwing away what was typed.
    lyricEditor->setText (note->getEditedState().lyric, true);
    resized();
}

juce::Rectangle<int> NoteBar::getLyricEditorBounds() const
{
    return lyricEditor != nullptr ? lyricEditor->getBounds() : juce::Rectangle<int>();
}

void NoteBar::textEditorReturnKeyPressed (juce::TextEditor&)
{
    finishLyricEditing (true);
}

void NoteBar::textEditorEscapeKeyPressed (juce::TextEditor&)
{
    if (lyricEditor == nullptr)
        return;

    // Escape closes the editor without applying the text, but still reports that editing ended.
    if (listener != nullptr)
        listener->noteBarEditingChanged (this, false);

    closeLyricEditor();
}

bool NoteBar::keyPressed (const juce::KeyPress& key)
{
    if (lyricEditor == nullptr || key.getKeyCode() != juce::KeyPress::tabKey)
        return false;

    const auto mods = key.getModifiers().withoutMouseButtons();
    int direction = 0;

    // Plain Tab moves forward and Ctrl+Tab moves back. Tab with any other modifier returns false
    // and is not handled here.
    if (mods.getRawFlags() == 0)
        direction = 1;
    else if (mods.getRawFlags() == juce::ModifierKeys::ctrlModifier)
        direction = -1;
    else
        return false;

    // The current lyric is applied before the listener moves editing to another bar.
    finishLyricEditing (true);

    if (listener != nullptr)
        listener->noteBarTabPressed (this, direction);

    return true;
}

std::unique_ptr<juce::ComponentTraverser> NoteBar::createKeyboardFocusTraverser()
{
    return std::make_unique<NonFocusTraverser>();
}

//==============================================================================
void NoteBar::resized()
{
    const Note& edited = note->getEditedState();
    // The width follows the edited note's duration; for example, 960 ticks at 480 ticks per
    // quarter and 40 pixels per quarter gives 80 pixels.
    setSize (truncateToPixels ((double) edited.duration / (double) ticksPerQuarterNote * coordinator->pixelsPerQuarter),
             truncateToPixels (coordinator->keyHeight));

    const int w = getWidth(), h = getHeight();

    if (lyricEditor != nullptr)
        lyricEditor->setBounds (4, 2, juce::jmin (truncateToPixels ((w - 8) * 0.7), 100), h - 4);

    // The handle takes 30% of the bar, at most 10 pixels; a 100-pixel bar gets 10. When the 30%
    // share comes to 3 or less, the handle is set to 3.
    handleWidth = juce::jmin (truncateToPixels (w * 0.3), 10);

    if (handleWidth <= 3)
        handleWidth = 3;
}

//==============================================================================
void NoteBar::mouseMove (const juce::MouseEvent& e)
{
    const int w = getWidth();
    const bool hover = w - handleWidth >= 5 && e.position.x >= (float) (w - handleWidth);

    if (hover != handleHover)
    {
        handleHover = hover;
        repaint();
    }
}

void NoteBar::mouseExit (const juce::MouseEvent&)
{
    if (handleHover)
    {
        handleHover = false;
        repaint();
    }
}

void NoteBar::mouseDown (const juce::MouseEvent& e)
{
    // Folds in the previous gesture's pending copy before a new gesture starts.
    commitPendingEdit();

    downX = juce::roundToInt (e.position.x);
    downY = juce::roundToInt (e.position.y);
    // Brings the bar to the front without taking focus, so the layer, which paints in child order,
    // draws the pressed bar last.
    toFront (false);

    const int w = getWidth();
    // Decided once at the press and kept until mouseUp, so a drag that leaves the handle keeps
    // resizing.
    resizing = w - handleWidth >= 5 && downX >= w - handleWidth;

    if (listener != nullptr)
        listener->noteBarMouseDown (this, e);
}

void NoteBar::mouseDrag (const juce::MouseEvent& e)
{
    mouseDragging = true;

    const int dx = juce::roundToInt (e.position.x - e.mouseDownPosition.x);
    const int dy = juce::roundToInt (e.position.y - e.mouseDownPosition.y);

    const juce::int64 deltaTicks = truncateToTicks (dx / coordinator->pixelsPerQuarter * (double) ticksPerQuarterNote);
    const double step = coordinator->pitchStep;
    // downY + dy is the pointer's height relative to the bar's top, counted in rows of keyHeight
    // and rounded upwards. With keyHeight 20, step 1 and a press at y 10, moving up 25 gives y
    // -15, so -(-0.75) rounds up to +1. Moving down 15 gives y 25, and -1.25 rounds up to -1.
    const double deltaPitch = std::ceil (-((downY + dy) / coordinator->keyHeight) / step) * step;

    // Adding 0.0 turns a -0.0 from ceil into +0.0.
    if (listener != nullptr)
        listener->noteBarDragged (this, deltaTicks, deltaPitch + 0.0, resizing);
}

void NoteBar::mouseUp (const juce::MouseEvent&)
{
    mouseDragging = false;

    if (listener != nullptr)
        listener->noteBarDragEnded (this, resizing);

    resizing = false;
}

void NoteBar::mouseDoubleClick (const juce::MouseEvent&)
{
    if (lyricEditor == nullptr)
        startLyricEditing();
}

//==============================================================================
NoteBar::PaintLook::PaintLook (juce::Component& component)
{
    const PianoRollLook look (component);
    fill = look.colour (ExtendedColourScheme::noteBarFill);
    highlightedFill = look.colour (ExtendedColourScheme::noteBarHighlightedFill);
    resizer = look.colour (ExtendedColourScheme::noteBarResizer);
    arrow = look.colour (ExtendedColourScheme::noteBarResizerArrow);
    highlightedArrow = look.colour (ExtendedColourScheme::noteBarResizerArrowHighlighted);
    // The font height in whole pixels, used only in the width test of getBodyStyle.
    lyricFontHeight = (int) look.lyricFont().getHeight();
}

void NoteBar::paint (juce::Graphics& g)
{
    paintAt (g, PaintLook (*this), {});
}

NoteBar::BodyStyle NoteBar::getBodyStyle (const PaintLook& look) const
{
    BodyStyle style;

    // A bar that is selected or whose lyric is being edited uses the highlighted fill.
    const juce::Colour body = (lyricEditor != nullptr || selected) ? look.highlightedFill : look.fill;
    style.body = body.withMultipliedAlpha (alpha).getARGB();

    // The handle's alpha byte is replaced by one made from the bar's opacity.
    const juce::uint8 alphaByte = alpha <= 0.0f ? 0 : alpha >= 1.0f ? 255 : (juce::uint8) (alpha * 255.996f);
    style.handle = look.resizer.withAlpha (alphaByte).getARGB();
    style.arrow = (handleHover ? look.highlightedArrow : look.arrow.withMultipliedAlpha (alpha)).getARGB();

    // The length of lyricToDisplayText (lyric), which adds two slashes to a
    // phoneme lyric in place of its dot, without building it.
    const juce::String& lyric = note->getEditedState().lyric;

    if (lyric.getCharPointer().getAddress() != measuredLyric.getCharPointer().getAddress())
    {
        measuredLyric = lyric;
        // The displayed form of a phoneme lyric is one character longer: ".ai", length 3, is shown
        // as "/ai/", length 4.
        measuredLyricLength = lyric.length() + (lyric.startsWithChar ('.') ? 1 : 0);
    }

    const int textLength = measuredLyricLength;
    style.width = getWidth();
    style.height = getHeight();
    style.handleWidth = handleWidth;
    // The arrow shows only when the body left of the handle is wider than half a font height per
    // character plus 6. With a 40-pixel bar, handle 10, a 2-character lyric and height 14, the
    // body is 30 against 20, so the arrow shows.
    style.wide = style.width - handleWidth > textLength * look.lyricFontHeight / 2 + 6;
    return style;
}

juce::Image NoteBar::getBodyImage (const PaintLook& look)
{
    // A zoomed-out view shows thousands of small bars of a few sizes, where
    // building each rounded outline costs more than its pixels: each look is
    // drawn once into an image and copied. Wider bars are filled directly: a
    // solid fill of their many pixels is cheaper than blending a copy.
    const int w = getWidth(), h = getHeight();

    // A zero-sized bar, or one wider than largestCopiedWidth, gets a null image, which paintAt
    // treats as "fill directly".
    if (w <= 0 || h <= 0 || w > largestCopiedWidth)
        return {};

    return bodyImages->get (getBodyStyle (look));
}

void NoteBar::paintAt (juce::Graphics& g, const PaintLook& look, juce::Point<int> origin)
{
    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    // A copy only where the context does not scale (it would be blurred).
    if (g.getInternalContext().getPhysicalPixelScaleFactor() == 1.0f && ! g.getClipBounds().isEmpty())
    {
        if (const auto image = getBodyImage (look); image.isValid())
        {
            // An image is drawn with the opacity of the current colour, which
            // the bar painted before may have left translucent.
            g.setOpacity (1.0f);
            g.drawImageAt (image, origin.x, origin.y);
            return;
        }
    }

    const BodyStyle style = getBodyStyle (look);

    // A zero origin needs no saved state.
    if (origin.isOrigin())
    {
        paintBody (g, style);
    }
    else
    {
        // Drawn at (0, 0) of a moved origin: the outline's coordinates, and
        // so its pixels, are those of paint().
        const juce::Graphics::ScopedSaveState saved (g);
        g.setOrigin (origin);
        paintBody (g, style);
    }
}

void NoteBar::paintBody (juce::Graphics& g, const BodyStyle& style)
{
    const int w = style.width, h = style.height, handle = style.handleWidth;

    if (style.wide)
    {
        g.setColour (juce::Colour (style.body));
        g.fillRoundedRectangle (0.0f, 1.0f, (float) w, (float) (h - 1), (float) juce::jmin (h / 2, 5));

        g.setColour (juce::Colour (style.handle));
        g.fillRect (w - handle, 1, handle, h - 1);

        if (! g.getClipBounds().isEmpty())
        {
            // The arrow's base sits at most 7 pixels left of the right edge, and its tip sits 2
            // pixels from the edge at the vertical middle.
            const float m = (float) juce::jmin (handle, 7);
            const float mid = (float) (h / 2);
            juce::Path arrow;
            arrow.addTriangle ((float) w - m, mid - 4.0f, (float) w - m, mid + 4.0f, (float) w - 2.0f, mid);

            g.setColour (juce::Colour (style.arrow));
            g.fillPath (arrow);
        }
    }
    else
    {
        // The corner radius is also the width of the handle strip. For example, w 6, h 20 and
        // handle 3 give min(3, min(10, 3)) = 3.
        const int c = juce::jmin (juce::jmin (handle, 5), juce::jmin (h / 2, w / 2));
        g.setColour (juce::Colour (style.body));
        g.fillRoundedRectangle (0.0f, 1.0f, (float) w, (float) (h - 1), (float) c);

        g.setColour (juce::Colour (style.handle));
        g.fillRect (w - c, 1, c, h - 1);
    }
}

//==============================================================================
bool NoteBar::BodyStyle::operator== (const BodyStyle& o) const noexcept
{
    // All seven fields take part, so two bars share an image only when every colour, size and flag
    // matches.
    return body == o.body && handle == o.handle && arrow == o.arrow && width == o.width && height == o.height
        && handleWidth == o.handleWidth && wide == o.wide;
}

size_t NoteBar::BodyStyle::Hash::operator() (const BodyStyle& s) const noexcept
{
    // Folds each remaining field in by multiplying by 1000003 and XOR-ing, so the order of the
    // fields changes the hash.
    size_t v = s.body;
    for (size_t x : { (size_t) s.handle, (size_t) s.arrow, (size_t) s.width, (size_t) s.height, (size_t) s.handleWidth, (size_t) s.wide })
        v = v * 1000003u ^ x;
    return v;
}

juce::Image NoteBar::BodyImages::get (const BodyStyle& style)
{
    if (auto found = images.find (style); found != images.end())
        return found->second;

    // The looks of one view are few; a long session's many zooms are not kept.
    if (images.size() >= 2048)
        images.clear();

    // Cleared to transparent, so pixels that paintBody leaves untouched stay transparent when the
    // image is blended.
    juce::Image image (juce::Image::ARGB, style.width, style.height, true);

    {
        juce::Graphics g (image);
        paintBody (g, style);
    }

    images.emplace (style, image);
    return image;
}
