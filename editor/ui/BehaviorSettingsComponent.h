#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

/** The preferences' "Behaviors" tab (600 x 540, shown in a scrolling
    viewport): mouse-wheel modifiers with their "Reversed" toggles, the piano
    roll's mouse-button modes, autosave, the pitch preview volume and three
    piano-roll options. It reads its keys when built (the mouse-button modes
    again at every resize and look-and-feel change) and writes each change
    at once through the application services. Message thread only. */
class BehaviorSettingsComponent : public juce::Component,
                                  public juce::ComboBox::Listener,
                                  public juce::Button::Listener,
                                  public juce::Slider::Listener
{
public:
    BehaviorSettingsComponent();
    ~BehaviorSettingsComponent() override;

    void lookAndFeelChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    void comboBoxChanged (juce::ComboBox*) override;
    void buttonClicked (juce::Button*) override;
    void sliderValueChanged (juce::Slider*) override;

    void updateTexts();

    // The controls, for tests: the three wheel modifier choices and their
    // toggles (horizontal navigation, horizontal zooming, vertical
    // navigation), the six mouse-button choices (default mode left, double,
    // right, then note-creation mode), and the rest.
    juce::ComboBox& getModifierBox (int i) noexcept { return *modifierBoxes[(size_t) i]; }
    juce::ToggleButton& getReversalToggle (int i) noexcept { return *reversalToggles[(size_t) i]; }
    juce::ComboBox& getMouseButtonBox (int i) noexcept { return *mouseButtonBoxes[(size_t) i]; }
    juce::ComboBox& getAutosaveBox() noexcept { return *autosaveBox; }
    juce::ToggleButton& getAutosaveRenameToggle() noexcept { return *autosaveRenameToggle; }
    juce::Slider& getPreviewVolumeSlider() noexcept { return *previewVolumeSlider; }
    juce::ToggleButton& getDetachNotePropertiesToggle() noexcept { return *detachToggle; }
    juce::ToggleButton& getNotePropertyFollowMouseToggle() noexcept { return *followMouseToggle; }
    juce::ToggleButton& getAutoPageTurnToggle() noexcept { return *pageTurnToggle; }

private:
    std::unique_ptr<juce::Label> makeLabel (int x, int y, int w);
    std::unique_ptr<juce::ComboBox> makeBox (int x, int y, int w);
    std::unique_ptr<juce::ToggleButton> makeToggle (int x, int y, int w);

    std::array<std::unique_ptr<juce::Label>, 3> modifierLabels;
    std::array<std::unique_ptr<juce::ComboBox>, 3> modifierBoxes;
    std::array<std::unique_ptr<juce::ToggleButton>, 3> reversalToggles;
    std::unique_ptr<juce::GroupComponent> defaultModeGroup, noteCreationGroup;
    std::array<std::unique_ptr<juce::Label>, 6> mouseButtonLabels;
    std::array<std::unique_ptr<juce::ComboBox>, 6> mouseButtonBoxes;
    std::unique_ptr<juce::Label> autosaveLabel;
    std::unique_ptr<juce::ComboBox> autosaveBox;
    std::unique_ptr<juce::ToggleButton> autosaveRenameToggle;
    std::unique_ptr<juce::Label> previewVolumeLabel;
    std::unique_ptr<juce::Slider> previewVolumeSlider;
    std::unique_ptr<juce::ToggleButton> detachToggle, followMouseToggle, pageTurnToggle;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BehaviorSettingsComponent)
};
