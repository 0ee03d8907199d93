/*
 * Reads VSQX XML scores into a project; a root tag other than vsq3 selects the short tag names of
 * the mixer. readVsqxData walks the root's children in file order. The master track sets the tick
 * factor, the pre-measure offset, the meters and the tempos. Each track reads its parts' notes and
 * control curves, and the mixer, read last, finds tracks by the display order their track number
 * set. Positions are scaled by the tick factor and shifted back by the pre-measure length, so the
 * score starts where the pre-measures end. Each step runs inside at(), so a refusal names the XML
 * element it came from.
 */
#include "VsqxImporter.h"

#include "XmlScoreHelpers.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace XmlScore;

namespace
{
    // These are the values passed as the case flag to is() and child().
    constexpr bool exact = false, anyCase = true;

    // Runs read(), placing its refusals at the element when the document is known.
    template <typename Read>
    void at (const XmlScoreDocument* doc, const juce::XmlElement& e, Read&& read)
    {
        if (doc != nullptr)
            doc->at (e, std::forward<Read> (read));
        else
            read();
    }

    // An element's value, which must be a number: where names its place.
    int intValue (const juce::XmlElement& e, const juce::String& where)
    {
        // Refusals name the place and the tag, as in Note 2 of part 1 of track 1: the "durTick".
        return requireInt (value (e), where + ": the " + e.getTagName().quoted());
    }

    double doubleValue (const juce::XmlElement& e, const juce::String& where)
    {
        return requireNumber (value (e), where + ": the " + e.getTagName().quoted());
    }

    // The seven point lists of one part.
    struct PartCurves
    {
        // These are gathered as points while a part is read. sensitivity only scales bend, so six
        // of the seven lists become curves.
        CurvePoints loudness, voicing, sensitivity, bend, breathiness, gender, tension;
    };

    void appendPoint (CurvePoints& list, int index, double v)
    {
        // requireFloat refuses a value a float cannot hold, naming it only as a control value.
        list.emplace_back (index, requireFloat (v, "A control value"));
    }

    void appendControl (PartCurves& c, const juce::String& id, int raw, int index, const VsqxImportOptions& o)
    {
        // Each control is matched by its long or its one-letter id; an id that matches none is
        // dropped.
        if (id == "DYN" || id == "D")
        {
            if (! o.importDyn)
                return;

            // The check for a negative value is passed over when importDyn is off, because the
            // return comes first.
            if (raw < 0)
                refuseScore ("A DYN control has the value " + juce::String (raw) + ".");

            // DYN is taken as a ratio to 64 (0.015625 is 1/64), expressed in decibels. Raw 32
            // gives about -6.02 dB, 128 about +6.02, 64 exactly 0, and 0 a fixed -80 instead of
            // the log of zero. Loudness is floored at -12 dB.
            const float dB = raw == 64 ? 0.0f : raw == 0 ? -80.0f : (float) (20.0 * std::log10 (raw * 0.015625));
            appendPoint (c.loudness, index, std::max (-12.0f, dB));

            // With conversion on, the part below -12 dB goes to voicing. Raw 8 gives about -18.06
            // dB, so voicing is 10^(-6.06/20) - 1, about -0.50; raw 0 gives nearly -1. Values
            // between -12 dB and 0, other than raw 64, add no voicing point.
            if (o.convertOutOfRangeDynToVoicing)
            {
                if (raw == 64)
                    appendPoint (c.voicing, index, 0.0f);
                else if (dB < -12.0f)
                    appendPoint (c.voicing, index, (float) (std::pow (10.0, (double) (dB + 12.0f) / 20.0) - 1.0));
            }
        }
        else if (id == "PBS" || id == "S")
        {
            if (o.importPitAndPbs)
                appendPoint (c.sensitivity, index, (float) raw);
        }
        else if (id == "PIT" || id == "P")
        {
            // Raw PIT is divided by 8192, so 4096 gives 0.5; PBS stays raw and scales it later in
            // readVsqxPart.
            if (o.importPitAndPbs)
                appendPoint (c.bend, index, (float) (raw * (1.0 / 8192.0)));
        }
        else if (id == "BRE" || id == "B")
        {
            // BRE is divided by 128 (0.0078125), so raw 64 gives 0.5.
            if (o.importBre)
                appendPoint (c.breathiness, index, (float) (raw * 0.0078125));
        }
        else if (id == "GEN" || id == "G")
        {
            // GEN is centred on 64 and scaled to ±0.8: raw 0 gives -0.8 and 128 gives 0.8.
            if (o.importGen)
                appendPoint (c.gender, index, (float) ((raw * 0.015625 - 1.0) * 0.8));
        }
        else if (id == "BRI" || id == "R")
        {
            if (o.approximateBriUsingTension)
            {
                // BRI maps to tension centred on 64, with the upper side halved: raw 128 gives
                // 0.5, 96 gives 0.25 and 0 gives -1.
                const float t = (float) (raw * 0.015625 - 1.0);
                appendPoint (c.tension, index, raw == 64 ? 0.0f : (t > 0.0f ? t * 0.5f : t));
            }
        }
    }
}

