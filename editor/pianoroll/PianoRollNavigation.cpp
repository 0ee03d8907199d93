// The piano roll's view: scroll bars, wheel, zoom, magnified view and the
// playhead with its page turns.

#include "pianoroll/PianoRollComponent.h"

#include "ui/ApplicationServices.h"

namespace
{
    // Tick-to-quarter divisor used by every conversion in this file.
    constexpr double q = (double) ticksPerQuarterNote;
    // Each zoom step multiplies or divides pixelsPerQuarter by this ratio.
    constexpr double zoomStep = 1.2115277;
    // Extra scroll room past the end of the content, in quarters.
    constexpr double scrollMarginQuarters = 32.0;
}

double PianoRollComponent::getScrollableEndQuarters() const
{
    // The scroll end is the later of the project end and the instrumental end, plus 32 quarters;
    // for example, 40 and 50 give 82. Without a wave track panel, the instrumental offset stands
    // for the instrumental end.
    const double projectEnd = (double) project.getEndTicks() / q;
    const double instrumentalEnd = (double) project.secondsToTicks (waveTrackPanel != nullptr ? waveTrackPanel->getInstrumentalEndSeconds()
                                                                                              : project.instrumental.offset) / q;
    return juce::jmax (projectEnd, instrumentalEnd) + scrollMarginQuarters;
}

juce::Range<double> PianoRollComponent::getVisibleQuarters() const
{
    const double left = coordinator->leftQuarter;
    const double width = (double) (getWidth() - keyboardWidth - scrollBarThickness) / coordinator->pixelsPerQuarter;
    // If the component is narrower than the keyboard plus the scroll bar, the range has zero
    // length rather than a negative end.
    return { left, juce::jmax (left + width, left) };
}

void PianoRollComponent::setLeftQuarter (double quarter)
{
    coordinator->leftQuarter = juce::jmax (0.0, quarter);
    updateCursorBounds();
    updateScrollBars();
}

juce::int64 PianoRollComponent::getVisibleWidthTicks() const
{
    // Measured as the difference of two tick conversions, not as width times q.
    return quartersToTicks ((double) noteArea.getWidth() / coordinator->pixelsPerQuarter + coordinator->leftQuarter)
         - quartersToTicks (coordinator->leftQuarter);
}

void PianoRollComponent::updateScrollBars()
{
    const double end = juce::jmax (0.0, getScrollableEndQuarters());

    if (horizontalScrollBar.getRangeLimit() != juce::Range<double> (0.0, end))
    {
        horizontalScrollBar.setRangeLimits (0.0, end);
        horizontalScrollBar.setCurrentRange (horizontalScrollBar.getCurrentRange());
    }

    const auto visible = getVisibleQuarters();
    horizontalScrollBar.setCurrentRange (visible.getStart(), visible.getLength());

    // The vertical bar runs inverted: with lowestPitch 0, highestPitch 127 and topPitch 100, the
    // start is 27, and scrollBarMoved maps 27 back to 100.
    const double s = coordinator->highestPitch - coordinator->topPitch + coordinator->lowestPitch;
    verticalScrollBar.setCurrentRange (s, juce::jmax (0.0, (double) noteArea.getHeight() / coordinator->keyHeight));

    noteArea.layoutNoteBars();
    keyboard.repaint();
    signatureBar.repaint();

    const int current = getCurrentTrackIndex();

    // Requests expression frames covering the visible time span for the current track, when that
    // track has a buffer.
    if (auto* buffer = expressionBuffers[current])
    {
        const double start = project.ticksToSeconds (quartersToTicks (visible.getStart()));
        // stop is never before start.
        const double stop = juce::jmax (project.ticksToSeconds (quartersToTicks (visible.getEnd())), start);
        buffer->requestFrames (framesReadyFlags[current], start, stop);
    }

    overlay.repaint();

    if (glottalSourcePanel != nullptr)
        glottalSourcePanel->refreshPanel();
}

void PianoRollComponent::scrollBarMoved (juce::ScrollBar* bar, double newStart)
{
    if (bar == &horizontalScrollBar)
        coordinator->leftQuarter = newStart;
    else if (bar == &verticalScrollBar)
        coordinator->topPitch = coordinator->highestPitch - verticalScrollBar.getCurrentRangeStart() + coordinator->lowestPitch;
    else
        return;

    updateCursorBounds();
    updateScrollBars();

    // An open note property call-out is shown again after the view moves.
    if (notePropertyCallOut != nullptr)
        showNotePropertyWindow();
}

void PianoRollComponent::updateCursorBounds()
{
    // A playhead far outside the view (the host may seek anywhere) is held
    // inside the int range before it becomes a pixel position.
    const double x = ((double) playheadTicks / q - coordinator->leftQuarter) * coordinator->pixelsPerQuarter + keyboardWidth;
    cursor.setBounds ((int) juce::jlimit (-1.0e9, 1.0e9, x), 0, cursorWidth, getHeight() - scrollBarThickness);
}

