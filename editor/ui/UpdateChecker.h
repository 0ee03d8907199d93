#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>

/** The update check: one GET of "/curr_ver" on the update server named by
    the setting "updateServerAddress", whose reply, read as a decimal
    integer, is compared with the build number; when it is newer the
    download page ("/download" on the same server) can be opened in the
    browser.

    The request runs on a background thread with a short time-out, one at a
    time, and reads a few kilobytes at most; the message thread goes on
    meanwhile and shows the outcome's box (through ModalShow) when the reply
    or the time-out arrives. With no address set nothing is contacted and the
    box says so. Only https:// addresses are used, and http:// ones on the
    loopback interface (a local test server); redirects are not followed.

    Message thread, but for the request itself. */
class UpdateChecker : private juce::Thread,
                      private juce::AsyncUpdater
{
public:
    static constexpr int defaultTimeoutMs = 5000;
    static constexpr int maxReplyBytes = 4096;

    explicit UpdateChecker (int timeoutMs = defaultTimeoutMs);
    // Cancels a running request and waits for the thread to end.
    ~UpdateChecker() override;

    /** Starts a check. Says so at once, contacting nothing, when no server
        is set or its address is not usable; does nothing while a check is
        under way. True when a request was started. */
    bool start();
    bool isChecking() const noexcept;

    // Opens the download page; by default in the user's web browser
    // (BrowserLauncher), with a message when none can be started.
    std::function<void (const juce::URL&)> openDownloadPage;

    enum class Verdict
    {
        failed,     // no reply: no connection, an error, an empty body
        newer,      // the server names a build above this one
        latest
    };

    // What a reply body says (empty when nothing came).
    static Verdict judgeReply (const juce::String& reply);

    // The server's address without a trailing slash when it is usable:
    // https://, or http:// to 127.0.0.1, localhost or [::1]; no user
    // name, no white space. Empty otherwise.
    static juce::String usableServerAddress (const juce::String& address);

private:
    void run() override;
    void handleAsyncUpdate() override;
    void showOutcome (Verdict verdict);

    const int timeoutMs;
    juce::String server;                 // set before the thread starts
    juce::CriticalSection replyLock;     // guards reply and stream
    juce::String reply;
    juce::WebInputStream* stream = nullptr;
    std::atomic<bool> busy { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateChecker)
};

// The shell's "Check for Updates": a check by the program's one checker
// (made on first use, deleted at shutdown).
void checkForUpdates();
