// Shows the piano roll's panels in real windows and saves what the X server
// shows: the signature bar (a 3/4 change and a 90 BPM marker), a parameter
// panel docked at the top, the note area, a parameter panel docked at the
// bottom with note guides, and a detached frame in a window of its own
// (saved beside the first picture as NAME-detached.png).
//
//   xvfb-run -a -s "-screen 0 1280x800x24" panels-demo OUT.png [PIXELS_PER_QUARTER]

#include "editor/model/NoteBuilder.h"
#include "editor/pianoroll/NoteAreaHarness.h"
#include "panels/DetachablePanelComponent.h"
#include "pianoroll/ParameterPanel.h"
#include "pianoroll/PianoRollSignatureBar.h"
#include "support/demoservices.h"
#include "support/screengrab.h"
#include "ui/ApplicationServices.h"
#include "ui/DisplaySetup.h"

#include <cmath>
#include <iostream>

namespace
{
// Builds a one-track demo project, shows the piano roll's column of signature bar, docked
// parameter panels and note area in a desktop window and saves a screen grab of it, then grabs a
// detached parameter panel in its own window. fillDemoProject supplies the notes and curves,
// DemoWindow wires both panels to the harness's coordinator, the edit history and one editing
// agent, and save writes each grab as a PNG. Q is one quarter note in ticks, the unit of every
// curve position.
constexpr juce::int64 Q = ticksPerQuarterNote;

void fillDemoProject (Project& project)
{
    Track& lead = *project.getTrack (0);
    struct Spec { double onset, length; int pitch; const char* lyric; };
    const Spec melody[] = {
        { 0.0, 1.0, 64, "twin" }, { 1.0, 1.0, 64, "kle" }, { 2.0, 1.0, 71, "twin" }, { 3.0, 1.0, 71, "kle" },
        { 4.0, 1.0, 73, "lit" }, { 5.0, 1.0, 73, "tle" }, { 6.0, 2.0, 71, "star" },
        { 8.0, 1.5, 69, "how" }, { 9.5, 0.5, 69, "I" }, { 10.0, 1.0, 68, "won" }, { 11.0, 1.0, 66, "der" },
    };

    // Onsets and lengths are given in quarters and converted to ticks; the eleven notes end at
    // quarter 12.
    for (const auto& s : melody)
        lead.addNote (makeNote (quartersToTicks (s.onset), quartersToTicks (s.length), s.pitch, s.lyric));

    // Curves: a pitch bend rising into every second note, a vibrato
    // envelope swell and a loudness ramp.
    for (int i = 0; i < 12; i += 2)
    {
        // For each even quarter i from 0 to 10, the bend rises from -180 at i * Q to 0 at i * Q +
        // Q / 3, with Q / 3 rounded down to whole ticks, then to 60 at the next quarter; e.g. i =
        // 4 covers 4Q to 5Q.
        lead.drawParameterLine (pitchDelta, i * Q, -180.0f, i * Q + Q / 3, 0.0f);
        lead.drawParameterLine (pitchDelta, i * Q + Q / 3, 0.0f, i * Q + Q, 60.0f);
    }

    // The vibrato envelope swells over the held "star" note, quarters 6 to 8, rising to 0.8 and
    // falling to -0.4; loudness ramps from -6 to 6 across all 12 quarters.
    lead.drawParameterLine (vibratoEnv, 6 * Q, 0.0f, 7 * Q, 0.8f);
    lead.drawParameterLine (vibratoEnv, 7 * Q, 0.8f, 8 * Q, -0.4f);
    lead.drawParameterLine (loudness, 0, -6.0f, 12 * Q, 6.0f);

    project.addTimeSignature (new TimeSignature (2, 3, 4));
    // The tempo marker sits at quarter 11, on the "der" note.
    project.addTempoMarker (new TempoMarker (11 * Q, 90.0));
}

// The piano roll's column: signature bar, top frame, note area, bottom frame.
struct DemoWindow : public juce::Component
{
    // harness is declared before bar, so it is built first and bar can take its coordinator.
    DemoWindow (Project& project, EditHistory& history)
        : harness (project, history, true),
          bar (harness.area.getCoordinator(), &project)
    {
        Coordinator* c = &harness.area.getCoordinator();
        top.setOwnedContent (topPanel = new ParameterPanel (c, &history));
        bottom.setOwnedContent (bottomPanel = new ParameterPanel (c, &history));
        top.setDockState (DetachablePanelComponent::DockedTop);
        bottom.setDockState (DetachablePanelComponent::DockedBottom);

        // The top panel edits loudness over a pitch-bend display; the bottom one edits the bend
        // with the line tool over the vibrato envelope.
        topPanel->setEditParameter (loudness);
        topPanel->setDisplayParameter (pitchDelta);
        bottomPanel->setEditParameter (pitchDelta);
        bottomPanel->setDisplayParameter (vibratoEnv);
        bottomPanel->setEditMode (ParameterPanel::line);
        bottomPanel->setVisibility (true);

        for (auto* p : { topPanel, bottomPanel })
        {
            p->setEditingAgent (&agent);
            p->setTrack (project.getTrack (0));
        }

        bar.setEditHistory (&history);
        addAndMakeVisible (bar);
        addAndMakeVisible (top);
        addAndMakeVisible (harness);
        addAndMakeVisible (bottom);
    }

