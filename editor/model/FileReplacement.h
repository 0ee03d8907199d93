#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** Replaces target with what write puts into a stream, only once all of it
    is on the disk: the text goes to a temporary file beside the target,
    which takes the target's place when the writer succeeded, the stream
    reported no error and the size on disk matches what was written (a full
    disk can take a write only in part without an error on the stream).
    On failure the target stays as it was and the temporary file is gone. */
bool replaceFileWith (const juce::File& target, const std::function<bool (juce::OutputStream&)>& write);
