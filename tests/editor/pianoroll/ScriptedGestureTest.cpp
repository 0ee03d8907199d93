// Thirty-odd scripted gestures and note-area commands on the three-track
// fixture (curves and glottal events included, partly in Sync-Parameter
// Mode): undoing everything gives a project file byte for byte equal to the
// original, redoing everything the edited one.

#include "GestureTestSupport.h"

namespace ScriptedGestureTest_cpp
{

using namespace gesture;

namespace
{
    // Adds command, track and drag helpers on top of the gesture Fixture.
    struct ScriptedGestures : Fixture
    {
        // Runs a command by its ID through the shared command manager.
        void command (int id) { services->getCommandManager().invokeDirectly (id, false); }

        void showTrack (int index) { harness->setCurrentTrack (index); }

        // A drag of note i's bar by dx, dy pixels (on its handle to resize).
        void dragBar (int i, float dx, float dy, bool handle = false)
        {
            NoteBar* bar = area().getNoteBar (i);
            // The press is 4 px in from the bar's left edge, or 2 px in from its right edge when
            // dragging the handle, and 4 px down. The gesture passes through the halfway point to
            // the end.
            const juce::Point<float> down (handle ? (float) bar->getWidth() - 2.0f : 4.0f, 4.0f);
            gesture (*bar, { down, down + juce::Point<float> (dx / 2, dy / 2), down + juce::Point<float> (dx, dy) }, left());
        }

