#pragma once

// A window manager on a window test's own X server, and what the X server
// says about the program's windows under it. Kept apart from the tests' own
// files: X11's headers define names that clash with JUCE's.

#include <juce_gui_basics/juce_gui_basics.h>

namespace lirenta::test
{
// openbox on the display of the test (each window test has an X server of
// its own), from its start until it has marked the root window as managed
// to the end of the scope. Nothing is started when a window manager runs
// already; running() is false when none runs (openbox missing).
class ScopedWindowManager
{
public:
    ScopedWindowManager();
    ~ScopedWindowManager();

    bool running() const noexcept { return managed; }

private:
    juce::ChildProcess process;
    bool started = false, managed = false;
};

// The rectangle of the component's native window on the screen as the X
// server has it (empty without one).
juce::Rectangle<int> nativeWindowBounds (const juce::Component& window);

// Whether the window manager stacks the upper window's frame above the
// lower one's (the windows are compared by their ancestors that are the
// root window's children).
bool isStackedAbove (const juce::Component& upper, const juce::Component& lower);
}
