// The program's message loop ends at every quit, wherever the quit message
// is delivered. Each case runs in a process of its own (a quit ends the
// process's message manager for good); a loop that does not end is stopped
// by an alarm.

#include "editor/GuiTestEnvironment.h"

#include "app/MessageLoop.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace MessageLoopTest_cpp
{
// Far longer than any case takes on a busy machine (under a second).
constexpr unsigned watchdogSeconds = 120;

// A question box run modally, answered from a timer while its loop runs,
// as a click answers it; returns the answer. The framework's modal loop
// goes on for a moment after the answer, in rounds that find nothing.
int askAndAnswer (const juce::String& title, int answer)
{
    juce::AlertWindow box (title, "Do you want to save the changes?", juce::MessageBoxIconType::QuestionIcon);
    box.addButton ("Save", 1);
    box.addButton ("Don't Save", 2);
    box.addButton ("Cancel", 0);
    juce::Component::SafePointer<juce::Component> shown (&box);
    juce::Timer::callAfterDelay (20, [shown, answer]
    {
        if (shown != nullptr)
            shown->exitModalState (answer);
    });
    return box.runModalLoop();
}

// What the editor's quit does once "Don't Save" is chosen: the boxes still
// up leave their modal loops, and the framework is told to quit.
void quitLikeTheEditor (juce::Component* boxBeneath)
{
    if (askAndAnswer ("Quit", 2) != 2)
        std::_Exit (2);

    if (boxBeneath != nullptr)
        boxBeneath->exitModalState (0);

    juce::MessageManager::getInstance()->stopDispatchLoop();
}

struct Case
{
    const char* name;
    std::function<void()> arrange;   // before the loop runs
};

TEST (MessageLoopDeathTest, EndsAtEveryQuitWhereverItIsDelivered)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    const Case cases[] = {
        // The quit taken by the callback that asked: a menu command, or a
        // close request handed over by a timer.
        { "a callback asks, is answered, quits", []
          {
              juce::MessageManager::callAsync ([] { quitLikeTheEditor (nullptr); });
          } },
        // As with the demo song whose instrumental is missing: the
        // "Invalid Input" box is up, and the close request comes from a
        // timer inside its modal loop.
        { "a box is up; inside its loop a timer asks, is answered, quits", []
          {
              juce::MessageManager::callAsync ([]
              {
                  juce::AlertWindow beneath ("Invalid Input", "Failed to load the audio file.",
                                             juce::MessageBoxIconType::WarningIcon);
                  beneath.addButton ("OK", 1);
                  juce::Component::SafePointer<juce::Component> shown (&beneath);
                  juce::Timer::callAfterDelay (20, [shown] { quitLikeTheEditor (shown.getComponent()); });
                  beneath.runModalLoop();
              });
          } },
        // A quit posted before the loop runs (Ctrl+C during the start-up).
        { "the quit comes before the loop", [] { juce::MessageManager::getInstance()->stopDispatchLoop(); } },
    };

    for (const auto& c : cases)
    {
        EXPECT_EXIT ({
            alarm (watchdogSeconds);
            c.arrange();
            MessageLoop::run();
            std::fprintf (stderr, "the loop ended\n");
            std::_Exit (0);
        }, ::testing::ExitedWithCode (0), "the loop ended") << c.name;
    }
}

} // namespace MessageLoopTest_cpp
