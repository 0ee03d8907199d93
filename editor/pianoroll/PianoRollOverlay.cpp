/*
 * Paints three things over the note bars: the current track's pitch curves, sampled from the
 * expression buffer; each visible note's lyric; and each note's property hints. It also computes
 * the rectangle that a note's drawing can cover, so that an edit can repaint it. paint returns
 * early until setTrack has supplied a track, a project and a buffer. It then calls the curves
 * (only when shown and zoomed in far enough), the lyrics and the hints in that order, so hints
 * land over lyrics. The curves and lyrics stay out of the lyric editor area. getNoteDrawingArea
 * repeats the geometry of paintLyrics and paintHints, so a change to their offsets needs the same
 * change there.
 */
#include "pianoroll/PianoRollOverlay.h"

#include "panels/PianoRollLook.h"
#include "pianoroll/VisibleNotes.h"
#include "pixels/Pixels.h"

#include <cmath>
#include <map>

PianoRollOverlay::PianoRollOverlay (Coordinator* c)
    : CoordinatorBase (c)
{
    // Clicks on the overlay and on any of its children fall through to the note area below.
    setInterceptsMouseClicks (false, false);
}

PianoRollOverlay::~PianoRollOverlay() = default;

void PianoRollOverlay::setTrack (Track* currentTrack, ExpressionBuffer* buffer)
{
    track = currentTrack;
    expressionBuffer = buffer;

    // A null track leaves the old project pointer in place; paint still returns early because the
    // track is null.
    if (track != nullptr)
        project = track->getProject();

    setLyricEditorArea ({});
    repaint();
}

void PianoRollOverlay::setLyricEditorArea (juce::Rectangle<int> area)
{
    // Repaints the old area and then the new one, so both the uncovered and the newly covered
    // regions are redrawn.
    repaint (lyricEditorArea);
    lyricEditorArea = area;
    repaint (lyricEditorArea);
}

void PianoRollOverlay::setPitchCurvesShown (bool shouldBeShown)
{
    // Repaints only on an actual change.
    if (pitchCurvesShown != shouldBeShown)
    {
        pitchCurvesShown = shouldBeShown;
        repaint();
    }
}

std::vector<TimedExpressionFrame> PianoRollOverlay::getFramesAt (const std::vector<double>& times) const
{
    // Without a buffer the result is empty, and paintPitchCurves then draws nothing.
    return expressionBuffer != nullptr ? expressionBuffer->tryGetFrames (times) : std::vector<TimedExpressionFrame>();
}

//==============================================================================
void PianoRollOverlay::paint (juce::Graphics& g)
{
    if (track == nullptr || project == nullptr || expressionBuffer == nullptr)
        return;

    if (pitchCurvesShown && coordinator->pixelsPerQuarter >= minimumPixelsPerQuarterForCurves)
        paintPitchCurves (g);

    paintLyrics (g);
    paintHints (g);
}

void PianoRollOverlay::paintPitchCurves (juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();

    if (W <= 0)
        return;

    std::vector<double> times;
    times.reserve ((size_t) W);

    // One time per pixel column, converted from x to ticks to seconds, so there is at most one
    // frame per column.
    for (int x = 0; x < W; ++x)
        times.push_back (project->ticksToSeconds (coordinator->xToTicks ((double) x, false)));

    const auto frames = getFramesAt (times);

    const double kh = coordinator->keyHeight;
    const double top = coordinator->topPitch;
    const double halfRow = (double) truncateToPixels (kh * 0.5);
    // Gives the centre of the pitch's row. For example, keyHeight 10, topPitch 80 and pitch 78
    // give 5 + 2 × 10 = 25.
    auto yOf = [=] (double pitch) { return halfRow + (top - pitch) * kh; };

    juce::Path baseline, final;
    bool broken = true;

    for (size_t i = 1; i < frames.size(); ++i)
    {
        const auto& f = frames[i].frame;

        // A frame without a positive base pitch breaks both curves, so the next point drawn starts
        // a new subpath.
        if (f.basePitch <= 0.0f)
        {
            broken = true;
            continue;
        }

        // The frequency combines vibrato, base pitch and deviation. The final pitch converts it to
        // a note number with 440 Hz as 69. The baseline divides the deviation out but keeps the
        // vibrato. For example, 220 Hz with no vibrato and a deviation of 1 gives 69 + 12 ×
        // log2(0.5) = 57.
        const double frequency = std::exp ((double) f.vibrato * f.vibratoEnvelope) * f.basePitch * f.pitchDeviation;
        const double basePitch = 69.0 + 12.0 * std::log2 (frequency / f.pitchDeviation / 440.0);
        const double finalPitch = 69.0 + 12.0 * std::log2 (frequency / 440.0);
        const double x = coordinator->ticksToX (project->secondsToTicks (frames[i].time));
        const double yb = yOf (basePitch);

        // Only the baseline's y is tested, so a final-curve point may lie outside the component.
        // The negated form also rejects a NaN x or y, because every comparison with NaN is false.
        if (! (x >= 0.0 && x < W && yb >= 0.0 && yb < H)
            || lyricEditorArea.contains ((int) x, (int) yb))
        {
            broken = true;
            continue;
        }

        const float yp = (float) yOf (finalPitch);

        if (broken)
        {
            baseline.startNewSubPath ((float) x, (float) yb);
            final.startNewSubPath ((float) x, yp);
            broken = false;
        }
        else
        {
            baseline.lineTo ((float) x, (float) yb);
            final.lineTo ((float) x, yp);
        }
    }

    // Both curves are 2 px wide; the final curve is stroked second, so it lies on top.
    const PianoRollLook look (*this);
    g.setColour (look.colour (ExtendedColourScheme::overlayBaselinePitchCurve));
    g.strokePath (baseline, juce::PathStrokeType (2.0f));
    g.setColour (look.colour (ExtendedColourScheme::overlayFinalPitchCurve));
    g.strokePath (final, juce::PathStrokeType (2.0f));
}

