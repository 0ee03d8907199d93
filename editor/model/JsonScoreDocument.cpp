/*
 * Parses a score's JSON text into a rapidjson document through Recorder, which passes every reader
 * event on to the document. Along the way it notes the byte offset at which each object and array
 * begins, and the first key that one object gives twice. The constructor runs the iterative reader
 * inside Document::Populate, then turns a repeated key or a parse error into a refusal placed by
 * line and column. placeOf later maps an object or array back to its offset by walking the
 * finished tree in the order the reader met containers, so the i-th container visited owns
 * containerStarts[i].
 */
#include "JsonScoreDocument.h"

#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <string>

namespace
{
    // Hands the parser's events on to the document, noting where every
    // object and array begins and the first key given twice in one object.
    struct Recorder
    {
        // The document being built; each handler returns its answer, so the reader stops as soon
        // as the document refuses an event.
        rapidjson::Document& target;
        rapidjson::MemoryStream& in;
        const char* text;
        std::vector<size_t>& starts;
        // A stack with one list for each object still open: pushed in StartObject and popped in
        // EndObject, so a key is compared only with the keys of its own object.
        std::vector<std::vector<std::string>> keys;   // of each open object
        std::string repeatedKey;
        // Only the first repeat is kept, because Key records one only while repeatedKey is still
        // empty.
        size_t repeatedAt = 0;

        // The offset of the key just taken: its opening quote.
        size_t keyStart() const
        {
            // Key runs with the stream just past the closing quote, so one step back is that
            // quote; the loop then walks left until the character before is an unescaped quote.
            // For {"ab":1} Tell is 5, so at goes 4, 3, 2, where text[1] is the quote, and 1 is
            // returned.
            size_t at = in.Tell();

            if (at > 0)
                --at;   // the closing quote

            while (at > 0 && ! (text[at - 1] == '"' && (at < 2 || text[at - 2] != '\\')))
                --at;

            // 0 when no opening quote is found before the key.
            return at > 0 ? at - 1 : 0;
        }

        bool Null()                                         { return target.Null(); }
        bool Bool (bool b)                                  { return target.Bool (b); }
        bool Int (int i)                                    { return target.Int (i); }
        bool Uint (unsigned u)                              { return target.Uint (u); }
        bool Int64 (int64_t i)                              { return target.Int64 (i); }
        bool Uint64 (uint64_t u)                            { return target.Uint64 (u); }
        bool Double (double d)                              { return target.Double (d); }
        bool RawNumber (const char* s, rapidjson::SizeType n, bool copy) { return target.RawNumber (s, n, copy); }
        bool String (const char* s, rapidjson::SizeType n, bool copy)    { return target.String (s, n, copy); }

        bool StartObject()
        {
            starts.push_back (in.Tell());   // the iterative parser reports a bracket before taking it
            keys.emplace_back();
            return target.StartObject();
        }

        bool Key (const char* s, rapidjson::SizeType n, bool copy)
        {
            std::string key (s, n);
            auto& seen = keys.back();

            if (repeatedKey.empty() && std::find (seen.begin(), seen.end(), key) != seen.end())
            {
                repeatedKey = key;
                repeatedAt = keyStart();
            }

            seen.push_back (std::move (key));
            return target.Key (s, n, copy);
        }

        bool EndObject (rapidjson::SizeType n)
        {
            keys.pop_back();
            return target.EndObject (n);
        }

        bool StartArray()
        {
            // Arrays get a start like objects, but no key list, since only objects give keys.
            starts.push_back (in.Tell());
            return target.StartArray();
        }

        bool EndArray (rapidjson::SizeType n) { return target.EndArray (n); }
    };
}

JsonScoreDocument::JsonScoreDocument (const juce::String& t) : text (t)
{
    const char* utf8 = text.toRawUTF8();
    const size_t size = text.getNumBytesAsUTF8();
    rapidjson::MemoryStream in (utf8, size);
    rapidjson::ParseResult result;
    // keys and repeatedKey start empty; starts writes straight into containerStarts.
    Recorder recorder { document, in, utf8, containerStarts, {}, {}, 0 };

    // Populate hands the document to this generator, but the recorder already holds it as target,
    // so the argument goes unused.
    auto generate = [&] (rapidjson::Document&)
    {
        rapidjson::Reader reader;
        result = reader.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag> (in, recorder);
        return ! result.IsError();
    };

    document.Populate (generate);
    const TextPlaces places (utf8, size);

    // The repeated key comes first in the text: reading stops at an error.
    if (! recorder.repeatedKey.empty())
        refuseScoreAt (places.describe (recorder.repeatedAt),
                       "the key " + juce::String (recorder.repeatedKey).quoted() + " is given twice in one object.");

    // Offset is the byte where reading stopped, turned into a line and column by the same
    // TextPlaces.
    if (result.IsError())
        refuseScoreAt (places.describe (result.Offset()),
                       juce::String ("the JSON is broken (") + rapidjson::GetParseError_En (result.Code()) + ")");
}

juce::String JsonScoreDocument::placeOf (const rapidjson::Value& value) const
{
    // Only containers have a recorded start.
    if (! value.IsObject() && ! value.IsArray())
        return {};

    // The parser met the containers in the order of a walk of the tree
    // (walked without recursion: the nesting has no bound).
    size_t index = 0;
    // Children are pushed last first, so they pop in text order and the walk is pre-order like the
    // reader's. For {"a":[1],"b":{}} the root is index 0, the array 1 and the inner object 2.
    std::vector<const rapidjson::Value*> pending { &document };

    while (! pending.empty())
    {
        const auto* v = pending.back();
        pending.pop_back();

        // The index is checked against the number of recorded starts before it is used.
        if (v == &value)
            return index < containerStarts.size()
                     ? TextPlaces (text.toRawUTF8(), text.getNumBytesAsUTF8()).describe (containerStarts[index])
                     : juce::String();

        if (v->IsObject())
        {
            ++index;

            for (auto m = v->MemberEnd(); m != v->MemberBegin();)
                pending.push_back (&(--m)->value);
        }
        else if (v->IsArray())
        {
            ++index;

            for (auto e = v->End(); e != v->Begin();)
                pending.push_back (--e);
        }
    }

    // The value is not part of this document.
    return {};
}
