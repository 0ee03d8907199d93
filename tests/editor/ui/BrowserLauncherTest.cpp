// The browser launcher: the first launcher that works shows the page, the
// address reaches it untouched, a failure is told, and no child is left.

#include "editor/GuiTestEnvironment.h"

#include "ui/BrowserLauncher.h"

#include <sys/wait.h>
#include <unistd.h>

#include <map>

namespace BrowserLauncherTest_cpp
{

using namespace lirenta::test;

namespace
{
// The children of this process by id, with their state letters (Z: a
// zombie that nobody waited for).
std::map<int, char> children()
{
    std::map<int, char> found;

    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*",
                                                             juce::File::findDirectories))
    {
        const auto stat = entry.getFile().getChildFile ("stat").loadFileAsString();
        // "pid (name) state ppid ...": the name may hold spaces and brackets.
        const auto rest = stat.fromLastOccurrenceOf (")", false, false).trim();
        const auto fields = juce::StringArray::fromTokens (rest, " ", {});

        if (fields.size() > 1 && fields[1].getIntValue() == (int) getpid())
            found[entry.getFile().getFileName().getIntValue()] = fields[0][0];
    }

    return found;
}

// Children that were not there before.
std::map<int, char> newChildren (const std::map<int, char>& before)
{
    auto now = children();

    for (auto& [pid, state] : before)
        now.erase (pid);

    return now;
}

struct BrowserLauncherTest : ::testing::Test
{
    juce::TemporaryFile folderName;
    juce::File dir = folderName.getFile();

    void SetUp() override { ASSERT_TRUE (dir.createDirectory()); }
    void TearDown() override { dir.deleteRecursively(); }

    // A launcher program: writes the address it was given into
    // shown-by-<name> and ends with the status; one that lingers first waits
    // for the file "release" when the address holds "stay" (a browser that
    // stays open until the user closes it).
    juce::String launcher (const juce::String& name, int status, bool lingers = false)
    {
        const auto program = dir.getChildFile (name);
        juce::String script ("#!/bin/sh\n");

        if (lingers)
            script << "case \"$1\" in *stay*) while [ ! -e '" << dir.getChildFile ("release").getFullPathName()
                   << "' ]; do sleep 0.05; done;; esac\n";

        if (status == 0)
            script << "printf '%s' \"$1\" > '" << dir.getChildFile ("shown-by-" + name).getFullPathName() << "'\n";

        script << "exit " << status << "\n";
        EXPECT_TRUE (program.replaceWithText (script, false, false, "\n"));
        EXPECT_TRUE (program.setExecutePermission (true));
        return program.getFullPathName();
    }

    juce::StringArray shownBy()
    {
        juce::StringArray names;

        for (const auto& f : dir.findChildFiles (juce::File::findFiles, false, "shown-by-*"))
            names.add (f.getFileName().fromFirstOccurrenceOf ("shown-by-", false, false) + ": "
                       + f.loadFileAsString());

        names.sort (false);
        return names;
    }
};
} // namespace

