/*
 * Runs an update check. start checks the configured server address on the message thread and
 * starts a background thread. run fetches "/curr_ver" with a time-out and a size cap, and stores
 * the body under replyLock. An async update brings the body back to the message thread, where
 * judgeReply compares it with the build number and showOutcome shows a box. The busy flag is set
 * from start until that handover, so a second start in between is refused; the destructor cancels
 * the stream through the same lock.
 */
#include "ui/UpdateChecker.h"

#include "model/ScoreImport.h"
#include "ui/AboutBox.h"
#include "ui/ApplicationServices.h"
#include "ui/BrowserLauncher.h"
#include "ui/ModalShow.h"
#include "ui/PreferenceSettings.h"

namespace
{
void showUpdateBox (juce::MessageBoxIconType icon, const juce::String& message)
{
    ModalShow::showMessage (icon, TRANS ("Update"), TRANS (message));
}

bool isLoopbackHost (const juce::String& host)
{
    return host == "127.0.0.1" || host.equalsIgnoreCase ("localhost") || host == "[::1]";
}
}

UpdateChecker::UpdateChecker (int timeout)
    : Thread ("Update Check"), timeoutMs (timeout)
{
    openDownloadPage = [] (const juce::URL& page)
    {
        // The page's address, without GET parameters, goes to the browser launcher; the callback
        // names it in a warning when no browser starts.
        const auto address = page.toString (false);

        openInBrowser (address, [address]
        {
            ModalShow::showMessage (juce::MessageBoxIconType::WarningIcon, TRANS ("Update"),
                                    TRANS ("No web browser could be started to open the download page (%1).")
                                        .replace ("%1", address));
        });
    };
}

UpdateChecker::~UpdateChecker()
{
    // Signalling first makes run skip connecting or stop reading; the stream is cancelled under
    // replyLock so that a blocked connect or read returns.
    signalThreadShouldExit();

    {
        const juce::ScopedLock sl (replyLock);

        if (stream != nullptr)
            stream->cancel();
    }

    // The cancelled request returns at once; the thread is never killed.
    waitForThreadToExit (-1);
    // A reply handed over but not yet handled is dropped, so handleAsyncUpdate does not run on a
    // destroyed checker.
    cancelPendingUpdate();
}

juce::String UpdateChecker::usableServerAddress (const juce::String& address)
{
    // Spaces, control characters and DEL are refused, because the address is used in URLs just as
    // it is.
    for (auto c : address)
        if (c <= ' ' || c == 0x7f)
            return {};

    auto rest = address;
    bool secure = false;

    if (rest.startsWithIgnoreCase ("https://"))
        secure = true;
    else if (! rest.startsWithIgnoreCase ("http://"))
        return {};

    rest = rest.fromFirstOccurrenceOf ("://", false, false);
    const auto authority = rest.upToFirstOccurrenceOf ("/", false, false)
                               .upToFirstOccurrenceOf ("?", false, false)
                               .upToFirstOccurrenceOf ("#", false, false);

    // "http://127.0.0.1@elsewhere" names elsewhere.
    if (authority.isEmpty() || authority.containsChar ('@'))
        return {};

    if (! secure)
    {
        // A bracketed IPv6 host keeps its closing bracket so that it can match "[::1]"; any other
        // host is cut at the first ':' to drop the port.
        const auto host = authority.startsWithChar ('[') ? authority.upToFirstOccurrenceOf ("]", true, false)
                                                         : authority.upToFirstOccurrenceOf (":", false, false);

        if (! isLoopbackHost (host))
            return {};
    }

    // The paths are appended to the address as it is.
    if (rest.containsAnyOf ("?#"))
        return {};

    auto usable = address;

    while (usable.endsWithChar ('/'))
        usable = usable.dropLastCharacters (1);

    return usable;
}

UpdateChecker::Verdict UpdateChecker::judgeReply (const juce::String& text)
{
    if (text.isEmpty())
        return Verdict::failed;

    // The reply must name a strictly greater build; an equal number counts as latest.
    return parseDecimalInt (editorBuildNumber) < parseDecimalInt (text) ? Verdict::newer : Verdict::latest;
}

bool UpdateChecker::isChecking() const noexcept
{
    return busy.load();
}

