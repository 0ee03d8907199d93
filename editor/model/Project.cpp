/*
 * Implements the project model's time map, track list and colour helpers. Tempo markers stay
 * sorted by position and time signatures by measure, both under the time-map lock. Each tick,
 * second or measure conversion walks those sorted lists segment by segment, adding up each
 * finished stretch and then the partial one. Tracks are owned by the project, which sets their
 * project pointer; display orders are separate from list positions and are renumbered to dense
 * values. pickNewTrackColour uses the HSB helpers at the end of the file to place a new hue away
 * from the existing ones.
 */
#include "Project.h"

#include <algorithm>

namespace
{
    // Quarter notes per minute to ticks per second (divided first, then multiplied).
    double ticksPerSecond (double bpm) noexcept
    {
        // Example: 120 beats per minute gives 2.0 × 705600000 = 1411200000 ticks per second.
        return bpm / 60.0 * 705600000.0;
    }

    struct PositionOrder
    {
        static int compareElements (const TempoMarker* a, const TempoMarker* b) noexcept
        {
            // Three-way comparison for OwnedArray::addSorted; equal positions compare as 0.
            return a->position < b->position ? -1 : (b->position < a->position ? 1 : 0);
        }
    };

    struct MeasureOrder
    {
        static int compareElements (const TimeSignature* a, const TimeSignature* b) noexcept
        {
            return a->measure < b->measure ? -1 : (b->measure < a->measure ? 1 : 0);
        }
    };

    // Used when the marker list is empty, both in the conversions and as getTempoAt's result.
    const TempoMarker defaultTempo { 0, 120.0 };
}

//==============================================================================
Project::Project()
{
    resetToDefault();
}

Project::~Project()
{
    deleteAllTracks();
}

void Project::deleteAllTracks()
{
    // Taken out under the list lock, deleted outside it (last first).
    for (;;)
    {
        std::unique_ptr<Track> t;

        {
            const juce::ScopedLock sl (tracks.getLock());

            if (tracks.isEmpty())
                break;

            // The unique_ptr deletes the track at the end of this loop pass, after the lock block
            // has closed.
            t.reset (tracks.removeAndReturn (tracks.size() - 1));
        }
    }
}

void Project::resetToDefault()
{
    deleteAllTracks();

    {
        const juce::ScopedLock sl (getTimeMapLock());
        // clear (true) deletes the owned markers and signatures.
        tempoMarkers.clear (true);
        timeSignatures.clear (true);
    }

    // Both additions pass through validation and sorted insertion, so the default map starts at
    // tick 0 and measure 0.
    addTempoMarker (new TempoMarker (0, 120.0));
    addTimeSignature (new TimeSignature (0, 4, 4));
    // insertTrack hands a track with a negative display order on to addTrack.
    insertTrack (new Track(), -1);

    instrumental = Instrumental();
    mixer = ProjectMixer();
    filePath = juce::String();
}

void Project::setTimeMap (const juce::Array<TempoMarker>& markers, const juce::Array<TimeSignature>& signatures)
{
    // Unlike addTempoMarker and addTimeSignature, nothing here validates, sorts or merges equal
    // positions, so the given order becomes the order the conversions depend on.
    const juce::ScopedLock sl (getTimeMapLock());
    tempoMarkers.clear (true);
    timeSignatures.clear (true);

    for (const auto& m : markers)
        tempoMarkers.add (new TempoMarker (m));

    for (const auto& s : signatures)
        timeSignatures.add (new TimeSignature (s));
}

void Project::copyFrom (const Project& other)
{
    // Without this, deleteAllTracks would empty the source before its tracks were copied.
    if (&other == this)
        return;

    deleteAllTracks();
    // other's lists are copied under other's lock and installed under this one's; the two locks
    // are taken one after the other, not together.
    setTimeMap (other.getTempoMarkers(), other.getTimeSignatures());

    for (int i = 0; i < other.getNumTracks(); ++i)
        addTrack (new Track (*other.getTrack (i)), -1);

    instrumental = other.instrumental;
    mixer = other.mixer;
    filePath = other.filePath;
}

//==============================================================================
juce::Array<TempoMarker> Project::getTempoMarkers() const
{
    // Copies are taken under the lock so other threads never hold pointers into the list.
    const juce::ScopedLock sl (getTimeMapLock());
    juce::Array<TempoMarker> copy;

    for (auto* m : tempoMarkers)
        copy.add (*m);

    return copy;
}

