#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

class EngineInstance;

// The modal window "Loading" with a progress bar and no cancel button, whose
// thread creates an engine instance's session and loads its voice database.
//
// The framework's window would kill its thread a second after anything ended
// its modal state (the time limit when cancelling); this one waits for the
// load to end instead, however long it takes, and never kills it.
class EngineLoadingProgressWindow : public juce::ThreadWithProgressWindow
{
public:
    EngineLoadingProgressWindow (EngineInstance& engineToLoad, juce::Component* componentToCentreAround);
    ~EngineLoadingProgressWindow() override;

    void run() override;

    // Whether the session was created and its database (if any) loaded; read
    // once the thread has ended.
    bool hasSucceeded() const noexcept { return succeeded.load(); }

private:
    EngineInstance& engine;
    std::atomic<bool> succeeded { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EngineLoadingProgressWindow)
};

// Loads the voice database already stored in the engine instance behind the
// window "Loading", centred around the component (may be null), while the
// message loop keeps running; a failure shows the warning "Failed to load the
// voice database." / "There could be a version mismatch or data corruption."
// and leaves the instance with a session but no database. The caller has
// stopped playback. Message thread only.
void loadVoiceDatabaseWithProgress (juce::Component* componentToCentreAround, EngineInstance& engine);
