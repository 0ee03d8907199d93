#pragma once

#include "ScoreImport.h"

// The parsed document of an XML score file, and where each of its elements
// stands in the file, so that a refusal can name the line and column.
class XmlScoreDocument
{
public:
    // Decodes the bytes as the framework's XML reader decodes files and
    // parses them. Refuses (ScoreRefusal, saying where) an empty file, one
    // that is not well-formed, breaks the bounds of
    // xmlWellFormedWithinLimits or holds what the parser cannot read safely
    // (xmlSafeForParser).
    XmlScoreDocument (const void* data, size_t size);

    const juce::XmlElement& getRoot() const noexcept { return *root; }

    // "Line 3, column 5": where the element's start tag stands; empty for
    // an element of another document.
    juce::String placeOf (const juce::XmlElement& element) const;

    // Runs read(); a refusal from it that says nowhere yet is placed at the
    // element (placeRefusals).
    template <typename Read>
    auto at (const juce::XmlElement& element, Read&& read) const -> decltype (read())
    {
        return placeRefusals (std::forward<Read> (read), [this, &element] { return placeOf (element); });
    }

private:
    juce::String text;
    std::unique_ptr<juce::XmlElement> root;
    std::vector<size_t> elementStarts;   // in document order
};
