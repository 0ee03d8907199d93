// Project files (.l7p): the writer and the readers of versions 3 to 9 and of
// the older single-track form (versions 2 and below).
//
// The file is one line of JSON. The writer streams it to the file without
// building a tree of values; the format itself (keys, order, rules) lives in
// ProjectFileFormat.h. Values that are not finite are never written: the
// writer leaves their key out, so they read back as unset (or as the
// member's default) rather than as 0.
//
// The reader streams the file through the JSON library's event parser into
// the model: small elements (a note, an event, a mixer) become a value of
// the library on their own and are read from it, while the long lists
// (tracks, notes, curves) are never held whole; the plain numbers of run
// lists, the bulk of a large file, are read straight from the text, and the
// parser takes whatever else a list holds. A file whose "version" is not
// its first member, an older file, a file that is not strict JSON (the
// framework's writer and parser allow a few liberties) or one that is not
// UTF-8 is read from its whole text instead, after its liberties are turned
// into JSON.
//
// The readers never trust what they read: nesting deeper than the format
// needs, integers beyond 64 bits and absurd exponents are refused; a tempo,
// a meter or an interval the model cannot use is skipped or defaulted with
// the rest of the file kept; non-finite values are dropped; and the samples
// that run lists may create are bounded.

#include "Project.h"
#include "BulkLoadHeap.h"
#include "FileReplacement.h"
#include "ProjectFileFormat.h"
#include "ScoreImport.h"

#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>

using namespace ProjectFileFormat;

namespace
{
    //==============================================================================
    // Number checks shared by both readers: integers must fit in 64 bits and
    // exponents must be short; the text of a number becomes a value.
    // Whether the text of a number with a fraction or an exponent passes the
    // checks: the digits before the fraction must fit in 64 bits (as they
    // always had to), and the exponent must be short.
    bool fractionalNumberAllowed (const char* text, const char* end)
    {
        const char* wholeEnd = std::find_if (text, end, [] (char c) { return c == '.' || c == 'e' || c == 'E'; });
        juce::int64 whole = 0;

        if (std::from_chars (text, wholeEnd, whole).ec != std::errc())
            return false;

        if (const char* e = std::find_if (text, end, [] (char c) { return c == 'e' || c == 'E'; }); e != end)
        {
            const char* digits = e + 1;

            if (digits != end && (*digits == '+' || *digits == '-'))
                ++digits;

            while (digits != end && *digits == '0')
                ++digits;

            if (end - digits > maxExponentDigits)
                return false;
        }

        return true;
    }

    // Adds the decimal digits at p to digits, up to 19 digits in all (which
    // always fit in 64 bits), eight at a time where eight characters can be
    // read.
    __attribute__ ((always_inline)) inline void takeDigits (const char*& p, const char* end, std::uint64_t& digits, int& numDigits) noexcept
    {
        const char* const start = p;
        const char* const limit = p + std::min (end - p, (std::ptrdiff_t) (19 - numDigits));

       #if defined (__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        static constexpr std::uint64_t powersOfTen[] = { 1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000 };

        while (end - p >= 8)
        {
            std::uint64_t eight;
            std::memcpy (&eight, p, 8);

            // A byte is a digit when adding 0x46 stays below 0x80 and
            // subtracting 0x30 does not borrow; carries and borrows only run
            // from a byte that is no digit to later ones, so the first marked
            // byte is the first that is no digit.
            const std::uint64_t notDigits = ((eight + 0x4646464646464646ull) | (eight - 0x3030303030303030ull)) & 0x8080808080808080ull;
            const auto n = std::min ((std::ptrdiff_t) (notDigits == 0 ? 8 : __builtin_ctzll (notDigits) >> 3), limit - p);

            if (n <= 0)
                break;

            // The n digits to the top, behind zero bytes that read as leading
            // zeros; then pairs, fours and all eight (the first byte is the
            // most significant digit).
            eight <<= 8 * (8 - n);
            eight = ((eight & 0x0f0f0f0f0f0f0f0full) * 2561) >> 8;
            eight = ((eight & 0x00ff00ff00ff00ffull) * 6553601) >> 16;
            eight = ((eight & 0x0000ffff0000ffffull) * 42949672960001ull) >> 32;
            digits = digits * powersOfTen[n] + eight;
            p += n;

            if (n < 8)
            {
                numDigits += (int) (p - start);
                return;
            }
        }
       #endif

        for (; p != limit && (unsigned char) (*p - '0') < 10; ++p)
            digits = digits * 10 + (std::uint64_t) (*p - '0');

        numDigits += (int) (p - start);
    }

    // The common numbers of a file in one pass: integers of up to 18 digits,
    // and decimals without an exponent (what the writer writes for nearly
    // every float). Reads the number at p (a minus sign, then at least one
    // digit) as far as it goes; when it is of these kinds, gives its value,
    // moves p past it and returns true. Anything else is left to the general
    // path of numberValue.
    inline bool quickNumberValue (const char*& p, const char* end, JsonValue& result) noexcept
    {
        const auto continues = [end] (const char* q) { return q != end && ((unsigned char) (*q - '0') < 10 || *q == '.' || *q == 'e' || *q == 'E'); };
        const bool negative = *p == '-';
        const char* q = p + (negative ? 1 : 0);
        std::uint64_t digits = 0;
        int numDigits = 0;
        takeDigits (q, end, digits, numDigits);

        if (numDigits == 0 || numDigits > 18)
            return false;

        if (! continues (q))
        {
            result.SetInt64 (negative ? -(juce::int64) digits : (juce::int64) digits);
            p = q;
            return true;
        }

        // A whole part of up to 18 digits always fits in 64 bits; without
        // an exponent there is nothing more to check.
        if (*q != '.')
            return false;

        const char* fraction = ++q;
        takeDigits (q, end, digits, numDigits);
        const auto fractionDigits = q - fraction;

        if (fractionDigits == 0 || continues (q))
            return false;

        // Digits that fit in 53 bits over a power of ten that a double holds
        // exactly: both are exact, so the one rounding of the division gives
        // the correctly rounded value.
        static constexpr double powersOfTen[] = { 1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11,
                                                  1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19 };

        if (digits <= ((std::uint64_t) 1 << 53))
        {
            const double d = (double) digits / powersOfTen[fractionDigits];
            result.SetDouble (negative ? -d : d);
            p = q;
            return true;
        }

        double d = 0.0;

        if (const auto r = std::from_chars (p, q, d); r.ec == std::errc() && r.ptr == q)
        {
            result.SetDouble (d);
            p = q;
            return true;
        }

        return false;
    }

    bool numberValue (const char* text, rapidjson::SizeType length, JsonValue& result)
    {
        const char* end = text + length;

        if (const char* p = text; quickNumberValue (p, end, result))
            return true;

        const bool isDouble = std::find_if (text, end, [] (char c) { return c == '.' || c == 'e' || c == 'E'; }) != end;

        if (! isDouble)
        {
            juce::int64 v = 0;
            const auto r = std::from_chars (text, end, v);

            if (r.ec != std::errc() || r.ptr != end)
                return false;

            result.SetInt64 (v);
            return true;
        }

        if (! fractionalNumberAllowed (text, end))
            return false;

        double d = 0.0;
        const auto r = std::from_chars (text, end, d);

        if (r.ec == std::errc::result_out_of_range)
        {
            // Beyond the range: infinite; below it: zero, as the C library has it.
            const std::string copy (text, end);
            d = std::strtod (copy.c_str(), nullptr);
        }
        else if (r.ec != std::errc() || r.ptr != end)
        {
            return false;
        }

        result.SetDouble (d);
        return true;
    }

    // The end of the JSON number at p, -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?,
    // when the parser surely takes it as one: nullptr when there is no number
    // at p, when it may go on beyond end, or when its exponent is positive and
    // above 308 (which the parser refuses for some numbers).
    inline const char* jsonNumberEnd (const char* p, const char* end) noexcept
    {
        const auto isDigit = [] (char c) { return (unsigned char) (c - '0') < 10; };

        if (p != end && *p == '-')
            ++p;

        if (p == end || ! isDigit (*p))
            return nullptr;

        if (*p++ != '0')
            while (p != end && isDigit (*p))
                ++p;

        if (p != end && *p == '.')
        {
            const char* const fraction = ++p;

            while (p != end && isDigit (*p))
                ++p;

            if (p == fraction)
                return nullptr;
        }

        if (p != end && (*p == 'e' || *p == 'E'))
        {
            ++p;
            const bool negative = p != end && *p == '-';

            if (p != end && (*p == '-' || *p == '+'))
                ++p;

            const char* const digits = p;
            int exponent = 0;

            for (; p != end && isDigit (*p); ++p)
                exponent = std::min (exponent * 10 + (*p - '0'), 100000);

            if (p == digits || (! negative && exponent > 308))
                return nullptr;
        }

        return p == end ? nullptr : p;
    }

