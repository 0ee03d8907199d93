/*
 * Edits one parameter curve of the current track with the mouse, while drawing a second,
 * display-only curve behind it. A press starts a stroke. Each drag writes samples through the
 * track, and record merges their old and new values into strokeChanges by sample index. A release,
 * or a change of mode, parameter or track, turns strokeChanges into one ParameterEditingRecord in
 * the edit history. In line mode the stroke is reverted and redrawn as one straight line on each
 * drag. Painting reads both curves once per pixel column under one read lock, then draws axis
 * labels that also serve as click targets for range and scale toggles.
 */
#include "pianoroll/ParameterPanel.h"
#include "model/EditHistory.h"
#include "panels/DetachablePanelComponent.h"
#include "panels/PianoRollLook.h"
#include "pixels/Pixels.h"
#include "ui/ApplicationServices.h"
#include "ui/ModalShow.h"

#include <cmath>

namespace
{
// Whole numbers without decimals, others in the shortest form.
juce::String numberText (float v)
{
    // Below 1e9 the value converts to int64 exactly, so 600.0 becomes "600" while 0.5 falls
    // through to the float form.
    if (v == std::floor (v) && std::abs (v) < 1.0e9f)
        return juce::String ((juce::int64) v);

    return juce::String (v);
}

float sampleOf (const ParameterSet::Curve& curve, juce::int64 index)
{
    // Negative indices, indices past the int range and keys missing from the curve all read as 0.
    if (index < 0 || index > std::numeric_limits<int>::max())
        return 0.0f;

    auto it = curve.find ((int) index);
    return it == curve.end() ? 0.0f : it->second;
}

// A curve through one height per pixel column from x = 0, as a path; each
// run of equal heights becomes one segment: the same stroke, with a fraction
// of the work for the flat stretches most curves have.
juce::Path columnPath (const std::vector<float>& heights)
{
    juce::Path path;
    const size_t n = heights.size();

    if (n == 0)
        return path;

    path.preallocateSpace ((int) n * 3);
    path.startNewSubPath (0.0f, heights[0]);

    for (size_t x = 1; x < n; ++x)
        if (x + 1 == n || heights[x] != heights[x - 1] || heights[x] != heights[x + 1])
            path.lineTo ((float) x, heights[x]);

    return path;
}

// The curve's value at a fractional sample position, linear between samples.
float interpolate (const ParameterSet::Curve& curve, double p)
{
    // Blends sample floor(p) with sample ceil(p); at a whole p both are the same sample and the
    // weight is 0. For example, p = 2.25 with samples 4 and 8 gives 4 + 4 * 0.25 = 5.
    const double f = std::floor (p);
    const float va = sampleOf (curve, (juce::int64) f);
    const float vb = sampleOf (curve, (juce::int64) std::ceil (p));
    return va + (vb - va) * (float) (p - f);
}
}

float ParameterPanel::lineValueAt (Point a, Point b, juce::int64 t) noexcept
{
    // Linear in ticks between a and b, so callers must keep b.ticks != a.ticks. For example, a =
    // (0, 0), b = (100, 10), t = 30 gives 3.
    return (float) ((double) (t - a.ticks) * (b.value - a.value) / (double) (b.ticks - a.ticks)) + a.value;
}

ParameterPanel::ParameterPanel (Coordinator* c, EditHistory* history)
    : TrackPanelComponent (c), editHistory (history)
{
}

ParameterPanel::~ParameterPanel() = default;

//==============================================================================
juce::Range<float> ParameterPanel::rangeOf (int kind, int rangeIndex, bool loudnessLinear) noexcept
{
    switch (kind)
    {
        case pitchDelta:
        {
            // rangeIndex picks ±300, ±600 or ±1200 cents and is clamped to 0..2; clicking the
            // label box cycles it.
            const float limits[] = { 300.0f, 600.0f, 1200.0f };
            const float l = limits[juce::jlimit (0, 2, rangeIndex)];
            return { -l, l };
        }
        // Linear loudness shows a 0..2 factor instead of ±12 dB. Stored values stay in dB, and
        // pointToSample and toShown convert between the two.
        case loudness:   return loudnessLinear ? juce::Range<float> (0.0f, 2.0f) : juce::Range<float> (-12.0f, 12.0f);
        case voicing:    return { -1.0f, 0.0f };
        default:         return { -1.0f, 1.0f };
    }
}

