/*
 * Writes JSON token by token to a stream without building a tree. Each begin call pushes a flag
 * that separate() reads to put ", " between elements, and each end call pops it. key() sets
 * afterKey, so the value that follows gets no separator. All text passes through raw() into a
 * buffer that flush() hands to the stream; a refused write sets failed, which stays set. Doubles
 * go through formatDouble, which picks scientific or fixed form with std::to_chars and trims the
 * digits with shortenNumber, while string() escapes text in runs.
 */
#include "JsonTextWriter.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace
{
    // 1 << 20 is 1,048,576 bytes, the most gathered before a write to the stream.
    constexpr size_t bufferSize = 1 << 20;

    // Drops trailing zeros of the mantissa (down to one decimal) and a zero
    // exponent with its letter, and shortens the exponent ("e+06" to "e6"),
    // as the framework shortens its number texts.
    int shortenNumber (char* text, int length) noexcept
    {
        char* const start = text;
        char* const end = text + length;
        char* trimStart = end;
        char* trimEnd = end;
        char* exponentTrimStart = end;
        char* exponentTrimEnd = end;
        char currentChar = 0;

        // The walk goes right to left and never looks at the first character, which is the sign or
        // the leading digit.
        for (char* c = end - 1; c > start; --c)
        {
            currentChar = *c;

            // The run of zeros grows only while it touches the end of the text, or the exponent
            // letter once one was found.
            if (currentChar == '0' && c + 1 == trimStart)
            {
                --trimStart;
            }
            else if (currentChar == '.')
            {
                // When every decimal was a zero, one is kept, so "1.000" becomes "1.0"; reaching
                // the point ends the walk.
                if (trimStart == c + 1 && trimStart != end && *trimStart == '0')
                    ++trimStart;

                break;
            }
            else if (currentChar == 'e' || currentChar == 'E')
            {
                char* next = c + 1;

                if (next != end)
                {
                    if (*next == '-')
                        ++next;

                    // The part to drop starts after a minus sign, which stays, and covers a plus
                    // sign and leading zeros: "e+06" keeps "e" and "6", and "e-07" keeps "e-" and
                    // "7".
                    exponentTrimStart = next;

                    if (next != end && *next == '+')
                        ++next;

                    exponentTrimEnd = next;
                }

                // The post-increment also moves next past a non-zero digit, but exponentTrimEnd
                // only follows zeros.
                while (next != end && *next++ == '0')
                    exponentTrimEnd = next;

                // An exponent made only of zeros is dropped with its letter, so "e+00" disappears.
                if (exponentTrimEnd == end)
                    exponentTrimStart = c;

                // From here, mantissa zeros are counted back from the letter instead of from the
                // end.
                trimStart = c;
                trimEnd = trimStart;
            }
        }

        // Mantissa zeros count only when the walk stopped on the decimal point, so a digit string
        // with no point keeps its zeros.
        if (! ((trimStart != trimEnd && currentChar == '.') || exponentTrimStart != exponentTrimEnd))
            return length;

        // Keep [start, a) + [b, c) + [d, end) for the cases below.
        char result[64];
        int n = 0;
        auto append = [&] (const char* from, const char* to)
        {
            std::memcpy (result + n, from, (size_t) (to - from));
            n += (int) (to - from);
        };

        if (trimStart == trimEnd)
        {
            // Only the exponent is trimmed.
            append (start, exponentTrimStart);
            append (exponentTrimEnd, end);
        }
        else if (exponentTrimStart == exponentTrimEnd)
        {
            // Only mantissa zeros are trimmed.
            append (start, trimStart);
            append (trimEnd, end);
        }
        else if (trimEnd == exponentTrimStart)
        {
            // The two cuts meet when the whole exponent goes: "1.500000000000000e+00" becomes
            // "1.5".
            append (start, trimStart);
            append (exponentTrimEnd, end);
        }
        else
        {
            // Two separate cuts: "1.000000000000000e+06" is joined from "1.0", "e" and "6" into
            // "1.0e6".
            append (start, trimStart);
            append (trimEnd, exponentTrimStart);
            append (exponentTrimEnd, end);
        }

        std::memcpy (text, result, (size_t) n);
        return n;
    }

    int decimalsFor (double magnitude) noexcept
    {
        // Picks the count of fixed decimals that yields 16 significant digits. 12.5 lies in [10,
        // 100), so it gets 14 decimals after its 2 integer digits. 0.05 lies in [0.01, 0.1), so it
        // gets 17 decimals, the first of them a leading zero.
        if (magnitude < 1.0)
        {
            if (magnitude >= 1.0e-3)
            {
                if (magnitude >= 1.0e-1) return 16;
                if (magnitude >= 1.0e-2) return 17;
                return 18;
            }

            if (magnitude >= 1.0e-4) return 19;
            return 20;
        }

        if (magnitude < 1.0e3)
        {
            if (magnitude < 1.0e1) return 15;
            if (magnitude < 1.0e2) return 14;
            return 13;
        }

        if (magnitude < 1.0e5)
        {
            if (magnitude < 1.0e4) return 12;
            return 11;
        }

        return 10;
    }
}