    // Why the checks refuse a number or nesting.
    juce::String numberRefusal (const char* s, size_t n)
    {
        const juce::String text (juce::CharPointer_UTF8 (s), juce::CharPointer_UTF8 (s + juce::jmin (n, (size_t) 40)));
        return "the number " + text + (n > 40 ? "..." : "") + " lies beyond what a project file holds";
    }

    juce::String nestingRefusal()
    {
        return "its values nest deeper than " + juce::String (maxNestingDepth) + " levels, far deeper than any project";
    }

    // Builds one value of the JSON library from parser events.
    class ValueBuilder
    {
    public:
        explicit ValueBuilder (rapidjson::MemoryPoolAllocator<>& a) : allocator (a) {}

        bool isBuilding() const noexcept { return building; }

        void begin()
        {
            building = true;
            complete = false;
            stack.clear();
        }

        // Adds a finished value; true when it completes the root.
        bool add (JsonValue& v)
        {
            if (stack.empty())
            {
                root = std::move (v);
                complete = true;
                building = false;
                return true;
            }

            auto& top = stack.back();

            if (top.container.IsObject())
                top.container.AddMember (top.key, v, allocator);
            else
                top.container.PushBack (v, allocator);

            return false;
        }

        void startObject()  { stack.push_back ({ JsonValue (rapidjson::kObjectType), JsonValue() }); }
        void startArray()   { stack.push_back ({ JsonValue (rapidjson::kArrayType), JsonValue() }); }

        void key (const char* s, rapidjson::SizeType n)
        {
            stack.back().key.SetString (s, n, allocator);
        }

        // Ends the open container; true when it completes the root.
        bool end()
        {
            JsonValue v (std::move (stack.back().container));
            stack.pop_back();
            return add (v);
        }

        JsonValue root;
        bool complete = false;

    private:
        struct Frame
        {
            JsonValue container;
            JsonValue key;
        };

        rapidjson::MemoryPoolAllocator<>& allocator;
        std::vector<Frame> stack;
        bool building = false;
    };

    // Parser events to one value (the whole document), with the checks.
    class DocumentHandler
    {
    public:
        DocumentHandler() : builder (allocator) { builder.begin(); }

        bool Null()                                                 { JsonValue v; return value (v); }
        bool Bool (bool b)                                          { JsonValue v (b); return value (v); }
        bool Int (int i)                                            { JsonValue v ((int64_t) i); return value (v); }
        bool Uint (unsigned u)                                      { JsonValue v ((int64_t) u); return value (v); }
        bool Int64 (int64_t i)                                      { JsonValue v (i); return value (v); }
        bool Uint64 (uint64_t)                                      { return false; }
        bool Double (double d)                                      { JsonValue v (d); return value (v); }

        bool RawNumber (const char* s, rapidjson::SizeType n, bool)
        {
            JsonValue v;

            if (! numberValue (s, n, v))
                return refuse (numberRefusal (s, n));

            return value (v);
        }

        bool String (const char* s, rapidjson::SizeType n, bool)
        {
            if (isHugeNumber())
            {
                JsonValue v (std::strtod (std::string (s, n).c_str(), nullptr));
                return value (v);
            }

            JsonValue v (s, n, allocator);
            return value (v);
        }

        // The numbers beyond the range of doubles that the strict text holds
        // as strings (where they end in it), and the stream it is read from:
        // they are read as the infinite numbers they stand for.
        void readHugeNumbers (const std::vector<size_t>& ends, const rapidjson::MemoryStream& s)
        {
            hugeNumberEnds = &ends;
            stream = &s;
        }

        bool StartObject()                                          { return deeper() && (builder.startObject(), true); }
        bool Key (const char* s, rapidjson::SizeType n, bool)       { builder.key (s, n); return true; }
        bool EndObject (rapidjson::SizeType)                        { --depth; builder.end(); return true; }
        bool StartArray()                                           { return deeper() && (builder.startArray(), true); }
        bool EndArray (rapidjson::SizeType)                         { --depth; builder.end(); return true; }

        rapidjson::MemoryPoolAllocator<> allocator;
        ValueBuilder builder;
        juce::String refusal;   // why a value was refused, when one was

    private:
        bool value (JsonValue& v) { builder.add (v); return true; }
        bool deeper() { return ++depth <= maxNestingDepth || refuse (nestingRefusal()); }

        // Whether the string just read is a number beyond the range of doubles.
        bool isHugeNumber()
        {
            if (stream == nullptr)
                return false;

            while (nextHuge < hugeNumberEnds->size() && (*hugeNumberEnds)[nextHuge] < stream->Tell())
                ++nextHuge;

            return nextHuge < hugeNumberEnds->size() && (*hugeNumberEnds)[nextHuge] == stream->Tell();
        }

        const std::vector<size_t>* hugeNumberEnds = nullptr;
        const rapidjson::MemoryStream* stream = nullptr;
        size_t nextHuge = 0;

        bool refuse (const juce::String& why)
        {
            refusal = why;
            return false;
        }

        int depth = 0;
    };

    constexpr unsigned parseFlags = rapidjson::kParseStopWhenDoneFlag
                                  | rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseTrailingCommasFlag;

    //==============================================================================
    // The liberties of the framework's JSON texts, turned into JSON: strings in
    // single quotes, the escapes \a and \' and escapes of other characters
    // (which stand for the character), control characters inside strings,
    // escapes of unpaired high surrogates (which become U+FFFD), white space after
    // a minus sign and numbers beyond the range of doubles.
    //
    // With stopAt, the conversion ends once that much JSON is written, and
    // stoppedAt receives how far it read: the place in the text of a place
    // in the JSON.
    //
    // hugeNumberEnds, when given, receives where each number beyond the range
    // of doubles ends (after the quote that closes it).
    std::string toStrictJson (const char* in, size_t n, size_t stopAt = std::string::npos, size_t* stoppedAt = nullptr,
                              std::vector<size_t>* hugeNumberEnds = nullptr)
    {
        std::string out;
        out.reserve (juce::jmin (stopAt, n + n / 16));
        size_t i = 0;

        auto hexAt = [&] (size_t at) -> int
        {
            if (at + 4 > n)
                return -1;

            int v = 0;

            for (size_t k = 0; k < 4; ++k)
            {
                const int d = juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) in[at + k]);

                if (d < 0)
                    return -1;

                v = (v << 4) | d;
            }

