/*
 * Lists the installed voice databases in a combo box, describes the selected one in a read-only
 * text editor and edits its default note settings through a DatabasePropertyPanel. Each combo box
 * item ID is an index into the private copy voices plus one, which is how selectedIndex maps the
 * selection back. Most changes of selection or defaults end in voiceSelectionChanged, which
 * refills the description and the panel. Edits go into the copy and are reported to the listener.
 */
#include "DBSettingsComponent.h"

#include "ui/ApplicationServices.h"
#include "ui/InterfaceFont.h"

DBSettingsComponent::DBSettingsComponent()
{
    addAndMakeVisible (voiceLabel);
    addAndMakeVisible (descriptionLabel);
    addAndMakeVisible (defaultsLabel);
    addAndMakeVisible (voiceChoice);
    addAndMakeVisible (description);
    addAndMakeVisible (resetButton);

    description.setReadOnly (true);
    description.setMultiLine (true, true);
    description.setFont (getInterfaceFontFor (*this));

    // Built before setSize below, since the resized call that setSize triggers dereferences
    // defaultsPanel.
    buildDefaultsPanel();
    voiceChoice.addListener (this);
    resetButton.addListener (this);

    setSize (10, 10);
    refreshVoiceList();
}

DBSettingsComponent::~DBSettingsComponent()
{
    voiceChoice.removeListener (this);
    resetButton.removeListener (this);
}

void DBSettingsComponent::buildDefaultsPanel()
{
    // Replacing the pointer destroys any earlier panel. The new one starts from empty defaults, so
    // the selected voice's own defaults must be loaded afterwards; lookAndFeelChanged does this
    // through setTexts.
    defaultsPanel = std::make_unique<DatabasePropertyPanel> (DBDefaults());
    defaultsPanel->setListener (this);
    addAndMakeVisible (*defaultsPanel);
}

//==============================================================================
void DBSettingsComponent::refreshVoiceList()
{
    voices.clear();
    const auto& installed = VoiceDatabaseList::getInstance();

    for (int i = 0; i < installed.size(); ++i)
        voices.add (installed.get (i));

    // Clearing also drops the selection, so after a refresh only the remembered unavailable name
    // is selected again. IDs are indices plus one because a ComboBox reads ID 0 as no selection.
    // Voices with an empty name get no item, which leaves a gap: names A, empty, B give IDs 1 and
    // 3.
    voiceChoice.clear (juce::dontSendNotification);

    for (int i = 0; i < voices.size(); ++i)
    {
        const auto name = voices.get (i).name;

        if (name.isNotEmpty())
            voiceChoice.addItem (name, i + 1);
    }

    if (hasUnavailableName)
    {
        const auto index = voices.indexOfName (unavailableName);

        if (index >= 0)
            voiceChoice.setSelectedId (index + 1, juce::dontSendNotification);
    }

    voiceSelectionChanged();
}

bool DBSettingsComponent::selectVoiceByName (const juce::String& name)
{
    // A repeated request for the name that is still missing answers true at once and leaves the
    // blank choice untouched.
    if (hasUnavailableName && name == unavailableName)
        return true;

    const auto index = voices.indexOfName (name);

    if (index >= 0)
    {
        // Set without notification, so comboBoxChanged is not called and the listener hears
        // nothing. That is why the view is updated explicitly.
        voiceChoice.setSelectedId (index + 1, juce::dontSendNotification);
        voiceSelectionChanged();
        return true;
    }

    unavailableName = name;
    hasUnavailableName = true;
    voiceChoice.setSelectedId (0, juce::dontSendNotification);
    voiceSelectionChanged();
    return false;
}

int DBSettingsComponent::selectedIndex() const
{
    const auto index = voiceChoice.getSelectedId() - 1;
    return index >= 0 && index < voices.size() ? index : -1;
}

void DBSettingsComponent::updateSelectedDefaults (bool replace, const DBDefaults& given)
{
    auto* entry = voices.getEntry (selectedIndex());

    if (entry == nullptr)
        return;

    if (replace)
        entry->defaults = given;
    else
        entry->defaults.setIfGiven (given);

    voiceSelectionChanged();
}

VoiceDatabaseInfo DBSettingsComponent::getSelectedVoice() const
{
    return voices.get (selectedIndex());
}

