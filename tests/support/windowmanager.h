#pragma once

// A window manager on a window test's own X server, and where the X server
// has the program's windows under it. Kept apart from the tests' own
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
// server has it; empty while it is not shown (not mapped, or mapped in a
// frame that is not) and without one.
juce::Rectangle<int> nativeWindowBounds (const juce::Component& window);

// The rectangle on the screen of the frame that the window manager has put
// around the component's native window (the window itself without a window
// manager); empty while it is not shown and without one.
juce::Rectangle<int> frameBounds (const juce::Component& window);

// Raises the window over the screen's other windows from a connection of
// its own, on a screen without a window manager (where the program's windows
// are the root's children), and returns once the server has done it and told
// the clients that watch the stacking. Under a window manager the request
// goes to the manager, which raises the window (as it does on a click) in
// its own time.
void raiseWindow (const juce::Component& window);

// Gives the window's size limits on the server a fixed size (width, height),
// from a connection of its own: what the server still holds of an earlier
// size while requests the framework has sent about the new one have not
// reached it.
void holdSizeLimits (const juce::Component& window, juce::Point<int> size);

}
