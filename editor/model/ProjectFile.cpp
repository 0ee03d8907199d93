// Project files (.l7p): the writer and the readers of versions 3 to 9 and of
// the older single-track form (versions 2 and below).
//
// The file is one line of JSON written by the framework's JSON writer. Values
// that are not finite are never written: the writer leaves their key out, so
// they read back as unset (or as the member's default) rather than as 0.
//
// The readers never trust what they read: the text is checked before it is
// parsed (nesting depth, number syntax), a tempo, a meter or an interval the
// model cannot use is skipped or defaulted with the rest of the file kept,
// non-finite curve values are dropped, and the samples that run lists may
// create are bounded.

#include "Project.h"

#include <sys/stat.h>

namespace
{
    const char* const noteKeys[NoteProperties::numFloats] = {
        "tF0Offset", "tF0Left", "tF0Right", "dF0Left", "dF0Right", "tF0VbrStart", "tF0VbrLeft",
        "tF0VbrRight", "dF0Vbr", "pF0Vbr", "fF0Vbr", "dF0Jitter", "tNoteOffset", "tSylOnset",
        "tSylCoda", "wSylNucleus"
    };

    // The 15 properties of a note in the single-track form (no nucleus weight).
    constexpr int legacyNoteFloats = 15;

    // More tracks than this in one file are not read (each added track
    // renumbers the display orders of all before it).
    constexpr int maxTracksInFile = 1024;

    // Deeper nesting than this is refused before parsing: the format needs 7
    // levels, and the parser recurses once per level.
    constexpr int maxNestingDepth = 64;

    bool has (const juce::var& object, const char* key)
    {
        auto* o = object.getDynamicObject();
        return o != nullptr && o->hasProperty (key);
    }

    juce::var get (const juce::var& object, const char* key)
    {
        auto* o = object.getDynamicObject();
        return o != nullptr ? o->getProperty (key) : juce::var();
    }

    // A double as a float; beyond the float range it becomes infinite.
    float narrowToFloat (double d) noexcept
    {
        if (d > (double) std::numeric_limits<float>::max())  return std::numeric_limits<float>::infinity();
        if (d < -(double) std::numeric_limits<float>::max()) return -std::numeric_limits<float>::infinity();
        return (float) d;
    }

    void setDouble (juce::DynamicObject& o, const char* key, double value)
    {
        if (std::isfinite (value))
            o.setProperty (key, value);
    }

    // A double member, or fallback when it is absent or not finite.
    double readDouble (const juce::var& object, const char* key, double fallback)
    {
        if (! has (object, key))
            return fallback;

        const double d = varToDouble (get (object, key));
        return std::isfinite (d) ? d : fallback;
    }

    // A bool member, or fallback when it is absent.
    bool readBool (const juce::var& object, const char* key, bool fallback)
    {
        return has (object, key) ? varToBool (get (object, key)) : fallback;
    }

    // A float setting: unset when absent, or when the value does not fit a
    // finite float.
    void readFloat (const juce::var& object, const char* key, float& target)
    {
        if (! has (object, key))
            return;

        const float f = narrowToFloat (varToDouble (get (object, key)));
        target = std::isfinite (f) ? f : unsetValue();
    }

    // True when onset + duration fits in 64 bits (the lists index that end).
    bool endFits (juce::int64 onset, juce::int64 duration) noexcept
    {
        juce::int64 end;
        return ! __builtin_add_overflow (onset, duration, &end);
    }

    //==============================================================================
    // Decodes (index, value) points into runs: each point's value fills the
    // samples from it up to the next point; the last value only ends a run.
    class RunDecoder
    {
    public:
        RunDecoder (ParameterSet::Curve& c, juce::int64* b) : curve (c), budget (b != nullptr ? b : &ownBudget) {}

        void add (int index, float value)
        {
            if (run != 0.0f && std::isfinite (run) && index > start)
            {
                // The first sample of a run costs nothing: a file lists it.
                // The rest is bounded per run and per file.
                const juce::int64 length = juce::jmin ((juce::int64) index - start, ParameterSet::maxRunLength);
                const juce::int64 extra = juce::jmin (length - 1, juce::jmax ((juce::int64) 0, *budget));
                *budget -= extra;
                auto hint = curve.end();

                for (juce::int64 s = start; s <= start + extra; ++s)
                    hint = std::next (curve.insert_or_assign (hint, (int) s, run));
            }

            start = index;
            run = value;
        }

