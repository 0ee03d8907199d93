// The synthesis source against the session test double and a real
// expression buffer: control values, the start of synthesis inside a word,
// the look-ahead window, under-runs, the end of a song, the channel gains and
// their ramps, glottal-source events, offline rendering and the refusals.
#include "SynthesisTestSupport.h"

#include "ui/ModalShow.h"

#include <cmath>
#include <memory>

namespace SynthesizerSourceTest_cpp
{

using namespace synthtest;

namespace
{
    const sessiondouble::RecordedPoint* pointAt (const std::vector<sessiondouble::RecordedPoint>& points, double t)
    {
        for (const auto& p : points)
            if (std::abs (p.time - t) < 1e-4)
                return &p;

        return nullptr;
    }

    std::vector<std::string> queueWhat (const sessiondouble::Session& s)
    {
        std::vector<std::string> out;

        for (const auto& n : s.queue())
            out.push_back (n.what());

        return out;
    }

    bool everyPointAccepted (const sessiondouble::Session& s)
    {
        for (const auto& c : s.callsNamed ("eng_add_control_point"))
            if (c.result != ENG_OK)
                return false;

        return true;
    }

    struct CountingListener : SynthesizerSource::Listener
    {
        void prerenderFinished() override
        {
            threadName = juce::Thread::getCurrentThread() != nullptr ? juce::Thread::getCurrentThread()->getThreadName()
                                                                      : juce::String();
            ++calls;
        }