int Project::getNumTimeSignatures() const
{
    const juce::ScopedLock sl (getTimeMapLock());
    return timeSignatures.size();
}

TimeSignature* Project::getTimeSignature (int index) const
{
    const juce::ScopedLock sl (getTimeMapLock());
    // OwnedArray's operator[] gives nullptr for an index out of range.
    return timeSignatures[index];
}

juce::Array<TimeSignature> Project::getTimeSignatures() const
{
    const juce::ScopedLock sl (getTimeMapLock());
    juce::Array<TimeSignature> copy;

    for (auto* s : timeSignatures)
        copy.add (*s);

    return copy;
}

double Project::ticksToSeconds (juce::int64 t) const
{
    const juce::ScopedLock sl (getTimeMapLock());
    const int n = tempoMarkers.size();

    // The default marker sits at 0, so this simply divides t by the default tempo's ticks per
    // second.
    if (n == 0)
        return (double) (t - defaultTempo.position) / ticksPerSecond (defaultTempo.beatPerMinute);

    double sum = 0.0;
    int i = 0;

    // Adds the full duration of each segment whose next marker starts at or before t. Example:
    // markers {0, 120 bpm} and {1411200000, 60 bpm}, t = 2822400000: the first segment adds 1 s,
    // and the remaining 1411200000 ticks at 705600000 ticks per second add 2 s, so 3 s in all.
    while (i < n - 1)
    {
        const TempoMarker& next = *tempoMarkers.getUnchecked (i + 1);

        if (t < next.position)
            break;

        const TempoMarker& m = *tempoMarkers.getUnchecked (i);
        sum = (double) (next.position - m.position) / ticksPerSecond (m.beatPerMinute) + sum;
        ++i;
    }

    // A t before the first marker leaves i at 0 and gives a negative time at the first marker's
    // tempo.
    const TempoMarker& m = *tempoMarkers.getUnchecked (i);
    return (double) (t - m.position) / ticksPerSecond (m.beatPerMinute) + sum;
}

juce::int64 Project::secondsToTicks (double s) const
{
    const juce::ScopedLock sl (getTimeMapLock());
    const int n = tempoMarkers.size();

    if (n == 0)
        return truncateToTicks ((double) defaultTempo.position + s * ticksPerSecond (defaultTempo.beatPerMinute));

    double acc = 0.0;
    int i = 0;

    while (i < n - 1)
    {
        const TempoMarker& m = *tempoMarkers.getUnchecked (i);
        const TempoMarker& next = *tempoMarkers.getUnchecked (i + 1);
        const double nextStart = (double) (next.position - m.position) / ticksPerSecond (m.beatPerMinute) + acc;

        // A marker starting exactly at s is passed, so s is then measured from that marker at its
        // tempo.
        if (nextStart > s)
            break;

        acc = nextStart;
        ++i;
    }

    const TempoMarker& m = *tempoMarkers.getUnchecked (i);
    return truncateToTicks ((double) m.position + (s - acc) * ticksPerSecond (m.beatPerMinute));
}

double Project::quartersToSeconds (double quarters) const
{
    return ticksToSeconds (quartersToTicks (quarters));
}

double Project::secondsToQuarters (double seconds) const
{
    return ticksToQuarters (secondsToTicks (seconds));
}

TempoMarker* Project::getTempoMarkerAt (juce::int64 t) const
{
    const juce::ScopedLock sl (getTimeMapLock());
    const int n = tempoMarkers.size();

    if (n == 0)
        return nullptr;

    // The last marker at or before t (the first one when all lie after it);
    // the markers are sorted by position.
    const auto* begin = tempoMarkers.begin();
    // upper_bound finds the first marker after t, and the one before it is in force. Example:
    // positions {0, 100, 200}, t = 100: after is index 2, giving index 1. jmax maps "all markers
    // after t" to index 0.
    const auto* after = std::upper_bound (begin, begin + n, t,
                                          [] (juce::int64 x, const TempoMarker* m) { return x < m->position; });
    return tempoMarkers.getUnchecked (juce::jmax (0, (int) (after - begin) - 1));
}