            return v;
        };

        auto control = [&out] (unsigned char c)
        {
            static const char hex[] = "0123456789abcdef";
            const char text[6] = { '\\', 'u', '0', '0', hex[c >> 4], hex[c & 15] };
            out.append (text, 6);
        };

        while (i < n)
        {
            if (out.size() >= stopAt)
                break;

            const char c = in[i];

            if (c == '-' || (c >= '0' && c <= '9'))
            {
                std::string number;

                if (c == '-')
                {
                    number += c;
                    ++i;

                    while (i < n && (in[i] == ' ' || in[i] == '\t' || in[i] == '\r' || in[i] == '\n'))
                        ++i;
                }

                while (i < n && (std::isdigit ((unsigned char) in[i]) || std::strchr (".eE+-", in[i]) != nullptr))
                    number += in[i++];

                // A number beyond the range of doubles stays a number as text
                // (which reads as infinite), where the parser would refuse it.
                errno = 0;
                const double d = std::strtod (number.c_str(), nullptr);
                const bool huge = errno == ERANGE && std::isinf (d)
                               && fractionalNumberAllowed (number.data(), number.data() + number.size());

                if (huge)
                    out += '"';

                out += number;

                if (huge)
                {
                    out += '"';

                    if (hugeNumberEnds != nullptr)
                        hugeNumberEnds->push_back (out.size());
                }

                continue;
            }

            if (c != '"' && c != '\'')
            {
                out += c;
                ++i;
                continue;
            }

            const char quote = c;
            out += '"';
            ++i;

            while (i < n)
            {
                const char s = in[i];

                if (s == quote)
                {
                    out += '"';
                    ++i;
                    break;
                }

                if (s == '\\' && i + 1 < n)
                {
                    const char e = in[i + 1];
                    i += 2;

                    switch (e)
                    {
                        case '"': out += "\\\""; break;
                        case '\\': out += "\\\\"; break;
                        case '/': case 'b': case 'f': case 'n': case 'r': case 't':
                            out += '\\';
                            out += e;
                            break;
                        case 'a': out += "\\u0007"; break;

                        case 'u':
                        {
                            const int unit = hexAt (i);

                            if (unit < 0)
                            {
                                out += "\\u";   // the parser reports the broken escape
                                break;
                            }

                            if (unit >= 0xD800 && unit < 0xDC00 && i + 10 <= n && in[i + 4] == '\\' && in[i + 5] == 'u')
                            {
                                const int low = hexAt (i + 6);

                                if (low >= 0xDC00 && low < 0xE000)
                                {
                                    out.append (in + i - 2, 12);
                                    i += 10;
                                    break;
                                }
                            }

                            if (unit >= 0xD800 && unit < 0xDC00)
                                out += "\\ufffd";
                            else
                                out.append (in + i - 2, 6);

                            i += 4;
                            break;
                        }

                        default:
                            if ((unsigned char) e < 0x20)
                                control ((unsigned char) e);
                            else if (e == '"')
                                out += "\\\"";
                            else
                                out += e;

                            break;
                    }

                    continue;
                }

                if ((unsigned char) s < 0x20)
                    control ((unsigned char) s);
                else if (s == '"')
                    out += "\\\"";
                else
                    out += s;

                ++i;
            }
        }

        if (stoppedAt != nullptr)
            *stoppedAt = i;

        return out;
    }

    // "Line 3, column 7" of a byte offset in UTF-8 text.
    juce::String placeInText (const char* text, size_t size, size_t offset)
    {
        return TextPlaces (text, size).describe (offset);
    }

    // The first character from offset on that is no white space (size when there is none).
    size_t skipWhiteSpace (const char* text, size_t size, size_t offset)
    {
        while (offset < size && (text[offset] == ' ' || text[offset] == '\t' || text[offset] == '\n' || text[offset] == '\r'))
            ++offset;

        return offset;
    }

    // Why the parser refused a text, in the reader's words.
    juce::String parseRefusal (rapidjson::ParseErrorCode code)
    {
        if (code == rapidjson::kParseErrorDocumentEmpty)
            return "the file is empty";

        juce::String why (rapidjson::GetParseError_En (code));
        why = why.substring (0, 1).toLowerCase() + why.substring (1);
        return "it is no JSON text: " + why.trimCharactersAtEnd (".");
    }

    // The whole text as one value: document is null when it is not readable
    // JSON or breaks a check, and why and where then say why; textAfterEnd
    // is where text follows the value, if any does.
    struct WholeText
    {
        std::unique_ptr<DocumentHandler> document;
        juce::String why, where, textAfterEnd;
    };

    WholeText parseWholeText (const juce::String& text)
    {
        const char* utf8 = text.toRawUTF8();
        const size_t size = text.getNumBytesAsUTF8();
        std::vector<size_t> hugeNumberEnds;
        const auto strict = toStrictJson (utf8, size, std::string::npos, nullptr, &hugeNumberEnds);

        // The place in the text of a place in the strict JSON.
        const auto placeOf = [utf8, size] (size_t strictOffset)
        {
            size_t offset = 0;
            toStrictJson (utf8, size, strictOffset, &offset);
            return placeInText (utf8, size, offset);
        };

        WholeText result;
        auto handler = std::make_unique<DocumentHandler>();
        rapidjson::Reader reader;
        rapidjson::MemoryStream stream (strict.data(), strict.size());
        handler->readHugeNumbers (hugeNumberEnds, stream);

        if (const auto r = reader.Parse<parseFlags> (stream, *handler); r.IsError() || ! handler->builder.complete)
        {
            result.why = handler->refusal.isNotEmpty() ? handler->refusal : parseRefusal (r.Code());

            if (r.Code() != rapidjson::kParseErrorDocumentEmpty)
                result.where = placeOf (r.Offset());

            return result;
        }

        if (const auto after = skipWhiteSpace (strict.data(), strict.size(), stream.Tell()); after < strict.size())
            result.textAfterEnd = placeOf (after);

        result.document = std::move (handler);
        return result;
    }

    //==============================================================================
    // The document reader shared by the whole-text path and the framework's
    // var tree (loadFromVar).
    template <class A>
    void readTimeMap (std::vector<std::unique_ptr<TimeSignature>>& meters, std::vector<std::unique_ptr<TempoMarker>>& tempos,
                      const typename A::Value& document, bool readGranularity, ReadLosses& losses)
    {
        const auto& meter = *A::member (document, "meter");
        const auto& tempo = *A::member (document, "tempo");

        for (int k = 0; k < A::size (meter); ++k)
            if (auto* s = readMeter<A> (A::element (meter, k), readGranularity, &losses, { nullptr, "Time signature", k + 1 }))
                meters.emplace_back (s);

        for (int k = 0; k < A::size (tempo); ++k)
            if (auto* m = readTempo<A> (A::element (tempo, k), &losses, { nullptr, "Tempo marker", k + 1 }))
                tempos.emplace_back (m);
    }

    inline const Place instrumentalPlace { nullptr, "The instrumental" };
    inline const Place projectMixerPlace { nullptr, "The mixer" };

    // What the top of a document holds, as far as it decides whether the
    // document can be read.
    struct DocumentShape
    {
        bool isArray = false;
        bool hasVersion = false, hasMeter = false, hasTempo = false, hasTracks = false;
        int version = 0;
        juce::String versionText;
        const char* versionKind = "a number";
        const char* meterKind = "a list";
        const char* tempoKind = "a list";
        const char* tracksKind = "a list";

        template <class A>
        static DocumentShape of (const typename A::Value& document)
        {
            DocumentShape d;
            d.isArray = A::isArray (document);
            const auto* version = A::member (document, "version");
            const auto* meter = A::member (document, "meter");
            const auto* tempo = A::member (document, "tempo");
            const auto* tracks = A::member (document, "tracks");
            d.hasVersion = version != nullptr;
            d.hasMeter = meter != nullptr;
            d.hasTempo = tempo != nullptr;
            d.hasTracks = tracks != nullptr;

            if (version != nullptr)
                d.takeVersion<A> (*version);

            d.meterKind = meter != nullptr ? A::kindOf (*meter) : "";
            d.tempoKind = tempo != nullptr ? A::kindOf (*tempo) : "";
            d.tracksKind = tracks != nullptr ? A::kindOf (*tracks) : "";
            return d;
        }

        template <class A>
        void takeVersion (const typename A::Value& v)
        {
            version = A::toInt (v);
            versionText = numberText<A> (v);
            versionKind = A::isNull (v) ? "a number" : A::kindOf (v);
        }

        // Whether the document can be read (legacy documents, version 2 and
        // below, are checked by their own reader); else why not.
        int check (juce::String& why) const
        {
            auto refuse = [&why] (int result, const juce::String& reason)
            {
                why = reason;
                return result;
            };

            if (isArray)
                return refuse (Project::loadInvalidStructure, "it holds a list, not a project");

            for (auto [has, key] : { std::pair { hasVersion, "version" }, { hasMeter, "meter" }, { hasTempo, "tempo" } })
                if (! has)
                    return refuse (Project::loadInvalidStructure, "it has no " + juce::String (key).quoted());

            if (std::strcmp (versionKind, "a number") != 0)
                return refuse (Project::loadInvalidStructure, "its \"version\" is " + juce::String (versionKind) + ", not a number");

            if (version >= 10)
                return refuse (Project::loadVersionTooNew, "its version is " + versionText + "; this editor reads versions up to 9");

            if (version <= 2)
                return Project::loadOk;

            for (auto [kind, key] : { std::pair { meterKind, "meter" }, { tempoKind, "tempo" } })
                if (std::strcmp (kind, "a list") != 0)
                    return refuse (Project::loadInvalidStructure, "its " + juce::String (key).quoted() + " is " + kind + ", not a list");

            if (! hasTracks)
                return refuse (Project::loadInvalidStructure, "it has no \"tracks\"");

            if (std::strcmp (tracksKind, "a list") != 0)
                return refuse (Project::loadInvalidStructure, "its \"tracks\" is " + juce::String (tracksKind) + ", not a list");

            return Project::loadOk;
        }
    };
}