        std::atomic<int> calls { 0 };
        juce::String threadName;
    };
}

// Control values from frames of known expression: A4 gives 440 Hz, the
// curves give tension, the two gains and the formant scale; a rest has no
// pitch. Every point is accepted, in time order.
TEST_F (SourceTest, ControlValuesFollowTheExpression)
{
    addNote (track, 0.5, 1.0, 69);
    const struct { ParameterKind kind; float value; } curves[] = {
        { loudness, 6.0f }, { tension, 0.4f }, { breathiness, 0.2f }, { voicing, -0.5f }, { gender, 0.6f }
    };

    for (const auto& c : curves)
        track.drawParameterLine (c.kind, 0, c.value, ticksAt (3.0), c.value);

    startExpression();
    ASSERT_TRUE (source.prepareForRender (44100));

    const auto points = session->points();
    ASSERT_FALSE (points.empty());
    EXPECT_TRUE (everyPointAccepted (*session));

    for (size_t i = 1; i < points.size(); ++i)
        ASSERT_LT (points[i - 1].time, points[i].time);

    const auto* mid = pointAt (points, 1.0);
    ASSERT_NE (mid, nullptr);
    EXPECT_NEAR (mid->f0, 440.0f, 0.01f);
    EXPECT_NEAR (mid->tension, 0.25f, 1e-5f);                  // 6 / 12 x 0.1 + 0.4 x 0.5
    EXPECT_NEAR (mid->harmonicGain, 0.666760f, 1e-5f);         // 10^((6 - 2.4 - 1.1) / 20) x 0.5
    EXPECT_NEAR (mid->noiseGain, 2.371374f, 1e-5f);            // 10^((6 + 1.5) / 20)
    EXPECT_NEAR (mid->formantScale, 0.740818f, 1e-5f);         // e^-0.3

    const auto* rest = pointAt (points, 0.2);
    ASSERT_NE (rest, nullptr);
    EXPECT_EQ (rest->f0, 0.0f);
}

// The clamps of the control values: tension, breathiness and gender act
// within -1.2..1.2, the tension sent stays within -1..1.
TEST (SynthesizerSource, ControlValueClamps)
{
    struct Case { float loudness, tension, breathiness, gender; float t, h, n, s; };
    const Case cases[] = {
        { 0.0f, 3.0f, 0.0f, 0.0f, 0.6f, 0.436516f, 1.0f, 1.0f },           // T held at 1.2
        { 0.0f, -3.0f, 0.0f, 0.0f, -0.96f, 2.290868f, 1.0f, 1.0f },
        { 120.0f, 1.0f, 0.0f, 0.0f, 1.0f, 501187.2f, 1.0e6f, 1.0f },       // tension held at 1
        { 0.0f, 0.0f, 5.0f, -5.0f, 0.0f, 0.467735f, 2.818383f, 1.822119f },
        { 0.0f, 0.0f, -5.0f, 0.0f, 0.0f, 1.0f, 0.354813f, 1.0f },            // no breath subtracted below 0
    };

    for (const auto& c : cases)
    {
        ExpressionFrame f;
        f.basePitch = 261.6256f;
        f.loudness = c.loudness;
        f.tension = c.tension;
        f.breathiness = c.breathiness;
        f.gender = c.gender;
        const auto v = SynthesizerSource::computeControlValues (f);
        EXPECT_NEAR (v.f0, 261.6256f, 1e-3f);
        EXPECT_NEAR (v.tension, c.t, 1e-5f);
        EXPECT_NEAR (v.harmonicGain, c.h, c.h * 1e-5f);
        EXPECT_NEAR (v.noiseGain, c.n, c.n * 1e-5f);
        EXPECT_NEAR (v.formantScale, c.s, 1e-5f);
    }

    // Vibrato and deviation multiply the base pitch.
    ExpressionFrame f;
    f.basePitch = 220.0f;
    f.pitchDeviation = 2.0f;
    f.vibrato = 0.05f;
    f.vibratoEnvelope = 2.0f;
    EXPECT_NEAR (SynthesizerSource::computeControlValues (f).f0, 440.0f * std::exp (0.1f), 1e-3f);
}

// Where synthesis starts: at the word under the position, with the score
// time of that word's first note, one lead-in for each missing context note
// and the notes before it as context. Points before the position would lie
// before the session's time 0: none is sent, and every point sent is taken.
TEST (SynthesizerSource, StartsAtTheWordUnderThePosition)
{
    struct Case
    {
        double position;
        int leadIns;
        double scoreTime;
        std::vector<std::string> queue;
    };
    const Case cases[] = {
        { 0.0, 2, 0.0, { "lead-in", "lead-in", "l aa", "l aa", "hh ax", "l ow", "cont", "n aa", "rest", "end" } },
        { 1.5, 1, -0.5, { "lead-in", "l aa", "l aa", "hh ax", "l ow", "cont", "n aa", "rest", "end" } },
        { 3.5, 0, -1.5, { "l aa", "l aa", "hh ax", "l ow", "cont", "n aa", "rest", "end" } },   // on the "+" note
        { 4.2, 0, -2.2, { "l aa", "l aa", "hh ax", "l ow", "cont", "n aa", "rest", "end" } },   // on the "-" note
        { 5.5, 0, -0.5, { "hh ax", "l ow", "cont", "n aa", "rest", "end" } },                  // "-" is no context note
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.position);
        Rig rig;
        addNotes (rig.track, 0.0, { { "la", 60, 1.0 }, { "la", 62, 1.0 }, { "hello", 64, 1.0 }, { "+", 65, 1.0 },
                                    { "-", 67, 1.0 }, { "na", 69, 1.0 } });
        rig.startExpression();
        rig.source.setPosition (c.position);
        ASSERT_TRUE (rig.source.prepareForRender (44100));

        EXPECT_EQ ((int) rig.session->callsNamed ("eng_enqueue_lead_in").size(), c.leadIns);
        EXPECT_NEAR (rig.session->scoreTime(), c.scoreTime, 1e-9);
        EXPECT_EQ (queueWhat (*rig.session), c.queue);

        const auto points = rig.session->points();
        ASSERT_FALSE (points.empty());
        EXPECT_GE (points.front().time, 0.0f);
        EXPECT_LE (points.front().time, 0.0051f);
        EXPECT_TRUE (everyPointAccepted (*rig.session));
    }
}

