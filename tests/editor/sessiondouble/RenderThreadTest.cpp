// Rendering to files with tracks on double sessions (each sings a 0.5 sine
// at its note's pitch): the files, the mixdown, the failures and "Abort",
// checked with sox and numpy. Several jobs run at once, so the test runs
// under ThreadSanitizer too.
#include "SynthesisTestSupport.h"

#include "editor/audio/AudioMeasure.h"
#include "editor/audio/RenderTestSupport.h"

#include "audio/RenderToFileDialog.h"
#include "audio/RenderToFileJob.h"
#include "audio/RenderToFileTask.h"
#include "support/fulldisk.h"
#include "support/pyref.h"
#include "ui/ModalShow.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdio>

namespace RenderThreadTest_cpp
{

using namespace synthtest;
using namespace audiomeasure;

namespace
{
    std::string quoted (const juce::File& f) { return "'" + f.getFullPathName().toStdString() + "'"; }

    // Every sample of a file, channel after channel.
    std::vector<std::vector<float>> readAll (const juce::File& f)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (f));
        std::vector<std::vector<float>> channels;

        if (reader == nullptr)
            return channels;

        juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);

        for (int c = 0; c < buffer.getNumChannels(); ++c)
            channels.emplace_back (buffer.getReadPointer (c), buffer.getReadPointer (c) + buffer.getNumSamples());

        return channels;
    }

    // A project of tracks on double sessions, with a source per track in
    // project order, rendering into a temporary folder.
    class RenderThreadTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            scriptSyllables();
            folder = lirenta::test::createTemporaryFolder ("lirenta-render-");
        }

        void TearDown() override
        {
            players.clear();
            folder.deleteRecursively();
        }

        // A track named name at display order order, singing its notes; the
        // project's first track is used first.
        Track& addTrack (const juce::String& name, int order, std::initializer_list<NoteSpec> notes, double start = 0.5)
        {
            // The order is set before the track joins the project: a track
            // without one would renumber them all.
            Track* track = project.getTrack (players.sources.size());
            const bool isNew = track == nullptr;

            if (isNew)
                track = new Track();

            track->setName (name);
            track->setDisplayOrder (order);

            if (isNew)
                project.addTrack (track);

            addNotes (*track, start, notes);

            auto* engine = new EngineInstance();
            loadDouble (*engine);
            players.add (*track, engine, 0.2);
            return *track;
        }

        RenderToFileSettings settingsFor (const juce::String& name, int rate = 44100, int channels = 1, int bits = 16)
        {
            RenderToFileSettings s;
            s.outputFile = folder.getChildFile (name);
            s.sampleRate = rate;
            s.numChannels = channels;
            s.bitDepth = bits;
            s.numThreads = juce::jmax (1, project.getNumTracks());
            s.tracks.insertMultiple (0, true, project.getNumTracks());
            return s;
        }

        RenderResult render (const RenderToFileSettings& s,
                             std::function<bool (const juce::String&, int)> abortWhen = {})
        {
            return players.render (project, s, std::move (abortWhen));
        }

        Project project;
        rendertest::TrackPlayers players;
        juce::OwnedArray<EngineInstance>& engines = players.engines;
        juce::OwnedArray<SynthesizerSource>& sources = players.sources;
        juce::File folder;
    };
}