//==============================================================================
// What a reader gathered, put into the project in one step: the project is
// emptied, then gets the time map (or its defaults), the tracks, and the
// instrumental and mixer when the file has them.
struct Project::ReadContent
{
    std::vector<std::unique_ptr<TimeSignature>> meters;
    std::vector<std::unique_ptr<TempoMarker>> tempos;
    std::vector<std::unique_ptr<Track>> tracks;
    std::optional<Instrumental> instrumental;
    std::optional<ProjectMixer> mixer;
    ReadLosses losses;
};

void Project::applyReadContent (ReadContent& content)
{
    clearForReading();

    // The model refuses tempos and meters it cannot use.
    for (auto& s : content.meters)
        if (addTimeSignature (s.release()) < 0)
            ++content.losses.meters;

    if (getNumTimeSignatures() == 0)
        addTimeSignature (new TimeSignature (0, 4, 4));

    for (auto& m : content.tempos)
        if (addTempoMarker (m.release()) < 0)
            ++content.losses.tempos;

    if (getNumTempoMarkers() == 0)
        addTempoMarker (new TempoMarker (0, 120.0));

    for (auto& t : content.tracks)
        addTrack (t.release(), -1);

    if (content.instrumental)
        instrumental = *content.instrumental;

    if (content.mixer)
        mixer = *content.mixer;

    renumberDisplayOrders();
    loadWarning = content.losses.describe();
}

namespace
{
    // The document's "instrumental" and "mixer" values.
    template <class A>
    void readInstrumentalValue (const typename A::Value& v, Project::ReadContent& c)
    {
        if (acceptKind<A> (v, "instrumental", Kind::object, &c.losses, filePlace, "no instrumental was read"))
            c.instrumental = readInstrumental<A> (v, &c.losses, instrumentalPlace);
    }

    template <class A>
    void readMixerValue (const typename A::Value& v, bool legacy, Project::ReadContent& c)
    {
        if (acceptKind<A> (v, "mixer", Kind::object, &c.losses, filePlace, "the default mixer was used"))
            c.mixer = readProjectMixer<A> (v, legacy, &c.losses, projectMixerPlace);
    }

    template <class A>
    void readInstrumentalAndMixer (const typename A::Value& document, bool legacy, Project::ReadContent& c)
    {
        if (const auto* i = A::member (document, "instrumental"))
            readInstrumentalValue<A> (*i, c);

        if (const auto* m = A::member (document, "mixer"))
            readMixerValue<A> (*m, legacy, c);
    }
}

int Project::refuseLoad (int result, const juce::String& why, const juce::String& where)
{
    failureWhy = why;
    failureWhere = where;
    return result;
}

void Project::describeLoadFailure (const juce::String& source)
{
    juce::StringArray place;
    place.add (source);
    place.add (failureWhere.substring (0, 1).toLowerCase() + failureWhere.substring (1));
    place.removeEmptyStrings();
    loadFailure = place.joinIntoString (", ") + (place.isEmpty() ? "" : ": ") + failureWhy + ".";
}

template <class A>
int Project::loadDocument (const typename A::Value& document, const juce::String& defaultLyric, const juce::String& textAfterEnd)
{
    if (! A::isObject (document) && ! A::isArray (document))
        return refuseLoad (loadNotJSON, juce::String ("it holds ") + A::kindOf (document) + ", not a project");

    const auto shape = DocumentShape::of<A> (document);
    juce::String why;

    if (const int result = shape.check (why); result != loadOk)
        return refuseLoad (result, why);

    if (shape.version <= 2)
        return loadLegacyDocument<A> (document, defaultLyric, textAfterEnd) == 1 ? loadOk : loadInvalidStructure;

    const auto* trackList = A::member (document, "tracks");
    ReadContent content;
    content.losses.textAfterEnd = textAfterEnd;
    readWhole<A> (*A::member (document, "version"), "version", intMin, intMax, &content.losses, filePlace);
    noteRepeatedMembers<A> (document, documentKeys, filePlace, content.losses);
    readTimeMap<A> (content.meters, content.tempos, document, true, content.losses);
    juce::int64 budget = ParameterSet::runSampleBudget;

    for (int i = 0; i < juce::jmin (A::size (*trackList), maxTracksInFile); ++i)
        content.tracks.emplace_back (readTrack<A> (A::element (*trackList, i), defaultLyric, shape.version, &budget, &content.losses, i + 1));

    content.losses.tracks += juce::jmax (0, A::size (*trackList) - maxTracksInFile);
    readInstrumentalAndMixer<A> (document, false, content);
    applyReadContent (content);
    return loadOk;
}

template <class A>
int Project::loadLegacyDocument (const typename A::Value& document, const juce::String& defaultLyric, const juce::String& textAfterEnd)
{
    for (const char* key : { "meter", "tempo", "notes" })
    {
        const auto* list = A::member (document, key);

        if (list == nullptr)
            return refuseLoad (-1, "it has no " + juce::String (key).quoted());

        if (! A::isArray (*list))
            return refuseLoad (-1, "its " + juce::String (key).quoted() + " is " + A::kindOf (*list) + ", not a list");
    }

    const auto* notes = A::member (document, "notes");
    ReadContent content;
    content.losses.textAfterEnd = textAfterEnd;
    readTimeMap<A> (content.meters, content.tempos, document, false, content.losses);

    // One track receives the notes and the curves.
    auto track = std::make_unique<Track>();
    const Place trackPlace { nullptr, "Track", 1 };
    std::vector<std::unique_ptr<Note>> read;

    for (int k = 0; k < A::size (*notes); ++k)
        if (auto n = readNote<A> (A::element (*notes, k), defaultLyric, legacyNoteFloats, false, nullptr, &content.losses,
                                  { &trackPlace, "note", k + 1 }))
            read.push_back (std::move (n));

    addInFileOrder (read, [&track] (Note* n) { return track->addNote (n); });

    if (const auto* p = A::member (document, "parameters"))
    {
        juce::int64 budget = ParameterSet::runSampleBudget;
        const Place parameters { &trackPlace, "parameters" };

        if (acceptTrackPart<A> ("parameters", *p, &content.losses, filePlace))
            track->parameters = readParameters<A> (*p, 0, &budget, &content.losses, parameters);
    }

    content.tracks.push_back (std::move (track));
    readInstrumentalAndMixer<A> (document, true, content);

    // The single track takes the place of the default one, as in a reset project.
    applyReadContent (content);
    return 1;
}

//==============================================================================
namespace
{
    // The text for the parser: a file read through a buffer, or a text in
    // memory, with the step to the next character inline and the refill out
    // of line (the parser takes every character through it). At the end it
    // gives '\0', as the library's streams do. The reader of long number
    // lists looks ahead in it directly (lookAhead, skipTo).
    class ChunkStream
    {
    public:
        using Ch = char;

        // A file, through a buffer of size bytes (at least minBufferSize).
        ChunkStream (FILE* f, char* b, size_t size) : file (f), buffer (b), base (b), bufferSize (size - 1)
        {
            refill (buffer);
        }

        // A text of n bytes that ends in a '\0' (text[n]).
        ChunkStream (const char* text, size_t n) : base (text), current (text), last (text + n), atEnd (true) {}

        Ch Peek() const noexcept   { return *current; }
        size_t Tell() const noexcept { return consumed + (size_t) (current - base); }

        Ch Take()
        {
            const Ch c = *current;

            if (current != last)
                ++current;
            else
                refill (last + 1);

            return c;
        }

        // The most a caller may ask lookAhead for.
        static constexpr size_t lookAheadLimit = 128;
        static constexpr size_t minBufferSize = 4 * lookAheadLimit;

        // Makes at least n (up to lookAheadLimit) characters readable from
        // the current one on, fewer only at the end of the text, and returns
        // the end of what is readable (the end mark is not part of it).
        const char* lookAhead (size_t n)
        {
            if (! atEnd && (size_t) (last - current) < n)
                refill (current);

            return atEnd ? last : last + 1;
        }

