#pragma once

#include "XmlScoreDocument.h"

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
}
