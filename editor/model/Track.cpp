/*
 * Implements a vocal track's storage and edits, with each group of data kept behind its own lock.
 * The copy constructor reads the source's notes, events and curves under its read locks, with the
 * properties lock inside them. The setters and getters guard the plain fields. Note and event
 * operations wrap list calls in the list's read or write lock and report the time range that
 * changed. Curve edits work on sample indices, where sample s stands for tick s times the
 * parameter interval. The two clean-up passes collect under a read lock and change the list after
 * releasing it.
 */
#include "Track.h"

Track::Track()
{
    clearContent();
}

Track::Track (const Track& other)
{
    // Taken before the properties lock, keeping the documented order: notes, events and parameters
    // first, then properties.
    const ScopedReadAll readOther (other);

    {
        const juce::ScopedLock sl (other.propertiesLock);
        name = other.name;
        dbName = other.dbName;
        color = other.color;
        displayOrder = other.displayOrder;
        dbDefaults = other.dbDefaults;
        mixer = other.mixer;
    }

    notes.appendCopiesOf (other.notes);

    {
        const juce::ScopedWriteLock w (gsEvents.getLock());

        // Each event is copy-constructed into a new object that this track owns.
        for (int i = 0; i < other.gsEvents.size(); ++i)
            gsEvents.add (new GSEvent (*other.gsEvents[i]));
    }

    parameters = other.parameters;
}

Track::~Track() = default;

void Track::clearContent()
{
    notes.clear();
    gsEvents.clear();
    parameters.clearCurves();
    parameters.setInterval (defaultParameterInterval);
}

void Track::enterReadAll() const
{
    // Same order as the copy constructor and the other lock users; taking them in another order
    // alongside a writer could deadlock.
    notes.getLock().enterRead();
    gsEvents.getLock().enterRead();
    parameterLock.enterRead();
}

void Track::exitReadAll() const
{
    notes.getLock().exitRead();
    gsEvents.getLock().exitRead();
    parameterLock.exitRead();
}

//==============================================================================
void Track::setName (const juce::String& s)          { const juce::ScopedLock sl (propertiesLock); name = s; }
void Track::setDbName (const juce::String& s)        { const juce::ScopedLock sl (propertiesLock); dbName = s; }
void Track::setColour (juce::uint32 argb)            { const juce::ScopedLock sl (propertiesLock); color = argb; }
void Track::setDisplayOrder (int order)              { const juce::ScopedLock sl (propertiesLock); displayOrder = order; }
void Track::setDBDefaults (const DBDefaults& d)      { const juce::ScopedLock sl (propertiesLock); dbDefaults = d; }
void Track::setMixer (const TrackMixer& m)           { const juce::ScopedLock sl (propertiesLock); mixer = m; }
juce::String Track::getName() const                  { const juce::ScopedLock sl (propertiesLock); return name; }
juce::String Track::getDbName() const                { const juce::ScopedLock sl (propertiesLock); return dbName; }
juce::uint32 Track::getColour() const                { const juce::ScopedLock sl (propertiesLock); return color; }
int Track::getDisplayOrder() const                   { const juce::ScopedLock sl (propertiesLock); return displayOrder; }
DBDefaults Track::getDBDefaults() const              { const juce::ScopedLock sl (propertiesLock); return dbDefaults; }
TrackMixer Track::getMixer() const                   { const juce::ScopedLock sl (propertiesLock); return mixer; }

//==============================================================================
int Track::addNote (Note* note)
{
    const juce::ScopedWriteLock w (notes.getLock());
    return notes.add (note);
}

// The overlap range is looked up by the index addNote returned, under a fresh read lock taken
// after the write lock is released.
int Track::addNoteWithRange (Note* note, TimeRange& range)
{
    const int i = addNote (note);
    const juce::ScopedReadLock r (notes.getLock());
    range = notes.getOverlapRange (i);
    return i;
}

void Track::removeNote (Note* note, TimeRange& range)
{
    const int i = notes.indexOf (note);

    {
        const juce::ScopedReadLock r (notes.getLock());
        range = notes.getOverlapRange (i);
    }

    const juce::ScopedWriteLock w (notes.getLock());
    notes.remove (i, true);
}

