#include "EngineLoader.h"

#include "EngineInstance.h"

EngineLoader::EngineLoader (EngineInstance& engineToLoad)
    : juce::Thread ("EngineLoader"), engine (engineToLoad)
{
}

EngineLoader::~EngineLoader()
{
    // The framework's own destructor would come after run's object is gone,
    // and its stop would kill the thread after a time limit: stop here and
    // wait for as long as the load step takes.
    signalThreadShouldExit();
    waitForThreadToExit (-1);
}

void EngineLoader::launch()
{
    startThread (juce::Thread::Priority::low);
}

void EngineLoader::run()
{
    if (! engine.loadStep (0))
    {
        engine.release();
    }
    else if (! createOnly)
    {
        if (! threadShouldExit())
            engine.loadStep (1);

        engine.release();
    }

    if (listener != nullptr && ! threadShouldExit())
        listener->engineLoaded();
}
