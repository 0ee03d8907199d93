/*
 * Builds the preferences' Behaviors tab from the row tables below, and each callback finds its
 * control by comparing pointers with those arrays. Every control is built at a fixed position in
 * the constructor, so resized does no layout. The constructor shows the stored values with
 * dontSendNotification, so showing them writes nothing back. updateTexts sets the translated texts
 * and rebuilds the six mouse-button choices from the stored modes. Each change writes its key at
 * once through PreferenceSettings::setSetting; mouse-button changes go through the services'
 * loadMouseButtonModes and saveMouseButtonModes instead.
 */
#include "ui/BehaviorSettingsComponent.h"

#include "model/ScoreImport.h"
#include "ui/ApplicationServices.h"
#include "ui/PreferenceSettings.h"

namespace
{
// One mouse-wheel row: its untranslated label, the modifier key with the text used when it is
// absent, the reversal key, and the y shared by its label, choice and toggle.
struct WheelRow
{
    const char* label;
    const char* modifierKey;
    const char* modifierDefault;
    const char* reversalKey;
    int y;
};

// The rows sit 32 px apart. Vertical navigation's default is the empty text, which the constructor
// shows as item 3, no modifier.
const WheelRow wheelRows[3] = {
    { "Horizontal Navigation", "horizontalNavigationModifier", "Shift", "horizontalNavigationReversal", 8 },
    { "Horizontal Zooming", "horizontalZoomingModifier", "Command", "horizontalZoomingReversal", 40 },
    { "Vertical Navigation", "verticalNavigationModifier", "", "verticalNavigationReversal", 72 },
};

// The modifier choices' items: item 1 "Shift", 2 "Command", 3 no modifier.
const char* const modifierValues[3] = { "Shift", "Command", "" };

// Two columns: the left at x 20 and 120, the right at 256 and 354. The rows at y 132 and 166 fall
// inside the default-mode group (108 to 204), and those at 240 and 274 inside the note-creation
// group (216 to 312).
struct MouseButtonRow
{
    const char* label;
    int labelX, choiceX, y;
};

// In the order of MouseButtonModes' stored positions 3 to 8.
const MouseButtonRow mouseButtonRows[6] = {
    { "Left Button", 20, 120, 132 },
    { "Double Click", 256, 354, 132 },
    { "Right Button", 20, 120, 166 },
    { "Left Button", 20, 120, 240 },
    { "Double Click", 256, 354, 240 },
    { "Right Button", 20, 120, 274 },
};

// The autosave choice's items in order, as seconds.
const int autosaveSeconds[4] = { 0, 60, 300, 600 };

// A toggle shows as on only when the stored text is exactly "1"; any other text, including an
// empty one, shows it off.
struct ToggleKey
{
    const char* key;
    const char* defaultValue;
};

const ToggleKey detachKey { "detachNoteProperties", "0" };
const ToggleKey followMouseKey { "notePropertyFollowMouse", "0" };
const ToggleKey pageTurnKey { "autoPlaybackPageTurn", "1" };

// Null when no services exist, so each caller checks before use.
ApplicationServices* services() { return ApplicationServices::getInstance(); }

using PreferenceSettings::getSetting;
using PreferenceSettings::setSetting;

// With no services the fixed modes are shown, and changes to the mouse-button choices are not
// saved.
MouseButtonModes storedModes()
{
    auto* s = services();
    return s != nullptr ? s->loadMouseButtonModes() : MouseButtonModes { 1, 2, 3, 1, 2, 3, 2, 3, 1 };
}
}

//==============================================================================
std::unique_ptr<juce::Label> BehaviorSettingsComponent::makeLabel (int x, int y, int w)
{
    // Every control is 24 px tall. The unique_ptr members own the controls, and addAndMakeVisible
    // only makes each one a child.
    auto label = std::make_unique<juce::Label>();
    label->setJustificationType (juce::Justification::centredLeft);
    label->setBounds (x, y, w, 24);
    addAndMakeVisible (*label);
    return label;
}

// Registering this component as listener lets comboBoxChanged see every box, which tells them
// apart by pointer.
std::unique_ptr<juce::ComboBox> BehaviorSettingsComponent::makeBox (int x, int y, int w)
{
    auto box = std::make_unique<juce::ComboBox>();
    box->setBounds (x, y, w, 24);
    box->setTextWhenNoChoicesAvailable (TRANS ("(no choices)"));
    box->addListener (this);
    addAndMakeVisible (*box);
    return box;
}

std::unique_ptr<juce::ToggleButton> BehaviorSettingsComponent::makeToggle (int x, int y, int w)
{
    auto toggle = std::make_unique<juce::ToggleButton>();
    toggle->setBounds (x, y, w, 24);
    toggle->addListener (this);
    addAndMakeVisible (*toggle);
    return toggle;
}

