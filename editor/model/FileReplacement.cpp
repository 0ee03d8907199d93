#include "FileReplacement.h"

bool replaceFileWith (const juce::File& target, const std::function<bool (juce::OutputStream&)>& write)
{
    if (target == juce::File() || target.isDirectory())
        return false;

    juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);

    {
        juce::FileOutputStream out (temp.getFile(), 1 << 15);

        if (! out.openedOk() || ! write (out) || ! out.getStatus().wasOk())
            return false;

        out.flush();

        if (! out.getStatus().wasOk() || temp.getFile().getSize() != out.getPosition())
            return false;
    }

    return temp.overwriteTargetFileWithTemporary();
}
