#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The content of the "Preferences" dialog: four tabs, "General",
    "Behaviors" (scrolling), "Key Bindings" (the key-mapping editor over the
    application's key mappings) and "Synthesis Engine". Every control edits
    one settings key; the application applies the changes (only choosing a
    colour scheme loads it at once). A look-and-feel change sets the tab
    names and colours again and, when "interfaceLanguage" changed since the
    last time, builds the Key Bindings tab anew in the new language.

    The program makes one at start-up and shows it in createPreferencesWindow
    when asked. Message thread only. */
class PreferencesComponent : public juce::Component
{
public:
    PreferencesComponent();
    ~PreferencesComponent() override;

    void lookAndFeelChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    void addKeyBindingsTab();
    void updateTabNames();

    juce::TabbedComponent& getTabs() noexcept { return tabs; }
    // How often the Key Bindings tab has been built.
    int getKeyBindingsBuildCount() const noexcept { return keyBindingsBuilds; }

private:
    juce::TabbedComponent tabs { juce::TabbedButtonBar::TabsAtTop };
    juce::String currentLanguage;
    int keyBindingsBuilds = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PreferencesComponent)
};

/** The "Preferences" window around the page (not owned; it survives the
    window): 600 x 400, resizable within 400 x 300 .. 800 x 600, native
    title bar, Escape closes it. The caller shows it modal without blocking
    (enterModalState with delete-when-dismissed) or through
    ModalShow::showDialog. */
std::unique_ptr<juce::DialogWindow> createPreferencesWindow (PreferencesComponent& page);