int readVsqxNoteStyle (Note& note, Project& project, const juce::XmlElement& style, const juce::String& where,
                       const XmlScoreDocument* doc)
{
    // Only attr or v children whose id is vibLen count, and each is applied in turn.
    for (auto* c : style.getChildIterator())
    {
        if (! is (*c, "attr", "v", exact) || c->getStringAttribute ("id") != "vibLen")
            continue;

        int v = 0;
        at (doc, *c, [&] { v = intValue (*c, where); });

        // A length of 0 switches the vibrato off through dF0Vbr; any other length moves its start.
        if (v == 0)
        {
            note.properties.dF0Vbr = 0.0f;
        }
        else if (const auto* m = project.getTempoMarkerAt (note.onset))
        {
            // 705600000 is the model's ticks per quarter note (480 × 1,470,000), so this is the
            // note's length in seconds: a quarter note at 120 bpm lasts 0.5 s. A vibLen of 25 then
            // starts the vibrato at 0.75 × 0.5 = 0.375 s.
            const double seconds = ((double) note.duration / 705600000.0) * 60.0 / m->beatPerMinute;
            note.properties.tF0VbrStart = requireFloat (((100 - (double) v) / 100.0) * seconds, where + ": the vibrato");
        }
    }

    return 1;
}

int readVsqxPart (Track& track, Project& project, const juce::XmlElement& part, juce::int64 tickFactor,
                  const VsqxImportOptions& options, juce::int64 preMeasureTicks, const juce::String& where,
                  const XmlScoreDocument* doc)
{
    // Until a posTick child appears, the part starts where the pre-measures start, which lies
    // before 0 in the model's time.
    juce::int64 partStart = -preMeasureTicks;
    int notes = 0;
    PartCurves c;
    const juce::int64 interval = track.parameters.getInterval();

    // Children are handled in file order, so controls and notes that come before the part's
    // posTick are placed from the initial partStart.
    for (auto* e : part.getChildIterator())
    {
        if (is (*e, "posTick", "t", exact))
        {
            at (doc, *e, [&] { partStart = requireTickSum (requireTicks (intValue (*e, where), tickFactor, where), -preMeasureTicks, where); });
        }
        else if (is (*e, "mCtrl", "cc", exact))
        {
            const bool longNames = e->getTagName() == "mCtrl";
            const auto* pos = child (*e, longNames ? "posTick" : "t", anyCase);
            const auto* val = child (*e, longNames ? "attr" : "v", anyCase);

            // A control missing its position or its value is skipped without a refusal.
            if (pos == nullptr || val == nullptr)
                continue;

            at (doc, *e, [&]
            {
                const auto control = "A control of " + where.toLowerCase();
                const juce::int64 ticks = requireTickSum (requireTicks (intValue (*pos, control), tickFactor, control), partStart, control);
                appendControl (c, val->getStringAttribute ("id"), intValue (*val, control),
                               requireSampleIndex (ticks, interval, control), options);
            });
        }
        else if (e->getTagName() == "note")
        {
            at (doc, *e, [&]
            {
                auto note = std::make_unique<Note>();
                const auto at = "Note " + juce::String (++notes) + " of " + where.toLowerCase();
                // A note's position is relative to its part, so onset starts at partStart and the
                // note's posTick is added to it.
                note->onset = partStart;
                bool hasPosition = false, hasLength = false, hasKey = false, hasLyric = false;

                for (auto* n : e->getChildIterator())
                {
                    if (is (*n, "posTick", "t", exact))
                    {
                        note->onset = requireTickSum (partStart, requireTicks (intValue (*n, at), tickFactor, at), at);
                        hasPosition = true;
                    }
                    else if (is (*n, "durTick", "dur", exact))
                    {
                        note->duration = requireTicks (intValue (*n, at), tickFactor, at);
                        hasLength = true;
                    }
                    else if (is (*n, "noteNum", "n", exact))
                    {
                        note->pitch = intValue (*n, at);
                        hasKey = true;
                    }
                    else if (is (*n, "lyric", "y", exact))
                    {
                        note->lyric = value (*n);
                        hasLyric = true;
                    }
                    else if (is (*n, "phnms", "p", exact))
                    {
                        if (options.showPhonemesInComments)
                            note->comment = value (*n);
                    }
                    else if (is (*n, "noteStyle", "nStyle", exact))
                    {
                        readVsqxNoteStyle (*note, project, *n, at, doc);
                    }
                }

                // A note has no place, length, key or lyric by default.
                const char* missing = ! hasPosition ? "position (posTick or t)"
                                    : ! hasLength   ? "length (durTick or dur)"
                                    : ! hasKey      ? "key (noteNum or n)"
                                    : ! hasLyric    ? "lyric (lyric or y)"
                                                    : nullptr;

                // The fields are checked in this order, so only the first missing one is named.
                if (missing != nullptr)
                    refuseScore (at + " has no " + missing + ".");

                // requireNote checks the finished note before the track takes it; a refusal
                // anywhere above deletes the note through the unique_ptr.
                requireNote (*note, at);
                track.addNote (note.release());
            });
        }
    }

    // The bend is scaled by the sensitivity only after the whole part has been read.
    scaleBendBySensitivity (c.bend, c.sensitivity);

    // The curves are filled under the track's parameter lock, each list into its matching curve.
    const juce::ScopedWriteLock w (track.getParameterLock());
    fillCurveFromPoints (track.getParameterCurve (ParameterKind::loudness), c.loudness);
    fillCurveFromPoints (track.getParameterCurve (ParameterKind::voicing), c.voicing);
    fillCurveFromPoints (track.getParameterCurve (ParameterKind::pitchDelta), c.bend);
    fillCurveFromPoints (track.getParameterCurve (ParameterKind::breathiness), c.breathiness);
    fillCurveFromPoints (track.getParameterCurve (ParameterKind::gender), c.gender);
    fillCurveFromPoints (track.getParameterCurve (ParameterKind::tension), c.tension);
    return 1;
}

