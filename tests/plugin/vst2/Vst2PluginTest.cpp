// The built VST 2 library in a host of our own (tests/plugin/vst2host): its
// identity as a VST 2 host reads it, and REAPER's transport functions. The
// same tests run twice: from an executable whose name contains "reaper",
// where the plug-in binds the functions and the editor's play, stop and seek
// move the host's transport through them, and from one whose name does not,
// where nothing binds and the editor's sound still reaches the host while
// the host's transport stands (the fall-back).

#include "plugin/EditorPeer.h"
#include "plugin/HostBlock.h"
#include "plugin/ListeningSockets.h"
#include "plugin/vst2host/Vst2Host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>
#include "support/testpaths.h"

namespace
{
std::string ownExecutableName()
{
    char path[4096] = {};
    const auto n = readlink ("/proc/self/exe", path, sizeof (path) - 1);
    std::string name (path, n > 0 ? (size_t) n : 0);
    name = name.substr (name.rfind ('/') + 1);
    std::transform (name.begin(), name.end(), name.begin(), [] (unsigned char c) { return (char) std::tolower (c); });
    return name;
}

bool runAsReaper()
{
    return ownExecutableName().find ("reaper") != std::string::npos;
}

/** A host buffer of the plug-in's 32 outputs, read as the peer's ramp. */
BlockContent contentOfBlock (const std::vector<std::vector<float>>& block)
{
    juce::AudioBuffer<float> b ((int) block.size(), (int) block[0].size());
    for (int c = 0; c < b.getNumChannels(); ++c)
        b.copyFrom (c, 0, block[(size_t) c].data(), b.getNumSamples());
    return contentOf (b);
}

std::vector<Vst2Host::Call> callsNamed (const Vst2Host& host, const std::string& name)
{
    std::vector<Vst2Host::Call> out;
    for (auto& c : host.calls())
        if (c.name == name)
            out.push_back (c);
    return out;
}
}

class Vst2PluginTest : public ::testing::Test
{
protected:
    /** The plug-in with its editor open (it listens from then on), the peer
        linked to it and answering its requests with the ramp, and the
        host's audio running. The peer serves before the first block: a
        request it gets before that is never answered, and the plug-in
        counts it as owed for as long as the link lasts (the first block
        alone asks for six blocks, and with those owed it never again asks
        far enough ahead to catch up with a playing host). */
    void linkAndRun (Vst2Host& host)
    {
        ASSERT_NE (host.effect(), nullptr) << host.error();
        host.resume();
        const auto before = listeningSocketsOfThisProcess();
        ASSERT_TRUE (host.openEditor());
        const auto added = newListeningSockets (before);
        ASSERT_EQ (added.size(), 1u);
        ASSERT_TRUE (peer.connect (added[0].port));
        ASSERT_TRUE ((bool) peer.serve ("audio")["ok"]);
        host.startAudio();
    }

    /** Lets the host's GUI thread idle the editor (as hosts do) while waiting. */
    bool idleUntil (Vst2Host& host, const std::function<bool()>& condition)
    {
        return waitUntil ([&] { host.idle(); return condition(); }, 20000);
    }

    EditorPeer peer;
};

TEST_F (Vst2PluginTest, AnInstrumentWithThirtyTwoOutputsNoMidiNoParametersAndAnEmptyChunk)
{
    Vst2Host host (LIRENTA_PLUGIN_VST2_SO, {});
    ASSERT_NE (host.effect(), nullptr) << host.error();
    auto* e = host.effect();

    EXPECT_EQ (e->uniqueID, (int) CCONST ('L', 'i', 'r', 'N'));
    EXPECT_EQ (e->numInputs, 0);
    EXPECT_EQ (e->numOutputs, 32);
    EXPECT_EQ (e->numParams, 0);
    EXPECT_EQ (e->numPrograms, 1);
    EXPECT_EQ (e->initialDelay, 0);
    EXPECT_TRUE (e->flags & effFlagsIsSynth);
    EXPECT_TRUE (e->flags & effFlagsHasEditor);
    EXPECT_TRUE (e->flags & effFlagsProgramChunks);
    EXPECT_TRUE (e->flags & effFlagsCanReplacing);
    EXPECT_FALSE (e->flags & effFlagsCanDoubleReplacing);

    EXPECT_EQ (host.stringOf (effGetEffectName), "Lirenta VSTi");
    EXPECT_EQ (host.stringOf (effGetProductString), "Lirenta VSTi");
    EXPECT_EQ (host.stringOf (effGetVendorString), "Brammelt");
    EXPECT_EQ (host.dispatch (effGetPlugCategory), kPlugCategSynth);

    // Neither MIDI in nor out.
    for (const char* what : { "receiveVstEvents", "receiveVstMidiEvent", "sendVstEvents", "sendVstMidiEvent" })
        EXPECT_EQ (host.dispatch (effCanDo, 0, 0, const_cast<char*> (what)), -1) << what;

    // The 16 stereo buses, as output pins 0 to 31.
    VstPinProperties pin {};
    EXPECT_EQ (host.dispatch (effGetOutputProperties, 0, 0, &pin), 1);
    EXPECT_EQ (host.dispatch (effGetOutputProperties, 31, 0, &pin), 1);
    EXPECT_EQ (host.dispatch (effGetOutputProperties, 32, 0, &pin), 0);

    // The state the host stores is an empty chunk, before and after use.
    void* chunk = nullptr;
    EXPECT_EQ (host.dispatch (effGetChunk, 0, 0, &chunk), 0);
    host.resume();
    host.processBlock();
    EXPECT_EQ (host.dispatch (effGetChunk, 0, 0, &chunk), 0);

    // Nothing listens before the host asks for the editor.
    EXPECT_TRUE (listeningSocketsOfThisProcess().empty());
}

