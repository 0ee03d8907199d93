// An engine instance feeding a session: syllables over "+" and "-" notes,
// onset offsets, dictionary hits, sub-libraries, control points, and what
// it does without a session. The session is the test double, which records
// every call.
#include "SynthesisTestSupport.h"

#include "editor/voicedb/VoiceDbTestSupport.h"
#include "voicedb/UserDictionary.h"
#include "voicedb/UserDictionaryList.h"

#include <cmath>

namespace EngineInstanceFeedTest_cpp
{

using namespace synthtest;

namespace
{
    // The engine notes of a queue as "what/duration/key" texts.
    std::vector<std::string> describe (const std::vector<sessiondouble::RecordedNote>& queue)
    {
        std::vector<std::string> out;

        for (const auto& n : queue)
        {
            auto text = n.what() + "/" + juce::String (n.duration, 2).toStdString();

            if (n.type == NOTE_LYRIC || n.type == NOTE_CONTINUATION || n.type == NOTE_REST)
                text += "/" + std::to_string (n.key);

            out.push_back (text);
        }

        return out;
    }

    Note makeNote (const char* lyric, int pitch = 60)
    {
        Note n;
        n.lyric = lyric;
        n.pitch = pitch;
        return n;
    }

    class EngineFeedTest : public voicedbtest::AppFolderTest
    {
    protected:
        void SetUp() override
        {
            AppFolderTest::SetUp();
            scriptSyllables();
            session = loadDouble (engine);
        }

        // Feeds (lyric, pitch, seconds) notes and closes the score.
        std::vector<std::string> sing (const std::vector<NoteSpec>& notes)
        {
            for (const auto& n : notes)
            {
                auto note = makeNote (n.lyric, n.pitch);

                if (n.pitch < 0)
                    engine.feedRest (n.length);
                else
                    engine.feedNote (n.length, note);
            }

            engine.finishScore();
            return describe (session->queue());
        }

        EngineInstance engine;
        sessiondouble::Session* session = nullptr;
    };

