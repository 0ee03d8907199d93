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

// A close request that came in while one of the editor's own requests waited
// for the server sits in Xlib's queue with nothing left on the socket: the
// framework's reader, which runs when the socket is readable, never sees it
// by itself. The user closes the window and nothing happens until the
// pointer moves; the editor hands such events over itself.
TEST (WindowEvents, ACloseRequestHeldInXlibsQueueQuitsTheEditor)
{
    RunningEditor editor;
    ASSERT_TRUE (editor.start());
    auto* peer = editor.window().getPeer();
    ASSERT_NE (peer, nullptr);
    const auto window = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();

    // What a window manager sends, from a connection of its own.
    ::Display* manager = XOpenDisplay (nullptr);
    ASSERT_NE (manager, nullptr);
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom (manager, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) XInternAtom (manager, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent (manager, window, False, NoEventMask, &event);
    XSync (manager, False);
    XCloseDisplay (manager);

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

} // namespace WindowEventsTest_cpp