BehaviorSettingsComponent::BehaviorSettingsComponent()
{
    for (size_t i = 0; i < 3; ++i)
    {
        modifierLabels[i] = makeLabel (8, wheelRows[i].y, 168);
        modifierBoxes[i] = makeBox (184, wheelRows[i].y, 192);
        // Item ids start at 1, so ids 1 to 3 match modifierValues' order.
        modifierBoxes[i]->addItemList ({ "Shift + Mousewheel", "Ctrl + Mousewheel", "Mousewheel" }, 1);
        reversalToggles[i] = makeToggle (384, wheelRows[i].y, 112);
    }

    defaultModeGroup = std::make_unique<juce::GroupComponent>();
    defaultModeGroup->setBounds (8, 108, 488, 96);
    addAndMakeVisible (*defaultModeGroup);
    noteCreationGroup = std::make_unique<juce::GroupComponent>();
    noteCreationGroup->setBounds (8, 216, 488, 96);
    addAndMakeVisible (*noteCreationGroup);

    for (size_t i = 0; i < 6; ++i)
    {
        const auto& row = mouseButtonRows[i];
        mouseButtonLabels[i] = makeLabel (row.labelX, row.y, 96);
        mouseButtonBoxes[i] = makeBox (row.choiceX, row.y, 112);
    }

    autosaveLabel = makeLabel (8, 328, 168);
    autosaveBox = makeBox (184, 328, 192);
    autosaveBox->addItemList ({ "off", "every minute", "every 5 minutes", "every 10 minutes" }, 1);
    autosaveRenameToggle = makeToggle (184, 360, 200);

    previewVolumeLabel = makeLabel (8, 392, 168);
    // The slider keeps values within 0 to 2 in steps of 0.1, so a stored volume outside that range
    // shows clamped.
    previewVolumeSlider = std::make_unique<juce::Slider> (juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight);
    previewVolumeSlider->setTextBoxStyle (juce::Slider::TextBoxRight, false, 88, 20);
    previewVolumeSlider->setRange (0.0, 2.0, 0.1);
    previewVolumeSlider->setTextValueSuffix (" x");
    previewVolumeSlider->setBounds (176, 392, 296, 24);
    previewVolumeSlider->addListener (this);
    addAndMakeVisible (*previewVolumeSlider);

    detachToggle = makeToggle (8, 432, 432);
    followMouseToggle = makeToggle (8, 464, 432);
    pageTurnToggle = makeToggle (8, 496, 432);

    // The stored values, set without writing them back.
    for (size_t i = 0; i < 3; ++i)
    {
        // For example, a stored "Command" selects 2; any text other than "Shift" or "Command",
        // empty included, selects 3.
        const auto modifier = getSetting (wheelRows[i].modifierKey, wheelRows[i].modifierDefault);
        modifierBoxes[i]->setSelectedId (modifier == "Shift" ? 1 : modifier == "Command" ? 2 : 3,
                                         juce::dontSendNotification);
        reversalToggles[i]->setToggleState (getSetting (wheelRows[i].reversalKey, "0") == "1",
                                            juce::dontSendNotification);
    }

    // The rename option uses PreferenceSettings' own reader rather than a "1" comparison.
    autosaveRenameToggle->setToggleState (PreferenceSettings::renamesAutosavedFiles (services()),
                                          juce::dontSendNotification);
    detachToggle->setToggleState (getSetting (detachKey.key, detachKey.defaultValue) == "1",
                                  juce::dontSendNotification);
    followMouseToggle->setToggleState (getSetting (followMouseKey.key, followMouseKey.defaultValue) == "1",
                                       juce::dontSendNotification);
    pageTurnToggle->setToggleState (getSetting (pageTurnKey.key, pageTurnKey.defaultValue) == "1",
                                    juce::dontSendNotification);

    // An interval other than the four offered selects nothing.
    const int interval = parseDecimalInt (getSetting ("autosaveInterval", "0"));
    // Cleared first: for example, a stored 120 matches no entry and leaves id 0, while 300 selects
    // id 3.
    autosaveBox->setSelectedId (0, juce::dontSendNotification);

    for (int i = 0; i < 4; ++i)
        if (interval == autosaveSeconds[i])
            autosaveBox->setSelectedId (i + 1, juce::dontSendNotification);

    previewVolumeSlider->setValue (getSetting ("previewVolume", "0.8").getDoubleValue(), juce::dontSendNotification);

    // The mouse-button choices have no items until this call fills them.
    updateTexts();
    // Changing the size from zero also calls resized, and with it updateTexts once more.
    setSize (600, 540);
}