    struct SyllableCase
    {
        const char* name;
        std::vector<NoteSpec> notes;
        std::vector<std::string> expected;
    };
}

// A word's syllables over the notes after it: "+" takes the next syllable,
// "-" holds the one before it, and what is left when the next word, rest or
// the end comes is sung on the word's note while it still waits, and dropped
// once that note has gone.
TEST_F (EngineFeedTest, SyllablesSpreadOverPlusAndMinusNotes)
{
    const SyllableCase cases[] = {
        { "word and +", { { "hello", 60, 0.5 }, { "+", 62, 0.4 } },
          { "hh ax/0.50/60", "l ow/0.40/62", "end/1.00" } },
        { "word, - then a word", { { "hello", 60, 0.5 }, { "-", 62, 0.4 }, { "la", 64, 0.3 } },
          { "hh ax/0.50/60", "cont/0.40/62", "l aa/0.30/64", "end/1.00" } },
        { "word then a word", { { "hello", 60, 0.5 }, { "la", 62, 0.4 } },
          { "hh ax l ow/0.50/60", "l aa/0.40/62", "end/1.00" } },
        { "word then a rest", { { "hello", 60, 0.5 }, { "", -1, 0.4 } },
          { "hh ax l ow/0.50/60", "rest/0.40/0", "end/1.00" } },
        { "+ with nothing left", { { "la", 60, 0.5 }, { "+", 62, 0.4 } },
          { "l aa/0.50/60", "rest/0.40/0", "end/1.00" } },
        { "-, + and a dropped syllable", { { "banana", 60, 0.5 }, { "-", 62, 0.4 }, { "+", 64, 0.3 }, { "la", 65, 0.2 } },
          { "b ax/0.50/60", "cont/0.40/62", "n ae/0.30/64", "l aa/0.20/65", "end/1.00" } },
        { "two + notes", { { "banana", 60, 0.5 }, { "+", 62, 0.4 }, { "+", 64, 0.3 } },
          { "b ax/0.50/60", "n ae/0.40/62", "n ax/0.30/64", "end/1.00" } },
        { "a word the engine cannot split", { { "la", 60, 0.5 }, { "xyzzy", 62, 0.4 } },
          { "l aa/0.50/60", "rest/0.40/0", "end/1.00" } },
        { "the last note's word", { { "la", 60, 0.5 } }, { "l aa/0.50/60", "end/1.00" } },
        { "phoneme input", { { ".s ih ng", 60, 0.5 } }, { "s ih ng/0.50/60", "end/1.00" } },
    };

    for (const auto& c : cases)
    {
        engine.reset();
        EXPECT_EQ (sing (c.notes), c.expected) << c.name;
    }
}

// The onset offset moves the boundary with the note before: notes of 0.5 s,
// the middle one with an offset.
TEST_F (EngineFeedTest, OnsetOffsetMovesTheBoundaryWithinHalfTheNeighbours)
{
    struct Case { float offset; std::vector<double> durations; };
    const Case cases[] = {
        { 0.1f, { 0.6, 0.4, 0.5 } },
        { 0.4f, { 0.75, 0.25, 0.5 } },         // held to half the shorter neighbour
        { -0.1f, { 0.4, 0.6, 0.5 } },
        { unsetValue(), { 0.5, 0.5, 0.5 } },
    };

    for (const auto& c : cases)
    {
        engine.reset();
        auto middle = makeNote ("na", 62);
        middle.properties.tNoteOffset = c.offset;
        engine.feedNote (0.5, makeNote ("la", 60));
        engine.feedNote (0.5, middle);
        engine.feedNote (0.5, makeNote ("la", 64));
        engine.finishScore();

        const auto queue = session->queue();
        ASSERT_EQ (queue.size(), 4u);
        EXPECT_EQ (queue[1].what(), "n aa");

        for (size_t i = 0; i < 3; ++i)
            EXPECT_NEAR (queue[i].duration, c.durations[i], 1e-6) << "offset " << c.offset << ", note " << i;
    }

    // The offset of the first note has no note before it to move.
    engine.reset();
    auto first = makeNote ("la");
    first.properties.tNoteOffset = 0.2f;
    engine.feedNote (0.5, first);
    engine.feedNote (0.5, makeNote ("na"));
    engine.finishScore();
    EXPECT_EQ (describe (session->queue()), (std::vector<std::string> { "l aa/0.50/60", "n aa/0.50/60", "end/1.00" }));
}

// A lyric in the active user dictionary goes to the engine as phoneme input;
// one that is absent is split by the engine.
TEST_F (EngineFeedTest, DictionaryWordsGoAsPhonemeInput)
{
    auto* dictionary = UserDictionaryList::getOrOpen ("english", "arpabet", "mine");
    ASSERT_NE (dictionary, nullptr);
    ASSERT_TRUE (dictionary->setWord ("tomato", "t ax m aa t ow"));
    dictionary->setActive();

    sing ({ { "Tomato", 60, 0.5 }, { "hello", 62, 0.5 } });

    std::vector<std::string> texts;

    for (const auto& c : session->callsNamed ("eng_word_syllables"))
        texts.push_back (c.text);

    EXPECT_EQ (texts, (std::vector<std::string> { ".t ax m aa t ow", "hello" }));
    EXPECT_EQ (session->queue()[0].what(), "t ax m aa t ow");
}

// Notes without a sub-library get the one the descriptor chooses for their
// pitch; a note naming one keeps it; an invalid descriptor chooses none.
TEST_F (EngineFeedTest, SubLibraryChosenByPitch)
{
    session = loadDouble (engine, doubleVoice (
        "<SubLibrary><VALUE name=\"name\" val=\"default\"/><VALUE name=\"isDefault\" val=\"1\"/></SubLibrary>"
        "<SubLibrary><VALUE name=\"name\" val=\"high\"/><VALUE name=\"pitchRangeLow\" val=\"72\"/>"
        "<VALUE name=\"pitchRangeHigh\" val=\"97\"/></SubLibrary>"));

    auto named = makeNote ("la", 74);
    named.properties.sublib = "soft";
    named.properties.tSylOnset = 0.05f;
    named.properties.tSylCoda = 0.07f;
    named.properties.dF0Jitter = 0.5f;
    named.properties.wSylNucleus = -0.25f;
    engine.feedNote (0.5, makeNote ("la", 74));
    engine.feedNote (0.5, makeNote ("la", 60));
    engine.feedNote (0.5, named);
    engine.feedNote (0.5, makeNote ("hello", 76));
    engine.feedNote (0.5, makeNote ("+", 60));
    engine.finishScore();

    const auto q = session->queue();
    ASSERT_EQ (q.size(), 6u);
    EXPECT_EQ (q[0].sublib, "high");
    EXPECT_EQ (q[1].sublib, "default");
    EXPECT_EQ (q[2].sublib, "soft");
    EXPECT_EQ (q[3].sublib, "high");
    EXPECT_FALSE (q[4].hasSublib);                // a "+" note sings with its own settings

    // The record takes the note's syllable settings; unset ones keep the
    // engine's defaults.
    EXPECT_FLOAT_EQ (q[2].tSylOnset, 0.05f);
    EXPECT_FLOAT_EQ (q[2].tSylCoda, 0.07f);
    EXPECT_FLOAT_EQ (q[2].f0DetailGain, 0.5f);
    EXPECT_FLOAT_EQ (q[2].warpCurvature, -0.25f);
    EXPECT_EQ (q[0].tSylOnset, 0.0f);
    EXPECT_EQ (q[0].f0DetailGain, 1.0f);
    EXPECT_EQ (q[0].warpCurvature, 0.0f);

    // A descriptor that is not valid chooses nothing.
    VoiceDatabaseInfo invalid;
    invalid.language = "english";
    invalid.phoneset = "arpabet";
    engine.setVoiceDatabase (invalid);
    engine.reset();
    sing ({ { "la", 74, 0.5 } });
    EXPECT_FALSE (session->queue()[0].hasSublib);
}

// A control point with a glottal-source event: the envelope carries the
// event's settings and one key point per frame, the opening negated; the
// engine gets its own copy and ours is freed.
// A lyric the engine refuses (no syllables from text, more than a note can
// sing) keeps its time as a rest, and the instance keeps it to be reported,
// once, with why.
TEST_F (EngineFeedTest, RefusedLyricsAreSungAsRestsAndReported)
{
    sessiondouble::script().refusedWords["!?"] = ENG_ERR_NO_SYLLABLES;
    sessiondouble::script().refusedWords["la la la"] = ENG_ERR_TOO_MANY_PHONEMES;
    session = loadDouble (engine);

    EXPECT_EQ (sing ({ { "la", 60, 0.5 }, { "!?", 62, 0.25 }, { "la la la", 64, 0.5 }, { "!?", 65, 0.25 }, { "na", 67, 0.5 } }),
               (std::vector<std::string> { "l aa/0.50/60", "rest/0.25/0", "rest/0.50/0", "rest/0.25/0", "n aa/0.50/67", "end/1.00" }));
    EXPECT_EQ (engine.takeRefusedLyrics(),
               juce::StringArray ("\"!?\" gives no syllables", "\"la la la\" is too long to sing"));
    EXPECT_TRUE (engine.takeRefusedLyrics().isEmpty());
}

TEST_F (EngineFeedTest, ControlPointCarriesTheEventAsAnEnvelope)
{
    auto event = std::make_unique<GSEvent>();
    event->loop = false;
    event->filterCutoff = 300.0;
    event->filterSlope = 12.0;
    event->lowFreqAttenuation = 0.5;
    event->frames.clear();
    GSEventFrame a, b;
    a.index = 0;
    a.shapeReturn = 0.1; a.shapeOpen = 0.2; a.shapeSkewness = 0.3; a.shapeRandomness = 0.04;
    a.gain = 1.5; a.gainRandomness = 0.05; a.offset = 0.06; a.offsetRandomness = 0.07;
    b = a;
    b.index = 8;
    b.shapeOpen = -0.4;
    event->frames.add (a);
    event->frames.add (b);

    ControlValues v;
    v.f0 = 220.0f;
    v.tension = 0.25f;
    v.harmonicGain = 0.5f;
    v.noiseGain = 0.75f;
    v.formantScale = 1.1f;
    EXPECT_EQ (engine.addControlPoint (0.5, v, std::move (event)), ENG_OK);
    EXPECT_EQ (engine.addControlPoint (0.5, v), ENG_OK);

    const auto points = session->points();
    ASSERT_EQ (points.size(), 2u);
    const auto& p = points[0];
    EXPECT_EQ (p.time, 0.5f);
    EXPECT_EQ (p.f0, 220.0f);
    EXPECT_EQ (p.tension, 0.25f);
    EXPECT_EQ (p.harmonicGain, 0.5f);
    EXPECT_EQ (p.noiseGain, 0.75f);
    EXPECT_EQ (p.formantScale, 1.1f);
    ASSERT_TRUE (p.hasEnvelope);
    EXPECT_EQ (p.envelope.cycle, 0);
    EXPECT_EQ (p.envelope.filterCutoff, 300.0f);
    EXPECT_EQ (p.envelope.filterSlope, 12.0f);
    EXPECT_EQ (p.envelope.lowFreqGain, 0.5f);
    ASSERT_EQ (p.envelope.points.size(), 2u);

    const auto& k = p.envelope.points[1];
    EXPECT_EQ (k.pulse_index, 8);
    EXPECT_FLOAT_EQ (k.return_mean, 0.1f);
    EXPECT_FLOAT_EQ (k.skew_mean, 0.3f);
    EXPECT_FLOAT_EQ (k.open_mean, 0.4f);
    EXPECT_FLOAT_EQ (p.envelope.points[0].open_mean, -0.2f);
    EXPECT_FLOAT_EQ (k.return_random, 0.04f);
    EXPECT_FLOAT_EQ (k.skew_random, 0.04f);
    EXPECT_FLOAT_EQ (k.open_random, 0.04f);
    EXPECT_FLOAT_EQ (k.amplitude_mean, 1.5f);
    EXPECT_FLOAT_EQ (k.amplitude_random, 0.05f);
    EXPECT_FLOAT_EQ (k.offset_mean, 0.06f);
    EXPECT_FLOAT_EQ (k.offset_random, 0.07f);
    EXPECT_FALSE (points[1].hasEnvelope);
}

// Values the engine would refuse are brought into its range (each row one
// value changed from a plain point); only an out-of-order or negative time
// is still refused.
TEST_F (EngineFeedTest, ControlValuesAreMadeAcceptable)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();

