#pragma once

// The project-file format in one place, for its two forms of values: the
// element writers emit the members of each model object, in file order, to a
// sink (a JSON text stream, or a builder of the framework's var tree), and
// the element readers take a model object from a parsed JSON value through an
// access policy (the framework's var, or a value of the JSON library). The
// writer of text files, the tree builders (toDynamicObject) and every reader
// thereby share one list of keys and one set of rules.

#include "JsonTextWriter.h"
#include "Project.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <rapidjson/document.h>

namespace ProjectFileFormat
{
    inline const char* const noteKeys[NoteProperties::numFloats] = {
        "tF0Offset", "tF0Left", "tF0Right", "dF0Left", "dF0Right", "tF0VbrStart", "tF0VbrLeft",
        "tF0VbrRight", "dF0Vbr", "pF0Vbr", "fF0Vbr", "dF0Jitter", "tNoteOffset", "tSylOnset",
        "tSylCoda", "wSylNucleus"
    };

    // The 15 properties of a note in the single-track form (no nucleus weight).
    constexpr int legacyNoteFloats = 15;

    // More tracks than this in one file are not read (each added track
    // renumbers the display orders of all before it).
    constexpr int maxTracksInFile = 1024;

    // Deeper nesting than this is refused: the format needs 7 levels.
    constexpr int maxNestingDepth = 64;

    // Exponents of more digits than this are refused (no value needs them).
    constexpr int maxExponentDigits = 6;

    //==============================================================================
    // Sinks.

    // Builds the framework's var tree with the same calls the text writer takes.
    class VarBuilder
    {
    public:
        void beginObject()  { push (juce::var (new juce::DynamicObject())); }
        void beginArray()   { push (juce::var (juce::Array<juce::var>())); }
        void endObject()    { pop(); }
        void endArray()     { pop(); }
        void key (const char* name) { pendingKey = name; }

        void value (int v)                  { add (v); }
        void value (juce::int64 v)          { add (v); }
        void value (double v)               { add (v); }
        void value (bool v)                 { add (v); }
        void value (const juce::String& s)  { add (s); }
        void null()                         { add (juce::var()); }

        juce::var result;

    private:
        void add (const juce::var& v)
        {
            if (stack.empty())
                result = v;
            else if (auto* o = stack.back().getDynamicObject())
                o->setProperty (juce::Identifier (pendingKey), v);
            else
                stack.back().append (v);
        }

        void push (const juce::var& container)
        {
            add (container);
            stack.push_back (container);
        }

        void pop() { stack.pop_back(); }

        std::vector<juce::var> stack;
        const char* pendingKey = "";
    };

    //==============================================================================
    // Element writers. A double member whose value is not finite is left out:
    // JSON has no form for it, and the readers then use the member's default.
    template <class Sink>
    void writeDouble (Sink& out, const char* key, double v)
    {
        if (std::isfinite (v))
        {
            out.key (key);
            out.value (v);
        }
    }

    template <class Sink, class T>
    void writeMember (Sink& out, const char* key, const T& v)
    {
        out.key (key);
        out.value (v);
    }

    template <class Sink>
    void writeDBDefaults (Sink& out, const DBDefaults& d)
    {
        out.beginObject();

        if (d.lyric.isNotEmpty())
            writeMember (out, "lyric", d.lyric);

        for (int k = 0; k < DBDefaults::numFloats; ++k)
            if (! isUnset (d.*DBDefaults::floatFields[k]))
                writeDouble (out, DBDefaults::floatKeys[k], (double) (d.*DBDefaults::floatFields[k]));

        out.endObject();
    }

    template <class Sink>
    void writeNote (Sink& out, const Note& n)
    {
        out.beginObject();
        writeMember (out, "onset", n.onset);
        writeMember (out, "duration", n.duration);
        writeMember (out, "lyric", n.lyric);
        writeMember (out, "comment", n.comment);
        writeMember (out, "pitch", n.pitch);

        if (n.properties.sublib.isNotEmpty())
            writeMember (out, "sublib", n.properties.sublib);

        for (int k = 0; k < NoteProperties::numFloats; ++k)
        {
            const float v = n.properties.*NoteProperties::floatFields[k];

            if (! isUnset (v))
                writeDouble (out, noteKeys[k], (double) v);
        }

        out.endObject();
    }

    template <class Sink>
    void writeGSEvent (Sink& out, const GSEvent& e)
    {
        out.beginObject();
        writeMember (out, "loop", e.loop);
        writeMember (out, "onset", e.onset);
        writeMember (out, "duration", e.duration);
        writeMember (out, "fadeIn", e.fadeIn);
        writeMember (out, "fadeOut", e.fadeOut);
        writeDouble (out, "filterCutoff", e.filterCutoff);
        writeDouble (out, "filterSlope", e.filterSlope);
        writeDouble (out, "lowFreqAttenuation", e.lowFreqAttenuation);
        out.key ("frames");

        if (e.frames.isEmpty())
        {
            out.null();
        }
        else
        {
            out.beginArray();

            for (const auto& f : e.frames)
            {
                out.beginObject();
                writeMember (out, "index", f.index);
                writeDouble (out, "shapeReturn", f.shapeReturn);
                writeDouble (out, "shapeOpen", f.shapeOpen);
                writeDouble (out, "shapeSkewness", f.shapeSkewness);
                writeDouble (out, "shapeRandomness", f.shapeRandomness);
                writeDouble (out, "gain", f.gain);
                writeDouble (out, "gainRandomness", f.gainRandomness);
                writeDouble (out, "offset", f.offset);
                writeDouble (out, "offsetRandomness", f.offsetRandomness);
                out.endObject();
            }

            out.endArray();
        }

        out.endObject();
    }

