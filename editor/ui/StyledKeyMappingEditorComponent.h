#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

namespace juce
{
/** The editor of the application's key bindings (the preferences' "Key
    Bindings" tab): a tree of command categories and commands, each command
    row with up to three key buttons and an add button, a window that
    captures a new key, and a button that resets every mapping to its
    default. It edits the mapping set directly; the set's change broadcast
    rebuilds the tree (and the application stores the set).

    Unlike the framework's editor, its fonts follow the look-and-feel's
    property font scale, its reset button is larger and always shown, and
    its tree's background follows look-and-feel changes. Every menu, key
    window and question goes through ModalShow. Texts are translated.
    Message thread only. */
class StyledKeyMappingEditorComponent : public Component
{
public:
    explicit StyledKeyMappingEditorComponent (KeyPressMappingSet& mappingSet);
    ~StyledKeyMappingEditorComponent() override;

    void parentHierarchyChanged() override;
    void lookAndFeelChanged() override;
    void resized() override;

    // Whether the command is listed: known to the command manager and not
    // hidden from key editors.
    virtual bool shouldCommandBeIncluded (CommandID commandID);
    // Whether the command's keys are shown but cannot be changed.
    virtual bool isCommandReadOnly (CommandID commandID);
    virtual String getDescriptionForKeyPress (const KeyPress& key);

    KeyPressMappingSet& getMappings() const noexcept { return mappings; }
    TreeView& getTree() noexcept { return tree; }
    TextButton& getResetButton() noexcept { return resetButton; }

    // The height of category and command rows, before scaling.
    static constexpr int categoryRowHeight = 22;
    static constexpr int commandRowHeight = 20;

    // The font scale of the component's look-and-feel: its property font
    // scale when it is the editor's own look-and-feel, else 1.
    static float getPropertyFontScale (Component& component);

    class TopLevelItem;
    class CategoryItem;
    class MappingItem;
    class ItemComponent;
    class ChangeKeyButton;

private:
    void confirmReset();

    KeyPressMappingSet& mappings;
    TreeView tree;
    TextButton resetButton;
    std::unique_ptr<TopLevelItem> treeItem;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StyledKeyMappingEditorComponent)
};

//==============================================================================
class StyledKeyMappingEditorComponent::ChangeKeyButton : public Button
{
public:
    // keyIndex -1: the add button.
    ChangeKeyButton (StyledKeyMappingEditorComponent& owner, CommandID commandID, const String& keyName,
                     int keyIndex);

    void paintButton (Graphics&, bool isOver, bool isDown) override;
    void clicked() override;

    // A key button: fits its key's description in a font of 0.6 h, within
    // 4 h .. 8 h; the add button: h x h.
    void fitToContent (int h) noexcept;

    // Opens the key entry window and sets the key it returns.
    void assignNewKey();
    // Gives the command the key at this button's index (appends it for the
    // add button). Without force, a key that another command holds asks
    // first.
    void setNewKey (const KeyPress& newKey, bool dontAskUser);

    int getKeyIndex() const noexcept { return keyNum; }
    CommandID getCommandID() const noexcept { return commandID; }

    class KeyEntryWindow;

private:
    StyledKeyMappingEditorComponent& owner;
    const CommandID commandID;
    const int keyNum;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChangeKeyButton)
};

/** Captures one key press: every key, Return and Escape included, becomes
    the window's last key (the buttons take no focus); the message names the
    key and the command that holds it. */
class StyledKeyMappingEditorComponent::ChangeKeyButton::KeyEntryWindow : public AlertWindow
{
public:
    explicit KeyEntryWindow (StyledKeyMappingEditorComponent& owner);

    bool keyPressed (const KeyPress& key) override;
    bool keyStateChanged (bool) override { return true; }

    KeyPress lastPress;

private:
    StyledKeyMappingEditorComponent& owner;

    JUCE_DECLARE_NON_COPYABLE (KeyEntryWindow)
};

class StyledKeyMappingEditorComponent::ItemComponent : public Component
{
public:
    ItemComponent (StyledKeyMappingEditorComponent& owner, CommandID commandID);

    void paint (Graphics&) override;
    void resized() override;

    CommandID getCommandID() const noexcept { return commandID; }
    const OwnedArray<ChangeKeyButton>& getButtons() const noexcept { return keyChangeButtons; }

    static constexpr int maxNumAssignments = 3;

private:
    void addKeyPressButton (const String& description, int index, bool isReadOnly);

    StyledKeyMappingEditorComponent& owner;
    OwnedArray<ChangeKeyButton> keyChangeButtons;
    const CommandID commandID;

    JUCE_DECLARE_NON_COPYABLE (ItemComponent)
};

class StyledKeyMappingEditorComponent::MappingItem : public TreeViewItem
{
public:
    MappingItem (StyledKeyMappingEditorComponent& owner, CommandID commandID);

    String getUniqueName() const override { return String ((int) commandID) + "_id"; }
    bool mightContainSubItems() override { return false; }
    int getItemHeight() const override { return commandRowHeight; }
    std::unique_ptr<Component> createItemComponent() override;

private:
    StyledKeyMappingEditorComponent& owner;
    const CommandID commandID;

    JUCE_DECLARE_NON_COPYABLE (MappingItem)
};

class StyledKeyMappingEditorComponent::CategoryItem : public TreeViewItem
{
public:
    CategoryItem (StyledKeyMappingEditorComponent& owner, const String& name);

    String getUniqueName() const override { return categoryName + "_cat"; }
    bool mightContainSubItems() override { return true; }
    int getItemHeight() const override { return categoryRowHeight; }
    void paintItem (Graphics&, int width, int height) override;
    void itemOpennessChanged (bool isNowOpen) override;

private:
    StyledKeyMappingEditorComponent& owner;
    const String categoryName;

    JUCE_DECLARE_NON_COPYABLE (CategoryItem)
};

class StyledKeyMappingEditorComponent::TopLevelItem : public TreeViewItem,
                                                      private ChangeListener
{
public:
    explicit TopLevelItem (StyledKeyMappingEditorComponent& owner);
    ~TopLevelItem() override;

    String getUniqueName() const override { return "keys"; }
    bool mightContainSubItems() override { return true; }
    void changeListenerCallback (ChangeBroadcaster*) override;

    // Rebuilds the categories, keeping the open ones open.
    void rebuild();

private:
    StyledKeyMappingEditorComponent& owner;

    JUCE_DECLARE_NON_COPYABLE (TopLevelItem)
};
}
