#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class MainComponent;

/** The main menu bar: seven menus of the command manager's commands (each
    item shows its command's name, key press and state as the command target
    gives them when the menu opens), the "Open Recent" submenu of the recent
    files, and the track transfer submenus of the note area. It does not
    watch the command manager: the application tells it when its items
    changed.

    A click on a recent file (ids from recentFileBase up) asks "Discard
    unsaved changes?" when the document is modified, then opens the file as
    the whole project. */
class MainMenuModel : public juce::MenuBarModel
{
public:
    // The main component of the main window, or null while there is none.
    using MainComponentGetter = std::function<MainComponent*()>;

    MainMenuModel (juce::ApplicationCommandManager& commandManager, MainComponentGetter getMainComponent);

    juce::StringArray getMenuBarNames() override;
    juce::PopupMenu getMenuForIndex (int topLevelMenuIndex, const juce::String& menuName) override;
    void menuItemSelected (int menuItemID, int topLevelMenuIndex) override;

    // The recent files' items: id recentFileBase + index in the list.
    static constexpr int recentFileBase = 30000;

    // The text of a recent file's item: the file name after the last '/'.
    static juce::String getRecentFileItemText (const juce::String& path);

private:
    juce::ApplicationCommandManager& commandManager;
    MainComponentGetter getMainComponent;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainMenuModel)
};
