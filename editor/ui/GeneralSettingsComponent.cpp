/*
 * Builds the General preferences page from controls placed at fixed positions, and ties each
 * control to one preference key. The constructor reads every key once without notifications, and
 * the listener callbacks write a key back on each user change. The language and scheme boxes are
 * filled from the application folder's translation and colour-scheme files, and each item's id is
 * its position in languageStems or schemeNames plus one, so a selected id maps straight back to a
 * stem. The colour-scheme editor is a modal alert whose combo box and shared colourSelector read
 * and write the current scheme file. colourIdBox is non-null only while that editor runs, and the
 * selector's change callback checks it.
 */
#include "ui/GeneralSettingsComponent.h"

#include "ui/ApplicationServices.h"
#include "ui/PreferenceSettings.h"
#include "ui/ExtendedColourScheme.h"
#include "ui/ModalShow.h"

namespace
{
using PreferenceSettings::getSetting;
using PreferenceSettings::setSetting;

// Null when there are no application services or they return no file; every caller then does
// nothing.
juce::PropertiesFile* schemeFile()
{
    auto* s = ApplicationServices::getInstance();
    return s != nullptr ? s->getColourSchemeFile() : nullptr;
}

// A colour as scheme files store it: hexadecimal ARGB, other characters
// skipped; empty gives transparent black.
juce::Colour parseSchemeColour (const juce::String& text)
{
    // For example, "ff336699" gives an opaque colour, while "336699" reads as 0x00336699, whose
    // alpha is zero.
    return juce::Colour ((juce::uint32) text.getHexValue32());
}

// The text between the last slash and the last dot after it.
juce::String fileStem (const juce::String& path)
{
    // For example, "/x/y/dark.theme.xml" gives "dark.theme", and a name without a dot, such as
    // "README", comes back whole.
    auto name = path.fromLastOccurrenceOf ("/", false, false);
    return name.containsChar ('.') ? name.upToLastOccurrenceOf (".", false, false) : name;
}

// The caller owns the returned label; the parent only holds it as a child.
std::unique_ptr<juce::Label> makeLabel (juce::Component& parent, int x, int y, int w)
{
    auto label = std::make_unique<juce::Label>();
    label->setFont (juce::Font (15.0f, juce::Font::plain));
    label->setJustificationType (juce::Justification::centredLeft);
    label->setBounds (x, y, w, 24);
    parent.addAndMakeVisible (*label);
    return label;
}

std::unique_ptr<juce::Slider> makeSlider (juce::Component& parent, juce::Slider::Listener& listener,
                                          int x, int y, int w, double low, double high, double step)
{
    // The listener receives both value changes and drag ends; the right-hand text box stays
    // editable and is 56 by 20 pixels.
    auto slider = std::make_unique<juce::Slider> (juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight);
    slider->setTextBoxStyle (juce::Slider::TextBoxRight, false, 56, 20);
    slider->setRange (low, high, step);
    slider->setBounds (x, y, w, 24);
    slider->addListener (&listener);
    parent.addAndMakeVisible (*slider);
    return slider;
}

constexpr int colourSelectorFlags = juce::ColourSelector::showAlphaChannel | juce::ColourSelector::showColourAtTop
                                  | juce::ColourSelector::editableColour | juce::ColourSelector::showSliders
                                  | juce::ColourSelector::showColourspace;

// Results of the colour-scheme editor's buttons; Escape closes it as "OK".
constexpr int schemeEditorDone = 1;
constexpr int schemeEditorCopyFrom = 2;
}