// Two tracks with display orders 3 and 7 (rows 0 and 1), of different
// lengths, the second panned hard left: in stereo the files hold their
// track with the mixer's gains, each engine is free again afterwards, and
// the mixdown is the sum of the files (sox -m with -v 1 each), ending where
// the longest track ends.
TEST_F (RenderThreadTest, TracksAndTheirMixdown)
{
    auto& lead = addTrack ("Lead", 3, { { "la", 69, 0.5 }, { "la", 72, 0.5 } });
    auto& harmony = addTrack ("Harmony", 7, { { "la", 64, 1.5 } });
    auto mixer = harmony.getMixer();
    mixer.pan = -1.0;
    mixer.gainDecibel = -6.0;
    harmony.setMixer (mixer);
    juce::ignoreUnused (lead);

    const auto s = settingsFor ("song.wav", 48000, 2, 24);
    const auto result = render (s);

    ASSERT_FALSE (result.aborted);
    EXPECT_TRUE (result.failedTracks.isEmpty()) << result.failedTracks.joinIntoString (",");
    ASSERT_EQ (result.trackFiles.size(), 2);
    EXPECT_EQ (result.trackFiles[0].getFileName(), "song - Lead.wav");
    EXPECT_EQ (result.trackFiles[1].getFileName(), "song - Harmony.wav");
    EXPECT_TRUE (result.mixdownWritten);
    EXPECT_TRUE (result.clipped.isEmpty());

    for (auto* e : engines)
        EXPECT_FALSE (e->isInUse());

    for (const auto& f : result.trackFiles)
    {
        EXPECT_EQ (soxi (f, "-r"), "48000");
        EXPECT_EQ (soxi (f, "-c"), "2");
        EXPECT_EQ (soxi (f, "-b"), "24");
    }

    // Lengths: each track to its own end (the project's end is the longer
    // track's) plus the closing rest; the end of the project is 2.0 s.
    const double leadSeconds = soxi (result.trackFiles[0], "-D").getDoubleValue();
    const double harmonySeconds = soxi (result.trackFiles[1], "-D").getDoubleValue();
    EXPECT_NEAR (leadSeconds, 1.5 + 0.2, 0.1);
    EXPECT_NEAR (harmonySeconds, 2.0 + 0.2, 0.1);

    const auto leadAudio = readAll (result.trackFiles[0]);
    const auto harmonyAudio = readAll (result.trackFiles[1]);
    ASSERT_EQ (harmonyAudio.size(), 2u);
    const auto peaks = pyref_run (
        "outputs = [[np.max(np.abs(x)) for x in inputs]]",
        { PyArray (leadAudio[0].begin(), leadAudio[0].end()), PyArray (leadAudio[1].begin(), leadAudio[1].end()),
          PyArray (harmonyAudio[0].begin(), harmonyAudio[0].end()),
          PyArray (harmonyAudio[1].begin(), harmonyAudio[1].end()) });
    ASSERT_EQ (peaks.size(), 1u);
    ASSERT_EQ (peaks[0].size(), 4u);
    EXPECT_NEAR (peaks[0][0], 0.5, 0.01);                           // centre: both channels full
    EXPECT_NEAR (peaks[0][1], 0.5, 0.01);
    EXPECT_NEAR (peaks[0][2], 0.5 * std::pow (10.0, -0.3), 0.01);   // -6 dB on the left
    EXPECT_EQ (peaks[0][3], 0.0);                                   // pan -1: right silent

    // The mixdown against sox's sum of the two files.
    const auto sum = folder.getChildFile ("sum.wav");
    const auto mixOut = run ("sox -m -v 1 " + quoted (result.trackFiles[0]) + " -v 1 " + quoted (result.trackFiles[1])
                             + " -b 24 " + quoted (sum));
    ASSERT_TRUE (sum.existsAsFile()) << mixOut;
    const auto mix = readAll (s.outputFile);
    const auto reference = readAll (sum);
    ASSERT_EQ (mix.size(), 2u);
    const auto longest = (int) harmonyAudio[0].size();
    EXPECT_EQ ((int) mix[0].size(), longest);
    ASSERT_EQ ((int) reference[0].size(), longest);

    for (int c = 0; c < 2; ++c)
    {
        const auto diff = pyref_run (
            "a, b = inputs\n"
            "n = len(b)\n"
            "outputs = [[np.max(np.abs(a[:n] - b)), np.max(np.abs(a[n:])) if len(a) > n else 0.0]]",
            { PyArray (mix[(size_t) c].begin(), mix[(size_t) c].end()),
              PyArray (reference[(size_t) c].begin(), reference[(size_t) c].end()) });
        ASSERT_EQ (diff.size(), 1u);
        EXPECT_LE (diff[0][0], 2.0 / 8388608.0) << "channel " << c;   // within a 24-bit step (and sox's rounding)
        EXPECT_EQ (diff[0][1], 0.0) << "the padding is silent";
    }
}