    struct Case { const char* name; ControlValues in; ControlValues out; };
    const auto with = [] (float f0, float t, float h, float n, float s) { return ControlValues { f0, t, h, n, s }; };
    const float below2000 = std::nextafter (2000.0f, 0.0f);

    const Case cases[] = {
        { "note 96 lifted", with (2093.0f, 0, 1, 1, 1), with (below2000, 0, 1, 1, 1) },
        { "f0 exactly 2000", with (2000.0f, 0, 1, 1, 1), with (below2000, 0, 1, 1, 1) },
        { "no pitch", with (0.0f, 0, 1, 1, 1), with (0.0f, 0, 1, 1, 1) },
        { "f0 NaN", with (nan, 0, 1, 1, 1), with (0.0f, 0, 1, 1, 1) },
        { "f0 infinite", with (inf, 0, 1, 1, 1), with (0.0f, 0, 1, 1, 1) },
        { "tension above", with (200, 1.5f, 1, 1, 1), with (200, 1.0f, 1, 1, 1) },
        { "tension NaN", with (200, nan, 1, 1, 1), with (200, 0.0f, 1, 1, 1) },
        { "voicing under -1", with (200, 0, -0.3f, 1, 1), with (200, 0, 0.0f, 1, 1) },
        { "harmonic gain infinite", with (200, 0, inf, 1, 1), with (200, 0, 1.0f, 1, 1) },
        { "noise gain NaN", with (200, 0, 1, nan, 1), with (200, 0, 1, 1.0f, 1) },
        { "formant scale negative", with (200, 0, 1, 1, -2.0f), with (200, 0, 1, 1, 0.0f) },
    };