// The look-ahead window: 15 lyric notes or 15 seconds past the position,
// whichever reaches further, and the last note (with the closing rest and
// the end note) once the window reaches the one before it.
TEST (SynthesizerSource, LookAheadWindow)
{
    struct Case
    {
        const char* name;
        int notes;
        double length;
        bool alternateHold;       // every other note "-"
        double spanEnd;           // where the control points end
        bool closed;
    };
    const Case cases[] = {
        { "15 lyric notes of 2 s", 40, 2.0, false, 30.0, false },
        { "15 seconds of short notes", 60, 0.5, false, 15.0, false },
        { "held notes do not count", 40, 1.0, true, 29.0, false },
        { "the last note comes with the one before", 16, 2.0, false, 32.0, true },
        { "two notes short of the end", 17, 2.0, false, 30.0, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Rig rig;

        for (int i = 0; i < c.notes; ++i)
            addNote (rig.track, i * c.length, c.length, 60 + i % 12, c.alternateHold && i % 2 == 1 ? "-" : "la");

        rig.startExpression();
        rig.session->setHold (true);
        rig.source.setPosition (0.0);
        ASSERT_TRUE (rig.source.requestStart());
        rig.source.prepareToPlay (512, 44100.0);
        ASSERT_TRUE (waitFor ([&] { return rig.session->renderSteps() > 0; }));

        const auto points = rig.session->points();
        ASSERT_FALSE (points.empty());
        EXPECT_NEAR (points.back().time, c.spanEnd - 0.005, 1e-3);
        EXPECT_EQ (rig.session->callsNamed ("eng_enqueue_end").size(), c.closed ? 1u : 0u);
        rig.source.releaseResources();
    }

    // As the position moves on, so does the window.
    Rig rig;

    for (int i = 0; i < 40; ++i)
        addNote (rig.track, i * 2.0, 2.0, 60);

    rig.startExpression();
    ASSERT_TRUE (rig.play());
    ASSERT_TRUE (rig.pullUntil ([&] { return rig.source.getPosition() >= 10.0; }));
    EXPECT_TRUE (waitFor ([&] { return rig.session->points().back().time >= 39.99f; }));
}

// An under-run holds the position and plays silence; once the track is
// finished (here by a failing render step) the position runs on in silence.
TEST_F (SourceTest, UnderRunHoldsThePositionAndAFinishedSourceAdvances)
{
    for (int i = 0; i < 20; ++i)
        addNote (track, i * 2.0, 2.0, 60);

    startExpression();
    ASSERT_TRUE (play());

    session->setHold (true);
    // Drain what is ready; then the blocks are under-runs.
    ASSERT_TRUE (waitFor ([&]
    {
        const double before = source.getPosition();
        pull (source, 512);
        return source.getPosition() == before;
    }));

    const double held = source.getPosition();
    EXPECT_GT (held, 0.1);

    for (int k = 0; k < 3; ++k)
    {
        const auto block = pull (source, 512);
        EXPECT_EQ (source.getPosition(), held);
        EXPECT_EQ (block.getMagnitude (0, 512), 0.0f);
    }

    EXPECT_FALSE (source.isFinished());
    session->setHold (false);
    ASSERT_TRUE (pullUntil ([&] { return source.getPosition() > held + 0.5; }));

    // A render step fails: the source is finished and its thread ends; what
    // was rendered is still played, to its last sample, then the position
    // runs on in silence.
    session->forceResults ({ 0 });
    ASSERT_TRUE (waitFor ([&] { return source.isFinished() && ! source.isThreadRunning(); }));
    ASSERT_TRUE (pullUntil ([&] { return engine.samplesAvailable() < 512; }));
    // The last partial block (padded), then nothing is left.
    pull (source, 512);
    EXPECT_EQ (engine.samplesAvailable(), 0);

    for (int k = 0; k < 3; ++k)
    {
        const double before = source.getPosition();
        const auto block = pull (source, 512);
        EXPECT_DOUBLE_EQ (source.getPosition(), before + 512 / 44100.0);
        EXPECT_EQ (block.getMagnitude (0, 512), 0.0f);
    }

    // The failure left the engine claimed by its driver until it stops.
    EXPECT_TRUE (engine.isInUse());
    source.releaseResources();
    EXPECT_FALSE (engine.isInUse());
}

// The end of a song while the session's output is full: the session
// answers "all rendered" before its last frames are out. The source neither
// calls itself finished then nor asks again without pause, and plays the
// whole song: the last note whole, even without padding.
TEST_F (SourceTest, EndOfSongWithAFullOutput)
{
    session->script.outputCapacity = 8192;
    session->base->output_ring_size = 8192;
    addNotes (track, 0.0, { { "la", 60, 0.5 }, { "la", 62, 0.5 } });
    startExpression();
    source.setSilencePadding (0.0);
    ASSERT_TRUE (play());
    ASSERT_TRUE (waitFor ([&] { return session->callsNamed ("eng_enqueue_end").size() == 1; }));

    // Nothing is read for a while: the output stays full.
    const int steps = session->renderSteps();
    std::this_thread::sleep_for (std::chrono::milliseconds (300));
    EXPECT_LT (session->renderSteps() - steps, 300) << "the source asks the full session again at once";
    EXPECT_FALSE (source.isFinished());

    long delivered = 0;
    ASSERT_TRUE (pullUntil ([&]
    {
        return source.isFinished() && engine.samplesAvailable() < 512;
    }));
    delivered = (long) std::llround (source.getPosition() * 44100.0);

    // The closing rest covers the synthesiser's delay and the block a
    // finished source leaves unread.
    const auto rests = session->queue();
    ASSERT_GE (rests.size(), 2u);
    EXPECT_EQ (rests[rests.size() - 2].what(), "rest");
    EXPECT_GE (rests[rests.size() - 2].duration, SynthesizerSource::synthesiserDelaySeconds + 1024 / 44100.0);
    EXPECT_GE (delivered, (long) (1.0 * 44100));
    EXPECT_LE (session->rendered() - delivered, 512);
}

// Once finished, the samples left (fewer than a block) are delivered at the
// start of the next block, its rest silent: nothing rendered stays unread,
// and the position moves by the whole block.
TEST_F (SourceTest, AFinishedSourceDeliversItsLastPartialBlockPadded)
{
    addNotes (track, 0.0, { { "la", 60, 0.5 }, { "la", 62, 0.5 } });
    startExpression();
    source.setSilencePadding (0.0);
    ASSERT_TRUE (play());
    // Whole blocks only, until less than one is left and the source has
    // finished: a pull with less than a block available would deliver the
    // last partial block itself if the source finished just before it.
    ASSERT_TRUE (waitFor ([&]
    {
        if (engine.samplesAvailable() >= 512)
            pull (source, 512);
        else if (source.isFinished())
            return true;

        return false;
    }));

    const int left = engine.samplesAvailable();
    ASSERT_GT (left, 0) << "the song ends on a block boundary: nothing to check";
    const auto rendered = session->history();
    const double before = source.getPosition();

    const auto block = pull (source, 512);
    EXPECT_EQ (engine.samplesAvailable(), 0);
    EXPECT_DOUBLE_EQ (source.getPosition(), before + 512 / 44100.0);

    // The centre's channel gains are 1.
    for (int i = 0; i < left; ++i)
        ASSERT_EQ (block.getSample (0, i), rendered[rendered.size() - (size_t) left + (size_t) i]) << i;

    for (int i = left; i < 512; ++i)
        ASSERT_EQ (block.getSample (0, i), 0.0f) << i;
}

// Gains, pan, mute and solo, with a 20 ms linear ramp from silence at the
// start and from the old gains after a change.
TEST (SynthesizerSource, ChannelGainsAndTheirRamps)
{
    struct Case
    {
        const char* name;
        double gainDecibel, pan;
        bool muted, solo, otherSolo;
        float left, right;
    };
    const Case cases[] = {
        { "centre", 0.0, 0.0, false, false, false, 1.0f, 1.0f },
        { "pan -1", 0.0, -1.0, false, false, false, 1.0f, 0.0f },
        { "pan 0.5", 0.0, 0.5, false, false, false, 0.5f, 1.0f },
        { "-6 dB", -6.0, 0.0, false, false, false, 0.501187f, 0.501187f },
        { "-100 dB", -100.0, 0.0, false, false, false, 0.0f, 0.0f },
        { "muted", 0.0, 0.0, true, false, false, 0.0f, 0.0f },
        { "another track soloed", 0.0, 0.0, false, false, true, 0.0f, 0.0f },
        { "soloed with another", 0.0, 0.0, false, true, true, 1.0f, 1.0f },
    };
    constexpr int ramp = 882;   // floor (0.02 x 44100)

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Rig rig;
        addNote (rig.track, 0.0, 2.0, 69);
        TrackMixer mixer;
        mixer.gainDecibel = c.gainDecibel;
        mixer.pan = c.pan;
        mixer.muted = c.muted;
        mixer.solo = c.solo;
        rig.track.setMixer (mixer);

        if (c.otherSolo)
        {
            auto* other = new Track();
            TrackMixer soloed;
            soloed.solo = true;
            other->setMixer (soloed);
            rig.project.addTrack (other);
        }

        rig.startExpression();
        ASSERT_TRUE (rig.play());

        juce::AudioBuffer<float> out (2, 4096);
        for (int b = 0; b < 8; ++b)
        {
            juce::AudioBuffer<float> block = pull (rig.source, 512);
            out.copyFrom (0, b * 512, block, 0, 0, 512);
            out.copyFrom (1, b * 512, block, 1, 0, 512);
        }

        // Muted or not, the samples were read: the position moved on.
        EXPECT_NEAR (rig.source.getPosition(), 4096 / 44100.0, 1e-9);

        const auto dry = rig.session->history();
        ASSERT_GE (dry.size(), 4096u);

        auto gainAt = [&] (int ch, int i) { return out.getSample (ch, i) / dry[(size_t) i]; };
        auto findLoud = [&] (int from) { while (std::abs (dry[(size_t) from]) < 0.2f) ++from; return from; };

        for (int ch = 0; ch < 2; ++ch)
        {
            const float target = ch == 0 ? c.left : c.right;
            const int half = findLoud (ramp / 2), late = findLoud (3000);
            EXPECT_NEAR (gainAt (ch, half), target * (half + 1) / (float) ramp, 1e-4f) << "channel " << ch;
            EXPECT_NEAR (gainAt (ch, late), target, 1e-5f) << "channel " << ch;
        }
    }

    // A change during playback ramps from the old gains to the new ones.
    Rig rig;
    addNote (rig.track, 0.0, 2.0, 69);
    rig.startExpression();
    ASSERT_TRUE (rig.play());

    for (int b = 0; b < 4; ++b)
        pull (rig.source, 512);

    TrackMixer panned;
    panned.pan = -1.0;
    rig.track.setMixer (panned);
    rig.source.updateMixer();
    const auto block = pull (rig.source, 512);
    const auto dry = rig.session->history();
    int i = 400;
    while (std::abs (dry[(size_t) (2048 + i)]) < 0.2f) ++i;
    EXPECT_NEAR (block.getSample (0, i) / dry[(size_t) (2048 + i)], 1.0f, 1e-5f);
    EXPECT_NEAR (block.getSample (1, i) / dry[(size_t) (2048 + i)], 1.0f - (i + 1) / (float) ramp, 1e-4f);
}