// Moves the view through the scroll bars, so their clamping and the scrollBarMoved updates apply.
// Because of the inverted bar, a positive deltaPitch lowers topPitch.
void PianoRollComponent::scrollView (juce::int64 deltaTicks, double deltaPitch)
{
    if (deltaTicks != 0)
        horizontalScrollBar.setCurrentRangeStart (horizontalScrollBar.getCurrentRangeStart() + (double) deltaTicks / q);

    if (deltaPitch != 0.0)
        verticalScrollBar.setCurrentRangeStart (verticalScrollBar.getCurrentRangeStart() + deltaPitch);
}

bool PianoRollComponent::modifierMatchesSetting (const juce::String& value, juce::ModifierKeys modifiers)
{
    // Ctrl is checked before Shift, so Ctrl+Shift counts as "Command". With neither key held, the
    // name is empty, which matches an empty setting.
    const juce::String name = modifiers.isCtrlDown() ? "Command" : (modifiers.isShiftDown() ? "Shift" : "");
    return value == name;
}

void PianoRollComponent::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const auto horizontalModifier = ApplicationServices::readSetting ("horizontalNavigationModifier", "Shift");
    const auto zoomModifier = ApplicationServices::readSetting ("horizontalZoomingModifier", "Command");
    const auto verticalModifier = ApplicationServices::readSetting ("verticalNavigationModifier", "");
    const double h = ApplicationServices::readSetting ("horizontalNavigationReversal", "0") != "0" ? -1.0 : 1.0;
    const double z = ApplicationServices::readSetting ("horizontalZoomingReversal", "0") != "0" ? -1.0 : 1.0;
    const double r = ApplicationServices::readSetting ("verticalNavigationReversal", "0") != "0" ? -1.0 : 1.0;
    // Only the wheel's direction is used; a zero total counts as -1.
    double v = wheel.deltaX + wheel.deltaY > 0 ? 1.0 : -1.0;

    if (modifierMatchesSetting (horizontalModifier, e.mods))
    {
        // A horizontal step shifts the view by 6% of its visible length; for a 20-quarter view
        // that is 1.2 quarters.
        v = v * h * 0.06;
        const auto range = horizontalScrollBar.getCurrentRange();
        horizontalScrollBar.setCurrentRangeStart (range.getStart() - range.getLength() * v);
    }

    // The settings are checked independently, so one event may scroll and zoom. After a horizontal
    // match, v is already scaled to 0.06, with its sign kept.
    if (modifierMatchesSetting (zoomModifier, e.mods))
        zoom (z * v > 0, false);

    if (modifierMatchesSetting (verticalModifier, e.mods))
        verticalScrollBar.setCurrentRangeStart (verticalScrollBar.getCurrentRangeStart() - coordinator->pitchStep * v * r);
}

void PianoRollComponent::zoom (bool zoomIn, bool aroundCentre)
{
    const double width = noteArea.getWidth();
    const double oldPpq = coordinator->pixelsPerQuarter;
    const double oldLeft = coordinator->leftQuarter;
    // The anchor is the quarter that should stay at the same pixel: the view's centre, or the note
    // area's last mouse position.
    const double anchor = aroundCentre
        ? ((width / oldPpq + oldLeft) + oldLeft) * 0.5
        : (double) quartersToTicks (noteArea.getLastMousePosition().x / oldPpq + oldLeft) / q;

    coordinator->pixelsPerQuarter = zoomIn ? juce::jmin (1000.0, oldPpq * zoomStep) : juce::jmax (10.0, oldPpq / zoomStep);
    // This keeps the anchor's pixel fixed. With anchor 10, old left 6 and an old/new ratio of
    // about 0.825, the new left is about 6.7.
    coordinator->leftQuarter = juce::jmax (0.0, anchor - (oldPpq / coordinator->pixelsPerQuarter) * (anchor - oldLeft));

    const double right = width / coordinator->pixelsPerQuarter + coordinator->leftQuarter;
    const double end = getScrollableEndQuarters();

    // If the view would run past the scrollable end, it is shifted back. If that shift passes 0,
    // the whole range is fitted to the width, which overrides the 10 to 1000 clamp.
    if (right > end)
    {
        coordinator->leftQuarter -= right - end;

        if (coordinator->leftQuarter < 0.0)
        {
            coordinator->leftQuarter = 0.0;
            coordinator->pixelsPerQuarter = width / end;
        }
    }

    updateScrollBars();
}

