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
#include <charconv>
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
    // Whether a number has a fraction (one beyond the range of numbers has none).
    inline bool isFractionOf (double d) noexcept
    {
        return std::isfinite (d) && d != std::trunc (d);
    }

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
        static bool isFlag (const Value& v) noexcept                { return v.isBool(); }
        static bool isDouble (const Value& v) noexcept              { return v.isDouble(); }
        static bool isFraction (const Value& v) noexcept            { return v.isDouble() && isFractionOf ((double) v); }

        static bool hasMembers (const Value& v)
        {
            auto* o = v.getDynamicObject();
            return o != nullptr && o->getProperties().size() > 0;
        }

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
        static bool isFlag (const Value& v) noexcept                { return v.IsBool(); }
        static bool isDouble (const Value& v) noexcept              { return v.IsDouble(); }
        static bool isFraction (const Value& v) noexcept            { return v.IsDouble() && isFractionOf (v.GetDouble()); }
        static bool hasMembers (const Value& v) noexcept            { return v.IsObject() && v.MemberCount() > 0; }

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
    // Where an element lies in a file, as a warning names it: "Track 2",
    // "Track 2, note 5", "Track 2, curve "loudness"". A place refers to the
    // place it lies in, and costs nothing until a problem is named.
    struct Place
    {
        const Place* parent = nullptr;
        const char* what = "";
        int number = 0;               // none when 0
        const char* key = nullptr;    // named after what, in quotes

        juce::String describe() const
        {
            juce::String s (parent != nullptr ? parent->describe() + ", " + what : juce::String (what));

            if (number > 0)
                s << " " << number;

            if (key != nullptr)
                s << " " << juce::String (key).quoted();

            return s;
        }
    };

    // The document as a whole.
    inline const Place filePlace { nullptr, "The file" };

    //==============================================================================
    // What a reader had to leave out of a file or change, noted as it goes:
    // elements that could not be read (a required member missing or of the
    // wrong kind, a key given twice, a value no project can hold), tracks
    // beyond maxTracksInFile, curve samples beyond the bounds of run lists
    // and text after the end of the project, counted; and for each element
    // or member left out or changed, which it was and why. A null element is
    // no loss: the writer puts one in place of an empty list.
    struct ReadLosses
    {
        int notes = 0, events = 0, tracks = 0, tempos = 0, meters = 0;
        juce::int64 curveSamples = 0;

        // Where text follows the end of the project ("Line 3, column 7"), or empty.
        juce::String textAfterEnd;

        // "Track 2, note 5: its pitch 200 lies outside ...", the first
        // maxDetails of them.
        juce::StringArray details;
        int moreDetails = 0;
        static constexpr int maxDetails = 20;

        void addDetail (const Place& where, const juce::String& why)
        {
            if (details.size() < maxDetails)
                details.add (where.describe() + ": " + why + ".");
            else
                ++moreDetails;
        }

        // An element left out: counted in count, and named.
        void leaveOut (int& count, const Place& where, const juce::String& why)
        {
            ++count;
            addDetail (where, why);
        }

        // A member of a track or of the document given more than once: only
        // the last was read.
        void repeatedMember (const Place& where, const juce::String& key)
        {
            addDetail (where, "it gives " + key.quoted() + " more than once; only the last was read");
        }

        // The warning a user reads when anything was left out or changed,
        // else empty. Text after the end of the project is named first.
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

            if (textAfterEnd.isNotEmpty())
                parts.add ("the text after the end of the project");

            if (parts.isEmpty() && details.isEmpty())
                return {};

            juce::String text ("The file was loaded only in part.");

            if (! parts.isEmpty())
                text << " Left out: " << parts.joinIntoString ("; ") << ".";

            juce::StringArray lines;

            if (textAfterEnd.isNotEmpty())
                lines.add (textAfterEnd + ": text follows the end of the project; it was not read.");

            lines.addArray (details);

            if (! lines.isEmpty())
                text << "\n\n" << lines.joinIntoString ("\n");

            if (moreDetails > 0)
                text << "\n(and " << moreDetails << " more)";

            return text;
        }
    };

    //==============================================================================
    // Element readers. Each takes what a member of the kind it expects holds
    // (or null, which reads as 0, false or the empty text, as the framework's
    // values convert), and names under the element's place what it leaves
    // out or changes: a member of another kind, a number with a fraction
    // where the format holds a whole number, a number beyond what the member
    // holds. Without losses (the framework-value readers of single elements)
    // nothing is named.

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
    void noteRepeatedMembers (const typename A::Value& object, std::initializer_list<const char*> keys, const Place& where,
                              ReadLosses& losses)
    {
        for (const char* key : keys)
            if (A::countOf (object, key) > 1)
                losses.repeatedMember (where, key);
    }

    // The kinds of value a member holds.
    enum class Kind { number, text, flag, object, list };

    inline const char* kindName (Kind k) noexcept
    {
        switch (k)
        {
            case Kind::number: return "a number";
            case Kind::text:   return "text";
            case Kind::flag:   return "true or false";
            case Kind::object: return "an object";
            case Kind::list:   return "a list";
        }

        return "";
    }

    template <class A>
    bool isKind (const typename A::Value& v, Kind k) noexcept
    {
        switch (k)
        {
            case Kind::number: return A::isNumber (v);
            case Kind::text:   return A::isText (v);
            case Kind::flag:   return A::isFlag (v);
            case Kind::object: return A::isObject (v);
            case Kind::list:   return A::isArray (v);
        }

        return false;
    }

    // "its "pan" is text, not a number"
    template <class A>
    juce::String wrongKind (const char* key, const typename A::Value& v, Kind expected)
    {
        return "its " + juce::String (key).quoted() + " is " + A::kindOf (v) + ", not " + kindName (expected);
    }

    // The naming of what the readers meet seldom is kept out of their way.
    template <class A>
    __attribute__ ((noinline)) void nameWrongKind (const typename A::Value& v, const char* key, Kind kind, ReadLosses& losses,
                                                   const Place& place, const char* lost)
    {
        losses.addDetail (place, wrongKind<A> (key, v, kind) + "; " + lost);
    }

    // Whether the value v of the member key holds the kind expected, or
    // null; one of another kind is named, with what that cost (lost).
    template <class A>
    bool acceptKind (const typename A::Value& v, const char* key, Kind kind, ReadLosses* losses, const Place& place,
                     const char* lost = "the default was used")
    {
        if (isKind<A> (v, kind) || A::isNull (v))
            return true;

        if (losses != nullptr)
            nameWrongKind<A> (v, key, kind, *losses, place, lost);

        return false;
    }

    // The member key of object when it holds the kind expected, or null; a
    // member of another kind is named, and gives nullptr as an absent one does.
    template <class A>
    const typename A::Value* memberOf (const typename A::Value& object, const char* key, Kind kind,
                                       ReadLosses* losses, const Place& place, const char* lost = "the default was used")
    {
        const auto* v = A::member (object, key);
        return v == nullptr || acceptKind<A> (*v, key, kind, losses, place, lost) ? v : nullptr;
    }

    // A number as a warning shows it: in the fewest digits that give the
    // same double (705600000.5, 1e+39), an integer in full.
    inline juce::String numberText (double d)
    {
        char text[40];
        const auto r = std::to_chars (text, text + sizeof (text), d);
        return juce::String (text, (size_t) (r.ptr - text));
    }

    template <class A>
    juce::String numberText (const typename A::Value& v)
    {
        return A::isDouble (v) ? numberText (A::toDouble (v)) : A::toString (v);
    }

    // Why a whole number read from v as used differs from it: a fraction cut
    // off, or a value held at the end of the range its member holds; empty
    // when it was taken as the file gives it.
    template <class A>
    juce::String wholeNumberChange (const typename A::Value& v, const char* key, juce::int64 used)
    {
        if (A::isFraction (v))
            return "its " + juce::String (key).quoted() + " " + numberText<A> (v) + " is not a whole number; "
                 + juce::String (used) + " was used";

        if (A::isNumber (v) && A::toDouble (v) != (double) used)
            return "its " + juce::String (key).quoted() + " " + numberText<A> (v) + " lies beyond what it can hold; "
                 + juce::String (used) + " was used";

        return {};
    }

    // A whole number from v, held in lo .. hi; a change is named.
    template <class A>
    juce::int64 readWhole (const typename A::Value& v, const char* key, juce::int64 lo, juce::int64 hi,
                           ReadLosses* losses, const Place& place)
    {
        const juce::int64 used = juce::jlimit (lo, hi, A::toInt64 (v));

        if (losses != nullptr)
            if (auto why = wholeNumberChange<A> (v, key, used); why.isNotEmpty())
                losses->addDetail (place, why);

        return used;
    }

    inline constexpr juce::int64 intMin = std::numeric_limits<int>::min();
    inline constexpr juce::int64 intMax = std::numeric_limits<int>::max();
    inline constexpr juce::int64 int64Min = std::numeric_limits<juce::int64>::min();
    inline constexpr juce::int64 int64Max = std::numeric_limits<juce::int64>::max();

    // "its "pan" lies beyond the range it holds", and what that cost (lost).
    __attribute__ ((noinline)) inline void nameNotFinite (const char* key, ReadLosses* losses, const Place& place, const char* lost)
    {
        if (losses != nullptr)
            losses->addDetail (place, "its " + juce::String (key).quoted() + " lies beyond the range it holds; " + lost);
    }

    // A number member, or fallback when it is absent, of another kind or not
    // finite (the last two named).
    template <class A>
    double readDouble (const typename A::Value& object, const char* key, double fallback,
                       ReadLosses* losses = nullptr, const Place& place = filePlace)
    {
        const auto* v = memberOf<A> (object, key, Kind::number, losses, place);

        if (v == nullptr)
            return fallback;

        const double d = A::toDouble (*v);

        if (std::isfinite (d))
            return d;

        nameNotFinite (key, losses, place, "the default was used");
        return fallback;
    }

    // A whole-number member, or fallback when it is absent or of another kind.
    template <class A>
    juce::int64 readWholeMember (const typename A::Value& object, const char* key, juce::int64 lo, juce::int64 hi,
                                 juce::int64 fallback, ReadLosses* losses, const Place& place)
    {
        const auto* v = memberOf<A> (object, key, Kind::number, losses, place);
        return v != nullptr ? readWhole<A> (*v, key, lo, hi, losses, place) : fallback;
    }

    template <class A>
    bool readBool (const typename A::Value& object, const char* key, bool fallback,
                   ReadLosses* losses = nullptr, const Place& place = filePlace)
    {
        const auto* v = memberOf<A> (object, key, Kind::flag, losses, place);
        return v != nullptr ? A::toBool (*v) : fallback;
    }

    template <class A>
    juce::String readText (const typename A::Value& object, const char* key, const juce::String& fallback,
                           ReadLosses* losses = nullptr, const Place& place = filePlace)
    {
        const auto* v = memberOf<A> (object, key, Kind::text, losses, place);
        return v != nullptr ? A::toString (*v) : fallback;
    }

    // A float setting: unset when absent, of another kind, or a value that
    // does not fit a finite float (the last two named).
    template <class A>
    void readFloat (const typename A::Value& object, const char* key, float& target,
                    ReadLosses* losses = nullptr, const Place& place = filePlace)
    {
        if (const auto* v = memberOf<A> (object, key, Kind::number, losses, place, "it was left unset"))
        {
            const float f = narrowToFloat (A::toDouble (*v));

            if (std::isfinite (f))
            {
                target = f;
            }
            else
            {
                target = unsetValue();
                nameNotFinite (key, losses, place, "it was left unset");
            }
        }
    }

    template <class A>
    DBDefaults readDBDefaults (const typename A::Value& value, ReadLosses* losses = nullptr, const Place& place = filePlace)
    {
        DBDefaults d;
        d.lyric = readText<A> (value, "lyric", d.lyric, losses, place);

        for (int k = 0; k < DBDefaults::numFloats; ++k)
            readFloat<A> (value, DBDefaults::floatKeys[k], d.*DBDefaults::floatFields[k], losses, place);

        return d;
    }

    template <class A>
    TrackMixer readTrackMixer (const typename A::Value& value, ReadLosses* losses = nullptr, const Place& place = filePlace)
    {
        TrackMixer m;
        m.gainDecibel = readDouble<A> (value, "gainDecibel", 0.0, losses, place);
        m.pan = readDouble<A> (value, "pan", 0.0, losses, place);
        m.muted = readBool<A> (value, "muted", false, losses, place);
        m.solo = readBool<A> (value, "solo", false, losses, place);
        m.engineOn = readBool<A> (value, "engineOn", true, losses, place);
        m.display = readBool<A> (value, "display", false, losses, place);
        return m;
    }

    template <class A>
    Instrumental readInstrumental (const typename A::Value& value, ReadLosses* losses = nullptr, const Place& place = filePlace)
    {
        Instrumental i;

        if (const auto* name = memberOf<A> (value, "filename", Kind::text, losses, place, "no instrumental was read"))
        {
            i.filename = A::toString (*name);
            i.offset = readDouble<A> (value, "offset", 0.0, losses, place);
        }

        return i;
    }

    // The single-track form names two members differently.
    template <class A>
    ProjectMixer readProjectMixer (const typename A::Value& value, bool legacy, ReadLosses* losses = nullptr,
                                   const Place& place = filePlace)
    {
        ProjectMixer m;
        m.gainInstrumentalDecibel = readDouble<A> (value, "gainInstrumentalDecibel", 0.0, losses, place);
        m.gainVocalMasterDecibel = readDouble<A> (value, legacy ? "gainVocalDecibel" : "gainVocalMasterDecibel", 0.0, losses, place);
        m.instrumentalMuted = readBool<A> (value, "instrumentalMuted", false, losses, place);
        m.vocalMasterMuted = readBool<A> (value, legacy ? "vocalMuted" : "vocalMasterMuted", false, losses, place);
        return m;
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

    //==============================================================================
    // The frames of an event, sorted by index once read: frames without an
    // index follow the highest index so far, and equal indexes keep their
    // file order. A frame the program cannot use is left out: one that is
    // no object, or whose index is no number, lies before the first pulse
    // (0) or beyond the indexes an event holds, or is that of a frame
    // before it (the pulses of an event have one frame each, or the engine
    // ignores the event's frames).
    template <class A>
    GSEvent readGSEvent (const typename A::Value& value, ReadLosses* losses = nullptr, const Place& place = filePlace)
    {
        GSEvent e;
        e.frames.clear();

        if (! A::isObject (value))
            return e;

        e.loop = readBool<A> (value, "loop", e.loop, losses, place);
        e.onset = readWholeMember<A> (value, "onset", int64Min, int64Max, e.onset, losses, place);
        e.duration = readWholeMember<A> (value, "duration", int64Min, int64Max, e.duration, losses, place);
        e.fadeIn = readWholeMember<A> (value, "fadeIn", int64Min, int64Max, e.fadeIn, losses, place);
        e.fadeOut = readWholeMember<A> (value, "fadeOut", int64Min, int64Max, e.fadeOut, losses, place);
        // Values that are not finite are left at their defaults, as the
        // writer leaves them out.
        e.filterCutoff = readDouble<A> (value, "filterCutoff", e.filterCutoff, losses, place);
        e.filterSlope = readDouble<A> (value, "filterSlope", e.filterSlope, losses, place);
        e.lowFreqAttenuation = readDouble<A> (value, "lowFreqAttenuation", e.lowFreqAttenuation, losses, place);

        const auto* list = memberOf<A> (value, "frames", Kind::list, losses, place, "no frame was read");

        if (list == nullptr || ! A::isArray (*list))
            return e;

        struct Read { GSEventFrame frame; int number; };
        std::vector<Read> frames;
        frames.reserve ((size_t) A::size (*list));
        juce::int64 highest = -1;

        for (int k = 0; k < A::size (*list); ++k)
        {
            const auto& element = A::element (*list, k);
            const Place at { &place, "frame", k + 1 };

            auto leaveOut = [&] (const juce::String& why)
            {
                if (losses != nullptr)
                    losses->addDetail (at, why + "; it was left out");
            };

            if (! A::isObject (element))
            {
                leaveOut (juce::String ("it is ") + A::kindOf (element) + ", not an object");
                continue;
            }

            // Without an index a frame follows the highest index so far.
            juce::int64 index = highest + 1;

            if (const auto* i = A::member (element, "index"))
            {
                if (! A::isNumber (*i) && ! A::isNull (*i))
                {
                    leaveOut (wrongKind<A> ("index", *i, Kind::number));
                    continue;
                }

                index = A::toInt64 (*i);

                if (losses != nullptr && A::isFraction (*i) && index >= 0 && index <= intMax)
                    losses->addDetail (at, wholeNumberChange<A> (*i, "index", index));
            }

            if (index < 0 || index > intMax)
            {
                leaveOut ("its index " + juce::String (index) + " lies " + (index < 0 ? "before the first pulse (0)" : "beyond the pulses an event holds"));
                continue;
            }

            GSEventFrame f;
            f.index = (int) index;

            auto readFrame = [&] (const char* key, double& target)
            {
                target = readDouble<A> (element, key, target, losses, at);
            };

            readFrame ("shapeReturn", f.shapeReturn);
            readFrame ("shapeOpen", f.shapeOpen);
            readFrame ("shapeSkewness", f.shapeSkewness);
            readFrame ("shapeRandomness", f.shapeRandomness);
            readFrame ("gain", f.gain);
            readFrame ("gainRandomness", f.gainRandomness);
            readFrame ("offset", f.offset);
            readFrame ("offsetRandomness", f.offsetRandomness);

            highest = juce::jmax (highest, index);
            frames.push_back ({ f, k + 1 });
        }

        std::stable_sort (frames.begin(), frames.end(), [] (const auto& a, const auto& b) { return a.frame.index < b.frame.index; });

        for (size_t i = 0; i < frames.size(); ++i)
        {
            if (i > 0 && frames[i].frame.index == e.frames.getLast().index)
            {
                if (losses != nullptr)
                    losses->addDetail ({ &place, "frame", frames[i].number },
                                       "its index " + juce::String (frames[i].frame.index) + " is that of a frame before it; it was left out");

                continue;
            }

            e.frames.add (frames[i].frame);
        }

        return e;
    }

    // A note from a note element, or null, left out and named when given
    // losses, when it lacks a required member, gives a key twice, has a
    // member of the wrong kind (numbers for onset, duration and pitch; text,
    // or null for the empty text, for lyric, comment and sublib), or holds
    // what no project can: an onset before 0, a length of 0 or less, an end
    // beyond the range of a song, a pitch the piano roll does not show (but
    // -1, a rest). A null element is no note, and no loss.
    //
    // lastLyric, when given, is the lyric of the note read before: an equal
    // lyric shares its text instead of holding a copy.
    template <class A>
    std::unique_ptr<Note> readNote (const typename A::Value& value, const juce::String& defaultLyric,
                                    int numFloats, bool withComment, juce::String* lastLyric = nullptr,
                                    ReadLosses* losses = nullptr, const Place& place = filePlace)
    {
        auto refuse = [&] (const juce::String& why)
        {
            if (losses != nullptr && ! A::isNull (value))
                losses->leaveOut (losses->notes, place, why);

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

        // A fraction of onset, length or pitch is cut off, and said so.
        if (losses != nullptr)
        {
            const juce::int64 used[] = { note->onset, note->duration, note->pitch };

            for (int i = 0; i < 3; ++i)
                if (A::isFraction (*values[i]))
                    losses->addDetail (place, wholeNumberChange<A> (*values[i], required[i], used[i]));
        }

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
            readFloat<A> (value, noteKeys[k], note->properties.*NoteProperties::floatFields[k], losses, place);

        return note;
    }

    //==============================================================================
    // Decodes the elements of a run list into runs: each (index, value) pair
    // fills the samples from its index up to the next pair's with its value;
    // the last value only ends a run. The first sample of a run costs nothing
    // (a file lists it); the rest is bounded per run and, through the
    // budget, per file.
    //
    // What the decoder cannot place it names (given losses and a place): an
    // index that is no number or lies beyond the samples a curve holds ends
    // the curve there; a fraction of an index is cut off; a value that is no
    // number or lies beyond the float range, or an index below the one
    // before, loses the run it starts or ends; a last run without an end is
    // lost.
    class RunDecoder
    {
    public:
        RunDecoder (ParameterSet::Curve& c, juce::int64* b, ReadLosses* l = nullptr, const Place* p = nullptr)
            : curve (c), budget (b != nullptr ? b : &ownBudget), losses (p != nullptr ? l : nullptr), place (p) {}

        // One element of a flat run list: index, value, index, value, ...
        template <class A>
        __attribute__ ((always_inline)) void element (const typename A::Value& v)
        {
            ++elementNumber;

            if (stopped)
                return;

            if (! haveIndex)
            {
                if (index<A> (v, pendingIndex))
                    haveIndex = true;

                return;
            }

            haveIndex = false;
            add (pendingIndex, value<A> (v, pendingIndex));
        }

        // One {"t", "v"} point of the oldest run lists; a missing member reads as 0.
        template <class A>
        void point (const typename A::Value& p)
        {
            ++elementNumber;

            if (stopped)
                return;

            if (! A::isObject (p))
                return stop ("its element " + juce::String (elementNumber) + " is " + A::kindOf (p) + ", not an object");

            const auto* t = A::member (p, "t");
            const auto* v = A::member (p, "v");
            int i = 0;

            if (t == nullptr || index<A> (*t, i))
                add (i, v != nullptr ? value<A> (*v, i) : 0.0f);
        }

        // The list has ended: a last run that nothing ends is named.
        void finish()
        {
            if (! stopped && run != 0.0f && std::isfinite (run) && losses != nullptr)
                losses->addDetail (*place, "its last run, from sample " + juce::String (start) + ", has no end; it was left out");
        }

    private:
        __attribute__ ((always_inline)) void add (int i, float v)
        {
            if (run != 0.0f && std::isfinite (run) && i > start)
            {
                const juce::int64 asked = (juce::int64) i - start;
                const juce::int64 length = juce::jmin (asked, ParameterSet::maxRunLength);
                const juce::int64 extra = juce::jmin (length - 1, juce::jmax ((juce::int64) 0, *budget));
                *budget -= extra;
                curve.assignRange (start, start + extra + 1, run);

                if (losses != nullptr)
                    losses->curveSamples += asked - (extra + 1);
            }
            else if (run != 0.0f && i < start && losses != nullptr && ! wentBack)
            {
                wentBackTo (i);
            }

            start = i;
            run = v;
        }

        // Named once a curve: the pairs that follow may all be out of order.
        __attribute__ ((noinline)) void wentBackTo (int i)
        {
            wentBack = true;
            losses->addDetail (*place, "its sample index goes back from " + juce::String (start) + " to " + juce::String (i)
                                         + "; the run from " + juce::String (start) + " was left out");
        }

        // A sample index from v; false (and the curve stops) when v is no
        // number or lies beyond the int range.
        template <class A>
        __attribute__ ((always_inline)) bool index (const typename A::Value& v, int& i)
        {
            if (A::isNumber (v) && ! A::isDouble (v))
            {
                if (const juce::int64 wide = A::toInt64 (v); wide >= intMin && wide <= intMax)
                {
                    i = (int) wide;
                    return true;
                }
            }

            return unusualIndex<A> (v, i);
        }

        template <class A>
        __attribute__ ((noinline)) bool unusualIndex (const typename A::Value& v, int& i)
        {
            if (! A::isNumber (v))
            {
                stop ("its element " + juce::String (elementNumber) + ", a sample index, is " + A::kindOf (v) + ", not a number");
                return false;
            }

            const juce::int64 wide = A::toInt64 (v);

            if (wide < intMin || wide > intMax)
            {
                stop ("its sample index " + numberText<A> (v) + " lies beyond the samples a curve holds");
                return false;
            }

            i = (int) wide;

            if (losses != nullptr && A::isFraction (v))
                losses->addDetail (*place, "its sample index " + numberText<A> (v) + " is not a whole number; " + juce::String (i) + " was used");

            return true;
        }

        // The value of the run from sample i; one that is no number or lies
        // beyond the float range leaves the run out.
        template <class A>
        __attribute__ ((always_inline)) float value (const typename A::Value& v, int i)
        {
            if (A::isNumber (v))
                if (const float f = narrowToFloat (A::toDouble (v)); std::isfinite (f))
                    return f;

            return unusualValue<A> (v, i);
        }

        template <class A>
        __attribute__ ((noinline)) float unusualValue (const typename A::Value& v, int i)
        {
            if (! A::isNumber (v))
            {
                if (losses != nullptr)
                    losses->addDetail (*place, "its element " + juce::String (elementNumber) + ", the value from sample " + juce::String (i)
                                                 + ", is " + A::kindOf (v) + ", not a number; that run was left out");

                return 0.0f;
            }

            if (losses != nullptr)
                losses->addDetail (*place, "its value from sample " + juce::String (i) + " lies beyond the range it holds; that run was left out");

            return narrowToFloat (A::toDouble (v));
        }

        __attribute__ ((noinline)) void stop (const juce::String& why)
        {
            stopped = true;

            if (losses != nullptr)
                losses->addDetail (*place, why + "; the rest of the curve was not read");
        }

        ParameterSet::Curve& curve;
        juce::int64 ownBudget = ParameterSet::runSampleBudget;
        juce::int64* budget;
        ReadLosses* losses;
        const Place* place;
        juce::int64 start = 0;
        float run = 0.0f;
        int pendingIndex = 0, elementNumber = 0;
        bool haveIndex = false, stopped = false, wentBack = false;
    };

    // version 4 and above: a flat run list; below: {"t", "v"} point objects.
    template <class A>
    ParameterSet::Curve readCurve (const typename A::Value& value, int version, juce::int64* budget,
                                   ReadLosses* losses = nullptr, const Place* place = nullptr)
    {
        ParameterSet::Curve curve;

        if (! A::isArray (value))
            return curve;

        RunDecoder runs (curve, budget, losses, place);
        const int n = A::size (value);

        for (int k = 0; k < n; ++k)
        {
            if (version >= 4)
                runs.template element<A> (A::element (value, k));
            else
                runs.template point<A> (A::element (value, k));
        }

        runs.finish();
        return curve;
    }

    // Why an interval cannot be used, or empty: sample positions divide by it
    // and multiply it by sample indexes.
    inline juce::String whyIntervalUnusable (juce::int64 interval)
    {
        if (interval <= 0)
            return "is not above 0";

        if (interval > ParameterSet::maxInterval)
            return "lies beyond " + juce::String (ParameterSet::maxInterval) + " ticks";

        return {};
    }

    // Names the interval when it cannot be used (the default then stays and
    // the curves are still read) or has a fraction.
    template <class A>
    void readInterval (const typename A::Value& v, ParameterSet& set, ReadLosses* losses, const Place& place)
    {
        if (! A::isNumber (v) && ! A::isNull (v))
        {
            if (losses != nullptr)
                losses->addDetail (place, wrongKind<A> ("interval", v, Kind::number) + "; the curves were read with the default interval of "
                                              + juce::String (set.getInterval()) + " ticks");

            return;
        }

        const juce::int64 interval = A::toInt64 (v);

        if (const auto why = whyIntervalUnusable (interval); why.isNotEmpty())
        {
            if (losses != nullptr)
                losses->addDetail (place, "its \"interval\" " + numberText<A> (v) + " " + why
                                              + "; the curves were read with the default interval of " + juce::String (set.getInterval()) + " ticks");

            return;
        }

        set.setInterval (interval);

        if (losses != nullptr && A::isFraction (v))
            losses->addDetail (place, wholeNumberChange<A> (v, "interval", interval));
    }

    // Without "interval" no curve is read.
    template <class A>
    ParameterSet readParameters (const typename A::Value& value, int version, juce::int64* budget,
                                 ReadLosses* losses = nullptr, const Place& place = filePlace)
    {
        ParameterSet set;
        const auto* interval = A::member (value, "interval");

        if (interval == nullptr)
        {
            const auto hasCurve = [&value]
            {
                for (int k = 0; k < numParameterKinds; ++k)
                    if (A::member (value, ParameterSet::curveKeys[k]) != nullptr)
                        return true;

                return false;
            };

            if (losses != nullptr && hasCurve())
                losses->addDetail (place, "it has no \"interval\"; its curves were not read");

            return set;
        }

        readInterval<A> (*interval, set, losses, place);

        for (int k = 0; k < numParameterKinds; ++k)
        {
            const Place curvePlace { place.parent, "curve", 0, ParameterSet::curveKeys[k] };

            if (const auto* c = memberOf<A> (value, ParameterSet::curveKeys[k], Kind::list, losses, place, "the curve was not read"))
                set.getCurve (k) = readCurve<A> (*c, version, budget, losses, &curvePlace);
        }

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
        bool hasMembers = false;            // any member at all
        bool hasNotes = false;
        bool notesIsArray = false;
        const char* notesKind = "null";     // of "notes" when it is no list
        bool holdsMore = false;             // events, parameters or a mixer, which need a list of notes
        std::vector<std::unique_ptr<Note>> notes;
        std::vector<std::unique_ptr<GSEvent>> events;
        bool hasParameters = false;
        ParameterSet parameters;
        bool hasMixer = false;
        TrackMixer mixer;
    };

    // Whether a colour text is hexadecimal digits, eight at most, after "0x"
    // or "#" when given (the writer writes the digits alone).
    inline bool isColourText (const juce::String& text)
    {
        auto digits = text.startsWithIgnoreCase ("0x") ? text.substring (2) : text.startsWithChar ('#') ? text.substring (1) : text;
        return digits.isNotEmpty() && digits.length() <= 8 && digits.containsOnly ("0123456789abcdefABCDEF");
    }

    // name, dbName, color, displayOrder and dbDefaults, each when present.
    template <class A>
    void readTrackHeader (const typename A::Value& value, Track& track, ReadLosses* losses = nullptr, const Place& place = filePlace)
    {
        track.name = readText<A> (value, "name", track.name, losses, place);
        track.dbName = readText<A> (value, "dbName", track.dbName, losses, place);

        if (const auto* v = memberOf<A> (value, "color", Kind::text, losses, place, "the default colour was used"))
        {
            const auto text = A::toString (*v);

            if (A::isNull (*v) || isColourText (text))
                track.color = (juce::uint32) text.getHexValue32();
            else if (losses != nullptr)
                losses->addDetail (place, "its \"color\" " + text.quoted() + " is no hexadecimal colour; the default colour was used");
        }

        track.displayOrder = (int) readWholeMember<A> (value, "displayOrder", intMin, intMax, track.displayOrder, losses, place);

        if (const auto* v = memberOf<A> (value, "dbDefaults", Kind::object, losses, place, "the voice's defaults were used"))
        {
            const Place defaults { &place, "voice defaults" };
            track.dbDefaults = readDBDefaults<A> (*v, losses, defaults);
        }
    }

    // An element without "notes" gives a default track; with "notes" that is
    // not an array only the header is read. What that leaves out is named.
    inline Track* finishTrack (std::unique_ptr<Track> header, TrackParts& parts, ReadLosses* losses = nullptr,
                               const Place& place = filePlace)
    {
        if (! parts.hasNotes)
        {
            if (parts.hasMembers && losses != nullptr)
                losses->addDetail (place, "it has no \"notes\", so nothing of it was read; an empty track stands in its place");

            return new Track();
        }

        if (! parts.notesIsArray)
        {
            const bool null = std::strcmp (parts.notesKind, "null") == 0;

            if (losses != nullptr && (parts.holdsMore || ! null))
                losses->addDetail (place, "its \"notes\" is " + juce::String (parts.notesKind) + ", not a list; "
                                              + (null ? "its glottal-source events, parameter curves and mixer were not read"
                                                      : parts.holdsMore ? "its notes, glottal-source events, parameter curves and mixer were not read"
                                                                        : "its notes were not read"));

            return header.release();
        }

        Track& track = *header;
        addInFileOrder (parts.notes, [&track] (Note* n) { return track.addNote (n); });
        addInFileOrder (parts.events, [&track] (GSEvent* e) { return track.addGSEvent (e); });

        if (parts.hasParameters)
            track.parameters = std::move (parts.parameters);

        if (parts.hasMixer)
            track.mixer = parts.mixer;

        return header.release();
    }

    // An event element as an event, or null: a null element is none; one
    // that is no object or lies beyond any song is left out and named.
    template <class A>
    std::unique_ptr<GSEvent> readTrackEvent (const typename A::Value& value, ReadLosses* losses = nullptr,
                                             const Place& place = filePlace)
    {
        auto leaveOut = [&] (const juce::String& why)
        {
            if (losses != nullptr)
                losses->leaveOut (losses->events, place, why);

            return std::unique_ptr<GSEvent>();
        };

        if (A::isNull (value))
            return {};

        if (! A::isObject (value))
            return leaveOut (juce::String ("it is ") + A::kindOf (value) + ", not an object");

        auto e = std::make_unique<GSEvent> (readGSEvent<A> (value, losses, place));

        if (! rangeFits (e->onset, e->duration))
            return leaveOut ("it lies beyond any song (onset " + juce::String (e->onset) + " ticks, length " + juce::String (e->duration) + " ticks)");

        return e;
    }

    // Whether a track's "gsEvents" (a list), "parameters" or "mixer" (an
    // object) holds what it should, or null; else it is named, and not read.
    template <class A>
    bool acceptTrackPart (const char* key, const typename A::Value& v, ReadLosses* losses, const Place& place)
    {
        if (std::strcmp (key, "gsEvents") == 0)
            return acceptKind<A> (v, key, Kind::list, losses, place, "no glottal-source event was read");

        return acceptKind<A> (v, key, Kind::object, losses, place,
                              std::strcmp (key, "mixer") == 0 ? "the default mixer was used" : "its parameter curves were not read");
    }

    // trackNumber (from 1, in file order) names the track in the losses.
    template <class A>
    Track* readTrack (const typename A::Value& value, const juce::String& defaultLyric, int version, juce::int64* budget,
                      ReadLosses* losses = nullptr, int trackNumber = 1)
    {
        ReadLosses ignored;
        auto& lost = losses != nullptr ? *losses : ignored;
        const Place place { nullptr, "Track", trackNumber };

        if (! A::isObject (value))
        {
            if (! A::isNull (value))
                lost.addDetail (place, juce::String ("it is ") + A::kindOf (value) + ", not an object; an empty track stands in its place");

            return new Track();
        }

        auto track = std::make_unique<Track>();
        TrackParts parts;
        noteRepeatedMembers<A> (value, trackKeys, place, lost);
        const auto* notes = A::member (value, "notes");
        const auto* events = A::member (value, "gsEvents");
        const auto* parameters = A::member (value, "parameters");
        const auto* mixer = A::member (value, "mixer");
        parts.hasMembers = A::hasMembers (value);
        parts.hasNotes = notes != nullptr;
        parts.holdsMore = (events != nullptr && ! A::isNull (*events)) || parameters != nullptr || mixer != nullptr;

        if (notes == nullptr)
            return finishTrack (std::move (track), parts, &lost, place);

        readTrackHeader<A> (value, *track, &lost, place);
        parts.notesIsArray = A::isArray (*notes);
        parts.notesKind = A::kindOf (*notes);

        if (! parts.notesIsArray)
            return finishTrack (std::move (track), parts, &lost, place);

        for (int k = 0; k < A::size (*notes); ++k)
            if (auto n = readNote<A> (A::element (*notes, k), defaultLyric, NoteProperties::numFloats, true, nullptr, &lost,
                                      { &place, "note", k + 1 }))
                parts.notes.push_back (std::move (n));

        if (events != nullptr && acceptTrackPart<A> ("gsEvents", *events, &lost, place))
            for (int k = 0; k < A::size (*events); ++k)
                if (auto e = readTrackEvent<A> (A::element (*events, k), &lost, { &place, "glottal-source event", k + 1 }))
                    parts.events.push_back (std::move (e));

        if (parameters != nullptr && acceptTrackPart<A> ("parameters", *parameters, &lost, place))
        {
            parts.hasParameters = true;
            parts.parameters = readParameters<A> (*parameters, version, budget, &lost, { &place, "parameters" });
        }

        if (mixer != nullptr && acceptTrackPart<A> ("mixer", *mixer, &lost, place))
        {
            parts.hasMixer = true;
            parts.mixer = readTrackMixer<A> (*mixer, &lost, { &place, "mixer" });
        }

        return finishTrack (std::move (track), parts, &lost, place);
    }

    // A meter element as a signature, or null, left out and named when it
    // lacks a required member, gives a key twice, has a member that is not
    // a number or is a meter the model cannot use. A fraction is cut off and
    // named.
    template <class A>
    TimeSignature* readMeter (const typename A::Value& e, bool readGranularity, ReadLosses* losses = nullptr,
                              const Place& place = filePlace)
    {
        auto refuse = [&] (const juce::String& why)
        {
            if (losses != nullptr && ! A::isNull (e))
                losses->leaveOut (losses->meters, place, why);

            return (TimeSignature*) nullptr;
        };

        static constexpr const char* required[] = { "measure", "beatPerMeasure" };
        const typename A::Value* values[2];

        if (auto why = whyMembersUnreadable<A> (e, required, values); why.isNotEmpty())
            return refuse (why);

        const auto* granularity = readGranularity ? A::member (e, "beatGranularity") : nullptr;

        if (granularity != nullptr && ! A::isNumber (*granularity))
            return refuse (wrongKind<A> ("beatGranularity", *granularity, Kind::number));

        const TimeSignature meter (A::toInt (*values[0]), A::toInt (*values[1]), granularity != nullptr ? A::toInt (*granularity) : 4);

        if (! meter.isValid())
            return refuse ("its meter " + juce::String (meter.beatPerMeasure) + "/" + juce::String (meter.beatGranularity) + " at measure "
                           + juce::String (meter.measure) + " is none a song can have");

        if (losses != nullptr)
        {
            readWhole<A> (*values[0], "measure", intMin, intMax, losses, place);
            readWhole<A> (*values[1], "beatPerMeasure", intMin, intMax, losses, place);

            if (granularity != nullptr)
                readWhole<A> (*granularity, "beatGranularity", intMin, intMax, losses, place);
        }

        return new TimeSignature (meter);
    }

    // A tempo element as a marker, or null, left out and named when it lacks
    // a required member, gives a key twice, has a member that is not a
    // number, or holds what no project can: a tempo outside the editor's
    // range, a position before 0 or beyond the range of a song. A fraction
    // of the position is cut off and named.
    template <class A>
    TempoMarker* readTempo (const typename A::Value& e, ReadLosses* losses = nullptr, const Place& place = filePlace)
    {
        auto refuse = [&] (const juce::String& why)
        {
            if (losses != nullptr && ! A::isNull (e))
                losses->leaveOut (losses->tempos, place, why);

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

        if (losses != nullptr)
            readWhole<A> (*values[0], "position", int64Min, int64Max, losses, place);

        return new TempoMarker (position, bpm);
    }
}
