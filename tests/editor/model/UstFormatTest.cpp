#include "ScoreTestSupport.h"
#include "NoteBuilder.h"

#include "model/UstFormat.h"

#include <unistd.h>

namespace UstFormatTest_cpp
{

using namespace scoretest;

namespace
{
    juce::StringArray linesOf (const juce::File& f)
    {
        juce::StringArray lines;
        lines.addTokens (f.loadFileAsString(), "\n", "");
        return lines;
    }

    // Sections of a written file as "name|Lyric|NoteNum|Length|Tempo" strings.
    juce::StringArray sectionSummary (const juce::File& f)
    {
        juce::StringArray lines;
        lines.addLines (f.loadFileAsString());
        juce::StringArray out;

        for (const auto* s : parseUstSections (lines))
            if (s->name != "#VERSION" && s->name != "#SETTING")
                out.add (s->name + "|" + s->values["Lyric"] + "|" + s->values["NoteNum"] + "|" + s->values["Length"]
                         + "|" + s->values["Tempo"]);

        return out;
    }

    struct TempFile
    {
        juce::TemporaryFile temp { ".ust" };
        const juce::File& file() const { return temp.getFile(); }
    };
}

TEST (UstExport, SectionsRestsAndTempoChanges)
{
    Project p;
    p.getTrack (0)->addNote (makeNote (0, Q, 60, "a"));
    p.getTrack (0)->addNote (makeNote (2 * Q, Q, 62, "i"));

    TempFile out;
    ASSERT_TRUE (p.exportUst (out.file(), 0));

    // Bytes: CR LF line ends, UTF-8 without a mark.
    juce::MemoryBlock raw;
    out.file().loadFileAsData (raw);
    EXPECT_TRUE (raw.toString().startsWith ("[#VERSION]\r\nUST Version1.2\r\n[#SETTING]\r\nTempo=120\r\nTracks=1\r\nVoiceDir=\r\n[#0]\r\n"));
    EXPECT_EQ (sectionSummary (out.file()),
               juce::StringArray ({ "#0|a|60|480|", "#1|R|60|480|", "#2|i|62|480|", "#3|R|60|480|" }));

    p.addTempoMarker (new TempoMarker (2 * Q, 150.0));
    ASSERT_TRUE (p.exportUst (out.file(), 0));
    EXPECT_EQ (sectionSummary (out.file()),
               juce::StringArray ({ "#0|a|60|480|", "#1|R|60|480|", "#2|i|62|480|150", "#3|R|60|480|" }));
}

// The file byte for byte: UTF-8 without a mark, CR LF line ends, a rest
// before a later note, a tempo line where the tempo changes, a length cut
// to whole UST ticks.
TEST (UstExport, BytesOfASmallSong)
{
    Project p;
    p.addTempoMarker (new TempoMarker (2 * Q, 127.5));
    p.getTrack (0)->addNote (makeNote (0, Q, 60, juce::String (juce::CharPointer_UTF8 ("\xe3\x81\x82"))));
    p.getTrack (0)->addNote (makeNote (2 * Q, Q / 2, 62, "ka"));
    p.getTrack (0)->addNote (makeNote (3 * Q, 1000000, 65, "x"));

    TempFile out;
    ASSERT_TRUE (p.exportUst (out.file(), 0));
    juce::MemoryBlock raw;
    out.file().loadFileAsData (raw);

    const std::string expected = "[#VERSION]\r\nUST Version1.2\r\n[#SETTING]\r\nTempo=120\r\nTracks=1\r\nVoiceDir=\r\n"
                                 "[#0]\r\nLyric=\xe3\x81\x82\r\nNoteNum=60\r\nLength=480\r\n"
                                 "[#1]\r\nLyric=R\r\nNoteNum=60\r\nLength=480\r\n"
                                 "[#2]\r\nLyric=ka\r\nNoteNum=62\r\nLength=240\r\nTempo=127.5\r\n"
                                 "[#3]\r\nLyric=R\r\nNoteNum=60\r\nLength=240\r\n"
                                 "[#4]\r\nLyric=x\r\nNoteNum=65\r\nLength=0\r\n"
                                 "[#5]\r\nLyric=R\r\nNoteNum=60\r\nLength=480\r\n";
    EXPECT_EQ (std::string (static_cast<const char*> (raw.getData()), raw.getSize()), expected);
}

TEST (UstExport, EdgeCases)
{
    Project p;
    TempFile out;

    // A track without notes: the header and the closing rest numbered 0.
    ASSERT_TRUE (p.exportUst (out.file(), 0));
    EXPECT_EQ (sectionSummary (out.file()), juce::StringArray ({ "#0|R|60|480|" }));

    // Tempo text: six significant digits, no trailing zeros.
    EXPECT_EQ (formatUstTempo (120.0), "120");
    EXPECT_EQ (formatUstTempo (127.5), "127.5");
    EXPECT_EQ (formatUstTempo (133.33333), "133.333");

    // A note of 1,000,000 ticks is shorter than one UST tick.
    p.getTrack (0)->addNote (makeNote (0, 1000000, 60, "a"));
    ASSERT_TRUE (p.exportUst (out.file(), 0));
    EXPECT_EQ (sectionSummary (out.file())[0], "#0|a|60|0|");
}

TEST (UstExport, RefusesBadTargetsAndSanitisesLyrics)
{
    Project p;
    p.getTrack (0)->addNote (makeNote (0, Q, 60, "a\r\nLength=9999\rb\n"));
    TempFile out;

    // A lyric with line breaks stays on its line and adds no key.
    ASSERT_TRUE (p.exportUst (out.file(), 0));
    const auto lines = linesOf (out.file());
    EXPECT_TRUE (lines.contains ("Lyric=aLength=9999b\r"));
    EXPECT_FALSE (lines.contains ("Length=9999\r"));
    EXPECT_EQ (lines.size(), 6 + 2 * 4 + 1);

    // An index that names no track writes nothing.
    out.file().replaceWithText ("kept");

    for (int index : { -1, 1, 1000 })
    {
        EXPECT_FALSE (p.exportUst (out.file(), index)) << index;
        EXPECT_EQ (out.file().loadFileAsString(), "kept");
    }

    // A folder is not replaced by the file.
    juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());
    EXPECT_FALSE (p.exportUst (folder.getFile(), 0));
    EXPECT_TRUE (folder.getFile().isDirectory());
    folder.getFile().deleteRecursively();

