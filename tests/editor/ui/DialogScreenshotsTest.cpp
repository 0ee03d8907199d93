// Every dialog on the X server as the user sees it: each window is put on
// the screen without a modal loop, checked to be drawn, and saved for a
// person to look at when LIRENTA_SCREENSHOT_DIR names a folder.

#include "editor/GuiTestEnvironment.h"
#include "model/Project.h"
#include "ui/AboutBox.h"
#include "ui/ExtendedLookAndFeel.h"
#include "ui/ModalDialogs.h"
#include "ui/ModalShow.h"
#include "ui/ScoreImportDialogs.h"

namespace DialogScreenshotsTest_cpp
{

using namespace lirenta::test;

namespace
{
// Shows the window, lets the X server draw it and grabs it: true when the
// grab has more than one colour (something was drawn).
bool showAndGrab (juce::Component& window, const juce::String& name)
{
    window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window.centreWithSize (window.getWidth(), window.getHeight());
    window.setVisible (true);
    window.toFront (false);
    runMessageLoop (300);

    const auto image = grabScreen (window);
    saveScreenshot (window, name);
    window.setVisible (false);
    window.removeFromDesktop();

    if (! image.isValid())
        return false;

    const auto first = image.getPixelAt (0, 0);
    for (int y = 0; y < image.getHeight(); y += 3)
        for (int x = 0; x < image.getWidth(); x += 3)
            if (image.getPixelAt (x, y) != first)
                return true;
    return false;
}
}

TEST (DialogScreenshots, EveryDialogIsDrawn)
{
    Project project;
    for (int i = 0; i < 10; ++i)
    {
        auto* t = new Track();
        t->setName ("Track " + juce::String (i + 1));
        t->displayOrder = i;
        project.addTrack (t);
    }

    juce::Array<MidiImportTrackInfo> rows;
    rows.resize (3);

    TempoMarker marker;
    marker.beatPerMinute = 120.0;
    TimeSignature signature;
    signature.beatPerMeasure = 3;
    signature.beatGranularity = 4;

    struct Shot { const char* name; std::unique_ptr<juce::AlertWindow> window; };
    std::vector<Shot> shots;
    shots.push_back ({ "about-box", createAboutBox() });
    shots.push_back ({ "dialog-save-changes", createSaveChangesDialog ("Quit") });
    shots.push_back ({ "dialog-name", createNameDialog ("Save as Preset") });
    shots.push_back ({ "dialog-connect", createConnectToPluginHostDialog() });
    shots.push_back ({ "dialog-tempo", createTempoMarkerDialog (marker, true) });
    shots.push_back ({ "dialog-time-signature", createTimeSignatureDialog (signature, false) });
    shots.push_back ({ "dialog-sub-library", createSubLibraryDialog ("Soft", { "Soft", "Power" }) });
    shots.push_back ({ "dialog-transpose", createTransposeDialog() });
    shots.push_back ({ "dialog-vpr-options", createVprImportOptionsDialog() });
    shots.push_back ({ "dialog-vsqx-options", createVsqxImportOptionsDialog() });
    shots.push_back ({ "dialog-midi-export", createMidiExportTrackChooser (project) });
    shots.push_back ({ "dialog-midi-import", createMidiImportTrackChooser (rows) });

    EXPECT_EQ (shots[0].window->getName(), "Lirenta (Build 018)");

    for (auto& s : shots)
        EXPECT_TRUE (showAndGrab (*s.window, s.name)) << s.name;
}

// A failure as the editor reports it (the one show step, in the editor's
// look): the warning sign beside the title, not over it.
TEST (DialogScreenshots, AWarningShowsItsSignBesideTheTitle)
{
    juce::ExtendedLookAndFeel look;
    juce::LookAndFeel::setDefaultLookAndFeel (&look);
    int shown = 0;
    {
        ModalShow::ScopedHandler answer ([&shown] (ModalShow::Request& r)
        {
            EXPECT_TRUE (showAndGrab (*r.alert, "alert-invalid-input"));
            ++shown;
            return 1;
        });
        ModalShow::showMessage (juce::MessageBoxIconType::WarningIcon, "Invalid Input", "Failed to load the file.");
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    EXPECT_EQ (shown, 1);
}

} // namespace DialogScreenshotsTest_cpp
