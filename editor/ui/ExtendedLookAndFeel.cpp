/*
 * Extends the framework's V4 look with an ExtendedColourScheme. initialiseColours spreads the
 * scheme's nine framework roles over the framework colour ids through roleColours, each with a
 * Shade rule, then sets fixedColours to values that ignore the scheme; setColourScheme swaps the
 * scheme and reruns it. Several painters here also read colourScheme directly, such as the title
 * bar, window buttons, call-out boxes and resizer bars. Font sizes in the overrides are base
 * heights multiplied by the scales that setFontScales stores, so that call changes text size
 * throughout.
 */
#include "ui/ExtendedLookAndFeel.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <cmath>

namespace juce
{
namespace
{
using Role = ExtendedColourScheme::UIColour;

// How a colour id derives from its role's colour.
enum class Shade
{
    // The role's colour unchanged.
    plain,
    transparent,    // the role's colour with alpha 0
    alpha40,        // alpha 0.4
    alpha50,        // alpha 0.5
    contrasting20,  // contrasting (0.2)
    contrasting50,  // contrasting (0.5)
    darker,         // darker (0.4), the framework's default amount
    brighter,       // brighter (0.4)
    // Colour::interpolatedWith at 0.4, so the result keeps 60 % of the role's colour.
    towardsBlue40   // 40 % of the way to opaque blue
};

// One mapping row: a framework colour id, the scheme role that feeds it, and the rule that turns
// the role's colour into the id's colour.
struct RoleColour
{
    int id;
    Role role;
    Shade shade;
};

using Lasso = LassoComponent<Component*>;

// Every framework colour id fed by one of the nine framework roles.
const RoleColour roleColours[] = {
    { ResizableWindow::backgroundColourId,                       Role::windowBackground, Shade::plain },

    { TextButton::buttonColourId,                                Role::widgetBackground, Shade::plain },
    { TextEditor::backgroundColourId,                            Role::widgetBackground, Shade::plain },
    { ComboBox::backgroundColourId,                              Role::widgetBackground, Shade::plain },
    { PropertyComponent::backgroundColourId,                     Role::widgetBackground, Shade::plain },
    { TextPropertyComponent::backgroundColourId,                 Role::widgetBackground, Shade::plain },
    { BooleanPropertyComponent::backgroundColourId,              Role::widgetBackground, Shade::plain },
    { ListBox::backgroundColourId,                               Role::widgetBackground, Shade::plain },
    { Slider::backgroundColourId,                                Role::widgetBackground, Shade::plain },
    { Slider::rotarySliderOutlineColourId,                       Role::widgetBackground, Shade::plain },
    { Slider::textBoxBackgroundColourId,                         Role::widgetBackground, Shade::transparent },
    { AlertWindow::backgroundColourId,                           Role::widgetBackground, Shade::plain },
    { ProgressBar::backgroundColourId,                           Role::widgetBackground, Shade::plain },
    { Toolbar::backgroundColourId,                               Role::widgetBackground, Shade::alpha40 },
    { Toolbar::buttonMouseOverBackgroundColourId,                Role::widgetBackground, Shade::contrasting20 },
    { Toolbar::buttonMouseDownBackgroundColourId,                Role::widgetBackground, Shade::contrasting50 },
    { BubbleComponent::backgroundColourId,                       Role::widgetBackground, Shade::plain },
    { CodeEditorComponent::backgroundColourId,                   Role::widgetBackground, Shade::plain },
    { ColourSelector::backgroundColourId,                        Role::widgetBackground, Shade::plain },
    { KeyMappingEditorComponent::backgroundColourId,             Role::widgetBackground, Shade::plain },
    { SidePanel::backgroundColour,                               Role::widgetBackground, Shade::plain },
    { SidePanel::shadowBaseColour,                               Role::widgetBackground, Shade::darker },

    { PopupMenu::backgroundColourId,                             Role::menuBackground, Shade::plain },
    { FileSearchPathListComponent::backgroundColourId,           Role::menuBackground, Shade::plain },
    { FileBrowserComponent::currentPathBoxBackgroundColourId,    Role::menuBackground, Shade::plain },
    { FileBrowserComponent::filenameBoxBackgroundColourId,       Role::menuBackground, Shade::plain },

    { TextEditor::outlineColourId,                               Role::outline, Shade::plain },
    { TextEditor::focusedOutlineColourId,                        Role::outline, Shade::plain },
    { TreeView::dragAndDropIndicatorColourId,                    Role::outline, Shade::plain },
    { ComboBox::buttonColourId,                                  Role::outline, Shade::plain },
    { ComboBox::outlineColourId,                                 Role::outline, Shade::plain },
    { ComboBox::focusedOutlineColourId,                          Role::outline, Shade::plain },
    { TextPropertyComponent::outlineColourId,                    Role::outline, Shade::plain },
    { BooleanPropertyComponent::outlineColourId,                 Role::outline, Shade::plain },
    { ListBox::outlineColourId,                                  Role::outline, Shade::plain },
    { Slider::textBoxOutlineColourId,                            Role::outline, Shade::plain },
    { AlertWindow::outlineColourId,                              Role::outline, Shade::plain },
    { TabbedComponent::outlineColourId,                          Role::outline, Shade::plain },
    { TabbedButtonBar::tabOutlineColourId,                       Role::outline, Shade::alpha50 },
    { TabbedButtonBar::frontOutlineColourId,                     Role::outline, Shade::plain },
    { Toolbar::separatorColourId,                                Role::outline, Shade::plain },
    { Toolbar::editingModeOutlineColourId,                       Role::outline, Shade::plain },
    { GroupComponent::outlineColourId,                           Role::outline, Shade::plain },
    { BubbleComponent::outlineColourId,                          Role::outline, Shade::plain },
    { Lasso::lassoOutlineColourId,                               Role::outline, Shade::plain },

    { TextButton::textColourOffId,                               Role::defaultText, Shade::plain },
    { ToggleButton::textColourId,                                Role::defaultText, Shade::plain },
    { ToggleButton::tickColourId,                                Role::defaultText, Shade::plain },
    { ToggleButton::tickDisabledColourId,                        Role::defaultText, Shade::alpha50 },
    { TextEditor::textColourId,                                  Role::defaultText, Shade::plain },
    { Label::textColourId,                                       Role::defaultText, Shade::plain },
    { Label::textWhenEditingColourId,                            Role::defaultText, Shade::plain },
    { ComboBox::textColourId,                                    Role::defaultText, Shade::plain },
    { ComboBox::arrowColourId,                                   Role::defaultText, Shade::plain },
    { PropertyComponent::labelTextColourId,                      Role::defaultText, Shade::plain },
    { TextPropertyComponent::textColourId,                       Role::defaultText, Shade::plain },
    { ListBox::textColourId,                                     Role::defaultText, Shade::plain },
    { Slider::textBoxTextColourId,                               Role::defaultText, Shade::plain },
    { DocumentWindow::textColourId,                              Role::defaultText, Shade::plain },
    { AlertWindow::textColourId,                                 Role::defaultText, Shade::plain },
    { Toolbar::labelTextColourId,                                Role::defaultText, Shade::plain },
    { DrawableButton::textColourId,                              Role::defaultText, Shade::plain },
    { HyperlinkButton::textColourId,                             Role::defaultText, Shade::towardsBlue40 },
    { GroupComponent::textColourId,                              Role::defaultText, Shade::plain },
    { CodeEditorComponent::defaultTextColourId,                  Role::defaultText, Shade::plain },
    { ColourSelector::labelTextColourId,                         Role::defaultText, Shade::plain },
    { KeyMappingEditorComponent::textColourId,                   Role::defaultText, Shade::plain },
    { FileChooserDialogBox::titleTextColourId,                   Role::defaultText, Shade::plain },
    { SidePanel::titleTextColour,                                Role::defaultText, Shade::plain },

    { TextEditor::highlightColourId,                             Role::defaultFill, Shade::alpha40 },
    { CaretComponent::caretColourId,                             Role::defaultFill, Shade::plain },
    { ScrollBar::thumbColourId,                                  Role::defaultFill, Shade::plain },
    { Slider::thumbColourId,                                     Role::defaultFill, Shade::plain },
    { Slider::textBoxHighlightColourId,                          Role::defaultFill, Shade::alpha40 },
    { Lasso::lassoFillColourId,                                  Role::defaultFill, Shade::plain },
    { CodeEditorComponent::highlightColourId,                    Role::defaultFill, Shade::alpha40 },
    { CodeEditorComponent::lineNumberTextId,                     Role::defaultFill, Shade::plain },
    { SidePanel::dismissButtonNormalColour,                      Role::defaultFill, Shade::plain },
    { SidePanel::dismissButtonOverColour,                        Role::defaultFill, Shade::darker },
    { SidePanel::dismissButtonDownColour,                        Role::defaultFill, Shade::brighter },

    { TextButton::textColourOnId,                                Role::highlightedText, Shade::plain },
    { TextEditor::highlightedTextColourId,                       Role::highlightedText, Shade::plain },
    { PopupMenu::highlightedTextColourId,                        Role::highlightedText, Shade::plain },
    { TooltipWindow::textColourId,                               Role::highlightedText, Shade::plain },
    { DrawableButton::textColourOnId,                            Role::highlightedText, Shade::plain },
    { DirectoryContentsDisplayComponent::highlightedTextColourId, Role::highlightedText, Shade::plain },

    { TextButton::buttonOnColourId,                              Role::highlightedFill, Shade::plain },
    { PopupMenu::highlightedBackgroundColourId,                  Role::highlightedFill, Shade::plain },
    { Slider::trackColourId,                                     Role::highlightedFill, Shade::plain },
    { Slider::rotarySliderFillColourId,                          Role::highlightedFill, Shade::plain },
    { ProgressBar::foregroundColourId,                           Role::highlightedFill, Shade::plain },
    { TooltipWindow::backgroundColourId,                         Role::highlightedFill, Shade::plain },
    { DrawableButton::backgroundOnColourId,                      Role::highlightedFill, Shade::plain },
    { DirectoryContentsDisplayComponent::highlightColourId,      Role::highlightedFill, Shade::plain },
    { CodeEditorComponent::lineNumberBackgroundId,               Role::highlightedFill, Shade::alpha50 },

    { PopupMenu::textColourId,                                   Role::menuText, Shade::plain },
    { PopupMenu::headerTextColourId,                             Role::menuText, Shade::plain },
    { DirectoryContentsDisplayComponent::textColourId,           Role::menuText, Shade::plain },
    { FileBrowserComponent::currentPathBoxTextColourId,          Role::menuText, Shade::plain },
    { FileBrowserComponent::currentPathBoxArrowColourId,         Role::menuText, Shade::plain },
    { FileBrowserComponent::filenameBoxTextColourId,             Role::menuText, Shade::plain },
};

// A colour id with a constant ARGB value, set after the role mappings.
struct FixedColour
{
    int id;
    uint32 argb;
};

// Colour ids that keep one value whatever the scheme.
const FixedColour fixedColours[] = {
    { TextEditor::shadowColourId,                        0x00000000 },
    { Label::backgroundColourId,                         0x00000000 },
    { Label::outlineColourId,                            0x00000000 },
    { ScrollBar::backgroundColourId,                     0x00000000 },
    { ScrollBar::trackColourId,                          0x00000000 },
    { TreeView::linesColourId,                           0x00000000 },
    { TreeView::backgroundColourId,                      0x00000000 },
    { TreeView::selectedItemBackgroundColourId,          0x00000000 },
    { TreeView::oddItemsColourId,                        0x00000000 },
    { TreeView::evenItemsColourId,                       0x00000000 },
    { TooltipWindow::outlineColourId,                    0x00000000 },
    { TabbedComponent::backgroundColourId,               0x00000000 },
    { DrawableButton::backgroundColourId,                0x00000000 },

    { KeyboardComponentBase::upDownButtonBackgroundColourId, 0xffd3d3d3 },
    { KeyboardComponentBase::upDownButtonArrowColourId,      0xff000000 },
    { MidiKeyboardComponent::whiteNoteColourId,              0xffffffff },
    { MidiKeyboardComponent::blackNoteColourId,              0xff000000 },
    { MidiKeyboardComponent::keySeparatorLineColourId,       0x66000000 },
    { MidiKeyboardComponent::mouseOverKeyOverlayColourId,    0x80ffff00 },
    { MidiKeyboardComponent::keyDownOverlayColourId,         0xffb6b600 },
    { MidiKeyboardComponent::textLabelColourId,              0xff000000 },
    { MidiKeyboardComponent::shadowColourId,                 0x4c000000 },
    { MPEKeyboardComponent::whiteNoteColourId,               0xff1a1c27 },
    { MPEKeyboardComponent::blackNoteColourId,               0x99f1f1f1 },
    { MPEKeyboardComponent::textLabelColourId,               0xfff1f1f1 },
    { MPEKeyboardComponent::noteCircleFillColourId,          0x99ba00ff },
    { MPEKeyboardComponent::noteCircleOutlineColourId,       0xfff1f1f1 },
};

// Example: alpha40 on the built-in default fill 0xffa0a0a0 gives 0x66a0a0a0, since 0.4 × 255 is
// 102.
Colour shaded (Colour c, Shade shade)
{
    switch (shade)
    {
        case Shade::plain:         return c;
        case Shade::transparent:   return c.withAlpha (0.0f);
        case Shade::alpha40:       return c.withAlpha (0.4f);
        case Shade::alpha50:       return c.withAlpha (0.5f);
        case Shade::contrasting20: return c.contrasting (0.2f);
        case Shade::contrasting50: return c.contrasting (0.5f);
        case Shade::darker:        return c.darker();
        case Shade::brighter:      return c.brighter();
        case Shade::towardsBlue40: return c.interpolatedWith (Colours::blue, 0.4f);
    }
    // Reached only for a value outside Shade's named cases.
    return c;
}

// Plain-style font of the given height, used by the painters and font overrides below.
Font plainFont (float height)
{
    return Font (height, Font::plain);
}

// A title-bar button (close, minimise, maximise) as the framework's V4 draws
// it, on the window's scheme background rather than the V4 look's own.
class WindowButton : public Button
{
public:
    // Only the maximise button passes a toggled shape that differs from its normal one.
    WindowButton (const String& name, Colour c, const Path& normal, const Path& toggled)
        : Button (name), colour (c), normalShape (normal), toggledShape (toggled)
    {
    }

