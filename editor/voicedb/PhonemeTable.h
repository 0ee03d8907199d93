#pragma once

#include <juce_core/juce_core.h>

// One row of a phoneme table: a phoneme, its category and example words in
// which asterisks mark the part that sounds the phoneme ("f*a*ther").
struct PhonemeRow
{
    juce::String phoneme;
    juce::String category;
    juce::String examples;
};

// The phoneme table files of the folder "lang-data" in the application
// folder: "<language>-<phoneme set>.txt", one phoneme per line as
// "phoneme category examples...". Lines are split at every single blank
// (space, tab; two blanks in a row give an empty field) with double quotes
// keeping what they enclose together; a line of fewer than three fields is
// skipped, and the fields from the third on, joined by one space, are the
// examples. There is no comment syntax.
//
// The language and phoneme set come from third-party voice descriptors, so
// only identifiers name a table, the file must be a regular file lying in
// "lang-data" itself once links are resolved, and files larger than
// maxFileBytes are not read. Message thread or any other: nothing is shared.
class PhonemeTable
{
public:
    static constexpr juce::int64 maxFileBytes = 1024 * 1024;

    // The rows of a table file's text, in file order.
    static juce::Array<PhonemeRow> parse (const juce::String& text);

    // The table file of a language and phoneme set, or an empty File when
    // either is no identifier or no such regular file lies in "lang-data".
    static juce::File fileFor (const juce::String& language, const juce::String& phonemeSet);

    // The rows of the pair's table; none when fileFor finds no file or the
    // file cannot be read or is too large.
    static juce::Array<PhonemeRow> read (const juce::String& language, const juce::String& phonemeSet);

    // The pieces of an examples text split at "*" (double quotes keep what
    // they enclose): the pieces at odd positions sound the phoneme.
    static juce::StringArray splitExamples (const juce::String& examples);

    // The order of two rows for a column (1 phoneme, 2 category, 3 examples;
    // 0 as 1) and a direction (+1 ascending, -1 descending): the column's
    // values, then the phonemes, compared by code point; negative when a
    // comes first.
    static int compare (const PhonemeRow& a, const PhonemeRow& b, int columnId, int direction);

    // Sorts rows by compare (not stably).
    static void sort (juce::Array<PhonemeRow>& rows, int columnId, int direction);
};
