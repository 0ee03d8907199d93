#pragma once

#include <juce_events/juce_events.h>

#include <sys/types.h>

#include <functional>
#include <vector>

/** Shows web pages and local documents in the user's web browser.

    A page opens through the first launcher that works, tried in order:
    xdg-open, then x-www-browser and a few common browsers, each looked up
    on PATH and started directly with the address as its only argument (no
    shell reads the address). Each runs as a child in a session of its own,
    with standard input from /dev/null and no other file of the editor's
    but standard output and error. A launcher that cannot be started, or
    that ends with a failure status, passes the page to the next one.

    A thread of the launcher's own starts the children and waits for each,
    so that none is left behind as a zombie. A browser still running when
    the launcher is deleted (at the editor's quit) is left running.

    When no launcher shows the page, the failure callback given with it runs
    on the message thread. Message thread, but for the children. */
class BrowserLauncher : private juce::Thread
{
public:
    // The launchers tried, in order, by program name.
    static juce::StringArray defaultLaunchers();

    explicit BrowserLauncher (juce::StringArray launchers = defaultLaunchers());
    // Stops waiting; children still running are left as they are.
    ~BrowserLauncher() override;

    /** Starts showing the address (a web address or a file:// address).
        Returns at once; onFailure runs later on the message thread when no
        launcher showed it. */
    void open (const juce::String& address, std::function<void()> onFailure);

    // Whether a page is still being handed to a launcher (tests).
    bool isBusy() const;

private:
    struct Launch
    {
        juce::String address;
        std::function<void()> onFailure;
        int next = 0;                // the launcher to try next
        pid_t child = -1;            // the launcher running now
        bool failed = false;         // no launcher showed it
    };

    void run() override;
    // Starts the next launcher that can be started; false when none is left.
    bool startNext (Launch& launch) const;
    // Moves the launch on; true when it is over.
    bool advance (Launch& launch) const;

    const juce::StringArray launchers;
    juce::CriticalSection lock;     // guards launches
    std::vector<Launch> launches;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrowserLauncher)
};

/** Shows the address through the program's one launcher (made on first use,
    deleted at shutdown); onFailure runs on the message thread when no
    browser could show it. Message thread. */
void openInBrowser (const juce::String& address, std::function<void()> onFailure);