// Mono files take the gain and ignore the pan.
TEST_F (RenderThreadTest, MonoIgnoresPan)
{
    auto& track = addTrack ("Solo", 0, { { "la", 69, 1.0 } });
    auto mixer = track.getMixer();
    mixer.pan = -1.0;
    track.setMixer (mixer);

    auto s = settingsFor ("mono.flac");
    s.exportMixdown = false;
    const auto result = render (s);
    ASSERT_EQ (result.trackFiles.size(), 1);
    EXPECT_EQ (soxi (result.trackFiles[0], "-t"), "flac");
    EXPECT_EQ (soxi (result.trackFiles[0], "-c"), "1");
    EXPECT_EQ (soxi (result.trackFiles[0], "-b"), "16");
    EXPECT_FALSE (s.outputFile.exists());
    const auto audio = readAll (result.trackFiles[0]);
    float peak = 0.0f;

    for (float x : audio[0])
        peak = std::max (peak, std::abs (x));

    EXPECT_NEAR (peak, 0.5f, 0.01f);
}

// A rate the engine refuses: that track writes no file, is named in the
// warning and gives its engine back; the other track renders; no mixdown
// comes from the incomplete set.
TEST_F (RenderThreadTest, FailedPrepareIsReportedAndWritesNoFile)
{
    addTrack ("Good", 0, { { "la", 69, 0.5 } });
    addTrack ("Refuses", 1, { { "la", 64, 0.5 } });
    sessiondouble::of (engines[1]->getSession())->script.refuseRatesAbove = 48000;

    const auto s = settingsFor ("out.wav", 96000);
    const auto result = render (s);

    EXPECT_EQ (result.failedTracks.joinIntoString ("|"), "Refuses");
    ASSERT_EQ (result.trackFiles.size(), 1);
    EXPECT_EQ (soxi (result.trackFiles[0], "-r"), "96000");
    EXPECT_FALSE (folder.getChildFile ("out - Refuses.wav").exists());
    EXPECT_FALSE (engines[1]->isInUse());
    EXPECT_FALSE (result.mixdownWritten);
    EXPECT_FALSE (s.outputFile.exists());

    const auto text = describeRenderProblems (result, s);
    EXPECT_TRUE (text.contains ("Refuses")) << text;
    EXPECT_TRUE (text.contains ("No mixdown")) << text;
}

// An engine with no voice loaded, and one held by another driver, fail the
// same way.
TEST_F (RenderThreadTest, UnloadedOrBusyEnginesFail)
{
    addTrack ("Unloaded", 0, { { "la", 69, 0.5 } });
    addTrack ("Busy", 1, { { "la", 64, 0.5 } });
    EngineInstance empty;
    sources[0]->setEngineInstance (&empty);
    ASSERT_TRUE (engines[1]->tryAcquire());

    const auto result = render (settingsFor ("x.wav"));
    EXPECT_EQ (result.failedTracks.joinIntoString ("|"), "Unloaded|Busy");
    EXPECT_TRUE (result.trackFiles.isEmpty());
    EXPECT_TRUE (engines[1]->isInUse());   // still the other driver's
    engines[1]->release();
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false).size(), 0);
    sources[0]->setEngineInstance (engines[0]);
}

// Two tracks at +3 dB, each within full scale, sum beyond it: the warning
// gives the mixdown's peak in dBFS; the sum is kept, not limited.
TEST_F (RenderThreadTest, ClippingMixdownWarns)
{
    for (int i = 0; i < 2; ++i)
    {
        auto& t = addTrack ("T" + juce::String (i), i, { { "la", 69, 1.0 } });
        auto mixer = t.getMixer();
        mixer.gainDecibel = 3.0;
        t.setMixer (mixer);
    }

    const auto s = settingsFor ("loud.wav", 44100, 1, 16);
    const auto result = render (s);
    ASSERT_TRUE (result.mixdownWritten);
    ASSERT_EQ (result.clipped.size(), 1);
    EXPECT_EQ (result.clipped[0].file, s.outputFile);
    // Both sines are in phase: 2 x 0.5 x 10^(3/20).
    EXPECT_NEAR (result.clipped[0].peak, std::pow (10.0, 0.15), 0.01);
    const auto text = describeRenderProblems (result, s);
    EXPECT_TRUE (text.contains ("3.0 dBFS")) << text;
    EXPECT_TRUE (text.contains ("loud.wav")) << text;

    // A track file beyond full scale is reported too.
    auto mixer = project.getTrack (0)->getMixer();
    mixer.gainDecibel = 9.0;
    project.getTrack (0)->setMixer (mixer);
    auto single = s;
    single.tracks = { true, false };
    single.exportMixdown = false;
    const auto loud = render (single);
    ASSERT_EQ (loud.clipped.size(), 1);
    EXPECT_EQ (loud.clipped[0].file.getFileName(), "loud - T0.wav");
}