int readVsqxTrack (Track& track, Project& project, const juce::XmlElement& vsTrack, juce::int64 tickFactor,
                   const VsqxImportOptions& options, juce::int64 preMeasureTicks, const juce::String& where,
                   const XmlScoreDocument* doc)
{
    int parts = 0;

    for (auto* e : vsTrack.getChildIterator())
    {
        // The track number becomes the display order, which readVsqxMixer later uses to find this
        // track.
        if (is (*e, "vsTrackNo", "tNo", exact))
            at (doc, *e, [&] { track.setDisplayOrder (importDisplayOrder (intValue (*e, where))); });
        else if (is (*e, "trackName", "name", exact))
            track.setName (value (*e));
        else if (is (*e, "musicalPart", "vsPart", exact))
            at (doc, *e, [&] { readVsqxPart (track, project, *e, tickFactor, options, preMeasureTicks,
                                             "Part " + juce::String (++parts) + " of " + where.toLowerCase(), doc); });
    }

    return 1;
}

int vsqxPreMeasures (const juce::XmlElement& masterTrack)
{
    int preMeasures = 0;

    // Only the last preMeasure element counts; without one the count is 0.
    for (auto* e : masterTrack.getChildIterator())
        if (e->getTagName().equalsIgnoreCase ("preMeasure"))
            preMeasures = intValue (*e, "The master track");

    // The range check keeps the loop in vsqxPreMeasureTicks bounded by maxVsqxPreMeasures.
    if (preMeasures < 0 || preMeasures > maxVsqxPreMeasures)
        refuseScore ("The score opens with " + juce::String (preMeasures) + " pre-measures.");

    return preMeasures;
}

juce::int64 vsqxPreMeasureTicks (const juce::XmlElement& masterTrack)
{
    const int preMeasures = vsqxPreMeasures (masterTrack);
    std::vector<TimeSignature> meters;

    for (auto* e : masterTrack.getChildIterator())
    {
        if (! e->getTagName().equalsIgnoreCase ("timeSig"))
            continue;

        TimeSignature s (0, 4, 4);

        for (auto* c : e->getChildIterator())
        {
            if (is (*c, "posMes", "m", exact))
                s.measure = intValue (*c, "A meter change");
            else if (is (*c, "nume", "nu", exact))
                s.beatPerMeasure = intValue (*c, "A meter change");
            else if (is (*c, "denomi", "de", exact))
                s.beatGranularity = intValue (*c, "A meter change");
        }

        // Invalid meters are skipped here without a refusal; readVsqxMasterTrack refuses them when
        // it adds them.
        if (s.beatPerMeasure > 0 && s.beatGranularity > 0 && s.measure >= 0)
            meters.push_back (s);
    }

    // stable_sort keeps file order among meters at the same measure, so the later one in the file
    // wins in the loop below.
    std::stable_sort (meters.begin(), meters.end(), [] (const auto& a, const auto& b) { return a.measure < b.measure; });

    // Each pre-measure is as long as the meter in force there makes it.
    juce::int64 ticks = 0;

    // Each pre-measure takes the last meter at or before it, else 4/4. With two pre-measures and a
    // 3/4 meter at measure 0, the offset is two 3/4 measures; requireTickSum refuses a total the
    // model cannot hold.
    for (int m = 0; m < preMeasures; ++m)
    {
        TimeSignature inForce (0, 4, 4);

        for (const auto& s : meters)
            if (s.measure <= m)
                inForce = s;

        ticks = requireTickSum (ticks, inForce.getMeasureLength(), "The pre-measures");
    }

    return ticks;
}

