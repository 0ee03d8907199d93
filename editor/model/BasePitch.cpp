// The base pitch curve of a note track: the notes are cut into transition,
// sustain and rest segments, each segment becomes a few knots, and the
// knots are the control points of a quadratic B-spline sampled on the frame
// grid.

#include "ExpressionBuffer.h"

#include <cmath>
#include <limits>

namespace
{
    // The transition constants are single-precision values widened to double.
    const double minTransition = (double) 0.01f;
    // The depth scale rises linearly from 0 at minTransition to 1 at scaledBelow, which lies
    // scaleSpan above it.
    const double scaleSpan = (double) 0.02f;
    const double scaledBelow = (double) 0.03f;
    constexpr double defaultTransition = 0.07;
    constexpr double restSideDepthScale = 0.333;
    // Seconds of rest appended after the last segment.
    constexpr double tailLength = 0.1;

    // A transition length and its depth scale from an optional property.
    void transitionLength (float property, double& length, double& scale) noexcept
    {
        if (isUnset (property))
        {
            length = defaultTransition;
            scale = 1.0;
            return;
        }

        // Example: 0.02 s gives scale (0.02 - 0.01) / 0.02 = 0.5; 0.005 s is raised to 0.01 s with
        // scale 0, so a very short transition has no depth.
        length = juce::jmax ((double) property, minTransition);
        scale = length < scaledBelow ? (length - minTransition) / scaleSpan : 1.0;
    }
}

// MIDI note number to hertz in equal temperament: 69 gives 440 Hz, 81 gives 880 Hz.
double ExpressionBuffer::pitchToFrequency (int pitch) noexcept
{
    return 440.0 * std::pow (2.0, (double) (pitch - 69) / 12.0);
}

std::vector<PitchSegment> ExpressionBuffer::computeNoteTransitions (const Track& noteTrack)
{
    std::vector<PitchSegment> segments;
    const Project* project = noteTrack.getProject();
    const auto& notes = noteTrack.notes;
    // Without a project no notes are read, and the result is only the closing tail rest.
    const int n = project != nullptr ? notes.size() : 0;

    struct NoteTimes
    {
        double on, off;
        bool rest;
        NoteProperties properties;
        int pitch;
    };

    std::vector<NoteTimes> times;
    times.reserve ((size_t) n);

    for (int i = 0; i < n; ++i)
    {
        // The lock is taken per note, so the list may change between reads; a null entry ends the
        // loop, keeping the notes read so far.
        const juce::ScopedLock sl (notes.getArrayLock());
        const Note* note = notes[i];

        if (note == nullptr)
            break;

        // Pitch -1 marks a rest.
        times.push_back ({ project->ticksToSeconds (note->onset),
                           project->ticksToSeconds (note->onset + note->duration),
                           note->pitch == -1, note->properties, note->pitch });
    }

    const size_t count = times.size();

    // Boundaries: where each note's left transition begins, then the last end.
    std::vector<double> b (count + 1);

    for (size_t i = 0; i < count; ++i)
    {
        const auto& t = times[i];

        // A sung note after a sung note starts at onset plus tF0Offset, kept between the previous
        // onset and the next onset. Example: previous on 1.0, this on 2.0, offset -0.05 gives
        // 1.95; offset -1.5 gives 1.0.
        if (t.rest || i == 0 || times[i - 1].rest || isUnset (t.properties.tF0Offset))
        {
            b[i] = t.on;
        }
        else
        {
            const double next = i + 1 < count ? times[i + 1].on : std::numeric_limits<double>::infinity();
            b[i] = juce::jmin (next, juce::jmax (times[i - 1].on, t.on + (double) t.properties.tF0Offset));
        }
    }

    if (count > 0)
    {
        b[count] = times[count - 1].off;
        // The first boundary is kept at or after zero and each inner one at or after its
        // predecessor, so an offset that overtakes an earlier boundary collapses that earlier note
        // to zero length.
        b[0] = juce::jmax (b[0], 0.0);

        // The closing end is not raised: a last note whose offset pushed its
        // boundary past its end keeps a negative duration.
        for (size_t i = 1; i < count; ++i)
            b[i] = juce::jmax (b[i], b[i - 1]);
    }

    for (size_t i = 0; i < count; ++i)
    {
        const auto& t = times[i];
        // A note's segments run from its boundary to the next one, so it also covers any gap
        // before the next note's transition.
        const double d = b[i + 1] - b[i];

        if (t.rest)
        {
            segments.push_back ({ PitchSegment::rest, 0.0, d, 0.0 });
            continue;
        }

        const double f = pitchToFrequency (t.pitch);
        const bool prevRest = i == 0 || times[i - 1].rest;
        const bool nextRest = i + 1 == count || times[i + 1].rest;

        double left, leftScale, right, rightScale;
        transitionLength (t.properties.tF0Left, left, leftScale);
        transitionLength (t.properties.tF0Right, right, rightScale);

        const float dl = t.properties.dF0Left, dr = t.properties.dF0Right;
        double leftDepth = isUnset (dl) ? 0.0 : (double) dl;
        double rightDepth = isUnset (dr) ? 0.0 : (double) dr;

        // Example: dF0Left 0.3 after a rest with a 0.02 s transition gives 0.3 x 0.333 x 0.5 =
        // 0.04995.
        if (prevRest)
            leftDepth *= restSideDepthScale;

        if (nextRest)
            rightDepth *= restSideDepthScale;

        leftDepth *= leftScale;
        rightDepth *= rightScale;

        // Attack after a rest or at the start, else arrival; release before a rest or at the end,
        // else transition.
        const int leftType = prevRest ? PitchSegment::attack : PitchSegment::arrival;
        const int rightType = nextRest ? PitchSegment::release : PitchSegment::transition;

        // Example: d 0.5 with 0.07 s transitions gives 0.07, 0.36, 0.07. For d 0.1 the else branch
        // splits in proportion to the lengths, 0.05 and 0.05; the sum is at least 0.02, so no
        // division by zero.
        if (d - left - right > 0.0)
        {
            segments.push_back ({ leftType, f, left, leftDepth });
            segments.push_back ({ PitchSegment::sustain, f, d - left - right, 0.0 });
            segments.push_back ({ rightType, f, right, rightDepth });
        }
        else
        {
            // No room for a sustain: the two transitions share the note.
            const double shared = left * d / (right + left);
            segments.push_back ({ leftType, f, shared, leftDepth });
            segments.push_back ({ rightType, f, d - shared, rightDepth });
        }
    }

    // The tail gives the last sung segment a following segment, and its knots lie past the end.
    segments.push_back ({ PitchSegment::rest, 0.0, tailLength, 0.0 });

    double start = 0.0;

    // Segments are placed back to back from time 0; start and end come only from the accumulated
    // durations.
    for (auto& s : segments)
    {
        s.start = start;
        s.end = start + s.duration;
        start = s.end;
    }

    return segments;
}