// "Abort" while the tracks render, and while the mixdown is written: the
// files written so far stay readable, the engines are free.
TEST_F (RenderThreadTest, AbortDuringSynthesisAndMixing)
{
    for (int i = 0; i < 3; ++i)
        addTrack ("T" + juce::String (i), i, { { "la", 60 + i, 4.0 }, { "la", 62 + i, 4.0 } });

    for (auto* e : engines)
        sessiondouble::of (e->getSession())->setStepDelay (std::chrono::microseconds (1000));

    const auto s = settingsFor ("abort.wav", 44100, 2, 16);
    const auto during = render (s, [] (const juce::String& status, int calls)
                                { return status.startsWith ("Synthesizing") && calls > 3; });
    EXPECT_TRUE (during.aborted);
    EXPECT_FALSE (s.outputFile.exists());

    for (auto* e : engines)
        EXPECT_FALSE (e->isInUse());

    for (const auto& t : planRenderTargets (project, s))
    {
        ASSERT_TRUE (t.file.existsAsFile()) << t.file.getFileName();
        EXPECT_EQ (soxi (t.file, "-c"), "2") << run ("soxi " + quoted (t.file));
    }

    for (auto* e : engines)
        sessiondouble::of (e->getSession())->setStepDelay (std::chrono::microseconds (0));

    const auto mixing = render (s, [] (const juce::String& status, int calls)
                                { return status == "Mixing..." && calls > 2; });
    EXPECT_TRUE (mixing.aborted);
    EXPECT_EQ (mixing.trackFiles.size(), 3);
    ASSERT_TRUE (s.outputFile.existsAsFile());
    const auto samples = soxi (s.outputFile, "-s").getLargeIntValue();
    EXPECT_GT (samples, 0);
    EXPECT_EQ (samples % RenderToFileTask::mixChunk, 0);
}

// Row p renders the p-th track in display order: orders 3 and 7 are two
// rows, each its own track; repeated names get " 2", slashes become "_".
TEST_F (RenderThreadTest, RowsAndFileNames)
{
    struct Case
    {
        std::vector<std::pair<const char*, int>> tracks;   // name, display order
        std::vector<bool> ticks;
        const char* output;
        std::vector<std::pair<int, const char*>> expected; // track index, file name
    };

    const Case cases[] = {
        { { { "A", 3 }, { "B", 7 } }, { true, true }, "o.wav", { { 0, "o - A.wav" }, { 1, "o - B.wav" } } },
        { { { "A", 7 }, { "B", 3 } }, { true, false }, "o.wav", { { 1, "o - B.wav" } } },
        { { { "A", 1 }, { "B", 1 } }, { false, true }, "o.wav", { { 1, "o - B.wav" } } },
        { { { "Lead", 0 }, { "Lead", 1 }, { "A/B", 2 } }, { true, true, true }, "song.flac",
          { { 0, "song - Lead.flac" }, { 1, "song - Lead 2.flac" }, { 2, "song - A_B.flac" } } },
        { { { "x", 0 }, { "y", 1 } }, { true }, "short.wav", { { 0, "short - x.wav" } } },
    };

    for (const auto& c : cases)
    {
        Project p;

        for (size_t i = 0; i < c.tracks.size(); ++i)
        {
            auto* t = i == 0 ? p.getTrack (0) : new Track();
            t->setName (c.tracks[i].first);
            t->setDisplayOrder (c.tracks[i].second);

            if (i > 0)
                p.addTrack (t);
        }

        RenderToFileSettings s;
        s.outputFile = folder.getChildFile (c.output);

        for (bool b : c.ticks)
            s.tracks.add (b);

        const auto targets = planRenderTargets (p, s);
        ASSERT_EQ (targets.size(), (int) c.expected.size()) << c.output;

        for (size_t i = 0; i < c.expected.size(); ++i)
        {
            EXPECT_EQ (targets[(int) i].trackIndex, c.expected[i].first);
            EXPECT_EQ (targets[(int) i].file.getFileName(), c.expected[i].second);
        }

        // The dialog's rows show the same tracks in the same order.
        auto list = createTrackCheckBoxList ({}, p);
        const auto rows = p.getTracksInDisplayOrder();

        for (int r = 0; r < list->getNumRows(); ++r)
            EXPECT_EQ (list->getItemNames()[r], rows[r]->getName());
    }
}