    void paintButton (Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override
    {
        // Grey is used when the button is not inside a ResizableWindow whose look-and-feel is an
        // ExtendedLookAndFeel.
        auto background = Colours::grey;
        if (auto* window = findParentComponentOfClass<ResizableWindow>())
            if (auto* lf = dynamic_cast<ExtendedLookAndFeel*> (&window->getLookAndFeel()))
                background = lf->colourScheme.getUIColour (ExtendedColourScheme::widgetBackground);

        g.fillAll (background);
        // A disabled or pressed button draws its shape at 60 % alpha.
        g.setColour ((! isEnabled() || shouldDrawButtonAsDown) ? colour.withAlpha (0.6f) : colour);

        // On hover the colours swap: the whole button is filled with the button colour and the
        // shape is drawn in the background colour.
        if (shouldDrawButtonAsHighlighted)
        {
            g.fillAll();
            g.setColour (background);
        }

        const auto& shape = getToggleState() ? toggledShape : normalShape;
        // The shape sits in a square as wide as the button is tall, centred, and shrunk by 30 % of
        // the height on each side. For a 20-pixel button that is an 8 by 8 area.
        const auto area = Justification (Justification::centred)
                              .appliedToRectangle (Rectangle<int> (getHeight(), getHeight()), getLocalBounds())
                              .toFloat()
                              .reduced ((float) getHeight() * 0.3f);
        g.fillPath (shape, shape.getTransformToScaleToFit (area, true));
    }

private:
    Colour colour;
    Path normalShape, toggledShape;
};
}

ExtendedLookAndFeel::ExtendedLookAndFeel()
{
    // Applies the current colourScheme to every mapped and fixed colour id.
    initialiseColours();
}

ExtendedLookAndFeel::~ExtendedLookAndFeel() = default;

void ExtendedLookAndFeel::initialiseColours()
{
    // Role colours go first and fixed colours after, so an id in both lists would end with its
    // fixed value. Ids in neither list keep LookAndFeel_V4's values.
    for (const auto& entry : roleColours)
        setColour (entry.id, shaded (colourScheme.getUIColour (entry.role), entry.shade));

    for (const auto& entry : fixedColours)
        setColour (entry.id, Colour (entry.argb));
}

void ExtendedLookAndFeel::setColourScheme (ExtendedColourScheme newScheme)
{
    // Assigning the scheme alone would update only the painters that read colourScheme directly;
    // initialiseColours is needed to update the colour ids.
    colourScheme = newScheme;
    initialiseColours();
}

void ExtendedLookAndFeel::setFontScales (double interfaceScale, double lyricScale)
{
    // Example: setFontScales (1.5, 1.0) makes the interface, menu, button, property and alert
    // scales 1.5, the hint scale 1.35 and the lyric scale 1.0.
    const auto interface = (float) interfaceScale;
    lyricFontScale = (float) lyricScale;
    hintFontScale = (float) (0.9 * interfaceScale);
    menuBarFontScale = popupMenuFontScale = interfaceFontScale = interface;
    buttonFontScale = propertyFontScale = alertFontScale = interface;
}

// Each of these is 14 pixels times its own scale; for example, an interface scale of 1.5 gives 21.
Font ExtendedLookAndFeel::getInterfaceFont() const { return plainFont (14.0f * interfaceFontScale); }
Font ExtendedLookAndFeel::getLyricFont() const     { return plainFont (14.0f * lyricFontScale); }
Font ExtendedLookAndFeel::getHintFont() const      { return plainFont (14.0f * hintFontScale); }

//==============================================================================
Font ExtendedLookAndFeel::getTextButtonFont (TextButton&, int buttonHeight)
{
    // 60 % of the button height, capped at 15 before scaling. For example, a 30-pixel button with
    // scale 1.2 gets a 15 × 1.2 = 18-pixel font.
    return plainFont (jmin (0.6f * (float) buttonHeight, 15.0f) * buttonFontScale);
}

float ExtendedLookAndFeel::toggleButtonFontSize (const ToggleButton& button) const
{
    // drawToggleButton and changeToggleButtonWidthToFitText both size from this, so the drawn text
    // and the fitted width use the same font.
    return jmin (15.0f, (float) button.getHeight() * 0.75f) * buttonFontScale;
}

void ExtendedLookAndFeel::drawToggleButton (Graphics& g, ToggleButton& button,
                                            bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto fontSize = toggleButtonFontSize (button);
    // The tick box is a square 1.1 times the font size, placed 4 pixels from the left and centred
    // vertically.
    const auto tickWidth = fontSize * 1.1f;

    drawTickBox (g, button, 4.0f, ((float) button.getHeight() - tickWidth) * 0.5f,
                 tickWidth, tickWidth,
                 button.getToggleState(), button.isEnabled(),
                 shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);

    g.setColour (button.findColour (ToggleButton::textColourId));
    g.setFont (plainFont (fontSize));

    // Disabled text is drawn at half opacity.
    if (! button.isEnabled())
        g.setOpacity (0.5f);

    // The text starts 10 pixels past the tick box, keeps a 2-pixel right margin, and may wrap to
    // up to 10 lines.
    g.drawFittedText (button.getButtonText(),
                      button.getLocalBounds().withTrimmedLeft (roundToInt (tickWidth) + 10)
                                             .withTrimmedRight (2),
                      Justification::centredLeft, 10);
}

void ExtendedLookAndFeel::changeToggleButtonWidthToFitText (ToggleButton& button)
{
    const auto fontSize = toggleButtonFontSize (button);
    const auto textWidth = plainFont (fontSize).getStringWidthFloat (button.getButtonText());

    // Example: with a font size of 10 and text 60.3 pixels wide, the width is 61 + 11 + 14 = 86.
    button.setSize ((int) std::ceil (textWidth) + roundToInt (fontSize * 1.1f) + 14, button.getHeight());
}

//==============================================================================
Font ExtendedLookAndFeel::getAlertWindowTitleFont()   { return Font (18.0f * alertFontScale, Font::bold); }
// The alert title is 18 bold, the message 16 and the other alert text 14, each times
// alertFontScale.
Font ExtendedLookAndFeel::getAlertWindowMessageFont() { return plainFont (16.0f * alertFontScale); }
Font ExtendedLookAndFeel::getAlertWindowFont()        { return plainFont (14.0f * alertFontScale); }

void ExtendedLookAndFeel::drawAlertBox (Graphics& g, AlertWindow& alert, const Rectangle<int>&, TextLayout& textLayout)
{
    // The alert's layout starts its text this far right of the edge when it
    // has an icon; the icon keeps to that column, level with the title.
    constexpr int iconColumn = 80;
    constexpr float cornerSize = 4.0f;

    g.setColour (alert.findColour (AlertWindow::outlineColourId));
    // The 2-pixel stroke is centred on the edge, so only its inner pixel shows. The fill below
    // stays one pixel inside and leaves that pixel visible.
    g.drawRoundedRectangle (alert.getLocalBounds().toFloat(), cornerSize, 2.0f);

    const auto bounds = alert.getLocalBounds().reduced (1);
    // The reduced clip also holds the icon and the text drawn later.
    g.reduceClipRegion (bounds);
    g.setColour (alert.findColour (AlertWindow::backgroundColourId));
    g.fillRoundedRectangle (bounds.toFloat(), cornerSize);

    int iconSpaceUsed = 0;

    if (alert.getAlertType() != MessageBoxIconType::NoIcon)
    {
        // The icon is a 52-pixel square, 14 pixels in from the left edge and 24 pixels down.
        const Rectangle<float> iconArea ((float) bounds.getX() + 14.0f, 24.0f, 52.0f, 52.0f);
        Path icon;
        Rectangle<float> markArea = iconArea;
        // These defaults serve the warning sign; the other icon types replace them in the else
        // branch.
        char mark = '!';
        Colour colour (0xffe05a1e);

        if (alert.getAlertType() == MessageBoxIconType::WarningIcon)
        {
            icon.addTriangle (iconArea.getCentreX(), iconArea.getY(), iconArea.getRight(), iconArea.getBottom(),
                              iconArea.getX(), iconArea.getBottom());
            icon = icon.createPathWithRoundedCorners (4.0f);
            // The mark uses the lower 70 % of the triangle, where the shape is wide enough for it.
            markArea = iconArea.withTrimmedTop (iconArea.getHeight() * 0.3f);
        }
        else
        {
            icon.addEllipse (iconArea);
            colour = Colour (0xff00a0a8);
            // Every icon type other than warning and info gets a question mark.
            mark = alert.getAlertType() == MessageBoxIconType::InfoIcon ? 'i' : '?';
        }

        // The mark is cut out of the sign.
        GlyphArrangement glyphs;
        // The glyph is 80 % as tall as its area.
        glyphs.addFittedText (Font (markArea.getHeight() * 0.8f, Font::bold), String::charToString ((juce_wchar) mark),
                              markArea.getX(), markArea.getY(), markArea.getWidth(), markArea.getHeight(),
                              Justification::centred, 1);
        glyphs.createPath (icon);
        // With even-odd winding, the parts where the glyph overlaps the sign count twice and are
        // left unfilled.
        icon.setUsingNonZeroWinding (false);

        g.setColour (colour);
        g.fillPath (icon);
        // The text is shifted right by the 80-pixel icon column only when an icon was drawn.
        iconSpaceUsed = iconColumn;
    }

    g.setColour (alert.findColour (AlertWindow::textColourId));
    // The text starts 30 pixels down and stops 20 pixels above the button row.
    const Rectangle<int> textBounds (bounds.getX() + iconSpaceUsed, 30, bounds.getWidth(),
                                     bounds.getHeight() - getAlertWindowButtonHeight() - 20);
    textLayout.draw (g, textBounds.toFloat());
}

//==============================================================================
void ExtendedLookAndFeel::drawPopupMenuItem (Graphics& g, const Rectangle<int>& area,
                                             bool isSeparator, bool isActive,
                                             bool isHighlighted, bool isTicked,
                                             bool hasSubMenu, const String& text,
                                             const String& shortcutKeyText,
                                             const Drawable* icon, const Colour* textColourToUse)
{
    if (isSeparator)
    {
        auto r = area.reduced (5, 0);
        // A separator is a one-pixel line across the middle of the item, inset 5 pixels, in the
        // text colour at 30 % alpha.
        r.removeFromTop (roundToInt (((float) r.getHeight() * 0.5f) - 0.5f));

        g.setColour (findColour (PopupMenu::textColourId).withAlpha (0.3f));
        g.fillRect (r.removeFromTop (1));
        return;
    }

    const auto textColour = textColourToUse == nullptr ? findColour (PopupMenu::textColourId)
                                                       : *textColourToUse;
    auto r = area.reduced (1);

    // Only active items show the highlight; inactive items are drawn at half alpha.
    if (isHighlighted && isActive)
    {
        g.setColour (findColour (PopupMenu::highlightedBackgroundColourId));
        g.fillRect (r);
        g.setColour (findColour (PopupMenu::highlightedTextColourId));
    }
    else
    {
        g.setColour (textColour.withMultipliedAlpha (isActive ? 1.0f : 0.5f));
    }

    // The item area less one pixel each side sets the largest font; the scale
    // lets a larger interface font fill the taller items it asked for.
    const auto maxFontHeight = (float) r.getHeight() / 1.3f * popupMenuFontScale;

    // The horizontal inset is at most 5 pixels, or a twentieth of the width for narrow menus: 60
    // pixels gives 3.
    r.reduce (jmin (5, area.getWidth() / 20), 0);

    auto font = getPopupMenuFont();
    // Example: a 30-pixel item leaves r 28 high, so at scale 1 the largest font is about 21.5 and
    // the 17-pixel menu font fits unchanged.
    if (font.getHeight() > maxFontHeight)
        font.setHeight (maxFontHeight);

    g.setFont (font);

    // A square column as wide as the largest font is always reserved on the left, so item text
    // lines up whether or not an item has an icon or tick.
    const auto iconArea = r.removeFromLeft (roundToInt (maxFontHeight)).toFloat();

    if (icon != nullptr)
    {
        icon->drawWithin (g, iconArea, RectanglePlacement::centred | RectanglePlacement::onlyReduceInSize, 1.0f);
        // Items with an icon get an extra half-column gap before the text.
        r.removeFromLeft (roundToInt (maxFontHeight * 0.5f));
    }
    else if (isTicked)
    {
        const auto tick = getTickShape (1.0f);
        // The tick fills the column less a fifth of its width on each side, keeping its
        // proportions.
        g.fillPath (tick, tick.getTransformToScaleToFit (iconArea.reduced (iconArea.getWidth() / 5, 0), true));
    }

    if (hasSubMenu)
    {
        // The arrow is sized from the unclamped menu font, not from the font clamped to the item.
        const auto arrowH = 0.6f * getPopupMenuFont().getAscent();
        // The arrow takes the rightmost arrowH pixels of the row; the chevron is 0.6 times arrowH
        // wide.
        const auto x = (float) r.removeFromRight ((int) arrowH).getX();
        const auto halfH = (float) r.getCentreY();

        Path path;
        path.startNewSubPath (x, halfH - arrowH * 0.5f);
        path.lineTo (x + arrowH * 0.6f, halfH);
        path.lineTo (x, halfH + arrowH * 0.5f);

        g.strokePath (path, PathStrokeType (2.0f));
    }

    // A 3-pixel right margin is kept for both the item text and the shortcut.
    r.removeFromRight (3);
    g.drawFittedText (text, r, Justification::centredLeft, 1);

    if (shortcutKeyText.isNotEmpty())
    {
        auto f2 = font;
        // The shortcut text is 75 % of the item font's height and 95 % of its width, aligned to
        // the right of the same area.
        f2.setHeight (f2.getHeight() * 0.75f);
        f2.setHorizontalScale (0.95f);
        g.setFont (f2);

        g.drawText (shortcutKeyText, r, Justification::centredRight, true);
    }
}

Component* ExtendedLookAndFeel::getParentComponentForMenuOptions (const PopupMenu::Options& options)
{
    // A parent chosen by the base class is kept; the search below runs only when it finds none.
    if (auto* parent = LookAndFeel_V4::getParentComponentForMenuOptions (options))
        return parent;

    // The window of the target component, or the one at the target place.
    auto* target = options.getTargetComponent();

    if (target == nullptr)
        target = Desktop::getInstance().findComponentAt (options.getTargetScreenArea().getCentre());

    if (target != nullptr)
        if (auto* peer = target->getTopLevelComponent()->getPeer())
            if ((peer->getStyleFlags() & ComponentPeer::windowHasTitleBar) != 0)
                return &peer->getComponent();

    return nullptr;
}

Font ExtendedLookAndFeel::getPopupMenuFont()
{
    // 17 pixels times popupMenuFontScale.
    return plainFont (17.0f * popupMenuFontScale);
}

void ExtendedLookAndFeel::getIdealPopupMenuItemSize (const String& text, bool isSeparator,
                                                     int standardMenuItemHeight,
                                                     int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = 50;
        // A separator asks for 50 pixels of width and a tenth of the standard item height, or 10
        // pixels when no standard height is given.
        idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight / 10 : 10;
        return;
    }