    void resized() override
    {
        // At 1200 x 760 the note area gets 760 - 36 - 150 - 210 = 364 px.
        auto r = getLocalBounds();
        bar.setBounds (r.removeFromTop (36));
        top.setBounds (r.removeFromTop (150));
        bottom.setBounds (r.removeFromBottom (210));
        harness.setBounds (r);
    }

    NoteAreaHarness harness;
    PianoRollSignatureBar bar;
    ParameterEditingAgent agent;
    DetachablePanelComponent top, bottom;
    ParameterPanel* topPanel = nullptr;
    ParameterPanel* bottomPanel = nullptr;
};

bool save (const juce::Component& c, const juce::File& file)
{
    const juce::Image shot = lirenta::test::grabScreen (c);
    // FileOutputStream appends to an existing file, so the old picture is deleted first.
    file.deleteFile();
    juce::FileOutputStream stream (file);

    // Fails when the grab is invalid, the file cannot be opened or the PNG cannot be written.
    if (shot.isValid() && stream.openedOk() && juce::PNGImageFormat().writeImageToStream (shot, stream))
    {
        std::cout << "wrote " << file.getFullPathName() << " (" << shot.getWidth() << " x " << shot.getHeight() << ")\n";
        return true;
    }

    std::cerr << "could not capture " << file.getFullPathName() << "\n";
    return false;
}
}

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: panels-demo OUT.png [PIXELS_PER_QUARTER]\n";
        return 2;
    }

    const juce::File out = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    // A missing, non-numeric or non-positive second argument gives 100; e.g. "abc" reads as 0 and
    // falls back.
    const double pixelsPerQuarter = argc > 2 && juce::String (argv[2]).getDoubleValue() > 0.0
                                        ? juce::String (argv[2]).getDoubleValue() : 100.0;

    lirenta::prepareDisplayForWindows();
    juce::ScopedJuceInitialiser_GUI gui;
    bool ok = false;

    {
        lirenta::test::DemoServices services ("lirenta-panels-demo-");

        Project project;
        fillDemoProject (project);
        EditHistory history;
        DemoWindow window (project, history);

        Coordinator& c = window.harness.area.getCoordinator();
        c.pixelsPerQuarter = pixelsPerQuarter;
        // Above 200 px per quarter the view starts at quarter 5.8 instead of at the song's start.
        c.leftQuarter = pixelsPerQuarter > 200.0 ? 5.8 : 0.0;
        c.topPitch = 78.0;
        c.keyHeight = 16.0;

        window.agent.project = &project;
        window.setSize (1200, 760);
        window.harness.setCurrentTrack (0);
        window.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        window.setVisible (true);

        // Frames are requested and awaited before the note bars are laid out, and the 800 ms loop
        // lets the window appear and paint before the grab.
        window.harness.requestAllFrames();
        window.harness.waitForAllFrames();
        window.harness.area.layoutNoteBars();
        window.repaint();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (800);
        ok = save (window, out);

        // A detached frame floats in a window of its own.
        DetachablePanelComponent detached;
        auto* floating = new ParameterPanel (&c, &history);
        detached.setOwnedContent (floating);
        floating->setTrack (project.getTrack (0));
        floating->setEditParameter (vibratoEnv);
        floating->setDisplayParameter (loudness);
        floating->setEditMode (ParameterPanel::eraser);
        detached.setDockState (DetachablePanelComponent::Detached);
        detached.setBounds (60, 420, 640, 200);
        detached.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        detached.setVisible (true);

        detached.toFront (false);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (500);
        // save is on the left of the &&, so the second picture is attempted even when the first
        // failed; OUT.png gives OUT-detached.png beside it.
        ok = save (detached, out.getSiblingFile (out.getFileNameWithoutExtension() + "-detached.png")) && ok;

        // Both windows leave the desktop before the block ends and destroys them.
        detached.removeFromDesktop();
        window.removeFromDesktop();
    }

    return ok ? 0 : 1;
}