int readVsqxMasterTrack (Project& project, const juce::XmlElement& masterTrack, juce::int64& tickFactor,
                         juce::int64* preMeasureTicksOut, const XmlScoreDocument* doc)
{
    // Positions count from the start of the pre-measures; the score starts
    // where they end (the format's own editor shows bar 1 there).
    int preMeasures = 0;
    juce::int64 preMeasureTicks = 0;

    at (doc, masterTrack, [&]
    {
        // The pre-measures are counted before the loop, so meters and tempos are shifted whatever
        // the order of the elements. The tick factor, by contrast, changes inside the loop, so a
        // resolution element affects only the tempos after it.
        preMeasures = vsqxPreMeasures (masterTrack);
        preMeasureTicks = vsqxPreMeasureTicks (masterTrack);
    });

    if (preMeasureTicksOut != nullptr)
        *preMeasureTicksOut = preMeasureTicks;

    int meters = 0, tempos = 0;

    for (auto* e : masterTrack.getChildIterator())
    {
        at (doc, *e, [&]
        {
            if (e->getTagName().equalsIgnoreCase ("resolution"))
            {
                // Positions are divided by the resolution: 0 or below is no score,
                // and one finer than the model's ticks would put every position at 0.
                const int r = intValue (*e, "The master track");

                if (r <= 0 || r > ticksPerQuarterNote)
                    refuseScore ("The resolution is " + juce::String (r) + " ticks per quarter note.");

                // The factor is model ticks per score tick: resolution 480 gives 1,470,000 and 960
                // gives 735,000. It also scales the tracks read after this master track.
                tickFactor = (juce::int64) (705600000 / r);
            }
            else if (e->getTagName().equalsIgnoreCase ("timeSig"))
            {
                TimeSignature s (0, 4, 4);
                const auto where = "Meter change " + juce::String (++meters);

                for (auto* c : e->getChildIterator())
                {
                    if (is (*c, "posMes", "m", exact))
                        s.measure = intValue (*c, where);
                    else if (is (*c, "nume", "nu", exact))
                        s.beatPerMeasure = intValue (*c, where);
                    else if (is (*c, "denomi", "de", exact))
                        s.beatGranularity = intValue (*c, where);
                }

                // The meter is checked at its raw measure, then moved back by the pre-measure
                // count. With one pre-measure, a meter at measure 3 lands on 2, and one at measure
                // 0 stays on 0.
                requireMeter (s, where);
                // A meter within the pre-measures is in force where the score starts.
                s.measure = juce::jmax (0, s.measure - preMeasures);
                project.addTimeSignature (new TimeSignature (s));
            }
            else if (e->getTagName().equalsIgnoreCase ("tempo"))
            {
                TempoMarker m (0, 120.0);
                const auto where = "Tempo change " + juce::String (++tempos);

                for (auto* c : e->getChildIterator())
                {
                    if (is (*c, "posTick", "t", exact))
                        m.position = requireTicks (intValue (*c, where), tickFactor, where);
                    else if (is (*c, "bpm", "v", exact))
                        m.beatPerMinute = doubleValue (*c, where) * 0.01;
                }

                requireTempo (m.position, m.beatPerMinute, where);
                // A tempo within the pre-measures is in force where the score starts.
                m.position = juce::jmax ((juce::int64) 0, m.position - preMeasureTicks);
                project.addTempoMarker (new TempoMarker (m));
            }
        });
    }

    return 1;
}

