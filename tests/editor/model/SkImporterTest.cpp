/*
 * Tests the SK score reader on fixture files and on byte strings built here. A file is the
 * SHARPKEY magic, a 32-bit version and one body chunk, which holds a tempo chunk, a meter chunk, a
 * track count and the tracks. Building the bytes lets a test place one bad value or length exactly
 * and check the refusal message. For damaged structure, that message begins with the byte offset
 * of the damage. The last test cuts the fixtures at every length and expects each cut to fail.
 */
#include "ScoreTestSupport.h"

#include "model/SkImporter.h"

namespace SkImporterTest_cpp
{

using namespace scoretest;

namespace
{
    // Little builders of SK bytes.
    std::string i32 (juce::int32 v)
    {
        // Writes v as four little-endian bytes, lowest first: 12000 (0x2EE0) gives E0 2E 00 00.
        std::string s (4, '\0');

        for (int i = 0; i < 4; ++i)
            s[(size_t) i] = (char) ((juce::uint32) v >> (8 * i));

        return s;
    }

    // A chunk is a 32-bit length followed by that many bytes; e.g. chunk("t") is 5 bytes long.
    std::string chunk (const std::string& content) { return i32 ((juce::int32) content.size()) + content; }

    std::string file (const std::string& body, int version = 5) { return "SHARPKEY" + i32 (version) + chunk (body); }

    // A count of 1 and one entry whose stored value reads as tempo 120, the tempo being a
    // hundredth of it (200000 reads as 2000 below).
    const std::string tempo120 = chunk (i32 (1) + i32 (0) + i32 (12000));
    // A count of 1 and one 4/4 entry at 0; tempo120 is 16 bytes long and this one 20.
    const std::string meter44 = chunk (i32 (1) + i32 (0) + i32 (4) + i32 (4));

    std::string track (const std::string& name, const std::string& block)
    {
        // A 32-bit field, the name chunk, two zero bytes, a volume of 100 (0 dB), another 32-bit
        // field and the notes block chunk; 10 bytes lie between the name and the block.
        return i32 (0) + chunk (name) + std::string ("\0\0", 2) + i32 (100) + i32 (0) + chunk (block);
    }

