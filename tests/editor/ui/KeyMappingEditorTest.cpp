// The key-mapping editor: its tree and rows over a real command manager,
// its menus and key window answered through the show step, its fonts, and
// the whole editor driven by the X server's own mouse and keys (xdotool)
// with the mappings stored in settings.xml when the program ends.

#include "editor/GuiTestEnvironment.h"
#include "support/runpython.h"
#include "app/WindowEventPump.h"
#include "ui/ApplicationServices.h"
#include "ui/ExtendedLookAndFeel.h"
#include "ui/ModalShow.h"
#include "ui/StyledKeyMappingEditorComponent.h"
#include "LookTestSupport.h"

#include <algorithm>
#include <map>

namespace KeyMappingEditorTest_cpp
{

using namespace lirenta::test;
using Editor = juce::StyledKeyMappingEditorComponent;

namespace
{
enum CommandIds
{
    play = 1,
    stop,
    save,
    undo,
    zoomIn,
    hidden,
    locked
};

// A command target with commands in three categories and default keys.
struct Commands : juce::ApplicationCommandTarget
{
    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }

    void getAllCommands (juce::Array<juce::CommandID>& ids) override
    {
        ids.addArray ({ play, stop, save, undo, zoomIn, hidden, locked });
    }

    void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override
    {
        using K = juce::KeyPress;
        using M = juce::ModifierKeys;

        switch (id)
        {
            case play:
                info.setInfo ("Play", {}, "Playback", 0);
                info.addDefaultKeypress (K::spaceKey, 0);
                break;
            case stop:
                info.setInfo ("Stop", {}, "Playback", 0);
                break;
            case save:
                info.setInfo ("Save Project", {}, "File", 0);
                info.addDefaultKeypress ('s', M::commandModifier);
                info.addDefaultKeypress ('s', M::altModifier);
                info.addDefaultKeypress (K::F2Key, 0);
                break;
            case undo:
                info.setInfo ("Undo", {}, "Edit", 0);
                info.addDefaultKeypress ('z', M::commandModifier);
                break;
            case zoomIn:
                info.setInfo ("Zoom In", {}, "Edit", 0);
                info.addDefaultKeypress ('=', M::commandModifier);
                break;
            case hidden:
                info.setInfo ("Secret", {}, "Hidden", juce::ApplicationCommandInfo::hiddenFromKeyEditor);
                break;
            case locked:
                info.setInfo ("Locked", {}, "Edit", juce::ApplicationCommandInfo::readOnlyInKeyEditor);
                info.addDefaultKeypress ('l', M::commandModifier);
                break;
            default:
                break;
        }
    }

    bool perform (const InvocationInfo&) override { return true; }
};

void registerCommands (juce::ApplicationCommandManager& manager, Commands& target)
{
    manager.registerAllCommandsForTarget (&target);
    manager.getKeyMappings()->resetToDefaultMappings();
}

// Every component below the root of the given type.
template <typename T>
void findAll (juce::Component& root, juce::Array<T*>& found)
{
    for (auto* child : root.getChildren())
    {
        if (auto* t = dynamic_cast<T*> (child))
            found.add (t);
        findAll (*child, found);
    }
}

Editor::ItemComponent* rowOf (Editor& editor, juce::CommandID id)
{
    juce::Array<Editor::ItemComponent*> rows;
    findAll (editor, rows);
    for (auto* row : rows)
        if (row->getCommandID() == id)
            return row;
    return nullptr;
}

// The descriptions of the visible key buttons of a command's row, "+" for
// the add button.
juce::StringArray shownButtons (Editor& editor, juce::CommandID id)
{
    juce::StringArray shown;
    if (auto* row = rowOf (editor, id))
        for (auto* b : row->getButtons())
            if (b->isVisible())
                shown.add (b->getKeyIndex() < 0 ? "+" : b->getName());
    return shown;
}

Editor::ChangeKeyButton* button (Editor& editor, juce::CommandID id, int keyIndex)
{
    if (auto* row = rowOf (editor, id))
        for (auto* b : row->getButtons())
            if (b->getKeyIndex() == keyIndex)
                return b;
    return nullptr;
}

juce::String describe (const juce::Array<juce::KeyPress>& keys)
{
    juce::StringArray texts;
    for (auto& k : keys)
        texts.add (k.getTextDescription());
    return texts.joinIntoString (", ");
}

struct EditorFixture : ::testing::Test
{
    juce::ApplicationCommandManager manager;
    Commands target;
    std::unique_ptr<Editor> editor;

