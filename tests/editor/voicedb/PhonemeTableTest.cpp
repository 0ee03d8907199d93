// Phoneme tables: the file format and the sort of the viewer's table on a
// small fixture, table names that would leave "lang-data" (a canary file
// outside it is never opened), the shipped tables against the phone sets the
// engine loads, and the viewer in a window.
#include "VoiceDbTestSupport.h"

#include "session/session.h"
#include "voicedb/EngineInstance.h"
#include "voicedb/PhonemeTableViewer.h"

#include <sys/inotify.h>
#include <unistd.h>
#include "support/testpaths.h"

namespace PhonemeTableTest_cpp
{

using namespace voicedbtest;
using lirenta::test::runMessageLoop;

namespace
{
    juce::StringArray rowTexts (const juce::Array<PhonemeRow>& rows)
    {
        juce::StringArray texts;

        for (const auto& r : rows)
            texts.add (r.phoneme + "|" + r.category + "|" + r.examples);

        return texts;
    }

    // The phoneme set block the engine loads: "symbol category" per line.
    juce::StringArray phoneSet (const juce::String& language, const juce::String& phonemeSet)
    {
        juce::StringArray lines, symbols;
        lines.addLines (juce::File (LIRENTA_SOURCE_DIR).getChildFile ("embedded/resources")
                            .getChildFile (language + "_" + phonemeSet + "_phones.txt").loadFileAsString());

        for (const auto& line : lines)
        {
            const auto fields = juce::StringArray::fromTokens (line, " ", "");

            if (fields.size() == 2)
                symbols.add (fields[0] + "|" + fields[1]);
        }

        return symbols;
    }
}

TEST (PhonemeTableFormat, LinesBecomeRowsAsTheTokenizerSplitsThem)
{
    const struct
    {
        const char* line;
        const char* row;   // "" when the line gives none
    } cases[] = {
        { "a vowel father", "a|vowel|father" },
        { "a vowel  father", "a|vowel| father" },            // two blanks: the examples begin with one
        { "a vowel", "" },                                     // two tokens
        { "a vowel ", "a|vowel|" },                           // a third, empty token
        { "", "" },
        { "k\tstop\t*k*ey *c*at", "k|stop|*k*ey *c*at" },      // tabs break too; examples joined by one space
        { "\"a b\" vowel x", "\"a b\"|vowel|x" },              // quotes keep their blank and themselves
        { "# vowel x", "#|vowel|x" },                          // no comment syntax
    };

    for (const auto& c : cases)
    {
        const auto rows = rowTexts (PhonemeTable::parse (c.line));
        EXPECT_EQ (rows, juce::String (c.row).isEmpty() ? juce::StringArray() : juce::StringArray (c.row)) << c.line;
    }

    // Line ends of all three kinds.
    EXPECT_EQ (PhonemeTable::parse ("a v x\r\nb v y\rc v z\nd v w").size(), 4);
}

TEST (PhonemeTableFormat, AsterisksMarkTheSoundingPieces)
{
    const struct
    {
        const char* examples;
        const char* underlined;   // the pieces at odd positions, joined by "|"
        const char* text;         // all pieces joined
    } cases[] = {
        { "f*a*ther", "a", "father" },
        { "b*at", "at", "bat" },                      // one asterisk: all after it
        { "*th*in wi*th*", "th|th", "thin with" },
        { "plain", "", "plain" },
        { "\"*\"x*y*", "y", "\"*\"xy" },              // a quoted asterisk is text
    };

    for (const auto& c : cases)
    {
        const auto pieces = PhonemeTable::splitExamples (c.examples);
        juce::StringArray underlined;

        for (int i = 1; i < pieces.size(); i += 2)
            underlined.add (pieces[i]);

        EXPECT_EQ (underlined.joinIntoString ("|"), c.underlined) << c.examples;
        EXPECT_EQ (pieces.joinIntoString (""), c.text) << c.examples;
    }
}

TEST (PhonemeTableFormat, SortsByTheColumnThenThePhonemeEitherWay)
{
    // Rows that differ, so that the unstable sort has one answer.
    const auto rows = PhonemeTable::parse ("t stop *t*ea\n"
                                           "a vowel f*a*ther\n"
                                           "k stop *k*ey\n"
                                           "i vowel b*ea*t\n"
                                           "B stop *b*uy\n");
    const struct
    {
        int column, direction;
        const char* order;
    } cases[] = {
        { 0, 1, "B a i k t" },        // loading: by phoneme, code points (upper case first)
        { 1, 1, "B a i k t" },
        { 1, -1, "t k i a B" },
        { 2, 1, "B k t a i" },        // stop before vowel, then phoneme
        { 2, -1, "i a t k B" },       // both reversed
        { 3, 1, "B k t i a" },        // "*b*uy" "*k*ey" "*t*ea" "b*ea*t" "f*a*ther": "*" before letters
    };

    for (const auto& c : cases)
    {
        auto sorted = rows;
        PhonemeTable::sort (sorted, c.column, c.direction);
        juce::StringArray phonemes;

        for (const auto& r : sorted)
            phonemes.add (r.phoneme);

        EXPECT_EQ (phonemes.joinIntoString (" "), c.order) << c.column << " " << c.direction;
    }
}

class PhonemeTablePathTest : public AppFolderTest
{
};

TEST_F (PhonemeTablePathTest, NamesOutsideTheLanguageDataGiveAnEmptyTableAndTheCanaryIsNeverOpened)
{
    const auto langData = appFolder.getChildFile ("lang-data");
    writeFile (langData.getChildFile ("english-arpabet.txt"), "aa vowel f*a*ther\n");
    const auto canary = writeFile (appFolder.getChildFile ("x.txt"), "zz vowel canary\n");
    writeFile (appFolder.getChildFile ("a/b-c.txt"), "zz vowel canary\n");
    ASSERT_TRUE (canary.createSymbolicLink (langData.getChildFile ("english-link.txt"), false));

    const int watch = inotify_init1 (IN_NONBLOCK);
    ASSERT_GE (watch, 0);
    ASSERT_GE (inotify_add_watch (watch, canary.getFullPathName().toRawUTF8(), IN_OPEN), 0);

    const struct
    {
        const char* language;
        const char* phonemeSet;
    } refused[] = {
        { "..", "x" },
        { "../x", "" },
        { "..", "/../x" },
        { "a/b", "c" },
        { "english", "../../x" },
        { "/tmp/x", "y" },
        { "", "" },
        { "english", "" },
        { "english", "link" },     // a link inside leading out
        { "english", "missing" },
    };

    PhonemeTableViewer viewer;

    for (const auto& c : refused)
    {
        EXPECT_EQ (PhonemeTable::fileFor (c.language, c.phonemeSet), juce::File()) << c.language << " " << c.phonemeSet;
        viewer.loadTable ("english", "arpabet");
        ASSERT_EQ (viewer.getTable().getNumRows(), 1);
        viewer.loadTable (c.language, c.phonemeSet);
        EXPECT_EQ (viewer.getTable().getNumRows(), 0) << c.language << " " << c.phonemeSet;
    }

    char events[4096];
    EXPECT_LT (read (watch, events, sizeof (events)), 0) << "the canary was opened";

    // The watch works: opening the canary is seen.
    EXPECT_TRUE (canary.loadFileAsString().isNotEmpty());
    EXPECT_GT (read (watch, events, sizeof (events)), 0);
    close (watch);
}

TEST_F (PhonemeTablePathTest, AFolderFifoOrOversizedFileGivesAnEmptyTable)
{
    const auto langData = appFolder.getChildFile ("lang-data");
    langData.getChildFile ("english-folder.txt").createDirectory();
    ASSERT_EQ (mkfifo (langData.getChildFile ("english-fifo.txt").getFullPathName().toRawUTF8(), 0600), 0);
    juce::MemoryBlock big;
    const juce::String line ("aa vowel f*a*ther f*a*ther f*a*ther f*a*ther\n");

    while ((juce::int64) big.getSize() <= PhonemeTable::maxFileBytes)
        big.append (line.toRawUTF8(), line.getNumBytesAsUTF8());

    ASSERT_TRUE (langData.getChildFile ("english-big.txt").replaceWithData (big.getData(), big.getSize()));
    const char bytes[] = "aa vowel \xff\xfe\n";
    ASSERT_TRUE (langData.getChildFile ("english-bytes.txt").replaceWithData (bytes, sizeof (bytes) - 1));

    for (const char* set : { "folder", "fifo", "big" })
        EXPECT_TRUE (PhonemeTable::read ("english", set).isEmpty()) << set;

    // Bytes that are not UTF-8 are read, not trusted to be.
    EXPECT_EQ (PhonemeTable::read ("english", "bytes").size(), 1);
}

//==============================================================================
class ShippedPhonemeTableTest : public AppFolderTest
{
};

TEST_F (ShippedPhonemeTableTest, EachListsThePhoneSetTheEngineLoadsAndEveryPhonemeComesBackAsItself)
{
    linkBuildFolders();

    for (const auto& voice : demoVoices)
    {
        SCOPED_TRACE (voice.language);
        const auto rows = PhonemeTable::read (voice.language, voice.phoneset);
        juce::StringArray listed;

        for (const auto& r : rows)
        {
            listed.add (r.phoneme + "|" + r.category);
            EXPECT_TRUE (r.examples.isNotEmpty()) << r.phoneme;
        }

        auto expected = phoneSet (voice.language, voice.phoneset);
        ASSERT_FALSE (expected.isEmpty());
        listed.sort (false);
        expected.sort (false);
        EXPECT_EQ (listed, expected);

        EngineInstance engine;
        engine.setLanguage (voice.language, voice.phoneset);
        ASSERT_TRUE (engine.loadStep (0));

        for (const auto& r : rows)
        {
            StringList* syllables = eng_word_syllables (engine.getSession(), ("." + r.phoneme).toRawUTF8());
            ASSERT_NE (syllables, nullptr) << r.phoneme;
            juce::StringArray got;

            for (int s = 0; s < syllables->count; ++s)
            {
                const auto* syllable = reinterpret_cast<StringList*> (syllables->items[s]);

                for (int p = 0; p < syllable->count; ++p)
                    got.add (juce::String::fromUTF8 (syllable->items[p]));
            }

            strlist_list_free (syllables);
            EXPECT_EQ (got, juce::StringArray (r.phoneme)) << "the engine dropped or changed " << r.phoneme;
        }
    }
}

//==============================================================================
// With the new store's fonts (neither is on a Linux machine) the interface
// font is an installed family with kana and hanzi, so the example words of
// the Japanese and Mandarin tables show their kanji and hanzi.
using PhonemeViewerWindowTest = LookedAppFolderTest;

TEST_F (PhonemeViewerWindowTest, ShowsTheEnglishTableSortedAndResortsByCategory)
{
    linkBuildFolders();
    PhonemeTableViewer viewer;
    viewer.loadTable ("english", "arpabet");
    auto& table = viewer.getTable();
    ASSERT_EQ (table.getNumRows(), 46);
    EXPECT_EQ (table.getSortedRows()[0].phoneme, "aa");

    ToolWindow window ("Phoneme Viewer", viewer, 400, 400);
    saveWindowPicture (window, "phoneme-viewer-english");

    table.getHeader().setSortColumnId (2, true);
    runMessageLoop (100);
    EXPECT_EQ (table.getSortedRows()[0].category, "affricate");
    EXPECT_EQ (table.getSortedRows()[0].phoneme, "ch");
    table.getHeader().setSortColumnId (2, false);
    runMessageLoop (100);
    EXPECT_EQ (table.getSortedRows()[0].category, "vowel");      // both reversed
    EXPECT_EQ (table.getSortedRows()[0].phoneme, "uw");
    saveWindowPicture (window, "phoneme-viewer-english-by-category");

    // Another language replaces the table; a pair without a table empties it.
    viewer.loadTable ("japanese", "romaji");
    EXPECT_EQ (table.getNumRows(), 41);
    saveWindowPicture (window, "phoneme-viewer-japanese");
    viewer.loadTable ("mandarin", "xsampa");
    EXPECT_EQ (table.getNumRows(), 57);
    saveWindowPicture (window, "phoneme-viewer-mandarin");
    viewer.loadTable ("mandarin", "pinyin_c");
    EXPECT_EQ (table.getNumRows(), 0);
}

} // namespace PhonemeTableTest_cpp