    // A read-only target is left as it was (the super-user may write anyway).
    if (geteuid() == 0)
        return;

    out.file().setReadOnly (true);
    EXPECT_FALSE (p.exportUst (out.file(), 0));
    EXPECT_EQ (out.file().loadFileAsString(), "kept");
    out.file().setReadOnly (false);
}

TEST (UstImport, ReadsNotesRestsAndTempos)
{
    Project p;
    ASSERT_EQ (p.importUst (fixture ("simple.ust")), importSucceeded);

    ASSERT_EQ (p.getNumTracks(), 1);
    const auto notes = notesOf (*p.getTrack (0));
    ASSERT_EQ (notes.size(), 3u);   // the two rests ("r" and "R" without NoteNum) make no note
    const juce::int64 u = ustTickFactor;
    EXPECT_EQ (notes[0]->onset, 0);
    EXPECT_EQ (notes[0]->duration, Q);
    EXPECT_EQ (notes[0]->pitch, 60);
    EXPECT_EQ (notes[0]->lyric, "a");
    EXPECT_EQ (notes[1]->onset, 720 * u);
    EXPECT_EQ (notes[1]->pitch, 62);
    EXPECT_EQ (notes[1]->lyric, "i");
    EXPECT_EQ (notes[2]->onset, (720 + 480 + 480 + 480) * u);
    EXPECT_EQ (notes[2]->duration, 960 * u);
    EXPECT_EQ (notes[2]->lyric, "e");   // the section after #TRACKEND is not read

    ASSERT_EQ (p.getNumTempoMarkers(), 2);
    EXPECT_EQ (*p.getTempoMarker (0), TempoMarker (0, 120.0));
    EXPECT_EQ (*p.getTempoMarker (1), TempoMarker (720 * u, 150.0));
    ASSERT_EQ (p.getNumTimeSignatures(), 1);
    EXPECT_EQ (*p.getTimeSignature (0), TimeSignature (0, 4, 4));
}