    void SetUp() override
    {
        registerCommands (manager, target);
        editor = std::make_unique<Editor> (*manager.getKeyMappings());
        editor->setBounds (0, 0, 500, 400);
        // A rebuild, as when the editor joins a window.
        editor->parentHierarchyChanged();
        rebuild();
    }

    juce::String keysOf (juce::CommandID id) { return describe (manager.getKeyMappings()->getKeyPressesAssignedToCommand (id)); }

    // Lets the mapping set's change message rebuild the tree.
    void rebuild() { runMessageLoop (30); }
};
}

//==============================================================================
TEST_F (EditorFixture, TreeOfCategoriesAndRows)
{
    auto& tree = editor->getTree();
    auto* root = tree.getRootItem();
    ASSERT_NE (root, nullptr);
    EXPECT_FALSE (tree.isRootItemVisible());
    EXPECT_EQ (tree.getIndentSize(), 12);

    juce::StringArray categories;
    for (int i = 0; i < root->getNumSubItems(); ++i)
        categories.add (root->getSubItem (i)->getUniqueName());
    // In the manager's order; a category whose only command is hidden is left out.
    EXPECT_EQ (categories, juce::StringArray ("Playback_cat", "File_cat", "Edit_cat"));
    EXPECT_EQ (root->getSubItem (0)->getItemHeight(), 22);
    EXPECT_TRUE (root->getSubItem (0)->isOpen());
    EXPECT_EQ (root->getSubItem (0)->getSubItem (0)->getUniqueName(), juce::String (play) + "_id");
    EXPECT_EQ (root->getSubItem (0)->getSubItem (0)->getItemHeight(), 20);

    // Three keys: three buttons and no add button; fewer: the add button.
    EXPECT_EQ (shownButtons (*editor, save), juce::StringArray ("ctrl + S", "alt + S", "F2"));
    EXPECT_EQ (shownButtons (*editor, stop), juce::StringArray ("+"));
    EXPECT_EQ (shownButtons (*editor, play), juce::StringArray ("spacebar", "+"));

    // A read-only command shows its keys, disabled.
    for (auto* b : rowOf (*editor, locked)->getButtons())
        EXPECT_FALSE (b->isEnabled());
    EXPECT_TRUE (button (*editor, play, 0)->isEnabled());
    EXPECT_EQ (button (*editor, play, 0)->getTooltip(), "Click to change this key-mapping");
    EXPECT_EQ (button (*editor, play, -1)->getTooltip(), "Adds a new key-mapping");

    // Buttons are laid out from the right edge, the add button square.
    auto* row = rowOf (*editor, play);
    auto* add = button (*editor, play, -1);
    EXPECT_EQ (add->getRight(), row->getWidth() - 4);
    EXPECT_EQ (add->getWidth(), add->getHeight());
    EXPECT_EQ (add->getHeight(), row->getHeight() - 2);
    EXPECT_EQ (button (*editor, play, 0)->getRight(), add->getX() - 5);
    EXPECT_GE (button (*editor, play, 0)->getWidth(), 4 * add->getHeight());

    // The reset button: 24 high, 8 from the right, its top at height - 28;
    // the tree above it.
    auto& reset = editor->getResetButton();
    EXPECT_TRUE (reset.isVisible());
    EXPECT_EQ (reset.getHeight(), 24);
    EXPECT_EQ (reset.getRight(), editor->getWidth() - 8);
    EXPECT_EQ (reset.getY(), editor->getHeight() - 28);
    EXPECT_EQ (tree.getHeight(), editor->getHeight() - 32);
}