    template <class Sink>
    void writeTrackMixer (Sink& out, const TrackMixer& m)
    {
        out.beginObject();
        writeDouble (out, "gainDecibel", m.gainDecibel);
        writeDouble (out, "pan", m.pan);
        writeMember (out, "muted", m.muted);
        writeMember (out, "solo", m.solo);
        writeMember (out, "engineOn", m.engineOn);
        writeMember (out, "display", m.display);
        out.endObject();
    }

    // The run list of a curve: [index, value, ...]; the value of a gap pair
    // and of the end pair is the integer 0. Non-finite samples are skipped.
    template <class Sink>
    void writeCurve (Sink& out, const ParameterSet::Curve& curve)
    {
        out.beginArray();
        juce::int64 last = -1;
        float run = 0.0f;

        auto pair = [&out] (juce::int64 index, auto value)
        {
            out.value ((int) index);
            out.value (value);
        };

        for (const auto& [i, v] : curve)
        {
            if (! std::isfinite (v))
                continue;

            if (i > last + 1)
            {
                pair (last + 1, 0);
                run = 0.0f;
            }

            if (v != run)
            {
                pair (i, (double) v);
                run = v;
            }

            last = i;
        }

        pair (last + 1, 0);
        out.endArray();
    }

    template <class Sink>
    void writeParameters (Sink& out, const ParameterSet& p)
    {
        out.beginObject();
        writeMember (out, "interval", p.getInterval());

        for (int k = 0; k < numParameterKinds; ++k)
        {
            out.key (ParameterSet::curveKeys[k]);
            writeCurve (out, p.getCurve (k));
        }

        out.endObject();
    }

    template <class Sink>
    void writeTrack (Sink& out, const Track& t)
    {
        out.beginObject();
        writeMember (out, "name", t.name);
        writeMember (out, "dbName", t.dbName);
        writeMember (out, "color", juce::String::toHexString ((juce::int64) t.color));
        writeMember (out, "displayOrder", t.displayOrder);
        out.key ("dbDefaults");
        writeDBDefaults (out, t.dbDefaults);
        out.key ("notes");
        out.beginArray();

        for (int i = 0; i < t.notes.size(); ++i)
            writeNote (out, *t.notes[i]);

        if (t.notes.size() == 0)
            out.null();

        out.endArray();
        out.key ("gsEvents");

        if (t.gsEvents.size() == 0)
        {
            out.null();
        }
        else
        {
            out.beginArray();

            for (int i = 0; i < t.gsEvents.size(); ++i)
                writeGSEvent (out, *t.gsEvents[i]);

            out.endArray();
        }

        out.key ("mixer");
        writeTrackMixer (out, t.mixer);
        out.key ("parameters");
        writeParameters (out, t.parameters);
        out.endObject();
    }

    template <class Sink>
    void writeInstrumental (Sink& out, const Instrumental& i)
    {
        out.beginObject();
        writeMember (out, "filename", i.filename);
        writeDouble (out, "offset", i.offset);
        out.endObject();
    }

    template <class Sink>
    void writeProjectMixer (Sink& out, const ProjectMixer& m)
    {
        out.beginObject();
        writeDouble (out, "gainInstrumentalDecibel", m.gainInstrumentalDecibel);
        writeDouble (out, "gainVocalMasterDecibel", m.gainVocalMasterDecibel);
        writeMember (out, "instrumentalMuted", m.instrumentalMuted);
        writeMember (out, "vocalMasterMuted", m.vocalMasterMuted);
        out.endObject();
    }

    // A list member: null without items, else an array of what each writes.
    template <class Sink, class List, class WriteItem>
    void writeList (Sink& out, const char* key, const List& items, WriteItem write)
    {
        out.key (key);

        if (items.size() == 0)
        {
            out.null();
            return;
        }

        out.beginArray();

        for (const auto& item : items)
            write (item);

        out.endArray();
    }

    template <class Sink>
    void writeProject (Sink& out, const Project& p, int version)
    {
        out.beginObject();
        writeMember (out, "version", version);

        writeList (out, "meter", p.getTimeSignatures(), [&out] (const TimeSignature& s)
        {
            out.beginObject();
            writeMember (out, "measure", s.measure);
            writeMember (out, "beatPerMeasure", s.beatPerMeasure);
            writeMember (out, "beatGranularity", s.beatGranularity);
            out.endObject();
        });

        writeList (out, "tempo", p.getTempoMarkers(), [&out] (const TempoMarker& m)
        {
            out.beginObject();
            writeMember (out, "position", m.position);
            writeDouble (out, "beatPerMinute", m.beatPerMinute);
            out.endObject();
        });

        out.key ("tracks");

        if (p.getNumTracks() == 0)
        {
            out.null();
        }
        else
        {
            out.beginArray();

            for (int i = 0; i < p.getNumTracks(); ++i)
                writeTrack (out, *p.getTrack (i));

            out.endArray();
        }

        out.key ("instrumental");
        writeInstrumental (out, p.instrumental);
        out.key ("mixer");
        writeProjectMixer (out, p.mixer);
        out.endObject();
    }

    // An element as a tree (for the toDynamicObject functions).
    template <class WriteElement>
    juce::var buildVar (WriteElement write)
    {
        VarBuilder b;
        write (b);
        return b.result;
    }