int JsonTextWriter::formatDouble (double v, char* out) noexcept
{
    char text[64];
    const double magnitude = std::abs (v);

    // Zero falls here too: "0.000000000000000e+00" shortens to "0.0".
    if (magnitude >= 1.0e6 || magnitude <= 1.0e-5)
    {
        const auto r = std::to_chars (text, text + sizeof (text), v, std::chars_format::scientific, 15);
        const int n = shortenNumber (text, (int) (r.ptr - text));
        std::memcpy (out, text, (size_t) n);
        return n;
    }

    // The magnitude is below 1e6 here, so the cast to int holds the value; 42 is written "42.0".
    if ((double) (int) v == v)
    {
        const auto r = std::to_chars (text, text + sizeof (text), v, std::chars_format::fixed, 1);
        const int n = (int) (r.ptr - text);
        std::memcpy (out, text, (size_t) n);
        return n;
    }

    // 0.1 comes out of to_chars as "0.1000000000000000" and is shortened to "0.1".
    const auto r = std::to_chars (text, text + sizeof (text), v, std::chars_format::fixed, decimalsFor (magnitude));
    const int n = shortenNumber (text, (int) (r.ptr - text));
    std::memcpy (out, text, (size_t) n);
    return n;
}

//==============================================================================
JsonTextWriter::JsonTextWriter (juce::OutputStream& destination)
    : out (destination), buffer (bufferSize)
{
}

JsonTextWriter::~JsonTextWriter()
{
    flush();
}

bool JsonTextWriter::flush()
{
    if (used > 0)
    {
        // One refused write keeps flush returning false from then on; the buffer is emptied even
        // when the write failed.
        failed = ! out.write (buffer.data(), used) || failed;
        used = 0;
    }

    return ! failed;
}

void JsonTextWriter::raw (const char* text, size_t length)
{
    // A piece that does not fit first flushes the buffer; a piece larger than the whole buffer
    // then goes straight to the stream.
    if (used + length > buffer.size())
    {
        flush();

        if (length > buffer.size())
        {
            failed = ! out.write (text, length) || failed;
            return;
        }
    }

    std::memcpy (buffer.data() + used, text, length);
    used += length;
}

void JsonTextWriter::raw (char c)
{
    if (used == buffer.size())
        flush();

    buffer[used++] = c;
}

void JsonTextWriter::separate()
{
    // The value right after a key takes no separator, because the key itself was already
    // separated.
    if (afterKey)
    {
        afterKey = false;
        return;
    }

    // A value at top level is never separated.
    if (! hasElements.empty())
    {
        if (hasElements.back())
            raw (", ", 2);

        // The first element of a container writes no separator but marks it, so each later element
        // gets ", ".
        hasElements.back() = true;
    }
}

void JsonTextWriter::beginObject()
{
    separate();
    raw ('{');
    hasElements.push_back (false);
}

void JsonTextWriter::endObject()
{
    // Pops without a check, so every end must match an open begin.
    hasElements.pop_back();
    raw ('}');
}

void JsonTextWriter::beginArray()
{
    separate();
    raw ('[');
    hasElements.push_back (false);
}

void JsonTextWriter::endArray()
{
    hasElements.pop_back();
    raw (']');
}

void JsonTextWriter::key (const char* name)
{
    separate();
    raw ('"');
    // The name goes out byte for byte, without escaping.
    raw (name, std::strlen (name));
    raw ("\": ", 3);
    afterKey = true;
}

void JsonTextWriter::value (juce::int64 v)
{
    separate();
    // 24 bytes hold the 19 digits and sign of any int64.
    char text[24];
    const auto r = std::to_chars (text, text + sizeof (text), v);
    raw (text, (size_t) (r.ptr - text));
}

void JsonTextWriter::value (double v)
{
    separate();

    // JSON has no NaN or infinity, so these are written as null.
    if (! std::isfinite (v))
    {
        raw ("null", 4);
        return;
    }

    char text[64];
    raw (text, (size_t) formatDouble (v, text));
}

void JsonTextWriter::value (bool v)
{
    separate();

    if (v)
        raw ("true", 4);
    else
        raw ("false", 5);
}

void JsonTextWriter::null()
{
    separate();
    raw ("null", 4);
}

void JsonTextWriter::value (const juce::String& s)
{
    separate();
    raw ('"');
    string (s);
    raw ('"');
}

void JsonTextWriter::string (const juce::String& s)
{
    static const char hex[] = "0123456789abcdef";

    auto escape = [this] (unsigned int unit)
    {
        const char text[6] = { '\\', 'u', hex[(unit >> 12) & 15], hex[(unit >> 8) & 15], hex[(unit >> 4) & 15], hex[unit & 15] };
        raw (text, 6);
    };

    auto p = s.getCharPointer();
    const char* run = p.getAddress();

    // Printable ASCII goes out in runs; everything else one character at a time.
    for (;;)
    {
        const char* here = p.getAddress();
        const auto byte = (unsigned char) *here;

        // Printable ASCII other than the quote and the backslash stays in the current run.
        if (byte >= 32 && byte < 127 && byte != '"' && byte != '\\')
        {
            ++p;
            continue;
        }

        // The run so far is written before anything that needs escaping, and before the
        // terminating zero.
        raw (run, (size_t) (here - run));

        if (byte == 0)
            return;

        // getAndAdvance decodes a whole UTF-8 sequence, so c is a code point, and the next run
        // starts after it.
        const juce::juce_wchar c = p.getAndAdvance();
        run = p.getAddress();

        switch (c)
        {
            case '"':  raw ("\\\"", 2); break;
            case '\\': raw ("\\\\", 2); break;
            case '\a': raw ("\\a", 2); break;
            case '\b': raw ("\\b", 2); break;
            case '\f': raw ("\\f", 2); break;
            case '\t': raw ("\\t", 2); break;
            case '\r': raw ("\\r", 2); break;
            case '\n': raw ("\\n", 2); break;

            default:
                if (c >= 0x10000)
                {
                    const auto v = (unsigned int) c - 0x10000u;
                    escape (0xD800u + (v >> 10));
                    escape (0xDC00u + (v & 0x3FFu));
                }
                else
                {
                    escape ((unsigned int) c);
                }

                break;
        }
    }
}
