#include "ui/DisplaySetup.h"

#include <X11/Xlib.h>

#include <mutex>

namespace lirenta
{
namespace
{
    // Requests about other clients' windows (walking the window tree, say)
    // fail when such a window goes away meanwhile. Xlib's own handler ends
    // the process on any error; like the framework's, this one ignores
    // them. The framework puts it back when it lets go of the display.
    int ignoreXErrors (Display*, XErrorEvent*) { return 0; }
}

void prepareDisplayForWindows()
{
    static std::once_flag once;
    std::call_once (once, []
    {
        XSetErrorHandler (ignoreXErrors);

        // The connection stays open for the life of the process: an X server
        // without a window manager resets (and forgets the atoms) when its
        // last client disconnects.
        static Display* display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return;

        static const char* const names[] = {
            "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE",
            "_NET_WM_PING", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL",
            "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
            "_NET_WM_STATE_FULLSCREEN", "_NET_FRAME_EXTENTS", "_NET_WORKAREA",
            "_NET_WM_ALLOWED_ACTIONS", "_MOTIF_WM_HINTS"
        };
        for (auto* name : names)
            XInternAtom (display, name, False);
        XSync (display, False);
    });
}
}