// A glottal-source event over part of a note: points inside it carry its
// envelope, faded in and out at its edges, and none outside. An event wholly
// inside the span is considered too.
TEST_F (SourceTest, PartialGlottalEventIsFadedAtItsEdges)
{
    addNote (track, 0.0, 1.0, 69);

    auto makeEvent = [] (double start, double length)
    {
        auto* e = new GSEvent();
        e->onset = ticksAt (start);
        e->duration = ticksAt (start + length) - e->onset;
        e->filterSlope = 12.0;
        e->lowFreqAttenuation = 0.5;
        e->filterCutoff = 200.0;
        e->frames.clear();
        GSEventFrame f;
        f.shapeReturn = 0.8;
        f.shapeOpen = 0.4;
        f.gain = 2.0;
        f.offset = 0.1;
        e->frames.add (f);
        return e;
    };

    auto* partial = makeEvent (0.25, 0.25);
    const auto fade = (double) partial->fadeIn;
    track.addGSEvent (partial);
    track.addGSEvent (makeEvent (0.6, 0.1));
    startExpression();
    ASSERT_TRUE (source.prepareForRender (44100));

    const auto points = session->points();

    for (const auto& p : points)
    {
        const bool inside = (p.time >= 0.25f && p.time < 0.5f) || (p.time >= 0.6f && p.time < 0.7f);
        ASSERT_EQ (p.hasEnvelope, inside) << p.time;
    }

    struct Case { double t; double k; };
    const double k = (double) (ticksAt (0.26) - ticksAt (0.25)) / fade;
    const Case cases[] = {
        { 0.375, 1.0 }, { 0.26, k }, { 0.49, k }, { 0.65, 1.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.t);
        const auto* p = pointAt (points, c.t);
        ASSERT_NE (p, nullptr);
        ASSERT_EQ (p->envelope.points.size(), 1u);
        const auto& kp = p->envelope.points[0];
        EXPECT_NEAR (kp.return_mean, 0.8 * c.k, 1e-3);
        EXPECT_NEAR (kp.open_mean, -0.4 * c.k, 1e-3);
        EXPECT_NEAR (kp.amplitude_mean, 2.0 - (1.0 - c.k), 1e-3);
        EXPECT_NEAR (kp.offset_mean, 0.1 * c.k, 1e-3);
        EXPECT_NEAR (p->envelope.filterSlope, 12.0 * c.k, 1e-2);
        EXPECT_NEAR (p->envelope.lowFreqGain, 0.5 * c.k, 1e-3);
        EXPECT_EQ (p->envelope.filterCutoff, 200.0f);
    }
}