    const auto scale = popupMenuFontScale;
    auto font = getPopupMenuFont();
    int height = 0;

    if (standardMenuItemHeight > 0)
    {
        // This matches the largest font that drawPopupMenuItem allows for an item of the scaled
        // height.
        const auto largest = (float) standardMenuItemHeight * scale / 1.3f;
        if (font.getHeight() > largest)
            font.setHeight (largest);

        height = (int) ((float) standardMenuItemHeight * scale);
    }
    else
    {
        height = roundToInt (font.getHeight() * 1.3f);
    }

    // The width is the text width plus two item heights, which leaves room for the icon column and
    // the sub-menu arrow.
    idealWidth = (int) std::ceil (font.getStringWidthFloat (text)) + 2 * height;
    // The height is returned divided by the scale. Example: with no standard height and scale 1.5,
    // the font is 25.5, the height rounds to 33, and idealHeight is 22.
    idealHeight = (int) ((float) height / scale);
}

Font ExtendedLookAndFeel::getMenuBarFont (MenuBarComponent& menuBar, int, const String&)
{
    // 70 % of the bar's height times menuBarFontScale.
    return plainFont (0.7f * (float) menuBar.getHeight() * menuBarFontScale);
}

// Closed menu-bar items draw black text, so the bar is light, as a desktop's
// own menu bar is, whatever the scheme's window colours are.
void ExtendedLookAndFeel::drawMenuBarBackground (Graphics& g, int width, int height, bool, MenuBarComponent&)
{
    g.fillAll (Colour (menuBarBackground));
    // A one-pixel light grey line along the bottom edge divides the bar from the window below it.
    g.setColour (Colour (0xffd0d0d0));
    g.fillRect (0, height - 1, width, 1);
}

void ExtendedLookAndFeel::drawMenuBarItem (Graphics& g, int width, int height,
                                           int itemIndex, const String& itemText,
                                           bool isMouseOverItem, bool isMenuOpen, bool,
                                           MenuBarComponent& menuBar)
{
    // An open or hovered item is inverted: dark grey fill with white text.
    if (isMenuOpen || isMouseOverItem)
    {
        g.fillAll (Colour (0xff555555));
        g.setColour (Colour (0xffffffff));
    }
    else
    {
        g.setColour (Colour (0xff000000));
    }

    g.setFont (getMenuBarFont (menuBar, itemIndex, itemText));
    g.drawFittedText (itemText, 0, 0, width, height, Justification::centred, 1);
}

//==============================================================================
Font ExtendedLookAndFeel::getComboBoxFont (ComboBox& box)
{
    // 85 % of the box height, capped at 16; this font does not follow the interface scale.
    return plainFont (jmin (16.0f, (float) box.getHeight() * 0.85f));
}

Font ExtendedLookAndFeel::getLabelFont (Label& label)
{
    auto font = label.getFont();
    // The scale is applied to a copy each time, so the label's stored font never changes and
    // repeated calls do not multiply the size.
    font.setHeight (font.getHeight() * interfaceFontScale);
    return font;
}

Label* ExtendedLookAndFeel::createSliderTextBox (Slider& slider)
{
    auto* box = LookAndFeel_V4::createSliderTextBox (slider);

    // The box owns this callback, so the captured pointer is valid whenever it runs; it centres
    // the editor's text each time the editor opens.
    box->onEditorShow = [box]
    {
        if (auto* editor = box->getCurrentTextEditor())
            editor->setJustification (Justification::centred);
    };

    return box;
}

// Empty on purpose: resizable windows get no drawn frame.
void ExtendedLookAndFeel::drawResizableFrame (Graphics&, int, int, const BorderSize<int>&)
{
}

void ExtendedLookAndFeel::drawDocumentWindowTitleBar (DocumentWindow& window, Graphics& g,
                                                      int w, int h, int titleSpaceX, int titleSpaceW,
                                                      const Image* icon, bool drawTitleTextOnLeft)
{
    // A title bar with no area is skipped.
    if (w * h == 0)
        return;

    g.setColour (colourScheme.getUIColour (ExtendedColourScheme::widgetBackground));
    g.fillAll();

    const Font font ((float) h * 0.65f, Font::plain);
    g.setFont (font);

    auto textW = font.getStringWidth (window.getName());
    auto iconW = 0;
    auto iconH = 0;

    if (icon != nullptr)
    {
        iconH = (int) font.getHeight();
        // The icon is scaled to the font height, keeping its aspect ratio, plus a 4-pixel gap.
        // Example: a 32 by 16 icon with a 15-pixel font takes 30 + 4 = 34 pixels.
        iconW = icon->getWidth() * iconH / icon->getHeight() + 4;
    }

    // The icon and name are centred in the bar unless drawn on the left, clamped to the title
    // space, and moved left if they would overrun its right end.
    textW = jmin (titleSpaceW, textW + iconW);
    auto textX = drawTitleTextOnLeft ? titleSpaceX
                                     : jmax (titleSpaceX, (w - textW) / 2);

    if (textX + textW > titleSpaceX + titleSpaceW)
        textX = titleSpaceX + titleSpaceW - textW;

    if (icon != nullptr)
    {
        // The icon is dimmed to 60 % while the window is inactive.
        g.setOpacity (window.isActiveWindow() ? 1.0f : 0.6f);
        g.drawImageWithin (*icon, textX, (h - iconH) / 2, iconW, iconH, RectanglePlacement::centred, false);
        textX += iconW;
        textW -= iconW;
    }

    // A text colour set on the window or on this look-and-feel comes first; otherwise the scheme's
    // default text colour is used.
    if (window.isColourSpecified (DocumentWindow::textColourId) || isColourSpecified (DocumentWindow::textColourId))
        g.setColour (window.findColour (DocumentWindow::textColourId));
    else
        g.setColour (colourScheme.getUIColour (ExtendedColourScheme::defaultText));

    g.drawText (window.getName(), textX, 0, textW, h, Justification::centredLeft, true);
}

Button* ExtendedLookAndFeel::createDocumentWindowButton (int buttonType)
{
    const auto thickness = 0.15f;
    Path shape;

    if (buttonType == DocumentWindow::closeButton)
    {
        shape.addLineSegment ({ 0.0f, 0.0f, 1.0f, 1.0f }, thickness);
        shape.addLineSegment ({ 1.0f, 0.0f, 0.0f, 1.0f }, thickness);
        // Two crossed diagonals, used for both toggle states.
        return new WindowButton ("close", Colour (0xff9a131d), shape, shape);
    }

    if (buttonType == DocumentWindow::minimiseButton)
    {
        shape.addLineSegment ({ 0.0f, 0.5f, 1.0f, 0.5f }, thickness);
        return new WindowButton ("minimise", Colour (0xffaa8811), shape, shape);
    }

    if (buttonType == DocumentWindow::maximiseButton)
    {
        shape.addLineSegment ({ 0.5f, 0.0f, 0.5f, 1.0f }, thickness);
        shape.addLineSegment ({ 0.0f, 0.5f, 1.0f, 0.5f }, thickness);

        // The shape for the toggled state is drawn on a 100-unit grid; scale-to-fit makes the grid
        // size irrelevant.
        Path fullscreen;
        fullscreen.startNewSubPath (45.0f, 100.0f);
        fullscreen.lineTo (0.0f, 100.0f);
        fullscreen.lineTo (0.0f, 0.0f);
        fullscreen.lineTo (100.0f, 0.0f);
        fullscreen.lineTo (100.0f, 45.0f);
        fullscreen.addRectangle (45.0f, 45.0f, 100.0f, 100.0f);
        // WindowButton fills its paths, so the outline is turned into a 30-unit-wide stroke
        // outline before it is used.
        PathStrokeType (30.0f).createStrokedPath (fullscreen, fullscreen);
        return new WindowButton ("maximise", Colour (0xff0a830a), shape, fullscreen);
    }

    // Any other button type asserts in debug builds and gets no button.
    jassertfalse;
    return nullptr;
}

//==============================================================================
int ExtendedLookAndFeel::getTabButtonBestWidth (TabBarButton& button, int tabDepth)
{
    // Trimmed text width, measured with the tab font, plus the tab overlap on both sides.
    const auto textWidth = getTabButtonFont (button, (float) tabDepth)
                               .getStringWidthFloat (button.getButtonText().trim());
    auto width = (int) std::ceil (textWidth) + getTabButtonOverlap (tabDepth) * 2;

    if (auto* extra = button.getExtraComponent())
        width += button.getTabbedButtonBar().isVertical() ? extra->getHeight() : extra->getWidth();

    // Example: with a tab depth of 30, every width is clamped between 60 and 240.
    return jlimit (tabDepth * 2, tabDepth * 8, width);
}

void ExtendedLookAndFeel::drawTabButton (TabBarButton& button, Graphics& g, bool isMouseOver, bool isMouseDown)
{
    const auto activeArea = button.getActiveArea();
    const auto orientation = button.getTabbedButtonBar().getOrientation();
    const auto background = button.getTabBackgroundColour();

    g.setColour (background);
    g.fillRect (activeArea);

    // One-pixel lines on every edge but the one that faces the content.
    g.setColour (button.findColour (TabbedButtonBar::tabOutlineColourId));
    auto r = activeArea;
    // Example: with tabs at the top, the top, left and right edges get lines and the bottom edge,
    // next to the content, stays open.
    if (orientation != TabbedButtonBar::TabsAtBottom) g.fillRect (r.removeFromTop (1));
    if (orientation != TabbedButtonBar::TabsAtTop)    g.fillRect (r.removeFromBottom (1));
    if (orientation != TabbedButtonBar::TabsAtRight)  g.fillRect (r.removeFromLeft (1));
    if (orientation != TabbedButtonBar::TabsAtLeft)   g.fillRect (r.removeFromRight (1));

    // Text alpha is 1 when hovered or pressed, 0.8 otherwise, and 0.3 when disabled.
    const auto alpha = button.isEnabled() ? ((isMouseOver || isMouseDown) ? 1.0f : 0.8f) : 0.3f;
    auto textColour = background.contrasting().withMultipliedAlpha (alpha);

    // A text colour set on the bar wins, then one set on this look-and-feel; if neither is set,
    // the colour contrasts with the tab background.
    if (auto* bar = button.findParentComponentOfClass<TabbedButtonBar>())
    {
        const auto id = button.isFrontTab() ? TabbedButtonBar::frontTextColourId
                                            : TabbedButtonBar::tabTextColourId;
        if (bar->isColourSpecified (id))
            textColour = bar->findColour (id);
        else if (isColourSpecified (id))
            textColour = findColour (id);
    }

    const auto textArea = button.getTextArea().toFloat();
    auto length = textArea.getWidth();
    auto depth = textArea.getHeight();
    // For vertical bars the text area's height is the run of the text.
    if (button.getTabbedButtonBar().isVertical())
        std::swap (length, depth);

    // Half the depth times buttonFontScale; the keyboard-focused tab is underlined.
    auto font = plainFont (0.5f * depth * buttonFontScale);
    font.setUnderline (button.hasKeyboardFocus (false));

    AttributedString text;
    text.setJustification (Justification::centred);
    text.append (button.getButtonText().trim(), font, textColour);

    TextLayout layout;
    // The text wraps within the tab's length and is drawn centred in a rectangle at the origin.
    layout.createLayout (text, length);
    layout.draw (g, Rectangle<float> (length, depth));
}

Font ExtendedLookAndFeel::getTabButtonFont (TabBarButton&, float height)
{
    return plainFont (0.6f * height * buttonFontScale);
}

//==============================================================================
void ExtendedLookAndFeel::drawPropertyPanelSectionHeader (Graphics& g, const String& name,
                                                          bool isOpen, int width, int height)
{
    // The plus/minus box is 75 % of the header height, with equal gaps around it.
    const auto buttonSize = (float) height * 0.75f;
    const auto buttonIndent = ((float) height - buttonSize) * 0.5f;

    drawTreeviewPlusMinusBox (g, { buttonIndent, buttonIndent, buttonSize, buttonSize },
                              findColour (ResizableWindow::backgroundColourId), isOpen, false);

    // The name starts 2 pixels after the box and its two indents.
    const auto textX = (int) (buttonIndent * 2.0f + buttonSize + 2.0f);

    g.setColour (findColour (PropertyComponent::labelTextColourId));
    // The name is bold, at 70 % of the header height times propertyFontScale.
    g.setFont (Font ((float) height * 0.7f * propertyFontScale, Font::bold));
    g.drawText (name, textX, 0, width - textX - 4, height, Justification::centredLeft, true);
}

void ExtendedLookAndFeel::drawPropertyComponentLabel (Graphics& g, int, int height, PropertyComponent& component)
{
    // Disabled rows draw their name at 60 % alpha.
    g.setColour (component.findColour (PropertyComponent::labelTextColourId)
                          .withMultipliedAlpha (component.isEnabled() ? 1.0f : 0.6f));
    // The height is capped at 24 before the 65 % factor, so tall rows top out at 15.6 pixels times
    // the scale.
    g.setFont (plainFont ((float) jmin (height, 24) * 0.65f * propertyFontScale));

    const auto content = getPropertyComponentContentPosition (component);
    // The name fills the space left of the content area, wrapping to at most two lines.
    g.drawFittedText (component.getName(), 3, content.getY(), content.getX() - 5, content.getHeight(),
                      Justification::centredLeft, 2);
}

//==============================================================================
void ExtendedLookAndFeel::drawGroupComponentOutline (Graphics& g, int width, int height,
                                                     const String& text, const Justification& position,
                                                     GroupComponent& group)
{
    // The title is 15 pixels times interfaceFontScale.
    const auto textH = 15.0f * interfaceFontScale;
    const auto indent = 3.0f;
    const auto textEdgeGap = 4.0f;
    auto cs = 5.0f;

    const auto font = plainFont (textH);

    const auto x = indent;
    // The top edge runs 3 pixels above the title font's ascent, so it crosses the title's text
    // row.
    const auto y = font.getAscent() - 3.0f;
    const auto w = jmax (0.0f, (float) width - x * 2.0f);
    const auto h = jmax (0.0f, (float) height - y - indent);
    // The corner radius is 5 but never more than half the width or height, so the arcs fit small
    // groups.
    cs = jmin (cs, w * 0.5f, h * 0.5f);
    const auto cs2 = 2.0f * cs;

    // The gap for the title is its width plus 4 pixels each side, limited to the straight part of
    // the top edge; with no title it is empty.
    const auto textW = text.isEmpty() ? 0.0f
                                      : jlimit (0.0f,
                                                jmax (0.0f, w - cs2 - textEdgeGap * 2),
                                                (float) font.getStringWidth (text) + textEdgeGap * 2.0f);
    auto textX = cs + textEdgeGap;

    // The title is on the left unless centred or right is requested.
    if (position.testFlags (Justification::horizontallyCentred))
        textX = cs + (w - cs2 - textW) * 0.5f;
    else if (position.testFlags (Justification::right))
        textX = w - cs - textW - textEdgeGap;

    // The path starts at the gap's right end, goes clockwise round all four corners, and stops at
    // the gap's left end, leaving the title's gap open.
    Path p;
    p.startNewSubPath (x + textX + textW, y);
    p.lineTo (x + w - cs, y);
    p.addArc (x + w - cs2, y, cs2, cs2, 0, MathConstants<float>::halfPi);
    p.lineTo (x + w, y + h - cs);
    p.addArc (x + w - cs2, y + h - cs2, cs2, cs2, MathConstants<float>::halfPi, MathConstants<float>::pi);
    p.lineTo (x + cs, y + h);
    p.addArc (x, y + h - cs2, cs2, cs2, MathConstants<float>::pi, MathConstants<float>::pi * 1.5f);
    p.lineTo (x, y + cs);
    p.addArc (x, y, cs2, cs2, MathConstants<float>::pi * 1.5f, MathConstants<float>::twoPi);
    p.lineTo (x + textX, y);

    // A disabled group draws outline and title at half alpha.
    const auto alpha = group.isEnabled() ? 1.0f : 0.5f;

    g.setColour (group.findColour (GroupComponent::outlineColourId).withMultipliedAlpha (alpha));
    g.strokePath (p, PathStrokeType (2.0f));

    g.setColour (group.findColour (GroupComponent::textColourId).withMultipliedAlpha (alpha));
    g.setFont (font);
    // The title is centred within its gap, from the top edge of the component down to textH.
    g.drawText (text, roundToInt (x + textX), 0, roundToInt (textW), roundToInt (textH),
                Justification::centred, true);
}

//==============================================================================
void ExtendedLookAndFeel::drawCallOutBoxBackground (CallOutBox&, Graphics& g, const Path& path, Image&)
{
    // The call-out box is filled from the scheme's floating-box colour, not from a colour id, and
    // the passed image is not used.
    g.setColour (colourScheme.getUIColour (ExtendedColourScheme::floatingBoxBackground));
    g.fillPath (path);
}

void ExtendedLookAndFeel::drawStretchableLayoutResizerBar (Graphics& g, int, int, bool,
                                                           bool isMouseOver, bool isMouseDragging)
{
    // The resizer bar is invisible until hovered or dragged, then shows as the default fill at
    // half alpha.
    if (isMouseOver || isMouseDragging)
        g.fillAll (colourScheme.getUIColour (ExtendedColourScheme::defaultFill).withAlpha (0.5f));
}

//==============================================================================
void ExtendedLookAndFeel::drawKeymapChangeButton (Graphics& g, int width, int height,
                                                  Button& button, const String& keyDescription)
{
    // true lets the lookup search parent components, which finds the key-mapping editor's colour.
    const auto textColour = button.findColour (KeyMappingEditorComponent::textColourId, true);

    // A key description is shown as text on a rounded box; an empty one draws the add button
    // instead.
    if (keyDescription.isNotEmpty())
    {
        if (button.isEnabled())
        {
            // The box alpha is 0.4 when pressed, 0.2 when hovered and 0.1 otherwise.
            g.setColour (textColour.withAlpha (button.isDown() ? 0.4f : (button.isOver() ? 0.2f : 0.1f)));
            g.fillRoundedRectangle (button.getLocalBounds().toFloat(), 4.0f);
            g.drawRoundedRectangle (button.getLocalBounds().toFloat(), 4.0f, 1.0f);
        }

        g.setColour (textColour);
        g.setFont (plainFont ((float) height * 0.6f * buttonFontScale));
        g.drawFittedText (keyDescription, 4, 0, width - 8, height, Justification::centred, 1);
    }
    else
    {
        const auto thickness = 7.0f;
        const auto indent = 22.0f;

        Path p;
        // A circle with a plus made of three rectangles; even-odd winding leaves the plus as a
        // hole. The path is drawn on a 100-unit grid and scaled into the button less 2 pixels each
        // side.
        p.addEllipse (0.0f, 0.0f, 100.0f, 100.0f);
        p.addRectangle (indent, 50.0f - thickness, 100.0f - indent * 2.0f, thickness * 2.0f);
        p.addRectangle (50.0f - thickness, indent, thickness * 2.0f, 50.0f - indent - thickness);
        p.addRectangle (50.0f - thickness, 50.0f + thickness, thickness * 2.0f, 50.0f - indent - thickness);
        p.setUsingNonZeroWinding (false);

        g.setColour (textColour.darker (0.1f).withAlpha (button.isDown() ? 0.7f : (button.isOver() ? 0.5f : 0.3f)));
        g.fillPath (p, p.getTransformToScaleToFit (2.0f, 2.0f, (float) width - 4.0f, (float) height - 4.0f, true));
    }

    // A focused button gets a rectangle around it at 40 % alpha.
    if (button.hasKeyboardFocus (false))
    {
        g.setColour (textColour.withAlpha (0.4f));
        g.drawRect (0, 0, width, height);
    }
}
}
