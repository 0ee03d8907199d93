// Shows the note area with its overlay on a demo project in a real window and
// saves what the X server shows of that window as a PNG: two tracks (the
// other one in the underlay), lyrics with a phoneme lyric, an overlapping
// pair, property hints and the pitch curves of the expression thread.
//
//   xvfb-run -a -s "-screen 0 1280x800x24" pianoroll-demo OUT.png [PIXELS_PER_QUARTER] [--lyric-editor] [--cjk]
//
// With --component it shows the whole piano roll instead: keyboard (the row
// under the pointer lit), signature bar, toolbar, the note area with the
// pitch curves and a parameter panel docked at the bottom. With --cjk the
// lead's lyrics are kana, kanji and hanzi.

#include "ui/ApplicationServices.h"
#include "ui/DisplaySetup.h"
#include "editor/model/NoteBuilder.h"
#include "editor/pianoroll/NoteAreaHarness.h"
#include "support/demoservices.h"
#include "pianoroll/PianoRollComponent.h"
#include "support/screengrab.h"

#include <iostream>
#include <iterator>

namespace
{
    constexpr juce::int64 Q = ticksPerQuarterNote;

    // With cjk the lead sings Japanese and Chinese lyrics (kana, kanji and
    // hanzi) on the same notes.
    void fillDemoProject (Project& project, bool cjk = false)
    {
        project.addTrack (new Track());
        Track& lead = *project.getTrack (0);
        Track& harmony = *project.getTrack (1);
        lead.setName ("Lead");
        harmony.setName ("Harmony");
        harmony.setColour (0xff3a7bd5u);

        struct Spec { double onset, length; int pitch; const char* lyric; };
        const Spec melody[] = {
            { 0.0, 1.0, 64, "twin" }, { 1.0, 1.0, 64, "kle" }, { 2.0, 1.0, 71, "twin" }, { 3.0, 1.0, 71, "kle" },
            { 4.0, 1.0, 73, "lit" }, { 5.0, 1.0, 73, "tle" }, { 6.0, 2.0, 71, "star" },
            { 8.0, 1.0, 69, ".h a u" }, { 9.0, 1.0, 69, "-" }, { 10.0, 1.0, 68, "I" }, { 10.5, 1.0, 66, "won" },
            { 12.0, 1.0, 66, "der" }, { 13.0, 1.0, 64, "what" }, { 14.0, 2.0, 99, "you" },
        };

        const char* const cjkLyrics[] = { "さ", "く", "ら", "さ", "く", "ら", "やよい", ".h a u", "-", "の", "空",
                                          "你", "好", "歌" };
        static_assert (std::size (cjkLyrics) == std::size (melody));

        for (size_t i = 0; i < std::size (melody); ++i)
        {
            const auto& s = melody[i];
            lead.addNote (makeNote (quartersToTicks (s.onset), quartersToTicks (s.length), s.pitch,
                                    juce::String::fromUTF8 (cjk ? cjkLyrics[i] : s.lyric)));
        }

        // Hints: a note offset, a comment, a sub-library, jitter and the
        // syllable marks.
        Note& star = *lead.notes[6];
        star.comment = "breathe before";
        star.properties.tNoteOffset = -0.08f;
        star.properties.tSylOnset = 1.0f;
        star.properties.wSylNucleus = 0.6f;
        star.properties.tSylCoda = -1.5f;
        star.properties.dF0Vbr = 0.05f;

        Note& won = *lead.notes[10];
        won.properties.sublib = "soft";
        won.properties.dF0Jitter = 0.35f;
        won.properties.tSylOnset = -0.7f;

        Note& kle = *lead.notes[1];
        kle.properties.tNoteOffset = 0.05f;

        for (int i = 0; i < 8; ++i)
            harmony.addNote (makeNote (quartersToTicks (i * 2.0), quartersToTicks (2.0), 57 + (i % 4) * 2, "oo"));
    }
}

namespace
{
    bool saveShot (const juce::Component& c, const juce::File& out)
    {
        const juce::Image shot = lirenta::test::grabScreen (c);
        juce::FileOutputStream stream (out);

        if (shot.isValid() && stream.openedOk() && stream.setPosition (0) && stream.truncate().wasOk()
            && juce::PNGImageFormat().writeImageToStream (shot, stream))
        {
            std::cout << "wrote " << out.getFullPathName() << " (" << shot.getWidth() << " x " << shot.getHeight() << ")\n";
            return true;
        }

        std::cerr << "could not capture the window\n";
        return false;
    }

