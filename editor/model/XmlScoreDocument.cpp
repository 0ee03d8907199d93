/*
 * Turns a score file's bytes into an XML element tree and keeps where each element's start tag
 * stands, so that a refusal can name a line and column. The text is first checked by
 * xmlSafeForParser and then by xmlWellFormedWithinLimits, which also fills elementStarts with one
 * entry per start tag in document order. Only after both checks does the framework's parser build
 * the tree. placeOf finds an element's index by walking that tree in the same order.
 */
#include "XmlScoreDocument.h"

#include <functional>

XmlScoreDocument::XmlScoreDocument (const void* data, size_t size)
{
    if (size == 0)
        refuseScore ("The file is empty.");

    if (size > (size_t) std::numeric_limits<int>::max())
        refuseScore ("The file is larger than any score.");

    text = textFromFileBytes (data, size);
    juce::String problem;

    if (! xmlSafeForParser (text, maxScoreNesting, &problem)
        || ! xmlWellFormedWithinLimits (text, &problem, &elementStarts))
        refuseScore (problem);

    juce::XmlDocument doc (text);
    root = doc.getDocumentElement();

    if (root == nullptr)
        refuseScore ("The XML cannot be read: " + doc.getLastParseError() + ".");

    // Places only when both parsers met the same elements.
    size_t count = 0;
    std::function<void (const juce::XmlElement&)> countElements = [&] (const juce::XmlElement& e)
    {
        if (e.isTextElement())
            return;

        ++count;

        for (auto* c : e.getChildIterator())
            countElements (*c);
    };

    countElements (*root);

    // A mismatch leaves elementStarts empty, so every placeOf call then returns empty rather than
    // a wrong line.
    if (count != elementStarts.size())
        elementStarts.clear();
}

juce::String XmlScoreDocument::placeOf (const juce::XmlElement& element) const
{
    // Both parsers meet the elements in document order: the element's
    // place in a walk of the tree is its index among the start tags.
    size_t index = 0;
    bool found = false;

    std::function<void (const juce::XmlElement&)> walk = [&] (const juce::XmlElement& e)
    {
        if (found || e.isTextElement())
            return;

        if (&e == &element)
        {
            found = true;
            return;
        }

        ++index;

        for (auto* c : e.getChildIterator())
            walk (*c);
    };

    walk (*root);

    if (! found || index >= elementStarts.size())
        return {};

    return TextPlaces (text.toRawUTF8(), text.getNumBytesAsUTF8()).describe (elementStarts[index]);
}