        const char* position() const noexcept { return current; }

        // Passes over white space; true when the text ends there.
        bool endsAfterWhiteSpace()
        {
            for (;;)
            {
                const char* const end = lookAhead (lookAheadLimit);
                const char* p = current;

                while (p != end && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t'))
                    ++p;

                skipTo (p);

                if (p != end)
                    return false;

                if (lookAhead (1) == current)
                    return true;
            }
        }

        // Passes over characters looked ahead at: p lies between the current
        // character and the end lookAhead gave.
        void skipTo (const char* p) noexcept
        {
            current = p;

            if (current > last)   // only after the whole buffer was taken
                refill (current);
        }

        // Only for writing streams; the parser never calls them on a reading one.
        Ch* PutBegin()          { RAPIDJSON_ASSERT (false); return nullptr; }
        void Put (Ch)           { RAPIDJSON_ASSERT (false); }
        void Flush()            { RAPIDJSON_ASSERT (false); }
        size_t PutEnd (Ch*)     { RAPIDJSON_ASSERT (false); return 0; }

    private:
        // The characters from keep on move to the start of the buffer and the
        // next part of the file follows them; at the end of the file the end
        // mark follows, and stays.
        __attribute__ ((noinline)) void refill (const char* keep)
        {
            if (atEnd)
                return;

            const size_t kept = (size_t) (buffer + numRead - keep);
            consumed += numRead - kept;
            std::memmove (buffer, keep, kept);
            const size_t wanted = bufferSize - kept;
            const size_t got = std::fread (buffer + kept, 1, wanted, file);
            numRead = kept + got;
            current = buffer;

            if (got < wanted)
            {
                buffer[numRead] = '\0';
                last = buffer + numRead;
                atEnd = true;
            }
            else
            {
                last = buffer + numRead - 1;
            }
        }

        FILE* file = nullptr;
        char* buffer = nullptr;
        const char* base;             // what Tell counts from
        size_t bufferSize = 0;
        const char* current = nullptr;
        const char* last = nullptr;   // the last character read, or the end mark
        size_t numRead = 0, consumed = 0;
        bool atEnd = false;
    };

}

// The parser may keep a copy of the stream in registers while it reads a
// token (the stream's state is a few pointers over an outside buffer).
template <>
struct rapidjson::StreamTraits<ChunkStream>
{
    enum { copyOptimization = 1 };
};

namespace
{
    // The streaming reader: parser events straight into the content of a
    // project. It reads files whose first member is "version" (every file
    // the writer writes); for anything else it asks for the whole-text path.
    class StreamHandler
    {
    public:
        enum class Outcome { done, wholeText, refused };

        StreamHandler (ChunkStream& s, const juce::String& lyric, Project::ReadContent& c, BulkLoadHeap* h)
            : stream (s), defaultLyric (lyric), content (c), heap (h),
              elementAllocator (elementBuffer, sizeof (elementBuffer)),
              trackAllocator (trackBuffer, sizeof (trackBuffer)),
              builder (elementAllocator)
        {
        }

        Outcome outcome = Outcome::done;
        int result = Project::loadNotJSON;
        juce::String refusal;           // why, when the result is not loadOk or the outcome refused
        size_t refusedAt = 0;           // where in the text, for a refused outcome

        //==============================================================================
        bool Null()              { JsonValue v; return scalar (v); }
        bool Bool (bool b)       { JsonValue v (b); return scalar (v); }
        bool Int (int)           { return false; }
        bool Uint (unsigned)     { return false; }
        bool Int64 (int64_t)     { return false; }
        bool Uint64 (uint64_t)   { return false; }
        bool Double (double)     { return false; }

        bool RawNumber (const char* s, rapidjson::SizeType n, bool)
        {
            JsonValue v;

            if (! numberValue (s, n, v))
                return refuse (numberRefusal (s, n));

            return scalar (v);
        }

        bool String (const char* s, rapidjson::SizeType n, bool)
        {
            if (skipDepth > 0)
                return true;

            JsonValue v (s, n, elementAllocator);
            return scalar (v);
        }

        bool StartObject()
        {
            bool handled = false;
            const bool ok = enterContainer (false, handled);

            if (handled)
                return ok;

            if (frames.empty())
            {
                frames.push_back ({ Context::top });
                return true;
            }

            const auto slot = frames.back().slot;

            if (slot == Slot::skip)
                skipDepth = 1;
            else if (slot == Slot::trackElement)
                startTrack();
            else if (slot == Slot::parameters)
                startParameters();
            else
                startBuilding (false);

            return true;
        }

        bool StartArray()
        {
            bool handled = false;
            const bool ok = enterContainer (true, handled);

            if (handled)
                return ok;

            if (frames.empty())
            {
                // An array is JSON, but no project: read on to be sure of the former.
                rootIsArray = true;
                skipDepth = 1;
                return true;
            }

            auto& f = frames.back();

            if (f.slot == Slot::skip)
            {
                skipDepth = 1;
                return true;
            }

            if (f.slot == Slot::meter)   { meterIsArray = true; meterNumber = 0; return list (Slot::meterElement); }
            if (f.slot == Slot::tempo)   { tempoIsArray = true; tempoNumber = 0; return list (Slot::tempoElement); }
            if (f.slot == Slot::tracks)  { tracksIsArray = true; trackNumber = 0; return list (Slot::trackElement); }
            if (f.slot == Slot::notes)   { parts.notesIsArray = true; noteNumber = 0; return list (Slot::noteElement); }
            if (f.slot == Slot::events)  { parts.holdsMore = true; eventNumber = 0; return list (Slot::eventElement); }
            if (f.slot == Slot::curve)
            {
                startCurve (f.curveKind);
                list (Slot::curveElement);
                return version < 4 || readNumberRun();
            }

            startBuilding (true);
            return true;
        }

        bool Key (const char* s, rapidjson::SizeType n, bool)
        {
            if (skipDepth > 0)
                return true;

            if (builder.isBuilding())
            {
                builder.key (s, n);
                return true;
            }

            const juce::String key (juce::CharPointer_UTF8 (s), juce::CharPointer_UTF8 (s + n));
            auto& f = frames.back();

            switch (f.context)
            {
                case Context::top:          return topKey (f, key);
                case Context::track:        trackKey (f, key, s, n); return true;
                case Context::parameters:   parametersKey (f, key); return true;
                case Context::list:         return true;
            }

            return true;
        }

        bool EndObject (rapidjson::SizeType)
        {
            --depth;

            if (skipDepth > 0)
            {
                --skipDepth;
                return true;
            }

            if (builder.isBuilding())
                return ! builder.end() || consume();

            const auto context = frames.back().context;
            frames.pop_back();

            if (context == Context::track)
                finishTrack();
            else if (context == Context::parameters)
                finishParameters();
            else if (context == Context::top)
                finishDocument();

            return true;
        }

        bool EndArray (rapidjson::SizeType)
        {
            --depth;

            if (skipDepth > 0)
            {
                if (--skipDepth == 0 && rootIsArray)
                {
                    shape.isArray = true;
                    result = shape.check (refusal);
                }

                return true;
            }

            if (builder.isBuilding())
                return ! builder.end() || consume();

            if (frames.back().slot == Slot::curveElement && runs)
                runs->finish();

            frames.pop_back();
            runs.reset();
            return true;
        }

    private:
        enum class Context { top, track, parameters, list };

        // What the next value of a frame is for.
        enum class Slot
        {
            skip, version, meter, tempo, tracks, instrumental, projectMixer,
            meterElement, tempoElement, trackElement,
            header, notes, events, parameters, trackMixer, noteElement, eventElement,
            interval, curve, curveElement
        };

        struct Frame
        {
            Context context;
            Slot slot = Slot::skip;
            int curveKind = 0;
            bool seenKey = false;
            const char* headerKey = nullptr;
            std::uint32_t seenKeys = 0;   // of the keys the reader reads (noteRepeatedKey)
        };

        bool refuse (const juce::String& why)
        {
            outcome = Outcome::refused;
            refusal = why;
            refusedAt = stream.Tell();
            return false;
        }

        bool wholeText()
        {
            outcome = Outcome::wholeText;
            return false;
        }

