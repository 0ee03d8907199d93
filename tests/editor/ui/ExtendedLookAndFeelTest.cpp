/*
 * Checks ExtendedLookAndFeel against the framework's LookAndFeel_V4, and checks its font sizes,
 * item sizes and text editor layout. frameworkScheme passes the first nine scheme entries, in
 * index order, as V4's nine colour roles, so a reference V4 look built from the same colours can
 * be compared id by id in expectSameColourIds. The font tests set the per-family scale fields
 * directly or through setFontScales. They then read heights either from the font getters or from
 * what a FontRecorder saw during a draw call, so each expected height is a base height times its
 * family's factor.
 */
#include "LookTestSupport.h"
#include "ui/ExtendedLookAndFeel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace ExtendedLookAndFeelTest_cpp
{

namespace
{
using juce::Colour;
using juce::ExtendedLookAndFeel;
using juce::uint32;

// Entries 0 to 8 map to the V4 roles in order; a wrong order here would make every id comparison
// below fail.
juce::LookAndFeel_V4::ColourScheme frameworkScheme (const ExtendedColourScheme& s)
{
    return { s.getUIColour (0), s.getUIColour (1), s.getUIColour (2), s.getUIColour (3), s.getUIColour (4),
             s.getUIColour (5), s.getUIColour (6), s.getUIColour (7), s.getUIColour (8) };
}

// Every colour id the framework's widgets use lies in 0x1000000 .. 0x10fffff.
void expectSameColourIds (const juce::LookAndFeel& ours, const juce::LookAndFeel& reference)
{
    // compared counts the ids the reference specifies, and differing counts those whose colours
    // disagree. Each mismatch is reported through ADD_FAILURE, so one run lists all of them.
    int compared = 0, differing = 0;
    for (int id = 0x1000000; id < 0x1100000; ++id)
    {
        const bool specified = reference.isColourSpecified (id);
        // Because this ASSERT is in a helper, it ends only this scan, at the first id that one
        // look specifies and the other does not.
        ASSERT_EQ (ours.isColourSpecified (id), specified) << std::hex << "id 0x" << id;
        if (! specified)
            continue;

        ++compared;
        if (ours.findColour (id) != reference.findColour (id))
        {
            ++differing;
            ADD_FAILURE() << std::hex << "id 0x" << id << ": 0x" << ours.findColour (id).getARGB()
                          << ", the framework's 0x" << reference.findColour (id).getARGB();
        }
    }
    // Requiring more than 120 compared ids stops a scan that finds almost nothing from passing.
    EXPECT_GT (compared, 120);
    EXPECT_EQ (differing, 0);
}

TEST (ExtendedLookAndFeel, FrameworkColourIdsMatchTheFrameworksV4)
{
    // The built-in scheme, and one whose nine roles are all distinct (with
    // alpha), so that a colour id fed by the wrong role shows.
    ExtendedColourScheme distinct (0xff102030u, 0xfe213243u, 0xfd324354u, 0xc0435465u, 0xfb546576u,
                                   0xfa657687u, 0x80768798u, 0xf98798a9u, 0xf898a9bau);
    for (const auto& scheme : { ExtendedColourScheme::getDefault(), distinct })
    {
        ExtendedLookAndFeel ours;
        ours.setColourScheme (scheme);
        // The reference is built from the same nine colours as ours, so any difference comes from
        // how ours maps roles onto ids.
        const juce::LookAndFeel_V4 reference (frameworkScheme (scheme));
        expectSameColourIds (ours, reference);

        // The framework look's own scheme stays at its default.
        EXPECT_TRUE (ours.getCurrentColourScheme() == juce::LookAndFeel_V4::getDarkColourScheme());
    }

    // Replacing the scheme by hand and initialising gives the same.
    ExtendedLookAndFeel byHand;
    // Here the field is assigned directly and initialiseColours is called afterwards; the ids must
    // then match exactly as they did after setColourScheme.
    byHand.colourScheme = distinct;
    byHand.initialiseColours();
    expectSameColourIds (byHand, juce::LookAndFeel_V4 (frameworkScheme (distinct)));
}

TEST (ExtendedLookAndFeel, FontsWithAllFactorsOne)
{
    ExtendedLookAndFeel lf;
    juce::TextButton button;
    // 24 gives 14.4, which is 0.6 × 24, while 30 gives 15 instead of 18.
    EXPECT_FLOAT_EQ (lf.getTextButtonFont (button, 24).getHeight(), 14.4f);
    EXPECT_FLOAT_EQ (lf.getTextButtonFont (button, 30).getHeight(), 15.0f);
    EXPECT_FLOAT_EQ (lf.getPopupMenuFont().getHeight(), 17.0f);
    EXPECT_FLOAT_EQ (lf.getAlertWindowTitleFont().getHeight(), 18.0f);
    EXPECT_TRUE (lf.getAlertWindowTitleFont().isBold());
    EXPECT_FLOAT_EQ (lf.getAlertWindowMessageFont().getHeight(), 16.0f);
    EXPECT_FLOAT_EQ (lf.getAlertWindowFont().getHeight(), 14.0f);
    EXPECT_FLOAT_EQ (lf.getInterfaceFont().getHeight(), 14.0f);
    EXPECT_FLOAT_EQ (lf.getLyricFont().getHeight(), 14.0f);
    EXPECT_FLOAT_EQ (lf.getHintFont().getHeight(), 14.0f);
}

TEST (ExtendedLookAndFeel, FontScalesFromTheSettings)
{
    ExtendedLookAndFeel lf;
    // No external font and no lyric base setting: lyric base 1.2, and a
    // global lyric scaling of 1.1.
    lf.setFontScales (1.0, 1.2 * 1.1);
    // 1.2 × 1.1 = 1.32 becomes the lyric factor. The six other factors stay at 1 and the hint
    // factor is 0.9.
    EXPECT_FLOAT_EQ (lf.lyricFontScale, 1.32f);
    for (auto factor : { lf.menuBarFontScale, lf.popupMenuFontScale, lf.interfaceFontScale,
                         lf.buttonFontScale, lf.propertyFontScale, lf.alertFontScale })
        EXPECT_EQ (factor, 1.0f);
    EXPECT_FLOAT_EQ (lf.hintFontScale, 0.9f);

    lf.setFontScales (1.5, 1.2);
    // With 1.5: interface 14 × 1.5 = 21, hint 14 × 0.9 × 1.5 = 14 × 1.35, lyric 14 × 1.2 unscaled,
    // button 15 × 1.5 = 22.5, and title 18 × 1.5 = 27.
    EXPECT_FLOAT_EQ (lf.getInterfaceFont().getHeight(), 21.0f);
    EXPECT_FLOAT_EQ (lf.getHintFont().getHeight(), 14.0f * 1.35f);
    EXPECT_FLOAT_EQ (lf.getLyricFont().getHeight(), 14.0f * 1.2f);
    juce::TextButton button;
    EXPECT_FLOAT_EQ (lf.getTextButtonFont (button, 30).getHeight(), 22.5f);
    EXPECT_FLOAT_EQ (lf.getAlertWindowTitleFont().getHeight(), 27.0f);
}

TEST (ExtendedLookAndFeel, ComboBoxKeepsItsFontWhileLabelsGrow)
{
    ExtendedLookAndFeel lf;
    juce::ComboBox box;
    box.setSize (120, 24);
    juce::Label label;
    label.setFont (juce::Font (12.0f));

    for (double scale : { 1.0, 1.5, 0.8 })
    {
        lf.setFontScales (scale, 1.2);
        // The combo box stays at 16 at every scale, while the label follows 12 × scale, for
        // example 18 at 1.5 and 9.6 at 0.8.
        EXPECT_FLOAT_EQ (lf.getComboBoxFont (box).getHeight(), 16.0f);
        EXPECT_FLOAT_EQ (lf.getLabelFont (label).getHeight(), (float) (12.0 * scale));
    }
    box.setSize (120, 10);
    // A 10-pixel box gives 8.5, which is 0.85 × 10 and below the 16 used for the 24-pixel box.
    EXPECT_FLOAT_EQ (lf.getComboBoxFont (box).getHeight(), 8.5f);
}

TEST (ExtendedLookAndFeel, IdealPopupMenuItemSizes)
{
    struct Case
    {
        bool separator;
        int standardHeight;
        float scale;
        int expectedHeight;
        int padding;          // width less the text's width
        float fontHeight;     // of the text's width
    };
    // A separator is 2 high in a 24-pixel menu and 10 high when the standard height is 0. A
    // 12-pixel item keeps its height and shrinks its font to 12 / 1.3.
    const Case cases[] = {
        { true, 24, 1.0f, 2, 0, 0 },
        { true, 0, 1.0f, 10, 0, 0 },
        { false, 24, 1.0f, 24, 48, 17.0f },
        { false, 24, 1.2f, 23, 56, 17.0f * 1.2f },
        { false, 0, 1.0f, 22, 44, 17.0f },
        { false, 12, 1.0f, 12, 24, 12.0f / 1.3f }, // the font shrinks to the item
    };

    const juce::String text ("Open Recent Project");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "separator " << c.separator << ", h " << c.standardHeight << ", s " << c.scale);
        ExtendedLookAndFeel lf;
        lf.popupMenuFontScale = c.scale;
        int width = 0, height = 0;
        lf.getIdealPopupMenuItemSize (text, c.separator, c.standardHeight, width, height);
        EXPECT_EQ (height, c.expectedHeight);
        if (c.separator)
            EXPECT_EQ (width, 50);
        else
            EXPECT_EQ (width, (int) std::ceil (juce::Font (c.fontHeight).getStringWidthFloat (text)) + c.padding);
    }
}

