#pragma once

#include <juce_events/juce_events.h>

/** Hands window events that wait in Xlib's queue to the framework's reader.

    The framework reads the X connection when its socket becomes readable.
    Its own requests that wait for the server (a repaint that waits for the
    server to finish drawing, a look at the pointer) read whatever else has
    arrived meanwhile into Xlib's queue, and the socket then has nothing left
    to read: those events wait until the next byte comes from the server. A
    close request, a shortcut or a click could wait there for as long as the
    user does not move the pointer. While this lives, a timer on the message
    thread (nested modal loops included) hands them over within a few
    milliseconds. Message thread only. */
class WindowEventPump : private juce::Timer
{
public:
    WindowEventPump();
    ~WindowEventPump() override;

    /** Hands over what waits in the queue now; true when something did. Does
        nothing without a display. */
    static bool dispatchQueuedEvents();

private:
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE (WindowEventPump)
};
