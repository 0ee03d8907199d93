#pragma once

#include <juce_events/juce_events.h>

/** The program's entry and its message loop: the framework's GUI entry, with
    a loop that always ends once the quit message has been delivered.

    The framework's own loop can miss it. Its wait for the next event asks
    the event reader to run one round of callbacks and looks at the quit
    only when the round says it ran something; but the reader keeps one
    record of the last round for every caller, and a modal loop nested in a
    callback (a question answered) overwrites it with its own last round,
    which most often found nothing. When the quit is posted after such a
    modal loop and taken by the same callback (a close request handed over
    from a timer, a menu command: "Quit" answered "Don't Save" while another
    box is up), the outermost round says it ran nothing, and the framework
    waits for the next event. None comes: once a quit is posted the
    framework drops every message, the timers' and the repaints' among
    them, and the windows' events have been read already. The program stood
    still with its windows gone.

    Here the quit is looked at after every round, whatever the round says,
    and the wait for the next event is this loop's own, on the framework's
    descriptors. Message thread only. */
class MessageLoop
{
public:
    using CreateApplication = juce::JUCEApplicationBase* (*)();

    /** What the framework's GUI entry does: the framework is set up, the
        application made, initialised and run until the quit message has
        been delivered, then shut down; returns its exit code. */
    static int runApplication (int argc, const char* argv[], CreateApplication createApplication);

    /** Dispatches messages and window events until the quit message has
        been delivered (at once when it has been already), wherever it is
        delivered: in this loop's own round or in a modal loop nested in a
        callback. */
    static void run();

private:
    // Waits until one of the framework's descriptors has something to
    // read, or at most the time given; a signal (Ctrl+C) ends it at once.
    static void waitForEvents (int timeoutMs);
};
