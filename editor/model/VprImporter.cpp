#include "VprImporter.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

// The sequence is read with RapidJSON, whose parser takes every number
// without undefined behaviour: integers beyond 64 bits arrive as doubles and
// numbers beyond the double range are parse errors. Values are then checked
// here, field by field, before they reach the model.
namespace
{
    using Value = rapidjson::Value;

    // A member of an object; null for a missing key or a value that is not
    // an object.
    const Value* get (const Value* object, const char* key)
    {
        if (object == nullptr || ! object->IsObject())
            return nullptr;

        const auto m = object->FindMember (key);
        return m != object->MemberEnd() ? &m->value : nullptr;
    }

    bool has (const Value* object, const char* key)
    {
        return get (object, key) != nullptr;
    }

    // A number that is there must be a number; a missing one (or null) is 0.
    bool isAbsent (const Value* v)
    {
        return v == nullptr || v->IsNull();
    }

    double asDouble (const Value* v, const juce::String& what)
    {
        if (isAbsent (v))
            return 0.0;

        if (! v->IsNumber())
            refuseScore (what + " is not a number.");

        return v->GetDouble();
    }

    // Numbers as 64-bit integers; a fraction is truncated. An integer beyond
    // 64 bits (which arrives as a double) or beyond what the field can hold
    // refuses the file.
    juce::int64 asInt64 (const Value* v, const juce::String& what)
    {
        if (isAbsent (v))
            return 0;

        if (v->IsInt64())
            return v->GetInt64();

        if (! v->IsNumber())
            refuseScore (what + " is not a number.");

        const double d = v->GetDouble();

        if (! (std::abs (d) < 9.0e15))
            refuseScore (what + " is " + juce::String (d) + ", beyond what it can hold.");

        return (juce::int64) d;
    }

    int asInt (const Value* v, const juce::String& what)
    {
        return requireIntRange (asInt64 (v, what), what);
    }

    bool asBool (const Value* v)
    {
        if (v == nullptr)
            return false;

        if (v->IsBool())
            return v->GetBool();

        return v->IsInt64() && v->GetInt64() != 0;
    }

    juce::String asText (const Value* v)
    {
        return v != nullptr && v->IsString() ? juce::String::fromUTF8 (v->GetString(), (int) v->GetStringLength())
                                             : juce::String();
    }

    const Value* arrayOf (const Value* object, const char* key)
    {
        const auto* v = get (object, key);
        return v != nullptr && v->IsArray() ? v : nullptr;
    }
}

bool readVprMasterTrack (Project& project, juce::int64 factor, const Value& masterTrack)
{
    if (! has (&masterTrack, "tempo") || ! has (&masterTrack, "timeSig"))
        return false;

    const auto* tempo = get (&masterTrack, "tempo");
    const auto* global = get (tempo, "global");

    if (global != nullptr && asBool (get (global, "isEnabled")))
    {
        const double bpm = asDouble (get (global, "value"), "The global tempo") / 100.0;
        requireTempo (0, bpm, "The global tempo");
        project.addTempoMarker (new TempoMarker (0, bpm));
    }

    if (const auto* events = arrayOf (tempo, "events"))
    {
        int number = 0;

        for (const auto& e : events->GetArray())
        {
            const auto where = "Tempo change " + juce::String (++number);
            const juce::int64 position = requireTicks (asInt64 (get (&e, "pos"), where), factor, where);
            const double bpm = asDouble (get (&e, "value"), where) / 100.0;
            requireTempo (position, bpm, where);
            project.addTempoMarker (new TempoMarker (position, bpm));
        }
    }

    if (const auto* events = arrayOf (get (&masterTrack, "timeSig"), "events"))
    {
        int number = 0;

        for (const auto& e : events->GetArray())
        {
            const auto where = "Meter change " + juce::String (++number);
            const TimeSignature s (asInt (get (&e, "bar"), where), asInt (get (&e, "numer"), where),
                                   asInt (get (&e, "denom"), where));
            requireMeter (s, where);
            project.addTimeSignature (new TimeSignature (s));
        }
    }

    return true;
}

int readVprNote (Note& note, const Value& value, juce::int64 factor, const VprImportOptions& options,
                 const juce::String& where)
{
    note.lyric = asText (get (&value, "lyric"));

    if (options.showPhonemesInComments)
        note.comment = asText (get (&value, "phoneme"));

    note.onset = requireTickSum (note.onset, requireTicks (asInt64 (get (&value, "pos"), where), factor, where), where);
    note.duration = requireTicks (asInt64 (get (&value, "duration"), where), factor, where);
    note.pitch = asInt (get (&value, "number"), where + ": the key");
    requireNote (note, where);
    return 1;
}