    private:
        ParameterSet::Curve& curve;
        juce::int64 ownBudget = ParameterSet::runSampleBudget;
        juce::int64* budget;
        juce::int64 start = 0;
        float run = 0.0f;
    };

    ParameterSet::Curve pointCurveFromVar (const juce::var& value, juce::int64* budget)
    {
        ParameterSet::Curve curve;
        auto* list = value.getArray();

        if (list == nullptr)
            return curve;

        RunDecoder runs (curve, budget);

        for (const auto& p : *list)
            runs.add (varToInt (get (p, "t")), narrowToFloat (varToDouble (get (p, "v"))));

        return curve;
    }

    //==============================================================================
    // The framework's JSON parser recurses per nesting level, reads past the
    // end of the text after a lone minus sign, and overflows on integers
    // beyond 64 bits and on very long exponents. This walk over the text, in
    // step with the parser's own tokens, refuses all of these.
    bool isAsciiDigit (juce::juce_wchar c) noexcept { return c >= '0' && c <= '9'; }

    // Also tells whether a string holds an escape of a high surrogate.
    bool isSafeToParse (const juce::String& text, bool& hasSurrogateEscapes)
    {
        auto p = text.getCharPointer();
        int depth = 0;
        hasSurrogateEscapes = false;

        for (;;)
        {
            const juce::juce_wchar c = *p;

            if (c == 0)
                return true;

            if (c == '"' || c == '\'')
            {
                ++p;

                for (;;)
                {
                    const juce::juce_wchar s = *p;

                    if (s == 0)
                        return true;  // the parser stops there with an error

                    ++p;

                    if (s == c)
                        break;

                    if (s == '\\')
                    {
                        if (*p == 0)
                            return true;

                        if (*p == 'u' && (p[1] == 'd' || p[1] == 'D'))
                            hasSurrogateEscapes = true;

                        ++p;
                    }
                }

                continue;
            }

            if (c == '[' || c == '{')
            {
                if (++depth > maxNestingDepth)
                    return false;

                ++p;
                continue;
            }

            if (c == ']' || c == '}')
            {
                --depth;
                ++p;
                continue;
            }

            if (c == '-' || isAsciiDigit (c))
            {
                if (c == '-')
                {
                    ++p;
                    p = p.findEndOfWhitespace();

                    if (! isAsciiDigit (*p))
                        return false;
                }

                // The parser forms value * 10 + digit in 64 signed bits.
                constexpr auto maxValue = std::numeric_limits<juce::int64>::max();
                juce::int64 value = 0;

                while (isAsciiDigit (*p))
                {
                    const int digit = (int) (*p - '0');

                    if (value > (maxValue - digit) / 10)
                        return false;

                    value = value * 10 + digit;
                    ++p;
                }

                if (*p == '.' || *p == 'e' || *p == 'E')
                {
                    while (isAsciiDigit (*p) || *p == '.')
                        ++p;

                    if (*p == 'e' || *p == 'E')
                    {
                        ++p;

                        if (*p == '+' || *p == '-')
                            ++p;

                        while (*p == '0')
                            ++p;

                        int digits = 0;

                        while (isAsciiDigit (*p))
                        {
                            if (++digits > 6)
                                return false;

                            ++p;
                        }
                    }
                }

                continue;
            }

            ++p;
        }
    }

    int hexValueOf4 (juce::String::CharPointerType p)
    {
        int v = 0;

        for (int i = 0; i < 4; ++i)
        {
            const int d = juce::CharacterFunctions::getHexDigitValue (*p);

            if (d < 0)
                return -1;

            v = (v << 4) | d;
            ++p;
        }

        return v;
    }