TEST (ExtendedLookAndFeel, ToggleButtonWidthFitsItsText)
{
    ExtendedLookAndFeel lf;
    juce::ToggleButton button ("Snap to grid");
    button.setSize (10, 20);
    for (float scale : { 1.0f, 1.5f })
    {
        lf.buttonFontScale = scale;
        lf.changeToggleButtonWidthToFitText (button);
        const auto size = 15.0f * scale;
        // The height is left at 20; only the width changes, and it is recomputed from the text at
        // 15 × scale each time.
        EXPECT_EQ (button.getWidth(), (int) std::ceil (juce::Font (size).getStringWidthFloat ("Snap to grid"))
                                          + juce::roundToInt (1.1f * size) + 14);
        EXPECT_EQ (button.getHeight(), 20);
    }
}

// The font heights that the drawing overrides use, with every factor at 1
// and at 1.5: the factor of each family applies to its drawings only.
TEST (ExtendedLookAndFeel, DrawingsUseTheirFamilysFactor)
{
    struct Case
    {
        const char* what;
        // With a pointer to member, one table chooses which factor each case raises to 1.5.
        float ExtendedLookAndFeel::* factor;
        float heightAtOne;
        std::function<void (ExtendedLookAndFeel&, juce::Graphics&)> draw;
    };

    // refresh is pure virtual in PropertyComponent, so even this minimal property must override
    // it.
    struct Property : juce::PropertyComponent
    {
        Property() : PropertyComponent ("Rate", 25) { setSize (400, 25); }
        void refresh() override {}
    };
    Property property;

    juce::ToggleButton toggle ("Loop");
    toggle.setSize (200, 16);

    juce::GroupComponent group ("g", "Voice");
    group.setSize (300, 100);

    juce::TextButton keyButton;
    keyButton.setSize (120, 20);

    juce::MenuBarComponent menuBar;
    menuBar.setSize (400, 20);

    const Case cases[] = {
        { "property label", &ExtendedLookAndFeel::propertyFontScale, 15.6f,
          [&] (auto& lf, auto& g) { lf.drawPropertyComponentLabel (g, 400, 25, property); } },
        { "property section header", &ExtendedLookAndFeel::propertyFontScale, 14.0f,
          [&] (auto& lf, auto& g) { lf.drawPropertyPanelSectionHeader (g, "Pitch", true, 400, 20); } },
        { "toggle button", &ExtendedLookAndFeel::buttonFontScale, 12.0f,
          [&] (auto& lf, auto& g) { lf.drawToggleButton (g, toggle, false, false); } },
        { "key-mapping button", &ExtendedLookAndFeel::buttonFontScale, 12.0f,
          [&] (auto& lf, auto& g) { lf.drawKeymapChangeButton (g, 120, 20, keyButton, "K"); } },
        { "group title", &ExtendedLookAndFeel::interfaceFontScale, 15.0f,
          [&] (auto& lf, auto& g) { lf.drawGroupComponentOutline (g, 300, 100, "Voice", juce::Justification::centredLeft, group); } },
        { "menu-bar item", &ExtendedLookAndFeel::menuBarFontScale, 14.0f,
          [&] (auto& lf, auto& g) { lf.drawMenuBarItem (g, 60, 20, 0, "File", false, false, false, menuBar); } },
        { "popup menu item", &ExtendedLookAndFeel::popupMenuFontScale, 17.0f,
          [&] (auto& lf, auto& g) { lf.drawPopupMenuItem (g, { 0, 0, 300, 40 }, false, true, false, false, false, "Cut", {}, nullptr, nullptr); } },
    };

    for (const auto& c : cases)
    {
        for (float scale : { 1.0f, 1.5f })
        {
            SCOPED_TRACE (testing::Message() << c.what << " at " << scale);
            ExtendedLookAndFeel lf;
            // Only this case's family factor changes and the others stay at 1, so a height of
            // heightAtOne × scale shows that the drawing read its own family's factor.
            lf.*c.factor = scale;
            juce::Image image (juce::Image::ARGB, 400, 120, true);
            lirenta::test::FontRecorder recorder (image);
            juce::Graphics g (recorder);
            c.draw (lf, g);
            EXPECT_NEAR (recorder.drawnHeight(), c.heightAtOne * scale, 1e-4f);
        }
    }
}

