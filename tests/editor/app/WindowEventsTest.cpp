// Window events reach the editor however the framework's reader meets them.

// GoogleTest first: X's headers define names (None) that it uses. The
// framework's display connection is declared only with those headers.
#include <gtest/gtest.h>
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "RunningEditor.h"

namespace WindowEventsTest_cpp
{

using namespace lirenta::test;

namespace
{
// Sends an event to the window as a window manager does, from a connection
// of its own: fill makes the event for the X window (its atoms interned on
// that connection).
void sendAsWindowManager (juce::Component& window, long mask,
                          const std::function<void (::Display*, ::Window, XEvent&)>& fill)
{
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);
    const auto handle = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
    ::Display* manager = XOpenDisplay (nullptr);
    ASSERT_NE (manager, nullptr);
    XEvent event {};
    fill (manager, handle, event);
    XSendEvent (manager, handle, False, mask, &event);
    XSync (manager, False);
    XCloseDisplay (manager);
}
} // namespace

// A close request that came in while one of the editor's own requests waited
// for the server sits in Xlib's queue with nothing left on the socket: the
// framework's reader, which runs when the socket is readable, never sees it
// by itself. The user closes the window and nothing happens until the
// pointer moves; the editor hands such events over itself.
TEST (WindowEvents, ACloseRequestHeldInXlibsQueueQuitsTheEditor)
{
    RunningEditor editor;
    ASSERT_TRUE (editor.start());

    sendAsWindowManager (editor.window(), NoEventMask, [] (::Display* manager, ::Window handle, XEvent& event)
    {
        event.xclient.type = ClientMessage;
        event.xclient.window = handle;
        event.xclient.message_type = XInternAtom (manager, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = (long) XInternAtom (manager, "WM_DELETE_WINDOW", False);
        event.xclient.data.l[1] = CurrentTime;
    });

    // A request of the editor's connection that waits for the server's answer
    // reads the request, sent before that answer, into the queue.
    ::Display* display = juce::XWindowSystem::getInstance()->getDisplay();
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        XSync (display, False);
        ASSERT_GT (XEventsQueued (display, QueuedAlready), 0);
    }

    EXPECT_TRUE (runMessageLoopUntil ([&] { return editor.app->quits > 0; }, 60000));
}

namespace
{
// Returns once the messages posted so far have been delivered.
void deliverPostedMessages()
{
    bool delivered = false;
    juce::MessageManager::callAsync ([&delivered] { delivered = true; });
    ASSERT_TRUE (runMessageLoopUntil ([&] { return delivered; }, 60000));
}

// What a window manager may send in answer to the activation request that
// the framework makes on every mouse press: a notice that the window is
// where it is, from a connection of its own. Returns once the editor has
// handled it and everything it posted meanwhile.
void sendUnmovedNotice (juce::Component& window)
{
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);
    const auto bounds = peer->getBounds();

    sendAsWindowManager (window, StructureNotifyMask, [&bounds] (::Display*, ::Window handle, XEvent& event)
    {
        event.xconfigure.type = ConfigureNotify;
        event.xconfigure.event = handle;
        event.xconfigure.window = handle;
        event.xconfigure.x = bounds.getX();
        event.xconfigure.y = bounds.getY();
        event.xconfigure.width = bounds.getWidth();
        event.xconfigure.height = bounds.getHeight();
        event.xconfigure.above = None;
    });

    ::Display* display = juce::XWindowSystem::getInstance()->getDisplay();
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        XSync (display, False);
    }

    ASSERT_TRUE (runMessageLoopUntil ([display]
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        return XEventsQueued (display, QueuedAlready) == 0;
    }, 60000));

    // A menu closed by the notice is closed by a message posted meanwhile.
    deliverPostedMessages();
}

// A tool window as the editor makes them: a title bar of the window manager.
std::unique_ptr<juce::DialogWindow> createToolWindowWith (juce::Component& content)
{
    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = "Tool";
    options.content.setNonOwned (&content);
    options.useNativeTitleBar = true;
    options.resizable = true;
    return std::unique_ptr<juce::DialogWindow> (options.create());
}
} // namespace

