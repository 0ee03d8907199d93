#pragma once

#include "ui/ExtendedColourScheme.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce
{
/** The editor's look-and-feel: the framework's V4 look-and-feel coloured from
    an ExtendedColourScheme, with font scale factors per family of widgets
    that the application sets from its font settings.

    The V4 base keeps its own nine-colour scheme at the framework's default;
    the V4 drawings that read that scheme directly (title bar and its
    buttons, call-out box, layout resizer bar) are overridden to read
    colourScheme instead. Neither a colour nor a
    factor change repaints by itself: re-install the look-and-feel as the
    default (colours) or send a look-and-feel change to every window (fonts).
*/
class ExtendedLookAndFeel : public LookAndFeel_V4
{
public:
    ExtendedLookAndFeel();
    ~ExtendedLookAndFeel() override;

    ExtendedColourScheme colourScheme;

    /** The menu bar's own fill: light, because closed items draw black text. */
    static constexpr juce::uint32 menuBarBackground = 0xfff0f0f0;

    float menuBarFontScale = 1.0f;
    float popupMenuFontScale = 1.0f;
    float interfaceFontScale = 1.0f;
    float lyricFontScale = 1.0f;
    float hintFontScale = 1.0f;
    float buttonFontScale = 1.0f;
    float propertyFontScale = 1.0f;
    float alertFontScale = 1.0f;

    /** Sets the framework colour ids from the nine framework roles of
        colourScheme, with the shades and fixed values of the V4 look. Call
        after replacing colourScheme. */
    void initialiseColours();

    /** Copies the scheme into colourScheme, then initialiseColours. */
    void setColourScheme (ExtendedColourScheme newScheme);

    /** Sets the eight factors from the interface and lyric scales (each
        already the product of its base and its global setting): the lyric
        font takes the lyric scale, hints 0.9 times the interface scale, and
        every other family the interface scale. */
    void setFontScales (double interfaceScale, double lyricScale);

    /** Plain fonts of height 14 times their factor, for the editor's own
        painters. */
    Font getInterfaceFont() const;
    Font getLyricFont() const;
    Font getHintFont() const;

    //==============================================================================
    Font getTextButtonFont (TextButton&, int buttonHeight) override;
    void drawToggleButton (Graphics&, ToggleButton&,
                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void changeToggleButtonWidthToFitText (ToggleButton&) override;

    Font getAlertWindowTitleFont() override;
    Font getAlertWindowMessageFont() override;
    Font getAlertWindowFont() override;
    // As the V4 alert, with the icon in the column left of the text instead
    // of a large faded shape under the title.
    void drawAlertBox (Graphics&, AlertWindow&, const Rectangle<int>& textArea, TextLayout&) override;

    void drawPopupMenuItem (Graphics&, const Rectangle<int>& area,
                            bool isSeparator, bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                            const String& text, const String& shortcutKeyText,
                            const Drawable* icon, const Colour* textColour) override;
    Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSize (const String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;
    /** A menu or list of a window with a title bar of the window manager
        (the main window, tool windows, dialogs: the window of its target
        component, or the one at its target place) shows inside that window,
        not in a window of its own. The framework asks the window manager to
        activate the window on every mouse press, and the window manager may
        answer with a notice that the window was configured although it did
        not move; the framework takes any such notice for a drag of the
        title bar and closes every menu shown in a window of its own, the
        one that press had just opened included. A menu inside its window
        is closed by clicks, keys and the loss of the focus only. Other
        menus keep a window of their own. */
    Component* getParentComponentForMenuOptions (const PopupMenu::Options&) override;
    Font getMenuBarFont (MenuBarComponent&, int itemIndex, const String& itemText) override;
    void drawMenuBarBackground (Graphics&, int width, int height, bool isMouseOverBar,
                                MenuBarComponent&) override;
    void drawMenuBarItem (Graphics&, int width, int height,
                          int itemIndex, const String& itemText,
                          bool isMouseOverItem, bool isMenuOpen, bool isMouseOverBar,
                          MenuBarComponent&) override;

    Font getComboBoxFont (ComboBox&) override;

    Font getLabelFont (Label&) override;

    Label* createSliderTextBox (Slider&) override;

    void drawResizableFrame (Graphics&, int w, int h, const BorderSize<int>&) override;

    void drawDocumentWindowTitleBar (DocumentWindow&, Graphics&, int w, int h,
                                     int titleSpaceX, int titleSpaceW,
                                     const Image* icon, bool drawTitleTextOnLeft) override;
    Button* createDocumentWindowButton (int buttonType) override;

    int getTabButtonBestWidth (TabBarButton&, int tabDepth) override;
    void drawTabButton (TabBarButton&, Graphics&, bool isMouseOver, bool isMouseDown) override;
    Font getTabButtonFont (TabBarButton&, float height) override;

    void drawPropertyPanelSectionHeader (Graphics&, const String& name, bool isOpen, int width, int height) override;
    void drawPropertyComponentLabel (Graphics&, int width, int height, PropertyComponent&) override;

    void drawGroupComponentOutline (Graphics&, int w, int h, const String& text,
                                    const Justification&, GroupComponent&) override;

    void drawCallOutBoxBackground (CallOutBox&, Graphics&, const Path&, Image&) override;

    void drawStretchableLayoutResizerBar (Graphics&, int w, int h, bool isVerticalBar,
                                          bool isMouseOver, bool isMouseDragging) override;

    void drawKeymapChangeButton (Graphics&, int width, int height, Button&, const String& keyDescription) override;

private:
    float toggleButtonFontSize (const ToggleButton&) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExtendedLookAndFeel)
};
}
