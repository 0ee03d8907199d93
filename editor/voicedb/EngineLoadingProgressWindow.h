#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

class EngineInstance;

// The modal window "Loading" with a progress bar and no cancel button, whose
// thread creates an engine instance's session and loads its voice database.
//
// The framework's window would kill its thread a second after anything ended
// its modal state (the time limit when cancelling); this one waits for the
// load to end instead, however long it takes, and never kills it. Its
// progress bar shows a value that only the message thread writes (the
// framework's own bar reads a value that its thread writes unguarded).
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
    struct ProgressMirror : juce::Timer
    {
        explicit ProgressMirror (EngineLoadingProgressWindow& w) : window (w) {}
        void timerCallback() override { window.shownProgress = window.loadProgress.load(); }
        EngineLoadingProgressWindow& window;
    };

    EngineInstance& engine;
    std::atomic<bool> succeeded { false };
    std::atomic<double> loadProgress { 0.0 };  // written by the thread
    double shownProgress = 0.0;                // the bar's value: message thread only
    ProgressMirror progressMirror { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EngineLoadingProgressWindow)
};

// Loads the voice database already stored in the engine instance behind the
// window "Loading", centred around the component (may be null), while the
// message loop keeps running; a failure shows the warning "Failed to load the
// voice database." / "There could be a version mismatch or data corruption."
// and leaves the instance with a session but no database. The caller has
// stopped playback. Message thread only.
void loadVoiceDatabaseWithProgress (juce::Component* componentToCentreAround, EngineInstance& engine);