        // What every object or array start does first: the nesting check,
        // and the starts inside a skipped value or a value being built.
        // handled tells whether nothing is left to do.
        bool enterContainer (bool array, bool& handled)
        {
            handled = true;

            if (++depth > maxNestingDepth)
                return refuse (nestingRefusal());

            if (skipDepth > 0)
            {
                ++skipDepth;
                return true;
            }

            if (builder.isBuilding())
            {
                if (array)
                    builder.startArray();
                else
                    builder.startObject();

                return true;
            }

            handled = false;
            return true;
        }

        // A small element becomes one value of the JSON library.
        void startBuilding (bool array)
        {
            builder.begin();

            if (array)
                builder.startArray();
            else
                builder.startObject();
        }

        bool list (Slot element)
        {
            frames.push_back ({ Context::list, element });
            return true;
        }

        //==============================================================================
        bool topKey (Frame& f, const juce::String& key)
        {
            const bool first = ! f.seenKey;
            f.seenKey = true;

            // The version decides how the rest is read: it must come first.
            if (key == "version")
            {
                if (! first)
                    return wholeText();

                f.slot = Slot::version;
                return true;
            }

            if (first)
                return wholeText();

            noteRepeatedKey (f, key, documentKeys, filePlace);
            f.slot = Slot::skip;

            if (key == "meter")
            {
                hasMeter = true;
                meterIsArray = false;
                content.meters.clear();

                if (version < 10)
                    f.slot = Slot::meter;
            }
            else if (key == "tempo")
            {
                hasTempo = true;
                tempoIsArray = false;
                content.tempos.clear();

                if (version < 10)
                    f.slot = Slot::tempo;
            }
            else if (version < 10)
            {
                if (key == "tracks")
                {
                    hasTracks = true;
                    tracksIsArray = false;
                    content.tracks.clear();
                    f.slot = Slot::tracks;
                }
                else if (key == "instrumental")
                {
                    f.slot = Slot::instrumental;
                }
                else if (key == "mixer")
                {
                    f.slot = Slot::projectMixer;
                }
            }

            return true;
        }

        // A key the reader reads, given a second time in one object: the
        // later value replaces the earlier, and the warning says so.
        void noteRepeatedKey (Frame& f, const juce::String& key, std::initializer_list<const char*> keys, const Place& where)
        {
            std::uint32_t bit = 1;

            for (const char* k : keys)
            {
                if (key == k)
                {
                    if ((f.seenKeys & bit) != 0)
                        content.losses.repeatedMember (where, key);

                    f.seenKeys |= bit;
                    return;
                }

                bit <<= 1;
            }
        }

        void trackKey (Frame& f, const juce::String& key, const char* s, rapidjson::SizeType n)
        {
            noteRepeatedKey (f, key, trackKeys, trackPlace);
            parts.hasMembers = true;
            f.slot = Slot::skip;

            // After "notes" that is no list, nothing more of the track is read.
            if (parts.hasNotes && ! parts.notesIsArray && (key == "gsEvents" || key == "parameters" || key == "mixer"))
            {
                parts.holdsMore = true;
                return;
            }

            if (key == "notes")
            {
                parts.hasNotes = true;
                parts.notesIsArray = false;
                parts.notes.clear();
                f.slot = Slot::notes;
            }
            else if (key == "gsEvents")
            {
                parts.events.clear();
                f.slot = Slot::events;
            }
            else if (key == "parameters")
            {
                parts.holdsMore = true;
                f.slot = Slot::parameters;
            }
            else if (key == "mixer")
            {
                parts.holdsMore = true;
                f.slot = Slot::trackMixer;
            }
            else if (key == "name" || key == "dbName" || key == "color" || key == "displayOrder" || key == "dbDefaults")
            {
                f.slot = Slot::header;
                headerKey.SetString (s, n, trackAllocator);
            }
        }

        void parametersKey (Frame& f, const juce::String& key)
        {
            f.slot = Slot::skip;

            if (key == "interval")
            {
                f.slot = Slot::interval;
                return;
            }

            for (int k = 0; k < numParameterKinds; ++k)
            {
                if (key == ParameterSet::curveKeys[k])
                {
                    parts.parameters.getCurve (k).clear();
                    f.slot = Slot::curve;
                    f.curveKind = k;
                    hasCurve = true;
                }
            }
        }

        //==============================================================================
        bool scalar (JsonValue& v)
        {
            if (skipDepth > 0)
                return true;

            if (builder.isBuilding())
            {
                builder.add (v);
                return true;
            }

            if (frames.empty())
            {
                // A lone value: JSON, but not an object or an array.
                refusal = juce::String ("it holds ") + JsonAccess::kindOf (v) + ", not a project";
                return true;
            }

            if (frames.back().slot == Slot::curveElement)
            {
                curveElement (v);
                elementAllocator.Clear();

                if (heap != nullptr && (++numCurveElements & 1023) == 0)
                    heap->update();

                return true;
            }

            builder.begin();
            builder.add (v);
            return consume();
        }

        // A value built for the current slot is complete.
        bool consume()
        {
            auto& f = frames.back();
            const JsonValue& v = builder.root;
            bool ok = true;

            switch (f.slot)
            {
                case Slot::version:
                    shape.takeVersion<JsonAccess> (v);
                    version = shape.version;
                    readWhole<JsonAccess> (v, "version", intMin, intMax, &content.losses, filePlace);
                    ok = version > 2 || wholeText();
                    break;

                case Slot::meter:          meterIsArray = false; shape.meterKind = JsonAccess::kindOf (v); break;
                case Slot::tempo:          tempoIsArray = false; shape.tempoKind = JsonAccess::kindOf (v); break;
                case Slot::tracks:         tracksIsArray = false; shape.tracksKind = JsonAccess::kindOf (v); break;
                case Slot::instrumental:   readInstrumentalValue<JsonAccess> (v, content); break;
                case Slot::projectMixer:   readMixerValue<JsonAccess> (v, false, content); break;

                case Slot::meterElement:
                    if (auto* s = readMeter<JsonAccess> (v, true, &content.losses, { nullptr, "Time signature", ++meterNumber }))
                        content.meters.emplace_back (s);

                    break;

                case Slot::tempoElement:
                    if (auto* m = readTempo<JsonAccess> (v, &content.losses, { nullptr, "Tempo marker", ++tempoNumber }))
                        content.tempos.emplace_back (m);

                    break;

                case Slot::trackElement:
                    addTrack (readTrack<JsonAccess> (v, defaultLyric, version, &budget, &content.losses, ++trackNumber));
                    break;

                case Slot::header:
                {
                    JsonValue copy (v, trackAllocator);
                    header.AddMember (headerKey, copy, trackAllocator);
                    break;
                }

                case Slot::notes:
                    parts.notesIsArray = false;
                    parts.notesKind = JsonAccess::kindOf (v);
                    break;

                case Slot::events:
                    parts.holdsMore = parts.holdsMore || ! v.IsNull();
                    acceptTrackPart<JsonAccess> ("gsEvents", v, &content.losses, trackPlace);
                    break;

                case Slot::parameters:
                    if (acceptTrackPart<JsonAccess> ("parameters", v, &content.losses, trackPlace))
                    {
                        parts.hasParameters = true;
                        parts.parameters = readParameters<JsonAccess> (v, version, &budget, &content.losses, parametersPlace);
                    }

                    break;

                case Slot::trackMixer:
                    if (acceptTrackPart<JsonAccess> ("mixer", v, &content.losses, trackPlace))
                    {
                        parts.hasMixer = true;
                        parts.mixer = readTrackMixer<JsonAccess> (v, &content.losses, { &trackPlace, "mixer" });
                    }

                    break;

                case Slot::noteElement:
                    if (auto n = readNote<JsonAccess> (v, defaultLyric, NoteProperties::numFloats, true, &lastLyric, &content.losses,
                                                       { &trackPlace, "note", ++noteNumber }))
                        parts.notes.push_back (std::move (n));

                    break;

                case Slot::eventElement:
                    if (auto e = readTrackEvent<JsonAccess> (v, &content.losses, { &trackPlace, "glottal-source event", ++eventNumber }))
                        parts.events.push_back (std::move (e));

                    break;

                case Slot::interval:
                    hasInterval = true;
                    readInterval<JsonAccess> (v, parts.parameters, &content.losses, parametersPlace);
                    break;

                case Slot::curve:
                    acceptKind<JsonAccess> (v, ParameterSet::curveKeys[f.curveKind], Kind::list, &content.losses, parametersPlace,
                                            "the curve was not read");
                    break;
                case Slot::curveElement:   curveElement (v); break;
                case Slot::skip:           break;
            }

            elementAllocator.Clear();

            if (heap != nullptr)
                heap->update();

            return ok;
        }

