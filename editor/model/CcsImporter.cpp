/*
 * Reads a CCS score from XML into an emptied project. Singer groups become tracks in document
 * order, and their Ids are kept in ids so that each SingerSong unit finds its track by the
 * position of its Group there. The first unit whose Song has both Tempo and Beat supplies the
 * tempo markers and meters. Every unit's Score notes go to its group's track. Any failed check
 * refuses the whole import, and importCcsData turns that refusal into a failed result with a
 * reason.
 */
#include "CcsImporter.h"

#include "XmlScoreHelpers.h"

using namespace XmlScore;

namespace
{
    // An attribute that is absent reads as 0; one that is there must be a number.
    int intAttribute (const juce::XmlElement& e, const char* name, const juce::String& where)
    {
        return e.hasAttribute (name) ? requireInt (e.getStringAttribute (name), where + ": " + name) : 0;
    }

    double doubleAttribute (const juce::XmlElement& e, const char* name, const juce::String& where)
    {
        return e.hasAttribute (name) ? requireNumber (e.getStringAttribute (name), where + ": " + name) : 0.0;
    }

    // True when the first non-blank character is 1, t, T, y or Y, so "true", "Yes" and "1" all
    // count; an absent or empty attribute is false and is never refused.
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
        // Implicit 4/4 from clock 0. An entry at an equal or later clock that is still not past
        // the given one replaces the chosen meter, so of two meters at one clock the last listed
        // wins.
        MeterAtClock m { 0, 0, 4, 4 };

        for (const auto& e : meters)
            if (e.clock <= clock && e.clock >= m.clock)
                m = e;

        // One measure in CCS clocks is beats of 3840/beatType each, e.g. 3/4 gives 3 * 3840 / 4 =
        // 2880; it is at least 1, so the division below cannot be by zero.
        const juce::int64 measureClocks = juce::jmax ((juce::int64) 1, (juce::int64) m.beats * 960 * 4 / m.beatType);
        // Whole measures rounded up: with no earlier meter, clock 4000 gives (4000 + 3839) / 3840
        // = 2 bars, so the meter lands on measure 2 at clock 7680, while clock 3840 stays on
        // measure 1.
        const juce::int64 bars = (juce::jmax ((juce::int64) 0, clock - m.clock) + measureClocks - 1) / measureClocks;
        const juce::int64 measure = m.measure + bars;
        return { m.clock + bars * measureClocks, measure, m.beats, m.beatType };
    }
}

int importCcsData (Project& project, const void* data, size_t size, juce::String* reason)
{
    return readOrRefuse (reason, [&] { return readCcsData (project, data, size); });
}