TempoMarker Project::getTempoAt (juce::int64 t) const
{
    const juce::ScopedLock sl (getTimeMapLock());
    // The lock is re-entrant, so getTempoMarkerAt can take it again; holding it here keeps the
    // marker alive until it is copied.
    auto* m = getTempoMarkerAt (t);
    return m != nullptr ? *m : defaultTempo;
}

int Project::addTempoMarker (TempoMarker* marker)
{
    if (marker == nullptr)
        return -1;

    if (! marker->isValid())
    {
        // Ownership was passed in, so a refused marker is deleted here.
        delete marker;
        return -1;
    }

    const juce::ScopedLock sl (getTimeMapLock());
    PositionOrder order;
    // addSorted places the new marker after any marker with the same position, so an equal one is
    // found at i - 1.
    const int i = tempoMarkers.addSorted (order, marker);

    // An index out of range yields nullptr, which covers the list's ends. Example: markers at 0
    // and 100, a new one at 100 goes to index 2; the old one at 1 is removed, and the new marker,
    // now at index 1, returns 1.
    if (auto* before = tempoMarkers[i - 1]; before != nullptr && before->position == marker->position)
    {
        tempoMarkers.remove (i - 1, true);
        return i - 1;
    }

    if (auto* after = tempoMarkers[i + 1]; after != nullptr && after->position == marker->position)
        tempoMarkers.remove (i + 1, true);

    return i;
}

void Project::removeTempoMarker (TempoMarker* marker)
{
    const juce::ScopedLock sl (getTimeMapLock());
    // The marker is deleted only if it is in the list.
    tempoMarkers.removeObject (marker, true);
}

bool Project::setTempo (TempoMarker* marker, double beatPerMinute)
{
    if (! TempoMarker::isValidTempo (beatPerMinute))
        return false;

    const juce::ScopedLock sl (getTimeMapLock());

    // Only pointers into this list are written through.
    if (! tempoMarkers.contains (marker))
        return false;

    marker->beatPerMinute = beatPerMinute;
    return true;
}

juce::int64 Project::measureToTicks (int m) const
{
    const juce::ScopedLock sl (getTimeMapLock());
    const int k = timeSignatures.size();
    juce::int64 acc = 0;

    // Adds each earlier signature's whole stretch, then the measures into the stretch that holds
    // m. Example: 4/4 at measure 0 and 3/4 at measure 2, m = 3: 2 measures of the 4/4 length, then
    // 1 of the 3/4 length. With no signatures the result is 0.
    for (int i = 0; i < k; ++i)
    {
        const TimeSignature& s = *timeSignatures.getUnchecked (i);

        if (i < k - 1 && m >= timeSignatures.getUnchecked (i + 1)->measure)
        {
            acc += (juce::int64) (timeSignatures.getUnchecked (i + 1)->measure - s.measure) * s.getMeasureLength();
            continue;
        }

        return acc + ((juce::int64) m - s.measure) * s.getMeasureLength();
    }

    return acc;
}

TimeSignature* Project::findMeasureAt (juce::int64 t, bool* onBarLine, int* measure) const
{
    const juce::ScopedLock sl (getTimeMapLock());
    const int k = timeSignatures.size();

    if (k == 0)
        return nullptr;

    constexpr auto maxTicks = std::numeric_limits<juce::int64>::max();
    juce::int64 acc = 0;   // tick of the current bar line
    juce::int64 j = 0;     // its measure number
    juce::int64 next = -1;
    int i = 0;

    // Walks the bar lines from measure 0; inside one signature's stretch the
    // bar lines are evenly spaced, so the walk jumps to the first bar line
    // at or after t (or to the next signature's bar) in one step.
    for (;;)
    {
        next = i < k - 1 ? (juce::int64) timeSignatures.getUnchecked (i + 1)->measure : -1;

        // A t at or before 0 stops at once: measure 0, on the bar line only when t is 0.
        if (acc >= t)
            break;

        const juce::int64 len = timeSignatures.getUnchecked (i)->getMeasureLength();

        // A next signature starting at measure j leaves this one no bars, so the walk goes on to
        // the next signature.
        if (next == -1 || next > j)
        {
            const juce::int64 distance = t - acc;          // > 0
            // Rounded-up division: the number of bars needed to reach or pass t. Example: len 100,
            // acc 0, t 250 gives 3, so acc becomes 300 at measure 3, not on a bar line.
            juce::int64 needed = distance / len + (distance % len != 0 ? 1 : 0);
            // Bars left before the next signature starts; for the last one there is no limit.
            const juce::int64 available = next == -1 ? maxTicks : next - j;
            const bool reaches = needed <= available;
            const juce::int64 steps = reaches ? needed : available;

            // Caps acc at the largest int64 rather than letting steps × len overflow.
            acc = steps > (maxTicks - acc) / len ? maxTicks : acc + steps * len;
            j += steps;

            if (reaches || acc >= t)
                break;
        }

        if (i == k - 1)
            break;

        ++i;
    }

    if (measure != nullptr)
        *measure = toIntHeld (j);

    if (onBarLine != nullptr)
        *onBarLine = (acc == t);

    // t lies exactly on the first bar of the next signature, which is then the one in force.
    // Example: a signature at measure 2, len 100, t = 200: needed 2 = available 2, acc 200, j 2,
    // so signature i + 1 is returned.
    if (acc == t && j == next)
        return timeSignatures.getUnchecked (i + 1);

    return timeSignatures.getUnchecked (i);
}