    // The writer stores a character above U+FFFF as two escapes (its UTF-16
    // surrogate pair); the parser decodes each escape on its own, which would
    // turn the pair into two broken characters. The pairs inside strings are
    // replaced by the character itself before parsing.
    juce::String combineSurrogateEscapes (const juce::String& text)
    {
        juce::MemoryOutputStream out ((size_t) text.getNumBytesAsUTF8() + 1);
        auto p = text.getCharPointer();
        juce::juce_wchar quote = 0;

        while (! p.isEmpty())
        {
            const juce::juce_wchar c = p.getAndAdvance();

            if (quote == 0)
            {
                if (c == '"' || c == '\'')
                    quote = c;
            }
            else if (c == quote)
            {
                quote = 0;
            }
            else if (c == '\\' && *p == 'u')
            {
                auto q = p + 1;
                const int high = hexValueOf4 (q);

                if (high >= 0xD800 && high < 0xDC00 && q[4] == '\\' && q[5] == 'u')
                {
                    const int low = hexValueOf4 (q + 6);

                    if (low >= 0xDC00 && low < 0xE000)
                    {
                        out.appendUTF8Char ((juce::juce_wchar) (0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00)));
                        p = q + 10;
                        continue;
                    }
                }
            }
            else if (c == '\\' && ! p.isEmpty())
            {
                // An escaped character never ends the string.
                out.appendUTF8Char (c);
                out.appendUTF8Char (p.getAndAdvance());
                continue;
            }

            out.appendUTF8Char (c);
        }

        return out.toUTF8();
    }

    juce::var parseDocument (const juce::String& rawText)
    {
        bool hasSurrogateEscapes = false;

        if (! isSafeToParse (rawText, hasSurrogateEscapes))
            return {};

        const juce::String text = hasSurrogateEscapes ? combineSurrogateEscapes (rawText) : rawText;
        juce::var result;

        if (juce::JSON::parse (text, result).failed())
            return {};

        return result;
    }

    // A stream that remembers whether any write was refused (the JSON writer
    // ignores the results of its writes).
    class CheckedOutputStream : public juce::OutputStream
    {
    public:
        explicit CheckedOutputStream (juce::OutputStream& d) : dest (d) {}

        bool write (const void* data, size_t numBytes) override
        {
            const bool ok = dest.write (data, numBytes);
            failed = failed || ! ok;
            return ok;
        }

        void flush() override                          { dest.flush(); }
        juce::int64 getPosition() override             { return dest.getPosition(); }
        bool setPosition (juce::int64 pos) override    { return dest.setPosition (pos); }

        bool failed = false;

    private:
        juce::OutputStream& dest;
    };

    // The read-only mark of a file: no write permission for anyone. (Write
    // access is not asked of the system: it grants it to an administrator.)
    bool isMarkedReadOnly (const juce::File& f)
    {
        struct stat info;
        return ::stat (f.getFullPathName().toRawUTF8(), &info) == 0 && (info.st_mode & 0222) == 0;
    }
}

//==============================================================================
// Writer.
juce::DynamicObject::Ptr DBDefaults::toDynamicObject() const
{
    juce::DynamicObject::Ptr o (new juce::DynamicObject());

    if (lyric.isNotEmpty())
        o->setProperty ("lyric", lyric);

    for (int k = 0; k < numFloats; ++k)
        if (! isUnset (this->*floatFields[k]))
            setDouble (*o, DBDefaults::floatKeys[k], (double) (this->*floatFields[k]));

    return o;
}

juce::DynamicObject::Ptr Note::toDynamicObject() const
{
    juce::DynamicObject::Ptr o (new juce::DynamicObject());
    o->setProperty ("onset", onset);
    o->setProperty ("duration", duration);
    o->setProperty ("lyric", lyric);
    o->setProperty ("comment", comment);
    o->setProperty ("pitch", pitch);

    if (properties.sublib.isNotEmpty())
        o->setProperty ("sublib", properties.sublib);

    for (int k = 0; k < NoteProperties::numFloats; ++k)
    {
        const float v = properties.*NoteProperties::floatFields[k];

        if (! isUnset (v))
            setDouble (*o, noteKeys[k], (double) v);
    }

    return o;
}

juce::DynamicObject::Ptr TrackMixer::toDynamicObject() const
{
    juce::DynamicObject::Ptr o (new juce::DynamicObject());
    setDouble (*o, "gainDecibel", gainDecibel);
    setDouble (*o, "pan", pan);
    o->setProperty ("muted", muted);
    o->setProperty ("solo", solo);
    o->setProperty ("engineOn", engineOn);
    o->setProperty ("display", display);
    return o;
}

const char* const ParameterSet::curveKeys[numParameterKinds] = {
    "pitchDelta", "vibratoEnv", "loudness", "tension", "breathiness", "voicing", "gender"
};

