// The view after the open project is replaced (New, Open, Import): it shows
// the new score from its beginning, even when the old view lay further right
// than the new score reaches and a voice loads in its progress window, whose
// message loop delivers the scroll bar's late reports.

#include "RunningEditor.h"

#include "app/CommandTable.h"
#include "support/testpaths.h"

namespace ReplacedViewTest_cpp
{

using namespace lirenta::test;

namespace
{
const char* const ustScore = "[#SETTING]\nTempo=120\n[#0000]\nLength=480\nLyric=la\nNoteNum=60\n[#TRACKEND]\n";

// Answers "Don't Save" to the save question, the file to a chooser, and
// closes anything else.
struct OpenWithoutSaving
{
    juce::File file;
    ModalShow::ScopedHandler handler { [this] (ModalShow::Request& r)
    {
        if (r.kind == ModalShow::Kind::fileChooser)
        {
            r.chosenFiles.add (file);
            return 1;
        }

        return r.kind == ModalShow::Kind::alert ? juce::jmax (0, ModalShow::getButtonResult (*r.alert, "Don't Save")) : 0;
    } };
};
}

TEST (ReplacedView, EveryReplacementShowsTheNewScoreFromItsBeginning)
{
    RunningEditor editor;
#ifdef LIRENTA_HAS_DEMO_VOICES
    // With the voices the replaced project's voice loads in a progress
    // window: its message loop is where a stale scroll report arrives.
    ASSERT_TRUE (juce::File (LIRENTA_DATABASE_DIR).createSymbolicLink (editor.folder.getChildFile ("database"), false));
    ASSERT_TRUE (juce::File (LIRENTA_LANG_DATA_DIR).createSymbolicLink (editor.folder.getChildFile ("lang-data"), false));
#endif
    OpenWithoutSaving startup;
    ASSERT_TRUE (editor.start ({ demoSong().getFullPathName() }));

    const auto ust = writeFile (editor.folder.getChildFile ("song.ust"), ustScore);
    auto& main = editor.main();
    auto& roll = main.getPianoRoll();
    auto& bar = roll.getHorizontalScrollBar();

    struct Case
    {
        const char* name;
        int command;
        juce::String file;     // what the chooser answers
    };

    const Case cases[] = {
        { "Open", CommandTable::openProject, demoProject().getFullPathName() },
        { "Import", CommandTable::importScore, ust.getFullPathName() },
        { "New", CommandTable::newProject, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // The demo song again, seen at its far right: further right than
        // any of the small scores reaches.
        {
            OpenWithoutSaving a { demoSong() };
            main.perform (CommandTable::openProject, false);
        }

        bar.setCurrentRangeStart (roll.getScrollableEndQuarters());
        ASSERT_TRUE (runMessageLoopUntil ([&] { return roll.getCoordinator().leftQuarter > 32.0; }, 30000))
            << "the view did not move right: " << roll.getCoordinator().leftQuarter;
        {
            OpenWithoutSaving a { juce::File (c.file) };
            main.perform (c.command, false);
        }

        // Whatever the scroll bar still had to report has arrived once it
        // and the view agree.
        EXPECT_TRUE (runMessageLoopUntil ([&] { return bar.getCurrentRangeStart() == roll.getCoordinator().leftQuarter; },
                                          30000));
        EXPECT_EQ (roll.getCoordinator().leftQuarter, 0.0);
        EXPECT_EQ (bar.getCurrentRangeStart(), 0.0);
    }
}

} // namespace ReplacedViewTest_cpp