    //==============================================================================
    // Access policies: how the element readers see a parsed value. Conversions
    // follow the framework's var: null gives 0, false or ""; a number given
    // as text is parsed; a double read as an integer is truncated (and held
    // within the range); an object or array as a flag is true.
    struct VarAccess
    {
        using Value = juce::var;

        static const Value* member (const Value& object, const char* key)
        {
            auto* o = object.getDynamicObject();
            return o != nullptr ? o->getProperties().getVarPointer (juce::Identifier (key)) : nullptr;
        }

        static bool isArray (const Value& v) noexcept               { return v.isArray(); }
        static bool isObject (const Value& v) noexcept              { return v.getDynamicObject() != nullptr; }
        static bool isNull (const Value& v) noexcept                { return v.isVoid() || v.isUndefined(); }
        static int size (const Value& v) noexcept                   { return v.getArray() != nullptr ? v.getArray()->size() : 0; }
        static const Value& element (const Value& v, int i) noexcept { return v.getArray()->getReference (i); }

        static int toInt (const Value& v) noexcept                  { return varToInt (v); }
        static juce::int64 toInt64 (const Value& v) noexcept        { return varToInt64 (v); }
        static double toDouble (const Value& v) noexcept            { return varToDouble (v); }
        static bool toBool (const Value& v) noexcept                { return varToBool (v); }
        static juce::String toString (const Value& v)               { return v.toString(); }
        static bool sameText (const Value& v, const juce::String& s) { return v.isString() && v.toString() == s; }

        static bool isNumber (const Value& v) noexcept              { return v.isInt() || v.isInt64() || v.isDouble(); }
        static bool isText (const Value& v) noexcept                { return v.isString(); }

        static const char* kindOf (const Value& v) noexcept
        {
            return isNumber (v) ? "a number" : v.isString() ? "text" : v.isBool() ? "true or false" : v.isArray() ? "a list"
                 : isObject (v) ? "an object" : "null";
        }

        // An object of the framework keeps one value per key.
        static const char* repeatedKey (const Value&) noexcept      { return nullptr; }
        static int countOf (const Value& object, const char* key)   { return member (object, key) != nullptr ? 1 : 0; }
    };

    using JsonValue = rapidjson::GenericValue<rapidjson::UTF8<>, rapidjson::MemoryPoolAllocator<>>;

    // Text of a JSON string value. An escaped lone low surrogate arrives as
    // its three-byte form, which is kept as the character it names (and so
    // written back as the same escape).
    inline juce::String jsonString (const JsonValue& v)
    {
        return juce::String (juce::CharPointer_UTF8 (v.GetString()), juce::CharPointer_UTF8 (v.GetString() + v.GetStringLength()));
    }

    // A value of the JSON library. Numbers arrive as 64-bit integers or as
    // doubles; the last of equal keys wins, as in the framework's objects.
    struct JsonAccess
    {
        using Value = JsonValue;

        static const Value* member (const Value& object, const char* key) noexcept
        {
            if (! object.IsObject())
                return nullptr;

            const auto length = std::strlen (key);

            for (auto m = object.MemberEnd(); m != object.MemberBegin();)
            {
                --m;

                if (m->name.GetStringLength() == length && std::memcmp (m->name.GetString(), key, length) == 0)
                    return &m->value;
            }

            return nullptr;
        }

        static bool isArray (const Value& v) noexcept               { return v.IsArray(); }
        static bool isObject (const Value& v) noexcept              { return v.IsObject(); }
        static bool isNull (const Value& v) noexcept                { return v.IsNull(); }
        static int size (const Value& v) noexcept                   { return v.IsArray() ? (int) v.Size() : 0; }
        static const Value& element (const Value& v, int i) noexcept { return v[(rapidjson::SizeType) i]; }

        static juce::int64 toInt64 (const Value& v) noexcept
        {
            if (v.IsInt64())  return v.GetInt64();
            if (v.IsDouble()) return truncateToTicks (v.GetDouble());
            if (v.IsString()) return (juce::int64) std::strtoll (v.GetString(), nullptr, 10);
            if (v.IsBool())   return v.GetBool() ? 1 : 0;
            return 0;
        }