juce::String ParameterPanel::getParameterName (int kind)
{
    switch (kind)
    {
        case pitchDelta:  return TRANS ("Pitch Deviation");
        case vibratoEnv:  return TRANS ("Vibrato Envelope");
        case loudness:    return TRANS ("Loudness");
        case tension:     return TRANS ("Tension");
        case breathiness: return TRANS ("Breathiness");
        case voicing:     return TRANS ("Voicing");
        case gender:      return TRANS ("Gender");
        default:          return {};
    }
}

juce::String ParameterPanel::getEditModeName (int mode)
{
    switch (mode)
    {
        case freehand:        return TRANS ("Freehand");
        case freehandOverlay: return TRANS ("Freehand (Overlay)");
        case line:            return TRANS ("Line");
        case eraser:          return TRANS ("Eraser");
        default:              return {};
    }
}

juce::StringArray ParameterPanel::getAxisTexts (int kind, juce::Range<float> range)
{
    const float lo = range.getStart(), hi = range.getEnd();

    switch (kind)
    {
        case pitchDelta:
            // The four texts are the top label, the bottom label and the signs shown beside them.
            // The bottom number is negated because the sign text carries its minus.
            return { numberText (hi) + " " + TRANS ("cents"), numberText (-lo) + " " + TRANS ("cents"), "+", "-" };
        case vibratoEnv:
            // Vibrato envelope values are shown shifted by one, so the default -1..1 range reads
            // as 2 x at the top and 0 x at the bottom.
            return { numberText (hi + 1.0f) + " x", numberText (lo + 1.0f) + " x", " ", " " };
        case loudness:
            // A range starting at 0 is loudness's linear range, so it is labelled as factors with
            // no signs.
            if (lo == 0.0f)
                return { numberText (hi) + " x", numberText (lo) + " x", "", "" };

            return { numberText (hi) + " dB", numberText (-lo) + " dB", "+", "-" };
        case tension:     return { TRANS ("Tense"), TRANS ("Relaxed"), "", "" };
        case breathiness: return { TRANS ("Breathy"), TRANS ("Clean"), "", "" };
        case voicing:     return { TRANS ("Voiced"), TRANS ("Unvoiced"), "", "" };
        case gender:      return { TRANS ("Masculine"), TRANS ("Feminine"), "", "" };
        default:          return { "", "", "", "" };
    }
}

juce::StringArray ParameterPanel::getOptionLabels()
{
    return { getParameterName (editParameter), getParameterName (displayParameter), getEditModeName (chosenEditMode) };
}

juce::PopupMenu ParameterPanel::createOptionMenu (int labelIndex)
{
    juce::PopupMenu menu;
    auto* services = ApplicationServices::getInstance();

    // Label 0 lists the edit parameter commands, label 1 the display parameter commands and label
    // 2 the edit modes; any other index gives an empty menu.
    if (services == nullptr || labelIndex < 0 || labelIndex > 2)
        return menu;

    auto* commands = &services->getCommandManager();

    if (labelIndex == 2)
    {
        // The four edit mode commands are numbered consecutively from firstEditModeCommand.
        for (int i = 0; i < 4; ++i)
            menu.addCommandItem (commands, firstEditModeCommand + i);

        return menu;
    }

    // Both parameter menus end with the command that swaps the edit and display parameters.
    const int first = labelIndex == 0 ? firstEditParameterCommand : firstDisplayParameterCommand;

    for (int i = 0; i < numParameterKinds; ++i)
        menu.addCommandItem (commands, first + i);

    menu.addCommandItem (commands, exchangeViewsCommand);
    return menu;
}

void ParameterPanel::showOptionMenu (int labelIndex, int screenX, int screenY)
{
    if (labelIndex < 0 || labelIndex > 2)
        return;

    ModalShow::showMenu (createOptionMenu (labelIndex),
                         juce::PopupMenu::Options().withTargetScreenArea ({ screenX, screenY, 1, 1 }));
}

