#pragma once

namespace lirenta
{
/** Makes sure the X server knows the window-manager atoms that JUCE's X11
    code looks up "if they exist" and then uses unchecked. A desktop's window
    manager always creates them; a bare X server (Xvfb in tests, a kiosk
    session) does not, and the first window would then fail with BadAtom.
    Creating them is harmless when they exist. Call once before the first
    window is shown; does nothing without a display. */
void prepareDisplayForWindows();
}
