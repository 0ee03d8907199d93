/*
 * Implements the key-binding editor as a tree view. Its root item lists the categories that hold
 * at least one included command; a category item fills in its command rows when opened, and each
 * command row holds a ChangeKeyButton per assigned key plus an add button. A click on a key button
 * leads to a menu, the key entry window and possibly a re-assign question, all shown through
 * ModalShow. Every change goes straight to the KeyPressMappingSet, whose change broadcast makes
 * TopLevelItem rebuild the tree and delete the rows and buttons. For that reason, the free
 * functions below carry a SafePointer to the editor and plain copies of the command and the index.
 */
#include "ui/StyledKeyMappingEditorComponent.h"

#include "ui/ExtendedLookAndFeel.h"
#include "ui/ModalShow.h"

namespace juce
{
namespace
{
constexpr int resetButtonHeight = 24;

// Looks the command's name up in the command manager and translates it; used for the rows and for
// messages that name a key's holder.
String commandName (KeyPressMappingSet& mappings, CommandID commandID)
{
    return TRANS (mappings.getCommandManager().getNameOfCommand (commandID));
}
}

float StyledKeyMappingEditorComponent::getPropertyFontScale (Component& component)
{
    // Only an ExtendedLookAndFeel carries a scale; any other look-and-feel gives 1.
    if (auto* look = dynamic_cast<ExtendedLookAndFeel*> (&component.getLookAndFeel()))
        return look->propertyFontScale;

    return 1.0f;
}

//==============================================================================
StyledKeyMappingEditorComponent::StyledKeyMappingEditorComponent (KeyPressMappingSet& mappingSet)
    : mappings (mappingSet),
      resetButton (TRANS ("Reset to defaults"))
{
    addAndMakeVisible (resetButton);
    resetButton.onClick = [this] { confirmReset(); };

    // The root item registers as a listener of the mapping set in its own constructor.
    treeItem = std::make_unique<TopLevelItem> (*this);
    addAndMakeVisible (tree);
    // Uses the framework key editor's colour ids, so a look-and-feel that sets them styles this
    // editor as well.
    tree.setColour (TreeView::backgroundColourId, findColour (KeyMappingEditorComponent::backgroundColourId));
    tree.setRootItemVisible (false);
    tree.setDefaultOpenness (true);
    tree.setRootItem (treeItem.get());
    tree.setIndentSize (12);
}

StyledKeyMappingEditorComponent::~StyledKeyMappingEditorComponent()
{
    // The tree lets go of the root before the root item is destroyed, so it never holds a deleted
    // item.
    tree.setRootItem (nullptr);
    treeItem.reset();
}

void StyledKeyMappingEditorComponent::parentHierarchyChanged()
{
    // Each time the editor is added to or moved between parents, the categories are rebuilt from
    // the current command manager.
    treeItem->rebuild();
}

void StyledKeyMappingEditorComponent::lookAndFeelChanged()
{
    tree.setColour (TreeView::backgroundColourId, findColour (KeyMappingEditorComponent::backgroundColourId));
}

void StyledKeyMappingEditorComponent::resized()
{
    // With the reset button, the tree loses 24 + 8 pixels; for example, a 400-pixel editor gives a
    // 368-pixel tree, with the button's top at 372 and its right edge 8 pixels from the side.
    int h = getHeight();

    if (resetButton.isVisible())
    {
        h -= resetButtonHeight + 8;
        resetButton.changeWidthToFitText (resetButtonHeight);
        resetButton.setTopRightPosition (getWidth() - 8, getHeight() - resetButtonHeight - 4);
    }

    tree.setBounds (0, 0, getWidth(), jmax (0, h));
}

bool StyledKeyMappingEditorComponent::shouldCommandBeIncluded (CommandID commandID)
{
    auto* info = mappings.getCommandManager().getCommandForID (commandID);
    // Commands the manager does not know are left out.
    return info != nullptr && (info->flags & ApplicationCommandInfo::hiddenFromKeyEditor) == 0;
}

bool StyledKeyMappingEditorComponent::isCommandReadOnly (CommandID commandID)
{
    auto* info = mappings.getCommandManager().getCommandForID (commandID);
    // Unknown commands count as not read-only; they are not listed anyway.
    return info != nullptr && (info->flags & ApplicationCommandInfo::readOnlyInKeyEditor) != 0;
}

String StyledKeyMappingEditorComponent::getDescriptionForKeyPress (const KeyPress& key)
{
    return key.getTextDescription();
}

void StyledKeyMappingEditorComponent::confirmReset()
{
    // Only Cancel has a key (Escape); Reset has none, so Return does not reset.
    auto box = ModalShow::createAlert (MessageBoxIconType::QuestionIcon, TRANS ("Reset to defaults"),
                                       TRANS ("Are you sure you want to reset all the key-mappings "
                                              "to their default state?"),
                                       { { TRANS ("Reset"), 1, {} },
                                         { TRANS ("Cancel"), 0, KeyPress (KeyPress::escapeKey) } },
                                       this);
    // The editor may be deleted while the alert runs; the SafePointer is checked before the
    // mappings are touched.
    Component::SafePointer<StyledKeyMappingEditorComponent> self (this);

    if (ModalShow::showAlert (*box) == 1 && self != nullptr)
        mappings.resetToDefaultMappings();
}

//==============================================================================
StyledKeyMappingEditorComponent::ChangeKeyButton::ChangeKeyButton (StyledKeyMappingEditorComponent& kec,
                                                                   CommandID command, const String& keyName,
                                                                   int keyIndex)
    : Button (keyName), owner (kec), commandID (command), keyNum (keyIndex)
{
    // Focus stays with the tree or the window; the button acts on the mouse only.
    setWantsKeyboardFocus (false);
    // Key buttons act on mouse-down; the add button acts on a normal click.
    setTriggeredOnMouseDown (keyNum >= 0);
    setTooltip (keyIndex < 0 ? TRANS ("Adds a new key-mapping") : TRANS ("Click to change this key-mapping"));
}

void StyledKeyMappingEditorComponent::ChangeKeyButton::paintButton (Graphics& g, bool, bool)
{
    // The add button passes an empty text, which the framework's default look-and-feel draws as a
    // plus sign.
    getLookAndFeel().drawKeymapChangeButton (g, getWidth(), getHeight(), *this, keyNum >= 0 ? getName() : String());
}

void StyledKeyMappingEditorComponent::ChangeKeyButton::fitToContent (int h) noexcept
{
    if (keyNum < 0)
    {
        setSize (h, h);
        return;
    }

    const Font f ((float) h * 0.6f);
    // Width is the text width plus 6, clamped to 4h..8h; for example, h = 18 gives 72..144, so a
    // 50-pixel text widens to 72.
    setSize (jlimit (h * 4, h * 8, 6 + (int) std::ceil (f.getStringWidthFloat (getName()))), h);
}

// The key editing that follows a click runs modal loops, during which a
// change to the mappings rebuilds the tree and deletes the button that was
// clicked: what it started works on the editor and the command and key
// index it had, and ends only when the editor itself goes.
namespace
{
using EditorPointer = Component::SafePointer<StyledKeyMappingEditorComponent>;

void setKeyFor (EditorPointer editor, CommandID commandID, int keyNum, const KeyPress& newKey, bool dontAskUser)
{
    // A deleted editor or an invalid key ends the edit without a change.
    if (editor == nullptr || ! newKey.isValid())
        return;

    auto& mappings = editor->getMappings();
    // 0 means that no command holds the key.
    const auto previousCommand = mappings.findCommandForKeyPress (newKey);

    if (previousCommand == 0 || dontAskUser)
    {
        // The key is first taken from any holder, then the old key at this index is dropped and
        // the new one inserted at the same index; keyNum -1 appends it.
        mappings.removeKeyPress (newKey);

        if (keyNum >= 0)
            mappings.removeKeyPress (commandID, keyNum);

        mappings.addKeyPress (commandID, newKey, keyNum);
        return;
    }

    auto box = ModalShow::createAlert (MessageBoxIconType::WarningIcon, TRANS ("Change key-mapping"),
                                       TRANS ("This key is already assigned to the command \"CMDN\"")
                                               .replace ("CMDN", commandName (mappings, previousCommand))
                                           + "\n\n" + TRANS ("Do you want to re-assign it to this new command instead?"),
                                       { { TRANS ("Re-assign"), 1, KeyPress (KeyPress::returnKey) },
                                         { TRANS ("Cancel"), 0, KeyPress (KeyPress::escapeKey) } },
                                       editor.getComponent());

    // Re-assign calls back with dontAskUser true, which takes the key from the other command.
    if (ModalShow::showAlert (*box) == 1)
        setKeyFor (editor, commandID, keyNum, newKey, true);
}

void assignKeyFor (EditorPointer editor, CommandID commandID, int keyNum)
{
    if (editor == nullptr)
        return;

    // The window lives on this stack frame; showAlert returns once a button closes it.
    StyledKeyMappingEditorComponent::ChangeKeyButton::KeyEntryWindow window (*editor);
    const int result = ModalShow::showAlert (window);

    // Checked again because the editor may have gone during the modal loop.
    if (editor == nullptr || result != 1)
        return;

    // Hidden before setKeyFor, which may show the re-assign question while this window still
    // exists.
    window.setVisible (false);
    setKeyFor (editor, commandID, keyNum, window.lastPress, false);
}
}

void StyledKeyMappingEditorComponent::ChangeKeyButton::clicked()
{
    // Copied to locals because the menu or the key window may delete this button; after that, only
    // these copies and the SafePointer are used.
    const EditorPointer editor (&owner);
    const auto command = commandID;
    const int index = keyNum;

    if (index < 0)
    {
        assignKeyFor (editor, command, index);
        return;
    }

    PopupMenu menu;
    menu.addItem (1, TRANS ("Change this key-mapping"));
    menu.addSeparator();
    menu.addItem (2, TRANS ("Remove this key-mapping"));

    // The menu opens at the button; dismissing it returns 0, which does nothing.
    const int choice = ModalShow::showMenu (menu, PopupMenu::Options().withTargetComponent (this));

    // The mappings may have changed or the editor gone during the menu.
    if (editor == nullptr)
        return;

    if (choice == 1)
        assignKeyFor (editor, command, index);
    else if (choice == 2)
        editor->getMappings().removeKeyPress (command, index);
}

void StyledKeyMappingEditorComponent::ChangeKeyButton::assignNewKey()
{
    assignKeyFor (EditorPointer (&owner), commandID, keyNum);
}

void StyledKeyMappingEditorComponent::ChangeKeyButton::setNewKey (const KeyPress& newKey, bool dontAskUser)
{
    setKeyFor (EditorPointer (&owner), commandID, keyNum, newKey, dontAskUser);
}

//==============================================================================
StyledKeyMappingEditorComponent::ChangeKeyButton::KeyEntryWindow::KeyEntryWindow (StyledKeyMappingEditorComponent& kec)
    : AlertWindow (TRANS ("New key-mapping"), TRANS ("Please press a key combination now..."),
                   MessageBoxIconType::NoIcon),
      owner (kec)
{
    // The buttons get no shortcut keys, so they answer only to clicks.
    addButton (TRANS ("OK"), 1);
    addButton (TRANS ("Cancel"), 0);

    // Return and Escape are keys to capture, not shortcuts of the buttons.
    setEscapeKeyCancels (false);

    for (auto* child : getChildren())
        child->setWantsKeyboardFocus (false);

    // The window itself takes the focus, so every key press reaches keyPressed.
    setWantsKeyboardFocus (true);
}

bool StyledKeyMappingEditorComponent::ChangeKeyButton::KeyEntryWindow::keyPressed (const KeyPress& key)
{
    // Each press replaces the last one, and the window stays open until OK or Cancel, so only the
    // final press counts.
    lastPress = key;
    auto message = TRANS ("Key") + ": " + owner.getDescriptionForKeyPress (key);
    // A holder of 0 means no command holds the key, so no second line is added.
    const auto holder = owner.getMappings().findCommandForKeyPress (key);

    if (holder != 0)
        message << "\n\n(" << TRANS ("Currently assigned to \"CMDN\"").replace ("CMDN", commandName (owner.getMappings(), holder))
                << ")";

    setMessage (message);
    return true;
}

//==============================================================================
StyledKeyMappingEditorComponent::ItemComponent::ItemComponent (StyledKeyMappingEditorComponent& kec, CommandID command)
    : owner (kec), commandID (command)
{
    // The row takes no clicks itself, so they fall through to the tree item, while its buttons
    // still get theirs.
    setInterceptsMouseClicks (false, true);

    const bool isReadOnly = owner.isCommandReadOnly (commandID);
    const auto keys = owner.getMappings().getKeyPressesAssignedToCommand (commandID);

    // At most three key buttons are shown even when more keys are assigned; for example, with four
    // keys the fourth has no button.
    for (int i = 0; i < jmin (maxNumAssignments, keys.size()); ++i)
        addKeyPressButton (owner.getDescriptionForKeyPress (keys.getReference (i)), i, isReadOnly);

    // The add button comes last, with index -1.
    addKeyPressButton ({}, -1, isReadOnly);
}

void StyledKeyMappingEditorComponent::ItemComponent::addKeyPressButton (const String& description, int index,
                                                                        bool isReadOnly)
{
    auto* b = new ChangeKeyButton (owner, commandID, description, index);
    keyChangeButtons.add (b);
    // A read-only command disables every button, the add button included.
    b->setEnabled (! isReadOnly);
    // The add button shows only while the command has fewer than three keys.
    b->setVisible (keyChangeButtons.size() <= maxNumAssignments);
    addChildComponent (b);
}

void StyledKeyMappingEditorComponent::ItemComponent::paint (Graphics& g)
{
    g.setFont (Font ((float) getHeight() * 0.7f * getPropertyFontScale (*this)));
    g.setColour (owner.findColour (KeyMappingEditorComponent::textColourId));
    // After resized, button 0 is the leftmost, so the name stops 5 pixels before it but keeps at
    // least 40 pixels.
    const int right = keyChangeButtons.isEmpty() ? getWidth() : keyChangeButtons.getFirst()->getX();
    g.drawFittedText (commandName (owner.getMappings(), commandID), 4, 0, jmax (40, right - 5), getHeight(),
                      Justification::centredLeft, 1);
}

void StyledKeyMappingEditorComponent::ItemComponent::resized()
{
    int x = getWidth() - 4;

    // Places the buttons from the right edge leftwards, last one (the add button) first, 5 pixels
    // apart and 2 pixels shorter than the row; a hidden add button still keeps its place.
    for (int i = keyChangeButtons.size(); --i >= 0;)
    {
        auto* b = keyChangeButtons.getUnchecked (i);
        b->fitToContent (getHeight() - 2);
        b->setTopRightPosition (x, 1);
        x = b->getX() - 5;
    }
}

//==============================================================================
StyledKeyMappingEditorComponent::MappingItem::MappingItem (StyledKeyMappingEditorComponent& kec, CommandID command)
    : owner (kec), commandID (command)
{
}

std::unique_ptr<Component> StyledKeyMappingEditorComponent::MappingItem::createItemComponent()
{
    // A new row component each time the tree asks, built from the current mappings.
    return std::make_unique<ItemComponent> (owner, commandID);
}

//==============================================================================
StyledKeyMappingEditorComponent::CategoryItem::CategoryItem (StyledKeyMappingEditorComponent& kec, const String& name)
    : owner (kec), categoryName (name)
{
}

void StyledKeyMappingEditorComponent::CategoryItem::paintItem (Graphics& g, int width, int height)
{
    g.setFont (Font ((float) height * 0.7f * getPropertyFontScale (owner), Font::bold));
    g.setColour (owner.findColour (KeyMappingEditorComponent::textColourId));
    g.drawText (TRANS (categoryName), 2, 0, width - 2, height, Justification::centredLeft, true);
}

void StyledKeyMappingEditorComponent::CategoryItem::itemOpennessChanged (bool isNowOpen)
{
    if (! isNowOpen)
    {
        // Closing drops the command rows; opening builds them again from the current commands.
        clearSubItems();
        return;
    }

    // Already filled, so a second opening adds no duplicates.
    if (getNumSubItems() > 0)
        return;

    for (auto command : owner.getMappings().getCommandManager().getCommandsInCategory (categoryName))
        if (owner.shouldCommandBeIncluded (command))
            addSubItem (new MappingItem (owner, command));
}

//==============================================================================
StyledKeyMappingEditorComponent::TopLevelItem::TopLevelItem (StyledKeyMappingEditorComponent& kec)
    : owner (kec)
{
    setLinesDrawnForSubItems (false);
    // Paired with removeChangeListener in the destructor, so every mapping change calls rebuild
    // while the item exists.
    owner.getMappings().addChangeListener (this);
}

StyledKeyMappingEditorComponent::TopLevelItem::~TopLevelItem()
{
    owner.getMappings().removeChangeListener (this);
}

void StyledKeyMappingEditorComponent::TopLevelItem::changeListenerCallback (ChangeBroadcaster*)
{
    rebuild();
}

void StyledKeyMappingEditorComponent::TopLevelItem::rebuild()
{
    // Records which items are open by unique name and reopens them when it goes out of scope at
    // the end of rebuild.
    const OpennessRestorer openness (*this);
    clearSubItems();

    auto& commands = owner.getMappings().getCommandManager();

    for (auto& category : commands.getCommandCategories())
    {
        int count = 0;

        for (auto command : commands.getCommandsInCategory (category))
            if (owner.shouldCommandBeIncluded (command))
                ++count;

        // Categories without an included command are left out; the command rows of the others are
        // built only when they open.
        if (count > 0)
            addSubItem (new CategoryItem (owner, category));
    }
}
}
