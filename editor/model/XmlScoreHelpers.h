#pragma once

#include "ScoreImport.h"

// Element look-ups shared by the XML score readers.
namespace XmlScore
{
    // The first child with the name (exactly, or without regard to case).
    inline juce::XmlElement* child (const juce::XmlElement& e, const juce::String& name, bool ignoreCase)
    {
        for (auto* c : e.getChildIterator())
            if (! c->isTextElement() && (ignoreCase ? c->getTagName().equalsIgnoreCase (name) : c->getTagName() == name))
                return c;

        return nullptr;
    }

    // Whether the element's name is one of the two (either may be empty).
    inline bool is (const juce::XmlElement& e, const char* a, const char* b, bool ignoreCase)
    {
        const auto& n = e.getTagName();
        auto same = [&] (const char* s) { return s != nullptr && (ignoreCase ? n.equalsIgnoreCase (s) : n == s); };
        return same (a) || same (b);
    }

    // The text of all descendants, joined in document order.
    inline juce::String value (const juce::XmlElement& e)
    {
        return e.getAllSubText();
    }

    // A document's element from the bytes of a file, decoded as the XML
    // reader decodes files; null when it is not well-formed, breaks the
    // bounds of xmlWellFormedWithinLimits or holds what the parser cannot
    // read safely (xmlSafeForParser).
    inline std::unique_ptr<juce::XmlElement> parse (const void* data, size_t size)
    {
        if (size == 0 || size > (size_t) std::numeric_limits<int>::max())
            return {};

        const auto text = textFromFileBytes (data, size);

        if (! xmlSafeForParser (text, maxScoreNesting) || ! xmlWellFormedWithinLimits (text))
            return {};

        juce::XmlDocument doc (text);
        return doc.getDocumentElement();
    }
}