TEST_F (EditorFixture, RemovingAKeyThroughItsMenuShowsTheAddButtonAgain)
{
    juce::StringArray items;
    ModalShow::ScopedHandler answer ([&] (ModalShow::Request& r)
    {
        EXPECT_EQ (r.kind, ModalShow::Kind::menu);
        items = ModalShow::getMenuItemTexts (*r.menu);
        return ModalShow::findMenuItem (*r.menu, "Remove this key-mapping")->itemID;
    });

    button (*editor, save, 1)->triggerClick();
    runMessageLoopUntil ([&] { return keysOf (save) == "ctrl + S, F2"; }, 60000);
    EXPECT_EQ (items, juce::StringArray ("Change this key-mapping", "Remove this key-mapping"));
    EXPECT_EQ (keysOf (save), "ctrl + S, F2");
    rebuild();
    EXPECT_EQ (shownButtons (*editor, save), juce::StringArray ("ctrl + S", "F2", "+"));
}

// The key window records every key, names the command holding it, and only
// "OK" assigns it; a key held elsewhere asks before it moves.
TEST_F (EditorFixture, KeyWindowChangeInPlaceConflictAndEscape)
{
    struct Case
    {
        juce::CommandID command;
        int buttonIndex;            // -1: the add button
        juce::KeyPress key;
        const char* windowButton;
        const char* conflictButton; // nullptr: no conflict box expected
        juce::String expectedMessage;
        std::map<juce::CommandID, juce::String> keysAfter;
    };

    const juce::KeyPress ctrlZ ('z', juce::ModifierKeys::commandModifier, 0);
    const juce::KeyPress escape (juce::KeyPress::escapeKey);
    const juce::KeyPress ret (juce::KeyPress::returnKey);
    const juce::KeyPress f5 (juce::KeyPress::F5Key);

    const Case cases[] = {
        // A key button's key is replaced in place; the others stay.
        { save, 1, f5, "OK", nullptr, "Key: F5",
          { { save, "ctrl + S, F5, F2" } } },
        // Escape and Return are keys to capture, not the window's buttons.
        { stop, -1, escape, "OK", nullptr, "Key: escape", { { stop, "escape" } } },
        { stop, -1, ret, "OK", nullptr, "Key: return", { { stop, "return" } } },
        { stop, -1, f5, "Cancel", nullptr, "Key: F5", { { stop, "" } } },
        // Held by Undo: the window says so; "Cancel" in the question keeps both.
        { stop, -1, ctrlZ, "OK", "Cancel", "Key: ctrl + Z\n\n(Currently assigned to \"Undo\")",
          { { stop, "" }, { undo, "ctrl + Z" } } },
        // "Re-assign" moves it.
        { play, 0, ctrlZ, "OK", "Re-assign", "Key: ctrl + Z\n\n(Currently assigned to \"Undo\")",
          { { play, "ctrl + Z" }, { undo, "" } } },
    };

    for (auto& c : cases)
    {
        manager.getKeyMappings()->resetToDefaultMappings();
        rebuild();

        juce::String message, conflictMessage;
        juce::StringArray conflictButtons;
        bool sawConflict = false;
        ModalShow::ScopedHandler answer ([&] (ModalShow::Request& r)
        {
            if (r.kind == ModalShow::Kind::menu)
                return ModalShow::findMenuItem (*r.menu, "Change this key-mapping")->itemID;

            if (r.alert->getName() == "New key-mapping")
            {
                EXPECT_EQ (ModalShow::getAlertMessage (*r.alert), "Please press a key combination now...");
                EXPECT_TRUE (static_cast<juce::Component&> (*r.alert).keyPressed (c.key));   // swallowed
                message = ModalShow::getAlertMessage (*r.alert);
                return ModalShow::getButtonResult (*r.alert, c.windowButton);
            }

            sawConflict = true;
            EXPECT_EQ (r.alert->getName(), "Change key-mapping");
            conflictMessage = ModalShow::getAlertMessage (*r.alert);
            conflictButtons = ModalShow::getButtonTexts (*r.alert);
            return ModalShow::getButtonResult (*r.alert, c.conflictButton);
        });

        auto* b = button (*editor, c.command, c.buttonIndex);
        ASSERT_NE (b, nullptr);
        b->triggerClick();
        runMessageLoop (50);

        const auto what = c.key.getTextDescription() + " on " + juce::String (c.command);
        EXPECT_EQ (message, c.expectedMessage) << what;
        EXPECT_EQ (sawConflict, c.conflictButton != nullptr) << what;
        if (sawConflict)
        {
            EXPECT_EQ (conflictMessage, "This key is already assigned to the command \"Undo\"\n\n"
                                        "Do you want to re-assign it to this new command instead?");
            EXPECT_EQ (conflictButtons, juce::StringArray ("Re-assign", "Cancel"));
        }
        for (auto& [command, keys] : c.keysAfter)
            EXPECT_EQ (keysOf (command), keys) << what << " -> " << command;
    }
}

