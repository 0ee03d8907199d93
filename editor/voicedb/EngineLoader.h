#pragma once

#include <juce_core/juce_core.h>

class EngineInstance;

// A background thread ("EngineLoader") that creates an engine instance's
// session and, unless createOnly, loads its voice database, then tells its
// listener. The owner sets createOnly and listener, calls launch, and does
// not use the instance's session before engineLoaded arrives.
//
// Deleting the loader never kills it: the destructor asks it to stop and
// waits until the load step it is in has ended (a load step cannot be
// interrupted). A loader that was asked to stop skips the database load and
// does not call its listener.
class EngineLoader : public juce::Thread
{
public:
    struct Listener
    {
        // Called on the loader's thread once run has finished.
        virtual void engineLoaded() {}

    protected:
        ~Listener() = default;
    };

    explicit EngineLoader (EngineInstance& engineToLoad);
    ~EngineLoader() override;

    // When true, run creates the session and loads no database (and leaves
    // the instance's in-use flag alone).
    bool createOnly = false;
    Listener* listener = nullptr;

    // Starts the thread at the framework's low priority.
    void launch();

    void run() override;

private:
    EngineInstance& engine;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EngineLoader)
};