std::vector<PitchKnot> ExpressionBuffer::buildPitchKnots (const std::vector<PitchSegment>& segments)
{
    std::vector<PitchKnot> knots;
    // Five is the most knots one segment adds (a rest, or an attack or sustain before a rest).
    knots.reserve (segments.size() * 5);

    // Knots 1 ms and 1.5 ms inside a segment's edges pin the curve to a value.
    auto holdFrom = [&knots] (double a, double c) { knots.push_back ({ a + 0.001, c }); knots.push_back ({ a + 0.0015, c }); };
    auto holdTo = [&knots] (double b, double c) { knots.push_back ({ b - 0.0015, c }); knots.push_back ({ b - 0.001, c }); };

    for (size_t i = 0; i < segments.size(); ++i)
    {
        const PitchSegment& s = segments[i];
        const PitchSegment* next = i + 1 < segments.size() ? &segments[i + 1] : nullptr;
        const double a = s.start, b = s.end, c = s.frequency, g = s.depth;
        // Pitch segments before a rest or the end hold their value to their own end.
        const bool nextIsRestOrNone = next == nullptr || next->type == PitchSegment::rest;

        switch (s.type)
        {
            case PitchSegment::rest:
                knots.push_back ({ a, c });
                holdFrom (a, c);
                holdTo (b, c);
                break;

            case PitchSegment::attack:
                // The depth drops the start below the note by that fraction: 440 Hz with depth 0.1
                // starts at 396 Hz, reaching 440 Hz 1 ms later.
                knots.push_back ({ a, c - g * c });
                knots.push_back ({ a + 0.001, c });

                if (nextIsRestOrNone)
                {
                    knots.push_back ({ a + 0.0015, c });
                    holdTo (b, c);
                }
                else if (next->type == PitchSegment::sustain || next->type == PitchSegment::transition
                         || next->type == PitchSegment::release)
                {
                    // The following segment belongs to the same note, so this knot carries its
                    // frequency.
                    knots.push_back ({ a + 0.0015, next->frequency });
                }

                break;

            case PitchSegment::sustain:
                // Before another pitch segment the sustain adds one knot and the next segment
                // shapes its end.
                knots.push_back ({ a, c });

                if (nextIsRestOrNone)
                {
                    holdFrom (a, c);
                    holdTo (b, c);
                }

                break;

            case PitchSegment::transition:
            {
                // Away from the next note by depth x the step, then past it by
                // the next note's left depth a quarter of the way in.
                const double nextC = next != nullptr ? next->frequency : c;
                const double nextG = next != nullptr ? next->depth : 0.0;
                const double step = nextC - c;
                // Example: 440 Hz to 880 Hz with g 0.1 and next depth 0.05 puts knots at 396 Hz
                // and, a quarter in, 902 Hz.
                knots.push_back ({ a, c - g * step });
                knots.push_back ({ a + 0.25 * s.duration, nextC + nextG * step });
                break;
            }

            case PitchSegment::arrival:
                knots.push_back ({ a, c });
                // The next segment is the same note's sustain or right transition, so both knots
                // carry this note's frequency.
                knots.push_back ({ a + 0.75 * s.duration, next != nullptr ? next->frequency : c });
                break;

            case PitchSegment::release:
                // Starts below the note like an attack and is held at the note up to its end.
                knots.push_back ({ a, c - g * c });
                holdTo (b, c);
                break;

            default:
                break;
        }
    }

    return knots;
}

