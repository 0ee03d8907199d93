// The note area in a real window ("Gesture Session") at the screen's
// top-left corner, for input from outside (xdotool): two notes of one track,
// the right button set to draw notes in the settings. The program writes
// OUT_DIR/ready once the window is shown; when OUT_DIR/done appears (or
// after ten minutes) and the session's three edits have arrived (or another
// minute has passed) it saves the project as OUT_DIR/session.lrp and what
// the X server shows as OUT_DIR/session.png.
//
//   xvfb-run -a -s "-screen 0 1280x800x24" pianoroll-gesture-session OUT_DIR

#include "ui/ApplicationServices.h"
#include "ui/DisplaySetup.h"
#include "editor/model/NoteBuilder.h"
#include "editor/pianoroll/NoteAreaHarness.h"
#include "support/screengrab.h"

#include <functional>
#include <iostream>

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: pianoroll-gesture-session OUT_DIR\n";
        return 2;
    }

    const juce::File outDir = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    outDir.createDirectory();
    outDir.getChildFile ("done").deleteFile();
    outDir.getChildFile ("ready").deleteFile();

    lirenta::prepareDisplayForWindows();
    juce::ScopedJuceInitialiser_GUI gui;
    int result = 1;

    {
        const juce::File appFolder = outDir.getChildFile ("app-folder");
        appFolder.deleteRecursively();
        appFolder.createDirectory();
        setApplicationFolder (appFolder);

        ApplicationServices services;
        services.openSettings();
        services.initialiseFonts();
        services.applyInterfaceSettings();
        services.installLookAndFeel();
        services.setSetting ("pianoRollDefaultRightButton", "create");

        Project project;
        Track& track = *project.getTrack (0);
        track.addNote (makeNote (ticksPerQuarterNote, ticksPerQuarterNote, 60, "a"));
        track.addNote (makeNote (2 * ticksPerQuarterNote, ticksPerQuarterNote, 62, "b"));

        EditHistory history;
        // With the expression threads: the overlay draws lyrics and curves.
        NoteAreaHarness harness (project, history, true);
        Coordinator& c = harness.area.getCoordinator();
        c.snapTicks = ticksPerQuarterNote / 4;
        c.showSnappingGrid = true;

        harness.setName ("Gesture Session");
        harness.setBounds (0, 0, 1200, 600);
        harness.setCurrentTrack (0);
        harness.addToDesktop (0);
        harness.setVisible (true);
        harness.toFront (true);
        outDir.getChildFile ("ready").create();

        auto* messages = juce::MessageManager::getInstance();
        const auto runUntil = [messages] (const std::function<bool()>& done, juce::uint32 limitMs)
        {
            const auto end = juce::Time::getMillisecondCounter() + limitMs;

            while (! done() && juce::Time::getMillisecondCounter() < end)
                messages->runDispatchLoopUntil (50);
        };

        runUntil ([&] { return outDir.getChildFile ("done").exists(); }, 600000);
        // The input sent before "done" is handled before the project is
        // saved: the note drawn, its drag and the typed lyric are three edits.
        runUntil ([&] { return history.getCursor() >= 3; }, 60000);
        messages->runDispatchLoopUntil (50);
        harness.requestAllFrames();
        harness.waitForAllFrames();
        harness.repaint();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);

        const bool saved = project.saveToFile (outDir.getChildFile ("session.lrp"));
        const juce::Image shot = lirenta::test::grabScreen (harness);
        const juce::File png = outDir.getChildFile ("session.png");
        png.deleteFile();
        juce::FileOutputStream stream (png);

        if (saved && shot.isValid() && stream.openedOk() && juce::PNGImageFormat().writeImageToStream (shot, stream))
            result = 0;
        else
            std::cerr << "could not save the project or capture the window\n";

        harness.removeFromDesktop();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        setApplicationFolder ({});
    }

    return result;
}
