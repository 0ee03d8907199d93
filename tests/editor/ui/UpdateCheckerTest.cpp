// The update check against a server of the test's own on 127.0.0.1: the
// replies it judges, the boxes it shows (answered through the show step),
// a server that never answers while the message thread goes on, and no
// connection at all without an address.

#include "editor/GuiTestEnvironment.h"
#include "ui/ApplicationServices.h"
#include "ui/ModalShow.h"
#include "ui/PreferenceSettings.h"
#include "ui/UpdateChecker.h"

#include <atomic>

namespace UpdateCheckerTest_cpp
{

using namespace lirenta::test;

namespace
{
// A one-connection-at-a-time HTTP server on 127.0.0.1. It answers every
// request with the body, or with nothing (the connection held open) while
// silent is set.
class LocalServer : private juce::Thread
{
public:
    explicit LocalServer (bool silentServer = false) : Thread ("Local Server"), silent (silentServer)
    {
        listener.createListener (0, "127.0.0.1");
        startThread();
    }

    ~LocalServer() override
    {
        signalThreadShouldExit();
        listener.close();
        stopThread (5000);
    }

    juce::String address() const { return "http://127.0.0.1:" + juce::String (listener.getBoundPort()); }

    void setBody (const juce::String& text)
    {
        const juce::ScopedLock sl (lock);
        body = text;
    }

    int connections() const { return numConnections.load(); }

    juce::String lastRequestLine() const
    {
        const juce::ScopedLock sl (lock);
        return requestLine;
    }

private:
    void run() override
    {
        while (! threadShouldExit())
        {
            std::unique_ptr<juce::StreamingSocket> client (listener.waitForNextConnection());

            if (client == nullptr)
                continue;

            ++numConnections;
            juce::String request;
            char buffer[1024];

            while (! request.contains ("\r\n\r\n") && client->waitUntilReady (true, 2000) == 1)
            {
                const int got = client->read (buffer, sizeof (buffer), false);
                if (got <= 0)
                    break;
                request += juce::String::fromUTF8 (buffer, got);
            }

            juce::String text;
            {
                const juce::ScopedLock sl (lock);
                requestLine = request.upToFirstOccurrenceOf ("\r\n", false, false);
                text = body;
            }

            if (silent)
            {
                // Holds the connection until the test ends.
                while (! threadShouldExit())
                    wait (20);
                continue;
            }

            const auto utf8 = text.toStdString();
            const auto reply = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: "
                             + std::to_string (utf8.size()) + "\r\nConnection: close\r\n\r\n" + utf8;
            client->write (reply.data(), (int) reply.size());
        }
    }

    juce::StreamingSocket listener;
    const bool silent;
    juce::CriticalSection lock;
    juce::String body, requestLine;
    std::atomic<int> numConnections { 0 };
};

struct UpdateFixture : ::testing::Test
{
    ScopedApplicationFolder folder;
    ApplicationServices services;

    juce::StringArray boxes;            // the message of every box shown
    juce::String answerButton = "Cancel";

    std::unique_ptr<ModalShow::ScopedHandler> handler;

    void SetUp() override
    {
        services.openSettings();
        handler = std::make_unique<ModalShow::ScopedHandler> ([this] (ModalShow::Request& r)
        {
            EXPECT_EQ (r.alert->getName(), "Update");
            boxes.add (ModalShow::getAlertMessage (*r.alert));
            const int result = ModalShow::getButtonResult (*r.alert, answerButton);
            return result >= 0 ? result : ModalShow::getButtonResult (*r.alert, "OK");
        });
    }

    void setServer (const juce::String& address)
    {
        services.setSetting (PreferenceSettings::updateServerAddressKey, address);
    }

