// The built plug-in in a real host (JUCE's VST3 and LV2 hosting) on a
// virtual X server: its identity, buses and state, its window as the X
// server shows it, the port it listens on, and audio and transport with a
// Python peer playing the editor.

#include "plugin/EditorPeer.h"
#include "plugin/HostBlock.h"
#include "plugin/ListeningSockets.h"
#include "ui/DisplaySetup.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include "support/testpaths.h"

namespace
{
// The URI looked up after the LV2 bundle's parent folder has been searched, since this plug-in is
// found by URI rather than by file.
const juce::String lv2Uri ("http://lirenta.invalid/plugins/lirenta-plugin");

/** The VST3 bundle around the plug-in's shared object
    (<bundle>/Contents/<arch>/<name>.so). */
juce::File vst3Bundle()
{
    // Three parents up from the shared object: from <name>.so to <arch>, then Contents, then the
    // bundle folder.
    return juce::File (LIRENTA_PLUGIN_VST3_SO).getParentDirectory().getParentDirectory().getParentDirectory();
}

/** A picture of the screen where a window is, taken from the X server. */
juce::Image grabScreen (juce::Rectangle<int> area)
{
    // A separate connection to the default display is opened, not JUCE's. The result is an empty
    // image if the display or XGetImage fails.
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return {};
    juce::Image result;
    if (XImage* x = XGetImage (display, DefaultRootWindow (display), area.getX(), area.getY(),
                               (unsigned) area.getWidth(), (unsigned) area.getHeight(), AllPlanes, ZPixmap))
    {
        result = juce::Image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);
        for (int y = 0; y < area.getHeight(); ++y)
            for (int xx = 0; xx < area.getWidth(); ++xx)
                result.setPixelAt (xx, y, juce::Colour ((juce::uint32) (XGetPixel (x, xx, y) | 0xff000000u)));
        XDestroyImage (x);
    }
    XCloseDisplay (display);
    return result;
}

void save (const juce::Image& image, const juce::String& name)
{
    const juce::File dir (LIRENTA_SCREENSHOT_DIR);
    dir.createDirectory();
    const auto file = dir.getChildFile (name);
    // JUCE's FileOutputStream appends to an existing file, so the old screenshot is deleted first
    // to stop the PNGs from piling up in one file.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}


// The test parameter: name must equal a format's getName() ("VST3" or "LV2") and also becomes the
// test instance's name.
struct Format
{
    const char* name;
};
}

class PluginHostTest : public ::testing::TestWithParam<Format>
{
protected:
    void SetUp() override
    {
        lirenta::prepareDisplayForWindows();
        // The manager owns both formats; each test gets a fresh fixture and so registers them
        // again.
        formats.addFormat (new juce::VST3PluginFormat());
        formats.addFormat (new juce::LV2PluginFormat());
    }

    // Only the format named by the parameter is searched. The first description found is kept in
    // description for the identity checks, and on failure a null is returned after the failure is
    // recorded, which callers catch with ASSERT_NE.
    std::unique_ptr<juce::AudioPluginInstance> load (double rate = 44100.0, int block = 256)
    {
        juce::OwnedArray<juce::PluginDescription> found;
        const juce::String format (GetParam().name);
        for (auto* f : formats.getFormats())
        {
            if (f->getName() != format)
                continue;
            if (format == "VST3")
            {
                f->findAllTypesForFile (found, vst3Bundle().getFullPathName());
            }
            else
            {
                // The parent of the LV2 bundle is given as the search path so that the LV2 host
                // knows the bundle before the URI lookup.
                f->searchPathsForPlugins (juce::FileSearchPath (juce::File (LIRENTA_PLUGIN_LV2_DIR).getParentDirectory().getFullPathName()), false, false);
                f->findAllTypesForFile (found, lv2Uri);
            }
        }
        if (found.isEmpty())
        {
            ADD_FAILURE() << "the " << format << " plug-in was not found";
            return {};
        }
        description = *found[0];
        juce::String error;
        auto instance = formats.createPluginInstance (description, rate, block, error);
        if (instance == nullptr)
            ADD_FAILURE() << "the " << format << " plug-in did not load: " << error;
        return instance;
    }

