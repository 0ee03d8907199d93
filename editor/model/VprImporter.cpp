/*
 * Reads a VPR archive into a project. readVprData finds the sequence member in the zip, asks the
 * chooser for options, empties the project, parses the JSON and hands the master track and each
 * track to the readers below. The readers convert VPR ticks to model ticks by the factor and check
 * every value before it reaches the model. Values are reached through the small accessors in the
 * anonymous namespace, which turn missing keys into null or 0 and refuse numbers of the wrong
 * kind. Each step runs inside at(), so a refusal carries the place of the JSON object it came from
 * when the document is known.
 */
#include "VprImporter.h"

#include "JsonScoreDocument.h"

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
        // Accepting a null object lets lookups chain: get (get (x, "a"), "b") is null when any
        // step is missing, with no check in between.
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

    // Any JSON number, whole or not, comes back as a double; a string, array or object refuses,
    // with what naming the field.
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

        // Integers that fit 64 bits are taken exactly, before any passage through double could
        // round them.
        if (v->IsInt64())
            return v->GetInt64();

        if (! v->IsNumber())
            refuseScore (what + " is not a number.");

        const double d = v->GetDouble();

        // Below 9e15 a whole-valued double can be cast without loss; the negated test also refuses
        // a NaN, which fails every comparison. For example, 1e20 in a "pos" refuses with its value
        // named.
        if (! (std::abs (d) < 9.0e15))
            refuseScore (what + " is " + juce::String (d) + ", beyond what it can hold.");

        // The cast drops any fraction toward zero: 2.9 becomes 2 and -2.9 becomes -2.
        return (juce::int64) d;
    }

    int asInt (const Value* v, const juce::String& what)
    {
        // After the 64-bit checks, requireIntRange refuses a value that does not fit an int.
        return requireIntRange (asInt64 (v, what), what);
    }

    bool asBool (const Value* v)
    {
        // Unlike the numbers, a flag never refuses. Missing, null, a string or a non-integer
        // number all read as false; only a boolean true or a nonzero integer reads as true, so 1
        // is true but 1.0 is false.
        if (v == nullptr)
            return false;

        if (v->IsBool())
            return v->GetBool();

        return v->IsInt64() && v->GetInt64() != 0;
    }

    juce::String asText (const Value* v)
    {
        // A value that is not text yields an empty string rather than a refusal; the length comes
        // from the parser rather than a scan for the terminator.
        return v != nullptr && v->IsString() ? juce::String::fromUTF8 (v->GetString(), (int) v->GetStringLength())
                                             : juce::String();
    }

    const Value* arrayOf (const Value* object, const char* key)
    {
        const auto* v = get (object, key);
        // A key that is present but does not hold an array is treated like a missing one.
        return v != nullptr && v->IsArray() ? v : nullptr;
    }

    // Runs read(), placing its refusals at the value when the document is known.
    template <typename Read>
    void at (const JsonScoreDocument* doc, const Value& v, Read&& read)
    {
        if (doc != nullptr)
            doc->at (v, std::forward<Read> (read));
        else
            read();
    }
}

