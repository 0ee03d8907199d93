#include "ui/WindowManagerHints.h"

#include "ui/DisplaySetup.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>
#include <optional>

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

    // The borders of the frame that the window manager has told the window
    // (_NET_FRAME_EXTENTS: left, right, top, bottom), if it has.
    std::optional<juce::BorderSize<int>> frameExtentsOf (Display* d, ::Window w)
    {
        const Atom extents = XInternAtom (d, "_NET_FRAME_EXTENTS", True);

        if (extents == None || w == 0)
            return {};

        Atom type = 0;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        std::optional<juce::BorderSize<int>> frame;

        if (XGetWindowProperty (d, w, extents, 0, 4, False, XA_CARDINAL, &type, &format, &count, &remaining, &data) == Success
            && type == XA_CARDINAL && format == 32 && count == 4 && data != nullptr)
        {
            // Xlib hands 32-bit items over as longs.
            const auto* v = reinterpret_cast<const unsigned long*> (data);
            // A border wider than any screen is nobody's frame.
            constexpr unsigned long widest = 4096;

            if (v[0] <= widest && v[1] <= widest && v[2] <= widest && v[3] <= widest)
                frame = juce::BorderSize<int> ((int) v[2], (int) v[0], (int) v[3], (int) v[1]);
        }

        if (data != nullptr)
            XFree (data);

        return frame;
    }

    bool hasTitleBar (const juce::Component& window)
    {
        auto* peer = window.getPeer();
        return peer != nullptr && (peer->getStyleFlags() & juce::ComponentPeer::windowHasTitleBar) != 0;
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
        windows, looked at by a timer of the message thread (nested modal
        loops included): check() runs after each batch of changes until the
        watch finishes.

        Not a callback of the message loop's file descriptors: the framework
        calls every descriptor that was ready when it last looked, and a
        modal loop run by an earlier one of them (a shortcut or a click that
        opens a dialog) looks again in between. A watch that ended inside
        that modal loop would then be called after it was gone. */
    class Watch : private juce::Timer
    {
    public:
        ~Watch() override
        {
            stopTimer();

            if (display != nullptr)
                XCloseDisplay (display);
        }

        // Selects the events (on the root and on a window, when given) and
        // begins; false without a display or when the watch ended at once.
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
            check();

            if (finished)
                return false;

            startTimer (pollIntervalMs);
            return true;
        }

    protected:
        virtual void check() = 0;
        // Called once the watch has finished, as the timer's last act.
        virtual void finishedWatching() {}

        void finish()
        {
            finished = true;
            stopTimer();
        }

        Display* display = nullptr;

    private:
        // Often enough that a window is put right before anyone notices.
        static constexpr int pollIntervalMs = 10;
        bool finished = false;

        void timerCallback() override
        {
            // The requests of check read replies, and events that come
            // meanwhile wait in the connection's queue: it is emptied each
            // time.
            while (! finished && XPending (display) > 0)
            {
                while (XPending (display) > 0)
                {
                    XEvent e;
                    XNextEvent (display, &e);
                }

                check();
            }

            if (finished)
                finishedWatching();
        }
    };

    /** Raises the window whenever it is stacked behind the other; raises
        the other, then the window, whenever the other is in a modal state
        and stacked behind one of the program's windows that it blocks. */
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
            const auto o = nativeWindowOf (*other);

            // The window manager raises a window that asks for it.
            if (isBehindAWindowItBlocks (*other))
            {
                XRaiseWindow (display, o);
                XRaiseWindow (display, w);
                XFlush (display);
            }
            else if (isStackedBelow (display, w, o))
            {
                XRaiseWindow (display, w);
                XFlush (display);
            }
        }

        // Whether the modal window is stacked behind a shown window of the
        // program that no modal state of its own keeps in front (the main
        // window, a tool window). A click on such a window has the window
        // manager raise it, and the framework then raises only the
        // innermost window of the modal states: the window below would be
        // left hidden behind the window it blocks. (A window always on top
        // while the modal one is not stays in front whatever is asked: the
        // window manager keeps it in a layer above.)
        bool isBehindAWindowItBlocks (juce::Component& modal) const
        {
            if (! modal.isCurrentlyModal (false))
                return false;

            const auto m = nativeWindowOf (modal);

            for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
            {
                auto* c = juce::TopLevelWindow::getTopLevelWindow (i);

                if (c == window.getComponent() || c == &modal || ! c->isShowing()
                    || c->isCurrentlyModal (false) || ! c->isCurrentlyBlockedByAnotherModalComponent()
                    || (c->isAlwaysOnTop() && ! modal.isAlwaysOnTop()))
                    continue;

                if (isStackedBelow (display, m, nativeWindowOf (*c)))
                    return true;
            }

            return false;
        }

        juce::Component::SafePointer<juce::Component> window, other;
    };

    /** Once the window manager has shown the window in its frame, moves
        the frame to the place asked for (where the window was before it was
        shown: where a window manager that reads the mark puts the frame's
        corner) if it is elsewhere, then ends. It owns itself: it goes when
        it has ended or when its window does. */
    class PlaceWatch : public Watch,
                       private juce::ComponentListener
    {
    public:
        // Watches the component's native window w.
        static void begin (juce::Component& component, ::Window w, juce::Point<int> p)
        {
            auto* watch = new PlaceWatch (component, w, p);

            if (! watch->start (0, w, StructureNotifyMask))
                delete watch;
        }

        ~PlaceWatch() override
        {
            if (component != nullptr)
                component->removeComponentListener (this);
        }

    private:
        PlaceWatch (juce::Component& c, ::Window w, juce::Point<int> p) : component (&c), window (w), place (p)
        {
            c.addComponentListener (this);
        }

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

        void finishedWatching() override { delete this; }

        void componentBeingDeleted (juce::Component&) override
        {
            component->removeComponentListener (this);
            component = nullptr;
            delete this;
        }

        juce::Component* component;
        const ::Window window;
        const juce::Point<int> place;
    };
}