void PianoRollOverlay::paintLyrics (juce::Graphics& g)
{
    const PianoRollLook look (*this);
    g.setFont (look.lyricFont());
    g.setColour (look.colour (ExtendedColourScheme::noteBarLyric));

    forEachVisibleNote (*track, *this, getWidth(), [&] (const Note& note)
    {
        const auto r = coordinator->getNoteBounds (note);
        // The handle is 30% of the bar's width, clamped to 3 to 10 px, and the text stops before
        // it. A 20 px bar gives a 6 px handle and 8 px of text. An 8 px bar gives a 3 px handle,
        // which leaves under 6 px, so nothing is drawn.
        int handle = truncateToPixels (r.getWidth() * 0.3);

        if (handle > 9)
            handle = 10;

        if (handle <= 3)
            handle = 3;

        if (r.getWidth() - handle < 6)
            return;

        const juce::Rectangle<int> text (r.getX() + 6, r.getY() + 2, r.getWidth() - handle - 6, r.getHeight() - 4);

        // The lyric is drawn on one line without horizontal squashing, and is skipped where it
        // would touch the lyric editor.
        if (text.getWidth() > 4 && ! text.intersects (lyricEditorArea))
            g.drawFittedText (lyricToDisplayText (note.lyric), text, juce::Justification::centredLeft, 1, 1.0f);
    });
}

