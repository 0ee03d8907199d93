#pragma once

#include "ScoreImport.h"

#include <rapidjson/document.h>

// The parsed JSON document of a score, and where each of its objects and
// arrays stands in the text, so that a refusal can name the line and column.
class JsonScoreDocument
{
public:
    // Parses the text (without recursion, validating its UTF-8). Refuses
    // (ScoreRefusal, saying where) text that is not JSON, and an object that
    // gives a key twice: a document written by a program never does, and
    // which of the two values counts is anyone's guess.
    explicit JsonScoreDocument (const juce::String& text);

    const rapidjson::Value& getRoot() const noexcept { return document; }

    // "Line 3, column 5": where the object or array begins; empty for any
    // other value.
    juce::String placeOf (const rapidjson::Value& value) const;

    // Runs read(); a refusal from it that says nowhere yet is placed at the
    // value (placeRefusals).
    template <typename Read>
    auto at (const rapidjson::Value& value, Read&& read) const -> decltype (read())
    {
        return placeRefusals (std::forward<Read> (read), [this, &value] { return placeOf (value); });
    }

private:
    juce::String text;
    rapidjson::Document document;
    std::vector<size_t> containerStarts;   // byte offsets, in document order
};