namespace
{
    // The size limits the framework gives the window manager for a peer of
    // this size and style: a fixed size for a window that cannot be resized,
    // its constrainer's range (less the frame) for one that can.
    void sizeLimitsOf (const juce::ComponentPeer& peer, XSizeHints& hints)
    {
        if ((peer.getStyleFlags() & juce::ComponentPeer::windowIsResizable) == 0)
        {
            hints.min_width = hints.max_width = peer.getBounds().getWidth();
            hints.min_height = hints.max_height = peer.getBounds().getHeight();
            hints.flags |= PMinSize | PMaxSize;
        }
        else if (auto* c = peer.getConstrainer())
        {
            const auto known = peer.getFrameSizeIfPresent();
            const auto frame = known ? *known : juce::BorderSize<int>();
            const auto factor = peer.getPlatformScaleFactor();
            hints.min_width = juce::jmax (1, (int) (factor * c->getMinimumWidth()) - frame.getLeftAndRight());
            hints.max_width = juce::jmax (1, (int) (factor * c->getMaximumWidth()) - frame.getLeftAndRight());
            hints.min_height = juce::jmax (1, (int) (factor * c->getMinimumHeight()) - frame.getTopAndBottom());
            hints.max_height = juce::jmax (1, (int) (factor * c->getMaximumHeight()) - frame.getTopAndBottom());
            hints.flags |= PMinSize | PMaxSize;
        }
    }
}

void WindowManagerHints::keepPlaceWhenShown (juce::Component& window)
{
    auto* d = display();
    const auto w = nativeWindowOf (window);

    if (d == nullptr || w == 0)
        return;

    // Where the window's frame goes: where the window manager left it when
    // it hid a window it had shown in a frame (read before anything below
    // moves it); for a window not shown before, around the window where the
    // program put it (the window manager puts the frame's corner where the
    // window is when it is shown). So also for a window without the window
    // manager's title bar (an alert box), whose frame has no border, shown
    // again: the server may still have it at the corner where it was made.
    static const juce::Identifier shownBefore ("keepPlaceWhenShown");
    const auto frame = getFrameSize (window);
    juce::Point<int> place = window.getScreenPosition() - juce::Point<int> (frame.getLeft(), frame.getTop());
    ::Window child = 0;

    if (hasTitleBar (window) && window.getProperties().contains (shownBefore))
        XTranslateCoordinates (d, w, DefaultRootWindow (d), 0, 0, &place.x, &place.y, &child);

    window.getProperties().set (shownBefore, true);

    // The framework sends a window's bounds to the server again at its
    // first paint (and at the first after a pause), as it knows them then.
    // Once the window is shown, that may be where it read the window to be
    // while the window manager was framing it: the frame's corner before
    // the frame was moved into place, the screen's top-left corner, and the
    // window would stay there (a file chooser did, now and then). So that
    // paint is done now, while the window is hidden.
    auto* peer = window.getPeer();
    peer->repaint (window.getLocalBounds());
    peer->performAnyPendingRepaintsNow();

    // The size limits as the framework gives them for the window as it is
    // now. They are not read back from the server: requests the framework
    // has sent may not have reached it yet, and the limits of an earlier
    // size written back after them would have the window manager cut the
    // window to that size (the render settings showed their top third).
    XSizeHints hints {};
    sizeLimitsOf (*peer, hints);
    hints.flags |= USPosition | PPosition;
    hints.x = place.x;
    hints.y = place.y;

    // The window is put in its place after the framework's requests about
    // it, which the server has taken once it has answered a look at the
    // pointer: wherever the framework put it, knowing the frame or not.
    juce::Desktop::getMousePosition();
    XSetWMNormalHints (d, w, &hints);
    XMoveWindow (d, w, place.x, place.y);
    // Done before the framework's connection asks for the window to be mapped.
    XSync (d, False);

    // The framework rewrites the hints without the mark when it learns of
    // an earlier move of the window, and may do so before the window
    // manager reads them: then the window is moved back once shown.
    PlaceWatch::begin (window, w, place);
}

void WindowManagerHints::showAtPlace (juce::Component& window)
{
    if (! window.isVisible())
        keepPlaceWhenShown (window);

    window.setVisible (true);
}

juce::BorderSize<int> WindowManagerHints::getFrameSize (const juce::Component& window)
{
    auto* d = display();

    if (d == nullptr)
        return {};

    if (auto told = frameExtentsOf (d, nativeWindowOf (window)))
        return *told;

    if (! hasTitleBar (window))
        return {};

    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* other = juce::TopLevelWindow::getTopLevelWindow (i);
            other != &window && other->isShowing() && hasTitleBar (*other))
            if (auto told = frameExtentsOf (d, nativeWindowOf (*other)))
                return *told;

    return {};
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
    auto stacking = std::make_unique<StackWatch> (window, other);

    if (stacking->start (SubstructureNotifyMask, 0, 0))
        watch = std::move (stacking);
}

WindowManagerHints::KeptInFront::~KeptInFront() = default;
