#include "VprImporter.h"

namespace
{
    // A value of an object; a void value for a missing key or a value that
    // is not an object.
    juce::var get (const juce::var& object, const char* key)
    {
        if (auto* o = object.getDynamicObject())
            return o->getProperty (key);

        return {};
    }

    bool has (const juce::var& object, const char* key)
    {
        return object.getDynamicObject() != nullptr && object.getDynamicObject()->hasProperty (key);
    }

    double asDouble (const juce::var& v)
    {
        return v.isInt() || v.isInt64() || v.isDouble() || v.isBool() ? (double) v : 0.0;
    }

    // Numbers as 64-bit integers; a fraction is truncated, a value beyond
    // the range held at its ends.
    juce::int64 asInt64 (const juce::var& v)
    {
        if (v.isInt() || v.isInt64() || v.isBool())
            return (juce::int64) v;

        if (v.isDouble())
            return truncateToTicks ((double) v);

        return 0;
    }

    int asInt (const juce::var& v)
    {
        return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(),
                                   (juce::int64) std::numeric_limits<int>::max(), asInt64 (v));
    }

    bool asBool (const juce::var& v)
    {
        return v.isBool() || v.isInt() || v.isInt64() ? (bool) v : false;
    }

    juce::String asText (const juce::var& v)
    {
        return v.isString() ? v.toString() : juce::String();
    }

    const juce::Array<juce::var>* arrayOf (const juce::var& object, const char* key)
    {
        if (auto* o = object.getDynamicObject())
            if (auto* v = o->getProperties().getVarPointer (key))
                return v->getArray();

        return nullptr;
    }
}

bool readVprMasterTrack (Project& project, juce::int64 factor, const juce::var& masterTrack)
{
    if (! has (masterTrack, "tempo") || ! has (masterTrack, "timeSig"))
        return false;

    const auto tempo = get (masterTrack, "tempo");

    if (has (tempo, "global") && asBool (get (get (tempo, "global"), "isEnabled")))
        project.addTempoMarker (new TempoMarker (0, asDouble (get (get (tempo, "global"), "value")) / 100.0));

    // The model refuses tempos <= 0 and meters that are not positive.
    if (const auto* events = arrayOf (tempo, "events"))
        for (const auto& e : *events)
            project.addTempoMarker (new TempoMarker (scaleImportTicks (asInt64 (get (e, "pos")), factor),
                                                     asDouble (get (e, "value")) / 100.0));

    if (const auto* events = arrayOf (get (masterTrack, "timeSig"), "events"))
        for (const auto& e : *events)
            project.addTimeSignature (new TimeSignature (asInt (get (e, "bar")), asInt (get (e, "numer")),
                                                         asInt (get (e, "denom"))));

    return true;
}

int readVprNote (Note& note, const juce::var& value, juce::int64 factor, const VprImportOptions& options)
{
    note.lyric = asText (get (value, "lyric"));

    if (options.showPhonemesInComments)
        note.comment = asText (get (value, "phoneme"));

    note.onset = addImportTicks (note.onset, scaleImportTicks (asInt64 (get (value, "pos")), factor));
    note.duration = scaleImportTicks (asInt64 (get (value, "duration")), factor);
    note.pitch = asInt (get (value, "number"));
    return 1;
}