bool readVprMasterTrack (Project& project, juce::int64 factor, const Value& masterTrack, const JsonScoreDocument* doc)
{
    // Both keys must exist, even when they hold nothing useful. Returning false leaves the
    // refusal, and its wording, to the caller.
    if (! has (&masterTrack, "tempo") || ! has (&masterTrack, "timeSig"))
        return false;

    const auto* tempo = get (&masterTrack, "tempo");
    const auto* global = get (tempo, "global");

    // The global tempo is used only when isEnabled is true. Its value is in hundredths of a beat
    // per minute, so 12000 gives a marker of 120 at position 0.
    if (global != nullptr && asBool (get (global, "isEnabled")))
    {
        at (doc, *global, [&]
        {
            const double bpm = asDouble (get (global, "value"), "The global tempo") / 100.0;
            requireTempo (0, bpm, "The global tempo");
            project.addTempoMarker (new TempoMarker (0, bpm));
        });
    }

    if (const auto* events = arrayOf (tempo, "events"))
    {
        int number = 0;

        for (const auto& e : events->GetArray())
        {
            at (doc, e, [&]
            {
                // number counts inside the lambda, so a refusal names the event by its place in
                // the list from 1, as in Tempo change 3: the "pos".
                const auto where = "Tempo change " + juce::String (++number);
                // pos is in VPR ticks and is scaled by factor through requireTicks, so pos 480
                // with factor 1,470,000 lands one quarter note in.
                const juce::int64 position = requireTicks (asInt64 (get (&e, "pos"), where + ": the \"pos\""), factor, where);
                const double bpm = asDouble (get (&e, "value"), where + ": the \"value\"") / 100.0;
                requireTempo (position, bpm, where);
                project.addTempoMarker (new TempoMarker (position, bpm));
            });
        }
    }

    // Meter events give a bar number with a numerator and a denominator; requireMeter refuses
    // values out of range before the meter is added.
    if (const auto* events = arrayOf (get (&masterTrack, "timeSig"), "events"))
    {
        int number = 0;

        for (const auto& e : events->GetArray())
        {
            at (doc, e, [&]
            {
                const auto where = "Meter change " + juce::String (++number);
                const TimeSignature s (asInt (get (&e, "bar"), where + ": the \"bar\""), asInt (get (&e, "numer"), where + ": the \"numer\""),
                                       asInt (get (&e, "denom"), where + ": the \"denom\""));
                requireMeter (s, where);
                project.addTimeSignature (new TimeSignature (s));
            });
        }
    }

    return true;
}

int readVprNote (Note& note, const Value& value, juce::int64 factor, const VprImportOptions& options,
                 const juce::String& where)
{
    // A note has no place, length, key or lyric by default.
    for (const char* required : { "pos", "duration", "number", "lyric" })
        if (isAbsent (get (&value, required)))
            refuseScore (where + " has no " + juce::String (required).quoted() + ".");

    // The loop above has already refused a missing or null key, so get is never null here. A
    // number or object given as the lyric refuses rather than reading as empty.
    if (! get (&value, "lyric")->IsString())
        refuseScore (where + " has a \"lyric\" that is no text.");

    note.lyric = asText (get (&value, "lyric"));

    // Phonemes are copied only on request; a missing or non-text phoneme leaves an empty comment.
    if (options.showPhonemesInComments)
        note.comment = asText (get (&value, "phoneme"));

    // note.onset arrives holding the part's start (readVprTrack sets it), and pos is added to it:
    // a part at 1920 VPR ticks with a note at pos 480 puts the note at 2400 × factor.
    note.onset = requireTickSum (note.onset, requireTicks (asInt64 (get (&value, "pos"), where + ": the \"pos\""), factor,
                                                           where + ": the \"pos\""), where);
    note.duration = requireTicks (asInt64 (get (&value, "duration"), where + ": the \"duration\""), factor, where + ": the \"duration\"");
    note.pitch = asInt (get (&value, "number"), where + ": the \"number\"");
    // requireNote checks the pitch and length together, once every field is set.
    requireNote (note, where);
    return 1;
}