int readVprTrack (Track& track, Project& project, const Value& value, juce::int64 factor,
                  const VprImportOptions& options, const juce::String& where)
{
    juce::ignoreUnused (project);
    track.setName (asText (get (&value, "name")));
    auto mixer = track.getMixer();
    mixer.muted = asBool (get (&value, "isMuted"));
    mixer.solo = asBool (get (&value, "isSoloMode"));

    if (const auto* events = arrayOf (get (&value, "volume"), "events"); events != nullptr && ! events->Empty())
        mixer.gainDecibel = asDouble (get (&(*events)[0], "value"), where + ": the volume") / 10.0;

    if (const auto* events = arrayOf (get (&value, "panpot"), "events"); events != nullptr && ! events->Empty())
        mixer.pan = requirePan (asDouble (get (&(*events)[0], "value"), where + ": the pan") / 100.0, where);

    track.setMixer (mixer);

    if (! has (&value, "parts"))
        return 1;

    CurvePoints sensitivity, bend;
    const juce::int64 interval = track.parameters.getInterval();
    int partNumber = 0, noteNumber = 0;

    if (const auto* parts = arrayOf (&value, "parts"))
    {
        for (const auto& part : parts->GetArray())
        {
            const auto partWhere = "Part " + juce::String (++partNumber) + " of " + where.toLowerCase();
            const juce::int64 partStart = requireTicks (asInt64 (get (&part, "pos"), partWhere), factor, partWhere);

            if (const auto* controllers = arrayOf (&part, "controllers"))
            {
                for (const auto& c : controllers->GetArray())
                {
                    const auto* events = arrayOf (&c, "events");

                    if (events == nullptr)
                        continue;

                    const auto name = asText (get (&c, "name"));
                    const auto control = "A control of " + partWhere.toLowerCase();

                    for (const auto& e : events->GetArray())
                    {
                        const juce::int64 ticks = requireTickSum (requireTicks (asInt64 (get (&e, "pos"), control), factor, control),
                                                                  partStart, control);
                        const int index = requireSampleIndex (ticks, interval, control);
                        const float v = requireFloat (asDouble (get (&e, "value"), control), control);

                        if (! options.importPitchBend)
                            continue;

                        if (name == "pitchBendSens")
                            sensitivity.emplace_back (index, v);
                        else if (name == "pitchBend")
                            bend.emplace_back (index, (float) ((double) v * (1.0 / 8192.0)));
                    }
                }
            }

            if (const auto* notes = arrayOf (&part, "notes"))
            {
                for (const auto& n : notes->GetArray())
                {
                    auto note = std::make_unique<Note>();
                    note->onset = partStart;
                    readVprNote (*note, n, factor, options, "Note " + juce::String (++noteNumber) + " of " + where.toLowerCase());
                    track.addNote (note.release());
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

int importVprData (Project& project, const void* data, size_t size, ScoreImportChooser& chooser, juce::String* reason)
{
    return readOrRefuse (reason, [&] { return readVprData (project, data, size, chooser); });
}

int readVprData (Project& project, const void* data, size_t size, ScoreImportChooser& chooser)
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

    // The text as UTF-8, whatever mark the member starts with; the parser
    // walks the nesting without recursion.
    const auto text = textFromFileBytes (bytes.getData(), bytes.getSize());
    rapidjson::Document root;
    root.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag> (text.toRawUTF8(),
                                                                                        text.getNumBytesAsUTF8());

    if (root.HasParseError())
        refuseScore (juce::String ("The sequence is not valid JSON (") + rapidjson::GetParseError_En (root.GetParseError())
                     + " at byte " + juce::String ((juce::int64) root.GetErrorOffset()) + ").");

    if (! has (&root, "masterTrack") || ! has (&root, "tracks"))
        return importFailed;

    const juce::int64 factor = ticksPerQuarterNote / 480;

    if (! readVprMasterTrack (project, factor, *get (&root, "masterTrack")))
        return importFailed;

    const auto* tracks = arrayOf (&root, "tracks");

    if (tracks == nullptr)
        return importFailed;

    int number = 0;

    for (const auto& t : tracks->GetArray())
    {
        std::unique_ptr<Track> track (createImportTrack (project));
        readVprTrack (*track, project, t, factor, options, "Track " + juce::String (++number));
        project.addTrack (track.release(), -1);
    }

    ensureMinimalContent (project);
    return importSucceeded;
}

int importVprFile (Project& project, const juce::File& file, ScoreImportChooser& chooser, juce::String* reason)
{
    juce::MemoryBlock bytes;

    if (! file.loadFileAsData (bytes))
        return importFailed;

    return importVprData (project, bytes.getData(), bytes.getSize(), chooser, reason);
}