    int importBytes (Project& p, const std::string& bytes)
    {
        return importSkData (p, bytes.data(), bytes.size());
    }
}

TEST (SkImport, VersionFiveWithExtensionTags)
{
    Project p;
    ASSERT_EQ (importSkFile (p, fixture ("v5.sk")), importSucceeded);

    EXPECT_EQ (p.getTempoMarkers(), juce::Array<TempoMarker> (TempoMarker (0, 90.0), TempoMarker (2 * Q, 120.0)));
    EXPECT_EQ (p.getTimeSignatures(), juce::Array<TimeSignature> (TimeSignature (0, 3, 4), TimeSignature (2, 4, 4)));

    ASSERT_EQ (p.getNumTracks(), 2);
    const auto& soprano = *p.getTrack (0);
    EXPECT_EQ (soprano.getName(), "Soprano");
    EXPECT_TRUE (soprano.getMixer().muted);
    EXPECT_FALSE (soprano.getMixer().solo);
    EXPECT_NEAR (soprano.getMixer().gainDecibel, -6.0206, 1e-4);
    EXPECT_EQ (soprano.getMixer().pan, 0.5);   // -100..100 scaled into -1..1

    const auto notes = notesOf (soprano);
    ASSERT_EQ (notes.size(), 2u);   // the second part ends after its two skipped chunks
    EXPECT_EQ (notes[0]->onset, (1920 + 240) * skTickFactor);
    EXPECT_EQ (notes[0]->duration, Q);
    EXPECT_EQ (notes[0]->pitch, 60);
    EXPECT_EQ (notes[0]->lyric, "a");
    // Vibrato 25 % on a quarter at 120 BPM starts after 0.375 s.
    EXPECT_FLOAT_EQ (notes[0]->properties.tF0VbrStart, 0.375f);
    EXPECT_TRUE (isUnset (notes[0]->properties.dF0Vbr));
    // A lyric with "<" trades places with the second text.
    EXPECT_EQ (notes[1]->lyric, "ka");
    EXPECT_EQ (notes[1]->comment, "a<1>");
    EXPECT_EQ (notes[1]->properties.dF0Vbr, 0.0f);
    EXPECT_EQ (notes[1]->pitch, 62);

    const auto& breath = *p.getTrack (1);
    EXPECT_EQ (breath.getMixer(), (TrackMixer { -18.0, -1.0, false, true, true, true }));
    const auto b = notesOf (breath);
    ASSERT_EQ (b.size(), 2u);
    EXPECT_EQ (b[0]->lyric, ".sil");
    EXPECT_EQ (b[0]->comment, "br2");
    EXPECT_EQ (b[1]->lyric, "bra");
}

TEST (SkImport, VersionTwoWithoutTags)
{
    Project p;
    ASSERT_EQ (importSkFile (p, fixture ("v2.sk")), importSucceeded);
    ASSERT_EQ (p.getNumTracks(), 1);
    EXPECT_EQ (p.getTrack (0)->getMixer().gainDecibel, 0.0);
    const auto notes = notesOf (*p.getTrack (0));
    ASSERT_EQ (notes.size(), 1u);
    EXPECT_EQ (notes[0]->onset, 0);
    EXPECT_EQ (notes[0]->duration, 2 * Q);
    EXPECT_EQ (notes[0]->lyric, "la");
}

TEST (SkImport, ValueRules)
{
    // Volume to decibels.
    for (const auto& [volume, dB] : std::vector<std::pair<int, double>> { { 100, 0.0 }, { 50, -6.0206 }, { 0, -18.0 },
                                                                         { -5, -18.0 }, { 1000, 20.0 } })
    {
        // The volume sits where track() puts 100, and the notes block holds only a part count of
        // 0. 100 gives 0 dB and 50 gives -6.0206, as 20 * log10 (volume / 100) does; 1000 gives
        // 20, and 0 or below is held at -18.
        const auto t = i32 (0) + chunk ("v") + std::string ("\0\0", 2) + i32 (volume) + i32 (0) + chunk (i32 (0));
        Project p;
        ASSERT_EQ (importBytes (p, file (tempo120 + meter44 + i32 (1) + t)), importSucceeded);
        EXPECT_NEAR (p.getTrack (0)->getMixer().gainDecibel, dB, 1e-4) << volume;
    }

    // Breath lyrics: "br" and the decimal text of an integer.
    for (const auto& [lyric, breath] : std::vector<std::pair<const char*, bool>> {
             { "br1", true }, { "br12", true }, { "br0", true }, { "br-3", true },
             { "br", false }, { "br01", false }, { "br1a", false }, { "bra", false } })
    {
        // One note at start 0 with length 480 and row 55, followed by its lyric, a second text,
        // one byte, two more texts and 46 zero bytes.
        const auto note = i32 (0) + i32 (480) + i32 (55) + i32 (0) + chunk (lyric) + chunk ("") + std::string (1, '\0')
                          + chunk ("x") + chunk ("y") + std::string (34 + 12, '\0');
        const auto part = i32 (0) + i32 (0) + chunk ("") + chunk ("") + chunk (i32 (1) + note);
        Project p;
        ASSERT_EQ (importBytes (p, file (tempo120 + meter44 + i32 (1) + track ("t", i32 (1) + part))), importSucceeded) << lyric;
        // A breath lyric reads as ".sil". "br01" does not count as a breath because its digits are
        // not an integer's plain decimal text, and "br" has no digits at all.
        EXPECT_EQ (notesOf (*p.getTrack (0))[0]->lyric, breath ? ".sil" : lyric) << lyric;
    }

    // A track count of 0 reads no track.
    {
        Project p;
        ASSERT_EQ (importBytes (p, file (tempo120 + meter44 + i32 (0))), importSucceeded);
        // The body holds no track, yet the import still leaves the project with one.
        EXPECT_EQ (p.getNumTracks(), 1);
    }

    // Lists of the wrong size, negative measures and counts, and values a
    // score cannot hold refuse the file, with the reason.
    const auto oneNote = [] (int start, int length, int row)
    {
        // A row maps to the key 115 minus the row: row 115 - 128 gives key 128, and row 0 gives
        // 115 (see Failures).
        const auto note = i32 (start) + i32 (length) + i32 (row) + i32 (0) + chunk ("a") + chunk ("") + std::string (1, '\0')
                          + chunk ("x") + chunk ("y") + std::string (34 + 12, '\0');
        return track ("t", i32 (1) + i32 (0) + i32 (0) + chunk ("") + chunk ("") + chunk (i32 (1) + note));
    };

    const std::vector<std::pair<std::string, const char*>> refused = {
        { chunk (i32 (2) + i32 (0) + i32 (9000)) + meter44 + i32 (0), "tempo list is damaged" },
        { tempo120 + chunk (i32 (2) + i32 (0) + i32 (3) + i32 (4)) + i32 (0), "meter list is damaged" },
        { tempo120 + chunk (i32 (1) + i32 (-4) + i32 (3) + i32 (4)) + i32 (0), "before the start" },
        { tempo120 + chunk (i32 (1) + i32 (0) + i32 (0) + i32 (4)) + i32 (0), "has the meter 0/4" },
        { chunk (i32 (1) + i32 (0) + i32 (0)) + meter44 + i32 (0), "has the tempo 0" },
        { chunk (i32 (1) + i32 (0) + i32 (200000)) + meter44 + i32 (0), "has the tempo 2000" },
        { tempo120 + meter44 + i32 (-1), "the track count is -1" },
        { tempo120 + meter44 + i32 (1) + oneNote (0, 480, 115 - 128), "has the key 128" },
        { tempo120 + meter44 + i32 (1) + oneNote (0, 0, 55), "has no length" },
        { tempo120 + meter44 + i32 (1) + oneNote (-480, 480, 55), "starts before the start" },
        { tempo120 + meter44 + i32 (1) + oneNote (0x7FFFFFFF, 480, 55), "beyond any score" },
    };

    // In the first two bodies the count is 2 but there is room for only one entry; each of the
    // others carries one value beyond the checked limits.
    for (const auto& [body, reason] : refused)
    {
        Project p;
        juce::String why;
        const auto bytes = file (body);
        EXPECT_EQ (importSkData (p, bytes.data(), bytes.size(), &why), importFailed) << reason;
        EXPECT_TRUE (why.contains (reason)) << reason << ": " << why;
    }
}

TEST (SkImport, Failures)
{
    const std::string goodTrack = track ("t", i32 (0));

    // Each refusal names the byte of the file where the damage stands.
    struct Case
    {
        const char* name;
        std::string bytes;
        const char* reason;
    };

    // The offsets follow from the layout. 8 magic bytes and a 4-byte version put the body length
    // at 12 and the tempo chunk at 16. At 16 bytes long, tempo120 puts the meter chunk at 32, and
    // meter44 at 20 bytes puts the track count at 52. Track 1's name chunk then sits at 60, after
    // its first 4 bytes, and goodTrack is 27 bytes long, so track 2's name chunk is at 87.
    const std::vector<Case> cases = {
        { "magic", "SHARPKEZ" + i32 (5) + chunk (tempo120 + meter44 + i32 (0)), "Byte 0: the file does not begin with \"SHARPKEY\": it is no SK file." },
        { "short", "SHARP", "Byte 0: the file does not begin with \"SHARPKEY\": it is no SK file." },
        { "empty", "", "The file is empty." },
        { "empty body", file (""), "Byte 12: the body chunk is empty or runs past its end." },
        { "body longer than the file", "SHARPKEY" + i32 (5) + i32 (1000) + tempo120, "Byte 12: the body chunk is empty or runs past its end." },
        { "empty tempo", file (chunk ("") + meter44 + i32 (0)), "Byte 16: the tempo chunk is empty or runs past its end." },
        { "empty meter", file (tempo120 + chunk ("") + i32 (0)), "Byte 32: the meter chunk is empty or runs past its end." },
        { "empty track name", file (tempo120 + meter44 + i32 (1) + track ("", i32 (0))), "Byte 60: Track 1: the name chunk is empty or runs past its end." },
        { "empty notes block", file (tempo120 + meter44 + i32 (1) + i32 (0) + chunk ("t") + std::string (10, '\0') + i32 (0)),
          "Byte 75: Track 1: the notes block is empty or runs past its end." },
        { "more tracks than the file holds", file (tempo120 + meter44 + i32 (2) + goodTrack), "Byte 87: Track 2: the name chunk is empty or runs past its end." },
        { "chunk length near 2^31", file (tempo120 + i32 (0x7FFFFFF0) + meter44), "Byte 32: the meter chunk is empty or runs past its end." },
        { "negative chunk length", file (tempo120 + i32 (-8) + meter44), "Byte 32: the meter chunk is empty or runs past its end." },
        { "part count beyond the block", file (tempo120 + meter44 + i32 (1) + track ("t", i32 (0x7FFFFFFF))),
          "Byte 91: Part 1 of track 1: its first chunk runs past its end." },
        // Bytes beyond the chunk read as 0: a note of row 0, key 115.
        { "note count beyond the chunk", file (tempo120 + meter44 + i32 (1)
                                               + track ("t", i32 (1) + i32 (0) + i32 (0) + chunk ("") + chunk ("")
                                                                 + chunk (i32 (0x7FFFFFFF)))),
          "Byte 107: Note 1 of part 1 of track 1 has the key 115; keys run from 12 to 112." },
    };

    // In the last two cases, the block length sits at 75 and the part count at 79, so part 1
    // starts at 83. Its first chunk comes at 91, after two 32-bit fields. Two empty chunks, the
    // notes chunk length and the note count then put note 1 at 107.
    for (const auto& c : cases)
    {
        Project p;
        juce::String why;
        EXPECT_EQ (importSkData (p, c.bytes.data(), c.bytes.size(), &why), importFailed) << c.name;
        EXPECT_EQ (why, c.reason) << c.name;
    }
}

TEST (SkImport, TruncatedAtEveryOffset)
{
    for (const char* name : { "v5.sk", "v2.sk" })
    {
        const auto bytes = fixtureBytes (name);

        // Every proper prefix, from 0 bytes up to one byte short of the whole, must fail: none may
        // read as a complete file.
        for (size_t n = 0; n < bytes.getSize(); ++n)
        {
            // A copy of exactly n bytes, so that the sanitizer sees every read past it.
            std::vector<char> cut ((const char*) bytes.getData(), (const char*) bytes.getData() + n);
            Project p;
            EXPECT_EQ (importSkData (p, cut.data(), cut.size()), importFailed) << name << " " << n;
        }
    }
}

} // namespace SkImporterTest_cpp
