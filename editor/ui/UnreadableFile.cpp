/*
 * Checks a file's raw bytes before the property-file reader sees them, and moves an unreadable
 * file aside under a name not yet taken, so a new file can be written in its place.
 */
#include "ui/UnreadableFile.h"

#include <limits>

bool isSafePropertyFile (const juce::File& file)
{
    juce::MemoryBlock data;

    if (! file.loadFileAsData (data))
        return false;

    auto* bytes = static_cast<const char*> (data.getData());
    auto size = data.getSize();

    if (size >= 4 && (juce::String (bytes, 4) == "PROP" || juce::String (bytes, 4) == "CPRP"))
        return true;

    if (size >= 2 && (juce::CharPointer_UTF16::isByteOrderMarkBigEndian (bytes)
                       || juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (bytes)))
        return true;

    if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (bytes))
    {
        bytes += 3;
        size -= 3;
    }

    // isValidString takes an int length, so a file larger than the int range is refused rather
    // than checked only in part.
    return size <= (size_t) std::numeric_limits<int>::max()
        && juce::CharPointer_UTF8::isValidString (bytes, (int) size);
}

juce::File keepUnreadableFile (const juce::File& file)
{
    auto aside = file.getSiblingFile (file.getFileName() + ".unreadable");

    // For example, with name.unreadable and name.unreadable-2 both present, the loop stops at
    // name.unreadable-3.
    for (int n = 2; aside.exists(); ++n)
        aside = file.getSiblingFile (file.getFileName() + ".unreadable-" + juce::String (n));

    return file.moveFileTo (aside) ? aside : juce::File();
}
