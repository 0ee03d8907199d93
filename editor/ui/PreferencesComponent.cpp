/*
 * Builds the preferences page as four tabbed settings pages, plus the dialog window that shows it.
 * The key bindings tab is built only when application services exist. lookAndFeelChanged rebuilds
 * it in place when the interface language setting changes, so its texts follow the language, and
 * it translates the tab names again on every look-and-feel change. createPreferencesWindow wraps a
 * page it does not own in a dialog window, adds the window to the desktop and centres it over its
 * owner.
 */
#include "ui/PreferencesComponent.h"

#include "ui/ApplicationServices.h"
#include "ui/BehaviorSettingsComponent.h"
#include "ui/EngineSettingsComponent.h"
#include "ui/ExtendedLookAndFeel.h"
#include "ui/GeneralSettingsComponent.h"
#include "ui/ModalShow.h"
#include "ui/StyledKeyMappingEditorComponent.h"

namespace
{
// Untranslated names; TRANS is applied each time they are set on the tabs.
const char* const tabNames[4] = { "General", "Behaviors", "Key Bindings", "Synthesis Engine" };
constexpr int keyBindingsTab = 2;

juce::String currentLanguageSetting()
{
    auto* services = ApplicationServices::getInstance();
    return services != nullptr ? services->getSetting ("interfaceLanguage", {}) : juce::String();
}
}

PreferencesComponent::PreferencesComponent()
{
    const auto tabColour = juce::Colours::transparentBlack;
    tabs.addTab (TRANS (tabNames[0]), tabColour, new GeneralSettingsComponent(), true);

    auto* behaviors = new juce::Viewport();
    behaviors->setViewedComponent (new BehaviorSettingsComponent(), true);
    // Vertical scroll bar only, so the behaviors page scrolls up and down inside the tab.
    behaviors->setScrollBarsShown (true, false);
    tabs.addTab (TRANS (tabNames[1]), tabColour, behaviors, true);

    addKeyBindingsTab();
    tabs.addTab (TRANS (tabNames[3]), tabColour, new EngineSettingsComponent(), true);

    addAndMakeVisible (tabs);
    updateTabNames();
}

PreferencesComponent::~PreferencesComponent() = default;

void PreferencesComponent::addKeyBindingsTab()
{
    auto* services = ApplicationServices::getInstance();

    if (services == nullptr)
        return;

    auto* editor = new juce::StyledKeyMappingEditorComponent (*services->getCommandManager().getKeyMappings());
    // Inserted at index 2, so a rebuild takes the removed tab's place instead of going to the end.
    tabs.addTab (TRANS (tabNames[keyBindingsTab]), juce::Colours::transparentBlack, editor, true, keyBindingsTab);
    ++keyBindingsBuilds;
}

void PreferencesComponent::updateTabNames()
{
    // jmin keeps the loop within the tabs that exist, which can be fewer than the names.
    for (int i = 0; i < juce::jmin (4, tabs.getNumTabs()); ++i)
        tabs.setTabName (i, TRANS (tabNames[i]));
}

void PreferencesComponent::lookAndFeelChanged()
{
    const auto language = currentLanguageSetting();

    if (language != currentLanguage)
    {
        currentLanguage = language;
        // Read before removal, so a user looking at the key bindings tab stays on its rebuilt
        // copy.
        const bool wasShown = tabs.getCurrentTabIndex() == keyBindingsTab;
        tabs.removeTab (keyBindingsTab);
        addKeyBindingsTab();

        if (wasShown)
            tabs.setCurrentTabIndex (keyBindingsTab);
    }

    updateTabNames();

    auto scheme = ExtendedColourScheme::getDefault();

    // The default scheme is used when the look and feel is not an ExtendedLookAndFeel.
    if (auto* look = dynamic_cast<juce::ExtendedLookAndFeel*> (&getLookAndFeel()))
        scheme = look->colourScheme;

    auto& bar = tabs.getTabbedButtonBar();
    bar.setColour (juce::TabbedButtonBar::tabTextColourId, scheme.getUIColour (ExtendedColourScheme::defaultText));
    bar.setColour (juce::TabbedButtonBar::frontTextColourId, scheme.getUIColour (ExtendedColourScheme::highlightedText));
}

void PreferencesComponent::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void PreferencesComponent::resized()
{
    // Rectangle::reduced never gives a negative size.
    tabs.setBounds (getLocalBounds().reduced (8));
}

//==============================================================================
namespace
{
class PreferencesWindow : public juce::DialogWindow
{
public:
    explicit PreferencesWindow (PreferencesComponent& page)
        : DialogWindow (TRANS ("Preferences"),
                        page.getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                        true, false)
    {
        // The native title bar first: the window's size is the page's plus
        // the borders of the title bar in use. Given it on the desktop, the
        // window would show at once, where it was made.
        setUsingNativeTitleBar (true);
        // The page gets its size before setContentNonOwned, whose second argument makes the window
        // fit its content.
        page.setSize (600, 400);
        setContentNonOwned (&page, true);
        setResizable (true, false);
        // The page's initial 600 by 400 lies within these limits.
        setResizeLimits (400, 300, 800, 600);
        // Put on the desktop but not made visible here; the caller shows it once centreOverOwner
        // has placed it.
        addToDesktop();
    }

    // Ends any modal loop with result 0 and hides the window without deleting it. The caller's
    // unique_ptr keeps owning the window, and the page is never owned by it.
    void closeButtonPressed() override { exitModalState (0); setVisible (false); }

    bool escapeKeyPressed() override
    {
        closeButtonPressed();
        // Returning true consumes the Escape key.
        return true;
    }
};
}

std::unique_ptr<juce::DialogWindow> createPreferencesWindow (PreferencesComponent& page)
{
    auto window = std::make_unique<PreferencesWindow> (page);
    // Centred only after construction, once the page and title bar have given the window its final
    // size, as centreOverOwner requires.
    ModalShow::centreOverOwner (*window);
    return window;
}
