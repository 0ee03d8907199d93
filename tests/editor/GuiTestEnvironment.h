#pragma once

// Shared by the editor's window tests: include it in one or more files of a
// test program. It starts JUCE's message manager on the test thread (after
// preparing the X display) for the whole program, and offers temporary
// folders (support/appfolder.h) and a way to let the message loop run.

#include "ui/DisplaySetup.h"
#include "support/appfolder.h"
#include "support/screengrab.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

// Readable failure messages for JUCE's string lists.
namespace juce
{
inline void PrintTo (const StringArray& strings, std::ostream* os)
{
    *os << "{" << strings.joinIntoString ("|") << "}";
}
}

namespace lirenta::test
{
class GuiEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        prepareDisplayForWindows();
        juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }

    void TearDown() override { juce.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};

inline ::testing::Environment* const guiEnvironment = ::testing::AddGlobalTestEnvironment (new GuiEnvironment());

// Lets the message loop deliver messages and timers for ms milliseconds,
// and on until every message posted before the call has been delivered (on
// a busy machine the time may be over before the loop got to them).
inline void runMessageLoop (int ms)
{
    auto* messages = juce::MessageManager::getInstance();
    auto delivered = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([delivered] { *delivered = true; });
    messages->runDispatchLoopUntil (ms);

    const auto giveUp = juce::Time::getMillisecondCounter() + 120000;

    while (! *delivered && ! messages->hasStopMessageBeenSent() && juce::Time::getMillisecondCounter() < giveUp)
        messages->runDispatchLoopUntil (10);
}

// Runs the message loop until done() holds or timeoutMs has passed; true
// when done() held.
inline bool runMessageLoopUntil (const std::function<bool()>& done, int timeoutMs)
{
    auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! done())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return false;

        runMessageLoop (20);
    }

    return true;
}

// Ends whatever modal loop runs after ms milliseconds with the given result,
// so a test whose own answer goes astray fails instead of hanging; stopped
// when it goes out of scope, so nothing of it outlives the test.
class ModalLoopWatchdog : private juce::Timer
{
public:
    ModalLoopWatchdog (int ms, int result) : result (result) { startTimer (ms); }
    ~ModalLoopWatchdog() override { stopTimer(); }

private:
    void timerCallback() override
    {
        stopTimer();
        if (auto* modal = juce::Component::getCurrentlyModalComponent())
            modal->exitModalState (result);
    }

    const int result;
};
}
