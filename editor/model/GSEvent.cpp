#include "GSEvent.h"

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

    pendingCopy.reset();
    return *this;
}

GSEvent GSEvent::assign (const GSEvent& other)
{
    *this = other;
    return GSEvent (*this);
}

GSEvent* GSEvent::getPendingCopy()
{
    if (pendingCopy == nullptr)
        pendingCopy.reset (new GSEvent (*this));

    return pendingCopy.get();
}

void GSEvent::commitPendingCopy()
{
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

        if (d != d)
            return 0;

        return (int) juce::jlimit ((double) std::numeric_limits<int>::min(),
                                   (double) std::numeric_limits<int>::max(), d);
    }

    if (v.isString() || v.isInt64())
        return toIntHeld (varToInt64 (v));

    return (int) v;
}

// A value that is not finite is left out (it reads back as the default):
// JSON has no form for it.
static void setFinite (juce::DynamicObject& o, const char* key, double value)
{
    if (std::isfinite (value))
        o.setProperty (key, value);
}

juce::DynamicObject::Ptr GSEvent::toDynamicObject() const
{
    juce::DynamicObject::Ptr obj (new juce::DynamicObject());
    obj->setProperty ("loop", loop);
    obj->setProperty ("onset", onset);
    obj->setProperty ("duration", duration);
    obj->setProperty ("fadeIn", fadeIn);
    obj->setProperty ("fadeOut", fadeOut);
    setFinite (*obj, "filterCutoff", filterCutoff);
    setFinite (*obj, "filterSlope", filterSlope);
    setFinite (*obj, "lowFreqAttenuation", lowFreqAttenuation);

    if (frames.isEmpty())
    {
        obj->setProperty ("frames", juce::var());
    }
    else
    {
        juce::Array<juce::var> list;

        for (const auto& f : frames)
        {
            juce::DynamicObject::Ptr fo (new juce::DynamicObject());
            fo->setProperty ("index", f.index);
            setFinite (*fo, "shapeReturn", f.shapeReturn);
            setFinite (*fo, "shapeOpen", f.shapeOpen);
            setFinite (*fo, "shapeSkewness", f.shapeSkewness);
            setFinite (*fo, "shapeRandomness", f.shapeRandomness);
            setFinite (*fo, "gain", f.gain);
            setFinite (*fo, "gainRandomness", f.gainRandomness);
            setFinite (*fo, "offset", f.offset);
            setFinite (*fo, "offsetRandomness", f.offsetRandomness);
            list.add (juce::var (fo.get()));
        }

        obj->setProperty ("frames", list);
    }

    return obj;
}

GSEvent GSEvent::fromVar (const juce::var& value)
{
    GSEvent e { NoFrames {} };
    auto* obj = value.getDynamicObject();

    if (obj == nullptr)
        return e;

    auto read = [obj] (const char* key, auto&& apply)
    {
        const juce::Identifier id (key);

        if (obj->hasProperty (id))
            apply (obj->getProperty (id));
    };

    read ("loop", [&] (const juce::var& v) { e.loop = varToBool (v); });
    read ("onset", [&] (const juce::var& v) { e.onset = varToInt64 (v); });
    read ("duration", [&] (const juce::var& v) { e.duration = varToInt64 (v); });
    read ("fadeIn", [&] (const juce::var& v) { e.fadeIn = varToInt64 (v); });
    read ("fadeOut", [&] (const juce::var& v) { e.fadeOut = varToInt64 (v); });
    read ("filterCutoff", [&] (const juce::var& v) { e.filterCutoff = varToDouble (v); });
    read ("filterSlope", [&] (const juce::var& v) { e.filterSlope = varToDouble (v); });
    read ("lowFreqAttenuation", [&] (const juce::var& v) { e.lowFreqAttenuation = varToDouble (v); });

    const juce::var framesVar = obj->getProperty ("frames");

    if (auto* list = framesVar.getArray())
    {
        for (const auto& element : *list)
        {
            GSEventFrame f;
            // Without an index a frame follows the highest index so far;
            // the index + 1 is formed in 64 bits so that it cannot overflow.
            f.index = e.frames.isEmpty() ? 0
                                         : (int) juce::jmin ((juce::int64) e.frames.getLast().index + 1,
                                                             (juce::int64) std::numeric_limits<int>::max());

            if (auto* fo = element.getDynamicObject())
            {
                auto readFrame = [fo] (const char* key, double& target)
                {
                    const juce::Identifier id (key);

                    if (fo->hasProperty (id))
                        target = varToDouble (fo->getProperty (id));
                };

                if (fo->hasProperty ("index"))
                    f.index = varToInt (fo->getProperty ("index"));

                readFrame ("shapeReturn", f.shapeReturn);
                readFrame ("shapeOpen", f.shapeOpen);
                readFrame ("shapeSkewness", f.shapeSkewness);
                readFrame ("shapeRandomness", f.shapeRandomness);
                readFrame ("gain", f.gain);
                readFrame ("gainRandomness", f.gainRandomness);
                readFrame ("offset", f.offset);
                readFrame ("offsetRandomness", f.offsetRandomness);
            }

            e.frames.addSorted (f);
        }
    }

    return e;
}
