/*
 * Turns a mouse stroke over the note area into a pitch curve for the current track. pointAt and
 * positionOf convert between component pixels and ticks/semitones using the coordinator's scroll
 * and zoom, each undoing the other up to truncation. mouseDown starts a stroke (the left button
 * draws, any other erases), mouseDrag adds points to a set ordered by ticks, and mouseUp turns
 * them into cents against the expression frames, hands them to the listener and clears the stroke.
 */
#include "pianoroll/PitchCanvas.h"
#include "model/ExpressionBuffer.h"
#include "model/Project.h"
#include "panels/PianoRollLook.h"
#include "pixels/Pixels.h"

#include <cmath>
#include <utility>

PitchCanvas::PitchCanvas (Coordinator* c) : CoordinatorBase (c)
{
    setOpaque (false);
}

StrokePoint PitchCanvas::pointAt (juce::Point<float> position) const noexcept
{
    const double kh = coordinator->keyHeight;
    StrokePoint p;
    p.ticks = quartersToTicks ((double) position.x / coordinator->pixelsPerQuarter + coordinator->leftQuarter);
    // The half-key offset puts a row's middle on a whole pitch: with keyHeight 10, topPitch 100
    // and getY() 0, y 5 gives pitch 100.
    p.pitch = (float) (coordinator->topPitch - ((double) position.y + getY() - truncateToPixels (kh * 0.5)) / kh);
    return p;
}

juce::Point<float> PitchCanvas::positionOf (StrokePoint p) const noexcept
{
    const double kh = coordinator->keyHeight;
    const double x = ((double) p.ticks / (double) ticksPerQuarterNote - coordinator->leftQuarter) * coordinator->pixelsPerQuarter;
    // Same numbers backwards: pitch 100 gives 0 - truncate(-5) = 5.
    const double y = (coordinator->topPitch - p.pitch) * kh - truncateToPixels (getY() - kh * 0.5);
    return { (float) x, (float) y };
}

void PitchCanvas::mouseDown (const juce::MouseEvent& e)
{
    const StrokePoint p = pointAt (e.position);
    // Any press without the left button starts an erase stroke.
    eraseStroke = ! e.mods.isLeftButtonDown();

    // Points compare by ticks only, so find matches any point at this tick; it is erased first
    // because insert would keep the old pitch.
    auto it = points.find (p);

    if (it != points.end())
        points.erase (it);

    points.insert (p);
    lastPoint = p;
    repaint();
}

void PitchCanvas::mouseDrag (const juce::MouseEvent& e)
{
    const StrokePoint p = pointAt (e.position);
    const StrokePoint previous = lastPoint;
    lastPoint = p;

    if (! eraseStroke)
    {
        // The stroke stays a function of time: the points between the two
        // mouse positions lie on the straight line between them.
        auto existing = points.find (p);

        if (existing != points.end())
            points.erase (existing);

        points.insert (p);

        if (p.ticks != previous.ticks)
        {
            // The range runs from the lower-tick end up to, not including, the higher one; set
            // elements are const, so they are rebuilt and reinserted.
            auto from = points.lower_bound (p.ticks < previous.ticks ? p : previous);
            auto to = points.lower_bound (p.ticks < previous.ticks ? previous : p);
            std::vector<StrokePoint> replaced;

            for (auto it = from; it != to; ++it)
            {
                StrokePoint q = *it;
                // With previous at 100 ticks, pitch 60 and p at 200 ticks, pitch 62, a point at
                // 150 gets 50 / 100 * 2 + 60 = 61.
                q.pitch = (float) (q.ticks - previous.ticks) / (float) (p.ticks - previous.ticks) * (p.pitch - previous.pitch) + previous.pitch;
                replaced.push_back (q);
            }

            points.erase (from, to);
            points.insert (replaced.begin(), replaced.end());
        }
    }

    repaint();
}

void PitchCanvas::mouseUp (const juce::MouseEvent&)
{
    if (points.empty())
        return;

    // Without a project, buffer or listener the stroke is dropped but still cleared below.
    if (project != nullptr && expressionBuffer != nullptr && listener != nullptr)
    {
        std::vector<StrokePoint> result;

        if (eraseStroke)
        {
            // An erase stroke holds only the press point, so the span runs from it to the last
            // mouse position, with zero deviation at both ends.
            const juce::int64 a = points.begin()->ticks, b = lastPoint.ticks;
            result.push_back ({ juce::jmin (a, b), 0.0f });
            result.push_back ({ juce::jmax (a, b), 0.0f });
        }
        else
        {
            std::vector<double> times;
            times.reserve (points.size());

            for (const auto& p : points)
                times.push_back (project->ticksToSeconds (p.ticks));

            const auto frames = expressionBuffer->tryGetFrames (times);

            // A curve is built only when a frame comes back for every point; otherwise nothing is
            // sent.
            if (frames.size() == points.size())
            {
                size_t i = 0;

                for (const auto& p : points)
                {
                    const auto& frame = frames[i++].frame;
                    // f is taken as hertz: the base pitch scaled by exp of vibrato times its
                    // envelope.
                    const double f = (double) frame.basePitch * std::exp ((double) frame.vibrato * frame.vibratoEnvelope);

                    if (f > 0.0)
                        result.push_back ({ p.ticks, (float) (((double) p.pitch - (69.0 + 12.0 * std::log2 (f / 440.0))) * 100.0) });
                }
            }
        }

        if (! result.empty())
            listener->pitchCurveDrawn (std::move (result));
    }

    points.clear();
    repaint();
}

void PitchCanvas::paint (juce::Graphics& g)
{
    PianoRollLook look (*this);
    g.setColour (PianoRollLook::lightened (look.colour (ExtendedColourScheme::parameterPanelBackground), 1.0f - 0.71428573f));
    g.fillRect (g.getClipBounds());

    if (points.empty())
        return;

    if (eraseStroke)
    {
        const int xa = (int) positionOf (*points.begin()).x;
        const int xb = (int) positionOf (lastPoint).x;
        g.setColour (juce::Colour (0xff808080).withAlpha (0.2f));
        // An erase stroke shows as a grey band across its time span, the full height.
        g.fillRect (juce::jmin (xa, xb), 0, std::abs (xb - xa), getHeight());
        return;
    }

    juce::Path path;
    bool first = true;

    for (const auto& p : points)
    {
        const auto pos = positionOf (p);

        // Only the first point starts the subpath; exchange returns true once.
        if (std::exchange (first, false))
            path.startNewSubPath (pos);
        else
            path.lineTo (pos);
    }

    g.setColour (look.colour (ExtendedColourScheme::parameterPanelActiveCurve));
    g.strokePath (path, juce::PathStrokeType (2.0f));
}