TEST (ExtendedLookAndFeel, PopupMenuItemFontIsLimitedByTheItemHeight)
{
    // A 24-pixel item leaves 22 pixels: at most 22 / 1.3 = 16.92, times the
    // factor, which here lets the 1.5 font (25.5) grow to 25.38 only.
    for (float scale : { 1.0f, 1.5f })
    {
        SCOPED_TRACE (scale);
        ExtendedLookAndFeel lf;
        lf.popupMenuFontScale = scale;
        juce::Image image (juce::Image::ARGB, 300, 24, true);
        lirenta::test::FontRecorder recorder (image);
        juce::Graphics g (recorder);
        lf.drawPopupMenuItem (g, { 0, 0, 300, 24 }, false, true, false, false, false, "Cut", {}, nullptr, nullptr);
        // At 1.0 the limit of 16.92 is already below the unscaled popup font of 17, so the cap
        // applies at both scales.
        EXPECT_NEAR (recorder.drawnHeight(), 22.0f / 1.3f * scale, 1e-4f);
    }
}

TEST (ExtendedLookAndFeel, SliderTextBoxCentresItsEditorEachTime)
{
    ExtendedLookAndFeel lf;
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight);
    slider.setLookAndFeel (&lf);
    slider.setSize (300, 30);

    juce::Label* box = nullptr;
    // The slider's text box is found as a Label child; if there were several, the last one would
    // be kept.
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            box = label;
    ASSERT_NE (box, nullptr);

    // Two rounds show that the editor is centred again when it is recreated, not only the first
    // time.
    for (int round = 0; round < 2; ++round)
    {
        box->showEditor();
        auto* editor = box->getCurrentTextEditor();
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getJustificationType().getFlags(), juce::Justification::centred);
        // Passing true discards the typed text, so each round starts from the same label.
        box->hideEditor (true);
    }
    slider.setLookAndFeel (nullptr);
}
}

} // namespace ExtendedLookAndFeelTest_cpp