TimeSignature* Project::findTimeSignatureAtMeasure (int m) const
{
    const juce::ScopedLock sl (getTimeMapLock());

    // Only a signature starting exactly at m matches.
    for (auto* s : timeSignatures)
        if (s->measure == m)
            return s;

    return nullptr;
}

int Project::addTimeSignature (TimeSignature* signature)
{
    if (signature == nullptr)
        return -1;

    if (! signature->isValid())
    {
        delete signature;
        return -1;
    }

    const juce::ScopedLock sl (getTimeMapLock());
    MeasureOrder order;
    return timeSignatures.addSorted (order, signature);
}

void Project::removeTimeSignature (TimeSignature* signature)
{
    const juce::ScopedLock sl (getTimeMapLock());
    timeSignatures.removeObject (signature, true);
}

bool Project::setMeter (TimeSignature* signature, int beatPerMeasure, int beatGranularity)
{
    if (! TimeSignature::isValidMeter (beatPerMeasure, beatGranularity))
        return false;

    const juce::ScopedLock sl (getTimeMapLock());

    if (! timeSignatures.contains (signature))
        return false;

    signature->beatPerMeasure = beatPerMeasure;
    signature->beatGranularity = beatGranularity;
    return true;
}

void Project::mergeCloseTempoMarkers (double thresholdQuarters)
{
    const juce::ScopedLock sl (getTimeMapLock());

    if (tempoMarkers.size() < 3)
        return;

    const juce::int64 thr = quartersToTicks (thresholdQuarters);
    TempoMarker* q = tempoMarkers.getUnchecked (0);
    TempoMarker* p = tempoMarkers.getUnchecked (1);
    int i = 2;

    while (i < tempoMarkers.size())
    {
        TempoMarker* r = tempoMarkers.getUnchecked (i);

        // q is the marker kept before the pair, p the middle one and r the current one. When r
        // lies more than thr ticks after q, the window slides on.
        if (r->position - q->position > thr)
        {
            ++i;
            q = p;
        }
        else
        {
            // The constant cancels out of the ratio below, so only the proportions of the two
            // distances matter.
            const double t = (double) (p->position - q->position) / 705600000.0;
            const double u = (double) (r->position - p->position) / 705600000.0;
            // q gets the tempo that covers q to r in the same time as the two old tempos, so every
            // later marker keeps its time. Example: 1 quarter at 120 and 1 at 60 take 0.5 + 1 =
            // 1.5 s; 2 quarters in 1.5 s gives 80 bpm.
            q->beatPerMinute = (u + t) / (u / p->beatPerMinute * 60 + t / q->beatPerMinute * 60) * 60;
            // Removing p moves r to index i - 1, so i already points at the next marker.
            tempoMarkers.remove (i - 1, true);
        }

        p = r;
    }
}

//==============================================================================
int Project::addTrack (Track* track, int index)
{
    // The project pointer is set before the track becomes reachable through the list.
    track->project = this;
    int position;

    {
        const juce::ScopedLock sl (tracks.getLock());

        if (index < 0 || index >= tracks.size())
            tracks.add (track);
        else
            tracks.insert (index, track);

        position = tracks.indexOf (track);
    }

    // -1 marks a display order not yet assigned.
    if (track->getDisplayOrder() == -1)
    {
        int highest = -1;

        for (auto* t : tracks)
            highest = juce::jmax (highest, t->getDisplayOrder());

        // An order read from a file may already be the highest int.
        track->setDisplayOrder (highest < std::numeric_limits<int>::max() ? highest + 1 : highest);
        // Renumbering turns the orders into their ranks among all tracks.
        renumberDisplayOrders();
    }

    return position;
}