TEST_F (EditorFixture, ResetAsksFirst)
{
    manager.getKeyMappings()->removeKeyPress (save, 0);
    manager.getKeyMappings()->addKeyPress (stop, juce::KeyPress ('x', juce::ModifierKeys::commandModifier, 0));

    for (auto [answerText, expectedSave] : { std::pair { "Cancel", "alt + S, F2" }, { "Reset", "ctrl + S, alt + S, F2" } })
    {
        juce::String title, message;
        ModalShow::ScopedHandler answer ([&, a = answerText] (ModalShow::Request& r)
        {
            title = r.alert->getName();
            message = ModalShow::getAlertMessage (*r.alert);
            return ModalShow::getButtonResult (*r.alert, a);
        });
        editor->getResetButton().triggerClick();
        runMessageLoop (50);
        EXPECT_EQ (title, "Reset to defaults");
        EXPECT_EQ (message, "Are you sure you want to reset all the key-mappings to their default state?");
        EXPECT_EQ (keysOf (save), expectedSave) << answerText;
    }
    EXPECT_EQ (keysOf (stop), "");
}

TEST_F (EditorFixture, OpenCategoriesStayOpenAcrossARebuild)
{
    auto* root = editor->getTree().getRootItem();
    root->getSubItem (1)->setOpen (false);   // File
    EXPECT_EQ (root->getSubItem (1)->getNumSubItems(), 0);   // closing removes the rows
    manager.getKeyMappings()->addKeyPress (stop, juce::KeyPress (juce::KeyPress::F9Key));
    rebuild();
    root = editor->getTree().getRootItem();
    ASSERT_EQ (root->getNumSubItems(), 3);
    EXPECT_TRUE (root->getSubItem (0)->isOpen());
    EXPECT_FALSE (root->getSubItem (1)->isOpen());
    EXPECT_TRUE (root->getSubItem (2)->isOpen());
    EXPECT_EQ (shownButtons (*editor, stop), juce::StringArray ("F9", "+"));
}

// Command names in 0.7 x 20 x scale, category names bold in 0.7 x 22 x
// scale, the scale being the look-and-feel's property font scale.
TEST_F (EditorFixture, FontsFollowThePropertyFontScale)
{
    juce::ExtendedLookAndFeel extended;
    extended.propertyFontScale = 1.2f;
    juce::LookAndFeel_V4 other;

    struct Case { juce::LookAndFeel* look; float command, category; };
    for (auto c : { Case { &extended, 16.8f, 18.48f }, Case { &other, 14.0f, 15.4f } })
    {
        editor->setLookAndFeel (c.look);
        juce::Image image (juce::Image::ARGB, 500, 30, true);

        FontRecorder commandFonts (image);
        juce::Graphics g1 (commandFonts);
        rowOf (*editor, play)->paint (g1);
        EXPECT_NEAR (commandFonts.drawnHeight(), c.command, 1e-3);

        FontRecorder categoryFonts (image);
        juce::Graphics g2 (categoryFonts);
        editor->getTree().getRootItem()->getSubItem (0)->paintItem (g2, 400, 22);
        EXPECT_NEAR (categoryFonts.drawnHeight(), c.category, 1e-3);
        ASSERT_FALSE (categoryFonts.fonts.empty());
        EXPECT_TRUE (categoryFonts.fonts.front().isBold());
    }
    editor->setLookAndFeel (nullptr);
}

