/*
 * Builds the option dialogs of the score importers and the MIDI exporter, and asks them modally.
 * Each factory function builds a ScoreOptionsDialog with ticked toggles or a check-box track list,
 * plus OK (1) and Cancel (0). The ScoreImportDialogs methods show the dialog through
 * ModalShow::showAlert and read the toggles back by index or take the list's ticks. Any answer
 * other than 1 sets the declined flag. The order in which a factory adds its toggles is the order
 * in which its show method reads them, so the two must change together.
 */
#include "ui/ScoreImportDialogs.h"

#include "ui/ModalShow.h"

namespace
{
// Width of the track list; the row height is also set on the list so that the size computed from
// it matches the drawn rows.
constexpr int listWidth = 350;
constexpr int listRowHeight = 25;
// Caps the list height computed as rows times 25 plus 8; for example, 10 rows give 258, which is
// cut to 200, and the list scrolls.
constexpr int listMaxHeight = 200;

// Texts of the VSQX toggles, in the order showVsqxImportOptions maps toggle i onto its i-th flag,
// so inserting a text here shifts every later flag.
const char* const vsqxToggleTexts[] = {
    "Show Phonemes in Comments",
    "Import DYN Parameter",
    "Import PIT and PBS Parameters",
    "Import BRE Parameter",
    "Import GEN Parameter",
    "Approximate BRI using Tension",
    "Convert Out-of-Range DYN to Voicing",
};
}

//==============================================================================
std::unique_ptr<juce::ToggleButton> makeOptionToggle (bool initialState, const juce::String& text)
{
    auto toggle = std::make_unique<juce::ToggleButton> (text);
    toggle->setToggleState (initialState, juce::dontSendNotification);
    toggle->setSize (250, 25);
    // Return after a click answers the dialog, not the toggle.
    toggle->setMouseClickGrabsKeyboardFocus (false);
    return toggle;
}

// Passes the translated title and an empty message; the content is only the custom components
// added afterwards.
ScoreOptionsDialog::ScoreOptionsDialog (const juce::String& title, juce::Component* associatedComponent)
    : AlertWindow (TRANS (title), {}, juce::MessageBoxIconType::NoIcon, associatedComponent)
{
    setEscapeKeyCancels (true);
}

// Members are destroyed after this body and before the AlertWindow base, so the window's component
// list is emptied here while its entries are still alive.
ScoreOptionsDialog::~ScoreOptionsDialog()
{
    // The window only shows its custom components; they are ours.
    while (getNumCustomComponents() > 0)
        removeCustomComponent (0);
}

juce::ToggleButton& ScoreOptionsDialog::addOptionToggle (const juce::String& text)
{
    // The toggle always starts ticked; the OwnedArray keeps it and the window only shows it.
    auto* toggle = toggles.add (makeOptionToggle (true, TRANS (text)));
    addCustomComponent (toggle);
    return *toggle;
}

CheckBoxListComponent& ScoreOptionsDialog::addTrackList (std::unique_ptr<CheckBoxListComponent> newList,
                                                         const juce::String& caption)
{
    // Only one list is held, and getTrackList returns the last one added.
    list = std::move (newList);
    // The alert window draws a custom component's name as its caption.
    list->setName (TRANS (caption));
    list->setSize (listWidth, juce::jmin (listRowHeight * list->getNumRows() + 8, listMaxHeight));
    list->setRowHeight (listRowHeight);
    // Refreshes the rows only after the row height is set.
    list->updateContent();
    addCustomComponent (list.get());
    return *list;
}

void ScoreOptionsDialog::addOkCancel()
{
    // Return answers OK and Escape answers Cancel; the show methods treat any result other than 1
    // as declined.
    addButton (TRANS ("OK"), 1, juce::KeyPress (juce::KeyPress::returnKey));
    addButton (TRANS ("Cancel"), 0, juce::KeyPress (juce::KeyPress::escapeKey));
}

//==============================================================================
std::unique_ptr<ScoreOptionsDialog> createVprImportOptionsDialog (juce::Component* associatedComponent)
{
    auto dialog = std::make_unique<ScoreOptionsDialog> ("Import VPR", associatedComponent);
    dialog->addOptionToggle ("Show Phonemes in Comments");
    dialog->addOptionToggle ("Import Pitchbend Parameters");
    dialog->addOkCancel();
    return dialog;
}