void ParameterPanel::refreshTitle()
{
    if (container != nullptr)
        container->refreshTitleBar();
}

//==============================================================================
void ParameterPanel::setEditMode (int mode)
{
    // editMode is what the current stroke uses, which a right press switches to eraser;
    // chosenEditMode is the mode that mouseUp restores.
    editMode = chosenEditMode = mode;

    if (hasPendingEdit())
        commitEdit();

    lineStrokeActive = false;
    refreshTitle();
    repaint();
}

void ParameterPanel::setEditParameter (int kind)
{
    // The stroke is committed first, because the record takes editParameter; changing it first
    // would file the stroke under the new kind.
    if (hasPendingEdit())
        commitEdit();

    lineStrokeActive = false;
    editParameter = ParameterSet::validKind (kind);
    repaint();
    refreshTitle();
}

void ParameterPanel::setDisplayParameter (int kind)
{
    // No commit is needed here, since strokes write only the edit parameter.
    displayParameter = ParameterSet::validKind (kind);
    repaint();
    refreshTitle();
}

void ParameterPanel::setTrack (Track* t)
{
    // A stroke belongs to the track it was drawn on.
    if (hasPendingEdit())
        commitEdit();

    lineStrokeActive = false;
    TrackPanelComponent::setTrack (t);
}

float ParameterPanel::getSampleValue (int sampleIndex, bool display) const
{
    if (track == nullptr)
        return 0.0f;

    const juce::ScopedReadLock lock (track->getParameterLock());
    return sampleOf (track->getParameterCurve (display ? displayParameter : editParameter), sampleIndex);
}

juce::int64 ParameterPanel::getInterval() const
{
    if (track == nullptr)
        return defaultParameterInterval;

    const juce::ScopedReadLock lock (track->getParameterLock());
    return track->parameters.getInterval();
}

//==============================================================================
std::pair<juce::int64, float> ParameterPanel::pointToSample (float x, float y) const noexcept
{
    const auto range = getEditRange();
    const float lo = range.getStart(), hi = range.getEnd();
    const float h = (float) getHeight();

    const juce::int64 ticks = quartersToTicks ((double) x / coordinator->pixelsPerQuarter + coordinator->leftQuarter);
    // The top of the panel maps to hi and the bottom to lo. For example, with range ±600, h 200
    // and y 50 the value is 600 - 1200 * 0.25 = 300. Zero height or a non-finite result falls back
    // to lo.
    float v = h > 0.0f ? hi - (hi - lo) * (y / h) : lo;
    v = juce::jlimit (lo, hi, std::isfinite (v) ? v : lo);

    // In linear loudness the shown factor is stored as dB; the 0.001 floor keeps log10 finite, at
    // -60 dB.
    if (editParameter == loudness && editLoudnessLinear)
        v = 20.0f * std::log10 (juce::jmax (v, 0.001f));

    return { ticks, v };
}

float ParameterPanel::toShown (float stored, bool display) const noexcept
{
    const int kind = display ? displayParameter : editParameter;
    const bool linear = display ? displayLoudnessLinear : editLoudnessLinear;
    // The inverse of the conversion above: a stored dB value becomes a factor for display.
    return kind == loudness && linear ? std::pow (10.0f, stored / 20.0f) : stored;
}

bool ParameterPanel::record (const std::vector<ParameterChange>& changes, int& first, int& last)
{
    if (changes.empty())
        return false;

    // first and last span only this call's indices; they are written only when changes is not
    // empty.
    first = std::numeric_limits<int>::max();
    last = std::numeric_limits<int>::min();

    for (const auto& c : changes)
    {
        auto it = strokeChanges.find (c.sampleIndex);

        // The first touch of a sample keeps its old value, and later touches only update the new
        // value, so undo returns to the state before the stroke.
        if (it == strokeChanges.end())
            strokeChanges.emplace (c.sampleIndex, std::make_pair (c.oldValue, c.newValue));
        else
            it->second.second = c.newValue;

        first = juce::jmin (first, c.sampleIndex);
        last = juce::jmax (last, c.sampleIndex);
    }

    return true;
}