        //==============================================================================
        void startTrack()
        {
            trackPlace.number = ++trackNumber;
            frames.push_back ({ Context::track });
            trackAllocator.Clear();
            header.SetObject();
            parts = TrackParts();
        }

        void finishTrack()
        {
            auto track = std::make_unique<Track>();

            if (parts.hasNotes)
                readTrackHeader<JsonAccess> (header, *track, &content.losses, trackPlace);

            addTrack (ProjectFileFormat::finishTrack (std::move (track), parts, &content.losses, trackPlace));
            header.SetObject();
            trackAllocator.Clear();
        }

        void addTrack (Track* t)
        {
            std::unique_ptr<Track> track (t);

            if ((int) content.tracks.size() < maxTracksInFile)
                content.tracks.push_back (std::move (track));
            else
                ++content.losses.tracks;
        }

        void startParameters()
        {
            frames.push_back ({ Context::parameters });
            parts.hasParameters = true;
            parts.parameters = ParameterSet();
            hasInterval = false;
            hasCurve = false;
        }

        // Without "interval" no curve is read.
        void finishParameters()
        {
            if (hasInterval)
                return;

            if (hasCurve)
                content.losses.addDetail (parametersPlace, "it has no \"interval\"; its curves were not read");

            parts.parameters = ParameterSet();
        }

        void startCurve (int kind)
        {
            curvePlace = { &trackPlace, "curve", 0, ParameterSet::curveKeys[kind] };
            runs.emplace (parts.parameters.getCurve (kind), &budget, &content.losses, &curvePlace);
        }

        // One element of a run list (version 4 and above: index, value, ...;
        // below: {"t", "v"} objects).
        void curveElement (const JsonValue& v)
        {
            if (version >= 4)
                runs->element<JsonAccess> (v);
            else
                runs->point<JsonAccess> (v);
        }

        // The numbers of a run list, each followed by a comma, read straight
        // from the text: the bulk of a file. They are the numbers the parser
        // would take, with the same checks. Whatever else comes (the last
        // number, a value of another kind, white space beyond the look-ahead,
        // text that is not JSON, a number longer than the look-ahead or with
        // an exponent the parser might refuse) is left to the parser from its
        // first character on, so what is and is not JSON stays its decision.
        bool readNumberRun()
        {
            const auto isSpace = [] (char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; };

            for (;;)
            {
                const char* const end = stream.lookAhead (ChunkStream::lookAheadLimit);
                const char* p = stream.position();

                while (p != end && isSpace (*p))
                    ++p;

                if (p == end)
                {
                    stream.skipTo (p);

                    if (stream.lookAhead (1) == stream.position())
                        return true;

                    continue;
                }

                const char* const number = p;
                stream.skipTo (number);
                JsonValue v;

                // The quick reading takes most numbers; JSON wants no leading
                // zero in the whole part.
                const char* const whole = number + (*number == '-' ? 1 : 0);

                if (! quickNumberValue (p, end, v) || (whole[0] == '0' && p - whole > 1 && whole[1] != '.'))
                {
                    p = jsonNumberEnd (number, end);

                    if (p == nullptr)
                        return true;

                    if (! numberValue (number, (rapidjson::SizeType) (p - number), v))
                        return refuse (numberRefusal (number, (size_t) (p - number)));
                }

                while (p != end && isSpace (*p))
                    ++p;

                if (p == end || *p != ',')
                    return true;

                stream.skipTo (p + 1);
                curveElement (v);

                if (heap != nullptr && (++numCurveElements & 1023) == 0)
                    heap->update();
            }
        }

        void finishDocument()
        {
            shape.hasVersion = true;   // the first member, or the whole text is read
            shape.hasMeter = hasMeter;
            shape.hasTempo = hasTempo;
            shape.hasTracks = hasTracks;

            for (auto [isArray, kind] : { std::pair { meterIsArray, &shape.meterKind }, { tempoIsArray, &shape.tempoKind },
                                          { tracksIsArray, &shape.tracksKind } })
                if (isArray)
                    *kind = "a list";

            result = shape.check (refusal);
        }

        //==============================================================================
        ChunkStream& stream;
        const juce::String& defaultLyric;
        Project::ReadContent& content;
        BulkLoadHeap* heap;
        unsigned numCurveElements = 0;

        // The allocators keep their chunk headers at the start of these.
        alignas (std::max_align_t) char elementBuffer[16384];
        alignas (std::max_align_t) char trackBuffer[4096];
        rapidjson::MemoryPoolAllocator<> elementAllocator, trackAllocator;
        ValueBuilder builder;

        std::vector<Frame> frames;
        int depth = 0, skipDepth = 0;
        bool rootIsArray = false;

        int version = 0;
        DocumentShape shape;
        bool hasMeter = false, hasTempo = false, hasTracks = false;
        bool meterIsArray = false, tempoIsArray = false, tracksIsArray = false;
        juce::int64 budget = ParameterSet::runSampleBudget;

        TrackParts parts;
        juce::String lastLyric;
        // Of the element being read, from 1.
        int trackNumber = 0, noteNumber = 0, eventNumber = 0, tempoNumber = 0, meterNumber = 0;
        Place trackPlace { nullptr, "Track" };
        const Place parametersPlace { &trackPlace, "parameters" };
        Place curvePlace;
        JsonValue header { rapidjson::kObjectType };
        JsonValue headerKey;
        bool hasInterval = false, hasCurve = false;
        std::optional<RunDecoder> runs;
    };

    // Bytes that start with a UTF-16 mark are read from their whole text.
    bool startsWithUtf16Mark (const unsigned char* d, size_t n) noexcept
    {
        return n >= 2 && ((d[0] == 0xFF && d[1] == 0xFE) || (d[0] == 0xFE && d[1] == 0xFF));
    }

    bool startsWithUtf8Mark (const unsigned char* d, size_t n) noexcept
    {
        return n >= 3 && d[0] == 0xEF && d[1] == 0xBB && d[2] == 0xBF;
    }

    // What reading a stream came to: the outcome; when done, the result,
    // why a result other than loadOk was given and where text follows the
    // document, when any does; when refused, why and where (an offset in
    // the text).
    struct StreamRead
    {
        StreamHandler::Outcome outcome = StreamHandler::Outcome::wholeText;
        int result = Project::loadNotJSON;
        juce::String refusal;
        size_t refusedAt = 0;
        std::optional<size_t> textAfterEnd;
    };