TEST_F (Vst2PluginTest, UnderReaperTheEditorsPlayStopAndSeekMoveTheHostsTransport)
{
    ASSERT_TRUE (runAsReaper()) << ownExecutableName();
    Vst2Host host (LIRENTA_PLUGIN_VST2_SO, {});
    EXPECT_EQ (host.lookedUpNames(), (std::vector<std::string> { "SetEditCurPos", "Audio_IsRunning", "OnPlayButton", "OnStopButton" }));
    linkAndRun (host);

    // The editor's seek to 12.5 s: SetEditCurPos (12.5, true, false).
    peer.send ("\"msg\":\"HostSeek\",\"t\":12.5");
    ASSERT_TRUE (idleUntil (host, [&] { return ! callsNamed (host, "SetEditCurPos").empty(); }));
    const auto seek = callsNamed (host, "SetEditCurPos")[0];
    EXPECT_EQ (seek.seconds, 12.5);
    EXPECT_TRUE (seek.flag1);
    EXPECT_FALSE (seek.flag2);

    // The editor's Play: OnPlayButton. The host then plays from 12.5 s and
    // the plug-in tells the editor so.
    peer.send ("\"msg\":\"HostPlay\"");
    ASSERT_TRUE (idleUntil (host, [&] { return ! callsNamed (host, "OnPlayButton").empty(); }));
    juce::StringArray transport;
    ASSERT_TRUE (idleUntil (host, [&] { transport.addArray (EditorPeer::transportOf (peer.log())); return transport.contains ("StartPlayback"); }));
    // The host started at 12.5 s (a block between the two calls also saw
    // its position move while it stood: one more seek there).
    ASSERT_GE (transport.size(), 2);
    EXPECT_EQ (transport[transport.size() - 1], "StartPlayback");
    for (int i = 0; i < transport.size() - 1; ++i)
        EXPECT_EQ (transport[i], "SeekTo 12.500000");
    ASSERT_TRUE (idleUntil (host, [&] { return ! contentOfBlock (host.lastBlock()).silent; }));

    // The editor's Pause: OnStopButton, and the plug-in reports the stop.
    peer.send ("\"msg\":\"HostStop\"");
    ASSERT_TRUE (idleUntil (host, [&] { return ! callsNamed (host, "OnStopButton").empty(); }));
    ASSERT_TRUE (idleUntil (host, [&] { return EditorPeer::transportOf (peer.log()).contains ("StopPlayback"); }));
    EXPECT_FALSE (host.transport.playing.load());

    // The three transport functions ran on the plug-in's message thread:
    // neither on the link's thread nor on the host's audio thread.
    for (const auto* name : { "SetEditCurPos", "OnPlayButton", "OnStopButton" })
    {
        const auto calls = callsNamed (host, name);
        ASSERT_EQ (calls.size(), 1u) << name;
        EXPECT_NE (calls[0].threadName, "JUCE IPC") << name;
        EXPECT_FALSE (calls[0].onAudioThread) << name;
        EXPECT_TRUE (calls[0].onMainThread || calls[0].threadName == "JUCE Plugin Mes") << name << " on " << calls[0].threadName;
    }
    // Audio_IsRunning tells offline rendering, on the audio thread.
    const auto running = callsNamed (host, "Audio_IsRunning");
    ASSERT_FALSE (running.empty());
    EXPECT_TRUE (std::all_of (running.begin(), running.end(), [] (auto& c) { return c.onAudioThread; }));

    host.stopAudio();
}

TEST_F (Vst2PluginTest, ElsewhereNothingBindsAndTheEditorsSoundStillReachesTheHost)
{
    ASSERT_FALSE (runAsReaper()) << ownExecutableName();
    Vst2Host host (LIRENTA_PLUGIN_VST2_SO, {});
    EXPECT_TRUE (host.lookedUpNames().empty());
    linkAndRun (host);

    peer.send ("\"msg\":\"HostSeek\",\"t\":12.5");
    peer.send ("\"msg\":\"HostPlay\"");

    // The editor plays by itself: its blocks reach the standing host.
    int sounding = 0, seen = 0;
    ASSERT_TRUE (idleUntil (host, [&] {
        if (host.processedBlocks() == seen)
            return false;
        seen = host.processedBlocks();
        const auto c = contentOfBlock (host.lastBlock());
        if (! c.silent)
        {
            EXPECT_TRUE (c.rampsConsistent);
            ++sounding;
        }
        return sounding >= 5;
    }));
    host.stopAudio();
    EXPECT_TRUE (host.calls().empty());
    EXPECT_FALSE (host.transport.playing.load());
    EXPECT_EQ (host.transport.position.load(), 0);
}