//==============================================================================
namespace
{
juce::String xdotool (const juce::StringArray& args);

// A button or keys held down on the X server until the program has them,
// then released by the script: a press and its release handled in one go
// by a program that is late (a busy machine) can come to nothing.
struct HeldInput
{
    juce::StringArray release;       // xdotool's arguments that let go
    std::function<bool()> arrived;   // null: once the next step is ready
};

HeldInput held;

// What the last action that could not act yet was waiting for, for the
// message of a step that never came about.
juce::String waitingFor;

// Steps run one after another from a timer, so that they go on while a
// menu or a key window holds a modal loop. Each waits until the program is
// ready for it, then acts; an action that goes through the X server acts
// only once its window has arrived there (it returns false until then and
// is tried again). Nothing waits for a time: a busy machine only takes
// longer.
class Script : private juce::Timer
{
public:
    struct Step
    {
        juce::String what;
        std::function<bool()> ready;
        std::function<bool()> act;   // false: could not act yet
    };

    void add (const juce::String& what, std::function<bool()> ready, std::function<bool()> act)
    {
        steps.push_back ({ what, std::move (ready), std::move (act) });
    }

    // Runs the steps; the name of the step that never came about, or "".
    juce::String run()
    {
        stepStart = juce::Time::getMillisecondCounter();
        startTimer (30);
        runMessageLoopUntil ([this] { return (next >= steps.size() && held.release.isEmpty()) || failed.isNotEmpty(); },
                             20 * stepLimitMs);
        stopTimer();

        if (failed.isNotEmpty() || next >= steps.size())
            return failed;

        return steps[next].what;
    }

private:
    // A generous limit for one step, past which the script gives up.
    static constexpr juce::uint32 stepLimitMs = 60000;

    void timerCallback() override
    {
        if (failed.isNotEmpty())
            return;

        if (! held.release.isEmpty())
        {
            const bool arrived = held.arrived != nullptr ? held.arrived() : next >= steps.size() || steps[next].ready();

            if (arrived)
            {
                xdotool (held.release);
                held = {};
                return;
            }

            if (juce::Time::getMillisecondCounter() - stepStart > stepLimitMs)
            {
                failed = steps[next - 1].what + " (not taken)";
                xdotool (held.release);
                held = {};
            }

            return;
        }

        if (next >= steps.size())
            return;

        auto& step = steps[next];

        if (step.ready())
        {
            waitingFor = {};
            stopTimer();   // an action may run a modal loop; the timer goes on afterwards

            if (step.act())
            {
                ++next;
                stepStart = juce::Time::getMillisecondCounter();
                startTimer (30);
                return;
            }

            startTimer (30);
        }

        if (juce::Time::getMillisecondCounter() - stepStart > stepLimitMs)
        {
            failed = step.what + (waitingFor.isNotEmpty() ? " (" + waitingFor + ")" : juce::String());
            juce::PopupMenu::dismissAllActiveMenus();
            while (auto* modal = juce::Component::getCurrentlyModalComponent())
            {
                modal->exitModalState (0);
                runMessageLoop (10);
            }
        }
    }

