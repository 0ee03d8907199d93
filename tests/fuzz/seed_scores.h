// Seeds of the score fuzz targets: the fixtures of tests/data/scores with
// the given extensions, copied into the corpus folder.
#pragma once

#include <cstdio>

#include <juce_core/juce_core.h>

inline int copyScoreFixtures (int argc, char** argv, const char* patterns)
{
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }

    const juce::File dir (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    dir.createDirectory();

    for (const auto& f : juce::File (LIRENTA_SCORE_FIXTURES).findChildFiles (juce::File::findFiles, false, patterns))
        f.copyFileTo (dir.getChildFile ("seed-" + f.getFileName()));

    return 0;
}
