#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** What the editor tells the X window manager about its windows beyond what
    the framework tells it. A window manager decides where a window goes
    when it is mapped and how windows are stacked; the framework's hints
    leave gaps there that these fill. Each call does nothing without an X
    display or without the window's native window (a component not on the
    desktop). Message thread only. */
namespace WindowManagerHints
{
    /** Marks the window's place as chosen by the program, so that a window
        manager shows it there when it is mapped again. The framework marks
        the place when it moves a window, but the hints it writes when the
        window manager then reports the window's geometry drop the mark, and
        a window hidden and shown again without it is placed anew (openbox
        put such windows at the screen's corners). As the framework may
        drop the mark again before the window manager reads it, the window
        is also moved back to its place if the window manager shows it
        elsewhere. Shown for the first time, the window goes with its frame
        (getFrameSize) around the place the program gave it. Call just
        before showing the window. */
    void keepPlaceWhenShown (juce::Component& window);

    /** Shows a window that is not modal (a tool window): where it was
        placed, or where the user left it, through keepPlaceWhenShown when it
        is hidden. */
    void showAtPlace (juce::Component& window);

    /** The borders that the window manager's frame adds around the window
        (its title bar among them): those it has told the window, else, for
        a window with a title bar that it has not framed yet, those of a
        shown window of the program's with one (it frames them alike). None
        when nothing tells: no window manager, or a window without a title
        bar that it has not framed. */
    juce::BorderSize<int> getFrameSize (const juce::Component& window);

    /** Whether the window manager stacks the window in front of the other
        (their frames compared; false when either has no native window). */
    bool isInFrontOf (const juce::Component& window, const juce::Component& other);

    /** While it lives, keeps one window stacked in front of another: each
        time the stacking of the screen's windows changes and the window is
        behind the other, it asks the window manager to raise it. A modal
        window shown over another modal window needs this: whenever a modal
        state ends (a popup list or a field's editor closing), the framework
        stacks the windows of the modal states again, and on X11 its request
        puts each lower window in front of the one before it instead of
        behind; the window in front would then be hidden behind the window it
        blocks, which takes no input. While the other is in a modal state,
        it is kept in front of the program's windows that it blocks as well
        (Preferences under the colour scheme editor stays in front of the
        main window when the main window is clicked). The changes are read
        on a connection of its own, which a timer of the message thread
        looks at. */
    class KeptInFront
    {
    public:
        KeptInFront (juce::Component& window, juce::Component& other);
        ~KeptInFront();

    private:
        // The watch of the stacking (its type is the implementation's own).
        std::shared_ptr<void> watch;

        JUCE_DECLARE_NON_COPYABLE (KeptInFront)
    };
}