void Track::removeNoteAt (int index)
{
    const juce::ScopedWriteLock w (notes.getLock());
    notes.remove (index, true);
}

int Track::updateNotePosition (Note* note, TimeRange& range)
{
    // Returns -1 when the note is not in the list, leaving range untouched.
    const int oldIndex = notes.indexOf (note);

    if (oldIndex < 0)
        return -1;

    TimeRange before;

    {
        const juce::ScopedReadLock r (notes.getLock());
        before = notes.getOverlapRange (oldIndex);
    }

    const int newIndex = notes.reposition (note);

    if (newIndex < 0)
        return -1;

    // The union of the overlap range before and after the move covers both the place the note left
    // and the place it went.
    const juce::ScopedReadLock r (notes.getLock());
    range = before.getUnion (notes.getOverlapRange (newIndex));
    return newIndex;
}

TimeRange Track::getNoteOverlapRange (int index) const
{
    const juce::ScopedReadLock r (notes.getLock());
    return notes.getOverlapRange (index);
}

bool Track::noteOverlapsOthers (int index) const
{
    const juce::ScopedReadLock r (notes.getLock());
    return notes.overlapsOthers (index);
}

// When no item covers the tick, falls back to the list's lower bound by begin for that tick.
template <class Item>
static int firstIndexAt (const TimedObjectList<Item>& list, juce::int64 tick)
{
    const juce::ScopedReadLock r (list.getLock());
    const auto found = list.findIndicesAt (tick);
    return found.isEmpty() ? list.lowerBoundByBegin (tick) : found.getFirst();
}

// Takes whichever is later: the last item covering the tick or the lower bound.
template <class Item>
static int lastIndexAt (const TimedObjectList<Item>& list, juce::int64 tick)
{
    const juce::ScopedReadLock r (list.getLock());
    const auto found = list.findIndicesAt (tick);
    const int lower = list.lowerBoundByBegin (tick);
    return found.isEmpty() ? lower : juce::jmax (found.getLast(), lower);
}

int Track::findNoteIndexAt (juce::int64 tick) const     { return firstIndexAt (notes, tick); }
int Track::findLastNoteIndexAt (juce::int64 tick) const { return lastIndexAt (notes, tick); }

void Track::removeConflictingNotes()
{
    notes.removeConflictingNotes();
}

//==============================================================================
int Track::addGSEvent (GSEvent* event)
{
    const juce::ScopedWriteLock w (gsEvents.getLock());
    return gsEvents.add (event);
}

void Track::removeGSEvent (GSEvent* event)
{
    const juce::ScopedWriteLock w (gsEvents.getLock());
    const int i = gsEvents.indexOf (event);

    if (i >= 0)
        gsEvents.remove (i, true);
}

void Track::removeGSEventAt (int index)
{
    gsEvents.removeWithWriteLock (index);
}

int Track::repositionGSEvent (GSEvent* event)
{
    return gsEvents.reposition (event);
}

bool Track::gsEventOverlapsOthers (int index) const
{
    const juce::ScopedReadLock r (gsEvents.getLock());
    return gsEvents.overlapsOthers (index);
}

int Track::findGSEventIndexAt (juce::int64 tick) const     { return firstIndexAt (gsEvents, tick); }
int Track::findLastGSEventIndexAt (juce::int64 tick) const { return lastIndexAt (gsEvents, tick); }

//==============================================================================
void Track::setParameterPoints (int kind, std::vector<std::pair<int, float>> points)
{
    const juce::ScopedWriteLock w (parameterLock);
    auto& curve = parameters.getCurve (kind);

    for (const auto& p : points)
    {
        if (! std::isfinite (p.second))
            return;

        if (p.second != 0.0f)
            curve[p.first] = p.second;
        else
            curve.erase (p.first);
    }
}

