/*
 * Builds the main menu bar's seven menus from the command manager's commands and handles clicks on
 * the recent-file items. getMenuForIndex builds a menu afresh on each call, asking the getter for
 * the main component and returning an empty menu while there is none. menuItemSelected acts only
 * on ids from recentFileBase up, and maps each back to its place in the services' recent-file
 * list, so that list must keep the order it had when the menu was built.
 */
#include "app/MainMenuModel.h"

#include "app/MainComponent.h"
#include "ui/ApplicationServices.h"
#include "ui/ModalShow.h"

namespace
{
// A menu's entries: command ids, 0 for a separator.
void addCommands (juce::PopupMenu& menu, juce::ApplicationCommandManager& manager, std::initializer_list<int> ids)
{
    // Zero is taken as a separator, so no command can be listed with id 0; for example { 1, 0, 2 }
    // gives two items with a separator between them.
    for (int id : ids)
    {
        if (id == 0)
            menu.addSeparator();
        else
            menu.addCommandItem (&manager, id);
    }
}

// Builds a stand-alone submenu by the same id-list rule, ready for addSubMenu.
juce::PopupMenu commandMenu (juce::ApplicationCommandManager& manager, std::initializer_list<int> ids)
{
    juce::PopupMenu menu;
    addCommands (menu, manager, ids);
    return menu;
}
} // namespace

MainMenuModel::MainMenuModel (juce::ApplicationCommandManager& manager, MainComponentGetter getter)
    : commandManager (manager), getMainComponent (std::move (getter))
{
}

juce::StringArray MainMenuModel::getMenuBarNames()
{
    return { TRANS ("File"), TRANS ("Edit"), TRANS ("Notes"), TRANS ("View"),
             TRANS ("Project"), TRANS ("Settings"), TRANS ("Help") };
}

juce::String MainMenuModel::getRecentFileItemText (const juce::String& path)
{
    // Keeps what follows the last '/': "/home/songs/tune.mid" gives "tune.mid"; with no '/' the
    // index is -1, so the whole path is kept.
    return path.substring (path.lastIndexOfChar ('/') + 1);
}

juce::PopupMenu MainMenuModel::getMenuForIndex (int index, const juce::String&)
{
    juce::PopupMenu menu;
    // An empty getter counts the same as a getter that returns null.
    auto* main = getMainComponent != nullptr ? getMainComponent() : nullptr;

    if (main == nullptr)
        return menu;

    auto& m = commandManager;

    // The index follows the order of getMenuBarNames, so 0 is File and 6 is Help; any other index
    // gives an empty menu.
    switch (index)
    {
        case 0:
        {
            juce::PopupMenu recent;

            if (auto* services = ApplicationServices::getInstance())
            {
                const auto& files = services->getRecentFiles();

                // The item's id carries its list index: the third file gets recentFileBase + 2,
                // that is 30002, which menuItemSelected turns back into index 2.
                for (int i = 0; i < files.size(); ++i)
                    recent.addItem (recentFileBase + i, getRecentFileItemText (files[i]));
            }

            addCommands (menu, m, { 1, 2 });
            menu.addSubMenu (TRANS ("Open Recent"), recent);
            addCommands (menu, m, { 3, 4, 0, 5, 6 });
            menu.addSubMenu (TRANS ("Export"), commandMenu (m, { 7, 8 }));
            addCommands (menu, m, { 0, 9, 10 });
            break;
        }

        case 1:
            addCommands (menu, m, { 11, 12, 0, 13, 14, 0, 15, 16, 17, 19, 0, 31, 32 });
            break;

        case 2:
        {
            // The note area is asked each time the menu opens, so both track submenus are built
            // from its state at that moment.
            auto& noteArea = main->getPianoRoll().getNoteArea();
            addCommands (menu, m, { 24, 25, 26, 27, 28 });
            menu.addSubMenu (TRANS ("Reset Note Properties"), commandMenu (m, { 29, 30 }));
            addCommands (menu, m, { 0, 20, 21, 22, 23, 0 });
            menu.addSubMenu (TRANS ("Transfer to Track"), noteArea.buildTrackSubmenu (10000));
            menu.addSubMenu (TRANS ("Copy to Track"), noteArea.buildTrackSubmenu (20000));
            break;
        }

        case 3:
            addCommands (menu, m, { 33, 34, 35, 0 });
            menu.addSubMenu (TRANS ("Snap to Grid"), commandMenu (m, { 40, 41, 42, 43, 44, 45, 46, 47, 48 }));
            addCommands (menu, m, { 49, 50, 0, 74, 75, 76, 0 });
            menu.addSubMenu (TRANS ("Dock Panel"), commandMenu (m, { 77, 78, 79 }));
            addCommands (menu, m, { 80, 81, 0, 82, 83 });
            break;

        case 4:
            addCommands (menu, m, { 85, 86, 87, 88, 89, 0, 90, 91, 92, 0, 93, 95, 96, 97, 98, 99, 0, 100 });
            break;

        case 5:
            addCommands (menu, m, { 101, 0, 102, 103, 104, 0, 105, 106 });
            break;

        case 6:
            addCommands (menu, m, { 108, 109, 110, 0, 111 });
            break;

        default:
            break;
    }

    return menu;
}

void MainMenuModel::menuItemSelected (int menuItemID, int)
{
    // Ids below recentFileBase are not recent files and are left alone here.
    if (menuItemID < recentFileBase)
        return;

    auto* main = getMainComponent != nullptr ? getMainComponent() : nullptr;
    auto* services = ApplicationServices::getInstance();

    if (main == nullptr || services == nullptr)
        return;

    // An unmodified document is replaced without asking.
    if (main->isModified())
    {
        auto box = ModalShow::createAlert (juce::MessageBoxIconType::QuestionIcon, TRANS ("Import"),
                                           TRANS ("Discard unsaved changes?"),
                                           { { TRANS ("OK"), 1, juce::KeyPress (juce::KeyPress::returnKey) },
                                             { TRANS ("Cancel"), 0, juce::KeyPress (juce::KeyPress::escapeKey) } },
                                           main);

        // Only OK or Return gives 1; Cancel or Escape gives 0 and keeps the document as it is.
        if (ModalShow::showAlert (*box) != 1)
            return;
    }

    const auto path = services->getRecentFiles()[menuItemID - recentFileBase];

    // A path written into the settings by hand may be relative: not a file.
    if (juce::File::isAbsolutePath (path))
        main->importFile (juce::File (path), false);
}
