// The framework's X window system (its display connection and lock) is
// declared only with its X headers.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include "app/WindowEventPump.h"

namespace
{
// Often enough that nobody notices a wait; the check reads no socket.
constexpr int checkIntervalMs = 10;
}

WindowEventPump::WindowEventPump()
{
    startTimer (checkIntervalMs);
}

WindowEventPump::~WindowEventPump()
{
    stopTimer();
}

bool WindowEventPump::dispatchQueuedEvents()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;

    if (display == nullptr)
        return false;

    int connection = -1;

    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        auto* x = juce::X11Symbols::getInstance();

        if (x->xEventsQueued (display, QueuedAlready) <= 0)
            return false;

        connection = x->xConnectionNumber (display);
    }

    // The reader that runs when the socket is readable: it takes events
    // until the queue is empty.
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (connection);
    return true;
}

void WindowEventPump::timerCallback()
{
    dispatchQueuedEvents();
}