    for (const auto& c : cases)
    {
        engine.reset();
        EXPECT_EQ (engine.addControlPoint (1.0, c.in), ENG_OK) << c.name;
        const auto points = session->points();
        ASSERT_EQ (points.size(), 1u) << c.name;
        const auto& p = points[0];
        EXPECT_EQ (p.f0, c.out.f0) << c.name;
        EXPECT_EQ (p.tension, c.out.tension) << c.name;
        EXPECT_EQ (p.harmonicGain, c.out.harmonicGain) << c.name;
        EXPECT_EQ (p.noiseGain, c.out.noiseGain) << c.name;
        EXPECT_EQ (p.formantScale, c.out.formantScale) << c.name;
    }

    EXPECT_EQ (engine.addControlPoint (0.5, {}), ENG_ERR_TIME);
    EXPECT_EQ (engine.addControlPoint (-0.1, {}), ENG_ERR_TIME);
    EXPECT_EQ (session->points().size(), 1u);
}

TEST_F (EngineFeedTest, PhonemesForLyric)
{
    struct Case { const char* lyric; int pitch; std::vector<std::string> expected; };
    const Case cases[] = {
        { "hello", 60, { ".hh ax l ow" } },
        { ".s ih ng", 60, { ".s ih ng" } },
        { "+", 60, { "+" } },
        { "-", 60, { "-" } },
        { "la", -1, { "la" } },          // a rest stays as it is
        { "xyzzy", 60, {} },             // the engine cannot split it
    };

    for (const auto& c : cases)
    {
        auto note = makeNote (c.lyric, c.pitch);
        note.comment = "kept";
        const auto converted = engine.phonemesForLyric (note);
        std::vector<std::string> lyrics;

        for (const auto* n : converted)
        {
            lyrics.push_back (n->lyric.toStdString());
            EXPECT_EQ (n->comment, "kept");
            EXPECT_EQ (n->pitch, c.pitch);
        }

        EXPECT_EQ (lyrics, c.expected) << c.lyric;
    }

    // An empty syllable list gives the lyric ".".
    sessiondouble::script().syllables["hm"] = {};
    EngineInstance other;
    loadDouble (other);
    const auto converted = other.phonemesForLyric (makeNote ("hm"));
    ASSERT_EQ (converted.size(), 1);
    EXPECT_EQ (converted[0]->lyric, ".");
}