int readVprTrack (Track& track, Project& project, const Value& value, juce::int64 factor,
                  const VprImportOptions& options, const juce::String& where, const JsonScoreDocument* doc)
{
    // The project is not used by this reader.
    juce::ignoreUnused (project);
    track.setName (asText (get (&value, "name")));
    auto mixer = track.getMixer();
    // Mute and solo read as off when their keys are missing.
    mixer.muted = asBool (get (&value, "isMuted"));
    mixer.solo = asBool (get (&value, "isSoloMode"));

    // Only the first volume event is read, in tenths of a decibel: -50 gives -5 dB. Later events
    // are ignored.
    if (const auto* events = arrayOf (get (&value, "volume"), "events"); events != nullptr && ! events->Empty())
        at (doc, (*events)[0], [&] { mixer.gainDecibel = asDouble (get (&(*events)[0], "value"), where + ": the volume") / 10.0; });

    // Likewise only the first pan event is read, in hundredths: -50 gives -0.5, which requirePan
    // checks.
    if (const auto* events = arrayOf (get (&value, "panpot"), "events"); events != nullptr && ! events->Empty())
        at (doc, (*events)[0], [&] { mixer.pan = requirePan (asDouble (get (&(*events)[0], "value"), where + ": the pan") / 100.0, where); });

    // The mixer is written before the parts are read, so a track without "parts" still keeps its
    // name and mixer.
    track.setMixer (mixer);

    if (! has (&value, "parts"))
        return 1;

    CurvePoints sensitivity, bend;
    const juce::int64 interval = track.parameters.getInterval();
    // noteNumber runs across every part of the track, so a note is named by its place in the whole
    // track.
    int partNumber = 0, noteNumber = 0;

    if (const auto* parts = arrayOf (&value, "parts"))
    {
        for (const auto& part : parts->GetArray())
        {
            const auto partWhere = "Part " + juce::String (++partNumber) + " of " + where.toLowerCase();
            juce::int64 partStart = 0;
            // A part without pos starts at 0; the notes and controls inside it are placed relative
            // to partStart.
            at (doc, part, [&] { partStart = requireTicks (asInt64 (get (&part, "pos"), partWhere), factor, partWhere); });

            if (const auto* controllers = arrayOf (&part, "controllers"))
            {
                for (const auto& c : controllers->GetArray())
                {
                    const auto* events = arrayOf (&c, "events");

                    // A controller without an events array is skipped silently.
                    if (events == nullptr)
                        continue;

                    const auto name = asText (get (&c, "name"));
                    const auto control = "A control of " + partWhere.toLowerCase();

                    for (const auto& e : events->GetArray())
                    {
                        at (doc, e, [&]
                        {
                            // Event positions are relative to the part. They are added to
                            // partStart before being turned into a sample index on the track's
                            // parameter interval.
                            const juce::int64 ticks = requireTickSum (requireTicks (asInt64 (get (&e, "pos"), control), factor, control),
                                                                      partStart, control);
                            const int index = requireSampleIndex (ticks, interval, control);
                            const float v = requireFloat (asDouble (get (&e, "value"), control), control);

                            // Position and value are checked before this test, so a malformed
                            // control refuses the file even when pitch bend is not imported.
                            if (! options.importPitchBend)
                                return;

                            // Sensitivity points keep their raw value. Bend values are divided by
                            // 8192, so 4096 becomes 0.5. Controllers with other names are dropped.
                            if (name == "pitchBendSens")
                                sensitivity.emplace_back (index, v);
                            else if (name == "pitchBend")
                                bend.emplace_back (index, (float) ((double) v * (1.0 / 8192.0)));
                        });
                    }
                }
            }

            if (const auto* notes = arrayOf (&part, "notes"))
            {
                for (const auto& n : notes->GetArray())
                {
                    at (doc, n, [&]
                    {
                        // The note stays owned here until addNote, so a refusal in readVprNote
                        // deletes it instead of adding a half-read note.
                        auto note = std::make_unique<Note>();
                        note->onset = partStart;
                        readVprNote (*note, n, factor, options, "Note " + juce::String (++noteNumber) + " of " + where.toLowerCase());
                        track.addNote (note.release());
                    });
                }
            }
        }
    }

    // The bend is scaled only after every part has been read, so sensitivity points from any part
    // of the track apply.
    scaleBendBySensitivity (bend, sensitivity);
    auto curve = buildCurveFromPoints (bend);

    // The curve is built outside the lock and only the swap holds it. With pitch bend off, or with
    // no pitchBend events, bend is empty and the swap still replaces the pitch-delta curve with
    // what is built from it.
    const juce::ScopedWriteLock w (track.getParameterLock());
    track.getParameterCurve (ParameterKind::pitchDelta).swap (curve);
    return 1;
}

