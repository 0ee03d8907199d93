#include "app/MessageLoop.h"

#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <poll.h>

#include <memory>
#include <vector>

namespace juce
{
// The framework's copy of the command line (its parameter array, and the
// program's own file: the editor finds its data beside it).
extern int juce_argc;
extern const char* const* juce_argv;
}

namespace
{
// The framework's own wait: a signal that reached another thread (Ctrl+C
// reaches the main thread first) is seen within this time.
constexpr int longestWaitMs = 2000;
}

int MessageLoop::runApplication (int argc, const char* argv[], CreateApplication createApplication)
{
    juce::juce_argc = argc;
    juce::juce_argv = argv;

    // Set before the framework starts: it makes the program a stand-alone
    // application, which the framework's Ctrl+C handler is installed for.
    juce::JUCEApplicationBase::createInstance = createApplication;
    juce::ScopedJuceInitialiser_GUI framework;

    const std::unique_ptr<juce::JUCEApplicationBase> application (createApplication());

    // A quit during initialisation (no display) skips the loop.
    if (application->initialiseApp())
        run();

    return application->shutdownApp();
}

void MessageLoop::run()
{
    auto& messages = *juce::MessageManager::getInstance();

    // One round of callbacks a turn (none when nothing is ready), then the
    // quit is looked at: false once it has been delivered.
    while (messages.runDispatchLoopUntil (0))
        waitForEvents (longestWaitMs);
}

void MessageLoop::waitForEvents (int timeoutMs)
{
    // Read anew each time: the framework adds and removes descriptors as
    // it goes (its X connection, a plug-in's).
    std::vector<pollfd> descriptors;

    for (int fd : juce::LinuxEventLoopInternal::getRegisteredFds())
        descriptors.push_back ({ fd, POLLIN, 0 });

    ::poll (descriptors.data(), (nfds_t) descriptors.size(), timeoutMs);
}