juce::String DBSettingsComponent::describe (const VoiceDatabaseInfo& info)
{
    juce::StringArray subLibraries;

    for (const auto& s : info.subLibraries)
    {
        // A default sub-library is marked as default even if it has a range. Otherwise a range is
        // shown only when high exceeds low: 48 and 60 give " (mapped to 48-60)", while equal
        // bounds show the bare name.
        if (s.isDefault)
            subLibraries.add (s.name + TRANS (" (default)"));
        else if (s.pitchRangeHigh > s.pitchRangeLow)
            subLibraries.add (s.name + TRANS (" (mapped to ") + juce::String (s.pitchRangeLow) + "-"
                              + juce::String (s.pitchRangeHigh) + ")");
        else
            subLibraries.add (s.name);
    }

    // Only the first letter is raised: "japanese" becomes "Japanese".
    const auto language = info.language.substring (0, 1).toUpperCase() + info.language.substring (1);

    return TRANS ("Language: ") + language + "\r\n"
           + TRANS ("Phonetic symbol set: ") + info.phoneset.toUpperCase() + "\r\n"
           + TRANS ("Sub-libraries: ") + (subLibraries.isEmpty() ? TRANS ("(none)") : subLibraries.joinIntoString (", "));
}

void DBSettingsComponent::voiceSelectionChanged()
{
    const auto index = selectedIndex();

    // With no selection, the panel gets empty defaults and is disabled so it cannot be edited.
    if (index < 0)
    {
        description.setText ({}, false);
        defaultsPanel->setDefaults (DBDefaults());
        defaultsPanel->setEnabled (false);
        return;
    }

    const auto info = voices.get (index);
    description.setText (describe (info), false);
    defaultsPanel->setDefaults (info.defaults);
    defaultsPanel->setEnabled (true);
}

//==============================================================================
void DBSettingsComponent::comboBoxChanged (juce::ComboBox*)
{
    const auto info = voices.get (selectedIndex());

    // A choice of the voice remembered as unavailable is ignored: neither the view nor the
    // listener is updated.
    if (hasUnavailableName && info.name == unavailableName)
        return;

    voiceSelectionChanged();

    if (listener != nullptr)
        listener->voiceChanged();
}

void DBSettingsComponent::defaultsEdited (DBDefaults defaults, bool commit)
{
    auto* entry = voices.getEntry (selectedIndex());

    if (entry == nullptr)
        return;

    // The panel already shows these values, so only the copy is changed and the listener told.
    // Commit is false while a drag runs.
    entry->defaults = defaults;

    if (listener != nullptr)
        listener->defaultsChanged (commit);
}

void DBSettingsComponent::buttonClicked (juce::Button*)
{
    auto* entry = voices.getEntry (selectedIndex());

    if (entry == nullptr)
        return;

    entry->defaults = DBDefaults();
    voiceSelectionChanged();

    if (listener != nullptr)
        listener->defaultsChanged (true);
}

//==============================================================================
void DBSettingsComponent::setTexts()
{
    voiceLabel.setText (TRANS ("Current voice"), juce::dontSendNotification);
    descriptionLabel.setText (TRANS ("Description"), juce::dontSendNotification);
    defaultsLabel.setText (TRANS ("Default settings"), juce::dontSendNotification);
    resetButton.setButtonText (TRANS ("Reset"));
    voiceSelectionChanged();
}

void DBSettingsComponent::lookAndFeelChanged()
{
    description.applyFontToAllText (getInterfaceFontFor (*this));

    auto* services = ApplicationServices::getInstance();
    const auto language = services != nullptr ? services->getSetting ("interfaceLanguage", {}) : juce::String();

    if (language != lastInterfaceLanguage)
    {
        // Rebuilt so that its section titles and lyric label are translated
        // again.
        lastInterfaceLanguage = language;
        // The new panel has no bounds until resized places it. It shows empty defaults until
        // setTexts below reloads the selected voice's defaults.
        buildDefaultsPanel();
        resized();
    }

    setTexts();
}

void DBSettingsComponent::paint (juce::Graphics& g)
{
    g.fillAll (findColour (juce::ResizableWindow::backgroundColourId));
}

void DBSettingsComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    // The right column starts at 136, or 8 from the right edge when narrower. For example, width
    // 400 gives x 136 and cw 256; below 145 the column has zero width.
    const int x = juce::jmin (w - 8, 136);
    const int cw = w < 145 ? 0 : w - 144;

    voiceLabel.setBounds (8, 8, 120, 25);
    descriptionLabel.setBounds (8, 41, 120, 25);
    defaultsLabel.setBounds (8, 149, 120, 25);
    voiceChoice.setBounds (x, 8, cw, 25);
    description.setBounds (x, 41, cw, 100);
    // The panel spans from 149 down to 41 above the bottom: height 400 gives 149 to 359, with
    // Reset from 367 to 392. Below 191 the panel gets no height.
    defaultsPanel->setBounds (x, juce::jmin (h - 41, 149), cw, h < 191 ? 0 : h - 190);
    resetButton.setBounds (x, h - 33, cw, 25);
}