bool ParameterPanel::revertStroke (int& first, int& last)
{
    first = last = 0;

    // Puts every touched sample back to its old value and forgets the stroke. The reported first
    // and last are the first and last keys of strokeChanges. With no changes or no track, nothing
    // is written and it returns false.
    if (strokeChanges.empty() || track == nullptr)
    {
        strokeChanges.clear();
        return false;
    }

    std::vector<std::pair<int, float>> points;
    points.reserve (strokeChanges.size());

    for (const auto& [index, values] : strokeChanges)
        points.emplace_back (index, values.first);

    track->setParameterPoints (editParameter, std::move (points));
    first = strokeChanges.begin()->first;
    last = strokeChanges.rbegin()->first;
    strokeChanges.clear();
    return true;
}

void ParameterPanel::replaceStrokeByLine (juce::int64 start, float startValue, juce::int64 end, float endValue)
{
    int revertedFirst, revertedLast;
    // Reverting first empties strokeChanges, so the line's changes record the old values read back
    // from the restored track.
    const bool reverted = revertStroke (revertedFirst, revertedLast);
    const juce::int64 interval = getInterval();
    int first, last;

    if (record (track->drawParameterLine (editParameter, start, startValue, end, endValue), first, last))
    {
        if (reverted)
        {
            first = juce::jmin (first, revertedFirst);
            last = juce::jmax (last, revertedLast);
        }

        // The reported range covers both the reverted stroke and the new line, so samples the line
        // no longer reaches are repainted too. Sample indices times the interval give ticks.
        reportRange ((juce::int64) first * interval, (juce::int64) juce::jmax (first, last) * interval);
    }
    else if (reverted)
    {
        reportRange ((juce::int64) revertedFirst * interval, (juce::int64) revertedLast * interval);
    }
}

void ParameterPanel::reportRange (juce::int64 begin, juce::int64 end)
{
    if (agent != nullptr && agent->listener != nullptr)
        agent->listener->parameterRangeChanged ({ begin, end });
}

void ParameterPanel::commitEdit()
{
    // A record needs an agent to undo through, a track and some changes. Without them the changes
    // are dropped from strokeChanges but stay on the track.
    if (agent != nullptr && editHistory != nullptr && track != nullptr && ! strokeChanges.empty())
        editHistory->add (new ParameterEditingRecord (agent, track->getIndexInProject(), editParameter, strokeChanges));

    strokeChanges.clear();
}

//==============================================================================
int ParameterPanel::getLabelHeight() const
{
    return (int) PianoRollLook (const_cast<ParameterPanel&> (*this)).interfaceFont().getHeight() + 2;
}

bool ParameterPanel::inBoxRows (int y) const
{
    const int a = getLabelHeight(), h = getHeight();
    // There are two label rows: one at the top margin and one ending at the bottom margin, each
    // one label height tall.
    return (topMargin <= y && y < topMargin + a) || (h - margin - a <= y && y < h - margin);
}

bool ParameterPanel::inLeftBox (int x, int y) const  { return 2 <= x && x < 90 && inBoxRows (y); }
bool ParameterPanel::inRightBox (int x, int y) const { return getWidth() - 96 <= x && x < getWidth() - 8 && inBoxRows (y); }

void ParameterPanel::mouseDown (const juce::MouseEvent& e)
{
    requestActivation();

    const auto pos = e.getMouseDownPosition();
    // pressOnLabels makes the following drag, and a line's release, skip drawing.
    pressOnLabels = getHeight() > minimumLabelHeight && (inLeftBox (pos.x, pos.y) || inRightBox (pos.x, pos.y));

    if (getHeight() > minimumLabelHeight)
    {
        bool handled = true;

        // The left box toggles the edit curve's scale and the right box the display curve's. Only
        // pitch, which cycles three ranges, and loudness, which switches between dB and linear,
        // have toggles. Boxes over other kinds fall through to drawing.
        if (inLeftBox (pos.x, pos.y) && editParameter == pitchDelta)
            editRangeIndex = (editRangeIndex + 1) % 3;
        else if (inRightBox (pos.x, pos.y) && displayParameter == pitchDelta)
            displayRangeIndex = (displayRangeIndex + 1) % 3;
        else if (inLeftBox (pos.x, pos.y) && editParameter == loudness)
            editLoudnessLinear = ! editLoudnessLinear;
        else if (inRightBox (pos.x, pos.y) && displayParameter == loudness)
            displayLoudnessLinear = ! displayLoudnessLinear;
        else
            handled = false;

        if (handled)
        {
            repaint();
            return;
        }
    }

    // A press without the left button erases for this stroke only; mouseUp restores
    // chosenEditMode.
    if (! e.mods.isLeftButtonDown())
        editMode = eraser;
    else if (editMode == line)
        lineStrokeActive = true;

    const auto [t, v] = pointToSample (e.position.x, e.position.y);
    anchor = { t, v };
    // The eraser writes 0 at the press point, while anchor keeps the pointer's value as the start
    // of a line.
    current = { t, editMode == eraser ? 0.0f : v };

    if (track != nullptr)
    {
        int first, last;
        record (track->setParameterPoint (editParameter, t, current.value), first, last);

        if (agent != nullptr)
            reportRange (t, t);
    }

    repaint();
}