juce::var ParameterSet::curveToVar (const Curve& curve)
{
    juce::Array<juce::var> list;
    list.ensureStorageAllocated ((int) juce::jmin ((size_t) (1 << 24), curve.size() * 2 + 2));
    juce::int64 last = -1;
    float run = 0.0f;

    auto pair = [&list] (juce::int64 index, const juce::var& value)
    {
        list.add ((int) index);
        list.add (value);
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
    return list;
}

juce::DynamicObject::Ptr ParameterSet::toDynamicObject() const
{
    juce::DynamicObject::Ptr o (new juce::DynamicObject());
    o->setProperty ("interval", interval);

    for (int k = 0; k < numParameterKinds; ++k)
        o->setProperty (curveKeys[k], curveToVar (curves[(size_t) k]));

    return o;
}

juce::DynamicObject::Ptr Track::toDynamicObject() const
{
    juce::DynamicObject::Ptr o (new juce::DynamicObject());
    o->setProperty ("name", name);
    o->setProperty ("dbName", dbName);
    o->setProperty ("color", juce::String::toHexString ((juce::int64) color));
    o->setProperty ("displayOrder", displayOrder);
    o->setProperty ("dbDefaults", dbDefaults.toDynamicObject().get());

    juce::var noteList;

    for (int i = 0; i < notes.size(); ++i)
        noteList.append (notes[i]->toDynamicObject().get());

    if (notes.size() == 0)
        noteList.append (juce::var());

    o->setProperty ("notes", noteList);

    juce::var eventList;

    for (int i = 0; i < gsEvents.size(); ++i)
        eventList.append (gsEvents[i]->toDynamicObject().get());

    o->setProperty ("gsEvents", eventList);
    o->setProperty ("mixer", mixer.toDynamicObject().get());
    o->setProperty ("parameters", parameters.toDynamicObject().get());
    return o;
}

juce::DynamicObject::Ptr Instrumental::toDynamicObject() const
{
    juce::DynamicObject::Ptr o (new juce::DynamicObject());
    o->setProperty ("filename", filename);
    setDouble (*o, "offset", offset);
    return o;
}

juce::DynamicObject::Ptr ProjectMixer::toDynamicObject() const
{
    juce::DynamicObject::Ptr o (new juce::DynamicObject());
    setDouble (*o, "gainInstrumentalDecibel", gainInstrumentalDecibel);
    setDouble (*o, "gainVocalMasterDecibel", gainVocalMasterDecibel);
    o->setProperty ("instrumentalMuted", instrumentalMuted);
    o->setProperty ("vocalMasterMuted", vocalMasterMuted);
    return o;
}

juce::var Project::toVar() const
{
    juce::DynamicObject::Ptr o (new juce::DynamicObject());
    o->setProperty ("version", fileVersion);

    juce::var meter, tempo, trackList;

    for (const auto& s : getTimeSignatures())
    {
        juce::DynamicObject::Ptr e (new juce::DynamicObject());
        e->setProperty ("measure", s.measure);
        e->setProperty ("beatPerMeasure", s.beatPerMeasure);
        e->setProperty ("beatGranularity", s.beatGranularity);
        meter.append (e.get());
    }

    for (const auto& m : getTempoMarkers())
    {
        juce::DynamicObject::Ptr e (new juce::DynamicObject());
        e->setProperty ("position", m.position);
        setDouble (*e, "beatPerMinute", m.beatPerMinute);
        tempo.append (e.get());
    }

    for (auto* t : tracks)
        trackList.append (t->toDynamicObject().get());

    o->setProperty ("meter", meter);
    o->setProperty ("tempo", tempo);
    o->setProperty ("tracks", trackList);
    o->setProperty ("instrumental", instrumental.toDynamicObject().get());
    o->setProperty ("mixer", mixer.toDynamicObject().get());
    return o.get();
}

bool Project::writeToStream (juce::OutputStream& out) const
{
    CheckedOutputStream checked (out);
    juce::JSON::writeToStream (checked, toVar(), true, 3);
    checked.flush();
    return ! checked.failed;
}

juce::String Project::toJSONString() const
{
    return juce::JSON::toString (toVar(), true, 3);
}

bool Project::saveToFile (const juce::File& target) const
{
    if (target == juce::File() || target.isDirectory())
        return false;

    if (target.existsAsFile() && isMarkedReadOnly (target))
        return false;

    juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);

    {
        juce::FileOutputStream out (temp.getFile(), 32768);

        if (! out.openedOk())
            return false;

        // The text goes out whole and is flushed to the disk before the
        // temporary file may replace the target. The size is compared too:
        // the stream does not report a flush that the disk took only in part.
        if (! writeToStream (out) || ! out.getStatus().wasOk() || temp.getFile().getSize() != out.getPosition())
            return false;
    }

    return temp.overwriteTargetFileWithTemporary();
}