// The engine's render-step results mapped for the driver; samples read into
// every channel only when a whole request is ready.
TEST_F (EngineFeedTest, RenderStepAndReading)
{
    session->forceResults ({ 1, 2, 0 });
    EXPECT_EQ (engine.renderStep(), 0);
    EXPECT_EQ (engine.renderStep(), 2);
    EXPECT_EQ (engine.tryAcquire(), true);
    EXPECT_EQ (engine.renderStep(), 1);
    EXPECT_TRUE (engine.isInUse());             // the driver keeps its claim until it stops
    engine.release();

    // 0.3 s of a sine from a point at 440 Hz.
    ControlValues v;
    v.f0 = 440.0f;
    engine.addControlPoint (0.0, v);
    engine.setScoreTime (0.0);
    engine.enqueueLeadIn();
    engine.enqueueLeadIn();
    engine.feedNote (0.3, makeNote ("la"));
    engine.finishScore();

    while (engine.renderStep() == 0) {}

    const int ready = engine.samplesAvailable();
    EXPECT_EQ (ready, (int) ((0.3 - 0.04) * 44100));

    juce::AudioBuffer<float> buffer (2, 1500);
    buffer.clear();
    EXPECT_EQ (engine.readSamples (buffer, 100, 1000), 1000);
    EXPECT_EQ (buffer.getSample (0, 99), 0.0f);
    EXPECT_EQ (buffer.getSample (0, 1100), 0.0f);
    EXPECT_NE (buffer.getSample (0, 150), 0.0f);

    for (int i = 0; i < 1500; ++i)
        ASSERT_EQ (buffer.getSample (0, i), buffer.getSample (1, i));

    // Fewer ready than asked for: nothing is read.
    const int left = engine.samplesAvailable();
    EXPECT_EQ (engine.readSamples (buffer, 0, left + 1), 0);
    EXPECT_EQ (engine.samplesAvailable(), left);

    std::vector<float> block (EngineInstance::blockSamples);

    while (engine.samplesAvailable() >= EngineInstance::blockSamples)
        ASSERT_EQ (engine.readBlock (block.data()), EngineInstance::blockSamples);

    const int rest = engine.samplesAvailable();
    EXPECT_EQ (rest, left % EngineInstance::blockSamples);
    EXPECT_EQ (engine.readBlock (block.data()), 0);     // less than a block left
    EXPECT_EQ (engine.samplesAvailable(), rest);
}