void ParameterPanel::mouseDrag (const juce::MouseEvent& e)
{
    if (pressOnLabels)
        return;

    const auto [t, v] = pointToSample (e.position.x, e.position.y);
    const Point previous = current;
    current = { t, v };

    if (track == nullptr)
        return;

    if (editMode == line)
    {
        // Line mode redraws the whole line, from the press point to the pointer, on every drag,
        // with its ends ordered by tick.
        Point a = anchor, b = current;

        if (b.ticks < a.ticks)
            std::swap (a, b);

        if (a.ticks == b.ticks)
            return;

        // Only at 35 px per quarter or more is the line written while dragging. It is clipped to
        // the visible ticks, with the end values recomputed on the unclipped line. At lower zoom,
        // paint shows a preview and mouseUp writes the full line.
        if (coordinator->pixelsPerQuarter >= 35.0)
        {
            const auto visible = getVisibleQuarterRange (getWidth());
            const juce::int64 visibleBegin = quartersToTicks (visible.getStart());
            const juce::int64 visibleEnd = quartersToTicks (visible.getEnd());
            const juce::int64 start = juce::jlimit (visibleBegin, juce::jmax (visibleBegin, visibleEnd), a.ticks);
            const juce::int64 end = juce::jlimit (visibleBegin, juce::jmax (visibleBegin, visibleEnd), b.ticks);
            float startValue = a.value, endValue = b.value;

            // When clipping collapses the line to one tick, the original end values are kept.
            if (start != end)
            {
                startValue = lineValueAt (a, b, start);
                endValue = lineValueAt (a, b, end);
            }

            replaceStrokeByLine (start, startValue, end, endValue);
        }

        repaint();
        return;
    }

    // Freehand draws a segment from the last pointer position to this one, so fast moves leave no
    // gaps.
    Point a = previous, b = current;

    if (b.ticks < a.ticks)
        std::swap (a, b);

    if (editMode == eraser)
        a.value = b.value = 0.0f;

    int first, last;
    record (track->drawParameterLine (editParameter, a.ticks, a.value, b.ticks, b.value), first, last);
    reportRange (a.ticks, b.ticks);
    repaint();
}

void ParameterPanel::mouseUp (const juce::MouseEvent& e)
{
    if (lineStrokeActive && track != nullptr && ! pressOnLabels)
    {
        const auto [t, v] = pointToSample (e.position.x, e.position.y);
        current = { t, v };

        // Orders the ends, then lets the full, unclipped line replace whatever the drag wrote.
        if (current.ticks < anchor.ticks)
            std::swap (anchor, current);

        replaceStrokeByLine (anchor.ticks, anchor.value, current.ticks, current.value);
        repaint();
    }

    lineStrokeActive = false;
    pressOnLabels = false;

    if (hasPendingEdit())
        commitEdit();

    // Only the label strips repaint, to bring back the hover highlight that paint suppresses
    // during a stroke.
    editMode = chosenEditMode;
    repaint (0, 0, axisStripWidth, getHeight());
    repaint (getWidth() - axisStripWidth, 0, axisStripWidth, getHeight());
}

