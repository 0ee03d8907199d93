// Where the questions that reach the editor from outside appear: the save
// question of a close request and the question about a dropped file sit
// over the main window, wherever the window is, also while no window of the
// editor is active (another program is in front; on a test's own X server
// without a window manager none ever is).

#include "RunningEditor.h"

#include "app/CommandTable.h"
#include "support/runtool.h"

namespace QuestionPlacementTest_cpp
{

using namespace lirenta::test;

namespace
{
// Gives the X input focus to the root window, as when another program
// comes to the front: the editor then has no active window.
bool focusElsewhere()
{
    const auto root = runTool ({ "xdotool", "search", "--maxdepth", "0", "--name", "^$" }).trim();
    runTool ({ "xdotool", "windowfocus", root });
    return runMessageLoopUntil ([] { return juce::TopLevelWindow::getActiveTopLevelWindow() == nullptr; }, 30000);
}
}

TEST (QuestionPlacement, QuestionsFromOutsideSitOverTheMainWindow)
{
    RunningEditor editor;
    ASSERT_TRUE (editor.start());
    auto& main = editor.main();

    // An edit, so that quitting asks; then the window away from the middle
    // of the screen, where the framework would put a box without a window.
    main.perform (CommandTable::createTrack, false);
    ASSERT_TRUE (main.isModified());
    const auto display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    editor.window().setBounds (display.getRight() - 660, display.getBottom() - 460, 640, 440);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return editor.window().getScreenBounds().getRight() > display.getCentreX() + 300; },
                                      30000));

    const auto ud = editor.folder.getChildFile ("dropped.ust");
    writeFile (ud, "[#SETTING]\nTempo=120\n[#0000]\nLength=480\nLyric=la\nNoteNum=60\n[#TRACKEND]\n");

    struct Case
    {
        const char* title;
        std::function<void()> ask;
    };

    const Case cases[] = {
        { "Quit", [&] { editor.app->systemRequestedQuit(); } },
        { "Import", [&] { main.filesDropped ({ ud.getFullPathName() }, 10, 10); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.title);
        juce::StringArray titles;
        juce::Rectangle<int> box;

        // Answered with Cancel: nothing happens but the question.
        ModalShow::ScopedHandler answer ([&] (ModalShow::Request& r)
        {
            if (r.kind == ModalShow::Kind::alert)
            {
                titles.add (r.alert->getName());
                box = r.alert->getScreenBounds();
            }

            return 0;
        });

        ASSERT_TRUE (focusElsewhere()) << "the editor kept an active window";
        c.ask();

        // Over the window and across its middle (the drop question is
        // centred on the window's content, below its title and menu bars).
        ASSERT_EQ (titles, juce::StringArray (c.title));
        const auto window = editor.window().getScreenBounds();
        EXPECT_TRUE (window.contains (box)) << box.toString() << " over " << window.toString();
        EXPECT_NEAR (box.getCentreX(), window.getCentreX(), 1) << box.toString() << " over " << window.toString();
    }

    EXPECT_EQ (editor.app->quits, 0);
    EXPECT_TRUE (main.isModified());
}

} // namespace QuestionPlacementTest_cpp