TEST (UstImport, ReadsEveryTextEncoding)
{
    // Code page 932 without a mark, UTF-8 with a mark, UTF-16 with a mark.
    for (const char* name : { "cp932.ust", "utf8bom.ust", "utf16.ust" })
    {
        Project p;
        ASSERT_EQ (p.importUst (fixture (name)), importSucceeded) << name;
        const auto notes = notesOf (*p.getTrack (0));
        ASSERT_EQ (notes.size(), 3u) << name;
        EXPECT_EQ (notes[0]->lyric, juce::String (juce::CharPointer_UTF8 ("\xe3\x81\x82"))) << name;   // a
        EXPECT_EQ (notes[1]->lyric, juce::String (juce::CharPointer_UTF8 ("\xe3\x81\x84"))) << name;   // i
        EXPECT_EQ (notes[2]->lyric, juce::String (juce::CharPointer_UTF8 ("\xe3\x82\x91"))) << name;   // we
    }

    // The decoder on its own: a byte that code page 932 does not define is
    // replaced and reading goes on.
    const char bytes[] = "\x82\xa0\xa0\x82\xa2";   // a, the undefined byte 0xA0, i
    juce::MemoryBlock b (bytes, 5);
    const auto text = decodeTextFileWithBom (b);
    EXPECT_TRUE (text.startsWith (juce::CharPointer_UTF8 ("\xe3\x81\x82")));
    EXPECT_TRUE (text.endsWith (juce::CharPointer_UTF8 ("\xe3\x81\x84")));
}