//==============================================================================
GeneralSettingsComponent::GeneralSettingsComponent()
    : colourSelector (colourSelectorFlags)
{
    // The bounds are fixed here and resized does nothing, so these coordinates are the page's
    // whole layout inside its 500 by 350 size.
    languageLabel = makeLabel (*this, 8, 8, 168);
    languageBox = std::make_unique<juce::ComboBox>();
    languageBox->setBounds (184, 8, 192, 24);
    addAndMakeVisible (*languageBox);

    schemeLabel = makeLabel (*this, 8, 40, 168);
    schemeBox = std::make_unique<juce::ComboBox>();
    schemeBox->setBounds (184, 40, 192, 24);
    addAndMakeVisible (*schemeBox);

    editSchemeButton = std::make_unique<juce::TextButton>();
    editSchemeButton->setBounds (384, 40, 56, 24);
    addAndMakeVisible (*editSchemeButton);

    openGLToggle = std::make_unique<juce::ToggleButton>();
    openGLToggle->setBounds (8, 208, 424, 24);
    addAndMakeVisible (*openGLToggle);

    fontLabel = makeLabel (*this, 8, 72, 168);
    lyricFontLabel = makeLabel (*this, 8, 104, 168);
    // Both font sliders run from 0.75 to 1.25 in steps of 0.05, which gives eleven positions with
    // 1.0 in the middle.
    fontSlider = makeSlider (*this, *this, 176, 72, 264, 0.75, 1.25, 0.05);
    lyricFontSlider = makeSlider (*this, *this, 176, 104, 264, 0.75, 1.25, 0.05);

    alwaysOnTopToggle = std::make_unique<juce::ToggleButton>();
    alwaysOnTopToggle->setBounds (8, 240, 424, 24);
    // Added hidden: its key is still read and written, but the toggle shows only if something else
    // makes it visible.
    addChildComponent (*alwaysOnTopToggle);

    refreshRateLabel = makeLabel (*this, 8, 168, 168);
    refreshRateSlider = makeSlider (*this, *this, 176, 169, 264, 12.0, 60.0, 1.0);
    refreshRateSlider->setTextValueSuffix (" Hz");
    // Puts 30 Hz at the middle of the track, so the lower part from 12 to 30 gets as much travel
    // as the upper part from 30 to 60.
    refreshRateSlider->setSkewFactorFromMidPoint (30.0);

    uiScaleLabel = makeLabel (*this, 8, 136, 168);
    uiScaleSlider = makeSlider (*this, *this, 176, 136, 264, 0.5, 4.0, 0.1);
    // Puts 1.0 at the middle of the track, so the lower part from 0.5 to 1.0 is as long as the
    // upper part from 1.0 to 4.0.
    uiScaleSlider->setSkewFactorFromMidPoint (1.0);

    for (auto* box : { languageBox.get(), schemeBox.get() })
    {
        box->setTextWhenNoChoicesAvailable (TRANS ("(no choices)"));
        box->addListener (this);
    }

    for (auto* button : { static_cast<juce::Button*> (editSchemeButton.get()),
                          static_cast<juce::Button*> (openGLToggle.get()),
                          static_cast<juce::Button*> (alwaysOnTopToggle.get()) })
        button->addListener (this);

    // Sets every translated text; lookAndFeelChanged runs the same call again, so TRANS reads
    // whatever mappings are current at that time.
    updateTexts();

    // With dontSendNotification, loading these values calls no listener, so building the page
    // writes nothing back. A missing key gives the defaults 1, 1, 40 and 1, and each toggle is on
    // only for a stored "1".
    fontSlider->setValue (getSetting ("globalFontScaling", "1").getDoubleValue(), juce::dontSendNotification);
    lyricFontSlider->setValue (getSetting ("globalFontLyricScaling", "1").getDoubleValue(), juce::dontSendNotification);
    refreshRateSlider->setValue (getSetting ("playheadRefreshRate", "40").getDoubleValue(), juce::dontSendNotification);
    uiScaleSlider->setValue (getSetting ("globalUIScaling", "1").getDoubleValue(), juce::dontSendNotification);
    openGLToggle->setToggleState (getSetting ("enableOpenGLGUIRenderer", "") == "1", juce::dontSendNotification);
    alwaysOnTopToggle->setToggleState (getSetting ("alwaysOnTop", "") == "1", juce::dontSendNotification);

    // Without this listener, colours picked in the editor would never reach
    // changeListenerCallback, so nothing would be written to the scheme file.
    colourSelector.addChangeListener (this);
    fillLanguageBox();
    fillSchemeBox();
    setSize (500, 350);
}

