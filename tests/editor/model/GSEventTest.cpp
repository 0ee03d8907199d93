#include <gtest/gtest.h>

#include "model/GSEvent.h"

namespace GSEventTest_cpp
{

namespace
{
    GSEvent parse (const char* json)
    {
        return GSEvent::fromVar (juce::JSON::parse (juce::String (json)));
    }

    juce::Array<int> indexes (const GSEvent& e)
    {
        juce::Array<int> out;

        for (const auto& f : e.frames)
            out.add (f.index);

        return out;
    }
}

TEST (GSEvent, DefaultEvent)
{
    GSEvent e;
    EXPECT_EQ (e.onset, 0);
    EXPECT_EQ (e.duration, 705600000);
    EXPECT_TRUE (e.loop);
    EXPECT_EQ (e.fadeIn, 44100000);
    EXPECT_EQ (e.fadeOut, 44100000);
    EXPECT_EQ (e.filterCutoff, 0.0);
    EXPECT_EQ (e.filterSlope, 24.0);
    EXPECT_EQ (e.lowFreqAttenuation, 1.0);
    ASSERT_EQ (e.frames.size(), 1);
    EXPECT_EQ (e.frames.getFrame (0), GSEventFrame());
    EXPECT_EQ (e.frames.getFrame (0).gain, 1.0);
}

TEST (GSEvent, JsonRoundTripThroughText)
{
    GSEvent e;
    e.onset = 123456789012LL;
    e.duration = 7;
    e.loop = false;
    e.filterCutoff = 440.5;
    GSEventFrame f;
    f.index = 4;
    f.shapeOpen = -0.25;
    f.offsetRandomness = 0.125;
    e.frames.addSorted (f);

    const juce::String text = juce::JSON::toString (juce::var (e.toDynamicObject().get()), true);
    const GSEvent back = GSEvent::fromVar (juce::JSON::parse (text));
    EXPECT_TRUE (back.hasSameContentAs (e));

    // The default event too; and an event without frames writes null.
    EXPECT_TRUE (GSEvent::fromVar (juce::JSON::parse (juce::JSON::toString (juce::var (GSEvent().toDynamicObject().get()))))
                     .hasSameContentAs (GSEvent()));

    GSEvent empty;
    empty.frames.clear();
    auto obj = empty.toDynamicObject();
    EXPECT_TRUE (obj->getProperty ("frames").isVoid());
    EXPECT_TRUE (juce::JSON::toString (juce::var (obj.get()), true).contains ("\"frames\": null"));
    EXPECT_EQ (GSEvent::fromVar (juce::var (obj.get())).frames.size(), 0);

    // Key order of the object.
    juce::StringArray keys;

    for (const auto& p : obj->getProperties())
        keys.add (p.name.toString());

    EXPECT_EQ (keys.joinIntoString (","),
               "loop,onset,duration,fadeIn,fadeOut,filterCutoff,filterSlope,lowFreqAttenuation,frames");
}

TEST (GSEvent, ReadingFillsDefaultsAndConverts)
{
    // A member of another kind keeps the default; a fraction is cut off.
    const GSEvent a = parse (R"({"loop": 0, "onset": 1.9, "filterSlope": 12})");
    EXPECT_TRUE (a.loop);
    EXPECT_EQ (a.onset, 1);
    EXPECT_EQ (a.duration, 705600000);
    EXPECT_EQ (a.filterSlope, 12.0);
    EXPECT_EQ (a.frames.size(), 0);

    // A present null gives 0 or false.
    const GSEvent b = parse (R"({"loop": null, "duration": null, "frames": [{"index": null}]})");
    EXPECT_FALSE (b.loop);
    EXPECT_EQ (b.duration, 0);
    EXPECT_EQ (indexes (b), juce::Array<int> ({ 0 }));

    // Something that is not an object: the defaults without frames.
    for (const char* notAnObject : { "[1, 2]", "17", "null", "not json" })
    {
        const GSEvent c = parse (notAnObject);
        EXPECT_EQ (c.frames.size(), 0) << notAnObject;
        EXPECT_EQ (c.duration, 705600000) << notAnObject;
    }

    // Numbers beyond the integer ranges are held at the ends; a frame whose
    // index lies beyond the pulses of an event, or before the first, is left out.
    const GSEvent d = parse (R"({"onset": 1e300, "frames": [{"index": -1e20}, {"index": 3e9}, {"index": -1}, {"index": 2147483647}]})");
    EXPECT_EQ (d.onset, std::numeric_limits<juce::int64>::max());
    EXPECT_EQ (indexes (d), juce::Array<int> ({ std::numeric_limits<int>::max() }));
}

TEST (GSEvent, FrameIndexesAndOrder)
{
    EXPECT_EQ (indexes (parse (R"({"frames": [{}, {"index": 5}, {}]})")), juce::Array<int> ({ 0, 5, 6 }));
    EXPECT_EQ (indexes (parse (R"({"frames": [{"index": 3}, {"index": 1}, {}]})")), juce::Array<int> ({ 1, 3, 4 }));

    // One frame a pulse (the engine ignores the frames of an event that
    // gives a pulse two): the first in the file stays; what is no object is
    // no frame.
    const GSEvent twins = parse (R"({"frames": [{"index": 2, "gain": 0.5}, {"index": 2, "gain": 0.25}, 7, {}]})");
    ASSERT_EQ (twins.frames.size(), 2);
    EXPECT_EQ (twins.frames.getFrame (0).gain, 0.5);
    EXPECT_EQ (twins.frames.getFrame (1).index, 3);

    GSEventFrameArray frames;
    EXPECT_EQ (frames.getLast(), GSEventFrame());
    EXPECT_EQ (frames.getFrame (-1), GSEventFrame());
    frames.remove (3);                                        // outside: nothing
}

TEST (GSEvent, PendingCopyIsNeverCopied)
{
    GSEvent a;
    a.getPendingCopy()->filterCutoff = 100.0;

    GSEvent b (a);
    EXPECT_EQ (b.getPendingCopyIfAny(), nullptr);

    GSEvent c;
    c.getPendingCopy();
    c = a;                                                    // deletes c's own pending copy
    EXPECT_EQ (c.getPendingCopyIfAny(), nullptr);

    a.commitPendingCopy();
    EXPECT_EQ (a.filterCutoff, 100.0);
    EXPECT_EQ (a.getPendingCopyIfAny(), nullptr);

    a.getPendingCopy()->onset = 9;
    const GSEvent result = a.assign (*a.getPendingCopyIfAny());   // from its own pending copy
    EXPECT_EQ (a.onset, 9);
    EXPECT_EQ (result.onset, 9);
    EXPECT_EQ (a.getPendingCopyIfAny(), nullptr);
}

} // namespace GSEventTest_cpp