int readCcsData (Project& project, const void* data, size_t size)
{
    const XmlScoreDocument doc (data, size);
    const auto& root = doc.getRoot();

    emptyProjectForImport (project);

    const auto* sequence = child (root, "Sequence", true);

    if (sequence == nullptr)
        refuseScoreAt (doc.placeOf (root), "the document has no Sequence.");

    const auto* scene = child (*sequence, "Scene", true);

    if (scene == nullptr)
        refuseScoreAt (doc.placeOf (*sequence), "the Sequence has no Scene.");

    const auto* units = child (*scene, "Units", true);
    const auto* groups = child (*scene, "Groups", true);

    if (units == nullptr || groups == nullptr)
        refuseScoreAt (doc.placeOf (*scene), juce::String ("the Scene has no ") + (units == nullptr ? "Units" : "Groups") + ".");

    // Ids of the singer groups in the order their tracks are appended; a unit's position here is
    // used as its track index.
    juce::StringArray ids;

    forEachChild (*groups, "Group", [&] (const juce::XmlElement& g)
    {
        // Groups of any other Category make no track and so cannot receive notes.
        if (g.getStringAttribute ("Category") != "SingerSong")
            return;

        ids.add (g.getStringAttribute ("Id"));
        const auto where = "The group " + g.getStringAttribute ("Id").quoted();
        std::unique_ptr<Track> t (createImportTrack (project));
        t->setName (g.getStringAttribute ("Name"));
        auto m = t->getMixer();

        doc.at (g, [&]
        {
            m.gainDecibel = doubleAttribute (g, "Volume", where);
            // Scaled into the mixer's -1..1, which multiplies a channel by 1 - pan.
            m.pan = requirePan (doubleAttribute (g, "Pan", where) / ccsPanRange, where);
        });

        m.muted = boolAttribute (g, "IsMuted");
        m.solo = boolAttribute (g, "IsSolo");
        t->setMixer (m);
        project.insertTrack (t.release(), -1);
    });

    // Tempo and meter are read once, from the first song that has both a Tempo and a Beat; a song
    // missing either leaves this set, and the maps of later songs are ignored.
    bool meterPending = true;

    for (auto* unit : units->getChildIterator())
    {
        if (unit->isTextElement() || unit->getStringAttribute ("Category") != "SingerSong")
            continue;

        const auto group = unit->getStringAttribute ("Group");
        // With duplicate group Ids, indexOf finds the first, so every such unit goes to the first
        // group's track.
        const int trackIndex = ids.indexOf (group);

        if (trackIndex < 0)
            refuseScoreAt (doc.placeOf (*unit), "the song unit's Group " + group.quoted() + " is none of the singers' groups.");

        const auto* song = child (*unit, "Song", true);

        if (song == nullptr)
            refuseScoreAt (doc.placeOf (*unit), "the song unit has no Song.");

        if (meterPending)
        {
            const auto* tempo = child (*song, "Tempo", true);
            const auto* beat = child (*song, "Beat", true);

            if (tempo != nullptr && beat != nullptr)
            {
                int number = 0;

                forEachChild (*tempo, "Sound", [&] (const juce::XmlElement& e)
                {
                    doc.at (e, [&]
                    {
                        const auto where = "Tempo change " + juce::String (++number);
                        // Tempo clocks are converted to ticks; the meter clocks below are not,
                        // because only the measure number they fall on is kept.
                        const juce::int64 position = requireTicks (intAttribute (e, "Clock", where), ccsTickFactor, where);
                        const double bpm = doubleAttribute (e, "Tempo", where);
                        requireTempo (position, bpm, where);
                        project.addTempoMarker (new TempoMarker (position, bpm));
                    });
                });

                std::vector<MeterAtClock> meters;
                number = 0;

                forEachChild (*beat, "Time", [&] (const juce::XmlElement& e)
                {
                    doc.at (e, [&]
                    {
                        const auto where = "Meter change " + juce::String (++number);
                        const juce::int64 clock = intAttribute (e, "Clock", where);
                        const int beats = intAttribute (e, "Beats", where), beatType = intAttribute (e, "BeatType", where);
                        // No measure is known yet, so the checked signature gets -1 for a negative
                        // clock and 0 otherwise.
                        requireMeter (TimeSignature (clock < 0 ? -1 : 0, beats, beatType), where);
                        // A meter off a bar line is moved to the next one, placed using only the
                        // meters listed before it.
                        const auto bar = barAtOrAfter (meters, clock);
                        project.addTimeSignature (new TimeSignature (requireIntRange (bar.measure, where + ": the measure"), beats, beatType));
                        // The snapped bar, not the raw clock, is remembered, so later meters count
                        // whole measures from it.
                        meters.push_back ({ bar.clock, bar.measure, beats, beatType });
                    });
                });

                meterPending = false;
            }
        }

        if (const auto* score = child (*song, "Score", true))
        {
            auto* track = project.getTrack (trackIndex);

            int number = 0;

            forEachChild (*score, "Note", [&] (const juce::XmlElement& n)
            {
                doc.at (n, [&]
                {
                    const auto where = "Note " + juce::String (++number) + " of group " + group.quoted();

                    // A note has no place, length, key or lyric by default.
                    for (const char* required : { "Clock", "Duration", "PitchStep", "PitchOctave", "Lyric" })
                        if (! n.hasAttribute (required))
                            refuseScore (where + " has no " + required + ".");

                    // The presence check above is needed because intAttribute would read a missing
                    // Clock or Duration as 0 rather than refuse it.
                    auto note = std::make_unique<Note>();
                    note->onset = requireTicks (intAttribute (n, "Clock", where), ccsTickFactor, where + ": the Clock");
                    note->duration = requireTicks (intAttribute (n, "Duration", where), ccsTickFactor, where + ": the Duration");
                    // Step plus 12 per octave above -1, e.g. step 0 in octave 4 gives 60; summed
                    // in 64 bits so the range check sees any overflow.
                    note->pitch = requireIntRange ((juce::int64) intAttribute (n, "PitchStep", where)
                                                       + 12 * ((juce::int64) intAttribute (n, "PitchOctave", where) + 1),
                                                   where + ": the key");
                    note->lyric = n.getStringAttribute ("Lyric");
                    requireNote (*note, where);
                    track->addNote (note.release());
                });
            });
        }
    }

    ensureMinimalContent (project);
    return importSucceeded;
}

int importCcsFile (Project& project, const juce::File& file, juce::String* reason)
{
    juce::MemoryBlock bytes;

    if (! file.loadFileAsData (bytes))
    {
        if (reason != nullptr)
            *reason = "The file cannot be read.";

        return importFailed;
    }

    return importCcsData (project, bytes.getData(), bytes.getSize(), reason);
}