BehaviorSettingsComponent::~BehaviorSettingsComponent() = default;

void BehaviorSettingsComponent::updateTexts()
{
    for (size_t i = 0; i < 3; ++i)
    {
        modifierLabels[i]->setText (TRANS (wheelRows[i].label), juce::dontSendNotification);
        reversalToggles[i]->setButtonText (TRANS ("Reversed"));
    }

    defaultModeGroup->setText (TRANS ("Default Mode"));
    noteCreationGroup->setText (TRANS ("Note Creation Mode"));
    autosaveLabel->setText (TRANS ("Autosave"), juce::dontSendNotification);
    autosaveRenameToggle->setButtonText (TRANS ("Rename autosaved files."));
    previewVolumeLabel->setText (TRANS ("Pitch Preview Volume"), juce::dontSendNotification);
    detachToggle->setButtonText (TRANS ("View and edit note properties in a separate window."));
    followMouseToggle->setButtonText (TRANS ("Reposition Note Property panel to follow the mouse cursor."));
    pageTurnToggle->setButtonText (TRANS ("Auto page turning during playback."));

    // The mouse-button choices always show the stored modes.
    const auto modes = storedModes();

    for (size_t i = 0; i < 6; ++i)
    {
        mouseButtonLabels[i]->setText (TRANS (mouseButtonRows[i].label), juce::dontSendNotification);
        auto& box = *mouseButtonBoxes[i];
        // Cleared first so that repeated calls do not add duplicate items; dontSendNotification
        // keeps the rebuild from saving anything.
        box.clear (juce::dontSendNotification);
        box.addItem (TRANS ("select"), MouseAction::select);
        box.addItem (TRANS ("create"), MouseAction::create);
        box.addItem (TRANS ("delete"), MouseAction::remove);
        // The stored mode is used directly as the item id, so a stored code that matches no item
        // shows an empty choice.
        box.setSelectedId (modes[i + 3], juce::dontSendNotification);
    }
}

void BehaviorSettingsComponent::lookAndFeelChanged()
{
    updateTexts();
}

void BehaviorSettingsComponent::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

// Bounds are fixed, so resizing only refreshes texts and re-reads the stored mouse-button modes.
void BehaviorSettingsComponent::resized()
{
    updateTexts();
}

//==============================================================================
void BehaviorSettingsComponent::comboBoxChanged (juce::ComboBox* box)
{
    const int id = box->getSelectedId();

    // Id 0 means nothing is selected, as after an unmatched autosave interval, and writes nothing.
    if (id == 0)
        return;

    // Read before the box is identified, although only the mouse-button branch uses it.
    auto modes = storedModes();

    if (box == autosaveBox.get())
    {
        // jlimit keeps the index inside autosaveSeconds; for example, id 3 stores "300".
        setSetting ("autosaveInterval", juce::String (autosaveSeconds[juce::jlimit (1, 4, id) - 1]));
        return;
    }

    for (size_t i = 0; i < 3; ++i)
    {
        if (box == modifierBoxes[i].get())
        {
            // Id 3 stores the empty text, meaning no modifier.
            setSetting (wheelRows[i].modifierKey, modifierValues[juce::jlimit (1, 3, id) - 1]);
            return;
        }
    }

    for (size_t i = 0; i < 6; ++i)
    {
        if (box == mouseButtonBoxes[i].get())
        {
            // For example, the fourth box (note creation, left button) sets position 7. The other
            // positions keep their stored values, and all six are written back.
            modes[i + 3] = id;

            if (auto* s = services())
                s->saveMouseButtonModes (modes);

            return;
        }
    }
}

void BehaviorSettingsComponent::buttonClicked (juce::Button* button)
{
    // Every toggle stores "1" or "0", the form its reader compares against.
    const auto value = button->getToggleState() ? "1" : "0";

    // Separate from the else-if chain below; each button is a distinct object, so at most one key
    // is written per click.
    for (size_t i = 0; i < 3; ++i)
        if (button == reversalToggles[i].get())
            setSetting (wheelRows[i].reversalKey, value);

    if (button == autosaveRenameToggle.get())
        setSetting (PreferenceSettings::autosaveRenameKey, value);
    else if (button == detachToggle.get())
        setSetting (detachKey.key, value);
    else if (button == followMouseToggle.get())
        setSetting (followMouseKey.key, value);
    else if (button == pageTurnToggle.get())
        setSetting (pageTurnKey.key, value);
}

void BehaviorSettingsComponent::sliderValueChanged (juce::Slider* slider)
{
    // The slider's double is passed as is, and setSetting stores it as text.
    if (slider == previewVolumeSlider.get())
        setSetting ("previewVolume", slider->getValue());
}