        static int toInt (const Value& v) noexcept
        {
            if (v.IsDouble())
            {
                const double d = v.GetDouble();

                if (d != d)
                    return 0;

                return (int) juce::jlimit ((double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max(), d);
            }

            return toIntHeld (toInt64 (v));
        }

        static double toDouble (const Value& v) noexcept
        {
            if (v.IsDouble()) return v.GetDouble();
            if (v.IsInt64())  return (double) v.GetInt64();
            if (v.IsString()) return std::strtod (v.GetString(), nullptr);
            if (v.IsBool())   return v.GetBool() ? 1.0 : 0.0;
            return 0.0;
        }

        static bool toBool (const Value& v)
        {
            if (v.IsBool())   return v.GetBool();
            if (v.IsInt64())  return v.GetInt64() != 0;
            if (v.IsDouble()) return v.GetDouble() != 0.0;

            if (v.IsString())
            {
                const auto text = jsonString (v).trim();
                return std::strtoll (v.GetString(), nullptr, 10) != 0 || text.equalsIgnoreCase ("true")
                    || text.equalsIgnoreCase ("yes");
            }

            return v.IsObject() || v.IsArray();
        }

        static juce::String toString (const Value& v)
        {
            if (v.IsString()) return jsonString (v);
            if (v.IsInt64())  return juce::String (v.GetInt64());
            if (v.IsBool())   return v.GetBool() ? "1" : "0";

            if (v.IsDouble())
            {
                char text[64];
                return juce::String (text, (size_t) JsonTextWriter::formatDouble (v.GetDouble(), text));
            }

            return {};
        }

        // Whether a string value holds exactly the text of s.
        static bool sameText (const Value& v, const juce::String& s) noexcept
        {
            return v.IsString() && v.GetStringLength() == s.getNumBytesAsUTF8()
                && std::memcmp (v.GetString(), s.toRawUTF8(), v.GetStringLength()) == 0;
        }

        static bool isNumber (const Value& v) noexcept              { return v.IsNumber(); }
        static bool isText (const Value& v) noexcept                { return v.IsString(); }

        // How many members of the object have the key.
        static int countOf (const Value& object, const char* key) noexcept
        {
            if (! object.IsObject())
                return 0;

            const auto length = std::strlen (key);
            int n = 0;

            for (auto m = object.MemberBegin(); m != object.MemberEnd(); ++m)
                n += m->name.GetStringLength() == length && std::memcmp (m->name.GetString(), key, length) == 0 ? 1 : 0;

            return n;
        }

        static const char* kindOf (const Value& v) noexcept
        {
            return v.IsNumber() ? "a number" : v.IsString() ? "text" : v.IsBool() ? "true or false" : v.IsArray() ? "a list"
                 : v.IsObject() ? "an object" : "null";
        }

        // The first key an object gives twice (the readers keep every member
        // as the file gives it), or null. Keys are told apart by length and
        // first and last byte before they are compared whole.
        static const char* repeatedKey (const Value& object) noexcept
        {
            if (! object.IsObject())
                return nullptr;

            std::uint64_t seen = 0;

            for (auto m = object.MemberBegin(); m != object.MemberEnd(); ++m)
            {
                const auto n = m->name.GetStringLength();
                const char* name = m->name.GetString();
                const auto bit = (std::uint64_t) 1 << ((n * 7 + (n > 0 ? (unsigned char) name[0] + 3u * (unsigned char) name[n - 1] : 0u)) & 63);

                if ((seen & bit) != 0)
                    for (auto e = object.MemberBegin(); e != m; ++e)
                        if (e->name.GetStringLength() == n && std::memcmp (e->name.GetString(), name, n) == 0)
                            return name;

                seen |= bit;
            }

            return nullptr;
        }
    };

    //==============================================================================
    // What a reader had to leave out of a file, counted as it goes: elements
    // that could not be read (a required member missing or of the wrong
    // kind, a key given twice, a value no project can hold), tracks beyond
    // maxTracksInFile and curve samples beyond the bounds of run lists; and
    // for each element left out, which it was and why. A null element is no
    // loss: the writer puts one in place of an empty list.
    struct ReadLosses
    {
        int notes = 0, events = 0, tracks = 0, tempos = 0, meters = 0;
        juce::int64 curveSamples = 0;

        // "Track 2, note 5: its pitch 200 lies outside ...", the first
        // maxDetails of them.
        juce::StringArray details;
        int moreDetails = 0;
        static constexpr int maxDetails = 20;

        void addDetail (const juce::String& where, const juce::String& why)
        {
            if (details.size() < maxDetails)
                details.add (where + ": " + why + ".");
            else
                ++moreDetails;
        }

        // trackNumber and noteNumber count from 1 in file order.
        void leaveOutNote (int trackNumber, int noteNumber, const juce::String& why)
        {
            ++notes;
            addDetail ("Track " + juce::String (trackNumber) + ", note " + juce::String (noteNumber), why);
        }

        void leaveOutTempo (int number, const juce::String& why)
        {
            ++tempos;
            addDetail ("Tempo marker " + juce::String (number), why);
        }

        void leaveOutMeter (int number, const juce::String& why)
        {
            ++meters;
            addDetail ("Time signature " + juce::String (number), why);
        }

        // A member of a track or of the document given more than once: only
        // the last was read. where: "Track 2", or empty for the document.
        void repeatedMember (const juce::String& where, const juce::String& key)
        {
            addDetail (where.isEmpty() ? juce::String ("The file") : where,
                       (where.isEmpty() ? "it gives " : "it gives ") + key.quoted() + " more than once; only the last was read");
        }

        // The warning a user reads when anything was left out, else empty.
        juce::String describe() const
        {
            juce::StringArray parts;
            auto count = [&parts] (juce::int64 n, const char* one, const char* many, const juce::String& why)
            {
                if (n > 0)
                    parts.add (juce::String (n) + " " + (n == 1 ? one : many) + " " + why);
            };

            count (notes, "note", "notes", "that could not be read");
            count (events, "glottal-source event", "glottal-source events", "that could not be read");
            count (tracks, "track", "tracks", "beyond the limit of " + juce::String (maxTracksInFile) + " tracks");
            count (tempos, "tempo marker", "tempo markers", "that could not be read");
            count (meters, "time signature", "time signatures", "that could not be read");
            count (curveSamples, "parameter curve sample", "parameter curve samples", "beyond the limit of a curve");

            if (parts.isEmpty() && details.isEmpty())
                return {};

            juce::String text ("The file was loaded only in part.");

            if (! parts.isEmpty())
                text << " Left out: " << parts.joinIntoString ("; ") << ".";

            if (! details.isEmpty())
                text << "\n\n" << details.joinIntoString ("\n");

            if (moreDetails > 0)
                text << "\n(and " << moreDetails << " more)";

            return text;
        }
    };

    //==============================================================================
    // Element readers.

    // A double as a float; beyond the float range it becomes infinite.
    inline float narrowToFloat (double d) noexcept
    {
        if (d > (double) std::numeric_limits<float>::max())  return std::numeric_limits<float>::infinity();
        if (d < -(double) std::numeric_limits<float>::max()) return -std::numeric_limits<float>::infinity();
        return (float) d;
    }

