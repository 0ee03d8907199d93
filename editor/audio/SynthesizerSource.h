#pragma once

#include "model/ExpressionBuffer.h"
#include "model/Project.h"
#include "voicedb/EngineInstance.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <memory>

// Plays one track: an audio source that the mixer asks for blocks of
// samples, and a "Synthesis Thread" that keeps the track's engine session
// supplied with notes and control points ahead of playback and calls its
// render step. At each start the thread takes a private copy of the track
// (edits made during playback are heard from the next start); the control
// values come from the track's live expression buffer. The position is the
// playback clock: it moves with the samples delivered, stays put while
// synthesis lags behind (an under-run), and runs on in silence once the
// track is finished.
//
// Playback: set the track, engine, listener and settings; setPosition;
// requestStart (claims the engine); the mixer's prepareToPlay starts the
// thread, getNextAudioBlock is called per block, releaseResources stops the
// thread (cooperatively, waiting for it) and frees the engine. A seek is a
// stop, setPosition and a new start. Offline (rendering to a file):
// prepareForRender, renderBlock until finished, stop.
//
// Threads: the message thread calls the setters, requestStart and
// updateMixer, and sets the track and engine only while the source is
// stopped; the synthesis thread does all feeding and rendering; the audio
// thread calls prepareToPlay, getNextAudioBlock and releaseResources (the
// latter two never together). The audio thread reads only atomics and the
// session's output (never the project): the mixer settings reach it through
// updateMixer. Whoever stops playback holds no write lock of the track's
// model meanwhile: the synthesis thread may be waiting for a read lock.
class SynthesizerSource : public juce::Thread,
                          public juce::AudioSource
{
public:
    // Told on the synthesis thread when a start's first rendering is done.
    struct Listener
    {
        virtual void prerenderFinished() {}

    protected:
        ~Listener() = default;
    };

    SynthesizerSource();
    ~SynthesizerSource() override;

    //==============================================================================
    // Message thread, while stopped. The track and buffer are not owned.
    void setTrack (Track* track, ExpressionBuffer* expressionBuffer);
    void setEngineInstance (EngineInstance* engine);
    void setListener (Listener* listener);
    // Notes outside [low, high) are left out when high > low.
    void setPitchRange (int low, int high);

    // The engine settings (the shell clamps them).
    void setPrerenderedBlocks (int blocks);
    void setRealtimeNoteBuffer (int notes);
    void setFrameBufferSeconds (double seconds);
    void setSilencePadding (double seconds);
    int getPrerenderedBlocks() const noexcept { return prerenderedBlocks.load(); }
    int getRealtimeNoteBuffer() const noexcept { return realtimeNoteBuffer.load(); }
    double getFrameBufferSeconds() const noexcept { return frameBufferSeconds.load(); }
    double getSilencePadding() const noexcept { return silencePadding.load(); }

    void setPosition (double seconds);
    double getPosition() const noexcept { return position.load(); }
    // No start is pending that has not been rendered ahead yet.
    bool isReady() const noexcept { return ! resetRequested.load(); }
    bool isFinished() const noexcept { return finished.load(); }
    // Whether the engine failed since the last start (the source is then
    // finished with only a part of the track sung).
    bool hasFailed() const noexcept { return failed.load(); }
    // The end of the last note of the live project, in seconds.
    double getEndSeconds() const;

    // Publishes the track's gain, pan and mute and whether another track of
    // its project is soloed, for the audio thread. Call after every change
    // of any track's mixer settings and of the track list (the source also
    // calls it in setTrack and requestStart).
    void updateMixer();

    // Claims the engine for playback and asks for a start at the position:
    // false without a track, when the engine has no voice database loaded
    // (with a "Playback Error" alert, shown asynchronously), or when another
    // driver holds the engine.
    bool requestStart();

    //==============================================================================
    // Audio source.
    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override;
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

    //==============================================================================
    // Offline mode, on the render job's thread. prepareForRender claims the
    // engine and queues the whole track from the position on (false when the
    // engine is in use or does not take the rate); each renderBlock makes one
    // render step and then delivers one block of EngineInstance::blockSamples
    // (1024) samples when that many are ready, else nothing. The job calls
    // it until the source is finished.
    bool prepareForRender (int sampleRate);
    int renderBlock (float* out);
    // Feeds one note of the copy with its duration through the copy's tempo map.
    void feedNote (const Note& note);
    // Resets the engine, frees it and drops the copy; a start requested and
    // not yet rendered is cancelled.
    void stop();

    //==============================================================================
    // The control values of one expression frame.
    static ControlValues computeControlValues (const ExpressionFrame& frame);
    // Fades a copied event at tick x: in over fadeIn ticks from its onset,
    // out over fadeOut ticks before its end.
    static void fadeEvent (GSEvent& event, juce::int64 x);

    // The synthesiser's delay: the session's output ends this long before
    // the end of what was queued, so the last note needs a rest after it.
    static constexpr double synthesiserDelaySeconds = 0.04;

private:
    void run() override;

    // The track copy's reset, from the position on; with feedAll the whole
    // track is queued at once.
    void resetPass (bool feedAll);
    // Feeds the notes of the look-ahead window (when feed) and makes one
    // render step; false when the caller should not go on at once.
    bool prerenderPass (bool feed);
    // Tells the user, once per batch, of the lyrics the engine refused to
    // sing (their notes went to it as rests).
    void reportRefusedLyrics();
    // The notes [first, end) of the copy, their control points, and the
    // close of the score when they reach its end.
    void feedNotes (int first, int end, bool closesScore);
    // The control points of the frames of [a, b] ticks.
    void feedControlPoints (juce::int64 a, juce::int64 b);

    Track* workingTrack() const noexcept;
    int noteCount() const noexcept;
    const Note& noteAt (int index) const noexcept;
    double secondsOf (const Note& note) const;
    // The rest after the last note: the padding, and never less than the
    // synthesiser's delay and one block, so the last note is sung whole.
    double closingRestSeconds() const;
    // How many samples a start renders ahead before playback begins.
    int prerenderTarget() const;

    // Stops the thread cooperatively and waits for it, however long.
    void stopSynthesisThread();

    Track* track = nullptr;
    ExpressionBuffer* expressionBuffer = nullptr;
    EngineInstance* engine = nullptr;
    Listener* listener = nullptr;
    std::atomic<int> pitchRangeLow { 0 }, pitchRangeHigh { 0 };

    std::unique_ptr<Project> snapshot;

    // The channel gains, on the audio thread only.
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> leftGain, rightGain;
    // The published left and right targets, two floats in one word.
    std::atomic<juce::uint64> gainTargets { 0 };

    std::atomic<bool> claimed { false };
    std::atomic<bool> resetRequested { false };
    std::atomic<bool> finished { false };
    std::atomic<bool> failed { false };
    std::atomic<double> position { 0.0 };

    std::atomic<double> sampleRate { 44100.0 };
    std::atomic<double> blockSize { 512.0 };
    std::atomic<int> prerenderedBlocks { 10 };
    std::atomic<int> realtimeNoteBuffer { 5 };
    std::atomic<double> frameBufferSeconds { 5.0 };
    std::atomic<double> silencePadding { 0.2 };

    // The synthesis side's state (one thread at a time).
    double renderStart = 0.0;
    int cursor = 0;
    double lastControlTime = -1.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SynthesizerSource)
};
