#include "ui/WindowManagerHints.h"

#include "ui/DisplaySetup.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace
{
    // A connection of our own (the framework's is private to it) to the
    // server the framework's windows are on: properties and requests about
    // a window are the server's, whoever sends them. Made once, kept.
    Display* display()
    {
        lirenta::prepareDisplayForWindows();   // our error handler, before any request
        static Display* d = XOpenDisplay (nullptr);
        return d;
    }

    ::Window nativeWindowOf (const juce::Component& window)
    {
        auto* peer = window.getPeer();
        return peer != nullptr ? (::Window) (juce::pointer_sized_int) peer->getNativeHandle() : 0;
    }

    // The window's ancestor that is a child of the root: its frame under a
    // window manager, itself without one; 0 when it is gone.
    ::Window topLevelOf (Display* d, ::Window w)
    {
        while (w != 0)
        {
            ::Window root = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;

            if (! XQueryTree (d, w, &root, &parent, &children, &count))
                return 0;

            if (children != nullptr)
                XFree (children);

            if (parent == root || parent == 0)
                return w;

            w = parent;
        }

        return 0;
    }

    // Whether the first window's frame lies below the second's among the
    // root's children (which come bottom first).
    bool isStackedBelow (Display* d, ::Window first, ::Window second)
    {
        const auto a = topLevelOf (d, first), b = topLevelOf (d, second);
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;

        if (a == 0 || b == 0 || ! XQueryTree (d, DefaultRootWindow (d), &root, &parent, &children, &count))
            return false;

        int ia = -1, ib = -1;

        for (unsigned int i = 0; i < count; ++i)
        {
            ia = children[i] == a ? (int) i : ia;
            ib = children[i] == b ? (int) i : ib;
        }

        if (children != nullptr)
            XFree (children);

        return ia >= 0 && ib >= 0 && ia < ib;
    }
}

void WindowManagerHints::keepPlaceWhenShown (juce::Component& window)
{
    auto* d = display();
    const auto w = nativeWindowOf (window);

    if (d == nullptr || w == 0)
        return;

    // The other hints (the size limits) are kept as the framework set them.
    XSizeHints hints {};
    long supplied = 0;

    if (! XGetWMNormalHints (d, w, &hints, &supplied))
        hints.flags = 0;

    const auto place = window.getScreenPosition();
    hints.flags |= USPosition | PPosition;
    hints.x = place.x;
    hints.y = place.y;
    XSetWMNormalHints (d, w, &hints);
    // Done before the framework's connection asks for the window to be mapped.
    XSync (d, False);
}

bool WindowManagerHints::isInFrontOf (const juce::Component& window, const juce::Component& other)
{
    auto* d = display();
    return d != nullptr && isStackedBelow (d, nativeWindowOf (other), nativeWindowOf (window));
}

//==============================================================================
struct WindowManagerHints::KeptInFront::Watch
{
    Watch (Display* d, juce::Component& w, juce::Component& o) : display (d), window (&w), other (&o) {}
    ~Watch() { XCloseDisplay (display); }

    void handleEvents()
    {
        // The requests of restack read replies, and events that come
        // meanwhile wait in the connection's queue, where no callback would
        // announce them: the queue is emptied each time.
        while (XPending (display) > 0)
        {
            bool changed = false;

            while (XPending (display) > 0)
            {
                XEvent e;
                XNextEvent (display, &e);
                changed = changed || e.type == ConfigureNotify || e.type == MapNotify;
            }

            if (changed)
                restack();
        }
    }

    void restack()
    {
        if (! active || window == nullptr || other == nullptr || ! window->isShowing())
            return;

        const auto w = nativeWindowOf (*window);

        if (isStackedBelow (display, w, nativeWindowOf (*other)))
        {
            // The window manager raises a window that asks for it.
            XRaiseWindow (display, w);
            XFlush (display);
        }
    }

    Display* const display;
    juce::Component::SafePointer<juce::Component> window, other;
    bool active = true;
};

WindowManagerHints::KeptInFront::KeptInFront (juce::Component& window, juce::Component& other)
{
    lirenta::prepareDisplayForWindows();
    auto* d = XOpenDisplay (nullptr);

    if (d == nullptr)
        return;

    watch = std::make_shared<Watch> (d, window, other);
    // Every change of the stacking of the root's children (the frames).
    XSelectInput (d, DefaultRootWindow (d), SubstructureNotifyMask);
    XFlush (d);
    juce::LinuxEventLoop::registerFdCallback (ConnectionNumber (d), [w = watch] (int) { w->handleEvents(); });
    watch->restack();
}

WindowManagerHints::KeptInFront::~KeptInFront()
{
    if (watch != nullptr)
    {
        watch->active = false;
        juce::LinuxEventLoop::unregisterFdCallback (ConnectionNumber (watch->display));
    }
}