    // Whether a note or event lies where the model can place it: onset and
    // duration within the range the importers keep to (about 1.6 million
    // quarter notes), so that no end overflows and no song grows so long
    // that what is computed for its length cannot be held.
    inline bool rangeFits (juce::int64 onset, juce::int64 duration) noexcept
    {
        return onset >= -maxSongTicks && onset <= maxSongTicks && duration >= -maxSongTicks && duration <= maxSongTicks;
    }

    // The keys a reader reads of the document and of a track.
    inline const std::initializer_list<const char*> documentKeys { "version", "meter", "tempo", "tracks", "instrumental", "mixer" };
    inline const std::initializer_list<const char*> trackKeys { "name", "dbName", "color", "displayOrder", "dbDefaults",
                                                                "notes", "gsEvents", "mixer", "parameters" };

    // Notes each of keys that the object gives more than once.
    template <class A>
    void noteRepeatedMembers (const typename A::Value& object, std::initializer_list<const char*> keys, const juce::String& where,
                              ReadLosses& losses)
    {
        for (const char* key : keys)
            if (A::countOf (object, key) > 1)
                losses.repeatedMember (where, key);
    }

    // Why an element cannot be read when a member it needs is missing, given
    // twice or not a number; empty when every one of keys is there as it
    // should be, and found then holds their values.
    template <class A, size_t N>
    juce::String whyMembersUnreadable (const typename A::Value& value, const char* const (&keys)[N],
                                       const typename A::Value* (&found)[N])
    {
        if (! A::isObject (value))
            return juce::String ("it is ") + A::kindOf (value) + ", not an object";

        if (const char* key = A::repeatedKey (value))
            return "it gives " + juce::String (key).quoted() + " twice";

        for (size_t i = 0; i < N; ++i)
        {
            found[i] = A::member (value, keys[i]);

            if (found[i] == nullptr)
                return "it has no " + juce::String (keys[i]).quoted();

            if (! A::isNumber (*found[i]))
                return "its " + juce::String (keys[i]).quoted() + " is " + A::kindOf (*found[i]) + ", not a number";
        }

        return {};
    }

    template <class A>
    bool has (const typename A::Value& object, const char* key)
    {
        return A::member (object, key) != nullptr;
    }

    // A double member, or fallback when it is absent or not finite.
    template <class A>
    double readDouble (const typename A::Value& object, const char* key, double fallback)
    {
        const auto* v = A::member (object, key);

        if (v == nullptr)
            return fallback;

        const double d = A::toDouble (*v);
        return std::isfinite (d) ? d : fallback;
    }

    template <class A>
    bool readBool (const typename A::Value& object, const char* key, bool fallback)
    {
        const auto* v = A::member (object, key);
        return v != nullptr ? A::toBool (*v) : fallback;
    }

    // A float setting: unset when absent, or when the value does not fit a
    // finite float.
    template <class A>
    void readFloat (const typename A::Value& object, const char* key, float& target)
    {
        if (const auto* v = A::member (object, key))
        {
            const float f = narrowToFloat (A::toDouble (*v));
            target = std::isfinite (f) ? f : unsetValue();
        }
    }

    template <class A>
    DBDefaults readDBDefaults (const typename A::Value& value)
    {
        DBDefaults d;

        if (const auto* v = A::member (value, "lyric"))
            d.lyric = A::toString (*v);

        for (int k = 0; k < DBDefaults::numFloats; ++k)
            readFloat<A> (value, DBDefaults::floatKeys[k], d.*DBDefaults::floatFields[k]);

        return d;
    }

    template <class A>
    TrackMixer readTrackMixer (const typename A::Value& value)
    {
        TrackMixer m;
        m.gainDecibel = readDouble<A> (value, "gainDecibel", 0.0);
        m.pan = readDouble<A> (value, "pan", 0.0);
        m.muted = readBool<A> (value, "muted", false);
        m.solo = readBool<A> (value, "solo", false);
        m.engineOn = readBool<A> (value, "engineOn", true);
        m.display = readBool<A> (value, "display", false);
        return m;
    }

    template <class A>
    Instrumental readInstrumental (const typename A::Value& value)
    {
        Instrumental i;

        if (const auto* name = A::member (value, "filename"))
        {
            i.filename = A::toString (*name);
            i.offset = readDouble<A> (value, "offset", 0.0);
        }

        return i;
    }

    // The single-track form names two members differently.
    template <class A>
    ProjectMixer readProjectMixer (const typename A::Value& value, bool legacy)
    {
        ProjectMixer m;
        m.gainInstrumentalDecibel = readDouble<A> (value, "gainInstrumentalDecibel", 0.0);
        m.gainVocalMasterDecibel = readDouble<A> (value, legacy ? "gainVocalDecibel" : "gainVocalMasterDecibel", 0.0);
        m.instrumentalMuted = readBool<A> (value, "instrumentalMuted", false);
        m.vocalMasterMuted = readBool<A> (value, legacy ? "vocalMuted" : "vocalMasterMuted", false);
        return m;
    }