// The launchers in order until one shows the page; the address is its only
// argument, as it stands (no shell reads it); when none can be started or
// each fails, the failure runs on the message thread. Every child started is
// waited for.
TEST_F (BrowserLauncherTest, TheFirstLauncherThatWorksShowsThePage)
{
    const juce::String missing ("lirenta-no-such-browser");
    const juce::String page ("https://forum.example.org/board");
    // What a shell would run, split or expand.
    const juce::String awkward ("file:///tmp/a b/guide.html?x=$(touch " + dir.getChildFile ("ran").getFullPathName()
                                + ")&y=`true`;'\"");

    struct Case
    {
        const char* what;
        juce::StringArray launchers;
        juce::String address;
        juce::StringArray shown;
        bool fails;
    };

    const Case cases[] = {
        { "none installed", { missing, missing + "-2" }, page, {}, true },
        { "the first missing", { missing, launcher ("second", 0) }, page, { "second: " + page }, false },
        { "the first failing", { launcher ("xdg", 3), launcher ("second", 0) }, page, { "second: " + page }, false },
        { "every one failing", { launcher ("xdg", 3), launcher ("other", 4), missing }, page, {}, true },
        { "the first showing", { launcher ("first", 0), launcher ("second", 0) }, page, { "first: " + page }, false },
        { "an address a shell would read", { launcher ("first", 0) }, awkward, { "first: " + awkward }, false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        for (const auto& f : dir.findChildFiles (juce::File::findFiles, false, "shown-by-*"))
            f.deleteFile();

        const auto before = children();
        BrowserLauncher launcher (c.launchers);
        int failures = 0;
        launcher.open (c.address, [&failures] { ++failures; });

        ASSERT_TRUE (runMessageLoopUntil ([&] { return ! launcher.isBusy(); }, 60000));
        // A failure is posted before the launcher is done with the page.
        bool delivered = false;
        juce::MessageManager::callAsync ([&delivered] { delivered = true; });
        ASSERT_TRUE (runMessageLoopUntil ([&] { return delivered; }, 60000));
        EXPECT_EQ (failures, c.fails ? 1 : 0);
        EXPECT_EQ (shownBy(), c.shown);
        EXPECT_FALSE (dir.getChildFile ("ran").exists());
        EXPECT_TRUE (newChildren (before).empty());
    }
}

// A browser that stays open (a launcher that runs until the user closes
// it) is no failure and holds up no other page: a second page opens
// meanwhile. Once it ends it is waited for; one still running when the
// launcher goes (the editor quits) is left running.
TEST_F (BrowserLauncherTest, BrowsersStayingOpenConcurrentlyAreWaitedForOrLeftRunning)
{
    const auto lingering = launcher ("lingering", 0, true);
    const auto release = dir.getChildFile ("release");

    for (bool launcherGoesFirst : { false, true })
    {
        SCOPED_TRACE (launcherGoesFirst ? "the launcher deleted while it runs" : "it ends while the launcher lives");
        release.deleteFile();
        const auto before = children();
        int failures = 0;
        auto launcher = std::make_unique<BrowserLauncher> (juce::StringArray { lingering });
        launcher->open ("https://example.org/stay", [&failures] { ++failures; });
        ASSERT_TRUE (runMessageLoopUntil ([&] { return newChildren (before).size() == 1; }, 60000));
        const auto child = newChildren (before).begin()->first;

        launcher->open ("https://example.org/other", [&failures] { ++failures; });
        ASSERT_TRUE (runMessageLoopUntil ([&] { return shownBy().size() == 1; }, 60000));
        EXPECT_EQ (shownBy(), juce::StringArray ("lingering: https://example.org/other"));
        EXPECT_TRUE (runMessageLoopUntil ([&] { return newChildren (before).size() == 1; }, 60000));
        EXPECT_TRUE (launcher->isBusy());
        dir.getChildFile ("shown-by-lingering").deleteFile();

        if (launcherGoesFirst)
        {
            launcher.reset();
            EXPECT_EQ (kill (child, 0), 0) << "the browser was ended with the launcher";
            ASSERT_TRUE (release.create());
            int status = 0;
            EXPECT_EQ (waitpid (child, &status, 0), child);
        }
        else
        {
            ASSERT_TRUE (release.create());
            ASSERT_TRUE (runMessageLoopUntil ([&] { return ! launcher->isBusy(); }, 60000));
            EXPECT_TRUE (runMessageLoopUntil ([&] { return newChildren (before).empty(); }, 60000));
        }

        EXPECT_EQ (failures, 0);
        EXPECT_EQ (shownBy(), juce::StringArray ("lingering: https://example.org/stay"));
        dir.getChildFile ("shown-by-lingering").deleteFile();
    }
}

} // namespace BrowserLauncherTest_cpp