    StreamRead streamInto (ChunkStream& stream, const juce::String& defaultLyric, Project::ReadContent& content,
                           BulkLoadHeap* heap = nullptr)
    {
        constexpr unsigned flags = parseFlags | rapidjson::kParseValidateEncodingFlag;
        auto handler = std::make_unique<StreamHandler> (stream, defaultLyric, content, heap);
        rapidjson::Reader reader;
        const auto r = reader.Parse<flags> (stream, *handler);
        StreamRead read;
        read.outcome = handler->outcome;
        read.refusal = handler->refusal;
        read.refusedAt = handler->refusedAt;

        if (read.outcome != StreamHandler::Outcome::done)
            return read;

        if (r.IsError())
        {
            read.outcome = StreamHandler::Outcome::wholeText;   // maybe a liberty of the framework's texts
            return read;
        }

        read.result = handler->result;

        if (read.result == Project::loadOk && ! stream.endsAfterWhiteSpace())
            read.textAfterEnd = stream.Tell();

        return read;
    }
}

//==============================================================================
// Writer.
juce::DynamicObject::Ptr DBDefaults::toDynamicObject() const
{
    return buildVar ([this] (auto& out) { writeDBDefaults (out, *this); }).getDynamicObject();
}

juce::DynamicObject::Ptr Note::toDynamicObject() const
{
    return buildVar ([this] (auto& out) { writeNote (out, *this); }).getDynamicObject();
}

juce::DynamicObject::Ptr TrackMixer::toDynamicObject() const
{
    return buildVar ([this] (auto& out) { writeTrackMixer (out, *this); }).getDynamicObject();
}

const char* const ParameterSet::curveKeys[numParameterKinds] = {
    "pitchDelta", "vibratoEnv", "loudness", "tension", "breathiness", "voicing", "gender"
};

juce::var ParameterSet::curveToVar (const Curve& curve)
{
    return buildVar ([&curve] (auto& out) { writeCurve (out, curve); });
}

juce::DynamicObject::Ptr ParameterSet::toDynamicObject() const
{
    return buildVar ([this] (auto& out) { writeParameters (out, *this); }).getDynamicObject();
}

juce::DynamicObject::Ptr Track::toDynamicObject() const
{
    return buildVar ([this] (auto& out) { writeTrack (out, *this); }).getDynamicObject();
}

juce::DynamicObject::Ptr Instrumental::toDynamicObject() const
{
    return buildVar ([this] (auto& out) { writeInstrumental (out, *this); }).getDynamicObject();
}

juce::DynamicObject::Ptr ProjectMixer::toDynamicObject() const
{
    return buildVar ([this] (auto& out) { writeProjectMixer (out, *this); }).getDynamicObject();
}

juce::var Project::toVar() const
{
    return buildVar ([this] (auto& out) { writeProject (out, *this, fileVersion); });
}

bool Project::writeToStream (juce::OutputStream& out) const
{
    JsonTextWriter writer (out);
    writeProject (writer, *this, fileVersion);
    return writer.flush();
}

juce::String Project::toJSONString() const
{
    juce::MemoryOutputStream out;
    writeToStream (out);
    return out.toString();
}

juce::Result Project::saveToFile (const juce::File& target) const
{
    return replaceFileWith (target, [this] (juce::OutputStream& out) { return writeToStream (out); });
}

//==============================================================================
// Reader.
DBDefaults DBDefaults::fromVar (const juce::var& value)          { return readDBDefaults<VarAccess> (value); }
TrackMixer TrackMixer::fromVar (const juce::var& value)          { return readTrackMixer<VarAccess> (value); }
Instrumental Instrumental::fromVar (const juce::var& value)      { return readInstrumental<VarAccess> (value); }
ProjectMixer ProjectMixer::fromVar (const juce::var& value)      { return readProjectMixer<VarAccess> (value, false); }
ProjectMixer ProjectMixer::fromLegacyVar (const juce::var& value) { return readProjectMixer<VarAccess> (value, true); }

ParameterSet::Curve ParameterSet::curveFromVar (const juce::var& value, int version, juce::int64* budget)
{
    return readCurve<VarAccess> (value, version, budget);
}

ParameterSet::Curve ParameterSet::legacyCurveFromVar (const juce::var& value, juce::int64* budget)
{
    return readCurve<VarAccess> (value, 0, budget);
}

ParameterSet ParameterSet::fromVar (const juce::var& value, int version, juce::int64* budget)
{
    return readParameters<VarAccess> (value, version, budget);
}

ParameterSet ParameterSet::fromLegacyVar (const juce::var& value, juce::int64* budget)
{
    return readParameters<VarAccess> (value, 0, budget);
}

Track* Track::fromVar (const juce::var& value, const juce::String& defaultLyric, int version, juce::int64* budget)
{
    return readTrack<VarAccess> (value, defaultLyric, version, budget);
}

void Project::clearForReading()
{
    resetToDefault();
    deleteAllTracks();

    const juce::ScopedLock sl (getTimeMapLock());
    tempoMarkers.clear (true);
    timeSignatures.clear (true);
}

int Project::loadFromVar (const juce::var& document, const juce::String& defaultLyric)
{
    loadWarning = loadFailure = {};
    const int result = loadDocument<VarAccess> (document, defaultLyric);

    if (result != loadOk)
        describeLoadFailure ({});

    return result;
}

int Project::loadLegacyFromVar (const juce::var& document, const juce::String& defaultLyric)
{
    loadWarning = loadFailure = {};
    const int result = loadLegacyDocument<VarAccess> (document, defaultLyric);

    if (result != loadOk)
        describeLoadFailure ({});

    return result;
}

int Project::loadFromText (const juce::String& text, const juce::String& defaultLyric)
{
    const auto whole = parseWholeText (text);

    if (whole.document == nullptr)
        return refuseLoad (loadNotJSON, whole.why, whole.where);

    return loadDocument<JsonAccess> (whole.document->builder.root, defaultLyric, whole.textAfterEnd);
}

namespace
{
    // "Line 3, column 7" of a byte offset in a file read through a stream
    // (which passes over a UTF-8 mark).
    juce::String placeInFile (const juce::File& file, size_t offset)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        const auto* d = static_cast<const char*> (bytes.getData());
        const size_t mark = startsWithUtf8Mark ((const unsigned char*) d, bytes.getSize()) ? 3 : 0;
        return placeInText (d + mark, bytes.getSize() - mark, offset);
    }
}

int Project::loadFromFile (const juce::File& file, const juce::String& defaultLyric)
{
    loadWarning = loadFailure = {};

    const int result = [&]
    {
        if (file.isDirectory())
            return refuseLoad (loadNotJSON, "it is a folder, not a file");

        if (! file.existsAsFile())
            return refuseLoad (loadNotJSON, "there is no such file");

        FILE* f = std::fopen (file.getFullPathName().toRawUTF8(), "rb");

        if (f == nullptr)
            return refuseLoad (loadNotJSON, "it cannot be opened: " + juce::String (std::strerror (errno)).toLowerCase());

        ReadContent content;
        StreamRead read;

        {
            // The model takes about as many bytes as the file.
            const auto fileSize = juce::jmax ((juce::int64) 0, file.getSize());
            BulkLoadHeap heap ((size_t) fileSize);
            unsigned char mark[3] = {};
            const size_t n = std::fread (mark, 1, 3, f);

            if (! startsWithUtf16Mark (mark, n))
            {
                // A UTF-8 mark is passed over.
                std::fseek (f, startsWithUtf8Mark (mark, n) ? 3 : 0, SEEK_SET);
                // A small file needs no full-sized buffer (a size read before
                // the file changed only costs reads, never bytes).
                std::vector<char> buffer ((size_t) juce::jlimit ((juce::int64) ChunkStream::minBufferSize, (juce::int64) 1 << 16, fileSize + 1));
                ChunkStream stream (f, buffer.data(), buffer.size());
                read = streamInto (stream, defaultLyric, content, &heap);
            }

            const bool failed = std::ferror (f) != 0;
            std::fclose (f);

            if (failed)
                return refuseLoad (loadNotJSON, "reading it failed");
        }

        if (read.outcome == StreamHandler::Outcome::refused)
            return refuseLoad (loadNotJSON, read.refusal, placeInFile (file, read.refusedAt));

        if (read.outcome == StreamHandler::Outcome::wholeText)
            return loadFromText (file.loadFileAsString(), defaultLyric);

        if (read.result != loadOk)
            return refuseLoad (read.result, read.refusal);

        if (read.textAfterEnd)
            content.losses.textAfterEnd = placeInFile (file, *read.textAfterEnd);

        applyReadContent (content);
        return (int) loadOk;
    }();

    if (result == loadOk)
        filePath = file.getFullPathName();
    else
        describeLoadFailure (file.getFullPathName());

    return result;
}

int Project::loadFromString (const juce::String& text, const juce::String& defaultLyric)
{
    loadWarning = loadFailure = {};
    const char* utf8 = text.toRawUTF8();
    const size_t size = text.getNumBytesAsUTF8();

    const int result = [&]
    {
        ReadContent content;
        ChunkStream stream (utf8, size);
        const auto read = streamInto (stream, defaultLyric, content);

        if (read.outcome == StreamHandler::Outcome::refused)
            return refuseLoad (loadNotJSON, read.refusal, placeInText (utf8, size, read.refusedAt));

        if (read.outcome == StreamHandler::Outcome::wholeText)
            return loadFromText (text, defaultLyric);

        if (read.result != loadOk)
            return refuseLoad (read.result, read.refusal);

        if (read.textAfterEnd)
            content.losses.textAfterEnd = placeInText (utf8, size, *read.textAfterEnd);

        applyReadContent (content);
        return (int) loadOk;
    }();

    if (result != loadOk)
        describeLoadFailure ({});

    return result;
}