// Without a session nothing reaches an engine and nothing breaks.
TEST_F (EngineFeedTest, WithoutASessionEverythingIsANoOp)
{
    EngineInstance none;
    EXPECT_EQ (none.getSession(), nullptr);
    none.feedNote (0.5, makeNote ("la"));
    none.feedRest (0.5);
    none.finishScore();
    none.setScoreTime (1.0);
    none.enqueueLeadIn();
    none.setBatchNotes (4);
    none.setUseLock (true);
    none.reset();
    EXPECT_EQ (none.setSampleRate (44100), 0);
    EXPECT_EQ (none.setBufferSeconds (10.0f), 0.0f);
    EXPECT_EQ (none.getLookbackNotes(), 0);
    EXPECT_EQ (none.samplesAvailable(), 0);
    EXPECT_EQ (none.getOutputCapacity(), 0);
    EXPECT_EQ (none.renderStep(), 1);
    EXPECT_EQ (none.addControlPoint (0.0, {}, std::make_unique<GSEvent>()), ENG_OK);
    EXPECT_EQ (none.phonemesForLyric (makeNote ("hello")).size(), 0);
    juce::AudioBuffer<float> buffer (1, 16);
    EXPECT_EQ (none.readSamples (buffer, 0, 16), 0);
    float block[EngineInstance::blockSamples];
    EXPECT_EQ (none.readBlock (block), 0);
}

// A reset empties the session and what the instance still holds.
TEST_F (EngineFeedTest, ResetForgetsTheDelayLineAndThePendingWord)
{
    engine.feedNote (0.5, makeNote ("banana"));
    engine.feedNote (0.5, makeNote ("+"));
    engine.feedNote (0.5, makeNote ("+"));
    engine.reset();
    EXPECT_TRUE (session->queue().empty());

    engine.feedNote (0.5, makeNote ("+"));
    engine.finishScore();
    EXPECT_EQ (describe (session->queue()), (std::vector<std::string> { "rest/0.50/0", "end/1.00" }));
}

} // namespace EngineInstanceFeedTest_cpp
