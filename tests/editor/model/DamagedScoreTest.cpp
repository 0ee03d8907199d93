// Damaged copies of one score per format: cut at every byte (every line end
// and the middle of every line), digits changed, numbers made huge, bytes of
// the binary formats flipped. Each copy is either refused with a message or
// read whole: the notes of a cut file are the notes of the original up to
// the cut, a changed number changes no count of notes, and whatever is
// accepted is a score the model can hold.
#include "ScoreTestSupport.h"

#include "model/CcsImporter.h"
#include "model/MidiFormat.h"
#include "model/SkImporter.h"
#include "model/UstFormat.h"
#include "model/VprImporter.h"
#include "model/VsqxImporter.h"

#include <functional>

namespace DamagedScoreTest_cpp
{

using namespace scoretest;

namespace
{
    struct NoteValues
    {
        juce::int64 onset, duration;
        int pitch;
        juce::String lyric;

        bool operator== (const NoteValues& o) const
        {
            return onset == o.onset && duration == o.duration && pitch == o.pitch && lyric == o.lyric;
        }
    };

    // The notes of every track, track after track.
    std::vector<NoteValues> notesOfProject (const Project& p)
    {
        std::vector<NoteValues> v;

        for (int i = 0; i < p.getNumTracks(); ++i)
            for (const auto* n : notesOf (*p.getTrack (i)))
                v.push_back ({ n->onset, n->duration, n->pitch, n->lyric });

        return v;
    }

    // What an accepted score must be: every note, tempo and meter one the
    // model can hold.
    juce::String outsideTheModel (const Project& p)
    {
        for (const auto& n : notesOfProject (p))
            if (n.pitch < 0 || n.pitch > 127 || n.onset < 0 || n.duration <= 0 || n.onset + n.duration > maxImportTicks)
                return "note " + juce::String (n.onset) + "/" + juce::String (n.duration) + "/" + juce::String (n.pitch);

        for (const auto& m : p.getTempoMarkers())
            if (m.position < 0 || ! (m.beatPerMinute >= TempoMarker::minEditorTempo && m.beatPerMinute <= TempoMarker::maxEditorTempo))
                return "tempo " + juce::String (m.beatPerMinute);

        for (const auto& s : p.getTimeSignatures())
            if (! s.isValid())
                return "meter";

        return {};
    }

    // Reads bytes of one format: the import status, and the message shown.
    using Reader = std::function<int (Project&, const juce::MemoryBlock&, juce::String&)>;

    juce::MemoryBlock zipped (const juce::MemoryBlock& json)
    {
        juce::ZipFile::Builder builder;
        builder.addEntry (new juce::MemoryInputStream (json.getData(), json.getSize(), false), 9, "Project/sequence.json", juce::Time (2024, 0, 1, 0, 0));
        juce::MemoryOutputStream out;
        builder.writeToStream (out, nullptr);
        return out.getMemoryBlock();
    }

    // The message of an importer that hands its reason back: the format's
    // failure message and the reason, as the editor shows them.
    Reader withReason (const char* format, std::function<int (Project&, const juce::MemoryBlock&, juce::String*)> read)
    {
        return [format, read] (Project& p, const juce::MemoryBlock& b, juce::String& message)
        {
            juce::String reason;
            const int r = read (p, b, &reason);
            message = r == importFailed ? juce::String ("Failed to parse the ") + format + " file. " + reason : juce::String();
            return r;
        };
    }

    struct Format
    {
        const char* name;
        juce::MemoryBlock bytes;
        bool text;
        Reader read;
    };

    std::vector<Format> formats()
    {
        ScriptedChooser* const chooser = new ScriptedChooser();   // shared by the readers below
        static std::unique_ptr<ScriptedChooser> keep (chooser);

        // The MIDI copy is the UST song written by the MIDI exporter.
        juce::MemoryBlock midi;
        {
            Project song;
            EXPECT_EQ (song.importUst (fixture ("song.ust")), importSucceeded);
            const auto file = juce::File::createTempFile (".mid");
            EXPECT_TRUE (exportMidiFile (song, file, *chooser));
            EXPECT_TRUE (file.loadFileAsData (midi));
            file.deleteFile();
        }

        juce::MemoryBlock vprJson;
        {
            const auto vpr = fixtureBytes ("song.vpr");
            juce::ZipFile zip (new juce::MemoryInputStream (vpr, false), true);
            std::unique_ptr<juce::InputStream> member (zip.createStreamForEntry (juce::jmax (zip.getIndexOfFileName ("Project/sequence.json"),
                                                                                        zip.getIndexOfFileName ("Project\\sequence.json"))));
            EXPECT_NE (member, nullptr);
            member->readIntoMemoryBlock (vprJson);
        }

        return {
            { "UST", fixtureBytes ("song.ust"), true, withReason ("UST", [] (Project& p, const juce::MemoryBlock& b, juce::String* r)
              { return importUstData (p, b, r); }) },
            { "CCS", fixtureBytes ("song.ccs"), true, withReason ("CCS", [] (Project& p, const juce::MemoryBlock& b, juce::String* r)
              { return importCcsData (p, b.getData(), b.getSize(), r); }) },
            { "VSQX", fixtureBytes ("song.vsqx"), true, withReason ("VSQX", [chooser] (Project& p, const juce::MemoryBlock& b, juce::String* r)
              { return importVsqxData (p, b.getData(), b.getSize(), *chooser, r); }) },
            { "VPR", vprJson, true, withReason ("VPR", [chooser] (Project& p, const juce::MemoryBlock& b, juce::String* r)
              { const auto z = zipped (b); return importVprData (p, z.getData(), z.getSize(), *chooser, r); }) },
            { "SK", fixtureBytes ("song.sk"), false, withReason ("SK", [] (Project& p, const juce::MemoryBlock& b, juce::String* r)
              { return importSkData (p, b.getData(), b.getSize(), r); }) },
            { "MIDI", midi, false, [] (Project& p, const juce::MemoryBlock& b, juce::String& message)
              {
                  ScriptedChooser c;
                  juce::MemoryInputStream in (b, false);
                  const int r = importMidiStream (p, in, "la", c);
                  message = c.warnings.joinIntoString (" ");
                  return r;
              } },
        };
    }

