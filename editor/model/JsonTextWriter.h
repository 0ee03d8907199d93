#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// Writes JSON text on one line straight to a stream, in the exact form of the
// framework's JSON writer (members and elements separated by ", ", a space
// after each colon, its escapes and its double format), without building a
// tree of values first. Text is gathered in a buffer and handed to the
// stream in large writes.
class JsonTextWriter
{
public:
    explicit JsonTextWriter (juce::OutputStream& destination);
    ~JsonTextWriter();

    JsonTextWriter (const JsonTextWriter&) = delete;
    JsonTextWriter& operator= (const JsonTextWriter&) = delete;

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();

    // The key of the next member of the open object.
    void key (const char* name);

    void value (int v)                  { value ((juce::int64) v); }
    void value (juce::int64 v);
    void value (double v);
    void value (bool v);
    void value (const juce::String& s);
    void null();

    // Hands what is buffered to the stream; false when the stream refused
    // any write so far.
    bool flush();

    // The framework's text form of a double in JSON (for values that are
    // finite): exponent form beyond 1e6 and at or below 1e-5, one decimal for
    // integral values, else 16 significant digits; trailing zeros dropped.
    // Returns the number of characters written into out (at most 32).
    static int formatDouble (double v, char* out) noexcept;

private:
    void separate();
    void raw (const char* text, size_t length);
    void raw (char c);
    void string (const juce::String& s);

    juce::OutputStream& out;
    std::vector<char> buffer;
    size_t used = 0;
    // Per open object or array: whether an element was written.
    std::vector<bool> hasElements;
    bool afterKey = false;
    bool failed = false;
};
