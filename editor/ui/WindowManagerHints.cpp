#include "ui/WindowManagerHints.h"

#include "ui/DisplaySetup.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>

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

    /** A connection of its own on which the X server reports changes of
        windows, read by the message loop: check() runs after each batch of
        changes until finish(). The message loop's callback shares the
        watch, and may be called once its owner has let go of it (a modal
        loop runs inside a callback of the loop, whose list of callbacks it
        changes): a finished watch does nothing. */
    class Watch : public std::enable_shared_from_this<Watch>
    {
    public:
        virtual ~Watch()
        {
            if (display != nullptr)
                XCloseDisplay (display);
        }

        // Selects the events (on the root and on a window, when given) and
        // begins; false without a display.
        bool start (long rootEvents, ::Window window, long windowEvents)
        {
            lirenta::prepareDisplayForWindows();
            display = XOpenDisplay (nullptr);

            if (display == nullptr)
                return false;

            if (rootEvents != 0)
                XSelectInput (display, DefaultRootWindow (display), rootEvents);

            if (window != 0)
                XSelectInput (display, window, windowEvents);

            XFlush (display);
            juce::LinuxEventLoop::registerFdCallback (ConnectionNumber (display),
                                                      [self = shared_from_this()] (int) { self->handleEvents(); });
            watching = true;
            check();
            return true;
        }

        void finish()
        {
            if (watching)
                juce::LinuxEventLoop::unregisterFdCallback (ConnectionNumber (display));

            watching = false;
        }

    protected:
        virtual void check() = 0;

        Display* display = nullptr;
        bool watching = false;

    private:
        void handleEvents()
        {
            // The requests of check read replies, and events that come
            // meanwhile wait in the connection's queue, where no callback
            // would announce them: the queue is emptied each time.
            while (watching && XPending (display) > 0)
            {
                while (XPending (display) > 0)
                {
                    XEvent e;
                    XNextEvent (display, &e);
                }

                check();
            }
        }
    };

    /** Raises the window whenever it is stacked behind the other. */
    class StackWatch : public Watch
    {
    public:
        StackWatch (juce::Component& w, juce::Component& o) : window (&w), other (&o) {}

    private:
        void check() override
        {
            if (window == nullptr || other == nullptr || ! window->isShowing())
                return;

            const auto w = nativeWindowOf (*window);

            if (isStackedBelow (display, w, nativeWindowOf (*other)))
            {
                // The window manager raises a window that asks for it.
                XRaiseWindow (display, w);
                XFlush (display);
            }
        }

        juce::Component::SafePointer<juce::Component> window, other;
    };

    /** Once the window manager has shown the window in its frame, moves
        the frame to the place asked for (where the window was before it was
        shown: where a window manager that reads the mark puts the frame's
        corner) if it is elsewhere, then ends. */
    class PlaceWatch : public Watch
    {
    public:
        PlaceWatch (::Window w, juce::Point<int> p) : window (w), place (p) {}

    private:
        void check() override
        {
            XWindowAttributes a {};

            if (! XGetWindowAttributes (display, window, &a))
                return finish();    // gone

            // Looked at once, when it is shown: by then a window manager that
            // frames windows has put it into its frame (without one, or with
            // one that does not frame, nobody moves it).
            if (a.map_state != IsViewable)
                return;

            const auto frame = topLevelOf (display, window);

            if (frame == window || frame == 0)
                return finish();

            int fx = 0, fy = 0;
            ::Window child = 0;
            XTranslateCoordinates (display, frame, DefaultRootWindow (display), 0, 0, &fx, &fy, &child);

            if (fx != place.x || fy != place.y)
            {
                // A window asks for the place of its frame's corner.
                XMoveWindow (display, window, place.x, place.y);
                XFlush (display);
            }

            finish();
        }

        const ::Window window;
        const juce::Point<int> place;
    };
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

    // Where the window is before it is shown: the place of the frame. A
    // window that was shown in a frame was left there by the window manager
    // when it was hidden; a new one is where the framework puts it, which
    // it may not have told the server yet. (Whether it knows the frame's
    // size tells nothing: a window manager gives it before the first
    // showing, when asked.)
    static const juce::Identifier shownBefore ("keepPlaceWhenShown");
    juce::Point<int> place = window.getScreenPosition();

    if (window.getProperties().contains (shownBefore))
    {
        int x = 0, y = 0;
        ::Window child = 0;
        XTranslateCoordinates (d, w, DefaultRootWindow (d), 0, 0, &x, &y, &child);
        place = { x, y };
    }

    window.getProperties().set (shownBefore, true);
    hints.flags |= USPosition | PPosition;
    hints.x = place.x;
    hints.y = place.y;
    XSetWMNormalHints (d, w, &hints);
    // Done before the framework's connection asks for the window to be mapped.
    XSync (d, False);

    // The framework rewrites the hints without the mark when it learns of
    // an earlier move of the window, and may do so before the window
    // manager reads them: then the window is moved back once shown.
    std::make_shared<PlaceWatch> (w, place)->start (0, w, StructureNotifyMask);
}

bool WindowManagerHints::isInFrontOf (const juce::Component& window, const juce::Component& other)
{
    auto* d = display();
    return d != nullptr && isStackedBelow (d, nativeWindowOf (other), nativeWindowOf (window));
}

//==============================================================================
WindowManagerHints::KeptInFront::KeptInFront (juce::Component& window, juce::Component& other)
{
    // Every change of the stacking of the root's children (the frames).
    auto stacking = std::make_shared<StackWatch> (window, other);

    if (stacking->start (SubstructureNotifyMask, 0, 0))
        watch = std::static_pointer_cast<Watch> (stacking);   // held as the base it is read as
}

WindowManagerHints::KeptInFront::~KeptInFront()
{
    if (auto* w = static_cast<Watch*> (watch.get()))
        w->finish();
}
