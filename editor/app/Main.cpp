// The editor program's entry: the framework's GUI entry runs MainApplication,
// with a message loop of the program's own that always ends at a quit
// (app/MessageLoop.h). The X display is prepared first: JUCE looks up the
// window-manager atoms once, when it first opens the display, and a bare X
// server (no window manager) would leave them unknown, so that JUCE would
// never recognise a close request.

#include "app/MainApplication.h"
#include "app/MessageLoop.h"
#include "ui/DisplaySetup.h"

JUCE_CREATE_APPLICATION_DEFINE (MainApplication)

int main (int argc, char* argv[])
{
    lirenta::prepareDisplayForWindows();
    return MessageLoop::runApplication (argc, (const char**) argv, &juce_CreateApplication);
}