GeneralSettingsComponent::~GeneralSettingsComponent()
{
    colourSelector.removeChangeListener (this);
}

void GeneralSettingsComponent::updateTexts()
{
    languageLabel->setText (TRANS ("GUI Language"), juce::dontSendNotification);
    schemeLabel->setText (TRANS ("Color Scheme"), juce::dontSendNotification);
    fontLabel->setText (TRANS ("Font Scaling (Interface)"), juce::dontSendNotification);
    lyricFontLabel->setText (TRANS ("Font Scaling (Lyrics)"), juce::dontSendNotification);
    refreshRateLabel->setText (TRANS ("Playhead Refresh Rate"), juce::dontSendNotification);
    uiScaleLabel->setText (TRANS ("Global UI Scaling"), juce::dontSendNotification);
    editSchemeButton->setButtonText (TRANS ("Edit..."));
    alwaysOnTopToggle->setButtonText (TRANS ("Make the editor window always on top"));
    openGLToggle->setButtonText (TRANS ("Enable OpenGL-based GUI rendering"));
}

void GeneralSettingsComponent::lookAndFeelChanged()
{
    updateTexts();
}

void GeneralSettingsComponent::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

// Empty on purpose: every child got fixed bounds in the constructor.
void GeneralSettingsComponent::resized()
{
}

//==============================================================================
juce::StringArray GeneralSettingsComponent::listFilesSorted (const juce::File& folder, const juce::String& pattern)
{
    juce::StringArray paths;

    // Not recursive, and findFiles leaves out folders, so only the folder's own matching files are
    // listed.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, pattern, juce::File::findFiles))
        paths.add (entry.getFile().getFullPathName());

    // The sort is case-sensitive, so for example "Zeta.xml" comes before "alpha.xml".
    paths.sort (false);
    return paths;
}

void GeneralSettingsComponent::fillLanguageBox()
{
    // English is always item 1 with the stem "en-us". It stays selected unless a translation
    // file's language name equals the name of the current mappings.
    languageBox->clear (juce::dontSendNotification);
    languageStems.clear();
    languageBox->addItem ("English", 1);
    languageStems.add ("en-us");
    languageBox->setSelectedId (1, juce::dontSendNotification);

    auto* current = juce::LocalisedStrings::getCurrentMappings();
    const auto currentName = current != nullptr ? current->getLanguageName() : juce::String();

    for (auto& path : listFilesSorted (getApplicationFolder().getChildFile ("translations"), "*.txt"))
    {
        languageStems.add (fileStem (path));
        const auto name = juce::LocalisedStrings (juce::File (path), false).getLanguageName();

        // A file without a language name gets no item, but keeps its place
        // in the stems so that every id is its stem's position + 1.
        if (name.isEmpty())
            continue;

        // Worked example: a.txt named "Deutsch", b.txt with no name and c.txt named "Français"
        // give the stems en-us, a, b, c and the ids 1, 2 and 4. Choosing id 4 stores stem "c".
        languageBox->addItem (name, languageStems.size());

        // With no current mappings nothing matches, so English stays selected.
        if (current != nullptr && name == currentName)
            languageBox->setSelectedId (languageStems.size(), juce::dontSendNotification);
    }
}

