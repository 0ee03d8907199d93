#pragma once

#include "EngineSyllable.h"
#include "VoiceDatabaseInfo.h"
#include "model/GSEvent.h"
#include "model/Note.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <memory>
#include <utility>
#include <vector>

class EngineLoader;

// The five values of one control point.
struct ControlValues
{
    float f0 = 0.0f;            // Hz; 0 or below: no pitch here
    float tension = 0.0f;       // -1 .. 1
    float harmonicGain = 1.0f;  // linear, >= 0
    float noiseGain = 1.0f;     // linear, >= 0
    float formantScale = 1.0f;  // >= 0
};

// The editor's owner of one engine session: one per track, one in the
// dictionary editor. It knows the voice database it sings with, creates and
// loads its session in two load steps (run by its loader thread or the
// loading window), lets one driver at a time feed the session, and turns a
// track's notes and expression into the engine's notes and control points.
//
// On the way to the engine, each note's onset offset (tNoteOffset) moves the
// boundary with the note before it (notes reach the engine two notes late),
// and the syllables of a word are spread over the word's note and the "+"
// notes after it; "-" notes hold the syllable before them.
//
// Threads: the load steps run on a loader or progress-window thread while
// nothing else drives the instance; the owner waits for them before it uses
// the session. The driver that holds the instance (tryAcquire) feeds notes
// and control points, renders and resets on its one thread; with the
// session's use-lock set, another thread may read samples meanwhile
// (samplesAvailable, readSamples, readBlock). phonemesForLyric may be called
// from another thread while a driver runs: the front end is used under a
// lock that the driver holds only for one syllable split or render step.
// isLoaded, tryAcquire, release and isInUse may be called from any thread.
class EngineInstance
{
public:
    // No session, an empty voice database, the "lang-data" folder of the
    // application folder, and a loader bound to this instance.
    EngineInstance();
    // Waits for a running loader to finish, then ends the session.
    ~EngineInstance();

    // Takes a copy of the descriptor to sing with (loaded at the next load).
    void setVoiceDatabase (const VoiceDatabaseInfo& info);
    // Replaces only the language and phoneme set of the descriptor.
    void setLanguage (const juce::String& language, const juce::String& phonemeSet);
    const VoiceDatabaseInfo& getVoiceDatabase() const noexcept { return voice; }

    // The two load steps. Step 0 ends the current session (clearing the
    // loaded flag) and creates a new one for the descriptor's language and
    // phoneme set; false when none results. Step 1 loads the descriptor's
    // folder into the session; false when the engine refuses it. Step 1
    // without a folder, and any other step, give true.
    bool loadStep (int step);

    // A session exists and a voice database was loaded into it.
    bool isLoaded() const noexcept { return databaseLoaded.load(); }

    // Claims the instance for one driver: false when another holds it.
    bool tryAcquire() noexcept;
    void release() noexcept;
    bool isInUse() const noexcept { return inUse.load(); }

    // The session (null before the first load step); for the driver that
    // holds the instance.
    EngineSession* getSession() const noexcept { return session.get(); }
    // The loader thread bound to this instance (deleted with it).
    EngineLoader& getLoader() noexcept { return *loader; }
    // Full path of the language data folder handed to the engine.
    const juce::String& getLangDataPath() const noexcept { return langDataPath; }

    //==============================================================================
    // Forwards to the session; each does nothing (or gives 0) without one.
    int setSampleRate (double rate);               // the rate in use
    float setBufferSeconds (float seconds);        // the frame ring length in use
    void setBatchNotes (int notes);
    void setUseLock (bool useLock);
    void setScoreTime (double seconds);
    void enqueueLeadIn();
    int getLookbackNotes();
    int enqueueNote (const NoteRecord& note);      // the engine's status
    int samplesAvailable() const;
    // How many samples the session's output can hold (0 without a session).
    int getOutputCapacity() const noexcept;

    // Reads numSamples samples into every channel of buffer from startSample
    // when at least that many are available, else nothing; returns the count
    // delivered (the session may drop some as its pre-roll). Allocates
    // nothing, so it may run on the audio thread.
    int readSamples (juce::AudioBuffer<float>& buffer, int startSample, int numSamples);
    // Reads exactly blockSamples (1024) samples into out when that many are
    // available, else nothing; returns the count delivered.
    static constexpr int blockSamples = 1024;
    int readBlock (float* out);

