// What the expression thread computes for a range of frames: the curve
// values sampled at each frame, and the base pitch and vibrato from a cleaned
// private copy of the notes around the range.

#include "ExpressionBuffer.h"

#include <cmath>
#include <limits>

namespace
{
    // How many frames pass between two checks of the thread's exit request.
    constexpr int exitCheckInterval = 64;
    // The frames set up and sampled at a time while a range is computed.
    constexpr int framesPerBlock = 4096;

    // A curve sample; a missing sample counts as 0.
    float sampleAt (const ParameterSet::Curve& curve, juce::int64 index) noexcept
    {
        if (index < std::numeric_limits<int>::min() || index > std::numeric_limits<int>::max())
            return 0.0f;

        const auto it = curve.find ((int) index);
        return it != curve.end() ? it->second : 0.0f;
    }

    // A voice's offset, 0 when unset.
    float offsetOf (const DBDefaults* defaults, float DBDefaults::* field) noexcept
    {
        if (defaults == nullptr || isUnset (defaults->*field))
            return 0.0f;

        return defaults->*field;
    }

    // A float property, or its built-in value when unset.
    // The largest vibrato depth: the pitch stays above 1 % of the note's.
    constexpr double maxVibratoDepth = 0.99;

    double valueOr (float property, double builtIn) noexcept
    {
        return isUnset (property) ? builtIn : (double) property;
    }
}