    // Frames are sorted by index once read: frames without an index follow
    // the highest index so far, and equal indexes keep their file order.
    template <class A>
    GSEvent readGSEvent (const typename A::Value& value)
    {
        GSEvent e;
        e.frames.clear();

        if (! A::isObject (value))
            return e;

        auto read = [&value] (const char* key, auto apply)
        {
            if (const auto* v = A::member (value, key))
                apply (*v);
        };

        read ("loop", [&] (const auto& v) { e.loop = A::toBool (v); });
        read ("onset", [&] (const auto& v) { e.onset = A::toInt64 (v); });
        read ("duration", [&] (const auto& v) { e.duration = A::toInt64 (v); });
        read ("fadeIn", [&] (const auto& v) { e.fadeIn = A::toInt64 (v); });
        read ("fadeOut", [&] (const auto& v) { e.fadeOut = A::toInt64 (v); });
        // Values that are not finite are left at their defaults, as the
        // writer leaves them out.
        e.filterCutoff = readDouble<A> (value, "filterCutoff", e.filterCutoff);
        e.filterSlope = readDouble<A> (value, "filterSlope", e.filterSlope);
        e.lowFreqAttenuation = readDouble<A> (value, "lowFreqAttenuation", e.lowFreqAttenuation);

        const auto* list = A::member (value, "frames");

        if (list == nullptr || ! A::isArray (*list))
            return e;

        std::vector<GSEventFrame> frames;
        frames.reserve ((size_t) A::size (*list));
        int highest = 0;

        for (int k = 0; k < A::size (*list); ++k)
        {
            const auto& element = A::element (*list, k);
            GSEventFrame f;
            // Without an index a frame follows the highest index so far; the
            // index + 1 is formed in 64 bits so that it cannot overflow.
            f.index = frames.empty() ? 0 : (int) juce::jmin ((juce::int64) highest + 1, (juce::int64) std::numeric_limits<int>::max());

            if (A::isObject (element))
            {
                auto readFrame = [&element] (const char* key, double& target)
                {
                    target = readDouble<A> (element, key, target);
                };

                if (const auto* index = A::member (element, "index"))
                    f.index = A::toInt (*index);

                readFrame ("shapeReturn", f.shapeReturn);
                readFrame ("shapeOpen", f.shapeOpen);
                readFrame ("shapeSkewness", f.shapeSkewness);
                readFrame ("shapeRandomness", f.shapeRandomness);
                readFrame ("gain", f.gain);
                readFrame ("gainRandomness", f.gainRandomness);
                readFrame ("offset", f.offset);
                readFrame ("offsetRandomness", f.offsetRandomness);
            }

            highest = frames.empty() ? f.index : juce::jmax (highest, f.index);
            frames.push_back (f);
        }

        std::stable_sort (frames.begin(), frames.end(), [] (const auto& a, const auto& b) { return a.index < b.index; });

        for (const auto& f : frames)
            e.frames.add (f);

        return e;
    }

    // A note from a note element, or null, with why in whyNot when given,
    // when it lacks a required member, gives a key twice, has a member of
    // the wrong kind (numbers for onset, duration and pitch; text, or null
    // for the empty text, for lyric, comment and sublib), or holds what no
    // project can: an onset before 0, a length of 0 or less, an end beyond
    // the range of a song, a pitch the piano roll does not show (but -1, a
    // rest).
    //
    // lastLyric, when given, is the lyric of the note read before: an equal
    // lyric shares its text instead of holding a copy.
    template <class A>
    std::unique_ptr<Note> readNote (const typename A::Value& value, const juce::String& defaultLyric,
                                    int numFloats, bool withComment, juce::String* lastLyric = nullptr,
                                    juce::String* whyNot = nullptr)
    {
        auto refuse = [whyNot] (const juce::String& why)
        {
            if (whyNot != nullptr)
                *whyNot = why;

            return std::unique_ptr<Note>();
        };

        static constexpr const char* required[] = { "onset", "duration", "pitch" };
        const typename A::Value* values[3];

        if (auto why = whyMembersUnreadable<A> (value, required, values); why.isNotEmpty())
            return refuse (why);

        static constexpr const char* texts[] = { "lyric", "comment", "sublib" };
        const typename A::Value* lyric = A::member (value, texts[0]);
        const typename A::Value* comment = withComment ? A::member (value, texts[1]) : nullptr;
        const typename A::Value* sublib = A::member (value, texts[2]);
        const typename A::Value* textValues[] = { lyric, comment, sublib };

        for (int i = 0; i < 3; ++i)
            if (const auto* v = textValues[i]; v != nullptr && ! A::isText (*v) && ! A::isNull (*v))
                return refuse ("its " + juce::String (texts[i]).quoted() + " is " + A::kindOf (*v) + ", not text");

        auto note = std::make_unique<Note>();
        note->onset = A::toInt64 (*values[0]);
        note->duration = A::toInt64 (*values[1]);
        note->pitch = A::toInt (*values[2]);

        if (note->onset < 0)
            return refuse ("its onset (" + juce::String (note->onset) + " ticks) lies before the start of the song");

        if (note->duration <= 0)
            return refuse ("its length (" + juce::String (note->duration) + " ticks) is not above 0");

        if (note->onset > maxSongTicks - note->duration)
            return refuse ("it ends beyond any song");

        // (-1 is a rest, which the model holds as a note.)
        if ((note->pitch < lowestShownPitch || note->pitch > highestShownPitch) && note->pitch != -1)
            return refuse ("its pitch " + juce::String (note->pitch) + " lies outside the keys the piano roll shows ("
                           + juce::String (lowestShownPitch) + " to " + juce::String (highestShownPitch) + ")");

        if (lyric != nullptr)
        {
            if (lastLyric != nullptr && A::sameText (*lyric, *lastLyric))
            {
                note->lyric = *lastLyric;
            }
            else
            {
                note->lyric = A::toString (*lyric);

                if (lastLyric != nullptr)
                    *lastLyric = note->lyric;
            }
        }
        else
        {
            note->lyric = defaultLyric;
        }

        if (comment != nullptr)
            note->comment = A::toString (*comment);

        if (sublib != nullptr)
            note->properties.sublib = A::toString (*sublib);

        for (int k = 0; k < numFloats; ++k)
            readFloat<A> (value, noteKeys[k], note->properties.*NoteProperties::floatFields[k]);

        return note;
    }

