// The editor program's entry: JUCE's GUI entry point runs MainApplication.
// The X display is prepared first: JUCE looks up the window-manager atoms
// once, when it first opens the display, and a bare X server (no window
// manager) would leave them unknown, so that JUCE would never recognise a
// close request.

#include "app/MainApplication.h"
#include "ui/DisplaySetup.h"

JUCE_CREATE_APPLICATION_DEFINE (MainApplication)

int main (int argc, char* argv[])
{
    lirenta::prepareDisplayForWindows();
    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