TEST (UstImport, FailuresAndMissingTempo)
{
    const juce::String wrongLyricKey = "[#SETTING]\nTempo=100\n[#0000]\nLength=480\nLyrik=a\n";

    struct Case
    {
        const char* name;
        juce::String content;   // empty: the file does not exist
        int result;
    };

    const std::vector<Case> cases = {
        { "missing file", {}, importFailed },
        { "empty file", " ", importFailed },
        { "no section", "Tempo=120\nLength=480\n", importFailed },
        { "only a byte-order mark", juce::String (juce::CharPointer_UTF8 ("\xef\xbb\xbf")), importFailed },
        { "note without Lyric", wrongLyricKey, importFailed },
        // Sections, but no note or rest: no score.
        { "only the version section", "[#VERSION]\nUST Version1.2\n", importFailed },
        { "version, setting and end", "[#VERSION]\nUST Version1.2\n[#SETTING]\nTempo=120\n[#TRACKEND]\n", importFailed },
        { "a single rest", "[#SETTING]\nTempo=120\n[#0000]\nLength=480\nLyric=R\nNoteNum=60\n", importSucceeded },
    };

    for (const auto& c : cases)
    {
        TempFile f;

        if (c.content.isNotEmpty())
            f.file().replaceWithText (c.content == " " ? juce::String() : c.content);

        Project p;
        EXPECT_EQ (p.importUst (f.file()), c.result) << c.name;
    }

    // A failing file still leaves a usable tempo map behind.
    {
        Project p;
        EXPECT_EQ (p.importUst (fixture ("badsetting.ust")), importFailed);
        ASSERT_EQ (p.getNumTempoMarkers(), 1);
        EXPECT_EQ (*p.getTempoMarker (0), TempoMarker (0, 120.0));
    }

    // Readable without a tempo: 120 at 0.
    {
        TempFile f;
        f.file().replaceWithText ("[#0000]\nLength=480\nLyric=a\nNoteNum=60\n");
        Project p;
        ASSERT_EQ (p.importUst (f.file()), importSucceeded);
        EXPECT_EQ (p.getTempoMarkers(), juce::Array<TempoMarker> (TempoMarker (0, 120.0)));
    }

    // A file cut inside a section, values a score cannot hold and a damaged
    // layout refuse the file with the reason, naming the line.
    const juce::String head = "[#SETTING]\nTempo=120\n[#0000]\n";
    const juce::String note = "Length=480\nLyric=a\nNoteNum=60\n";
    const std::vector<std::pair<juce::String, const char*>> refused = {
        { head + "Length=480\nLyric=a\nNoteNum=6", "Line 6: the last line, \"NoteNum=6\", is cut short." },
        { head + "Length=480\nLyric=a\n", "Line 3: section [#0000] has the lyric \"a\" but no NoteNum" },
        { head + "Length=480\n", "Line 3: section [#0000] has no Lyric" },
        { head + "Lyric=a\nNoteNum=60\n", "Line 3: section [#0000] has no Length" },
        { head + "Length=480\nLyric=a\nNoteNum=128\n", "Line 3: section [#0000] has the key 128" },
        { head + "Length=480\nLyric=a\nNoteNum=-1\n", "has the key -1" },
        { head + "Length=0\nLyric=a\nNoteNum=60\n", "has no length" },
        { head + "Length=-480\nLyric=R\n", "Line 4: the Length of section [#0000] is -480." },
        { head + "Length=4x0\nLyric=a\nNoteNum=60\n", "Line 4: the Length of section [#0000] is \"4x0\", not a whole number" },
        { head + "Length=99999999999999999999999\nLyric=a\nNoteNum=60\n", "beyond what it can hold" },
        { head + "Length=2147483647\nLyric=R\n[#0001]\nLength=2147483647\nLyric=R\n", "Line 4: the Length of section [#0000] (2147483647) lies beyond any score" },
        { head + "Length=480\nLyric=a\nNoteNum=60\nTempo=1e999\n", "Line 7: the Tempo of section [#0000] is \"1e999\", beyond what it can hold" },
        { head + "Length=480\nLyric=a\nNoteNum=60\nTempo=5\n", "Line 7: the Tempo of section [#0000] has the tempo 5" },
        { "[#SETTING]\nTempo=0\n[#0000]\nLength=480\nLyric=a\nNoteNum=60\n", "Line 2: the Tempo of section [#SETTING] has the tempo 0" },
        { "[#SETTING]\nTempo=nan\n[#0000]\nLength=480\nLyric=a\nNoteNum=60\n", "not a number" },
        { "[#SETTING]\nTempo=1001\n[#0000]\nLength=480\nLyric=a\nNoteNum=60\n", "has the tempo 1001" },
        { "[#SETTING]\nTracks=1\n[#0000]\n" + note, "Line 1: section [#SETTING] has no Tempo." },
        { "[#SETTING]\nTempo=120\n[#TRACKEND]\n", "Line 3: the track ends before any note or rest section." },
        { "Tempo=120\nLength=480\n", "Lines 1 to 2 hold no section header" },
        { "[#VERSION]\nUST Version1.2\n", "Lines 1 to 2 hold no note or rest section" },
        // A header that lost a bracket or ran into a value, a section lost
        // with its header, a NUL character: two notes would merge, or notes
        // would be lost without a word.
        { head + note + "[#0001\n" + note, "Line 7: \"[#0001\" is a damaged section header." },
        { head + note + "#0001]\n" + note, "Line 7: \"#0001]\" is a damaged section header." },
        { head + "Length=480\nLyric=a\nNoteNum=60[#0001]\n" + note, "Line 7: section [#0000] gives the key \"Length\" a second time (first at line 4)" },
        { head + note + "[#0002]\n" + note, "Line 7: section [#0002] should be numbered 1: a section is missing or out of place." },
        { "[#SETTING]\nTempo=120\n[#0001]\n" + note, "Line 3: section [#0001] should be numbered 0" },
        { head + note + "[#0000]\n" + note, "Line 7: section [#0000] should be numbered 1" },
        { "[#SETTING]\nTempo=120\n[#PREV]\n" + note + "[#0007]\n" + note + "[#0009]\n" + note, "Line 11: section [#0009] should be numbered 8" },
        { "[#SETTING]\nTempo=120\nTempo=130\n[#0000]\n" + note, "Line 3: section [#SETTING] gives the key \"Tempo\" a second time" },
        { head + note + "\x01[#0001]\n" + note, "Line 7: the line holds a NUL character" },   // \x01: a NUL in the bytes
    };

    for (const auto& [content, reason] : refused)
    {
        Project p;
        juce::String why;
        auto bytes = juce::MemoryBlock (content.toRawUTF8(), content.getNumBytesAsUTF8());

        for (size_t i = 0; i < bytes.getSize(); ++i)
            if (bytes[i] == 1)
                bytes[i] = 0;

        EXPECT_EQ (importUstData (p, bytes, &why), importFailed) << content;
        EXPECT_TRUE (why.contains (reason)) << content << ": " << why;
        // The discarded project still has a tempo map to convert with.
        EXPECT_EQ (*p.getTempoMarker (0), TempoMarker (0, 120.0)) << content;
    }

    // Sections numbered without leading zeros (as the export writes them),
    // other sections between them, a damaged part after the end of the
    // track, and the excerpt a score editor hands its plug-ins (the notes
    // around the selection as [#PREV] and [#NEXT], the selection numbered
    // as in the whole score) are whole.
    for (const auto& content : { "[#SETTING]\nTempo=120\n[#0]\n" + note + "[#X]\nLength=1\nLyric=R\n[#1]\n" + note,
                                 head + note + "[#TRACKEND]\n[#0009\nLength=1\nLength=2\n",
                                 "[#SETTING]\nTempo=120\n[#PREV]\n" + note + "[#0007]\n" + note + "[#0008]\n" + note + "[#NEXT]\n" + note })
    {
        Project p;
        juce::String why;
        EXPECT_EQ (importUstData (p, juce::MemoryBlock (content.toRawUTF8(), content.getNumBytesAsUTF8()), &why), importSucceeded)
            << content << ": " << why;
    }

    // A NUL character in a file in UTF-16 is a zero code unit: the line is
    // counted in characters.
    {
        const auto whole = head + note + "[#0001]\n" + note;
        const auto text = whole.toUTF16();   // held by whole
        juce::MemoryBlock bytes ("\xff\xfe", 2);
        const auto* units = (const char*) text.getAddress();
        const int length = (int) text.length();
        bytes.append (units, (size_t) length * 2);
        juce::MemoryBlock damaged (bytes);
        static_cast<char*> (damaged.getData())[2 + 2 * (length - 4)] = 0;   // the "6" of the last NoteNum
        Project p;
        juce::String why;
        EXPECT_EQ (importUstData (p, bytes, &why), importSucceeded) << why;
        EXPECT_EQ (importUstData (p, damaged, &why), importFailed);
        EXPECT_TRUE (why.startsWith ("Line 10: ")) << why;
    }
}

