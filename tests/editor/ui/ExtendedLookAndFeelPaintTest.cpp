// Pixel probes on widgets drawn by the look-and-feel with the framework's
// software renderer.

#include "LookTestSupport.h"
#include "ui/ExtendedLookAndFeel.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace ExtendedLookAndFeelPaintTest_cpp
{

namespace
{
using juce::Colour;
using juce::ExtendedLookAndFeel;
using juce::uint32;

// Equal within one step per channel (premultiplied storage rounds).
::testing::AssertionResult sameColour (Colour actual, Colour expected)
{
    const auto close = [] (juce::uint8 a, juce::uint8 b) { return std::abs ((int) a - (int) b) <= 1; };
    if (close (actual.getAlpha(), expected.getAlpha()) && close (actual.getRed(), expected.getRed())
        && close (actual.getGreen(), expected.getGreen()) && close (actual.getBlue(), expected.getBlue()))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "0x" << actual.toString() << " is not 0x" << expected.toString();
}

juce::Image snapshot (juce::Component& c, bool withChildren = true)
{
    return c.createComponentSnapshot (c.getLocalBounds(), withChildren, 1.0f);
}

TEST (ExtendedLookAndFeelPaint, TabsAtTheTopHaveNoOutlineTowardsTheContent)
{
    ExtendedLookAndFeel lf;
    const Colour outline (0xffff0000), fill (0xff208040);
    lf.setColour (juce::TabbedButtonBar::tabOutlineColourId, outline);

    juce::TabbedComponent tabs (juce::TabbedButtonBar::TabsAtTop);
    tabs.setLookAndFeel (&lf);
    tabs.setSize (400, 200);
    tabs.addTab ("Front", fill, new juce::Component(), true);
    tabs.addTab ("Back", fill, new juce::Component(), true);
    tabs.setCurrentTabIndex (0);

    for (int index : { 0, 1 })
    {
        SCOPED_TRACE (index == 0 ? "front tab" : "back tab");
        auto* button = tabs.getTabbedButtonBar().getTabButton (index);
        ASSERT_NE (button, nullptr);
        ASSERT_EQ (button->getActiveArea(), button->getLocalBounds());
        const auto image = snapshot (*button);
        const int w = image.getWidth(), h = image.getHeight();
        ASSERT_GT (w, 10);
        ASSERT_GT (h, 10);

        // Top, left and right edges outlined (the side lines run down to the
        // bottom); between them the bottom edge is the tab's fill.
        for (int x = 0; x < w; ++x)
            EXPECT_TRUE (sameColour (image.getPixelAt (x, 0), outline)) << "top at " << x;
        for (int x = 1; x < w - 1; ++x)
            EXPECT_TRUE (sameColour (image.getPixelAt (x, h - 1), fill)) << "bottom at " << x;
        for (int y = 1; y < h; ++y)
        {
            EXPECT_TRUE (sameColour (image.getPixelAt (0, y), outline)) << "left at " << y;
            EXPECT_TRUE (sameColour (image.getPixelAt (w - 1, y), outline)) << "right at " << y;
        }

        // Flat: the same fill just inside the outline, at the bottom and
        // beside the text.
        for (auto p : { juce::Point<int> (1, 1), juce::Point<int> (1, h - 2), juce::Point<int> (w - 2, h / 2),
                        juce::Point<int> (2, h - 1) })
            EXPECT_TRUE (sameColour (image.getPixelAt (p.x, p.y), fill)) << p.toString();
    }
    tabs.setLookAndFeel (nullptr);
}

// Records the outline that the call-out box hands to its drawing.
struct OutlineRecorder : ExtendedLookAndFeel
{
    void drawCallOutBoxBackground (juce::CallOutBox& box, juce::Graphics& g, const juce::Path& path, juce::Image& cache) override
    {
        outline = path;
        ExtendedLookAndFeel::drawCallOutBoxBackground (box, g, path, cache);
    }
    juce::Path outline;
};

TEST (ExtendedLookAndFeelPaint, CallOutBoxIsOnlyItsFillInsideItsOutline)
{
    OutlineRecorder lf;
    const Colour floating (0xb0183050);
    lf.colourScheme.setUIColour (ExtendedColourScheme::floatingBoxBackground, floating);

    juce::Component parent;
    parent.setLookAndFeel (&lf);
    parent.setSize (500, 400);
    juce::Component content;
    content.setSize (160, 90);

    juce::CallOutBox box (content, { 240, 20, 20, 20 }, &parent);
    const auto image = snapshot (box, false);
    ASSERT_FALSE (lf.outline.isEmpty());

    // Every pixel well inside the outline is the fill, every pixel well
    // outside it is untouched: no shadow, no border.
    int inside = 0, outside = 0;
    for (int y = 0; y < image.getHeight(); ++y)
    {
        for (int x = 0; x < image.getWidth(); ++x)
        {
            int hits = 0;
            for (float dy : { -1.5f, 0.0f, 1.5f })
                for (float dx : { -1.5f, 0.0f, 1.5f })
                    hits += lf.outline.contains ((float) x + 0.5f + dx, (float) y + 0.5f + dy) ? 1 : 0;

            const auto pixel = image.getPixelAt (x, y);
            if (hits == 9)
            {
                ++inside;
                ASSERT_TRUE (sameColour (pixel, floating)) << "inside at " << x << "," << y;
            }
            else if (hits == 0)
            {
                ++outside;
                ASSERT_EQ (pixel.getAlpha(), 0) << "outside at " << x << "," << y;
            }
        }
    }
    EXPECT_GT (inside, 160 * 90);
    EXPECT_GT (outside, 100);

    // The arrow points up at the target, above the box's body.
    EXPECT_TRUE (lf.outline.contains (box.getLocalPoint (&parent, juce::Point<float> (250.0f, 44.0f))));
    parent.setLookAndFeel (nullptr);
}

struct TwoMenus : juce::MenuBarModel
{
    juce::StringArray getMenuBarNames() override { return { "File", "Edit" }; }
    juce::PopupMenu getMenuForIndex (int, const juce::String&) override
    {
        juce::PopupMenu menu;
        menu.addItem (1, "Open");
        return menu;
    }
    void menuItemSelected (int, int) override {}
};

TEST (ExtendedLookAndFeelPaint, MenuBarItemIsDarkGreyWhileItsMenuIsOpenOnALightBar)
{
    ExtendedLookAndFeel lf;
    TwoMenus model;

    juce::Component window;
    window.setLookAndFeel (&lf);
    window.setBounds (100, 100, 400, 120);
    juce::MenuBarComponent bar (&model);
    window.addAndMakeVisible (bar);
    bar.setBounds (0, 0, 400, 24);
    window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window.setVisible (true);

    for (bool enabled : { true, false })
    {
        SCOPED_TRACE (enabled ? "enabled bar" : "disabled bar");
        bar.setEnabled (enabled);
        bar.showMenu (0);

        const auto image = snapshot (bar);
        const auto itemWidth = lf.getMenuBarItemWidth (bar, 0, "File");
        // Corners of the open item: the fill; the closed item beside it is not.
        for (auto p : { juce::Point<int> (1, 1), juce::Point<int> (itemWidth - 2, 22) })
            EXPECT_EQ (image.getPixelAt (p.x, p.y).getARGB(), 0xff555555u) << p.toString();
        // The bar behind closed items is light, so their black text reads.
        EXPECT_EQ (image.getPixelAt (itemWidth + 2, 2).getARGB(), ExtendedLookAndFeel::menuBarBackground);

        juce::PopupMenu::dismissAllActiveMenus();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    }

    window.removeFromDesktop();
    window.setLookAndFeel (nullptr);
}

TEST (ExtendedLookAndFeelPaint, TitleBarTakesItsColoursFromTheScheme)
{
    ExtendedLookAndFeel lf;
    lf.colourScheme.setUIColour (ExtendedColourScheme::widgetBackground, Colour (0xff123456));
    lf.colourScheme.setUIColour (ExtendedColourScheme::defaultText, Colour (0xffffff00));
    lf.initialiseColours();
    // The look's own V4 scheme is the framework default: a drawing that read
    // it would show 0xff263238.
    juce::DocumentWindow window ("Title", Colour (0xff000000), juce::DocumentWindow::allButtons, false);
    window.setLookAndFeel (&lf);

    juce::Image image (juce::Image::RGB, 300, 30, true);
    juce::Graphics g (image);
    lf.drawDocumentWindowTitleBar (window, g, 300, 30, 0, 300, nullptr, false);
    EXPECT_EQ (image.getPixelAt (1, 1).getARGB(), 0xff123456u);

    // Some text pixel is the scheme's text colour.
    bool sawText = false;
    for (int y = 0; y < 30 && ! sawText; ++y)
        for (int x = 0; x < 300 && ! sawText; ++x)
            sawText = image.getPixelAt (x, y).getARGB() == 0xffffff00u;
    EXPECT_TRUE (sawText);

    // So do the title bar's buttons.
    window.setSize (300, 200);
    for (auto* button : { window.getCloseButton(), window.getMinimiseButton(), window.getMaximiseButton() })
    {
        ASSERT_NE (button, nullptr);
        EXPECT_EQ (snapshot (*button).getPixelAt (1, 1).getARGB(), 0xff123456u) << button->getName();
    }
    window.setLookAndFeel (nullptr);
}

TEST (ExtendedLookAndFeelPaint, LayoutResizerBarHighlightsInTheSchemesFill)
{
    ExtendedLookAndFeel lf;
    lf.colourScheme.setUIColour (ExtendedColourScheme::defaultFill, Colour (0xff20c040));
    for (bool over : { false, true })
    {
        juce::Image image (juce::Image::ARGB, 8, 40, true);
        juce::Graphics g (image);
        lf.drawStretchableLayoutResizerBar (g, 8, 40, true, over, false);
        EXPECT_TRUE (sameColour (image.getPixelAt (4, 20), over ? Colour (0xff20c040).withAlpha (0.5f) : Colour()));
    }
}
}

// The alert's text starts 80 pixels in when it has an icon: the icon is
// drawn in that column, level with the title, and nothing of it reaches the
// text.
TEST (ExtendedLookAndFeelPaint, AlertIconStaysInTheColumnLeftOfTheText)
{
    ExtendedLookAndFeel lf;
    const auto background = lf.findColour (juce::AlertWindow::backgroundColourId);

    for (auto type : { juce::MessageBoxIconType::WarningIcon, juce::MessageBoxIconType::InfoIcon,
                       juce::MessageBoxIconType::QuestionIcon })
    {
        SCOPED_TRACE ((int) type);
        juce::AlertWindow alert ("Invalid Input", "Failed to load the file.", type);
        alert.setLookAndFeel (&lf);
        alert.addButton ("OK", 1);
        const int w = alert.getWidth(), h = alert.getHeight();
        ASSERT_GT (w, 200);
        ASSERT_GT (h, 100);

        juce::Image image (juce::Image::ARGB, w, h, true);
        {
            juce::Graphics g (image);
            juce::TextLayout noText;
            lf.drawAlertBox (g, alert, alert.getLocalBounds(), noText);
        }

        int iconPixels = 0, strayPixels = 0;
        for (int y = 3; y < h - 3; ++y)
            for (int x = 3; x < w - 3; ++x)
            {
                const bool drawn = ! sameColour (image.getPixelAt (x, y), background);
                (x < 80 ? iconPixels : strayPixels) += drawn ? 1 : 0;
            }

        EXPECT_GT (iconPixels, 600);
        EXPECT_EQ (strayPixels, 0);
        alert.setLookAndFeel (nullptr);
    }
}

} // namespace ExtendedLookAndFeelPaintTest_cpp
