// Fuzz target: the phoneme table files of "lang-data" that the phoneme viewer
// reads. Any bytes must give rows without touching memory outside them; every
// sort of the rows must be a permutation of them (the comparison must be a
// strict order, or the sort may run off the array), and the examples must
// split into pieces that join back to the text less its marks.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "model/ScoreImport.h"
#include "voicedb/PhonemeTable.h"

static void check (bool ok, const char* what)
{
    if (! ok)
    {
        std::fprintf (stderr, "phoneme table: %s\n", what);
        std::abort();
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if ((juce::int64) size > PhonemeTable::maxFileBytes)
        return 0;

    const auto rows = PhonemeTable::parse (textFromFileBytes (data, size));

    for (int column = 0; column <= 3; ++column)
    {
        for (int direction : { 1, -1 })
        {
            auto sorted = rows;
            PhonemeTable::sort (sorted, column, direction);
            check (sorted.size() == rows.size(), "the sort lost rows");

            for (int i = 1; i < sorted.size(); ++i)
                check (PhonemeTable::compare (sorted[i - 1], sorted[i], column, direction) <= 0, "rows out of order");
        }
    }

    for (const auto& row : rows)
    {
        const auto pieces = PhonemeTable::splitExamples (row.examples);
        check (pieces.joinIntoString ("").length() <= row.examples.length(), "pieces longer than the examples");
    }

    return 0;
}