    enum class Damage { cut, number, flip };

    struct Case
    {
        juce::String name;
        juce::MemoryBlock bytes;
        Damage damage;
    };

    std::vector<Case> damagedCopies (const Format& f)
    {
        std::vector<Case> cases;
        const auto* d = static_cast<const char*> (f.bytes.getData());
        const size_t size = f.bytes.getSize();

        for (size_t n = 0; n < size; ++n)
            cases.push_back ({ "cut at " + juce::String ((int) n), juce::MemoryBlock (d, n), Damage::cut });

        auto replaced = [&] (size_t at, size_t length, const std::string& with)
        {
            juce::MemoryBlock b (d, at);
            b.append (with.data(), with.size());
            b.append (d + at + length, size - at - length);
            return b;
        };

        if (f.text)
        {
            for (size_t i = 0; i < size; ++i)
            {
                if (d[i] < '0' || d[i] > '9')
                    continue;

                cases.push_back ({ "digit at " + juce::String ((int) i) + " changed", replaced (i, 1, std::string (1, (char) ('0' + (d[i] - '0' + 1) % 10))), Damage::number });
                cases.push_back ({ "digit at " + juce::String ((int) i) + " made a letter", replaced (i, 1, "x"), Damage::number });

                // Whole numbers made huge, once per run of digits.
                if (i == 0 || d[i - 1] < '0' || d[i - 1] > '9')
                {
                    size_t end = i;

                    while (end < size && d[end] >= '0' && d[end] <= '9')
                        ++end;

                    for (const char* huge : { "99999999999999999999999", "9223372036854775808", "2147483648" })
                        cases.push_back ({ "number at " + juce::String ((int) i) + " made " + huge, replaced (i, end - i, huge), Damage::number });
                }
            }
        }
        else
        {
            for (size_t i = 0; i < size; ++i)
            {
                for (int bit : { 0x01, 0x10, 0x80 })
                {
                    juce::MemoryBlock b (f.bytes);
                    static_cast<char*> (b.getData())[i] ^= (char) bit;
                    cases.push_back ({ "byte " + juce::String ((int) i) + " ^ " + juce::String (bit), b, Damage::flip });
                }

                if (i % 4 == 0)
                    for (const char* huge : { "\xff\xff\xff\x7f", "\x00\x00\x00\x80" })
                        cases.push_back ({ "int at " + juce::String ((int) i) + " made huge",
                                           replaced (i, juce::jmin ((size_t) 4, size - i), std::string (huge, 4)), Damage::flip });
            }
        }

        return cases;
    }
}

TEST (DamagedScores, EachCopyIsReadWholeOrRefusedWithAMessage)
{
    for (const auto& format : formats())
    {
        Project original;
        juce::String message;
        ASSERT_EQ (format.read (original, format.bytes, message), importSucceeded) << format.name << ": " << message;
        const auto notes = notesOfProject (original);
        ASSERT_GE (notes.size(), 5u) << format.name;

        int accepted = 0, refused = 0;

        for (const auto& c : damagedCopies (format))
        {
            Project p;
            const int r = format.read (p, c.bytes, message);
            const auto where = juce::String (format.name) + ", " + c.name;

            if (r != importSucceeded)
            {
                ++refused;
                EXPECT_EQ (r, importFailed) << where;
                EXPECT_TRUE (message.startsWith ("Failed to parse the") || message.startsWith ("Invalid Input: "))
                    << where << ": " << message;
                continue;
            }

            ++accepted;
            const auto read = notesOfProject (p);
            EXPECT_EQ (outsideTheModel (p), "") << where;

            if (c.damage == Damage::cut)
            {
                // A cut file may only be a shorter file: the notes before the cut, as they were.
                ASSERT_LE (read.size(), notes.size()) << where;
                EXPECT_TRUE (std::equal (read.begin(), read.end(), notes.begin())) << where;
            }
            else if (c.damage == Damage::number)
            {
                EXPECT_EQ (read.size(), notes.size()) << where;
            }
        }

        // Both kinds occur: the sweep reaches the readers' checks.
        EXPECT_GT (accepted, 0) << format.name;
        EXPECT_GT (refused, 0) << format.name;
    }
}

} // namespace DamagedScoreTest_cpp