int importVprData (Project& project, const void* data, size_t size, ScoreImportChooser& chooser, juce::String* reason)
{
    // Refusals from readVprData end here; reason receives their text when given.
    return readOrRefuse (reason, [&] { return readVprData (project, data, size, chooser); });
}

int readVprData (Project& project, const void* data, size_t size, ScoreImportChooser& chooser)
{
    const char* const member = "Project/sequence.json";
    // The false keeps the stream from copying the bytes, so data must outlive zip; the true lets
    // zip delete the stream.
    juce::ZipFile zip (new juce::MemoryInputStream (data, size, false), true);

    // An empty buffer and a file that is not a zip both show no entries; size tells the two apart
    // for the message.
    if (zip.getNumEntries() == 0)
        refuseScore (size == 0 ? "The file is empty." : "The file is not a zip archive, or one without members.");

    // The backslash form of the name is looked up first, then the slash form.
    int index = zip.getIndexOfFileName ("Project\\sequence.json");

    if (index < 0)
        index = zip.getIndexOfFileName (member);

    if (index < 0)
        refuseScore (juce::String ("The archive has no member ") + member + ".");

    std::unique_ptr<juce::InputStream> stream (zip.createStreamForEntry (index));

    if (stream == nullptr)
        refuseScore (juce::String ("The archive's member ") + member + " cannot be unpacked.");

    // Options are asked for only once the member is known to exist, and before the project is
    // emptied, so cancelling leaves the project as it was.
    const auto options = chooser.showVprImportOptions();

    if (options.cancelled)
        return importCancelled;

    emptyProjectForImport (project);

    // Read whole, but no further than any real sequence reaches.
    juce::MemoryBlock bytes;
    // Reading one byte past the limit is what lets the next test tell a member of exactly
    // maxVprSequenceBytes from a larger one.
    stream->readIntoMemoryBlock (bytes, maxVprSequenceBytes + 1);

    if (bytes.getSize() > (size_t) maxVprSequenceBytes)
        refuseScore (juce::String ("The archive's member ") + member + " is larger than any sequence.");

    // The text as UTF-8, whatever mark the member starts with; the parser
    // walks the nesting without recursion.
    const JsonScoreDocument doc (textFromFileBytes (bytes.getData(), bytes.getSize()));
    const auto& root = doc.getRoot();

    for (const char* required : { "masterTrack", "tracks" })
        if (! has (&root, required))
            refuseScoreAt (doc.placeOf (root), juce::String ("the sequence has no ") + juce::String (required).quoted() + ".");

    // 480 VPR ticks per quarter note gives 1,470,000 model ticks per VPR tick.
    const juce::int64 factor = ticksPerQuarterNote / 480;
    const auto& masterTrack = *get (&root, "masterTrack");

    if (! readVprMasterTrack (project, factor, masterTrack, &doc))
        refuseScoreAt (doc.placeOf (masterTrack), "the master track has no \"tempo\" or no \"timeSig\".");

    const auto* tracks = arrayOf (&root, "tracks");

    // The key exists, as checked above, but does not hold an array.
    if (tracks == nullptr)
        refuseScoreAt (doc.placeOf (root), "the sequence's \"tracks\" is no list.");

    int number = 0;

    for (const auto& t : tracks->GetArray())
    {
        // A refusal while reading the track deletes it through the unique_ptr; tracks are appended
        // in file order.
        std::unique_ptr<Track> track (createImportTrack (project));
        doc.at (t, [&] { readVprTrack (*track, project, t, factor, options, "Track " + juce::String (++number), &doc); });
        project.addTrack (track.release(), -1);
    }

    ensureMinimalContent (project);
    return importSucceeded;
}

int importVprFile (Project& project, const juce::File& file, ScoreImportChooser& chooser, juce::String* reason)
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

    return importVprData (project, bytes.getData(), bytes.getSize(), chooser, reason);
}