bool UpdateChecker::start()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (busy.load())
        return false;

    auto* services = ApplicationServices::getInstance();
    const auto address = services != nullptr ? services->getSetting (PreferenceSettings::updateServerAddressKey, {})
                                             : juce::String();

    if (address.isEmpty())
    {
        showUpdateBox (juce::MessageBoxIconType::InfoIcon,
                       "No update server is set, so the editor cannot look for a new version.");
        return false;
    }

    const auto usable = usableServerAddress (address);

    if (usable.isEmpty())
    {
        showUpdateBox (juce::MessageBoxIconType::WarningIcon,
                       "The update server's address is not usable: it must begin with https://.");
        return false;
    }

    // The previous request has ended (busy was false); its thread may still
    // be returning.
    waitForThreadToExit (-1);
    // busy is set before the thread starts; only handleAsyncUpdate, or a run told to exit, clears
    // it again.
    busy = true;
    server = usable;

    {
        const juce::ScopedLock sl (replyLock);
        // A stale reply is cleared, so a request that ends without a body is judged failed.
        reply.clear();
    }

    startThread (juce::Thread::Priority::low);
    return true;
}

void UpdateChecker::run()
{
    // A GET request, with redirects off, so a reply is only ever read from the server that was
    // checked.
    juce::WebInputStream request (juce::URL (server + "/curr_ver"), false);
    request.withConnectionTimeout (timeoutMs).withNumRedirectsToFollow (0);

    {
        const juce::ScopedLock sl (replyLock);
        // The stream is published under the lock so that the destructor can cancel a blocking
        // connect or read.
        stream = &request;
    }

    juce::String text;

    if (! threadShouldExit() && request.connect (nullptr))
    {
        const int status = request.getStatusCode();

        // An error page says nothing about versions.
        if (status >= 200 && status < 300)
        {
            juce::MemoryBlock data;
            char buffer[512];

            // At most maxReplyBytes are read: with 4096, each read asks for up to 512 bytes, and a
            // read near the cap asks only for what is left.
            while (! threadShouldExit() && data.getSize() < (size_t) maxReplyBytes)
            {
                const int wanted = juce::jmin ((int) sizeof (buffer), maxReplyBytes - (int) data.getSize());
                const int got = request.read (buffer, wanted);

                if (got <= 0)
                    break;

                data.append (buffer, (size_t) got);
            }

            text = utf8OrBytes (data.getData(), data.getSize());
        }
    }

    {
        const juce::ScopedLock sl (replyLock);
        // stream is cleared before request goes out of scope, so the destructor never cancels a
        // stream that no longer exists.
        stream = nullptr;
        reply = text;
    }

    // No async update follows a run told to exit, so busy is cleared here instead.
    if (! threadShouldExit())
        triggerAsyncUpdate();
    else
        busy = false;
}

void UpdateChecker::handleAsyncUpdate()
{
    juce::String text;

    {
        const juce::ScopedLock sl (replyLock);
        text = reply;
    }

    // busy is cleared before the box, which may run a modal loop, so the check counts as ended
    // while its outcome is shown.
    busy = false;
    showOutcome (judgeReply (text));
}

void UpdateChecker::showOutcome (Verdict verdict)
{
    if (verdict == Verdict::failed)
    {
        showUpdateBox (juce::MessageBoxIconType::WarningIcon,
                       "Failed to connect to the server. Please check your internet connection.");
        return;
    }

    if (verdict == Verdict::latest)
    {
        showUpdateBox (juce::MessageBoxIconType::InfoIcon, "You're using the latest Lirenta.");
        return;
    }

    // Return gives 1 and Escape gives 0; only 1 opens the page, and only when an opener is set.
    auto box = ModalShow::createAlert (juce::MessageBoxIconType::QuestionIcon, TRANS ("Update"),
                                       TRANS ("A new version is available."),
                                       { { TRANS ("Open the download page."), 1, juce::KeyPress (juce::KeyPress::returnKey) },
                                         { TRANS ("Cancel"), 0, juce::KeyPress (juce::KeyPress::escapeKey) } });
    const auto page = juce::URL (server + "/download");

    if (ModalShow::showAlert (*box) == 1 && openDownloadPage != nullptr)
        openDownloadPage (page);
}

//==============================================================================
namespace
{
// The program's one checker, deleted with the framework's other shutdown
// objects while the message manager still runs.
struct SharedUpdateChecker : UpdateChecker, juce::DeletedAtShutdown
{
    // Clearing the pointer at shutdown means a later checkForUpdates makes a new checker instead
    // of using a deleted one.
    ~SharedUpdateChecker() override { instance = nullptr; }
    static inline SharedUpdateChecker* instance = nullptr;
};
}

void checkForUpdates()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (SharedUpdateChecker::instance == nullptr)
        SharedUpdateChecker::instance = new SharedUpdateChecker();

    // start's result is ignored; its own boxes tell the user why no request began.
    SharedUpdateChecker::instance->start();
}