int readVsqxMixer (Project& project, const juce::XmlElement& mixer, bool generation4, const XmlScoreDocument* doc)
{
    for (auto* unit : mixer.getChildIterator())
    {
        const bool master = unit->getTagName().equalsIgnoreCase ("masterUnit");
        const bool vsUnit = unit->getTagName().equalsIgnoreCase ("vsUnit");

        if (! master && ! vsUnit)
            continue;

        at (doc, *unit, [&]
        {
            const auto* vol = child (*unit, "vol", anyCase);
            const auto* pan = child (*unit, "pan", anyCase);
            // The mute and solo tags, like the track-number tag below, differ between the
            // generations.
            const auto* mute = child (*unit, generation4 ? "m" : "mute", anyCase);
            const auto* solo = child (*unit, generation4 ? "s" : "solo", anyCase);

            const auto where = "The mixer unit " + unit->getTagName().quoted();
            // vol is in tenths of a decibel, so -50 gives -5 dB; a missing vol gives 0 dB.
            const double gain = vol != nullptr ? doubleValue (*vol, where) / 10.0 : 0.0;

            if (master)
            {
                // The master unit sets only the vocal master gain; its pan, mute and solo are not
                // read.
                project.mixer.gainVocalMasterDecibel = gain;
                return;
            }

            const auto* number = child (*unit, generation4 ? "tNo" : "vsTrackNo", anyCase);

            // A track unit without a track number, or one whose number matches no display order,
            // changes nothing.
            if (number == nullptr)
                return;

            if (auto* t = project.findTrackByDisplayOrder (intValue (*number, where)))
            {
                auto m = t->getMixer();
                m.gainDecibel = gain;
                // Pan 0..128 spans the mixer's -1..1.
                m.pan = pan != nullptr ? requirePan (doubleValue (*pan, where) * 0.015625 - 1.0, where) : 0.0;
                // Only a value of exactly 1 mutes or solos; any other number reads as off.
                m.muted = mute != nullptr && intValue (*mute, where) == 1;
                m.solo = solo != nullptr && intValue (*solo, where) == 1;
                t->setMixer (m);
            }
        });
    }

    return 1;
}

int importVsqxData (Project& project, const void* data, size_t size, ScoreImportChooser& chooser, juce::String* reason)
{
    // Refusals from readVsqxData end here; reason receives their text when given.
    return readOrRefuse (reason, [&] { return readVsqxData (project, data, size, chooser); });
}

int readVsqxData (Project& project, const void* data, size_t size, ScoreImportChooser& chooser)
{
    int tracks = 0;
    // The XML is parsed before the options are asked for, and the project is emptied only after
    // them, so cancelling leaves the project as it was.
    const XmlScoreDocument doc (data, size);
    const auto& root = doc.getRoot();

    const auto options = chooser.showVsqxImportOptions();

    if (options.cancelled)
        return importCancelled;

    emptyProjectForImport (project);
    // Any root tag other than vsq3 selects the short tag names of the mixer.
    const bool generation4 = ! root.getTagName().equalsIgnoreCase ("vsq3");
    // Until a resolution element is read, positions are taken at 480 ticks per quarter note.
    juce::int64 tickFactor = ticksPerQuarterNote / 480;
    juce::int64 preMeasureTicks = 0;

    for (auto* e : root.getChildIterator())
    {
        if (e->getTagName().equalsIgnoreCase ("masterTrack"))
        {
            // The master track is read where it stands in the file, so tracks before it are scaled
            // by the default factor and get no pre-measure offset.
            readVsqxMasterTrack (project, *e, tickFactor, &preMeasureTicks, &doc);
        }
        else if (e->getTagName().equalsIgnoreCase ("vsTrack"))
        {
            std::unique_ptr<Track> t (createImportTrack (project));
            doc.at (*e, [&] { readVsqxTrack (*t, project, *e, tickFactor, options, preMeasureTicks, "Track " + juce::String (++tracks), &doc); });
            project.addTrack (t.release(), -1);
        }
    }

    // The mixer is read after every track, so the display orders it looks up have been set; only
    // the mixer child that child() returns is read.
    if (auto* mixer = child (root, "mixer", anyCase))
        readVsqxMixer (project, *mixer, generation4, &doc);

    ensureMinimalContent (project);
    return importSucceeded;
}

int importVsqxFile (Project& project, const juce::File& file, ScoreImportChooser& chooser, juce::String* reason)
{
    juce::MemoryBlock bytes;

    if (! file.loadFileAsData (bytes))
    {
        if (reason != nullptr)
            *reason = "The file cannot be read.";

        // A file that cannot be loaded is reported as importFailed with a plain reason, without
        // passing through a refusal.
        return importFailed;
    }

    return importVsqxData (project, bytes.getData(), bytes.getSize(), chooser, reason);
}