    //==============================================================================
    // Decodes (index, value) points into runs: each point's value fills the
    // samples from it up to the next point; the last value only ends a run.
    // The first sample of a run costs nothing (a file lists it); the rest is
    // bounded per run and, through the budget, per file.
    class RunDecoder
    {
    public:
        RunDecoder (ParameterSet::Curve& c, juce::int64* b, ReadLosses* l = nullptr)
            : curve (c), budget (b != nullptr ? b : &ownBudget), losses (l) {}

        void add (int index, float value)
        {
            if (run != 0.0f && std::isfinite (run) && index > start)
            {
                const juce::int64 asked = (juce::int64) index - start;
                const juce::int64 length = juce::jmin (asked, ParameterSet::maxRunLength);
                const juce::int64 extra = juce::jmin (length - 1, juce::jmax ((juce::int64) 0, *budget));
                *budget -= extra;
                curve.assignRange (start, start + extra + 1, run);

                if (losses != nullptr)
                    losses->curveSamples += asked - (extra + 1);
            }

            start = index;
            run = value;
        }

    private:
        ParameterSet::Curve& curve;
        juce::int64 ownBudget = ParameterSet::runSampleBudget;
        juce::int64* budget;
        ReadLosses* losses;
        juce::int64 start = 0;
        float run = 0.0f;
    };

    // version 4 and above: a flat run list; below: {"t", "v"} point objects.
    template <class A>
    ParameterSet::Curve readCurve (const typename A::Value& value, int version, juce::int64* budget,
                                   ReadLosses* losses = nullptr)
    {
        ParameterSet::Curve curve;

        if (! A::isArray (value))
            return curve;

        RunDecoder runs (curve, budget, losses);
        const int n = A::size (value);

        if (version >= 4)
        {
            for (int k = 0; k + 1 < n; k += 2)
                runs.add (A::toInt (A::element (value, k)), narrowToFloat (A::toDouble (A::element (value, k + 1))));
        }
        else
        {
            for (int k = 0; k < n; ++k)
            {
                const auto& p = A::element (value, k);
                const auto* t = A::member (p, "t");
                const auto* v = A::member (p, "v");
                runs.add (t != nullptr ? A::toInt (*t) : 0, narrowToFloat (v != nullptr ? A::toDouble (*v) : 0.0));
            }
        }

        return curve;
    }

    // An interval of 0 or below cannot place samples: the default stays and
    // the curves are still read. Without "interval" no curve is read.
    template <class A>
    ParameterSet readParameters (const typename A::Value& value, int version, juce::int64* budget,
                                 ReadLosses* losses = nullptr)
    {
        ParameterSet set;
        const auto* interval = A::member (value, "interval");

        if (interval == nullptr)
            return set;

        set.setInterval (A::toInt64 (*interval));

        for (int k = 0; k < numParameterKinds; ++k)
            if (const auto* c = A::member (value, ParameterSet::curveKeys[k]))
                set.getCurve (k) = readCurve<A> (*c, version, budget, losses);

        return set;
    }

    //==============================================================================
    // Adds items in the order of a stable sort by onset and duration, so that
    // items of equal range keep their order in the file; sorting first also
    // makes each insertion an append.
    template <class Item, class AddFunction>
    void addInFileOrder (std::vector<std::unique_ptr<Item>>& items, AddFunction add)
    {
        std::stable_sort (items.begin(), items.end(), [] (const auto& a, const auto& b)
        {
            return a->onset != b->onset ? a->onset < b->onset : a->duration < b->duration;
        });

        for (auto& item : items)
            add (item.release());

        items.clear();
    }

    // What a track element holds beyond its header, gathered before the track
    // is put together (a reader of a text stream meets the members in any
    // order).
    struct TrackParts
    {
        bool hasNotes = false;
        bool notesIsArray = false;
        std::vector<std::unique_ptr<Note>> notes;
        std::vector<std::unique_ptr<GSEvent>> events;
        bool hasParameters = false;
        ParameterSet parameters;
        bool hasMixer = false;
        TrackMixer mixer;
    };

    // name, dbName, color, displayOrder and dbDefaults, each when present.
    template <class A>
    void readTrackHeader (const typename A::Value& value, Track& track)
    {
        if (const auto* v = A::member (value, "name"))         track.name = A::toString (*v);
        if (const auto* v = A::member (value, "dbName"))       track.dbName = A::toString (*v);
        if (const auto* v = A::member (value, "color"))        track.color = (juce::uint32) A::toString (*v).getHexValue32();
        if (const auto* v = A::member (value, "displayOrder")) track.displayOrder = A::toInt (*v);
        if (const auto* v = A::member (value, "dbDefaults"))   track.dbDefaults = readDBDefaults<A> (*v);
    }