// Example with interval 10: t0=40, y0=2, t1=10, y1=8 is swapped to ta=10 (8) and tb=40 (2).
// Samples 1 to 4 get the values 8, 6, 4 and 2.
std::vector<ParameterChange> Track::drawParameterLine (int kind, juce::int64 t0, float y0, juce::int64 t1, float y1)
{
    std::vector<ParameterChange> changes;

    if (! std::isfinite (y0) || ! std::isfinite (y1))
        return changes;

    const juce::ScopedWriteLock w (parameterLock);
    auto& curve = parameters.getCurve (kind);
    const juce::int64 interval = parameters.getInterval();

    juce::int64 ta = t0, tb = t1;
    float ya = y0, yb = y1;

    if (t1 < t0)
    {
        std::swap (ta, tb);
        std::swap (ya, yb);
    }

    // Negative samples are skipped by starting at 0.
    int first = toIntHeld (roundedDivide (ta, interval));
    const int last = toIntHeld (roundedDivide (tb, interval));

    if (first < 0)
        first = 0;

    // A negative end sample, or one equal to the int maximum, makes the loop write nothing.
    const juce::int64 endExclusive = (last < 0 || last == std::numeric_limits<int>::max()) ? 0 : (juce::int64) last + 1;
    const float dy = yb - ya;
    auto it = curve.lower_bound (first);

    for (juce::int64 s64 = first; s64 < endExclusive; ++s64)
    {
        const int s = (int) s64;
        // Clamped into [ta, tb] because a rounded sample can lie just outside the ends, so f stays
        // within 0 to 1.
        const juce::int64 tick = juce::jlimit (ta, tb, s64 * interval);
        // A single point (ta == tb) takes f = 1, giving yb, which equals ya.
        const double f = ta == tb ? 1.0 : (double) (tick - ta) / (double) (tb - ta);
        const float value = (float) f * dy + ya;

        // Samples ascend, so the iterator only ever moves forward, giving one walk over the curve
        // for the whole line.
        while (it != curve.end() && it->first < s)
            ++it;

        if (it == curve.end() || it->first != s)
        {
            it = curve.emplace_hint (it, s, value);
            // A new sample reports an old value of 0, matching setParameterPoints where 0 means
            // absent.
            changes.push_back ({ s, 0.0f, value });
        }
        else if (it->second != value)
        {
            changes.push_back ({ s, it->second, value });
            it->second = value;
        }
    }

    return changes;
}

std::vector<ParameterChange> Track::setParameterPoint (int kind, juce::int64 tick, float value)
{
    // A zero-length line: it writes the single sample that the tick rounds to.
    return drawParameterLine (kind, tick, value, tick, value);
}

bool Track::setParameterInterval (juce::int64 ticks)
{
    const juce::ScopedWriteLock w (parameterLock);
    return parameters.setInterval (ticks);
}

//==============================================================================
void Track::fillGapsWithRests()
{
    // Gaps are gathered under the read lock, and rests are added only after it is released,
    // because addNote takes the write lock.
    juce::Array<TimeRange> rests;

    {
        const juce::ScopedReadLock r (notes.getLock());

        for (int i = 0; i < notes.size(); ++i)
        {
            Note* n = notes[i];

            if (i == 0)
            {
                // A first note that starts after 0 gets a rest from tick 0.
                if (n->onset > 0)
                    rests.add ({ 0, n->onset });

                continue;
            }

            Note* p = notes[i - 1];
            // Each note is compared only with the end of the note just before it.
            const juce::int64 end = p->onset + p->duration;

            // Touching or overlapping notes leave no gap.
            if (n->onset <= end)
                continue;

            const juce::int64 gap = n->onset - end;

            // A short gap lengthens the previous note instead of becoming a rest.
            if (gap <= ticksPerSixteenthQuarter)
                p->duration += gap;
            else
                rests.add ({ end, n->onset });
        }
    }

    for (int i = rests.size(); --i >= 0;)
    {
        auto* rest = new Note();
        rest->onset = rests.getReference (i).begin;
        rest->duration = rests.getReference (i).getLength();
        // A pitch of -1 marks the added note as a rest.
        rest->pitch = -1;
        addNote (rest);
    }
}

void Track::removeNotesOutsidePitchRange (int low, int high)
{
    juce::Array<int> outside;

    {
        const juce::ScopedReadLock r (notes.getLock());

        // The pitch range is half-open: low is kept and high is removed.
        for (int i = 0; i < notes.size(); ++i)
            if (notes[i]->pitch < low || notes[i]->pitch >= high)
                outside.add (i);
    }

    // Removing from the highest index down keeps the lower collected indices valid after each
    // removal.
    for (int i = outside.size(); --i >= 0;)
        removeNoteAt (outside.getReference (i));
}