    std::vector<Step> steps;
    size_t next = 0;
    juce::uint32 stepStart = 0;
    juce::String failed;
};

// Runs xdotool with the arguments and waits for it; its output, or
// "<failed>" when it failed.
juce::String xdotool (const juce::StringArray& args)
{
    juce::ChildProcess p;
    juce::StringArray command ("xdotool");
    command.addArray (args);

    if (! p.start (command))
        return "<failed>";

    const auto out = p.readAllProcessOutput();
    return p.getExitCode() == 0 ? out.trim() : juce::String ("<failed>");
}

// The X window of the component's top-level window, as xdotool writes it.
juce::String xWindowOf (juce::Component& c)
{
    auto* peer = c.getTopLevelComponent()->getPeer();
    return peer != nullptr ? juce::String ((juce::uint64) (juce::pointer_sized_uint) peer->getNativeHandle()) : juce::String();
}

// Clicks the middle of the component (the button is let go once the
// program has it down) once the X server has the pointer there, inside the
// component's window, and the program has seen it arrive over the
// component; false until then (the pointer is moved there and the window
// raised, and the next try looks again). Without a window manager a new
// window may open below the others.
bool click (juce::Component& c)
{
    const auto target = c.getScreenBounds().getCentre();
    juce::StringPairArray where;

    for (auto& line : juce::StringArray::fromLines (xdotool ({ "getmouselocation", "--shell" })))
        where.set (line.upToFirstOccurrenceOf ("=", false, false), line.fromFirstOccurrenceOf ("=", false, false));

    if (where["X"] != juce::String (target.x) || where["Y"] != juce::String (target.y))
    {
        // Not --sync: that waits for ever when the pointer is there already.
        xdotool ({ "mousemove", juce::String (target.x), juce::String (target.y) });
        waitingFor = "the pointer at " + target.toString() + ", not " + where["X"] + ", " + where["Y"];
        return false;
    }

    const auto window = xWindowOf (c);

    if (window.isEmpty() || where["WINDOW"] != window)
    {
        c.getTopLevelComponent()->toFront (false);
        waitingFor = "the pointer in window " + window + ", not " + where["WINDOW"];
        return false;
    }

    // The program has seen the pointer arrive over the component.
    if (! c.isMouseOver())
    {
        waitingFor = "the program to see the pointer over the component";
        return false;
    }

    xdotool ({ "mousedown", "1" });
    held = { { "mouseup", "1" }, [] { return juce::ModifierKeys::currentModifiers.isLeftButtonDown(); } };
    return true;
}


// A popup menu's item: the menu takes a release of the button as a choice
// only once it has been open for 250 ms (so that the release of the click
// that opened it chooses nothing). Ready once it has been there that long.
std::function<bool()> shownForAQuarterSecond (std::function<juce::Component*()> find)
{
    auto since = std::make_shared<juce::uint32> (0);
    return [find, since]
    {
        if (find() == nullptr)
            return (*since = 0), false;

        if (*since == 0)
            *since = juce::Time::getMillisecondCounter();

        return juce::Time::getMillisecondCounter() - *since > 300;
    };
}

// Presses the keys in the window once the X server has given it the
// keyboard focus (they are let go once their effect shows); false until
// then (the focus is asked for, as a window manager would give it, and the
// next try looks again).
bool pressKeys (juce::Component& window, const juce::String& keys)
{
    const auto id = xWindowOf (window);

    if (id.isEmpty())
        return false;

    if (xdotool ({ "getwindowfocus" }) != id)
    {
        window.toFront (true);
        xdotool ({ "windowfocus", id });
        waitingFor = "the keyboard focus in window " + id;
        return false;
    }

    xdotool ({ "keydown", keys });

    // Let go of the key before its modifiers: the X server repeats a key
    // held this long, and a repeat that came between the modifiers' release
    // and the key's would reach the window as the bare key.
    auto parts = juce::StringArray::fromTokens (keys, "+", {});
    std::reverse (parts.begin(), parts.end());
    held = { { "keyup", parts.joinIntoString ("+") }, nullptr };
    return true;
}

juce::AlertWindow* modalAlert (const juce::String& title)
{
    auto* w = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    return w != nullptr && w->getName() == title && w->isShowing() ? w : nullptr;
}

juce::TextButton* alertButton (juce::AlertWindow& w, const juce::String& text)
{
    for (auto* child : w.getChildren())
        if (auto* b = dynamic_cast<juce::TextButton*> (child))
            if (b->getButtonText() == text)
                return b;
    return nullptr;
}

// The item of the popup menu on screen whose accessible title is the text.
juce::Component* menuItem (const juce::String& text)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
    {
        juce::Array<juce::Component*> all;
        findAll (*desktop.getComponent (i), all);
        for (auto* c : all)
            if (auto* handler = c->getAccessibilityHandler())
                if (handler->getRole() == juce::AccessibilityRole::menuItem && handler->getTitle() == text)
                    return c;
    }
    return nullptr;
}

