#include "EngineLoadingProgressWindow.h"

#include "EngineInstance.h"
#include "ui/ModalShow.h"

namespace
{
    // A negative time limit makes the framework wait for the thread without
    // limit when the window ends, instead of killing it.
    constexpr int waitWithoutLimit = -1;
}

EngineLoadingProgressWindow::EngineLoadingProgressWindow (EngineInstance& engineToLoad,
                                                          juce::Component* componentToCentreAround)
    : juce::ThreadWithProgressWindow (TRANS ("Loading"), false, false, waitWithoutLimit, {}, componentToCentreAround),
      engine (engineToLoad)
{
    getAlertWindow()->addProgressBarComponent (shownProgress);
    progressMirror.startTimer (30);
}

EngineLoadingProgressWindow::~EngineLoadingProgressWindow()
{
    // run belongs to this class: the thread must be over before it goes.
    stopThread (waitWithoutLimit);
    progressMirror.stopTimer();
}

void EngineLoadingProgressWindow::run()
{
    loadProgress = 0.1;

    if (! engine.loadStep (0))
    {
        succeeded = false;
        return;
    }

    loadProgress = 0.7;
    succeeded = engine.loadStep (1);

    if (succeeded)
        loadProgress = 1.0;
}

void loadVoiceDatabaseWithProgress (juce::Component* componentToCentreAround, EngineInstance& engine)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto window = std::make_unique<EngineLoadingProgressWindow> (engine, componentToCentreAround);
    window->runThread (juce::Thread::Priority::normal);

    if (! window->hasSucceeded())
        ModalShow::showMessage (juce::MessageBoxIconType::WarningIcon,
                                TRANS ("Failed to load the voice database."),
                                TRANS ("There could be a version mismatch or data corruption."),
                                componentToCentreAround);

    window.reset();
}