    // The whole piano roll on the demo project, the pointer over the A4 row.
    int showComponent (const juce::File& out, double pixelsPerQuarter, bool cjk)
    {
        lirenta::test::DemoServices services ("lirenta-pianoroll-demo-");
        PianoRollComponent roll;
        fillDemoProject (roll.getProject(), cjk);
        roll.rebuildExpressionBuffers (false);
        roll.createToolComponents();

        Coordinator& c = roll.getCoordinator();
        c.snapTicks = Q / 4;
        c.showSnappingGrid = true;
        roll.setSize (1240, 760);
        roll.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        roll.setVisible (true);
        roll.performPianoRollCommand (PianoRollComponent::addParameterPanel, false);
        roll.setVisibleArea (0.0f, 52.0f, (float) ((1240 - 108) / pixelsPerQuarter), 28.0f);
        roll.setPlayheadPosition (5 * Q + Q / 2, false);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (200);

        // Frames for the whole project, then the pointer over A4.
        for (int i = 0; i < roll.getProject().getNumTracks(); ++i)
            roll.getExpressionBuffer (i)->waitForFrames (0.0, roll.getEndSeconds() + 1.0);

        auto& area = roll.getNoteArea();
        const float y = (float) ((c.topPitch - 69.0) * c.keyHeight + c.keyHeight * 0.5);
        const auto now = juce::Time::getCurrentTime();
        roll.mouseMove (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 700.0f, y }, {}, 0.0f, 0.0f, 0.0f,
                                          0.0f, 0.0f, &area, &area, now, { 700.0f, y }, now, 1, false));
        roll.repaint();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (800);
        const bool ok = saveShot (roll, out);
        roll.removeFromDesktop();
        return ok ? 0 : 1;
    }
}

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: pianoroll-demo OUT.png [PIXELS_PER_QUARTER] [--lyric-editor] [--component] [--cjk]\n";
        return 2;
    }

    const juce::File out = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    double pixelsPerQuarter = 100.0;
    bool lyricEditor = false;
    bool component = false;
    bool cjk = false;

    for (int i = 2; i < argc; ++i)
    {
        const juce::String arg (argv[i]);

        if (arg == "--lyric-editor")
            lyricEditor = true;
        else if (arg == "--component")
            component = true;
        else if (arg == "--cjk")
            cjk = true;
        else if (arg.getDoubleValue() > 0.0)
            pixelsPerQuarter = arg.getDoubleValue();
    }

    lirenta::prepareDisplayForWindows();
    juce::ScopedJuceInitialiser_GUI gui;
    int result = 1;

    if (component)
        return showComponent (out, pixelsPerQuarter, cjk);

    {
        // The editor's own set-up: the settings store, fonts and interface
        // settings, and its look-and-feel as every window's.
        lirenta::test::DemoServices services ("lirenta-pianoroll-demo-");

        Project project;
        fillDemoProject (project, cjk);
        EditHistory history;
        NoteAreaHarness harness (project, history, true);

        Coordinator& c = harness.area.getCoordinator();
        c.pixelsPerQuarter = pixelsPerQuarter;
        c.topPitch = 101.0;
        c.keyHeight = 16.0;
        c.snapTicks = Q / 4;
        c.showSnappingGrid = true;

        harness.setSize (1200, 720);
        harness.setCurrentTrack (0);
        harness.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        harness.setVisible (true);

        harness.requestAllFrames();
        harness.waitForAllFrames();

        // The overlapping pair is selected; the lyric editor opens on the
        // note shown with its phonemes.
        harness.area.selectNoteBar (harness.area.getNoteBar (9));

        if (lyricEditor)
        {
            harness.area.deselectAll();
            harness.area.selectNoteBar (harness.area.getNoteBar (7));
            harness.area.getNoteBar (7)->startLyricEditing();
        }

        harness.area.layoutNoteBars();
        harness.repaint();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (800);

        {
            const juce::Image shot = lirenta::test::grabScreen (harness);
            juce::FileOutputStream stream (out);

            if (shot.isValid() && stream.openedOk() && stream.setPosition (0) && stream.truncate().wasOk()
                && juce::PNGImageFormat().writeImageToStream (shot, stream))
            {
                std::cout << "wrote " << out.getFullPathName() << " (" << shot.getWidth() << " x " << shot.getHeight() << ")\n";
                result = 0;
            }
        }

        if (result != 0)
            std::cerr << "could not capture the window\n";

        harness.removeFromDesktop();
    }

    return result;
}
