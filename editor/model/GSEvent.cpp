/*
 * Keeps an event's frames sorted by index and compares, copies and assigns events while leaving
 * out the pending copy, which a gesture edits and commitPendingCopy folds back through operator=.
 * The var conversions turn parsed JSON values into numbers and flags, and the JSON form of an
 * event is built and read through ProjectFileFormat.
 */
#include "GSEvent.h"
#include "ProjectFileFormat.h"

#include <cstdlib>

bool GSEventFrame::operator== (const GSEventFrame& o) const noexcept
{
    return index == o.index && shapeReturn == o.shapeReturn && shapeOpen == o.shapeOpen
        && shapeSkewness == o.shapeSkewness && shapeRandomness == o.shapeRandomness
        && gain == o.gain && gainRandomness == o.gainRandomness && offset == o.offset
        && offsetRandomness == o.offsetRandomness;
}

int GSEventFrameArray::addSorted (const GSEventFrame& frame)
{
    // Upper bound on the index: the new frame goes after equal indexes.
    int lo = 0, hi = frames.size();

    while (lo < hi)
    {
        // Example: indexes [0, 4, 4, 9] and a new frame with index 4 give mid 2 (4 <= 4, lo 3),
        // then mid 3 (9 > 4, hi 3), so it is inserted at 3, after both 4s.
        const int mid = lo + (hi - lo) / 2;

        if (frames.getReference (mid).index <= frame.index)
            lo = mid + 1;
        else
            hi = mid;
    }

    frames.insert (lo, frame);
    return lo;
}

GSEventFrame GSEventFrameArray::getFrame (int i) const noexcept
{
    return juce::isPositiveAndBelow (i, frames.size()) ? frames.getReference (i) : GSEventFrame();
}

GSEventFrame GSEventFrameArray::getLast() const noexcept
{
    return frames.isEmpty() ? GSEventFrame() : frames.getLast();
}

//==============================================================================
GSEvent::GSEvent()
{
    frames.add (GSEventFrame());
}

GSEvent::GSEvent (const GSEvent& other)
{
    copyValuesFrom (other);
}

GSEvent::~GSEvent() = default;

void GSEvent::copyValuesFrom (const GSEvent& other)
{
    onset = other.onset;
    duration = other.duration;
    loop = other.loop;
    fadeIn = other.fadeIn;
    fadeOut = other.fadeOut;
    filterCutoff = other.filterCutoff;
    filterSlope = other.filterSlope;
    lowFreqAttenuation = other.lowFreqAttenuation;
    frames = other.frames;
}

GSEvent& GSEvent::operator= (const GSEvent& other)
{
    if (&other != this)
        copyValuesFrom (other);

    // This runs after the copy because other may be the pending copy itself: resetting first would
    // free it before its fields were read.
    pendingCopy.reset();
    return *this;
}

GSEvent GSEvent::assign (const GSEvent& other)
{
    *this = other;
    // The returned copy has no pending copy, since the copy constructor leaves it empty.
    return GSEvent (*this);
}

GSEvent* GSEvent::getPendingCopy()
{
    // Made once from the current fields; later calls return the same copy until operator= deletes
    // it.
    if (pendingCopy == nullptr)
        pendingCopy.reset (new GSEvent (*this));

    return pendingCopy.get();
}

void GSEvent::commitPendingCopy()
{
    // operator= copies the pending copy's fields and then deletes it, so the event has none
    // afterwards.
    if (pendingCopy != nullptr)
        *this = *pendingCopy;
}

bool GSEvent::hasSameContentAs (const GSEvent& o) const noexcept
{
    return onset == o.onset && duration == o.duration && loop == o.loop && fadeIn == o.fadeIn
        && fadeOut == o.fadeOut && filterCutoff == o.filterCutoff && filterSlope == o.filterSlope
        && lowFreqAttenuation == o.lowFreqAttenuation && frames == o.frames;
}

//==============================================================================
double varToDouble (const juce::var& v) noexcept
{
    if (v.isString())
        return std::strtod (v.toString().toRawUTF8(), nullptr);

    return (double) v;
}

bool varToBool (const juce::var& v) noexcept
{
    if (v.isString())
    {
        const auto text = v.toString().trim();
        // Example: " Yes " parses to 0 but matches "yes" once trimmed, so it is true; "2" is true
        // through its value.
        return varToInt64 (v) != 0 || text.equalsIgnoreCase ("true") || text.equalsIgnoreCase ("yes");
    }

    return (bool) v;
}

juce::int64 varToInt64 (const juce::var& v) noexcept
{
    if (v.isDouble())
        return truncateToTicks ((double) v);

    if (v.isString())
        return (juce::int64) std::strtoll (v.toString().toRawUTF8(), nullptr, 10);

    return (juce::int64) v;
}

int varToInt (const juce::var& v) noexcept
{
    if (v.isDouble())
    {
        const double d = (double) v;

        // Only NaN differs from itself; it maps to 0.
        if (d != d)
            return 0;

        // Held at the int range, then truncated: 3e10 gives the int maximum, -2.9 gives -2.
        return (int) juce::jlimit ((double) std::numeric_limits<int>::min(),
                                   (double) std::numeric_limits<int>::max(), d);
    }

    if (v.isString() || v.isInt64())
        return toIntHeld (varToInt64 (v));

    return (int) v;
}

juce::DynamicObject::Ptr GSEvent::toDynamicObject() const
{
    return ProjectFileFormat::buildVar ([this] (auto& out) { ProjectFileFormat::writeGSEvent (out, *this); }).getDynamicObject();
}

GSEvent GSEvent::fromVar (const juce::var& value)
{
    return ProjectFileFormat::readGSEvent<ProjectFileFormat::VarAccess> (value);
}