TEST (UstImport, SectionParsing)
{
    juce::StringArray lines ({ "Tempo=1", "[#0000]", "Lyric=a=b", "Lyric=", "Note\"=\"Num=61", "plain", "", "[]", "[x]",
                               "NoteNum=70" });
    const auto sections = parseUstSections (lines);
    ASSERT_EQ (sections.size(), 2);   // "[]" is too short to open one
    EXPECT_EQ (sections[0]->name, "#0000");
    EXPECT_EQ (sections[0]->values["Lyric"], "");        // the line with two "=" changed nothing
    EXPECT_EQ (sections[0]->values["Note\"=\"Num"], "61");   // "=" between quotes does not split
    EXPECT_EQ (sections[0]->text, "[]");
    EXPECT_EQ (sections[1]->name, "x");
    EXPECT_EQ (sections[1]->values["NoteNum"], "70");
}

TEST (UstImport, RoundTripThroughExport)
{
    Project p;
    p.getTrack (0)->addNote (makeNote (Q / 2, Q, 65, "sa"));
    p.getTrack (0)->addNote (makeNote (2 * Q, 3 * Q / 2, 67, "ku"));
    p.addTempoMarker (new TempoMarker (2 * Q, 96.5));

    TempFile f;
    ASSERT_TRUE (p.exportUst (f.file(), 0));
    Project q;
    ASSERT_EQ (q.importUst (f.file()), importSucceeded);
    const auto notes = notesOf (*q.getTrack (0));
    ASSERT_EQ (notes.size(), 2u);
    EXPECT_EQ (notes[0]->onset, Q / 2);
    EXPECT_EQ (notes[1]->onset, 2 * Q);
    EXPECT_EQ (notes[1]->duration, 3 * Q / 2);
    EXPECT_EQ (notes[1]->lyric, "ku");
    EXPECT_EQ (q.getTempoMarkers(), p.getTempoMarkers());
}

} // namespace UstFormatTest_cpp