// The framework asks the window manager to activate the window on every
// mouse press, and a window manager may answer with a notice that the window
// was configured although it did not move. The framework closes every menu
// shown in a window of its own on such a notice (it takes it for a drag of
// the title bar), the one the press had just opened included: a click on a
// menu title or a list box then seemed lost. Menus and lists open inside
// their window outlive the notice.
TEST (WindowEvents, AnOpenMenuOutlivesANoticeThatItsWindowDidNotMove)
{
    RunningEditor editor;
    ASSERT_TRUE (editor.start());

    juce::ComboBox box;
    box.addItemList ({ "first", "second", "third" }, 1);
    box.setSize (200, 24);
    auto tool = createToolWindowWith (box);
    tool->setVisible (true);

    struct Case
    {
        const char* what;
        juce::Component* window;
        std::function<void()> open;
    };

    auto* bar = dynamic_cast<juce::MenuBarComponent*> (editor.window().getMenuBarComponent());
    ASSERT_NE (bar, nullptr);

    juce::PopupMenu placed;
    placed.addItem (1, "first");
    placed.addItem (2, "second");

    const Case cases[] = {
        { "a menu of the main window's menu bar", &editor.window(), [bar] { bar->showMenu (0); } },
        { "the list of a box in a tool window", tool.get(), [&box] { box.showPopup(); } },
        { "a menu at a place in a tool window", tool.get(), [&placed, &box]
          {
              placed.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea (
                  box.getScreenBounds().withSizeKeepingCentre (1, 1)));
          } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.window->toFront (true);
        c.open();
        ASSERT_TRUE (runMessageLoopUntil ([] { return findShowingMenu() != nullptr; }, 30000));

        sendUnmovedNotice (*c.window);
        EXPECT_NE (findShowingMenu(), nullptr);

        // Closed, and what its closing posts delivered (a list box's closing
        // would close the next menu).
        juce::PopupMenu::dismissAllActiveMenus();
        EXPECT_TRUE (runMessageLoopUntil ([] { return findShowingMenu() == nullptr; }, 30000));
        deliverPostedMessages();
    }
}

namespace
{
// Whether two pictures show the same pixels.
bool samePixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}

// Brings the window in front with the keyboard focus and returns once the
// framework counts it as active.
void activate (juce::TopLevelWindow& window)
{
    ASSERT_TRUE (runMessageLoopUntil ([&window]
    {
        window.toFront (true);
        return window.isActiveWindow();
    }, 60000));
}
} // namespace

// A menu title lit under the pointer stays lit while the pointer is over it
// when a shortcut opens a box, and the framework tells a component that a
// modal box blocks nothing of the pointer leaving it for the box. Once the
// box has gone and the editor's window is in front again, the menu bar shows
// what the pointer is over then: none of its titles.
TEST (WindowEvents, AMenuTitleLitWhenABoxOpenedGoesOutOnceTheBoxHasGone)
{
    RunningEditor editor;
    ASSERT_TRUE (editor.start());
    auto& window = editor.window();
    auto* bar = window.getMenuBarComponent();
    ASSERT_NE (bar, nullptr);
    const auto picture = [bar] { return bar->createComponentSnapshot (bar->getLocalBounds()); };

    // The pointer over the piano roll, then onto the first title: it lights up.
    juce::Desktop::setMousePosition (window.getScreenBounds().getCentre());
    activate (window);
    runMessageLoop (200);
    const auto unlit = picture();
    juce::Desktop::setMousePosition (bar->localPointToGlobal (juce::Point<int> (8, bar->getHeight() / 2)));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! samePixels (picture(), unlit); }, 60000));

    // A box opens, and the pointer goes onto it; then the box goes.
    {
        juce::AlertWindow box ("Box", "A box", juce::MessageBoxIconType::NoIcon);
        box.addButton ("OK", 1);
        box.setVisible (true);
        box.enterModalState (true);
        ASSERT_TRUE (runMessageLoopUntil ([&] { return box.isActiveWindow(); }, 60000));
        juce::Desktop::setMousePosition (box.getScreenBounds().getCentre());
        ASSERT_TRUE (runMessageLoopUntil ([&] { return box.isMouseOver (true); }, 60000));
        box.exitModalState (0);
        box.setVisible (false);
    }

    activate (window);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return samePixels (picture(), unlit); }, 60000));
}
} // namespace WindowEventsTest_cpp
