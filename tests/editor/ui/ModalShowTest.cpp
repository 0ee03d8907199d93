// The show step: tests see and answer what the editor shows, with no modal
// loop; without a handler the real modal loops run.

#include "editor/GuiTestEnvironment.h"
#include "ui/ModalShow.h"

namespace ModalShowTest_cpp
{

using namespace lirenta::test;

namespace
{
// What a later part of the editor does: a function builds the box and shows
// it through the step.
int askToSaveChanges (const juce::String& title)
{
    // The three buttons answer 1, 2 and 0, with Return bound to "Save" and Escape to "Cancel"; the
    // tests below expect "Don't Save" to give 2 and "Save" to give 1, and the button texts come
    // back in this order.
    auto box = ModalShow::createAlert (juce::MessageBoxIconType::QuestionIcon, title,
                                       "Do you want to save the changes?",
                                       { { "Save", 1, juce::KeyPress (juce::KeyPress::returnKey) },
                                         { "Don't Save", 2, {} },
                                         { "Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey) } });
    // The box has to outlive this call, because a handler reads its buttons and fields while
    // showAlert is running.
    return ModalShow::showAlert (*box);
}

juce::String askForName()
{
    juce::AlertWindow box ("Save as Preset", "Name:", juce::MessageBoxIconType::NoIcon);
    box.addTextEditor ("name", {});
    box.addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
    box.addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    // The field is read only after showAlert returns, and only an answer of 1 ("OK") yields it;
    // "Cancel" (0) yields an empty string.
    return ModalShow::showAlert (box) == 1 ? box.getTextEditorContents ("name") : juce::String();
}

// The "Snap" submenu holds ids 21 and 22, with "1/8" ticked, and "Copy" is disabled; "Select All"
// gets no id from this code, so the test looks it up by its text.
juce::PopupMenu buildContextMenu (int& actionRuns)
{
    juce::PopupMenu snap;
    snap.addItem (21, "1/4");
    snap.addItem (22, "1/8", true, true);

    juce::PopupMenu menu;
    menu.addItem (1, "Cut");
    menu.addItem (2, "Copy", false);
    menu.addSeparator();
    menu.addSubMenu ("Snap", snap);
    // The action captures actionRuns by reference, so the counter must outlive any run of the
    // action.
    menu.addItem ("Select All", [&actionRuns] { ++actionRuns; });
    return menu;
}

bool noModalLoop()
{
    // If no component is modal, the handler answered without entering JUCE's modal loop.
    return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0;
}
}

TEST (ModalShow, ATestListsAPopupMenuAndPicksAnItem)
{
    int actionRuns = 0;
    auto menu = buildContextMenu (actionRuns);
    juce::StringArray seen;
    int selectAllId = 0;

    {
        ModalShow::ScopedHandler answer ([&] (ModalShow::Request& r)
        {
            EXPECT_EQ (r.kind, ModalShow::Kind::menu);
            EXPECT_TRUE (noModalLoop());
            // The submenu's name is listed, then its items as "Snap > 1/4" and "Snap > 1/8"; the
            // separator is not listed.
            seen = ModalShow::getMenuItemTexts (*r.menu);

            auto* copy = ModalShow::findMenuItem (*r.menu, "Copy");
            EXPECT_TRUE (copy != nullptr && ! copy->isEnabled);
            auto* eighth = ModalShow::findMenuItem (*r.menu, "Snap > 1/8");
            EXPECT_TRUE (eighth != nullptr && eighth->isTicked);
            EXPECT_EQ (ModalShow::findMenuItem (*r.menu, "Paste"), nullptr);

            // This id is kept for the second show below, which picks the item that has an action.
            selectAllId = ModalShow::findMenuItem (*r.menu, "Select All")->itemID;
            return ModalShow::findMenuItem (*r.menu, "Snap > 1/4")->itemID;
        });

        // showMenu returns whatever the handler returned, here id 21.
        EXPECT_EQ (ModalShow::showMenu (menu), 21);
        EXPECT_EQ (seen.joinIntoString ("|"), "Cut|Copy|Snap|Snap > 1/4|Snap > 1/8|Select All");

        // Picking an item with an action runs it, later, as JUCE's menu does.
        ModalShow::ScopedHandler pickAction ([&] (ModalShow::Request&) { return selectAllId; });
        // The newer handler answers while both are alive.
        EXPECT_EQ (ModalShow::showMenu (menu), selectAllId);
        // The action has not run yet when showMenu returns; it runs only once the message loop
        // below delivers it.
        EXPECT_EQ (actionRuns, 0);
        runMessageLoop (50);
        EXPECT_EQ (actionRuns, 1);
    }
}

TEST (ModalShow, ATestAnswersAnAlert)
{
    juce::StringArray buttons;
    ModalShow::ScopedHandler answer ([&] (ModalShow::Request& r)
    {
        EXPECT_EQ (r.kind, ModalShow::Kind::alert);
        EXPECT_TRUE (noModalLoop());
        EXPECT_EQ (r.alert->getName(), "Quit");
        EXPECT_EQ (ModalShow::getAlertMessage (*r.alert), "Do you want to save the changes?");
        buttons = ModalShow::getButtonTexts (*r.alert);
        // A button text the alert lacks gives -1.
        EXPECT_EQ (ModalShow::getButtonResult (*r.alert, "Help"), -1);
        return ModalShow::getButtonResult (*r.alert, "Don't Save");
    });

    EXPECT_EQ (askToSaveChanges ("Quit"), 2);
    EXPECT_EQ (buttons.joinIntoString ("|"), "Save|Don't Save|Cancel");
}

TEST (ModalShow, AHandlerFillsInADialogBeforeAnswering)
{
    struct Case { juce::String typed; const char* button; juce::String result; };
    // "OK" answers 1, so the typed name comes back; "Cancel" answers 0, so the result is empty.
    for (auto& k : { Case { "Breathy", "OK", "Breathy" }, Case { "Breathy", "Cancel", "" } })
    {
        ModalShow::ScopedHandler answer ([&] (ModalShow::Request& r)
        {
            // The text is typed inside the handler because askForName reads the editor only after
            // showAlert returns.
            r.alert->getTextEditor ("name")->setText (k.typed);
            return ModalShow::getButtonResult (*r.alert, k.button);
        });
        EXPECT_EQ (askForName(), k.result) << k.button;
    }
}

TEST (ModalShow, AFileChooserAnswersWithTheHandlersFiles)
{
    const juce::File chosen ("/tmp/take one.wav");
    const ModalShow::FileChoice chooser { "Import Instrumental", {}, "*.wav;*.mp3" };
    const int flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;

    ModalShow::ScopedHandler answer ([&] (ModalShow::Request& r)
    {
        EXPECT_EQ (r.kind, ModalShow::Kind::fileChooser);
        // The request carries the address of the caller's own FileChoice, not a copy of it.
        EXPECT_EQ (r.chooser, &chooser);
        EXPECT_EQ (r.chooserFlags, flags);
        r.chosenFiles.add (chosen);
        return 1;
    });
    // With an answer of 1, showFileChooser returns exactly the files the handler added.
    EXPECT_EQ (ModalShow::showFileChooser (chooser, flags), juce::Array<juce::File> { chosen });

    ModalShow::ScopedHandler cancel ([&] (ModalShow::Request& r)
    {
        r.chosenFiles.add (chosen);    // ignored: the user cancelled
        return 0;
    });
    // With an answer of 0, the files the handler added are dropped and the result is empty.
    EXPECT_TRUE (ModalShow::showFileChooser (chooser, flags).isEmpty());
}

// A command item picked from a menu is invoked through its command manager.
TEST (ModalShow, APickedCommandItemInvokesTheCommand)
{
    struct Target : juce::ApplicationCommandTarget
    {
        int performed = 0;
        ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
        void getAllCommands (juce::Array<juce::CommandID>& ids) override { ids.add (42); }
        void getCommandInfo (juce::CommandID, juce::ApplicationCommandInfo& info) override
        {
            info.setInfo ("Render to File...", {}, "File", 0);
        }
        bool perform (const InvocationInfo& info) override
        {
            // A menu invocation adds 1 and any other invocation adds 100, so a total of 1 proves
            // exactly one invocation, made from the menu.
            performed += info.invocationMethod == InvocationInfo::fromMenu ? 1 : 100;
            return true;
        }
    } target;

    juce::ApplicationCommandManager commands;
    commands.registerAllCommandsForTarget (&target);
    commands.setFirstCommandTarget (&target);
    juce::PopupMenu menu;
    // The item's id is the command id 42, and that is what showMenu returns when the item is
    // picked.
    menu.addCommandItem (&commands, 42);

    ModalShow::ScopedHandler answer ([] (ModalShow::Request& r)
    {
        return ModalShow::findMenuItem (*r.menu, "Render to File...")->itemID;
    });
    EXPECT_EQ (ModalShow::showMenu (menu), 42);
    // The command is performed later, on the message loop, so the test waits up to 60000 ms for
    // it.
    runMessageLoopUntil ([&] { return target.performed != 0; }, 60000);
    EXPECT_EQ (target.performed, 1);
    // The manager stops pointing at the target before both go out of scope.
    commands.setFirstCommandTarget (nullptr);
}

// Handlers nest: the inner one answers while it lives, then the outer again.
TEST (ModalShow, ScopedHandlersNest)
{
    // The outer handler answers with the result of "Save", which is 1.
    ModalShow::ScopedHandler outer ([] (ModalShow::Request& r) { return ModalShow::getButtonResult (*r.alert, "Save"); });
    {
        ModalShow::ScopedHandler inner ([] (ModalShow::Request&) { return 0; });
        EXPECT_EQ (askToSaveChanges ("Close"), 0);
    }
    EXPECT_EQ (askToSaveChanges ("Close"), 1);
}

// Without a handler the real modal loop runs on a real window; here a timer
// presses "Don't Save" once the box is modal and has been drawn.
TEST (ModalShow, WithoutAHandlerTheRealModalLoopRuns)
{
    bool sawWindow = false;
    int screenPixels = 0;
    // No handler is installed, so askToSaveChanges enters the real modal loop; this callback fires
    // 300 ms later, from inside that loop.
    juce::Timer::callAfterDelay (300, [&]
    {
        // The callback acts only if the modal component is an AlertWindow; otherwise the watchdog
        // ends the loop.
        if (auto* box = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent()))
        {
            sawWindow = box->isShowing();
            auto grab = grabScreen (*box);
            screenPixels = grab.getWidth() * grab.getHeight();
            saveScreenshot (*box, "modal-show-alert");

            // The button is found by its text among the box's children; clicking it ends the modal
            // loop with 2.
            for (auto* child : box->getChildren())
                if (auto* button = dynamic_cast<juce::TextButton*> (child))
                    if (button->getButtonText() == "Don't Save")
                        button->triggerClick();
        }
    });

    // Should the press go astray, the box closes with -1 after a while
    // instead of hanging the test.
    const ModalLoopWatchdog watchdog (5000, -1);

    EXPECT_EQ (askToSaveChanges ("Quit"), 2);
    EXPECT_TRUE (sawWindow);
    EXPECT_GT (screenPixels, 0);
    // Once the loop has ended, no component is left modal.
    EXPECT_TRUE (noModalLoop());
}

} // namespace ModalShowTest_cpp