std::unique_ptr<ScoreOptionsDialog> createVsqxImportOptionsDialog (juce::Component* associatedComponent)
{
    auto dialog = std::make_unique<ScoreOptionsDialog> ("Import VSQX", associatedComponent);

    for (auto* text : vsqxToggleTexts)
        dialog->addOptionToggle (text);

    dialog->addOkCancel();
    return dialog;
}

std::unique_ptr<ScoreOptionsDialog> createMidiExportTrackChooser (const Project& project,
                                                                  juce::Component* associatedComponent)
{
    auto dialog = std::make_unique<ScoreOptionsDialog> ("Export Midi", associatedComponent);
    dialog->addTrackList (createTrackCheckBoxList ({}, project), "Tracks to Export");
    dialog->addOkCancel();
    return dialog;
}

std::unique_ptr<ScoreOptionsDialog> createMidiImportTrackChooser (const juce::Array<MidiImportTrackInfo>& rows,
                                                                  juce::Component* associatedComponent)
{
    juce::StringArray names;
    juce::Array<bool> ticks;

    // Each MIDI track gets a row labelled with its index, and only tracks with notes start ticked;
    // for example, a track with noteCount 0 starts unticked.
    for (int i = 0; i < rows.size(); ++i)
    {
        names.add (midiImportRowLabel (rows.getReference (i), i));
        ticks.add (rows.getReference (i).noteCount > 0);
    }

    auto dialog = std::make_unique<ScoreOptionsDialog> ("Import Midi", associatedComponent);
    dialog->addTrackList (std::make_unique<CheckBoxListComponent> (names, ticks, juce::Array<bool>()),
                          "Tracks to Import");
    dialog->addOkCancel();
    return dialog;
}

//==============================================================================
VprImportOptions ScoreImportDialogs::showVprImportOptions()
{
    auto dialog = createVprImportOptionsDialog (owner);
    VprImportOptions options;

    // Cancel, Escape or any other non-1 result returns default options with cancelled set.
    if (ModalShow::showAlert (*dialog) != 1)
    {
        declined = true;
        options.cancelled = true;
        return options;
    }

    // Toggles 0 and 1 are read in the order createVprImportOptionsDialog added them.
    options.showPhonemesInComments = dialog->getOptionToggle (0)->getToggleState();
    options.importPitchBend = dialog->getOptionToggle (1)->getToggleState();
    return options;
}

VsqxImportOptions ScoreImportDialogs::showVsqxImportOptions()
{
    auto dialog = createVsqxImportOptionsDialog (owner);
    VsqxImportOptions options;

    if (ModalShow::showAlert (*dialog) != 1)
    {
        declined = true;
        options.cancelled = true;
        return options;
    }

    // Flags in the order of vsqxToggleTexts; for example, toggle 2, "Import PIT and PBS
    // Parameters", fills importPitAndPbs.
    bool* const flags[] = { &options.showPhonemesInComments, &options.importDyn, &options.importPitAndPbs,
                            &options.importBre, &options.importGen, &options.approximateBriUsingTension,
                            &options.convertOutOfRangeDynToVoicing };

    for (int i = 0; i < (int) std::size (flags); ++i)
        *flags[i] = dialog->getOptionToggle (i)->getToggleState();

    return options;
}

// The ticks of the list after OK; empty after Cancel.
juce::Array<bool> ScoreImportDialogs::answerOf (ScoreOptionsDialog& trackChooser)
{
    if (ModalShow::showAlert (trackChooser) != 1)
    {
        declined = true;
        return {};
    }

    // After OK with nothing ticked, the all-false ticks are still returned, but the question
    // counts as declined.
    const auto ticks = trackChooser.getTrackList()->getTickStates();

    if (! ticks.contains (true))
        declined = true;

    return ticks;
}

juce::Array<bool> ScoreImportDialogs::showMidiExportTrackChooser (const Project& project)
{
    // The temporary dialog lives until answerOf returns and is destroyed at the end of the full
    // expression.
    return answerOf (*createMidiExportTrackChooser (project, owner));
}

juce::Array<bool> ScoreImportDialogs::showMidiImportTrackChooser (const juce::Array<MidiImportTrackInfo>& rows)
{
    return answerOf (*createMidiImportTrackChooser (rows, owner));
}

void ScoreImportDialogs::showWarning (const juce::String& title, const juce::String& message)
{
    // Both title and message are translated here, so callers pass untranslated text.
    ModalShow::showMessage (juce::MessageBoxIconType::WarningIcon, TRANS (title), TRANS (message), owner);
}