// Offline: the refusals, the engine's settings, and the song in whole
// 1024-sample blocks.
TEST_F (SourceTest, OfflineRenderingInWholeBlocks)
{
    addNote (track, 0.0, 1.0, 60);
    startExpression();

    // No track; the engine held by another driver; a rate the engine does
    // not take (the engine is free again afterwards).
    SynthesizerSource alone;
    alone.setEngineInstance (&engine);
    EXPECT_FALSE (alone.prepareForRender (44100));

    ASSERT_TRUE (engine.tryAcquire());
    EXPECT_FALSE (source.prepareForRender (44100));
    engine.release();

    session->script.refuseRatesAbove = 48000;
    EXPECT_FALSE (source.prepareForRender (96000));
    EXPECT_FALSE (engine.isInUse());

    ASSERT_TRUE (source.prepareForRender (44100));
    EXPECT_TRUE (engine.isInUse());
    EXPECT_EQ (session->callsNamed ("eng_set_batch_notes").back().number, 24);
    EXPECT_EQ (session->callsNamed ("eng_set_buffer_seconds").back().number, 10.0);
    EXPECT_EQ (session->callsNamed ("eng_set_use_lock").back().number, 0);

    long total = 0;

    for (int k = 0; k < 100000 && ! source.isFinished(); ++k)
    {
        float block[EngineInstance::blockSamples];
        const int n = source.renderBlock (block);
        ASSERT_TRUE (n == 0 || n == EngineInstance::blockSamples) << n;
        total += n;
    }

    EXPECT_TRUE (source.isFinished());
    EXPECT_NEAR (source.getPosition(), total / 44100.0, 1e-9);
    // The note and the 0.2 s padding less the synthesiser's delay, but for
    // the last part-block.
    EXPECT_NEAR ((double) session->rendered(), (1.2 - 0.04) * 44100, 2.0);
    EXPECT_EQ (total, session->rendered() / 1024 * 1024);
    EXPECT_EQ (source.renderBlock (nullptr), 0);

    source.stop();
    EXPECT_FALSE (engine.isInUse());
    EXPECT_EQ (session->callsNamed ("eng_reset").size(), 2u);   // the start's and the stop's
}

