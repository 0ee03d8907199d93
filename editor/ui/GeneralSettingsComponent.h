#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>

/** The preferences' "General" tab: interface language, colour scheme with
    its editor, font and interface scaling, playhead refresh rate and the
    OpenGL renderer. It reads its keys once, when built, and writes every
    change at once through the application services; the colour-scheme
    editor writes the colours of the current scheme file. Message thread
    only. */
class GeneralSettingsComponent : public juce::Component,
                                 public juce::ComboBox::Listener,
                                 public juce::Button::Listener,
                                 public juce::Slider::Listener,
                                 public juce::ChangeListener
{
public:
    GeneralSettingsComponent();
    ~GeneralSettingsComponent() override;

    void lookAndFeelChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    void comboBoxChanged (juce::ComboBox*) override;
    void buttonClicked (juce::Button*) override;
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    void updateTexts();

    /** The colour-scheme editor ("Edit Color Scheme"): a choice of the
        colour keys present in the current scheme file, in the file's order,
        and a colour selector that writes the chosen key as it changes;
        "Copy From..." offers the scheme's colours to copy. Runs until "OK"
        or Escape; nothing without a loaded scheme file. */
    void showColourSchemeEditor();

    /** One menu item per colour name (id = position + 1), drawn in the
        current scheme file's colour of that name, which is also appended to
        colours; nothing without a loaded scheme file. */
    void fillColourMenu (const juce::StringArray& names, juce::Array<juce::Colour>& colours,
                         juce::PopupMenu& menu) const;

    // The full paths of the folder's files (not its subfolders') that match
    // the pattern, in ascending order of the path texts.
    static juce::StringArray listFilesSorted (const juce::File& folder, const juce::String& pattern);

    // For tests and the window: the controls.
    juce::ComboBox& getLanguageBox() noexcept { return *languageBox; }
    juce::ComboBox& getSchemeBox() noexcept { return *schemeBox; }
    juce::TextButton& getEditSchemeButton() noexcept { return *editSchemeButton; }
    juce::ToggleButton& getOpenGLToggle() noexcept { return *openGLToggle; }
    juce::ToggleButton& getAlwaysOnTopToggle() noexcept { return *alwaysOnTopToggle; }
    juce::Slider& getFontSlider() noexcept { return *fontSlider; }
    juce::Slider& getLyricFontSlider() noexcept { return *lyricFontSlider; }
    juce::Slider& getRefreshRateSlider() noexcept { return *refreshRateSlider; }
    juce::Slider& getUIScaleSlider() noexcept { return *uiScaleSlider; }
    juce::ColourSelector& getColourSelector() noexcept { return colourSelector; }
    // The editor's colour choice while the editor is open, else null.
    juce::ComboBox* getColourIdBox() const noexcept { return colourIdBox; }
    const juce::StringArray& getLanguageStems() const noexcept { return languageStems; }
    const juce::StringArray& getSchemeNames() const noexcept { return schemeNames; }

private:
    void fillLanguageBox();
    void fillSchemeBox();
    void loadSelectedColour();

    juce::StringArray languageStems, schemeNames, colourNames;
    juce::ComboBox* colourIdBox = nullptr;
    juce::ColourSelector colourSelector;

    std::unique_ptr<juce::Label> languageLabel;
    std::unique_ptr<juce::ComboBox> languageBox;
    std::unique_ptr<juce::Label> schemeLabel;
    std::unique_ptr<juce::ComboBox> schemeBox;
    std::unique_ptr<juce::TextButton> editSchemeButton;
    std::unique_ptr<juce::ToggleButton> openGLToggle;
    std::unique_ptr<juce::Label> fontLabel;
    std::unique_ptr<juce::Label> lyricFontLabel;
    std::unique_ptr<juce::Slider> fontSlider;
    std::unique_ptr<juce::Slider> lyricFontSlider;
    std::unique_ptr<juce::ToggleButton> alwaysOnTopToggle;
    std::unique_ptr<juce::Label> refreshRateLabel;
    std::unique_ptr<juce::Slider> refreshRateSlider;
    std::unique_ptr<juce::Label> uiScaleLabel;
    std::unique_ptr<juce::Slider> uiScaleSlider;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GeneralSettingsComponent)
};
