// Three threads on one synthesis source: the message thread starts, seeks
// and stops playback and edits notes, curves, the mixer and the track list,
// while an audio thread pulls 512-sample blocks through the framework's audio
// source player and the synthesis thread feeds the session (the test
// double). Run under ThreadSanitizer: no report, no deadlock, and every stop
// waits for the render step in progress.
#include "SynthesisTestSupport.h"

#include "editor/model/expression_fixtures.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <random>

namespace SynthesizerSourceThreadTest_cpp
{

using namespace synthtest;

TEST (SynthesizerSourceThreads, MessageThreadEditsWhileTheAudioThreadPulls)
{
    const expression_fixtures::Watchdog watchdog ("MessageThreadEditsWhileTheAudioThreadPulls", 240);
    Rig rig;
    const char* lyrics[] = { "la", "hello", "+", "-", "na" };

    for (int i = 0; i < 40; ++i)
        addNote (rig.track, i * 0.4, 0.4, 55 + i % 14, lyrics[i % 5]);

    rig.startExpression();
    rig.session->setStepDelay (std::chrono::microseconds (100));

    juce::AudioSourcePlayer player;
    player.prepareToPlay (44100.0, 512);

    std::atomic<bool> stopAudio { false };
    std::atomic<long> blocks { 0 };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> out (2, 512);

        while (! stopAudio.load())
        {
            player.audioDeviceIOCallbackWithContext (nullptr, 0, out.getArrayOfWritePointers(), 2, 512, {});
            ++blocks;
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });

    std::mt19937 rng (25);
    auto pick = [&] (int n) { return (int) (rng() % (unsigned) n); };

    auto start = [&] (double at)
    {
        rig.source.setPosition (at);
        ASSERT_TRUE (rig.source.requestStart());
        player.setSource (&rig.source);
    };

    auto stop = [&]
    {
        player.setSource (nullptr);
        EXPECT_FALSE (rig.source.isThreadRunning());
        EXPECT_EQ (rig.session->completedSteps(), rig.session->renderSteps());
        EXPECT_FALSE (rig.engine.isInUse());
    };

    bool playing = false;
    int inserted = 0;

    for (int step = 0; step < 60; ++step)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (5 + pick (25)));

        switch (pick (7))
        {
            case 0:     // start, or seek while playing
                if (playing)
                    stop();

                start (0.1 * pick (160));
                playing = true;
                break;

            case 1:     // stop
                if (playing)
                    stop();

                playing = false;
                break;

            case 2:     // a note moves
            {
                TimeRange range;
                Note* n = rig.track.notes[pick (rig.track.notes.size())];

                {
                    const juce::ScopedWriteLock w (rig.track.getNotesLock());
                    n->pitch = 55 + pick (14);
                    n->onset += ticksAt (0.01) * (pick (3) - 1);
                }

                rig.track.updateNotePosition (n, range);
                rig.expression.invalidate (rig.project.ticksToSeconds (range.begin) - 1.0,
                                           rig.project.ticksToSeconds (range.end) + 1.0);
                break;
            }

            case 3:     // a note comes and goes
            {
                TimeRange range;
                auto* n = new Note();
                n->onset = ticksAt (16.0 + 0.1 * pick (20));
                n->duration = ticksAt (0.3);
                n->lyric = "la";
                rig.track.addNoteWithRange (n, range);
                rig.expression.invalidate (15.0, 19.0);

                if (pick (2) == 0)
                {
                    rig.track.removeNote (n, range);
                    rig.expression.invalidate (15.0, 19.0);
                }

                break;
            }

            case 4:     // a curve stroke
            {
                const double a = 0.1 * pick (150);
                rig.track.drawParameterLine (pick (2) == 0 ? pitchDelta : loudness, ticksAt (a), (float) pick (200) - 100.0f,
                                             ticksAt (a + 1.0), 0.0f);
                rig.expression.invalidate (a, a + 1.0);
                break;
            }

            case 5:     // the mixer
            {
                TrackMixer m = rig.track.getMixer();
                m.pan = 0.5 * (pick (5) - 2);
                m.gainDecibel = -3.0 * pick (4);
                m.muted = pick (4) == 0;
                m.solo = pick (3) == 0;
                rig.track.setMixer (m);
                rig.source.updateMixer();
                break;
            }

            default:    // a track inserted before it (the source's track moves)
            {
                auto* t = new Track();
                TrackMixer m;
                m.solo = pick (2) == 0;
                t->setMixer (m);
                rig.project.insertTrack (t, 0);
                ++inserted;
                rig.source.updateMixer();
                break;
            }
        }
    }

    if (playing)
        stop();

    // However slow the machine (the random stops may all come before the
    // first render step), a last start plays on until the session renders.
    start (0.0);
    EXPECT_TRUE (waitFor ([&] { return rig.source.isReady() && rig.session->renderSteps() > 0; }, 120000));
    stop();

    stopAudio = true;
    audio.join();

    EXPECT_GT (blocks.load(), 100);
    EXPECT_GT (rig.session->renderSteps(), 0);
    EXPECT_EQ (rig.project.getNumTracks(), 1 + inserted);
}

} // namespace SynthesizerSourceThreadTest_cpp