bool xdotoolAvailable()
{
    return juce::File ("/usr/bin/xdotool").existsAsFile()
        && juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
}
}

TEST (KeyMappingEditorOnScreen, MouseAndKeysThroughTheXServerAndStoredAtQuit)
{
    if (! xdotoolAvailable())
        GTEST_SKIP() << "needs xdotool and an X display";

    ScopedApplicationFolder folder;
    Commands target;
    juce::String failed;

    {
        ApplicationServices services;
        services.openSettings();
        registerCommands (services.getCommandManager(), target);
        services.restoreKeyBindings();
        services.takeSettingsSnapshot();
        services.listenForSettingChanges();
        auto& mappings = *services.getCommandManager().getKeyMappings();
        auto keysOf = [&] (juce::CommandID id) { return describe (mappings.getKeyPressesAssignedToCommand (id)); };

        // As in the editor program, which runs one from its splash on: the
        // framework reads the X connection only when its socket is readable,
        // and every look at the pointer (the script's, an open menu's many)
        // takes the events that came meanwhile into Xlib's queue, where they
        // would wait for the next byte from the server.
        WindowEventPump windowEvents;

        juce::DocumentWindow window ("Key Bindings", juce::Colours::darkgrey, 0, true);
        Editor editor (mappings);
        editor.setSize (520, 420);
        window.setContentNonOwned (&editor, true);
        window.setTopLeftPosition (60, 60);
        window.setVisible (true);
        window.toFront (true);

        Script script;
        auto windowOpen = [] { return modalAlert ("New key-mapping") != nullptr; };
        auto noModal = [] { return juce::Component::getCurrentlyModalComponent() == nullptr; };
        auto pressOk = [] { return click (*alertButton (*modalAlert ("New key-mapping"), "OK")); };
        // The editor rebuilds its rows on the mapping set's change message,
        // some time after the change: a click on a row that the rebuild is
        // about to replace comes to nothing. A step that follows a change
        // waits for the rows that show it.
        auto shows = [&] (juce::CommandID id, const juce::StringArray& buttons)
        {
            return noModal() && shownButtons (editor, id) == buttons;
        };

        // Reset: an edit made beforehand goes; "Reset" in the question.
        script.add ("edit before reset", [] { return true; }, [&]
        {
            mappings.addKeyPress (stop, juce::KeyPress ('q', juce::ModifierKeys::commandModifier, 0));
            return true;
        });
        script.add ("reset button", [&] { return shows (stop, { "ctrl + Q", "+" }); },
                    [&] { return click (editor.getResetButton()); });
        script.add ("reset question", [] { return modalAlert ("Reset to defaults") != nullptr; },
                    [] { return click (*alertButton (*modalAlert ("Reset to defaults"), "Reset")); });

        // Add: F6 to Stop through the add button, a key press and "OK".
        script.add ("add button", [&] { return shows (stop, { "+" }); },
                    [&] { return click (*button (editor, stop, -1)); });
        script.add ("key window for add", windowOpen, [] { return pressKeys (*modalAlert ("New key-mapping"), "F6"); });
        script.add ("F6 shown", [] { return modalAlert ("New key-mapping") != nullptr
                                         && ModalShow::getAlertMessage (*modalAlert ("New key-mapping")) == "Key: F6"; },
                    pressOk);

        // Escape is captured as the key.
        script.add ("add button again", [&] { return shows (stop, { "F6", "+" }); },
                    [&] { return click (*button (editor, stop, -1)); });
        script.add ("key window for escape", windowOpen, [] { return pressKeys (*modalAlert ("New key-mapping"), "Escape"); });
        script.add ("escape shown", [] { return modalAlert ("New key-mapping") != nullptr
                                             && ModalShow::getAlertMessage (*modalAlert ("New key-mapping")) == "Key: escape"; },
                    pressOk);

        // Change in place: Save's second key through its menu.
        script.add ("key button", [&] { return shows (stop, { "F6", "escape", "+" }); },
                    [&] { return click (*button (editor, save, 1)); });
        script.add ("menu", shownForAQuarterSecond ([] { return menuItem ("Change this key-mapping"); }),
                    [] { return click (*menuItem ("Change this key-mapping")); });
        script.add ("key window for change", windowOpen, [] { return pressKeys (*modalAlert ("New key-mapping"), "F8"); });
        script.add ("F8 shown", [] { return modalAlert ("New key-mapping") != nullptr
                                         && ModalShow::getAlertMessage (*modalAlert ("New key-mapping")) == "Key: F8"; },
                    pressOk);

        // Conflict: Undo's key on Play; the window names Undo; "Cancel" in
        // the question keeps both.
        script.add ("add on play", [&] { return shows (save, { "ctrl + S", "F8", "F2" }); },
                    [&] { return click (*button (editor, play, -1)); });
        script.add ("key window for conflict", windowOpen, [] { return pressKeys (*modalAlert ("New key-mapping"), "ctrl+z"); });
        script.add ("holder named", [] { return modalAlert ("New key-mapping") != nullptr
                                             && ModalShow::getAlertMessage (*modalAlert ("New key-mapping")).contains ("Currently assigned to \"Undo\""); },
                    pressOk);
        script.add ("conflict question", [] { return modalAlert ("Change key-mapping") != nullptr; },
                    [] { return click (*alertButton (*modalAlert ("Change key-mapping"), "Cancel")); });
        script.add ("all closed", noModal, [] { return true; });

        failed = script.run();
        EXPECT_EQ (failed, "");
        // For the picture: the closed windows gone, the editor repainted.
        window.repaint();
        runMessageLoop (200);

        EXPECT_EQ (keysOf (stop), "F6, escape");
        EXPECT_EQ (keysOf (save), "ctrl + S, F8, F2");
        EXPECT_EQ (keysOf (play), "spacebar");
        EXPECT_EQ (keysOf (undo), "ctrl + Z");
        saveScreenshot (window, "key-mapping-editor");
        window.clearContentComponent();
    }

    // Quitting wrote the store: "keyBindings" holds the changes from the
    // defaults, which a new start restores.
    const auto out = runPython (
        "import xml.etree.ElementTree as ET\n"
        "root = ET.parse(r'''" + folder.getChildFile ("settings.xml").getFullPathName().toStdString() + "''').getroot()\n"
        "for v in root.findall('VALUE'):\n"
        "    if v.get('name') == 'keyBindings':\n"
        "        for m in v.iter('MAPPING'):\n"
        "            print(m.get('commandId'), m.get('description'), m.get('key'))\n");
    EXPECT_TRUE (juce::String (out).contains ("2 Stop F6")) << out;
    EXPECT_TRUE (juce::String (out).contains ("2 Stop escape")) << out;
    EXPECT_TRUE (juce::String (out).contains ("3 Save Project F8")) << out;

    ApplicationServices again;
    again.openSettings();
    registerCommands (again.getCommandManager(), target);
    again.restoreKeyBindings();
    EXPECT_EQ (describe (again.getCommandManager().getKeyMappings()->getKeyPressesAssignedToCommand (stop)), "F6, escape");
}

} // namespace KeyMappingEditorTest_cpp