// Requests to start: refused without a track, without a loaded voice (with
// the "Playback Error" alert, shown later on the message thread) and while
// another driver holds the engine; a start is told to the listener from
// the synthesis thread once rendered ahead, and the engine is set up for
// playback.
TEST_F (SourceTest, StartRequests)
{
    addNote (track, 0.0, 1.0, 60);
    startExpression();

    SynthesizerSource noTrack;
    noTrack.setEngineInstance (&engine);
    EXPECT_FALSE (noTrack.requestStart());

    juce::String title, message;
    ModalShow::ScopedHandler answer ([&] (ModalShow::Request& r)
    {
        title = r.alert->getName();
        message = ModalShow::getAlertMessage (*r.alert);
        return 1;
    });

    EngineInstance unloaded;
    SynthesizerSource noVoice;
    noVoice.setTrack (&track, &expression);
    noVoice.setEngineInstance (&unloaded);
    EXPECT_FALSE (noVoice.requestStart());
    EXPECT_TRUE (title.isEmpty());                                   // not shown at once
    EXPECT_TRUE (lirenta::test::runMessageLoopUntil ([&] { return title.isNotEmpty(); }, 60000));
    EXPECT_EQ (title, "Playback Error");
    EXPECT_EQ (message, "No voice database has been loaded.");

    ASSERT_TRUE (engine.tryAcquire());
    EXPECT_FALSE (source.requestStart());
    engine.release();

    CountingListener listener;
    source.setListener (&listener);
    ASSERT_TRUE (play());
    EXPECT_TRUE (waitFor ([&] { return listener.calls.load() == 1; }));
    EXPECT_EQ (listener.threadName, "Synthesis Thread");
    EXPECT_EQ (session->callsNamed ("eng_set_sample_rate").back().number, 44100);
    EXPECT_EQ (session->callsNamed ("eng_set_batch_notes").back().number, 5);
    EXPECT_EQ (session->callsNamed ("eng_set_buffer_seconds").back().number, 10.0);
    EXPECT_EQ (session->callsNamed ("eng_set_use_lock").back().number, 1);
    EXPECT_TRUE (engine.isInUse());

    // Stopped: the thread ended, the session emptied, the engine free; a
    // seek starts again with another reset pass.
    source.releaseResources();
    EXPECT_FALSE (source.isThreadRunning());
    EXPECT_FALSE (engine.isInUse());
    EXPECT_EQ (session->callsNamed ("eng_reset").size(), 2u);
    EXPECT_EQ (engine.samplesAvailable(), 0);

    ASSERT_TRUE (play (0.5));
    EXPECT_TRUE (waitFor ([&] { return listener.calls.load() == 2; }));
}