PianoRollComponent::VisibleArea PianoRollComponent::getVisibleArea() const
{
    const double h = noteArea.getHeight() / coordinator->keyHeight;
    // y is the bottom pitch of the view (topPitch minus the visible rows), and h is the number of
    // rows.
    return { (float) coordinator->leftQuarter, (float) (coordinator->topPitch - h),
             (float) (noteArea.getWidth() / coordinator->pixelsPerQuarter), (float) h };
}

void PianoRollComponent::setVisibleArea (float x, float y, float w, float h)
{
    coordinator->leftQuarter = x;
    coordinator->topPitch = y + h;
    // The inverse of getVisibleArea: the area's width and height are spread over the note area.
    coordinator->pixelsPerQuarter = noteArea.getWidth() / w;
    coordinator->keyHeight = noteArea.getHeight() / h;
    updateScrollBars();
}

void PianoRollComponent::setMagnifiedView (bool on, bool atMouse)
{
    const float areaWidth = (float) noteArea.getWidth(), areaHeight = (float) noteArea.getHeight();

    // Magnifying halves both spans around c. Since the new origin is v + (c - v) / 2, c keeps its
    // place on screen. With v.x 0, w 16 and c.x 8, the view becomes 4 to 12.
    if (on && ! magnified)
    {
        magnified = true;
        const auto v = magnifiedSavedView = getVisibleArea();
        juce::Point<float> c (v.x + v.w * 0.5f, v.y + v.h * 0.5f);

        if (atMouse)
            c = { (float) ((lastMouseX - noteArea.getX()) / coordinator->pixelsPerQuarter + coordinator->leftQuarter),
                  (float) (coordinator->topPitch - (lastMouseY - noteArea.getY()) / coordinator->keyHeight) };

        const float nx = v.x + (c.x - v.x) * 0.5f, ny = v.y + (c.y - v.y) * 0.5f;
        magnifiedCentre = { nx + v.w * 0.25f, ny + v.h * 0.25f };
        coordinator->leftQuarter = nx;
        coordinator->topPitch = ny + v.h * 0.5f;
        coordinator->pixelsPerQuarter = areaWidth / (v.w * 0.5f);
        coordinator->keyHeight = areaHeight / (v.h * 0.5f);
    }
    else if (! on && magnified)
    {
        const auto now = getVisibleArea();
        // Any scrolling done while magnified is carried over; a centre moved 2 quarters right
        // restores the saved view 2 quarters right.
        const float dx = (now.x + now.w * 0.5f) - magnifiedCentre.x;
        const float dy = (now.y + now.h * 0.5f) - magnifiedCentre.y;
        const auto& saved = magnifiedSavedView;
        magnified = false;
        coordinator->leftQuarter = saved.x + dx;
        coordinator->topPitch = saved.y + dy + saved.h;
        coordinator->pixelsPerQuarter = areaWidth / saved.w;
        coordinator->keyHeight = areaHeight / saved.h;
    }
    else
    {
        // Asking for the state already in effect does nothing, not even a refresh.
        return;
    }

    updateScrollBars();
}

void PianoRollComponent::setPlayheadPosition (juce::int64 t, bool turnPage)
{
    const juce::int64 p = juce::jmax ((juce::int64) 0, t);
    playheadTicks = p;

    juce::int64 L = quartersToTicks (coordinator->leftQuarter);
    juce::int64 R = quartersToTicks ((double) noteArea.getWidth() / coordinator->pixelsPerQuarter + coordinator->leftQuarter);
    const juce::int64 W = R - L;
    // Forward page turns stop at the scroll bar's maximum in ticks, and never move below the
    // current left edge.
    const juce::int64 M = juce::jmax (quartersToTicks (horizontalScrollBar.getMaximumRangeLimit()), L);

    // Before the first layout the view has no width: no page to turn by.
    if (turnPage && W > 0 && (p < L || p >= R))
    {
        if (p < L)
        {
            // Steps back by whole pages until p is visible. With W 100, L 500 and p 320, the step
            // is 2 pages and L becomes 300.
            L -= ((L - p + W - 1) / W) * W;
            L = juce::jmax ((juce::int64) 0, L);
        }
        else
        {
            // With R 600, W 100 and p 750, this gives 2 pages and L becomes 700, a view of 700 to
            // 800.
            const juce::int64 pages = (p - R) / W + 1;
            L = juce::jmin (L + pages * W, M);
        }

        horizontalScrollBar.setCurrentRangeStart ((double) L / q);
    }

    updateCursorBounds();
}

void PianoRollComponent::signatureBarClicked (double positionInQuarters, bool stillPressed)
{
    // Dragging moves only the playhead, with no page turn; the seek is requested once, on release,
    // and only if a listener is set.
    const auto t = (juce::int64) (juce::jmax (positionInQuarters, 0.0) * q);
    setPlayheadPosition (t, false);

    if (! stillPressed && listener != nullptr)
        listener->seekRequested (t);
}