    // Runs a check to its box.
    juce::String check (UpdateChecker& checker)
    {
        boxes.clear();
        EXPECT_TRUE (checker.start());
        EXPECT_TRUE (runMessageLoopUntil ([&] { return ! checker.isChecking() && ! boxes.isEmpty(); }, 10000));
        return boxes.joinIntoString ("|");
    }
};

const juce::String newer = "A new version is available.";
const juce::String latest = "You're using the latest Lirenta.";
const juce::String failed = "Failed to connect to the server. Please check your internet connection.";
}

//==============================================================================
TEST_F (UpdateFixture, RepliesAreReadAsDecimalBuildNumbers)
{
    LocalServer server;
    setServer (server.address() + "/");

    struct Case { const char* body; juce::String box; };
    const Case cases[] = {
        { "19", newer },
        { "18", latest },
        { "018", latest },
        { "17", latest },
        { " 20\n", newer },
        { "abc", latest },     // read as 0
        { "", failed },        // an empty reply says nothing
    };

    UpdateChecker checker;
    juce::Array<juce::URL> opened;
    checker.openDownloadPage = [&] (const juce::URL& page) { opened.add (page); };

    for (auto& c : cases)
    {
        server.setBody (c.body);
        answerButton = "Open the download page.";
        EXPECT_EQ (check (checker), c.box) << "'" << c.body << "'";
        EXPECT_EQ (server.lastRequestLine(), "GET /curr_ver HTTP/1.1") << c.body;
    }

    // Each newer build offered the download page on the same server.
    ASSERT_EQ (opened.size(), 2);
    EXPECT_EQ (opened[0].toString (false), server.address() + "/download");

    // Cancel leaves the page closed.
    server.setBody ("19");
    answerButton = "Cancel";
    EXPECT_EQ (check (checker), newer);
    EXPECT_EQ (opened.size(), 2);
    EXPECT_EQ (server.connections(), (int) std::size (cases) + 1);
}

// A server that takes the connection and never answers: the message thread
// handles what is posted meanwhile, a second start is refused, and the check
// ends with its time-out in the failure box.
TEST_F (UpdateFixture, AServerThatNeverAnswersLeavesTheMessageThreadFree)
{
    LocalServer server (true);
    setServer (server.address());
    // A time-out that a busy machine's message loop comes well within; a
    // blocked message thread would deliver only after it, when the check
    // has ended.
    UpdateChecker checker (10000);

    boxes.clear();
    ASSERT_TRUE (checker.start());
    EXPECT_FALSE (checker.start());   // one at a time

    int delivered = 0;
    for (int i = 0; i < 5; ++i)
        juce::MessageManager::callAsync ([&] { ++delivered; });

    EXPECT_TRUE (runMessageLoopUntil ([&] { return delivered == 5; }, 60000));
    EXPECT_TRUE (checker.isChecking());
    EXPECT_TRUE (boxes.isEmpty());

    EXPECT_TRUE (runMessageLoopUntil ([&] { return ! checker.isChecking() && ! boxes.isEmpty(); }, 120000));
    EXPECT_EQ (boxes.joinIntoString ("|"), failed);
}

// Quitting during a check cancels the request and returns at once.
TEST_F (UpdateFixture, ACheckerDeletedDuringARequestEndsItsThread)
{
    LocalServer server (true);
    setServer (server.address());
    auto checker = std::make_unique<UpdateChecker> (60000);
    ASSERT_TRUE (checker->start());
    EXPECT_TRUE (runMessageLoopUntil ([&] { return server.connections() == 1; }, 60000));

    const auto before = juce::Time::getMillisecondCounter();
    checker.reset();
    EXPECT_LT (juce::Time::getMillisecondCounter() - before, 10000u);
    runMessageLoop (50);
    EXPECT_TRUE (boxes.isEmpty());
}

TEST_F (UpdateFixture, WithoutAUsableAddressNothingIsContacted)
{
    LocalServer server;
    server.setBody ("19");
    UpdateChecker checker;

    struct Case { juce::String address; juce::String box; };
    const Case cases[] = {
        { "", "No update server is set, so the editor cannot look for a new version." },
        { "http://example.invalid", "The update server's address is not usable: it must begin with https://." },
        { server.address() + "?x", "The update server's address is not usable: it must begin with https://." },
    };

    for (auto& c : cases)
    {
        setServer (c.address);
        boxes.clear();
        EXPECT_FALSE (checker.start()) << c.address;
        EXPECT_EQ (boxes.joinIntoString ("|"), c.box) << c.address;
        EXPECT_FALSE (checker.isChecking());
    }

    runMessageLoop (100);
    EXPECT_EQ (server.connections(), 0);
}

TEST (UpdateCheck, UsableServerAddresses)
{
    struct Case { const char* address; const char* usable; };
    const Case cases[] = {
        { "https://updates.example.org", "https://updates.example.org" },
        { "HTTPS://updates.example.org/lirenta//", "HTTPS://updates.example.org/lirenta" },
        { "http://127.0.0.1:8080/", "http://127.0.0.1:8080" },
        { "http://localhost:1", "http://localhost:1" },
        { "http://[::1]:99", "http://[::1]:99" },
        { "http://updates.example.org", "" },           // plain http only on the loopback
        { "http://127.0.0.1@evil.example.org", "" },    // a user name naming another host
        { "http://127.0.0.1.evil.example.org", "" },
        { "https://u@updates.example.org", "" },
        { "https://updates.example.org/a b", "" },
        { "https://updates.example.org/?q=1", "" },
        { "ftp://updates.example.org", "" },
        { "file:///etc/passwd", "" },
        { "https://", "" },
        { "updates.example.org", "" },
    };

    for (auto& c : cases)
        EXPECT_EQ (UpdateChecker::usableServerAddress (c.address), c.usable) << c.address;
}

} // namespace UpdateCheckerTest_cpp
