#pragma once

// Helpers of the tests that drive the session test double: an engine
// instance loaded on a double session, tracks built in seconds, and a stand-in
// for the mixer's calls.
#include "editor/GuiTestEnvironment.h"
#include "support/sessiondouble.h"

#include "audio/SynthesizerSource.h"
#include "voicedb/EngineInstance.h"

#include <chrono>
#include <functional>
#include <thread>

namespace synthtest
{
    // Ticks of a time in seconds at the default 120 beats per minute.
    inline juce::int64 ticksAt (double seconds) { return (juce::int64) std::llround (seconds * 2.0 * ticksPerQuarterNote); }

    // Adds a note of [start, start + length) seconds to a live track.
    inline Note* addNote (Track& track, double start, double length, int pitch, const juce::String& lyric = "la")
    {
        auto* n = new Note();
        n->onset = ticksAt (start);
        n->duration = ticksAt (start + length) - n->onset;
        n->pitch = pitch;
        n->lyric = lyric;
        // No vibrato: the sung pitch is the note's.
        n->properties.dF0Vbr = 0.0f;
        track.addNote (n);
        return n;
    }

    // Notes laid end to end from start, one per (lyric, pitch, length).
    struct NoteSpec
    {
        const char* lyric;
        int pitch;
        double length;
    };

    inline void addNotes (Track& track, double start, std::initializer_list<NoteSpec> notes)
    {
        for (const auto& n : notes)
        {
            addNote (track, start, n.length, n.pitch, n.lyric);
            start += n.length;
        }
    }

    // The syllable table of the double sessions.
    inline void scriptSyllables()
    {
        sessiondouble::reset();
        auto& table = sessiondouble::script().syllables;
        table["la"] = { { "l", "aa" } };
        table["na"] = { { "n", "aa" } };
        table["hello"] = { { "hh", "ax" }, { "l", "ow" } };
        table["banana"] = { { "b", "ax" }, { "n", "ae" }, { "n", "ax" } };
        table["tomato"] = { { "t", "ax" }, { "m", "ey" }, { "t", "ow" } };
    }

    // A valid descriptor of a voice (the double loads any folder); subLibraries
    // is the descriptor's SubLibrary elements.
    inline VoiceDatabaseInfo doubleVoice (const juce::String& subLibraries = {})
    {
        const juce::File folder ("/tmp/lirenta-double-voice");
        const auto info = VoiceDatabaseInfo::fromXmlText (
            "<Database name=\"Double\" language=\"english\" phoneset=\"arpabet\" version=\"001\">"
                + subLibraries + "</Database>", folder);
        EXPECT_TRUE (info.valid);
        return info;
    }

    // Creates and loads a double session in the engine.
    inline sessiondouble::Session* loadDouble (EngineInstance& engine, const VoiceDatabaseInfo& voice = doubleVoice())
    {
        engine.setVoiceDatabase (voice);
        EXPECT_TRUE (engine.loadStep (0));
        EXPECT_TRUE (engine.loadStep (1));
        EXPECT_TRUE (engine.isLoaded());
        return sessiondouble::of (engine.getSession());
    }

    // Polls cond every millisecond for up to timeoutMs; true when it held.
    inline bool waitFor (const std::function<bool()>& cond, int timeoutMs = 20000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

        while (! cond())
        {
            if (std::chrono::steady_clock::now() > end)
                return false;

            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        return true;
    }

    // One block of n samples from the source into a stereo buffer, as the
    // mixer asks for it.
    inline juce::AudioBuffer<float> pull (SynthesizerSource& source, int n, int channels = 2)
    {
        juce::AudioBuffer<float> buffer (channels, n);
        buffer.clear();
        source.getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 0, n));
        return buffer;
    }

    // A live project of one track with its expression buffer, an engine on a
    // double session, and a source playing the track.
    struct Rig
    {
        Rig()
        {
            scriptSyllables();
            session = loadDouble (engine);
            source.setTrack (&track, &expression);
            source.setEngineInstance (&engine);
        }

        ~Rig()
        {
            source.releaseResources();
            expression.stop();
        }

        // Starts the expression thread once the track holds its notes.
        void startExpression()
        {
            expression.setPitchRange (23, 97);
            expression.start();
        }

        // requestStart and prepareToPlay (512 at 44.1 kHz), then waits until
        // the start is rendered ahead; false when either failed.
        bool play (double from = 0.0)
        {
            source.setPosition (from);

            if (! source.requestStart())
                return false;

            source.prepareToPlay (512, 44100.0);
            return waitFor ([this] { return source.isReady(); });
        }

        // Pulls 512-sample blocks (waiting out under-runs) until done holds;
        // false after timeoutMs.
        bool pullUntil (const std::function<bool()>& done, int timeoutMs = 20000)
        {
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

            while (! done())
            {
                if (std::chrono::steady_clock::now() > end)
                    return false;

                const double before = source.getPosition();
                pull (source, 512);

                if (source.getPosition() == before)
                    std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }

            return true;
        }

        Project project;
        Track& track = *project.getTrack (0);
        ExpressionBuffer expression { &track, 0.005 };
        EngineInstance engine;
        SynthesizerSource source;
        sessiondouble::Session* session = nullptr;
    };

    class SourceTest : public ::testing::Test, protected Rig
    {
    };
}
