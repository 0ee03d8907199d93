/*
 * Runs the Python editor peer as a child process and talks to it one JSON line at a time: each
 * request is written as a line and the single line it answers with is parsed as JSON. The
 * constructor waits for a first line as the sign that the peer has started. The command helpers
 * and the log readers are all built on call. The static helpers only read a log that has already
 * been fetched, so they need no peer.
 */
#pragma once

// The editor's end of the link, played by tests/plugin/editor_peer.py.

#include "support/peerprocess.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>
#include "support/testpaths.h"

class EditorPeer
{
public:
    // Any first line counts as started; with no line within 20 s the failure is recorded but the
    // object is still built, and later calls then fail one by one.
    EditorPeer()
        : process ({ "/usr/bin/python3", std::string (LIRENTA_SOURCE_DIR) + "/tests/plugin/editor_peer.py" })
    {
        std::string line;
        if (! process.readLine (line, 20000))
            ADD_FAILURE() << "the editor peer did not start";
    }

    juce::var call (const juce::String& json, int timeoutMs = 30000)
    {
        std::string line;
        // A write that fails skips the read. Either failure records a non-fatal test failure and
        // returns a void var, which makes connect's ["ok"] cast to false.
        if (! process.writeLine (json.toStdString()) || ! process.readLine (line, timeoutMs))
        {
            ADD_FAILURE() << "the editor peer gave no answer to " << json;
            return {};
        }
        return juce::JSON::parse (juce::String (line));
    }

    bool connect (int port)        { return (bool) call ("{\"cmd\":\"connect\",\"port\":" + juce::String (port) + "}")["ok"]; }
    juce::var send (const juce::String& fields) { return call ("{\"cmd\":\"send\"," + fields + "}"); }
    juce::var serve (const juce::String& mode)  { return call ("{\"cmd\":\"serve\",\"mode\":\"" + mode + "\"}"); }

    /** The plug-in's messages since the last clear, by name (with fields). */
    juce::Array<juce::var> log (bool clear = true)
    {
        // With clear true the peer also empties its log, so the next call returns only newer
        // messages; passing false lets a test poll without losing entries.
        const auto reply = call (clear ? R"({"cmd":"log","clear":true})" : R"({"cmd":"log"})");
        juce::Array<juce::var> out;
        if (auto* a = reply["log"].getArray())
            out = *a;
        return out;
    }

    /** The names in a log, leaving out the audio requests. */
    static juce::StringArray transportOf (const juce::Array<juce::var>& log)
    {
        juce::StringArray names;
        for (auto& m : log)
            if (m["name"].toString() != "RequestAudio")
                names.add (m["name"].toString() + (m.hasProperty ("t") ? " " + juce::String ((double) m["t"], 6) : juce::String()));
        return names;
    }

    static int requestsIn (const juce::Array<juce::var>& log)
    {
        int n = 0;
        for (auto& m : log)
            n += m["name"].toString() == "RequestAudio" ? 1 : 0;
        return n;
    }

private:
    PeerProcess process;
};