    /** Runs the message loop for a while (the plug-in's window paints and its
        timers run from it). */
    void pump (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

    // Declared before formats, so JUCE is set up before the formats are made and shut down only
    // after they are destroyed.
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    juce::AudioPluginFormatManager formats;
    juce::PluginDescription description;
};

TEST_P (PluginHostTest, LoadsAsAnInstrumentWithSixteenStereoOutputsAndNoState)
{
    const juce::String format (GetParam().name);
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    // Nothing listens before the host asks for the window.
    for (auto& s : listeningSocketsOfThisProcess())
        ADD_FAILURE() << "listening on " << s.address << ":" << s.port << " without a window";

    EXPECT_EQ (description.name, "Lirenta VSTi");
    EXPECT_EQ (description.manufacturerName, "Brammelt");
    EXPECT_TRUE (description.isInstrument);
    EXPECT_EQ (plugin->getTotalNumInputChannels(), 0);
    // 32 outputs are the 16 stereo buses checked below.
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 32);
    EXPECT_FALSE (plugin->producesMidi());
    // JUCE's LV2 wrapper gives every plug-in a control input that takes
    // MIDI, which JUCE's LV2 host reports; the VST3 has no event bus.
    if (format == "VST3")
    {
        EXPECT_FALSE (plugin->acceptsMidi());
    }

    // No parameters of its own: only the bypass the wrappers add.
    juce::StringArray parameters;
    for (auto* p : plugin->getParameters())
        parameters.add (p->getName (100));
    EXPECT_EQ (parameters, juce::StringArray ("Bypass"));

    ASSERT_EQ (plugin->getBusCount (false), 16);
    EXPECT_EQ (plugin->getBusCount (true), 0);
    for (int b = 0; b < 16; ++b)
    {
        const auto* bus = plugin->getBus (false, b);
        EXPECT_EQ (bus->getNumberOfChannels(), 2) << "bus " << b;
        EXPECT_EQ (bus->getName(), b == 0 ? juce::String ("Main Output") : "Output " + juce::String (b)) << "bus " << b;
        EXPECT_TRUE (bus->isEnabled()) << "bus " << b;
    }

    // It keeps no state: what the host stores of it (the wrapper's own data
    // around an empty chunk) does not change with use or with data given.
    juce::MemoryBlock fresh, used;
    // The state is read before any use, then compared after a prepare, one block and a junk
    // setStateInformation; any of these changing the stored bytes fails the test.
    plugin->getStateInformation (fresh);
    plugin->prepareToPlay (44100.0, 256);
    juce::AudioBuffer<float> buffer (32, 256);
    juce::MidiBuffer midi;
    plugin->processBlock (buffer, midi);
    const char junk[] = "not a state of this plug-in";
    plugin->setStateInformation (junk, (int) sizeof (junk));
    plugin->getStateInformation (used);
    EXPECT_EQ (used, fresh);
    plugin->releaseResources();

    EXPECT_TRUE (plugin->hasEditor());
}

TEST_P (PluginHostTest, TheWindowShowsTheLinkAndThePortItListensOn)
{
    const juce::String format (GetParam().name);
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (44100.0, 256);

    const auto before = listeningSocketsOfThisProcess();
    // The editor is destroyed by window.reset() before releaseResources at the end of the test.
    std::unique_ptr<juce::AudioProcessorEditor> window (plugin->createEditorIfNeeded());
    ASSERT_NE (window, nullptr);

    const juce::Rectangle<int> area (40, 40, 360, 180);
    window->setTopLeftPosition (area.getPosition());
    window->addToDesktop (0);
    window->setVisible (true);
    pump (300);
    EXPECT_EQ (window->getWidth(), 360);
    EXPECT_EQ (window->getHeight(), 180);

    // The port, from the kernel's list of this process's sockets.
    const auto added = newListeningSockets (before);
    // Exactly one socket is expected to appear with the window, and only on the loopback address.
    ASSERT_EQ (added.size(), 1u);
    EXPECT_EQ (added[0].address, "127.0.0.1");
    const int port = added[0].port;
    RecordProperty ("port", port);   // the number the screenshots show

    // The pixel 40 from the left and 16 above the bottom of the grabbed area, with alpha masked
    // off so only RGB is compared.
    const auto lamp = [&] (const juce::Image& shot) { return shot.getPixelAt (40, 180 - 16).getARGB() & 0xffffffu; };
    juce::Image shot;
    // Polls for up to 60 s, pumping messages so the window repaints. The shot is saved before the
    // check so the picture exists even when the colour never came.
    waitUntil ([&] { pump (20); shot = grabScreen (area); return lamp (shot) == 0x999999u; }, 60000);
    save (shot, "plugin-window-" + format.toLowerCase() + "-disconnected.png");
    EXPECT_EQ (lamp (shot), 0x999999u) << "grey lamp";

    EditorPeer editor;
    ASSERT_TRUE (editor.connect (port));
    waitUntil ([&] { pump (20); shot = grabScreen (area); return lamp (shot) == 0x15e879u; }, 60000);
    save (shot, "plugin-window-" + format.toLowerCase() + "-connected.png");
    EXPECT_EQ (lamp (shot), 0x15e879u) << "green lamp";

    // A second editor is refused; the first stays.
    EXPECT_TRUE ((bool) editor.call ("{\"cmd\":\"second\",\"port\":" + juce::String (port) + "}")["refused"]);

    editor.call (R"({"cmd":"close"})");
    waitUntil ([&] { pump (20); shot = grabScreen (area); return lamp (shot) == 0x999999u; }, 60000);
    EXPECT_EQ (lamp (shot), 0x999999u) << "grey again after the editor left";

    window.reset();
    plugin->releaseResources();
}