// Existing files are asked about once, all listed; Cancel leaves them
// byte for byte as they were.
TEST_F (RenderThreadTest, ExistingFilesAreAskedAboutOnce)
{
    addTrack ("Lead", 0, { { "la", 69, 0.5 } });
    addTrack ("Bass", 1, { { "la", 45, 0.5 } });
    const auto s = settingsFor ("mix.wav");
    const auto lead = folder.getChildFile ("mix - Lead.wav");
    ASSERT_TRUE (lead.replaceWithText ("keep me"));
    ASSERT_TRUE (s.outputFile.replaceWithText ("keep me too"));

    int asked = 0;
    juce::String message;
    {
        ModalShow::ScopedHandler answer ([&] (ModalShow::Request& r)
        {
            ++asked;
            message = ModalShow::getAlertMessage (*r.alert);
            return ModalShow::getButtonResult (*r.alert, "Cancel");
        });
        EXPECT_FALSE (confirmRenderTargets (project, s));
    }
    EXPECT_EQ (asked, 1);
    EXPECT_TRUE (message.contains ("mix - Lead.wav")) << message;
    EXPECT_TRUE (message.contains ("mix.wav")) << message;
    EXPECT_FALSE (message.contains ("Bass")) << message;
    EXPECT_EQ (lead.loadFileAsString(), "keep me");
    EXPECT_EQ (s.outputFile.loadFileAsString(), "keep me too");

    // Without a mixdown the output is not asked about; with nothing there,
    // nothing is asked.
    auto noMix = s;
    noMix.exportMixdown = false;
    EXPECT_EQ (existingRenderFiles (project, noMix), juce::Array<juce::File> ({ lead }));
    lead.deleteFile();
    s.outputFile.deleteFile();
    ModalShow::ScopedHandler never ([] (ModalShow::Request&) -> int { ADD_FAILURE() << "asked"; return 0; });
    EXPECT_TRUE (confirmRenderTargets (project, s));
}

// An engine that fails part-way through its track: the track is named in
// the warning with the file that keeps what it sang ("... (incomplete)"),
// the file of the track's own name from an earlier render stays byte for
// byte, no mixdown is made of the incomplete set, and the engine is free.
TEST_F (RenderThreadTest, AnEngineFailingMidSongLeavesAnIncompleteFile)
{
    addTrack ("Lead", 0, { { "la", 69, 2.0 }, { "la", 72, 2.0 } }, 0.0);
    addTrack ("Bass", 1, { { "la", 45, 1.0 } }, 0.0);
    sessiondouble::of (engines[0]->getSession())->script.failAfterSamples = 44100;

    const auto s = settingsFor ("fail.wav");
    const auto lead = folder.getChildFile ("fail - Lead.wav");
    ASSERT_TRUE (lead.replaceWithText ("an earlier take"));
    ASSERT_TRUE (s.outputFile.replaceWithText ("an earlier mix"));

    const auto result = render (s);

    ASSERT_FALSE (result.aborted);
    ASSERT_EQ (result.incomplete.size(), 1);
    EXPECT_EQ (result.incomplete[0].trackName, "Lead");
    const auto incomplete = folder.getChildFile ("fail - Lead (incomplete).wav");
    EXPECT_EQ (result.incomplete[0].file, incomplete);
    EXPECT_TRUE (result.failedTracks.isEmpty()) << result.failedTracks.joinIntoString (",");
    EXPECT_EQ (result.trackFiles, juce::Array<juce::File> ({ folder.getChildFile ("fail - Bass.wav") }));
    EXPECT_EQ (lead.loadFileAsString(), "an earlier take");

    // What was sung before the failure, in whole blocks.
    const auto samples = soxi (incomplete, "-s").getLargeIntValue();
    EXPECT_GT (samples, 44100 - EngineInstance::blockSamples);
    EXPECT_LE (samples, 44100);

    EXPECT_FALSE (result.mixdownWritten);
    EXPECT_EQ (s.outputFile.loadFileAsString(), "an earlier mix");

    for (auto* e : engines)
        EXPECT_FALSE (e->isInUse());

    const auto text = describeRenderProblems (result, s);
    EXPECT_TRUE (text.contains ("The synthesis of Lead failed part-way")) << text;
    EXPECT_TRUE (text.contains ("fail - Lead (incomplete).wav")) << text;
    EXPECT_TRUE (text.contains ("No mixdown")) << text;
}