        void withModifier (int modifier, std::function<void()> f)
        {
            // Sets the global modifier state for the duration of f, then clears it so that later
            // gestures run without modifiers.
            juce::ModifierKeys::currentModifiers = juce::ModifierKeys (modifier);
            f();
            juce::ModifierKeys::currentModifiers = {};
        }
    };
}

TEST_F (ScriptedGestures, UndoAllGivesTheOriginalFileRedoAllTheEditedOne)
{
    // Quarter-note grid, which the drags snap to unless a step changes it.
    area().getCoordinator().snapTicks = Q / 4;
    fill (1, { { 0.0, 2.0, 55, "lo" }, { 4.0, 1.0, 57, "mi" } });
    fill (0, { { 1.0, 1.0, 60, "a" }, { 2.0, 1.0, 62, "b" }, { 3.0, 1.0, 64, "c" }, { 5.0, 1.0, 65, "d" },
               { 6.5, 0.5, 67, "e" } });
    addCurvesAndEvents();
    showTrack (0);

    // The project-file text before any edit, compared byte for byte after undo all.
    const juce::String original = project.toJSONString();
    // Lives for the whole test, through the step that pastes from the right-click menu.
    MenuAnswer menus ("Paste");

    const std::vector<std::pair<const char*, std::function<void()>>> steps {
        { "band over a and b", [&] { gestureAt ({ at (0.5, 62.9), at (1.5, 60.0), at (2.5, 59.1) }); } },
        { "drag a and b half a quarter later", [&] { dragBar (1, 50, 0); } },
        { "resize c", [&] { select ({ 2 }); dragBar (2, 52, 0, true); } },
        { "draw a note in creation mode", [&] {
              // Creation mode is switched off right after the gesture so that later gestures
              // select rather than create.
              area().setNoteCreationMode (true);
              gestureAt ({ at (8.1, 58.5), at (8.2, 58.5), at (9.3, 58.5) });
              area().setNoteCreationMode (false);
          } },
        { "double click a note", [&] {
              auto p = at (10.0, 59.5);
              // Click count 2 on press, release and double click.
              area().mouseDown (event (area(), p, p, left(), 2));
              area().mouseUp (event (area(), p, p, left(), 2));
              area().mouseDoubleClick (event (area(), p, p, left(), 2));
          } },
        { "Return, type, Tab, type, Return", [&] {
              select ({ 0 });
              area().keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
              area().getEditingBar()->getLyricEditor()->setText ("do");
              area().getEditingBar()->keyPressed (juce::KeyPress (juce::KeyPress::tabKey));
              area().getEditingBar()->getLyricEditor()->setText ("/r e/");
              area().getEditingBar()->getLyricEditor()->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
          } },
        { "Tab to the next note", [&] { area().keyPressed (juce::KeyPress (juce::KeyPress::tabKey)); } },
        { "copy c and paste it from the right-click menu", [&] {
              command (15);
              gestureAt ({ at (12.0, 50.0) }, right());
              // A longer pump lets the right-click menu and the paste it triggers finish before
              // the checks.
              pumpMessages (20);
          } },
        { "shift-click extends to e", [&] {
              select ({ 2 });
              withModifier (juce::ModifierKeys::shiftModifier, [&] { gesture (*area().getNoteBar (4), { { 4.0f, 4.0f } }, left()); });
          } },
        { "transpose up an octave", [&] { area().transposeSelection (12.0); } },
        { "transpose down an octave", [&] { area().transposeSelection (-12.0); } },
        { "input lyrics over the selection", [&] { area().inputLyrics ("ka /k i/ ku", false, false); } },
        { "swap lyrics with comments", [&] { command (25); } },
        { "swap back", [&] { command (25); } },
        { "reset pitch properties", [&] { command (29); } },
        { "transfer to track 2", [&] { select ({ 3 }); command (10001); } },
        { "copy to track 3", [&] { select ({ 0, 1 }); command (20002); } },
        { "sync on: move b a quarter later", [&] {
              // From here until the step that turns it off, Sync-Parameter Mode is on, and curves
              // and events move with their notes.
              area().setSyncParameterMode (true);
              select ({ 1 });
              dragBar (1, 100, 0);
          } },
        { "sync: snap a to whole beats", [&] {
              // A whole-beat grid for this command only, then back to quarters.
              area().getCoordinator().snapTicks = Q;
              select ({ 0 });
              command (20);
              area().getCoordinator().snapTicks = Q / 4;
          } },
        { "sync: copy a with its curve and event, paste at the view", [&] {
              select ({ 0 });
              command (15);
              // The view is shifted to quarter 12 for the paste. Afterwards it is shifted back and
              // the bars are laid out again for the new view.
              area().getCoordinator().leftQuarter = 12.0;
              command (17);
              area().getCoordinator().leftQuarter = 0.0;
              area().layoutNoteBars();
          } },
        { "sync: right band deletes b", [&] { gestureAt ({ at (2.9, 63.9), at (3.5, 62.0), at (3.9, 61.1) }, right()); } },
        { "sync: cut a", [&] { select ({ 0 }); command (16); } },
        { "sync: paste a at the mouse by key", [&] {
              auto p = at (4.0, 50.0);
              area().mouseMove (event (area(), p, p, {}));
              // A key-press invocation of the paste command, made after moving the mouse to
              // quarter 4.
              juce::ApplicationCommandTarget::InvocationInfo info (17);
              info.invocationMethod = juce::ApplicationCommandTarget::InvocationInfo::fromKeyPress;
              services->getCommandManager().invoke (info, false);
          } },
        { "sync: move the pasted note down two rows", [&] { dragBar (area().indexOfNoteBar (area().getSelectedBar (0)), 0, 48); } },
        { "sync off", [&] { area().setSyncParameterMode (false); } },
        { "ctrl-click adds the last note, then delete", [&] {
              // Ctrl-click adds the last bar to the selection before the command runs.
              withModifier (juce::ModifierKeys::ctrlModifier, [&] { gesture (*area().getNoteBar (area().getNumNoteBars() - 1), { { 4.0f, 4.0f } }, left()); });
              command (19);
          } },
        { "track 2: convert to phonemes", [&] {
              showTrack (1);
              area().selectAll();
              command (24);
          } },
        { "track 2: band and drag", [&] {
              gestureAt ({ at (-0.0, 58.9), at (2.5, 54.1) });
              dragBar (0, 0, -24);
          } },
        { "track 2: resize with the grid off", [&] {
              // A one-tick grid lets the resize land off the quarter grid. The grid is restored
              // afterwards.
              area().getCoordinator().snapTicks = 1;
              dragBar (0, -190, 0, true);
              area().getCoordinator().snapTicks = Q / 4;
          } },
        { "track 2: select all and snap", [&] { area().selectAll(); command (20); } },
        { "track 1: reset timing of everything", [&] { showTrack (0); area().selectAll(); command (30); } },
    };

    // The counter prefixes the step name in the trace.
    int step = 0;

    for (const auto& [name, run] : steps)
    {
        SCOPED_TRACE (juce::String (step++) + ": " + name);
        run();
        pumpMessages (5);
        EXPECT_TRUE (barsFollowNotes (area()));
        EXPECT_EQ (countPendingCopies (project), 0);
    }

    const juce::String edited = project.toJSONString();
    EXPECT_NE (edited, original);
    // The gesture list is meant to hold at least thirty steps.
    EXPECT_GE (steps.size(), 30u);

    // undo returns more than zero while something is undone, so this counts the undos until the
    // history is at its start.
    int undos = 0;

    while (history.undo() > 0)
        ++undos;

    pumpMessages (20);
    EXPECT_GE (undos, 25);
    // The undone project must be byte for byte the original text.
    EXPECT_EQ (project.toJSONString(), original);
    EXPECT_TRUE (barsFollowNotes (area()));

    while (history.getCursor() < history.size())
        history.redo();

    // Redo all must give back exactly the text saved after the steps.
    pumpMessages (20);
    EXPECT_EQ (project.toJSONString(), edited);
    EXPECT_TRUE (barsFollowNotes (area()));
}

} // namespace ScriptedGestureTest_cpp
