#pragma once

#include "DatabasePropertyPanel.h"
#include "VoiceDatabaseList.h"

#include <memory>

// The content of the "Voice Database Settings" window: the installed voice
// databases, a description of the selected one and its default note
// settings. It keeps its own copy of the installed voices, taken when it is
// made, in which the defaults are edited; it changes no project itself but
// tells its listener (the main component), which gives the current track the
// chosen voice or defaults with an undo record. The main component in turn
// tells it which voice the current track sings with (selectVoiceByName) and
// merges the track's defaults into the shown ones (updateSelectedDefaults).
// Message thread only.
class DBSettingsComponent : public juce::Component,
                            public juce::ComboBox::Listener,
                            public DatabasePropertyPanel::Listener,
                            public juce::Button::Listener
{
public:
    struct Listener
    {
        // The user picked another voice.
        virtual void voiceChanged() {}
        // The user edited the default note settings; commit is false while a
        // slider is dragged.
        virtual void defaultsChanged (bool /*commit*/) {}

    protected:
        ~Listener() = default;
    };

    DBSettingsComponent();
    ~DBSettingsComponent() override;

    void setListener (Listener* l) noexcept { listener = l; }

    // Copies the installed voices again and lists them; the voice named as
    // the last one not found is selected when it is there now.
    void refreshVoiceList();

    // True when a voice of that name is (now) selected, and at once for the
    // name that the previous failed call asked for (the choice stays as it
    // is). Otherwise the choice is blanked, the name remembered, and false.
    bool selectVoiceByName (const juce::String& name);

    // With a voice selected: its defaults become the given ones (replace) or
    // take the given lyric when not empty and every given value that is set
    // (merge); then the view is updated.
    void updateSelectedDefaults (bool replace, const DBDefaults& defaults);

    // A copy of the selected voice, or an empty descriptor.
    VoiceDatabaseInfo getSelectedVoice() const;

    // Shows the selected voice's description and defaults, or empties them.
    void voiceSelectionChanged();

    // The description text of a voice database.
    static juce::String describe (const VoiceDatabaseInfo& info);

    juce::ComboBox& getVoiceChoice() noexcept { return voiceChoice; }
    juce::TextEditor& getDescription() noexcept { return description; }
    DatabasePropertyPanel& getDefaultsPanel() noexcept { return *defaultsPanel; }
    juce::TextButton& getResetButton() noexcept { return resetButton; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void lookAndFeelChanged() override;

    void comboBoxChanged (juce::ComboBox*) override;
    void defaultsEdited (DBDefaults defaults, bool commit) override;
    void buttonClicked (juce::Button*) override;

private:
    // The index into voices of the selection, -1 for none.
    int selectedIndex() const;
    void setTexts();
    void buildDefaultsPanel();

    juce::Label voiceLabel, descriptionLabel, defaultsLabel;
    juce::ComboBox voiceChoice;
    juce::TextEditor description;
    std::unique_ptr<DatabasePropertyPanel> defaultsPanel;
    juce::TextButton resetButton;
    Listener* listener = nullptr;
    VoiceDatabaseInfoArray voices;
    juce::String unavailableName;
    bool hasUnavailableName = false;
    juce::String lastInterfaceLanguage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DBSettingsComponent)
};