void ParameterPanel::mouseMove (const juce::MouseEvent& e)
{
    hoverX = e.x;
    hoverY = e.y;

    const bool left = inLeftBox (hoverX, hoverY);
    const bool right = inRightBox (hoverX, hoverY);

    // A strip repaints only when its box's hover state changes.
    if (left != hoverLeft)
        repaint (0, 0, axisStripWidth, getHeight());

    if (right != hoverRight)
        repaint (getWidth() - axisStripWidth, 0, axisStripWidth, getHeight());

    hoverLeft = left;
    hoverRight = right;

    if (container != nullptr)
        container->notifyPanelMouseMoved (e);
}

void ParameterPanel::mouseExit (const juce::MouseEvent& e)
{
    // Updates the hover state from the exit position, so the box highlights follow the pointer
    // out.
    mouseMove (e);
}

//==============================================================================
void ParameterPanel::pitchCurveDrawn (std::vector<StrokePoint> points)
{
    if (track != nullptr)
    {
        // Joins each consecutive pair of points with a line, so a single point draws nothing; a
        // range is still reported for it.
        for (size_t i = 0; i + 1 < points.size(); ++i)
        {
            int first, last;
            record (track->drawParameterLine (editParameter, points[i].ticks, points[i].pitch,
                                              points[i + 1].ticks, points[i + 1].pitch), first, last);
        }
    }

    if (agent != nullptr && ! points.empty())
        reportRange (points.front().ticks, points.back().ticks);

    // Commits at once, so the whole drawn curve becomes one undo step.
    if (hasPendingEdit())
        commitEdit();

    repaint();
}

//==============================================================================
void ParameterPanel::CurveStroke::fill (juce::Graphics& g, std::vector<float>&& newHeights)
{
    const float newScale = g.getInternalContext().getPhysicalPixelScaleFactor();

    // The outline is rebuilt only when the heights or the physical pixel scale change; otherwise
    // the cached outline is filled again.
    if (newHeights != heights || newScale != scale)
    {
        heights = std::move (newHeights);
        scale = newScale;
        // As Graphics::strokePath outlines a path, at the pixel scale it draws at.
        outline.clear();
        // A 2-pixel stroke outlined at the physical scale, so it matches what strokePath would
        // draw.
        juce::PathStrokeType (2.0f).createStrokedPath (outline, columnPath (heights), {}, scale);
    }

    filler.fill (g, outline);
}

