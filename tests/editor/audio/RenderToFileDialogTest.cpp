// The questions of "Render to File...", answered through the show step: the
// file chooser and its checks, the "Rendering Settings" window (on the
// screen too) and the settings it gives.
#include "editor/GuiTestEnvironment.h"

#include "audio/RenderToFileDialog.h"
#include "ui/ModalShow.h"

namespace RenderToFileDialogTest_cpp
{

using namespace lirenta::test;

namespace
{
    // "1" and "0" per flag, for readable comparisons.
    juce::String bits (const juce::Array<bool>& flags)
    {
        juce::String text;

        for (bool f : flags)
            text << (f ? "1" : "0");

        return text;
    }

    juce::String joined (const juce::StringArray& a) { return a.joinIntoString ("|"); }

    // Tracks "Track 1".. with display orders in reverse, the second muted,
    // the third with its engine off.
    void fill (Project& project, int count)
    {
        for (int i = 0; i < count; ++i)
        {
            // The order is set before the track joins the project: a track
            // without one would renumber them all.
            auto* t = i == 0 ? project.getTrack (0) : new Track();
            t->setName ("Track " + juce::String (i + 1));
            t->setDisplayOrder (count - 1 - i);

            if (i > 0)
                project.addTrack (t);

            auto mixer = t->getMixer();
            mixer.muted = i == 1;
            mixer.engineOn = i != 2;
            t->setMixer (mixer);
        }
    }

    struct Answers
    {
        juce::StringArray shown;   // "chooser", or the alert's title
        std::vector<juce::File> files;
        std::function<int (RenderSettingsDialog&)> settings;

        int operator() (ModalShow::Request& r)
        {
            if (r.kind == ModalShow::Kind::fileChooser)
            {
                shown.add ("chooser");

                if (files.empty())
                    return 0;

                r.chosenFiles.add (files.front());
                files.erase (files.begin());
                return 1;
            }

            shown.add (r.alert->getName());

            if (auto* dialog = dynamic_cast<RenderSettingsDialog*> (r.alert))
                return settings != nullptr ? settings (*dialog) : 1;

            return 1;
        }
    };
}

// A wrong extension brings the chooser back after a warning; a name without
// one gets ".wav"; the settings come from the dialog's choices.
TEST (RenderDialog, ChooserChecksAndSettings)
{
    ScopedApplicationFolder appFolder;
    Project project;
    fill (project, 3);
    Answers answers;
    answers.files = { appFolder.getChildFile ("song.mp3"), appFolder.getChildFile ("song") };
    answers.settings = [] (RenderSettingsDialog& d)
    {
        d.getComboBoxComponent ("sampleRate")->setSelectedItemIndex (2);
        d.getComboBoxComponent ("numChannels")->setSelectedItemIndex (1);
        d.getComboBoxComponent ("bitDepth")->setSelectedItemIndex (1);
        EXPECT_NE (d.getThreadSlider(), nullptr);
        d.getThreadSlider()->setValue (2.0);
        d.getMixdownToggle().setToggleState (false, juce::dontSendNotification);
        return 1;
    };

    RenderToFileSettings s;
    {
        ModalShow::ScopedHandler handler (std::ref (answers));
        s = showRenderToFileDialog (project, {}, 8);
    }

    EXPECT_EQ (joined (answers.shown), "chooser|Invalid file extension.|chooser|Rendering Settings");
    EXPECT_EQ (s.outputFile, appFolder.getChildFile ("song.wav"));
    EXPECT_EQ (s.sampleRate, 96000);
    EXPECT_EQ (s.numChannels, 2);
    EXPECT_EQ (s.bitDepth, 24);
    EXPECT_EQ (s.numThreads, 2);
    EXPECT_FALSE (s.exportMixdown);
    // Rows in display order: Track 3 (engine off), Track 2 (muted), Track 1.
    EXPECT_EQ (bits (s.tracks), "001");
}

// Defaults, the initial ticks by project index, one thread without a
// slider, a read-only target, and Cancel at each step.
TEST (RenderDialog, DefaultsTicksAndCancel)
{
    ScopedApplicationFolder appFolder;
    Project project;
    fill (project, 3);

    Answers answers;
    answers.files = { appFolder.getChildFile ("a.flac") };
    juce::StringArray rows;
    juce::Array<bool> enabled;
    answers.settings = [&] (RenderSettingsDialog& d)
    {
        EXPECT_EQ (d.getThreadSlider(), nullptr);
        rows = d.getTrackList().getItemNames();
        enabled = d.getTrackList().getEnabledStates();
        return 1;
    };

    RenderToFileSettings s;
    {
        ModalShow::ScopedHandler handler (std::ref (answers));
        // Project order: Track 1 ticked, Track 2 not, Track 3 beyond the flags.
        s = showRenderToFileDialog (project, { true, false }, 1);
    }

    EXPECT_EQ (joined (rows), "Track 3|Track 2|Track 1");
    EXPECT_EQ (bits (enabled), "001");
    EXPECT_EQ (bits (s.tracks), "001");
    EXPECT_EQ (s.sampleRate, 44100);
    EXPECT_EQ (s.numChannels, 1);
    EXPECT_EQ (s.bitDepth, 16);
    EXPECT_EQ (s.numThreads, 1);
    EXPECT_TRUE (s.exportMixdown);
    EXPECT_FALSE (s.writesWav());

    // Cancel in the chooser, in the settings; a read-only file.
    const auto readOnly = appFolder.getChildFile ("locked.wav");
    readOnly.replaceWithText ("x");
    readOnly.setReadOnly (true);

    for (int step = 0; step < 3; ++step)
    {
        Answers cancel;

        if (step > 0)
            cancel.files = { step == 1 ? appFolder.getChildFile ("b.wav") : readOnly };

        cancel.settings = [] (RenderSettingsDialog&) { return 0; };
        ModalShow::ScopedHandler handler (std::ref (cancel));
        EXPECT_EQ (showRenderToFileDialog (project, {}, 4).outputFile, juce::File()) << step;

        if (step == 2)
        {
            EXPECT_EQ (joined (cancel.shown), "chooser|Failed to create the output file.");
        }
    }

    readOnly.setReadOnly (false);

    // The chooser starts at the project's name with ".wav", else "output.wav".
    EXPECT_EQ (initialRenderFile (project).getFileName(), "output.wav");
    project.filePath = "/somewhere/My Song.l7p";
    EXPECT_EQ (initialRenderFile (project), juce::File::getCurrentWorkingDirectory().getChildFile ("My Song.wav"));
}

// "Rendering Settings" as the user sees it, with four tracks.
TEST (RenderDialog, SettingsWindowOnTheScreen)
{
    Project project;
    fill (project, 4);
    RenderSettingsDialog dialog (project, {}, 8);
    dialog.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    dialog.centreWithSize (dialog.getWidth(), dialog.getHeight());
    dialog.setVisible (true);
    runMessageLoop (300);
    const auto image = grabScreen (dialog);
    saveScreenshot (dialog, "render-settings");
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (dialog.getTrackList().getHeight(), 25 * 4 + 8);
    EXPECT_EQ (dialog.getThreadSlider()->getMaximum(), 4.0);
    EXPECT_EQ (dialog.getThreadSlider()->getValue(), 4.0);
    dialog.setVisible (false);
    dialog.removeFromDesktop();
}

} // namespace RenderToFileDialogTest_cpp
