// Damaged copies of one score per format: cut at every byte (every line end
// and the middle of every line), digits changed, numbers made huge, bytes of
// the binary formats flipped, a NUL character at the start of every line of
// the text formats, every value a note needs removed, and the section
// headers of UST broken or run into the line before. Each copy is either
// refused with a message or read whole: the notes of a cut file are the
// notes of the original up to the cut, a changed number changes no count of
// notes, any other damage that is accepted changes no note, and whatever is
// accepted is a score the model can hold. A note without a value it needs
// is always refused. Every refusal says what is wrong and where, in the
// format's own terms (line and column, line, byte, track), never only that
// the file could not be read.
#include "ScoreTestSupport.h"

#include "model/CcsImporter.h"
#include "model/MidiFormat.h"
#include "model/SkImporter.h"
#include "model/UstFormat.h"
#include "model/VprImporter.h"
#include "model/VsqxImporter.h"

#include <functional>
#include <regex>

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
            if (n.pitch < lowestShownPitch || n.pitch > highestShownPitch || n.onset < 0 || n.duration <= 0 || n.onset + n.duration > maxImportTicks)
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
            message = r == importFailed ? scoreFailureMessage (format, reason) : juce::String();
            return r;
        };
    }

    struct Format
    {
        const char* name;
        juce::MemoryBlock bytes;
        bool text;
        Reader read;
        const char* place;            // how a reason begins: where, in the format's terms
        const char* note = nullptr;   // a note of the file
        std::vector<const char*> neededValues = {};   // in a note: each a value it needs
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

        // XML and JSON by line and column (as their parsers count), UST by
        // line, SK by byte, MIDI by track and byte.
        const char* lineAndColumn = "Line [0-9]+, column [0-9]+: ";

        return {
            { "UST", fixtureBytes ("song.ust"), true, withReason ("UST", [] (Project& p, const juce::MemoryBlock& b, juce::String* r)
              { return importUstData (p, b, r); }), "Lines? [0-9]+" },
            { "CCS", fixtureBytes ("song.ccs"), true, withReason ("CCS", [] (Project& p, const juce::MemoryBlock& b, juce::String* r)
              { return importCcsData (p, b.getData(), b.getSize(), r); }), lineAndColumn,
              "<Note [^>]*/>", { " Clock=\"[^\"]*\"", " Duration=\"[^\"]*\"", " PitchStep=\"[^\"]*\"", " PitchOctave=\"[^\"]*\"", " Lyric=\"[^\"]*\"" } },
            { "VSQX", fixtureBytes ("song.vsqx"), true, withReason ("VSQX", [chooser] (Project& p, const juce::MemoryBlock& b, juce::String* r)
              { return importVsqxData (p, b.getData(), b.getSize(), *chooser, r); }), lineAndColumn,
              "<note>.*?</note>", { "<t>[^<]*</t>", "<dur>[^<]*</dur>", "<n>[^<]*</n>", "<y>[^<]*</y>" } },
            { "VPR", vprJson, true, withReason ("VPR", [chooser] (Project& p, const juce::MemoryBlock& b, juce::String* r)
              { const auto z = zipped (b); return importVprData (p, z.getData(), z.getSize(), *chooser, r); }), lineAndColumn,
              "\\{[^{}]*\"lyric\"[^{}]*\\}", { "\"pos\": [0-9]+, ", "\"duration\": [0-9]+, ", "\"number\": [0-9]+, ", "\"lyric\": \"[^\"]*\", " } },
            { "SK", fixtureBytes ("song.sk"), false, withReason ("SK", [] (Project& p, const juce::MemoryBlock& b, juce::String* r)
              { return importSkData (p, b.getData(), b.getSize(), r); }), "Byte [0-9]+: " },
            { "MIDI", midi, false, [] (Project& p, const juce::MemoryBlock& b, juce::String& message)
              {
                  ScriptedChooser c;
                  juce::MemoryInputStream in (b, false);
                  const int r = importMidiStream (p, in, "la", c);
                  message = c.warnings.joinIntoString (" ").fromFirstOccurrenceOf ("Invalid Input: ", false, false);
                  return r;
              }, "(Track [0-9]+, byte [0-9]+: |Byte [0-9]+: |No track holds a note|Track [0-9]+, the file's only track)" },
        };
    }

    enum class Damage { cut, number, flip, layout, removed };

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
        if (f.text)
        {
            const std::string text (d, size);

            // A NUL character at the start of every line.
            for (size_t i = 0; i <= size; ++i)
                if (i == 0 || d[i - 1] == '\n')
                    cases.push_back ({ "NUL at " + juce::String ((int) i), replaced (i, 0, std::string (1, '\0')), Damage::layout });

            // Every value a note needs, removed from every note.
            if (f.note != nullptr)
            {
                const std::regex note (f.note);

                for (auto n = std::sregex_iterator (text.begin(), text.end(), note); n != std::sregex_iterator(); ++n)
                {
                    for (const char* value : f.neededValues)
                    {
                        const std::string element = n->str();
                        std::smatch m;

                        if (std::regex_search (element, m, std::regex (value)))
                            cases.push_back ({ "the note at " + juce::String ((int) n->position()) + " without " + value,
                                               replaced ((size_t) (n->position() + m.position()), (size_t) m.length(), ""), Damage::removed });
                    }
                }
            }

            // UST: every section header without its "[" or its "]", and run
            // into the line before it.
            if (juce::String (f.name) == "UST")
            {
                for (size_t i = 0; i < size; ++i)
                {
                    if (d[i] != '[' || (i > 0 && d[i - 1] != '\n'))
                        continue;

                    const size_t close = text.find (']', i);
                    cases.push_back ({ "the header at " + juce::String ((int) i) + " without \"[\"", replaced (i, 1, ""), Damage::layout });
                    cases.push_back ({ "the header at " + juce::String ((int) i) + " without \"]\"", replaced (close, 1, ""), Damage::layout });

                    if (i >= 2)
                        cases.push_back ({ "the header at " + juce::String ((int) i) + " run into the line before",
                                           replaced (i - 2, 2, ""), Damage::layout });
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
        const std::regex place (std::string ("^") + format.place);
        const auto bare = juce::String ("Failed to parse the ") + format.name + " file.";

        for (const auto& c : damagedCopies (format))
        {
            Project p;
            const int r = format.read (p, c.bytes, message);
            const auto where = juce::String (format.name) + ", " + c.name;

            if (r != importSucceeded)
            {
                ++refused;
                EXPECT_EQ (r, importFailed) << where;

                // The format's failure message, then why and where.
                const auto reason = message.fromFirstOccurrenceOf ("\n\n", false, false);
                EXPECT_TRUE (message.startsWith (bare + "\n\n") || message.startsWith ("The Midi file is empty.\n\n")
                             || message.startsWith ("SMPTE Midi files are not supported.\n\n")) << where << ": " << message;
                EXPECT_NE (message.trim(), bare) << where;
                EXPECT_TRUE (std::regex_search (reason.toStdString(), place) || (c.bytes.isEmpty() && reason == "The file is empty."))
                    << where << ": " << message;

                if (c.damage == Damage::removed)
                    EXPECT_TRUE (reason.contains (" has no ")) << where << ": " << message;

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
            else if (c.damage == Damage::layout)
            {
                EXPECT_TRUE (read == notes) << where;
            }
            else if (c.damage == Damage::removed)
            {
                ADD_FAILURE() << where << ": a note without a value it needs was read";
            }
        }

        // Both kinds occur: the sweep reaches the readers' checks.
        EXPECT_GT (accepted, 0) << format.name;
        EXPECT_GT (refused, 0) << format.name;
    }
}

} // namespace DamagedScoreTest_cpp