int Project::insertTrack (Track* track, int index)
{
    const int d = track->getDisplayOrder();

    if (d < 0)
        return addTrack (track, index);

    // Makes room at d. Example: orders 0, 1, 2 and a new track with 1 leaves 0, 2, 3 and the new
    // 1; no renumbering follows.
    for (auto* t : tracks)
        if (t->getDisplayOrder() >= d)
            t->setDisplayOrder (t->getDisplayOrder() + 1);

    track->project = this;
    const juce::ScopedLock sl (tracks.getLock());

    if (index < 0 || index >= tracks.size())
        tracks.add (track);
    else
        tracks.insert (index, track);

    return tracks.indexOf (track);
}

std::unique_ptr<Track> Project::removeAndReturnTrack (int index)
{
    std::unique_ptr<Track> t;

    {
        const juce::ScopedLock sl (tracks.getLock());
        t.reset (tracks.removeAndReturn (index));
    }

    // The project pointer is cleared only once the track is out of the list.
    if (t != nullptr)
        t->project = nullptr;

    return t;
}

void Project::removeTrack (int index)
{
    removeAndReturnTrack (index).reset();
}

void Project::renumberDisplayOrders()
{
    juce::Array<int> sorted;

    for (auto* t : tracks)
        sorted.add (t->getDisplayOrder());

    // Equal orders get the same rank. Example: {5, 9, 9, 20} becomes 0, 1, 1, 3.
    sorted.sort();

    // The position of the first equal entry (a binary search: a file may
    // hold many tracks).
    for (auto* t : tracks)
        t->setDisplayOrder ((int) (std::lower_bound (sorted.begin(), sorted.end(), t->getDisplayOrder()) - sorted.begin()));
}

Track* Project::findTrackByDisplayOrder (int order) const
{
    for (auto* t : tracks)
        if (t->getDisplayOrder() == order)
            return t;

    // Falls back to the first track (nullptr when there are none).
    return tracks.getFirst();
}

juce::Array<Track*> Project::getTracksInDisplayOrder() const
{
    const juce::ScopedLock sl (tracks.getLock());
    juce::Array<Track*> ordered;

    for (auto* t : tracks)
        ordered.add (t);

    // stable_sort keeps project order among tracks with equal display orders.
    std::stable_sort (ordered.begin(), ordered.end(),
                      [] (const Track* a, const Track* b) { return a->getDisplayOrder() < b->getDisplayOrder(); });
    return ordered;
}

juce::int64 Project::getEndTicks() const
{
    const juce::ScopedLock sl (tracks.getLock());
    bool any = false;
    juce::int64 end = 0;

    for (auto* t : tracks)
    {
        const juce::int64 e = t->notes.getLastItemEnd();

        // The any flag lets the first real end replace the initial 0, so with only negative ends
        // the result is negative.
        if (e != TimedObjectList<Note>::noItemEnd)
        {
            end = any ? juce::jmax (end, e) : e;
            any = true;
        }
    }

    return end;
}