// On a disk that fills up: a track file, a mixdown or the incomplete part
// of a track whose engine failed, larger than the free space, fails with
// its name and the system's reason in the box that ends the render, the
// earlier file of its name stays byte for byte, and no temporary file and
// no file that lost samples is left; smaller ones are written whole.
TEST_F (RenderThreadTest, AFullDiskFailsTheFileAndKeepsTheEarlierOne)
{
    auto& track = addTrack ("T", 0, {}, 0.0);

    // Mono 16-bit at 44100 Hz: 88,200 bytes a second; a track file holds the
    // notes and 0.2 s after them; 64 KiB are free.
    struct Case
    {
        double seconds;          // of the note
        bool mixdown;
        long failAfter;          // samples the engine sings before it fails (0: never)
        bool trackWritten;       // the track's own file replaced
        const char* box;         // the box's lines, DIR standing for the disk's folder
        juce::StringArray left;  // the files on the disk afterwards
    };

    const juce::String notRendered ("These tracks could not be rendered (their voice is not loaded or is busy, or "
                                    "the file cannot be written): T\n");
    const juce::StringArray earlierFiles { "filler", "full - T.wav", "full.wav" };

    const Case cases[] = {
        // 26 KB
        { 0.1, false, 0, true, "", earlierFiles },
        // 106 KB
        { 1.0, false, 0, false, "NOTRENDERED"
                                "Could not write DIR/full - T.wav: No space left on device", earlierFiles },
        // 40 KB, then the mixdown's 40 KB more
        { 0.25, true, 0, true, "No mixdown was written. Could not write DIR/full.wav: No space left on device",
          earlierFiles },
        // The engine would fail after 1 s, 88 KB sung: the disk fails first,
        // and nothing of it is kept.
        { 2.0, false, 44100, false, "NOTRENDERED"
                                    "Could not write DIR/full - T.wav: No space left on device",
          earlierFiles },
        // It fails after 0.1 s: the 9 KB sung are kept as incomplete.
        { 2.0, true, 4410, false, "The synthesis of T failed part-way; what was sung is kept as incomplete: "
                                  "full - T (incomplete).wav\nNo mixdown was written. Not every track was rendered.",
          { "filler", "full - T (incomplete).wav", "full - T.wav", "full.wav" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.seconds) + " s" + (c.mixdown ? " with mixdown" : "")
                      + (c.failAfter > 0 ? ", failing after " + juce::String (c.failAfter) : juce::String()));

        while (track.notes.size() > 0)
            track.removeNoteAt (0);

        addNotes (track, 0.0, { { "la", 69, c.seconds } });
        sessiondouble::of (engines[0]->getSession())->script.failAfterSamples = c.failAfter;

        lirenta::test::FullDisk disk (folder.getChildFile ("full"), 1024 * 1024);

        if (! disk.mounted)
            GTEST_SKIP() << disk.whyNot;

        ASSERT_TRUE (disk.write ("full - T.wav", "the earlier track"));
        ASSERT_TRUE (disk.write ("full.wav", "the earlier mixdown"));
        ASSERT_TRUE (disk.fillLeaving (64 * 1024));

        auto s = settingsFor ("full.wav");
        s.outputFile = disk.file ("full.wav");
        s.exportMixdown = c.mixdown;
        const auto result = render (s);
        const auto trackFile = disk.file ("full - T.wav");

        // The box that ends the render.
        juce::StringArray shown;
        {
            ModalShow::ScopedHandler answer ([&] (ModalShow::Request& r)
            {
                shown.add (r.alert->getName() + " / " + ModalShow::getAlertMessage (*r.alert));
                return 1;
            });
            showRenderResult (result, s);
        }

        const juce::String box (c.box);
        EXPECT_EQ (shown, box.isEmpty() ? juce::StringArray()
                                        : juce::StringArray ("Render to File / " + box.replace ("NOTRENDERED", notRendered)
                                                                                      .replace ("DIR", disk.folder.getFullPathName())));

        if (c.trackWritten)
            EXPECT_NEAR (soxi (trackFile, "-D").getDoubleValue(), c.seconds + 0.2, 0.1);
        else
            EXPECT_EQ (trackFile.loadFileAsString(), "the earlier track");

        // What was sung before the failure, in whole blocks.
        if (c.left.contains ("full - T (incomplete).wav"))
        {
            const auto samples = soxi (disk.file ("full - T (incomplete).wav"), "-s").getLargeIntValue();
            EXPECT_GT (samples, c.failAfter - EngineInstance::blockSamples);
            EXPECT_LE (samples, c.failAfter);
        }

        EXPECT_FALSE (result.mixdownWritten);
        EXPECT_EQ (disk.file ("full.wav").loadFileAsString(), "the earlier mixdown");
        EXPECT_EQ (disk.names(), c.left);

        for (auto* e : engines)
            EXPECT_FALSE (e->isInUse());
    }
}