void PianoRollOverlay::paintHints (juce::Graphics& g)
{
    const PianoRollLook look (*this);
    const juce::Colour hintColour = look.colour (ExtendedColourScheme::overlayHints);
    const juce::Colour curveColour = look.colour (ExtendedColourScheme::overlayFinalPitchCurve);
    const double kh = coordinator->keyHeight;

    g.setFont (look.hintFont());

    juce::RectangleList<float> tickMarks, offsetBars;

    // An unset offset, onset or coda counts as zero, which draws no mark for it.
    auto valueOr0 = [] (float v) { return isUnset (v) ? 0.0f : v; };
    // Blends from the hint colour towards the curve colour, with the proportion clamped to 0..1.
    auto markColour = [&] (double proportion)
    {
        return hintColour.interpolatedWith (curveColour, (float) juce::jlimit (0.0, 1.0, proportion));
    };
    // The syllable marks are gathered by colour and filled together.
    std::map<juce::uint32, juce::Path> marks;
    auto fillTriangle = [&marks] (juce::Colour c, float x1, float y1, float x2, float y2, float x3, float y3)
    {
        marks[c.getARGB()].addTriangle (x1, y1, x2, y2, x3, y3);
    };

    forEachVisibleNote (*track, *this, getWidth(), [&] (const Note& note)
    {
        // A note whose lyric is "-" gets no hints at all.
        if (note.lyric == "-")
            return;

        const auto& q = note.properties;
        const float offset = valueOr0 (q.tNoteOffset);
        const float onset = valueOr0 (q.tSylOnset);
        const float coda = valueOr0 (q.tSylCoda);
        const float nucleus = q.wSylNucleus;
        const float jitter = q.dF0Jitter;

        const double x0 = coordinator->ticksToX (note.onset);
        const double x1 = coordinator->ticksToX (note.onset + note.duration);
        // bottom is the bar's lower edge. top lies 2 px above the bar's top edge and is the base
        // line of the 6 px-high marks.
        const double bottom = (coordinator->topPitch - note.pitch) * kh + kh;
        const float top = (float) (bottom - kh - 2.0);
        const double left = x0 + 2.0;
        // Hint rows start 2 px below the bar, and each row that is drawn moves the next one down
        // by 14 px.
        double line = bottom + 2.0;

        auto textRow = [&] (const juce::String& text)
        {
            g.setColour (hintColour);
            hintTexts.drawText (g, text, { truncateToPixels (left), truncateToPixels (line), 100, 12 }, juce::Justification::centredLeft);
        };

        // The offset is in seconds and is added to the onset's time. A 1×10 tick marks the shifted
        // onset, and a bar spans from the onset to it. A negative offset puts the bar to the left
        // of the onset.
        if (offset != 0.0f && std::isfinite (offset))
        {
            const double shifted = project->ticksToSeconds (note.onset) + offset;
            const double xo = coordinator->ticksToX (project->secondsToTicks (shifted));
            tickMarks.addWithoutMerging ({ (float) truncateToPixels (std::round (xo)), (float) line, 1.0f, 10.0f });
            offsetBars.addWithoutMerging ({ (float) juce::jmin (xo, x0), (float) line, (float) std::abs (xo - x0), 10.0f });
            line += 14.0;
        }

        if (note.comment.isNotEmpty())
        {
            textRow ("(" + note.comment + ")");
            line += 14.0;
        }

        if (q.sublib.isNotEmpty())
        {
            textRow (q.sublib);
            line += 14.0;
        }

        // Jitter is shown as a whole percent, so 0.25 shows as "JIT 25%". It is the last row, so
        // the line does not advance.
        if (! isUnset (jitter))
            textRow ("JIT " + juce::String (juce::roundToInt (jitter * 100.0f)) + "%");

        const float l = (float) left;

        // The onset mark sits at the note's left end and points up when positive and down when
        // negative. Its colour reaches the full curve colour at a magnitude of 1.5, so 0.75 is
        // halfway.
        if (onset > 0.0f)
            fillTriangle (markColour (std::abs (onset) / 1.5), l, top, l + 8.0f, top, l + 4.0f, top - 6.0f);
        else if (onset < 0.0f)
            fillTriangle (markColour (std::abs (onset) / 1.5), l, top - 6.0f, l + 8.0f, top - 6.0f, l + 4.0f, top);

        if (! isUnset (nucleus) && nucleus != 0.0f)
        {
            // The nucleus mark moves right past the onset mark when one is drawn. It points right
            // when positive and left when negative, and its magnitude is used without scaling.
            const float a = (float) ((onset != 0.0f ? truncateToPixels (left + 8.0) : truncateToPixels (left)) + 2);

            if (nucleus > 0.0f)
                fillTriangle (markColour (std::abs (nucleus)), a, top - 6.0f, a + 8.0f, top - 3.0f, a, top);
            else
                fillTriangle (markColour (std::abs (nucleus)), a + 8.0f, top - 6.0f, a + 8.0f, top, a, top - 3.0f);
        }

        // The coda mark ends 1 px before the note's end.
        const float c = (float) (x1 - 9.0);

        if (coda > 0.0f)
            fillTriangle (markColour (std::abs (coda) / 1.5), c, top, c + 8.0f, top, c + 4.0f, top - 6.0f);
        else if (coda < 0.0f)
            fillTriangle (markColour (std::abs (coda) / 1.5), c, top - 6.0f, c + 8.0f, top - 6.0f, c + 4.0f, top);
    });

    // Each distinct colour is filled once, with all of its triangles in one path.
    for (const auto& [argb, path] : marks)
    {
        g.setColour (juce::Colour (argb));
        g.fillPath (path);
    }

    // Tick marks and offset bars are only ever added together, so one emptiness test covers both.
    // The bars are filled after the ticks and cover them.
    if (! offsetBars.isEmpty())
    {
        g.setColour (hintColour);
        g.fillRectList (tickMarks);
        g.setColour (look.colour (ExtendedColourScheme::overlayOffsetBars));
        g.fillRectList (offsetBars);
    }
}

juce::Rectangle<int> PianoRollOverlay::getNoteDrawingArea (const Note& note, const Coordinator& c, const Project* project)
{
    // What paintLyrics and paintHints draw for the note: the lyric inside the
    // bar, the marks up to 8 pixels above the bar's top, up to four hint rows
    // of 14 pixels from 2 pixels below its bottom, 100 pixels wide from 2
    // pixels right of its onset, and the offset bar between the onset and
    // the shifted onset; a pixel more all round for smoothed edges.
    const auto bar = c.getNoteBounds (note).toDouble();
    const double x0 = c.ticksToX (note.onset);
    const double bottom = (c.topPitch - note.pitch) * c.keyHeight + c.keyHeight;
    // Two pixels of gap and six of mark height above the bar's top edge.
    const double top = bottom - c.keyHeight - 2.0 - 6.0;
    // The right edge always reaches the end of the 100 px text rows, even for short notes.
    double left = x0, right = juce::jmax (c.ticksToX (note.onset + note.duration), x0 + 2.0 + 100.0);

    const float offset = note.properties.tNoteOffset;

    // Unset is tested here because, unlike paintHints, the value is not first mapped to zero.
    if (project != nullptr && ! isUnset (offset) && offset != 0.0f && std::isfinite (offset))
    {
        const double shifted = project->ticksToSeconds (note.onset) + offset;
        const double xo = c.ticksToX (project->secondsToTicks (shifted));
        left = juce::jmin (left, xo);
        right = juce::jmax (right, xo + 1.0);
    }

    // Far off the screen is as good as anywhere there and keeps to ints.
    constexpr double far = 1.0e7;
    left = juce::jlimit (-far, far, left);
    // Clamping right to at least left keeps the width from going negative.
    right = juce::jlimit (left, far, right);

    const juce::Rectangle<double> hints (left, top, right - left, bottom + 2.0 + 4 * 14.0 - top);
    return bar.getUnion (hints).getSmallestIntegerContainer().expanded (2);
}
