#include "CcsImporter.h"

#include "XmlScoreHelpers.h"

using namespace XmlScore;

namespace
{
    int intAttribute (const juce::XmlElement& e, const char* name)
    {
        return parseDecimalInt (e.getStringAttribute (name));
    }

    bool boolAttribute (const juce::XmlElement& e, const char* name)
    {
        const auto s = e.getStringAttribute (name).trimStart();
        return s.isNotEmpty() && juce::String ("1tTyY").containsChar (s[0]);
    }

    template <typename Fn>
    void forEachChild (const juce::XmlElement& e, const char* name, Fn&& fn)
    {
        for (auto* c : e.getChildIterator())
            if (! c->isTextElement() && c->getTagName().equalsIgnoreCase (name))
                fn (*c);
    }

    // Meter changes seen so far, by clock, to place a later one on its bar.
    struct MeterAtClock
    {
        juce::int64 clock;
        juce::int64 measure;
        int beats, beatType;
    };

    // The first bar line at or after clock, counted through the meters
    // before it (4/4 from clock 0 before the first): its measure and clock.
    MeterAtClock barAtOrAfter (const std::vector<MeterAtClock>& meters, juce::int64 clock)
    {
        MeterAtClock m { 0, 0, 4, 4 };

        for (const auto& e : meters)
            if (e.clock <= clock && e.clock >= m.clock)
                m = e;

        const juce::int64 measureClocks = juce::jmax ((juce::int64) 1, (juce::int64) m.beats * 960 * 4 / m.beatType);
        const juce::int64 bars = (juce::jmax ((juce::int64) 0, clock - m.clock) + measureClocks - 1) / measureClocks;
        const juce::int64 measure = juce::jmin ((juce::int64) std::numeric_limits<int>::max(), m.measure + bars);
        return { m.clock + bars * measureClocks, measure, m.beats, m.beatType };
    }
}

int importCcsData (Project& project, const void* data, size_t size)
{
    const auto root = parse (data, size);

    if (root == nullptr)
        return importFailed;

    emptyProjectForImport (project);

    const auto* sequence = child (*root, "Sequence", true);
    const auto* scene = sequence != nullptr ? child (*sequence, "Scene", true) : nullptr;
    const auto* units = scene != nullptr ? child (*scene, "Units", true) : nullptr;
    const auto* groups = scene != nullptr ? child (*scene, "Groups", true) : nullptr;

    if (units == nullptr || groups == nullptr)
        return importFailed;

    juce::StringArray ids;

    forEachChild (*groups, "Group", [&] (const juce::XmlElement& g)
    {
        if (g.getStringAttribute ("Category") != "SingerSong")
            return;

        ids.add (g.getStringAttribute ("Id"));
        auto* t = createImportTrack (project);
        t->setName (g.getStringAttribute ("Name"));
        auto m = t->getMixer();
        m.gainDecibel = parseDecimalDouble (g.getStringAttribute ("Volume"));
        // Scaled into the mixer's -1..1, which multiplies a channel by 1 - pan.
        m.pan = juce::jlimit (-1.0, 1.0, parseDecimalDouble (g.getStringAttribute ("Pan")) / ccsPanRange);
        m.muted = boolAttribute (g, "IsMuted");
        m.solo = boolAttribute (g, "IsSolo");
        t->setMixer (m);
        project.insertTrack (t, -1);
    });

    bool meterPending = true;

    for (auto* unit : units->getChildIterator())
    {
        if (unit->isTextElement() || unit->getStringAttribute ("Category") != "SingerSong")
            continue;

        const int trackIndex = ids.indexOf (unit->getStringAttribute ("Group"));

        if (trackIndex < 0)
            return importFailed;

        const auto* song = child (*unit, "Song", true);

        if (song == nullptr)
            return importFailed;

        if (meterPending)
        {
            const auto* tempo = child (*song, "Tempo", true);
            const auto* beat = child (*song, "Beat", true);

            if (tempo != nullptr && beat != nullptr)
            {
                // The model refuses tempos <= 0 and meters that are not positive.
                forEachChild (*tempo, "Sound", [&] (const juce::XmlElement& s)
                {
                    project.addTempoMarker (new TempoMarker (scaleImportTicks (intAttribute (s, "Clock"), ccsTickFactor),
                                                             parseDecimalDouble (s.getStringAttribute ("Tempo"))));
                });

                std::vector<MeterAtClock> meters;

                forEachChild (*beat, "Time", [&] (const juce::XmlElement& s)
                {
                    const juce::int64 clock = intAttribute (s, "Clock");
                    const int beats = intAttribute (s, "Beats"), beatType = intAttribute (s, "BeatType");
                    const auto bar = barAtOrAfter (meters, clock);

                    if (project.addTimeSignature (new TimeSignature ((int) bar.measure, beats, beatType)) >= 0)
                        meters.push_back ({ bar.clock, bar.measure, beats, beatType });
                });

                meterPending = false;
            }
        }

        if (const auto* score = child (*song, "Score", true))
        {
            auto* track = project.getTrack (trackIndex);

            forEachChild (*score, "Note", [&] (const juce::XmlElement& n)
            {
                auto* note = new Note();
                note->onset = scaleImportTicks (intAttribute (n, "Clock"), ccsTickFactor);
                note->duration = scaleImportTicks (intAttribute (n, "Duration"), ccsTickFactor);
                note->pitch = toIntHeld ((juce::int64) intAttribute (n, "PitchStep")
                                         + 12 * ((juce::int64) intAttribute (n, "PitchOctave") + 1));
                note->lyric = n.getStringAttribute ("Lyric");
                track->addNote (note);
            });
        }
    }

    ensureMinimalContent (project);
    return importSucceeded;
}

int importCcsFile (Project& project, const juce::File& file)
{
    juce::MemoryBlock bytes;

    if (! file.loadFileAsData (bytes))
        return importFailed;

    return importCcsData (project, bytes.getData(), bytes.getSize());
}