// Starting past the last note: finished at once, the position runs on in
// silence.
TEST_F (SourceTest, StartPastTheLastNote)
{
    addNote (track, 0.0, 1.0, 60);
    startExpression();
    ASSERT_TRUE (play (5.0));
    EXPECT_TRUE (source.isFinished());

    const auto block = pull (source, 512);
    EXPECT_EQ (block.getMagnitude (0, 512), 0.0f);
    EXPECT_DOUBLE_EQ (source.getPosition(), 5.0 + 512 / 44100.0);
    EXPECT_TRUE (session->queue().empty());
}

// Stopping waits for the render step in progress to return: the thread is
// asked to end and waited for, never killed.
TEST_F (SourceTest, StopWaitsForTheStepInProgress)
{
    for (int i = 0; i < 10; ++i)
        addNote (track, i * 2.0, 2.0, 60);

    startExpression();
    ASSERT_TRUE (play());

    session->setStepDelay (std::chrono::milliseconds (700));
    const int steps = session->renderSteps();
    ASSERT_TRUE (waitFor ([&] { return session->renderSteps() > steps + 1; }));

    source.releaseResources();
    EXPECT_FALSE (source.isThreadRunning());
    EXPECT_EQ (session->completedSteps(), session->renderSteps());
    EXPECT_FALSE (engine.isInUse());
}

} // namespace SynthesizerSourceTest_cpp