void GeneralSettingsComponent::fillSchemeBox()
{
    schemeBox->clear (juce::dontSendNotification);
    schemeNames.clear();
    auto* appServices = ApplicationServices::getInstance();
    const auto currentScheme = appServices != nullptr ? appServices->getColourSchemeName() : juce::String();

    for (auto& path : listFilesSorted (getApplicationFolder().getChildFile ("color-schemes"), "*.xml"))
    {
        const auto stem = fileStem (path);
        schemeNames.add (stem);

        // Only a file named ".xml" gives an empty stem. It gets no item but keeps its place, so
        // ids still equal position plus one.
        if (stem.isEmpty())
            continue;

        schemeBox->addItem (stem, schemeNames.size());

        // An exact match is needed; if no stem matches, the box shows no selection.
        if (stem == currentScheme)
            schemeBox->setSelectedId (schemeNames.size(), juce::dontSendNotification);
    }

    // Enabled whenever any file was listed, including one that got no item.
    editSchemeButton->setEnabled (! schemeNames.isEmpty());
}

//==============================================================================
void GeneralSettingsComponent::comboBoxChanged (juce::ComboBox* box)
{
    // Id 0 means nothing is selected, for example after clear; it gives -1 and is ignored.
    const int index = box->getSelectedId() - 1;

    if (index < 0)
        return;

    if (box == languageBox.get())
    {
        // The stem is stored, not the shown language name, for example "en-us" for English.
        setSetting ("interfaceLanguage", languageStems[index]);
    }
    else if (box == schemeBox.get())
    {
        // The scheme applies at once; the choice is stored even when its
        // file has gone since the list was made.
        if (auto* s = ApplicationServices::getInstance())
            s->loadColourScheme (schemeNames[index]);

        setSetting ("colorScheme", schemeNames[index]);
    }
    else if (box == colourIdBox)
    {
        // Fires once asynchronously when the editor opens, and again on every choice of a colour
        // key.
        loadSelectedColour();
    }
}

void GeneralSettingsComponent::loadSelectedColour()
{
    auto* file = schemeFile();
    const int id = colourIdBox->getSelectedId();

    // An id below 1 means no key is chosen, so there is no colour to load.
    if (file == nullptr || id < 1)
        return;

    // Sent without notification, so loading a colour does not call changeListenerCallback and
    // rewrite the same value to the file.
    colourSelector.setCurrentColour (parseSchemeColour (file->getValue (colourNames[id - 1], {})),
                                     juce::dontSendNotification);

    // Rebuilt, so that each item shows its colour as it is now.
    colourIdBox->clear (juce::dontSendNotification);
    juce::Array<juce::Colour> colours;
    // Only the menu items are needed here; the colours array is thrown away.
    fillColourMenu (colourNames, colours, *colourIdBox->getRootMenu());
    colourIdBox->setSelectedId (id, juce::dontSendNotification);
}

void GeneralSettingsComponent::buttonClicked (juce::Button* button)
{
    if (button == editSchemeButton.get())
        showColourSchemeEditor();
    else if (button == openGLToggle.get())
        setSetting ("enableOpenGLGUIRenderer", button->getToggleState() ? "1" : "0");
    else if (button == alwaysOnTopToggle.get())
        setSetting ("alwaysOnTop", button->getToggleState() ? "1" : "0");
}

void GeneralSettingsComponent::sliderValueChanged (juce::Slider* slider)
{
    // Written at every step of a drag, unlike the UI scale, which waits for sliderDragEnded.
    if (slider == fontSlider.get())
        setSetting ("globalFontScaling", slider->getValue());
    else if (slider == lyricFontSlider.get())
        setSetting ("globalFontLyricScaling", slider->getValue());
    else if (slider == refreshRateSlider.get())
        setSetting ("playheadRefreshRate", slider->getValue());
}

void GeneralSettingsComponent::sliderDragEnded (juce::Slider* slider)
{
    // The whole interface rescales: once per drag, not at every step.
    if (slider == uiScaleSlider.get())
        setSetting ("globalUIScaling", slider->getValue());
}

void GeneralSettingsComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // Changes made while the editor is closed, when colourIdBox is null, are not written.
    if (source != &colourSelector || colourIdBox == nullptr)
        return;

    const int id = colourIdBox->getSelectedId();
    auto* file = schemeFile();

    // The colour is written under the chosen key in the form ExtendedColourScheme::toPropertyText
    // gives, so the file stays current while the user drags the selector.
    if (id >= 1 && file != nullptr)
        file->setValue (colourNames[id - 1], ExtendedColourScheme::toPropertyText (colourSelector.getCurrentColour()));
}

