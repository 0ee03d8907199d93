#include "support/windowmanager.h"

#include "ui/DisplaySetup.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <thread>

namespace lirenta::test
{
namespace
{
    // Short connections of their own: a test reads facts, the framework's
    // connection is its own.
    struct Connection
    {
        // The editor's handler first: a request about a window that is gone
        // fails, and Xlib's own handler would end the test.
        bool prepared = (lirenta::prepareDisplayForWindows(), true);
        Display* display = XOpenDisplay (nullptr);
        ~Connection() { if (display != nullptr) XCloseDisplay (display); }
    };

    // The window that a property of w names, or 0.
    ::Window windowNamedBy (Display* d, ::Window w, Atom property)
    {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        ::Window named = 0;

        if (XGetWindowProperty (d, w, property, 0, 1, False, XA_WINDOW, &type, &format, &count, &remaining, &data) == Success
            && type == XA_WINDOW && format == 32 && count == 1 && data != nullptr)
            named = (::Window) *reinterpret_cast<const unsigned long*> (data);

        if (data != nullptr)
            XFree (data);

        return named;
    }

    // A window manager marks the root with a window of its own that names
    // itself the same way; a manager that was killed leaves the root's mark
    // behind, naming a window that is gone.
    bool windowManagerRuns (Display* d)
    {
        const Atom check = XInternAtom (d, "_NET_SUPPORTING_WM_CHECK", False);
        const auto w = windowNamedBy (d, DefaultRootWindow (d), check);
        return w != 0 && windowNamedBy (d, w, check) == w;
    }

    ::Window nativeWindowOf (const juce::Component& window)
    {
        auto* peer = window.getPeer();
        return peer != nullptr ? (::Window) (juce::pointer_sized_int) peer->getNativeHandle() : 0;
    }
}

ScopedWindowManager::ScopedWindowManager()
{
    Connection c;

    if (c.display == nullptr)
        return;

    if (windowManagerRuns (c.display))
    {
        managed = true;
        return;
    }

    if (! juce::File ("/usr/bin/openbox").existsAsFile() || ! process.start ("/usr/bin/openbox --sm-disable", 0))
        return;

    started = true;
    // A busy machine starts it late: a generous limit.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (60);

    while (! (managed = windowManagerRuns (c.display)) && std::chrono::steady_clock::now() < giveUp && process.isRunning())
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
}

ScopedWindowManager::~ScopedWindowManager()
{
    if (started)
        process.kill();
}

juce::Rectangle<int> nativeWindowBounds (const juce::Component& window)
{
    Connection c;
    const auto w = nativeWindowOf (window);
    XWindowAttributes a {};

    if (c.display == nullptr || w == 0 || ! XGetWindowAttributes (c.display, w, &a) || a.map_state != IsViewable)
        return {};

    int x = 0, y = 0;
    ::Window child = 0;
    XTranslateCoordinates (c.display, w, DefaultRootWindow (c.display), 0, 0, &x, &y, &child);
    return { x, y, a.width, a.height };
}

juce::Rectangle<int> frameBounds (const juce::Component& window)
{
    Connection c;
    auto w = nativeWindowOf (window);
    XWindowAttributes a {};

    if (c.display == nullptr || w == 0 || ! XGetWindowAttributes (c.display, w, &a) || a.map_state != IsViewable)
        return {};

    // Up to the root's child: the frame.
    for (;;)
    {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;

        if (! XQueryTree (c.display, w, &root, &parent, &children, &count))
            return {};

        if (children != nullptr)
            XFree (children);

        if (parent == root || parent == 0)
            break;

        w = parent;
    }

    if (! XGetWindowAttributes (c.display, w, &a))
        return {};

    return { a.x, a.y, a.width + 2 * a.border_width, a.height + 2 * a.border_width };
}

void raiseWindow (const juce::Component& window)
{
    Connection c;
    const auto w = nativeWindowOf (window);

    if (c.display == nullptr || w == 0)
        return;

    XRaiseWindow (c.display, w);
    XSync (c.display, False);
}

void holdSizeLimits (const juce::Component& window, juce::Point<int> size)
{
    Connection c;
    const auto w = nativeWindowOf (window);

    if (c.display == nullptr || w == 0)
        return;

    XSizeHints hints {};
    hints.flags = PMinSize | PMaxSize;
    hints.min_width = hints.max_width = size.x;
    hints.min_height = hints.max_height = size.y;
    XSetWMNormalHints (c.display, w, &hints);
    XSync (c.display, False);
}
}