//==============================================================================
// Reader.
DBDefaults DBDefaults::fromVar (const juce::var& value)
{
    DBDefaults d;

    if (has (value, "lyric"))
        d.lyric = get (value, "lyric").toString();

    for (int k = 0; k < numFloats; ++k)
        readFloat (value, DBDefaults::floatKeys[k], d.*floatFields[k]);

    return d;
}

TrackMixer TrackMixer::fromVar (const juce::var& value)
{
    TrackMixer m;
    m.gainDecibel = readDouble (value, "gainDecibel", 0.0);
    m.pan = readDouble (value, "pan", 0.0);
    m.muted = readBool (value, "muted", false);
    m.solo = readBool (value, "solo", false);
    m.engineOn = readBool (value, "engineOn", true);
    m.display = readBool (value, "display", false);
    return m;
}

Instrumental Instrumental::fromVar (const juce::var& value)
{
    Instrumental i;

    if (has (value, "filename"))
    {
        i.filename = get (value, "filename").toString();
        i.offset = readDouble (value, "offset", 0.0);
    }

    return i;
}

ProjectMixer ProjectMixer::fromVar (const juce::var& value)
{
    ProjectMixer m;
    m.gainInstrumentalDecibel = readDouble (value, "gainInstrumentalDecibel", 0.0);
    m.gainVocalMasterDecibel = readDouble (value, "gainVocalMasterDecibel", 0.0);
    m.instrumentalMuted = readBool (value, "instrumentalMuted", false);
    m.vocalMasterMuted = readBool (value, "vocalMasterMuted", false);
    return m;
}

ProjectMixer ProjectMixer::fromLegacyVar (const juce::var& value)
{
    ProjectMixer m;
    m.gainInstrumentalDecibel = readDouble (value, "gainInstrumentalDecibel", 0.0);
    m.gainVocalMasterDecibel = readDouble (value, "gainVocalDecibel", 0.0);
    m.instrumentalMuted = readBool (value, "instrumentalMuted", false);
    m.vocalMasterMuted = readBool (value, "vocalMuted", false);
    return m;
}

ParameterSet::Curve ParameterSet::curveFromVar (const juce::var& value, int version, juce::int64* budget)
{
    if (version < 4)
        return pointCurveFromVar (value, budget);

    Curve curve;
    auto* list = value.getArray();

    if (list == nullptr)
        return curve;

    RunDecoder runs (curve, budget);
    const int n = list->size() / 2;

    for (int k = 0; k < n; ++k)
        runs.add (varToInt (list->getReference (2 * k)), narrowToFloat (varToDouble (list->getReference (2 * k + 1))));

    return curve;
}

ParameterSet::Curve ParameterSet::legacyCurveFromVar (const juce::var& value, juce::int64* budget)
{
    return pointCurveFromVar (value, budget);
}

static ParameterSet parametersFromVar (const juce::var& value, bool legacy, int version, juce::int64* budget)
{
    ParameterSet set;

    if (! has (value, "interval"))
        return set;

    // An interval of 0 or below cannot place samples: the default stays and
    // the curves are still read.
    set.setInterval (varToInt64 (get (value, "interval")));

    for (int k = 0; k < numParameterKinds; ++k)
        if (has (value, ParameterSet::curveKeys[k]))
            set.getCurve (k) = legacy ? ParameterSet::legacyCurveFromVar (get (value, ParameterSet::curveKeys[k]), budget)
                                      : ParameterSet::curveFromVar (get (value, ParameterSet::curveKeys[k]), version, budget);

    return set;
}

ParameterSet ParameterSet::fromVar (const juce::var& value, int version, juce::int64* budget)
{
    return parametersFromVar (value, false, version, budget);
}