    // An element without "notes" gives a default track; with "notes" that is
    // not an array only the header is read.
    inline Track* finishTrack (std::unique_ptr<Track> header, TrackParts& parts)
    {
        if (! parts.hasNotes)
            return new Track();

        if (! parts.notesIsArray)
            return header.release();

        Track& track = *header;
        addInFileOrder (parts.notes, [&track] (Note* n) { return track.addNote (n); });
        addInFileOrder (parts.events, [&track] (GSEvent* e) { return track.addGSEvent (e); });

        if (parts.hasParameters)
            track.parameters = std::move (parts.parameters);

        if (parts.hasMixer)
            track.mixer = parts.mixer;

        return header.release();
    }

    template <class A>
    std::unique_ptr<GSEvent> readTrackEvent (const typename A::Value& value)
    {
        auto e = std::make_unique<GSEvent> (readGSEvent<A> (value));

        if (! rangeFits (e->onset, e->duration))
            return {};

        return e;
    }

    // trackNumber (from 1, in file order) names the track in the losses.
    template <class A>
    Track* readTrack (const typename A::Value& value, const juce::String& defaultLyric, int version, juce::int64* budget,
                      ReadLosses* losses = nullptr, int trackNumber = 1)
    {
        ReadLosses ignored;
        auto& lost = losses != nullptr ? *losses : ignored;
        auto track = std::make_unique<Track>();
        TrackParts parts;
        noteRepeatedMembers<A> (value, trackKeys, "Track " + juce::String (trackNumber), lost);
        const auto* notes = A::member (value, "notes");
        parts.hasNotes = notes != nullptr;

        if (notes == nullptr)
            return finishTrack (std::move (track), parts);

        readTrackHeader<A> (value, *track);
        parts.notesIsArray = A::isArray (*notes);

        if (! parts.notesIsArray)
            return finishTrack (std::move (track), parts);

        for (int k = 0; k < A::size (*notes); ++k)
        {
            juce::String why;

            if (auto n = readNote<A> (A::element (*notes, k), defaultLyric, NoteProperties::numFloats, true, nullptr, &why))
                parts.notes.push_back (std::move (n));
            else if (! A::isNull (A::element (*notes, k)))
                lost.leaveOutNote (trackNumber, k + 1, why);
        }

        if (const auto* events = A::member (value, "gsEvents"))
        {
            for (int k = 0; k < A::size (*events); ++k)
            {
                if (auto e = readTrackEvent<A> (A::element (*events, k)))
                    parts.events.push_back (std::move (e));
                else
                    ++lost.events;
            }
        }

        if (const auto* p = A::member (value, "parameters"))
        {
            parts.hasParameters = true;
            parts.parameters = readParameters<A> (*p, version, budget, losses);
        }

        if (const auto* m = A::member (value, "mixer"))
        {
            parts.hasMixer = true;
            parts.mixer = readTrackMixer<A> (*m);
        }

        return finishTrack (std::move (track), parts);
    }

    // A meter element as a signature, or null, with why in whyNot when
    // given, when it lacks a required member, gives a key twice, has a
    // member that is not a number or is a meter the model cannot use.
    template <class A>
    TimeSignature* readMeter (const typename A::Value& e, bool readGranularity, juce::String* whyNot = nullptr)
    {
        static constexpr const char* required[] = { "measure", "beatPerMeasure" };
        const typename A::Value* values[2];
        auto why = whyMembersUnreadable<A> (e, required, values);

        if (why.isEmpty() && readGranularity)
            if (const auto* g = A::member (e, "beatGranularity"); g != nullptr && ! A::isNumber (*g))
                why = "its \"beatGranularity\" is " + juce::String (A::kindOf (*g)) + ", not a number";

        if (why.isNotEmpty())
        {
            if (whyNot != nullptr)
                *whyNot = why;

            return nullptr;
        }

        const auto* granularity = readGranularity ? A::member (e, "beatGranularity") : nullptr;
        const TimeSignature meter (A::toInt (*values[0]), A::toInt (*values[1]), granularity != nullptr ? A::toInt (*granularity) : 4);

        if (! meter.isValid())
        {
            if (whyNot != nullptr)
                *whyNot = "its meter " + juce::String (meter.beatPerMeasure) + "/" + juce::String (meter.beatGranularity) + " at measure "
                        + juce::String (meter.measure) + " is none a song can have";

            return nullptr;
        }

        return new TimeSignature (meter);
    }

    // A tempo element as a marker, or null, with why in whyNot when given,
    // when it lacks a required member, gives a key twice, has a member that
    // is not a number, or holds what no project can: a tempo outside the
    // editor's range, a position before 0 or beyond the range of a song.
    template <class A>
    TempoMarker* readTempo (const typename A::Value& e, juce::String* whyNot = nullptr)
    {
        auto refuse = [whyNot] (const juce::String& why)
        {
            if (whyNot != nullptr)
                *whyNot = why;

            return (TempoMarker*) nullptr;
        };

        static constexpr const char* required[] = { "position", "beatPerMinute" };
        const typename A::Value* values[2];

        if (auto why = whyMembersUnreadable<A> (e, required, values); why.isNotEmpty())
            return refuse (why);

        const juce::int64 position = A::toInt64 (*values[0]);
        const double bpm = A::toDouble (*values[1]);

        if (! (bpm >= TempoMarker::minEditorTempo && bpm <= TempoMarker::maxEditorTempo))
            return refuse ("its tempo " + juce::String (bpm) + " lies outside " + juce::String (TempoMarker::minEditorTempo)
                           + " to " + juce::String (TempoMarker::maxEditorTempo) + " beats per minute");

        if (position < 0 || position > maxSongTicks)
            return refuse ("its position (" + juce::String (position) + " ticks) lies " + (position < 0 ? "before the start of the song"
                                                                                                       : "beyond any song"));

        return new TempoMarker (position, bpm);
    }
}