    // One render step: 0 progress (or waiting for room), 2 every queued note
    // rendered, 1 an engine failure, and 1 without a session.
    int renderStep();

    //==============================================================================
    // Feeding the score (the driver's thread).

    // Enters a note lasting duration seconds into the onset-offset delay
    // line; the note two places back goes on to the engine.
    void feedNote (double duration, const Note& note);
    // feedNote with a rest.
    void feedRest (double duration);
    // Sends what the delay line and the word being placed still hold, then
    // the engine's end-of-score note.
    void finishScore();

    // Queues one control point at time seconds of the session's time axis.
    // Values the engine would refuse are made acceptable first: f0 is held
    // below 2000 Hz, tension within -1..1, the gains and the formant scale at
    // 0 or above, and non-finite values take the defaults (f0 0, tension 0,
    // the others 1). The event, if any, becomes the point's glottal
    // envelope. Returns the engine's status (0 accepted; a time below 0 or
    // before the previous point's is refused with 101), and 0 without a
    // session.
    int addControlPoint (double time, const ControlValues& values, std::unique_ptr<GSEvent> event = {});

    // Empties the session's queues and rings and everything pending here.
    // The in-use flag stays.
    void reset();

    // The lyrics the engine refused since the last call, each with why
    // ("gives no syllables", "is too long to sing"): their notes are sung
    // as rests, keeping their time. Any thread.
    juce::StringArray takeRefusedLyrics();

    // The note with its lyric turned into phoneme input ("." and the
    // phonemes of all its syllables, separated by spaces): one copy for a
    // word, an unchanged copy for a rest, "-" or "+", none without a session
    // or when the engine cannot split the word.
    juce::OwnedArray<Note> phonemesForLyric (const Note& note);

    //==============================================================================
    // The glottal-source editor's plots of one event frame.

    // 512 pairs (flow sample i minus flow sample 513, spectrum dB at i) of the
    // frame's pulse at Rd rd and f0 Hz, sampled at rate per second with 1024
    // points.
    static std::vector<std::pair<float, float>> computeGlottalFlowSpectrum (const GSEventFrame& frame, float rd,
                                                                            float f0, float rate);

    struct PulseShape
    {
        double te = 0.0, tp = 0.0;  // seconds
        double ta = 0.0;            // fraction of the period
    };
    static PulseShape computeGlottalPulseShape (const GSEventFrame& frame, float rd, float f0);

    // The key point of an event frame: return, skewness and the negated
    // opening, each with the shape randomness; gain and offset with theirs.
    static GlottalKeyPoint toKeyPoint (const GSEventFrame& frame) noexcept;

private:
    struct SessionDeleter
    {
        void operator() (EngineSession* s) const noexcept { eng_destroy (s); }
    };

    // The syllables of a lyric: a word, or phoneme input; from the active
    // user dictionary when it knows the word. Null when the engine cannot
    // split it.
    StringList* syllablesOf (const juce::String& lyric);
    void feedSyllables (double duration, const Note& note);
    void emitFirstSyllable();
    // Sends the pending word with all its remaining syllables merged, and
    // forgets the word.
    void flushPendingWord();
    void flushAsRest (double duration);
    void enqueueAndFree (NoteRecord* record);

    std::unique_ptr<EngineSession, SessionDeleter> session;
    // Set only while session holds a loaded database: cleared before the
    // session goes, set after the load succeeded.
    std::atomic<bool> databaseLoaded { false };
    VoiceDatabaseInfo voice;
    const juce::String langDataPath;
    std::unique_ptr<EngineLoader> loader;
    std::atomic<bool> inUse { false };

    // The session's front end (its script state) serves one call at a time.
    juce::CriticalSection frontEndLock;

    // The onset-offset delay line and the word being placed over its notes.
    std::unique_ptr<Note> heldNote;
    double heldDuration = 0.0;
    std::unique_ptr<Note> previousNote;
    double previousDuration = 0.0;
    std::unique_ptr<Note> pendingNote;
    double pendingDuration = 0.0;      // 0: nothing pending
    juce::OwnedArray<EngineSyllable> syllables;

    juce::CriticalSection refusedLock;
    juce::StringArray refusedLyrics;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EngineInstance)
};