int ExpressionBuffer::toIndex (double x) noexcept
{
    if (! (x == x))
        return 0;

    return (int) juce::jlimit ((double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max(), x);
}

size_t ExpressionBuffer::lengthOf (double count) noexcept
{
    if (! (count >= 1.0))
        return 0;

    return (size_t) juce::jmin (count, (double) maxFrames);
}

//==============================================================================
void ExpressionBuffer::computeParameterFrames (ExpressionFrame* out, const Track& track, double fl,
                                               int first, int end, const DBDefaults* defaults)
{
    const Project* project = track.getProject();

    if (project == nullptr)
        return;

    const juce::int64 interval = track.parameters.getInterval();
    const auto& pitchCurve = track.getParameterCurve (ParameterKind::pitchDelta);
    const auto& envelopeCurve = track.getParameterCurve (ParameterKind::vibratoEnv);
    const auto& loudnessCurve = track.getParameterCurve (ParameterKind::loudness);
    const auto& tensionCurve = track.getParameterCurve (ParameterKind::tension);
    const auto& breathinessCurve = track.getParameterCurve (ParameterKind::breathiness);
    const auto& voicingCurve = track.getParameterCurve (ParameterKind::voicing);
    const auto& genderCurve = track.getParameterCurve (ParameterKind::gender);

    const float tensionOffset = offsetOf (defaults, &DBDefaults::tension);
    const float breathinessOffset = offsetOf (defaults, &DBDefaults::breathiness);
    const float genderOffset = offsetOf (defaults, &DBDefaults::gender);

    for (int i = first; i < end; ++i)
    {
        if ((i - first) % exitCheckInterval == 0 && juce::Thread::currentThreadShouldExit())
            return;

        ExpressionFrame& frame = out[i - first];
        const juce::int64 t = project->secondsToTicks ((double) i * fl);

        // The pitch deviation and the vibrato envelope are interpolated
        // between samples (in single precision); the other curves hold each
        // sample for one interval.
        const float x = (float) t / (float) interval;
        const int i0 = toIndex ((double) x);
        const float r = x - (float) i0;
        const juce::int64 k = t / interval;

        const float c0 = sampleAt (pitchCurve, i0), c1 = sampleAt (pitchCurve, (juce::int64) i0 + 1);
        const float c = c0 + (c1 - c0) * r;
        frame.pitchDeviation = (float) std::pow (2.0, (double) (c / 1200.0f));

        const float e0 = sampleAt (envelopeCurve, i0), e1 = sampleAt (envelopeCurve, (juce::int64) i0 + 1);
        frame.vibratoEnvelope = e0 + (e1 - e0) * r + 1.0f;

        frame.loudness = sampleAt (loudnessCurve, k);
        frame.tension = sampleAt (tensionCurve, k) + tensionOffset;
        frame.breathiness = sampleAt (breathinessCurve, k) + breathinessOffset;
        frame.voicing = sampleAt (voicingCurve, k);
        frame.gender = sampleAt (genderCurve, k) + genderOffset;
    }
}

//==============================================================================
std::vector<double> ExpressionBuffer::computeVibrato (const Track& noteTrack, double fl, double shift)
{
    const Project* project = noteTrack.getProject();
    const auto& notes = noteTrack.notes;

    if (project == nullptr || notes.size() == 0 || ! (fl > 0.0))
        return {};

    const Note* last = notes.getLast();
    std::vector<double> curve (lengthOf (project->ticksToSeconds (last->onset + last->duration) / fl + 1.0), 0.0);
    const int length = (int) curve.size();

    for (int n = 0; n < notes.size(); ++n)
    {
        if (juce::Thread::currentThreadShouldExit())
            break;

        const Note* note = notes[n];

        if (note->pitch == -1)
            continue;

        const double t0 = project->ticksToSeconds (note->onset);
        const double t1 = project->ticksToSeconds (note->onset + note->duration);
        const NoteProperties& p = note->properties;

        const double startDelay = valueOr (p.tF0VbrStart, 0.25);
        const double fadeIn = valueOr (p.tF0VbrLeft, 0.15);
        const double fadeOut = valueOr (p.tF0VbrRight, 0.15);
        // The vibrato scales the pitch by 1 + depth x wave: a depth of 1 or
        // more would reach a pitch of 0 (or below, NaN in the log).
        const double depth = juce::jlimit (-maxVibratoDepth, maxVibratoDepth, valueOr (p.dF0Vbr, 0.025));
        const double phase = isUnset (p.pF0Vbr) ? 0.0 : (double) p.pF0Vbr * 3.1415926;
        const double rate = valueOr (p.fF0Vbr, 5.5);

        const double delay = juce::jmax (startDelay, 0.0);

        if (! (t1 - t0 > delay))
            continue;

        const double vibratoStart = t0 + delay;
        const double fadeInTime = juce::jmax (fadeIn, 0.01);
        const double fadeOutTime = juce::jmax (fadeOut, 0.01);

        const int j0 = juce::jmax (0, toIndex (vibratoStart / fl));
        const int j1 = juce::jmin (length, toIndex (t1 / fl));

        // A later note over the same frames overwrites the earlier value.
        for (int j = j0; j < j1; ++j)
        {
            const double tau = (double) j * fl + shift - vibratoStart;
            const double wave = std::sin (2.0 * 3.14159 * rate * tau + phase);
            const double envelope = juce::jmin (1.0, juce::jmin ((t1 - vibratoStart - tau) / fadeOutTime, tau / fadeInTime));
            curve[(size_t) j] = std::log (1.0 + depth * envelope * wave);
        }
    }

    return curve;
}

//==============================================================================
void ExpressionBuffer::computeFrames (int first, int end)
{
    Project* project = track->getProject();

    if (project == nullptr)
        return;

    std::unique_ptr<DBDefaults> defaults;

    {
        const juce::ScopedLock sl (defaultsLock);

        if (voiceDefaults != nullptr)
            defaults.reset (new DBDefaults (*voiceDefaults));
    }

    const int low = pitchLow.load(), high = pitchHigh.load();

    int n = 0, lo = 0, hi = 0, gridFrame = 0;
    double gridOffset = 0.0;
    std::vector<ExpressionFrame> computed;
    std::unique_ptr<Project> noteProject;

    {
        const Track::ScopedReadAll readAll (*track);

        n = juce::jlimit (0, maxFrames, toIndex (project->ticksToSeconds (project->getEndTicks()) / frameLength));
        lo = juce::jmax (0, first);
        hi = juce::jmax (lo, juce::jmin (n, end));

        if (lo < hi)
        {
            // Block by block, so that a stop is seen between blocks even
            // while a long range is still being set up.
            computed.reserve ((size_t) (hi - lo));

            for (juce::int64 block = lo; block < hi && ! threadShouldExit(); block += framesPerBlock)
            {
                const int blockStart = (int) block;
                const int blockEnd = (int) juce::jmin ((juce::int64) hi, block + framesPerBlock);
                computed.resize ((size_t) (blockEnd - lo));
                computeParameterFrames (computed.data() + (blockStart - lo), *track, frameLength, blockStart, blockEnd, defaults.get());
            }

            if (threadShouldExit())
                return;

            // The notes that sound within half a second of the range.
            const double s0 = lo * frameLength;
            const double s1 = juce::jmax (s0, hi * frameLength);
            const TimeRange span (project->secondsToTicks (s0 - 0.5), project->secondsToTicks (s1 + 0.5));

            const int numNotes = track->notes.size();
            const int a = track->findNoteIndexAt (span.begin);
            const int u = track->findLastNoteIndexAt (span.end);
            const int f = juce::jmax (0, a);
            const int g = juce::jmax (f, juce::jmin (numNotes, juce::jmax (a, u + 1)));

            // The private project starts at the first note's overlap group;
            // its second 0 is this project's second s, which lies gridOffset
            // after frame gridFrame.
            const TimeRange group = track->notes.getOverlapRange (f);
            const double s = project->ticksToSeconds (group.begin);
            gridFrame = toIndex (s / frameLength);
            gridOffset = s - gridFrame * frameLength;

            noteProject = track->extractNotesAsProject (f, g);
        }
    }

    if (noteProject == nullptr)
    {
        // Nothing of the range exists: only the array follows the length.
        storeFrames (n, lo, computed);
        return;
    }

    // From here on only the private copy is used.
    Track* noteTrack = noteProject->getTrack (0);

    if (noteTrack != nullptr)
    {
        noteTrack->notes.removeConflictingNotes();

        if (high - low > 0)
            noteTrack->removeNotesOutsidePitchRange (low, high);

        if (defaults != nullptr)
        {
            const NoteProperties voice = NoteProperties::fromDBDefaults (*defaults, false);
            const juce::ScopedWriteLock w (noteTrack->getNotesLock());

            for (int i = 0; i < noteTrack->notes.size(); ++i)
                noteTrack->notes[i]->properties.fillUnset (voice);
        }

        noteTrack->fillGapsWithRests();

        const std::vector<double> pitch = computeBasePitch (*noteTrack, frameLength, -gridOffset);

        if (threadShouldExit())
            return;

        const std::vector<double> vibrato = computeVibrato (*noteTrack, frameLength, -gridOffset);

        for (int i = lo; i < hi; ++i)
        {
            const juce::int64 j = (juce::int64) i - gridFrame;
            ExpressionFrame& frame = computed[(size_t) (i - lo)];
            frame.basePitch = j >= 0 && j < (juce::int64) pitch.size() ? (float) pitch[(size_t) j] : 0.0f;
            frame.vibrato = j >= 0 && j < (juce::int64) vibrato.size() ? (float) vibrato[(size_t) j] : 0.0f;
        }
    }

    if (! threadShouldExit())
        storeFrames (n, lo, computed);
}
