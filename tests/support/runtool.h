#pragma once

// Runs a command-line tool (sox, lame, mpg123...) for a test.

#include <juce_core/juce_core.h>
#include <gtest/gtest.h>

namespace lirenta::test
{
// Runs a program and returns its standard output; the test fails when it
// does.
inline juce::String runTool (const juce::StringArray& command)
{
    juce::ChildProcess p;
    if (! p.start (command, juce::ChildProcess::wantStdOut))
    {
        ADD_FAILURE() << "cannot run " << command.joinIntoString (" ");
        return {};
    }
    const auto out = p.readAllProcessOutput();
    p.waitForProcessToFinish (60000);
    EXPECT_EQ (p.getExitCode(), 0u) << command.joinIntoString (" ");
    return out;
}
}