juce::uint32 Project::pickNewTrackColour() const
{
    const juce::uint32 base = Track::defaultColour;
    juce::Array<float> hues;

    for (auto* t : tracks)
        hues.add (colourHue (t->getColour()));

    hues.sort();
    const int n = hues.size();
    float hue = 0.0f;
    bool found = false;

    for (int i = 0; i < n && ! found; ++i)
    {
        // First choice: 0.15 past an existing hue, both unwrapped (c) and wrapped (w), with no hue
        // within 0.1 of either. Example: hues {0.0, 0.5}: 0.15 lies 0.15 and 0.35 away, so it is
        // taken. With no tracks the loop does nothing and the fallback gives 0.
        const float c = hues.getReference (i) + 0.15f;
        const float w = (float) std::fmod ((double) c, 1.0);
        bool clear = true;

        for (float h : hues)
            if (std::abs (h - c) < 0.1f || std::abs (h - w) < 0.1f)
                clear = false;

        if (clear)
        {
            hue = w;
            found = true;
        }
    }

    if (! found)
    {
        // The middle of the widest gap between neighbouring hues on the circle.
        int best = 0;
        float bestGap = 0.0f;

        for (int j = 0; j < n; ++j)
        {
            // The first hue's neighbour is the last one, and the negative difference wraps around
            // the circle by adding 1.
            float gap = hues.getReference (j) - hues.getReference ((j - 1 + n) % n);

            if (gap < 0.0f)
                gap = (float) (gap + 1.0);

            if (gap > bestGap)
            {
                bestGap = gap;
                best = j;
            }
        }

        const float d = n == 0 ? 0.0f : hues.getReference ((best - 1 + n) % n);
        float c = n == 0 ? 0.0f : hues.getReference (best);

        // For a gap across 1, c is raised by 1 so the midpoint falls inside it. Example: d 0.9, c
        // 0.3 gives c 1.3 and midpoint 1.1, which becomes 0.1 below.
        if (d > c)
            c = (float) (c + 1.0);

        hue = (float) (((double) c + d) * 0.5);

        if (hue > 1.0f)
            hue = (float) (hue - 1.0);
    }

    // Saturation and brightness come from the default track colour; only the hue varies.
    return colourFromHSB (hue, colourSaturation (base), colourBrightness (base), 255);
}

//==============================================================================
int Track::getIndexInProject() const
{
    return project != nullptr ? project->indexOfTrack (this) : -1;
}

Track* Track::stepInDisplayOrder (int step) const
{
    if (project == nullptr)
        return nullptr;

    juce::Array<int> sorted;

    for (auto* t : project->tracks)
        sorted.add (t->getDisplayOrder());

    sorted.sort();
    const int n = sorted.size();

    if (n == 0)
        return nullptr;

    // Position of this track's order among the sorted ones, or -1 when it is not there.
    const int p = sorted.indexOf (getDisplayOrder());
    // The outer modulo keeps the result in 0 to n - 1 for negative sums. Example: n 3, p 0, step
    // -1 gives 2.
    const int q = ((p + step + n) % n + n) % n;

    // The first track holding that order is returned, so with equal orders the step may land on
    // this same track.
    for (auto* t : project->tracks)
        if (t->getDisplayOrder() == sorted.getReference (q))
            return t;

    return nullptr;
}

Track* Track::getNextTrackInDisplayOrder() const     { return stepInDisplayOrder (1); }
Track* Track::getPreviousTrackInDisplayOrder() const { return stepInDisplayOrder (-1); }

std::unique_ptr<Project> Track::createSingleTrackProject() const
{
    const ScopedReadAll readAll (*this);
    std::unique_ptr<Project> p (new Project());

    // The tempo map and meter are copied; a track without a project keeps the default map.
    if (project != nullptr)
        p->setTimeMap (project->getTempoMarkers(), project->getTimeSignatures());

    // The default track that Project() created is replaced by the copy.
    p->removeTrack (0);
    p->insertTrack (new Track (*this), -1);
    return p;
}

std::unique_ptr<Project> Track::extractNotesAsProject (int first, int end) const
{
    const ScopedReadAll readAll (*this);
    std::unique_ptr<Project> p (new Project());

    const int lo = juce::jmax (first, 0);
    // Clamps the range to the note list. Example: first -2, end 10, 5 notes gives 0 to 5; first 4,
    // end 2 gives an empty range.
    const int hi = juce::jmax (lo, juce::jmin (juce::jmax (notes.size(), 0), end));

    // An empty range returns the default project unchanged.
    if (lo == hi)
        return p;

    p->removeTrack (0);
    auto* track = new Track();
    p->insertTrack (track, -1);

    const juce::int64 base = notes.getOverlapRange (lo).begin;

    // The worker copies the state being edited; it never creates a pending
    // edit (only the message thread does, under the write lock).
    for (int i = lo; i < hi; ++i)
    {
        auto* n = new Note (notes[i]->getEditedState());
        // Notes are shifted so that base becomes tick 0.
        n->onset -= base;
        track->addNote (n);
    }

    for (int i = 0; i < gsEvents.size(); ++i)
    {
        const GSEvent* e = gsEvents[i];

        // Any GS event ending at or after base is kept, so one starting before base gets a
        // negative onset.
        if (e->onset + e->duration >= base)
        {
            auto* copy = new GSEvent (*e);
            copy->onset -= base;
            track->addGSEvent (copy);
        }
    }

    juce::Array<TempoMarker> shifted;

    if (project != nullptr)
    {
        // Holding the re-entrant lock across both reads keeps them on the same map.
        const juce::ScopedLock sl (project->getTimeMapLock());
        const TempoMarker atBase = project->getTempoAt (base);
        // The marker in force at base moves to 0; when every marker lies after base, the first one
        // keeps its distance and is added again below, where addTempoMarker merges the two equal
        // positions.
        shifted.add ({ juce::jmax (atBase.position - base, (juce::int64) 0), atBase.beatPerMinute });

        for (const auto& m : project->getTempoMarkers())
            if (m.position > base)
                shifted.add ({ m.position - base, m.beatPerMinute });
    }
    else
    {
        shifted.add (defaultTempo);
    }

    {
        const juce::ScopedLock sl (p->getTimeMapLock());
        // Removes the default marker so that only the shifted ones remain; the meter stays the new
        // project's default 4/4.
        p->tempoMarkers.clear (true);
    }

    for (const auto& m : shifted)
        p->addTempoMarker (new TempoMarker (m));

    return p;
}

