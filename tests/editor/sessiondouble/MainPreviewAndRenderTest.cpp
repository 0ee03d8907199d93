// The main component's share of the note preview and of "Render to File":
// the preview player and its sound font after the start-up request, the
// volume setting, and the render command answered through the show step on
// tracks of double sessions, with the playback position kept.
#include "SynthesisTestSupport.h"

#include "app/MainComponent.h"
#include "audio/RenderToFileDialog.h"
#include "ui/ApplicationServices.h"
#include "ui/ModalShow.h"

namespace MainPreviewAndRenderTest_cpp
{

using namespace synthtest;

namespace
{
class MainShare : public ::testing::Test
{
protected:
    void SetUp() override
    {
        services.openSettings();
        scriptSyllables();
    }

    void TearDown() override { main.reset(); }

    void start()
    {
        main = std::make_unique<MainComponent>();
        ASSERT_TRUE (lirenta::test::runMessageLoopUntil ([this] { return main->hasStarted(); }, 60000));
    }

    lirenta::test::ScopedApplicationFolder appFolder;
    ApplicationServices services;
    std::unique_ptr<MainComponent> main;
};
}

TEST_F (MainShare, PreviewAfterStartUp)
{
    start();
    EXPECT_EQ (main->getPreviewPlayer().getCurrentSource(), &main->getPreviewSource());

    auto& preview = main->getPreviewSource();
    main->getPreviewPlayer().prepareToPlay (44100.0, 512);
    auto pullLevel = [&]
    {
        juce::AudioBuffer<float> out (2, 512);
        float level = 0.0f;

        for (int i = 0; i < 20; ++i)
        {
            main->getPreviewPlayer().audioDeviceIOCallbackWithContext (nullptr, 0, out.getArrayOfWritePointers(), 2,
                                                                        512, {});
            level = juce::jmax (level, out.getMagnitude (0, 0, 512));
        }

        return level;
    };

    // Default volume 0.8 and the system's sound font.
    main->previewNote (true, 69);
    EXPECT_EQ (preview.getCurrentNote(), 69);
    EXPECT_FLOAT_EQ (preview.getVolume(), 0.8f);

    if (PreviewSource::defaultSoundFont().existsAsFile())
        EXPECT_GT (pullLevel(), 0.01f);

    // Volume 0 or below: nothing happens, the note sounds on.
    for (auto* value : { "0", "-1" })
    {
        services.setSetting ("previewVolume", value);
        main->previewNote (true, 72);
        EXPECT_EQ (preview.getCurrentNote(), 69) << value;
    }

    services.setSetting ("previewVolume", "0.5");
    main->previewNote (true, 72);
    EXPECT_EQ (preview.getCurrentNote(), 72);
    EXPECT_FLOAT_EQ (preview.getVolume(), 0.5f);

    // Not a number: the default.
    services.setSetting ("previewVolume", "loud");
    main->previewNote (true, 74);
    EXPECT_EQ (preview.getCurrentNote(), 74);
    EXPECT_FLOAT_EQ (preview.getVolume(), 0.8f);
    main->previewNote (false, 0);
    EXPECT_EQ (preview.getCurrentNote(), -1);
}

// A sound font the user named that is not there: silent, no message.
TEST_F (MainShare, MissingSoundFontIsSilent)
{
    services.setSetting ("previewSoundFont", "gone.sf2");
    int shown = 0;
    ModalShow::ScopedHandler count ([&] (ModalShow::Request&) { ++shown; return 0; });
    start();
    main->getPreviewPlayer().prepareToPlay (44100.0, 512);
    main->previewNote (true, 60);
    juce::AudioBuffer<float> out (2, 512);
    main->getPreviewPlayer().audioDeviceIOCallbackWithContext (nullptr, 0, out.getArrayOfWritePointers(), 2, 512, {});
    EXPECT_EQ (out.getMagnitude (0, 512), 0.0f);
    EXPECT_EQ (shown, 0);
}

// The command: chosen file and settings through the show step, the tracks
// rendered through the progress window, the playback position back where it
// was; Cancel in the chooser changes nothing.
TEST_F (MainShare, RenderToFileCommand)
{
    start();
    Project song;
    addNotes (*song.getTrack (0), 0.2, { { "la", 60, 0.5 }, { "na", 62, 0.5 } });
    song.getTrack (0)->setName ("Voice");
    const auto file = appFolder.getChildFile ("song.l7p");
    ASSERT_TRUE (song.saveToFile (file));
    main->importFile (file);
    loadDouble (*main->getEngine (0));
    main->seek (0.7, false);

    const auto output = appFolder.getChildFile ("out.wav");
    juce::StringArray shown;
    {
        ModalShow::ScopedHandler answer ([&] (ModalShow::Request& r)
        {
            shown.add (r.kind == ModalShow::Kind::fileChooser ? juce::String ("chooser") : r.alert->getName());
            return 0;
        });
        main->renderToFile();
    }
    EXPECT_EQ (shown.joinIntoString ("|"), "chooser");
    EXPECT_FALSE (output.exists());

    shown.clear();
    bool ticked = false;
    {
        ModalShow::ScopedHandler answer ([&] (ModalShow::Request& r)
        {
            if (r.kind == ModalShow::Kind::fileChooser)
            {
                shown.add ("chooser");
                r.chosenFiles.add (output);
                return 1;
            }

            shown.add (r.alert->getName());

            if (auto* dialog = dynamic_cast<RenderSettingsDialog*> (r.alert))
                ticked = dialog->getTrackList().getTickStates() == juce::Array<bool> { true };

            return 1;
        });
        main->renderToFile();
    }

    EXPECT_EQ (shown.joinIntoString ("|"), "chooser|Rendering Settings");
    EXPECT_TRUE (ticked) << "a track with a loaded voice starts ticked";
    EXPECT_TRUE (appFolder.getChildFile ("out - Voice.wav").existsAsFile());
    EXPECT_TRUE (output.existsAsFile());
    EXPECT_NEAR (main->getSource (0)->getPosition(), 0.7, 1e-9);
    EXPECT_FALSE (main->getEngine (0)->isInUse());
}

} // namespace MainPreviewAndRenderTest_cpp