std::vector<double> ExpressionBuffer::evaluatePitchSpline (const std::vector<PitchKnot>& knots, double fl,
                                                           double shift)
{
    // Written as a negation so that a NaN frame length also gives an empty curve.
    if (knots.empty() || ! (fl > 0.0))
        return {};

    // One element per frame of fl seconds, up to the last knot's time.
    std::vector<double> curve (lengthOf (knots.back().time / fl + 1.0), 0.0);
    const int length = (int) curve.size();

    // Adds value(x) to the elements [floor(from / fl), floor(to / fl)), where
    // x is each element's time.
    auto addPiece = [&] (double from, double to, auto&& value)
    {
        // Element indices come from the interval's times alone; shift only moves the time at which
        // each element is evaluated.
        const int j0 = juce::jmax (0, toIndex (std::floor (from / fl)));
        const int j1 = juce::jmin (length, toIndex (std::floor (to / fl)));

        for (int j = j0; j < j1; ++j)
            curve[(size_t) j] += value ((double) j * fl + shift);
    };

    // Knot intervals of 2 ms or less contribute nothing.
    constexpr double shortest = 0.002;

    // Knots i to i + 3 bound the quadratic basis weighted by knot i, so the last three knots carry
    // no basis of their own.
    for (size_t i = 0; i + 3 < knots.size(); ++i)
    {
        // Every 256 knots the loop checks for a thread exit request and then returns the partial
        // curve.
        if (i % 256 == 0 && juce::Thread::currentThreadShouldExit())
            break;

        const double e = knots[i].time, f = knots[i + 1].time, g = knots[i + 2].time, h = knots[i + 3].time;
        const double v = knots[i].value;

        // An interval of 2 ms or less, such as the 0.5 ms between paired hold knots, is skipped,
        // and its part of the basis is dropped.
        if (f - e > shortest)
            addPiece (e, f, [&] (double x) { return v * ((x - e) * (x - e)) / ((g - e) * (f - e)); });

        if (g - f > shortest)
            addPiece (f, g, [&] (double x)
            {
                return v * ((x - e) * (g - x) / ((g - e) * (g - f)) + (h - x) * (x - f) / ((h - f) * (g - f)));
            });

        if (h - g > shortest)
            addPiece (g, h, [&] (double x) { return v * ((h - x) * (h - x)) / ((h - f) * (h - g)); });
    }

    return curve;
}

// fl is the frame length in seconds; element j is the curve at j x fl + shift seconds.
std::vector<double> ExpressionBuffer::computeBasePitch (const Track& noteTrack, double fl, double shift)
{
    return evaluatePitchSpline (buildPitchKnots (computeNoteTransitions (noteTrack)), fl, shift);
}