TEST_P (PluginHostTest, PlaysTheEditorsAudioAtTheHostPositionAndForwardsTheTransport)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    ScriptedPlayHead playHead;
    plugin->setPlayHead (&playHead);
    plugin->prepareToPlay (44100.0, 256);

    const auto before = listeningSocketsOfThisProcess();
    std::unique_ptr<juce::AudioProcessorEditor> window (plugin->createEditorIfNeeded());
    const auto added = newListeningSockets (before);
    ASSERT_EQ (added.size(), 1u);

    EditorPeer editor;
    ASSERT_TRUE (editor.connect (added[0].port));
    editor.serve ("audio");
    pump (100);

    juce::AudioBuffer<float> buffer (32, 256);
    juce::MidiBuffer midi;
    // 2 × 44100 samples is 2.0 s at 44100 Hz, which is what the SeekTo logged below must show.
    playHead.samples = 2 * 44100;
    playHead.playing = true;
    int sounding = 0;
    for (int i = 0; i < 200; ++i)
    {
        buffer.clear();
        plugin->processBlock (buffer, midi);
        const auto c = contentOf (buffer);
        if (! c.silent)
        {
            ++sounding;
            EXPECT_TRUE (c.rampsConsistent) << "block " << i;
            // 88200 % 65536 = 22664 for the first block, and 256 more for each block after it.
            EXPECT_EQ (c.position, playHead.samples % 65536) << "block " << i;   // the ramp's period
            // Only the first four of the 32 channels may carry signal; the other 28 must be
            // silent.
            EXPECT_EQ (c.channels, (std::vector<int> { 0, 1, 2, 3 })) << "block " << i;
        }
        playHead.samples += 256;
        // Spreads the 200 blocks over at least 200 ms; only more than 100 of them have to sound.
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    EXPECT_GT (sounding, 100);

    playHead.playing = false;
    buffer.clear();
    // One block with playing false lets the plug-in see the stop and forward it.
    plugin->processBlock (buffer, midi);
    pump (50);
    waitUntil ([&] {
        // The log is read without clearing while polling, so the final log() still returns the
        // whole sequence.
        const auto names = EditorPeer::transportOf (editor.log (false));
        return names.contains ("StopPlayback");
    });
    const auto names = EditorPeer::transportOf (editor.log());
    ASSERT_GE (names.size(), 3);
    // The seek has to come before the start, and StopPlayback has to be the last transport
    // message.
    EXPECT_EQ (names[0], "SeekTo 2.000000");
    EXPECT_EQ (names[1], "StartPlayback");
    EXPECT_EQ (names[names.size() - 1], "StopPlayback");

    window.reset();
    plugin->releaseResources();
}

// The name generator makes the instances read Formats/PluginHostTest.X/VST3 and .../LV2.
INSTANTIATE_TEST_SUITE_P (Formats, PluginHostTest, ::testing::Values (Format { "VST3" }, Format { "LV2" }),
                          [] (const ::testing::TestParamInfo<Format>& row) { return std::string (row.param.name); });