//==============================================================================
void GeneralSettingsComponent::fillColourMenu (const juce::StringArray& names, juce::Array<juce::Colour>& colours,
                                               juce::PopupMenu& menu) const
{
    auto* file = schemeFile();

    if (file == nullptr)
        return;

    for (int i = 0; i < names.size(); ++i)
    {
        // A key with no value gives an empty text, which reads as transparent black.
        const auto colour = parseSchemeColour (file->getValue (names[i], {}));
        juce::PopupMenu::Item item (names[i]);
        // Ids start at 1 so that an id of 0 can mean no selection, and colourNames[id - 1] finds
        // the key again.
        item.itemID = i + 1;
        item.colour = colour;
        menu.addItem (std::move (item));
        colours.add (colour);
    }
}

void GeneralSettingsComponent::showColourSchemeEditor()
{
    auto* file = schemeFile();

    if (file == nullptr)
        return;

    // The keys the file holds, in its order: a colour of the 39 that the
    // file lacks is not offered, a key added by hand is.
    colourNames = file->getAllProperties().getAllKeys();

    juce::AlertWindow window (TRANS ("Edit Color Scheme"), {}, juce::MessageBoxIconType::NoIcon);
    window.addComboBox ("cboxCSProperty", {}, TRANS ("Color ID"));
    // The box belongs to the alert window, so the pointer is valid only while this function runs;
    // it is cleared before the function returns.
    colourIdBox = window.getComboBoxComponent ("cboxCSProperty");
    colourIdBox->addListener (this);
    juce::Array<juce::Colour> colours;
    fillColourMenu (colourNames, colours, *colourIdBox->getRootMenu());
    // Sent asynchronously, so loadSelectedColour runs from the modal loop once the alert is
    // showing, and the first key's colour is loaded.
    colourIdBox->setSelectedId (1, juce::sendNotificationAsync);

    colourSelector.setSize (colourIdBox->getWidth(), 400);
    window.addCustomComponent (&colourSelector);
    window.addButton (TRANS ("OK"), schemeEditorDone, juce::KeyPress (juce::KeyPress::returnKey));
    window.addButton (TRANS ("Copy From..."), schemeEditorCopyFrom);
    // Escape returns a result that is not schemeEditorCopyFrom, so it ends the loop just like
    // "OK".
    window.setEscapeKeyCancels (true);

    // The modal loops dispatch other events that may delete this component. Every step after a
    // loop checks self before it touches a member.
    juce::Component::SafePointer<GeneralSettingsComponent> self (this);

    // "Copy From..." closes the alert, shows the menu, then shows the alert again with the same
    // box and selector; any other result ends the editor.
    while (ModalShow::showAlert (window) == schemeEditorCopyFrom && self != nullptr)
    {
        juce::PopupMenu menu;
        colours.clearQuick();
        fillColourMenu (colourNames, colours, menu);
        const int chosen = ModalShow::showMenu (menu);

        if (self == nullptr)
            return;

        // A colour equal to the current one is skipped, so nothing is rewritten. The synchronous
        // notification makes changeListenerCallback write the copied colour to the chosen key
        // before the alert shows again.
        if (chosen >= 1 && chosen <= colours.size() && colours[chosen - 1] != colourSelector.getCurrentColour())
            colourSelector.setCurrentColour (colours[chosen - 1], juce::sendNotificationSync);
    }

    if (self == nullptr)
        return;

    // Detaching and clearing colourIdBox makes later selector changes skip the file, since
    // changeListenerCallback tests colourIdBox for null.
    colourIdBox->removeListener (this);
    colourIdBox = nullptr;
    // Takes the member selector out of the local window before the window is destroyed, so it can
    // be added again the next time the editor opens.
    window.removeCustomComponent (0);
}