ParameterSet ParameterSet::fromLegacyVar (const juce::var& value, juce::int64* budget)
{
    return parametersFromVar (value, true, 0, budget);
}

// Adds items to a list in the order of a stable sort by onset and duration,
// so that items of equal range keep their order in the file (sorted
// insertion alone puts a new equal item after the first of them, not the
// last, and a saved project would come back reordered). Sorting first also
// makes each insertion an append, where items written backwards would cost a
// move of the whole list each.
template <class Item, class AddFunction>
static void addInFileOrder (TimedObjectList<Item>& list, std::vector<std::unique_ptr<Item>>& items, AddFunction add)
{
    std::stable_sort (items.begin(), items.end(), [] (const auto& a, const auto& b)
    {
        return a->onset != b->onset ? a->onset < b->onset : a->duration < b->duration;
    });

    for (auto& item : items)
    {
        const int i = add (item.release());
        const juce::ScopedWriteLock w (list.getLock());
        list.moveAmongEqual (i, list.size() - 1);
    }
}

// A note from a note element, or null when it lacks a required member or its
// end does not fit in 64 bits.
static Note* noteFromVar (const juce::var& value, const juce::String& defaultLyric, int numFloats, bool withComment)
{
    if (! has (value, "onset") || ! has (value, "duration") || ! has (value, "pitch"))
        return nullptr;

    auto note = std::make_unique<Note>();
    note->onset = varToInt64 (get (value, "onset"));
    note->duration = varToInt64 (get (value, "duration"));

    if (! endFits (note->onset, note->duration))
        return nullptr;

    note->pitch = varToInt (get (value, "pitch"));
    note->lyric = has (value, "lyric") ? get (value, "lyric").toString() : defaultLyric;

    if (withComment && has (value, "comment"))
        note->comment = get (value, "comment").toString();

    if (has (value, "sublib"))
        note->properties.sublib = get (value, "sublib").toString();

    for (int k = 0; k < numFloats; ++k)
        readFloat (value, noteKeys[k], note->properties.*NoteProperties::floatFields[k]);

    return note.release();
}

// Adds the notes of a note array as sorted insertion in file order would.
static void addNotes (Track& track, const juce::Array<juce::var>& list, const juce::String& defaultLyric,
                      int numFloats, bool withComment)
{
    std::vector<std::unique_ptr<Note>> read;

    for (const auto& element : list)
        if (auto* n = noteFromVar (element, defaultLyric, numFloats, withComment))
            read.emplace_back (n);

    addInFileOrder (track.notes, read, [&] (Note* n) { return track.addNote (n); });
}

Track* Track::fromVar (const juce::var& value, const juce::String& defaultLyric, int version, juce::int64* budget)
{
    auto track = std::make_unique<Track>();

    if (! has (value, "notes"))
        return track.release();

    if (has (value, "name"))         track->name = get (value, "name").toString();
    if (has (value, "dbName"))       track->dbName = get (value, "dbName").toString();
    if (has (value, "color"))        track->color = (juce::uint32) get (value, "color").toString().getHexValue32();
    if (has (value, "displayOrder")) track->displayOrder = varToInt (get (value, "displayOrder"));
    if (has (value, "dbDefaults"))   track->dbDefaults = DBDefaults::fromVar (get (value, "dbDefaults"));

    const juce::var noteList = get (value, "notes");

    if (! noteList.isArray())
        return track.release();

    addNotes (*track, *noteList.getArray(), defaultLyric, NoteProperties::numFloats, true);

    if (auto* events = get (value, "gsEvents").getArray())
    {
        std::vector<std::unique_ptr<GSEvent>> read;

        for (const auto& element : *events)
        {
            auto e = std::make_unique<GSEvent> (GSEvent::fromVar (element));

            if (endFits (e->onset, e->duration))
                read.push_back (std::move (e));
        }

        addInFileOrder (track->gsEvents, read, [&] (GSEvent* e) { return track->addGSEvent (e); });
    }

    if (has (value, "parameters"))
        track->parameters = ParameterSet::fromVar (get (value, "parameters"), version, budget);

    if (has (value, "mixer"))
        track->mixer = TrackMixer::fromVar (get (value, "mixer"));

    return track.release();
}