void ParameterPanel::paint (juce::Graphics& g)
{
    PianoRollLook look (*this);
    const int w = getWidth(), h = getHeight();

    paintNoteGuides (g);

    g.setColour (look.colour (ExtendedColourScheme::parameterPanelAxis));
    g.drawLine (0.0f, (float) (h / 2), (float) w, (float) (h / 2));

    if (track != nullptr && h > 0 && coordinator->pixelsPerQuarter > 0.0)
    {
        const auto editRange = getEditRange(), displayRange = getDisplayRange();
        // From 512 px per quarter the edit curve is shown as one bar per sample, growing from the
        // centre line, instead of as a stroke.
        const bool bars = coordinator->pixelsPerQuarter >= 512.0;
        std::vector<float> editHeights, displayHeights;
        editHeights.reserve ((size_t) w);
        displayHeights.reserve ((size_t) w);
        juce::RectangleList<float> sampleBars;

        Point a = anchor, b = current;

        if (b.ticks < a.ticks)
            std::swap (a, b);

        // The line preview covers ticks from a up to lineEnd, not including lineEnd. A zero-length
        // line gets one tick so its point still shows.
        const juce::int64 lineEnd = a.ticks == b.ticks ? a.ticks + 1 : b.ticks;

        auto yOf = [h] (float v, juce::Range<float> r)
        {
            // The range start sits at the bottom. For example, h 100, range -1..1 and v 0.5 give
            // 100 - 1.5 / 2 * 100 = 25.
            return (float) h - (v - r.getStart()) / r.getLength() * (float) h;
        };

        {
            // One lock covers every column, so both curves are read from the same state.
            const Track::ScopedReadAll lock (*track);
            const juce::int64 interval = track->parameters.getInterval();
            const auto& editCurve = track->getParameterCurve (editParameter);
            const auto& displayCurve = track->getParameterCurve (displayParameter);

            for (int x = 0; x < w; ++x)
            {
                const juce::int64 t = coordinator->xToTicks (x, false);
                // p is the fractional sample index at this column's tick.
                const double p = (double) t / (double) interval;

                float v = interpolate (editCurve, p);

                // While a line is held, the dragged line replaces the stored curve within its
                // span.
                if (lineStrokeActive && a.ticks <= t && t < lineEnd)
                    v = a.ticks == b.ticks ? a.value : lineValueAt (a, b, t);

                editHeights.push_back (yOf (toShown (v, false), editRange));

                if (bars)
                {
                    const double n = std::nearbyint (p);

                    // Each sample adds its bar once, at the column its tick truncates to. The bar
                    // spans half an interval on each side and runs from the centre line to the
                    // sample's value.
                    if (truncateToPixels (coordinator->ticksToX ((juce::int64) n * interval)) == x)
                    {
                        const float value = toShown (sampleOf (editCurve, (juce::int64) n), false);
                        const int yn = truncateToPixels (yOf (value, editRange));
                        const int xa = truncateToPixels (coordinator->ticksToX ((juce::int64) n * interval - interval / 2));
                        const int xb = truncateToPixels (coordinator->ticksToX ((juce::int64) n * interval + interval / 2));
                        sampleBars.addWithoutMerging ({ (float) xa, (float) juce::jmin (yn, h / 2),
                                                        (float) (xb - xa), (float) std::abs (yn - h / 2) });
                    }
                }

                displayHeights.push_back (yOf (toShown (interpolate (displayCurve, p), true), displayRange));
            }
        }

        g.setColour (look.colour (ExtendedColourScheme::parameterPanelDisplayCurve));
        displayStroke.fill (g, std::move (displayHeights));

        const juce::Colour active = look.colour (ExtendedColourScheme::parameterPanelActiveCurve);
        // Bars use the active colour at alpha 127, so they appear half transparent.
        g.setColour (active.withAlpha ((juce::uint8) 127));
        g.fillRectList (sampleBars);

        if (! bars)
        {
            g.setColour (active);
            editStroke.fill (g, std::move (editHeights));
        }
    }

    if (h < minimumLabelHeight)
        return;

    // Labels fade in between 100 and 110 px of height; for example, h 105 gives alpha 0.5.
    const float alpha = h < 110 ? (float) (h - 100) / 10.0f : 1.0f;
    const juce::Font font = look.interfaceFont();
    const int a = (int) font.getHeight() + 2;
    const juce::Colour normal = juce::Colours::white.withAlpha (alpha);
    const juce::Colour highlight = DetachablePanelComponent::hoverColourOf (look.thumbColour()).withAlpha (alpha);
    g.setFont (font);

    const bool noStroke = ! hasPendingEdit();
    const auto left = getAxisTexts (editParameter, getEditRange());
    // A label is highlighted only when its kind has a toggle, the pointer is over its box and no
    // stroke is pending.
    const bool leftLit = (editParameter == pitchDelta || editParameter == loudness) && noStroke && inLeftBox (hoverX, hoverY);
    g.setColour (leftLit ? highlight : normal);
    axisLabels.drawText (g, left[0], { 16, topMargin, labelWidth, a }, juce::Justification::centredLeft);
    axisLabels.drawText (g, left[1], { 16, h - margin - a, labelWidth, a }, juce::Justification::centredLeft);
    axisLabels.drawText (g, left[2], { 2, topMargin, a, a }, juce::Justification::centred);
    axisLabels.drawText (g, left[3], { 2, h - margin - a, a, a }, juce::Justification::centred);

    const auto right = getAxisTexts (displayParameter, getDisplayRange());
    const bool rightLit = (displayParameter == pitchDelta || displayParameter == loudness) && noStroke && inRightBox (hoverX, hoverY);
    g.setColour (rightLit ? highlight : normal);
    // On the right, the sign and the number form one centred text.
    axisLabels.drawText (g, right[2] + right[0], { w - 82, topMargin, labelWidth, a }, juce::Justification::centred);
    axisLabels.drawText (g, right[3] + right[1], { w - 82, h - margin - a, labelWidth, a }, juce::Justification::centred);
}
