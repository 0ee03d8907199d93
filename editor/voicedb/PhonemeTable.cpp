/*
 * Reads the phoneme table for a language and phoneme set from the application's lang-data folder
 * and sorts its rows by a column. fileFor finds and checks the file, read caps its size and
 * decodes it, parse splits each line into phoneme, category and examples, and sort orders the rows
 * through compare.
 */
#include "PhonemeTable.h"

#include "VoiceDatabaseInfo.h"
#include "model/ScoreImport.h"
#include "ui/ApplicationFolder.h"

#include <algorithm>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

namespace
{
    // The path with every link and "." or ".." resolved; empty when it does
    // not exist.
    juce::String resolvedPath (const juce::File& file)
    {
        char* resolved = realpath (file.getFullPathName().toRawUTF8(), nullptr);

        if (resolved == nullptr)
            return {};

        const auto path = juce::String::fromUTF8 (resolved);
        free (resolved);
        return path;
    }
}

juce::Array<PhonemeRow> PhonemeTable::parse (const juce::String& text)
{
    juce::Array<PhonemeRow> rows;
    juce::StringArray lines;
    lines.addLines (text);

    for (const auto& line : lines)
    {
        juce::StringArray tokens;
        tokens.addTokens (line, " \n\r\t", "\"");

        // Lines with fewer than three tokens are skipped; a quoted token counts as one.
        if (tokens.size() < 3)
            continue;

        PhonemeRow row;
        row.phoneme = tokens[0];
        row.category = tokens[1];
        // The rest joins with single spaces: tokens a V cat hat give examples "cat hat".
        tokens.removeRange (0, 2);
        row.examples = tokens.joinIntoString (" ");
        rows.add (row);
    }

    return rows;
}

juce::File PhonemeTable::fileFor (const juce::String& language, const juce::String& phonemeSet)
{
    if (! isEngineIdentifier (language) || ! isEngineIdentifier (phonemeSet))
        return {};

    const auto folder = getApplicationFolder().getChildFile ("lang-data");
    const auto folderPath = resolvedPath (folder);
    // Both paths are resolved so that a link or ".." in the file name cannot lead outside the
    // folder; a missing file resolves to empty.
    const auto filePath = resolvedPath (folder.getChildFile (language + "-" + phonemeSet + ".txt"));

    if (folderPath.isEmpty() || filePath.isEmpty())
        return {};

    const juce::File file (filePath);
    struct stat info;

    // The file must lie directly in that folder and be a regular file.
    if (file.getParentDirectory() != juce::File (folderPath) || stat (filePath.toRawUTF8(), &info) != 0
        || ! S_ISREG (info.st_mode))
        return {};

    return file;
}

juce::Array<PhonemeRow> PhonemeTable::read (const juce::String& language, const juce::String& phonemeSet)
{
    const auto file = fileFor (language, phonemeSet);

    if (file == juce::File())
        return {};

    juce::FileInputStream in (file);

    if (! in.openedOk())
        return {};

    // Read at most one byte beyond the limit, whatever size the file claims.
    juce::MemoryBlock bytes;

    // Getting more than maxFileBytes back means the file is too large, and the table comes out
    // empty.
    if (in.readIntoMemoryBlock (bytes, maxFileBytes + 1) > (size_t) maxFileBytes)
        return {};

    return parse (textFromFileBytes (bytes.getData(), bytes.getSize()));
}

juce::StringArray PhonemeTable::splitExamples (const juce::String& examples)
{
    juce::StringArray pieces;
    pieces.addTokens (examples, "*", "\"");
    return pieces;
}

int PhonemeTable::compare (const PhonemeRow& a, const PhonemeRow& b, int columnId, int direction)
{
    // order maps a comparison's sign to -direction, 0 or direction, so a direction of -1 reverses
    // the order.
    auto order = [direction] (int c) { return c < 0 ? -direction : (c > 0 ? direction : 0); };

    // Columns 2 and 3 sort by category or examples, with ties falling back to the phoneme; any
    // other column sorts by phoneme alone.
    if (columnId == 2 || columnId == 3)
    {
        const auto c = columnId == 2 ? a.category.compare (b.category) : a.examples.compare (b.examples);

        if (c != 0)
            return order (c);
    }

    return order (a.phoneme.compare (b.phoneme));
}

void PhonemeTable::sort (juce::Array<PhonemeRow>& rows, int columnId, int direction)
{
    if (rows.size() < 2)
        return;

    std::sort (rows.begin(), rows.end(), [columnId, direction] (const PhonemeRow& a, const PhonemeRow& b)
    {
        return compare (a, b, columnId, direction) < 0;
    });
}