// A long track on a disk that fills up after a few seconds of it: the
// synthesis stops at the first failed write instead of singing the rest of
// the song into a file that can no longer be kept, and the render reports
// the disk's reason. On a disk with room the same track is sung to its end.
TEST_F (RenderThreadTest, AFullDiskStopsTheSynthesisAtTheFirstFailedWrite)
{
    constexpr double songSeconds = 300.0;   // 26 MB of mono 16-bit audio
    addTrack ("T", 0, { { "la", 69, songSeconds } }, 0.0);
    auto* session = sessiondouble::of (engines[0]->getSession());

    // The samples the engine sang during one render.
    const auto sungDuring = [&] (const RenderToFileSettings& s, RenderResult& result)
    {
        const long before = session->renderSteps();
        result = render (s);
        return (double) (session->renderSteps() - before) * session->script.hop / 44100.0;
    };

    RenderResult result;
    const double sungWithRoom = sungDuring (settingsFor ("room.wav"), result);
    EXPECT_TRUE (result.failedTracks.isEmpty());
    EXPECT_GE (sungWithRoom, songSeconds);

    lirenta::test::FullDisk disk (folder.getChildFile ("full"), 1024 * 1024);

    if (! disk.mounted)
        GTEST_SKIP() << disk.whyNot;

    ASSERT_TRUE (disk.write ("full - T.wav", "the earlier track"));
    ASSERT_TRUE (disk.fillLeaving (64 * 1024));

    auto s = settingsFor ("full.wav");
    s.outputFile = disk.file ("full.wav");
    const double sungOnFullDisk = sungDuring (s, result);

    // What the disk took (under a second) and what the writer's FIFO held
    // when the failure was seen (about 12 s) at most.
    EXPECT_LT (sungOnFullDisk, 0.1 * songSeconds);
    EXPECT_EQ (result.failedTracks, juce::StringArray ("T"));
    EXPECT_EQ (result.writeFailures,
               juce::StringArray ("Could not write " + disk.file ("full - T.wav").getFullPathName()
                                  + ": No space left on device"));
    EXPECT_EQ (disk.file ("full - T.wav").loadFileAsString(), "the earlier track");
    EXPECT_EQ (disk.names(), juce::StringArray ({ "filler", "full - T.wav" }));

    for (auto* e : engines)
        EXPECT_FALSE (e->isInUse());
}

} // namespace RenderThreadTest_cpp
