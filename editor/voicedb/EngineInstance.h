#pragma once

#include "EngineSyllable.h"
#include "VoiceDatabaseInfo.h"
#include "model/Note.h"

#include <atomic>
#include <memory>

class EngineLoader;

// The editor's owner of one engine session: one per track, one in the
// dictionary editor. It knows the voice database it sings with, creates and
// loads its session in two load steps (run by its loader thread or the
// loading window), and lets one driver at a time feed the session.
//
// Threads: the load steps run on a loader or progress-window thread while
// nothing else drives the instance; the owner waits for them (the loader's
// listener, or the window's end) before it uses the session. isLoaded,
// tryAcquire and release may be called from any thread.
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

private:
    struct SessionDeleter
    {
        void operator() (EngineSession* s) const noexcept { eng_destroy (s); }
    };

    std::unique_ptr<EngineSession, SessionDeleter> session;
    // Set only while session holds a loaded database: cleared before the
    // session goes, set after the load succeeded.
    std::atomic<bool> databaseLoaded { false };
    VoiceDatabaseInfo voice;
    const juce::String langDataPath;
    std::unique_ptr<EngineLoader> loader;
    std::atomic<bool> inUse { false };

    // The onset-offset delay line and the word being placed over its notes.
    std::unique_ptr<Note> heldNote;
    double heldDuration = 0.0;
    std::unique_ptr<Note> previousNote;
    double previousDuration = 0.0;
    std::unique_ptr<Note> pendingNote;
    double pendingDuration = 0.0;      // 0: nothing pending
    juce::OwnedArray<EngineSyllable> syllables;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EngineInstance)
};