int readVprTrack (Track& track, Project& project, const juce::var& value, juce::int64 factor,
                  const VprImportOptions& options)
{
    juce::ignoreUnused (project);
    track.setName (asText (get (value, "name")));
    auto mixer = track.getMixer();
    mixer.muted = asBool (get (value, "isMuted"));
    mixer.solo = asBool (get (value, "isSoloMode"));

    if (const auto* events = arrayOf (get (value, "volume"), "events"); events != nullptr && ! events->isEmpty())
        mixer.gainDecibel = asDouble (get (events->getReference (0), "value")) / 10.0;

    // Pans beyond +-100 are held at the ends of the mixer's range.
    if (const auto* events = arrayOf (get (value, "panpot"), "events"); events != nullptr && ! events->isEmpty())
        mixer.pan = juce::jlimit (-1.0, 1.0, asDouble (get (events->getReference (0), "value")) / 100.0);

    track.setMixer (mixer);

    if (! has (value, "parts"))
        return 1;

    CurvePoints sensitivity, bend;
    const juce::int64 interval = track.parameters.getInterval();

    if (const auto* parts = arrayOf (value, "parts"))
    {
        for (const auto& part : *parts)
        {
            const juce::int64 partStart = scaleImportTicks (asInt64 (get (part, "pos")), factor);

            if (const auto* controllers = arrayOf (part, "controllers"))
            {
                for (const auto& c : *controllers)
                {
                    const auto* events = arrayOf (c, "events");

                    if (events == nullptr)
                        continue;

                    const auto name = asText (get (c, "name"));

                    for (const auto& e : *events)
                    {
                        const juce::int64 ticks = addImportTicks (scaleImportTicks (asInt64 (get (e, "pos")), factor), partStart);
                        const int index = importSampleIndex (ticks, interval);
                        const float v = toFloatHeld (asDouble (get (e, "value")));

                        // Points without a finite value are dropped.
                        if (! options.importPitchBend || ! std::isfinite (v))
                            continue;

                        if (name == "pitchBendSens")
                            sensitivity.emplace_back (index, v);
                        else if (name == "pitchBend")
                            bend.emplace_back (index, (float) ((double) v * (1.0 / 8192.0)));
                    }
                }
            }

            if (const auto* notes = arrayOf (part, "notes"))
            {
                for (const auto& n : *notes)
                {
                    auto* note = new Note();
                    note->onset = partStart;
                    readVprNote (*note, n, factor, options);
                    track.addNote (note);
                }
            }
        }
    }

    scaleBendBySensitivity (bend, sensitivity);
    auto curve = buildCurveFromPoints (bend);

    const juce::ScopedWriteLock w (track.getParameterLock());
    track.getParameterCurve (ParameterKind::pitchDelta).swap (curve);
    return 1;
}

int importVprData (Project& project, const void* data, size_t size, ScoreImportChooser& chooser)
{
    juce::ZipFile zip (new juce::MemoryInputStream (data, size, false), true);
    int index = zip.getIndexOfFileName ("Project\\sequence.json");

    if (index < 0)
        index = zip.getIndexOfFileName ("Project/sequence.json");

    std::unique_ptr<juce::InputStream> stream (index >= 0 ? zip.createStreamForEntry (index) : nullptr);

    if (stream == nullptr)
        return importFailed;

    const auto options = chooser.showVprImportOptions();

    if (options.cancelled)
        return importCancelled;

    emptyProjectForImport (project);

    // Read whole, but no further than any real sequence reaches.
    juce::MemoryBlock bytes;
    stream->readIntoMemoryBlock (bytes, maxVprSequenceBytes + 1);

    if (bytes.getSize() > (size_t) maxVprSequenceBytes)
        return importFailed;

    const auto text = textFromFileBytes (bytes.getData(), bytes.getSize());
    juce::var root;

    if (! jsonNestingWithin (text, maxScoreNesting) || juce::JSON::parse (text, root).failed())
        return importFailed;

    if (! has (root, "masterTrack") || ! has (root, "tracks"))
        return importFailed;

    const juce::int64 factor = ticksPerQuarterNote / 480;

    if (! readVprMasterTrack (project, factor, get (root, "masterTrack")))
        return importFailed;

    const auto* tracks = arrayOf (root, "tracks");

    if (tracks == nullptr)
        return importFailed;

    for (const auto& t : *tracks)
    {
        std::unique_ptr<Track> track (createImportTrack (project));
        readVprTrack (*track, project, t, factor, options);
        project.addTrack (track.release(), -1);
    }

    ensureMinimalContent (project);
    return importSucceeded;
}

int importVprFile (Project& project, const juce::File& file, ScoreImportChooser& chooser)
{
    juce::MemoryBlock bytes;

    if (! file.loadFileAsData (bytes))
        return importFailed;

    return importVprData (project, bytes.getData(), bytes.getSize(), chooser);
}