//==============================================================================
namespace
{
    // Alpha is ignored; only the three colour bytes are read.
    int red (juce::uint32 c) noexcept   { return (int) ((c >> 16) & 0xff); }
    int green (juce::uint32 c) noexcept { return (int) ((c >> 8) & 0xff); }
    int blue (juce::uint32 c) noexcept  { return (int) (c & 0xff); }
}

float colourHue (juce::uint32 argb) noexcept
{
    const int r = red (argb), g = green (argb), b = blue (argb);
    const int hi = juce::jmax (r, g, b), lo = juce::jmin (r, g, b);
    float hue = 0.0f;

    // Grey and black keep hue 0.
    if (hi > 0 && hi != lo)
    {
        const float invDiff = 1.0f / (float) (hi - lo);
        const float fr = (float) (hi - r) * invDiff;
        const float fg = (float) (hi - g) * invDiff;
        const float fb = (float) (hi - b) * invDiff;

        // Example: pure green (0, 255, 0) gives fr = fb = 1, so 2 + 1 - 1 = 2, then 2 / 6 ≈ 0.333.
        if (r == hi)      hue = fb - fg;
        else if (g == hi) hue = 2.0f + fr - fb;
        else              hue = 4.0f + fg - fr;

        hue *= 1.0f / 6.0f;

        if (hue < 0.0f)
            hue += 1.0f;
    }

    return hue;
}

float colourSaturation (juce::uint32 argb) noexcept
{
    const int hi = juce::jmax (red (argb), green (argb), blue (argb));
    const int lo = juce::jmin (red (argb), green (argb), blue (argb));
    return hi > 0 ? (float) (hi - lo) / (float) hi : 0.0f;
}

float colourBrightness (juce::uint32 argb) noexcept
{
    return (float) juce::jmax (red (argb), green (argb), blue (argb)) / 255.0f;
}

juce::uint32 colourFromHSB (float h, float s, float v, juce::uint8 alpha) noexcept
{
    auto pack = [alpha] (int r, int g, int b)
    {
        return ((juce::uint32) alpha << 24) | ((juce::uint32) r << 16) | ((juce::uint32) g << 8) | (juce::uint32) b;
    };

    // Brightness is scaled to 0 to 255 and clamped before rounding.
    v = juce::jlimit (0.0f, 255.0f, v * 255.0f);
    const int intV = juce::roundToInt (v);

    if (s <= 0)
        return pack (intV, intV, intV);

    s = juce::jmin (1.0f, s);
    // The hue's fraction is turned into a sector from 0 to below 6. Example: 0.5 gives sector 3
    // with f = 0, so (x, v, v), a cyan.
    h = ((h - std::floor (h)) * 360.0f) / 60.0f;
    const float f = h - std::floor (h);
    const int x = juce::roundToInt (v * (1.0f - s));
    const int up = juce::roundToInt (v * (1.0f - (s * (1.0f - f))));
    const int down = juce::roundToInt (v * (1.0f - s * f));

    if (h < 1.0f) return pack (intV, up, x);
    if (h < 2.0f) return pack (down, intV, x);
    if (h < 3.0f) return pack (x, intV, up);
    if (h < 4.0f) return pack (x, down, intV);
    if (h < 5.0f) return pack (up, x, intV);
    return pack (intV, x, down);
}