// The time map of a file: the elements that the model accepts, or the
// defaults when none is left.
static void readTimeMap (Project& p, const juce::var& document, bool readGranularity)
{
    for (const auto& e : *get (document, "meter").getArray())
    {
        if (! has (e, "measure") || ! has (e, "beatPerMeasure"))
            continue;

        const int granularity = readGranularity && has (e, "beatGranularity") ? varToInt (get (e, "beatGranularity")) : 4;
        p.addTimeSignature (new TimeSignature (varToInt (get (e, "measure")), varToInt (get (e, "beatPerMeasure")), granularity));
    }

    if (p.getNumTimeSignatures() == 0)
        p.addTimeSignature (new TimeSignature (0, 4, 4));

    for (const auto& e : *get (document, "tempo").getArray())
        if (has (e, "position") && has (e, "beatPerMinute"))
            p.addTempoMarker (new TempoMarker (varToInt64 (get (e, "position")), varToDouble (get (e, "beatPerMinute"))));

    if (p.getNumTempoMarkers() == 0)
        p.addTempoMarker (new TempoMarker (0, 120.0));
}

void Project::clearForReading()
{
    resetToDefault();
    deleteAllTracks();

    const juce::ScopedLock sl (getTimeMapLock());
    tempoMarkers.clear (true);
    timeSignatures.clear (true);
}

int Project::loadFromFile (const juce::File& file, const juce::String& defaultLyric)
{
    const int result = loadFromVar (parseDocument (file.loadFileAsString()), defaultLyric);

    if (result == loadOk)
        filePath = file.getFullPathName();

    return result;
}

int Project::loadFromString (const juce::String& text, const juce::String& defaultLyric)
{
    return loadFromVar (parseDocument (text), defaultLyric);
}

int Project::loadFromVar (const juce::var& document, const juce::String& defaultLyric)
{
    if (! document.isObject() && ! document.isArray())
        return loadNotJSON;

    if (! has (document, "version") || ! has (document, "meter") || ! has (document, "tempo"))
        return loadInvalidStructure;

    const int version = varToInt (get (document, "version"));

    if (version >= 10)
        return loadVersionTooNew;

    if (version <= 2)
        return loadLegacyFromVar (document, defaultLyric) == 1 ? loadOk : loadInvalidStructure;

    if (! get (document, "meter").isArray() || ! get (document, "tempo").isArray() || ! get (document, "tracks").isArray())
        return loadInvalidStructure;

    clearForReading();
    readTimeMap (*this, document, true);

    juce::int64 budget = ParameterSet::runSampleBudget;
    const auto& trackList = *get (document, "tracks").getArray();

    for (int i = 0; i < juce::jmin (trackList.size(), maxTracksInFile); ++i)
        addTrack (Track::fromVar (trackList.getReference (i), defaultLyric, version, &budget), -1);

    if (has (document, "instrumental"))
        instrumental = Instrumental::fromVar (get (document, "instrumental"));

    if (has (document, "mixer"))
        mixer = ProjectMixer::fromVar (get (document, "mixer"));

    renumberDisplayOrders();
    return loadOk;
}

int Project::loadLegacyFromVar (const juce::var& document, const juce::String& defaultLyric)
{
    if (! get (document, "meter").isArray() || ! get (document, "tempo").isArray() || ! get (document, "notes").isArray())
        return -1;

    // The default track of a reset project receives the single track.
    resetToDefault();

    {
        const juce::ScopedLock sl (getTimeMapLock());
        tempoMarkers.clear (true);
        timeSignatures.clear (true);
    }

    readTimeMap (*this, document, false);

    Track& track = *tracks.getFirst();
    addNotes (track, *get (document, "notes").getArray(), defaultLyric, legacyNoteFloats, false);

    if (has (document, "parameters"))
    {
        juce::int64 budget = ParameterSet::runSampleBudget;
        auto set = ParameterSet::fromLegacyVar (get (document, "parameters"), &budget);
        const juce::ScopedWriteLock w (track.getParameterLock());
        track.parameters = std::move (set);
    }

    if (has (document, "instrumental"))
        instrumental = Instrumental::fromVar (get (document, "instrumental"));

    if (has (document, "mixer"))
        mixer = ProjectMixer::fromLegacyVar (get (document, "mixer"));

    return 1;
}
