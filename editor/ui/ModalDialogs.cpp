/*
 * Builds and runs the editor's small modal dialogs on top of ModalShow. Each create... function
 * builds an alert window without showing it: createInputDialog gives a bare titled alert, the
 * fields or custom components are added, then addOkCancel adds the buttons last. Each show...
 * function runs such a window through ModalShow::showAlert, treats any result but 1 as cancel, and
 * checks the typed values. A rejected value gets a warning box, and the loop builds a fresh window
 * from the caller's unchanged data, so the dialog reopens with its defaults rather than the
 * rejected text. Validated values are written to the caller's struct or returned only at the end.
 */
#include "ui/ModalDialogs.h"

#include "model/ScoreImport.h"
#include "ui/ModalShow.h"

#include <cstdio>

namespace
{
// An alert with an optional message and no icon, whose fields and custom
// components the caller adds before addOkCancel.
std::unique_ptr<juce::AlertWindow> createInputDialog (const juce::String& title, const juce::String& message = {})
{
    // No buttons yet: addOkCancel must run after every field is added, since its focus-order pass
    // only sees the text editors already present.
    return ModalShow::createAlert (juce::MessageBoxIconType::NoIcon, title, message, {});
}

void addOkCancel (juce::AlertWindow& window)
{
    // The framework ranks its buttons first for keyboard focus, so a dialog
    // would open with OK focused and typing would go nowhere. Fields ranked
    // the same come before the buttons below them: the first field gets the
    // focus, and Tab goes down through the fields to the buttons.
    for (auto* child : window.getChildren())
        if (dynamic_cast<juce::TextEditor*> (child) != nullptr)
            child->setExplicitFocusOrder (1);

    // Result 1 is what every show function takes as OK; Escape cancels through setEscapeKeyCancels
    // in ModalShow::createAlert.
    window.addButton (TRANS ("OK"), 1, juce::KeyPress (juce::KeyPress::returnKey));
    window.addButton (TRANS ("Cancel"), 0, juce::KeyPress (juce::KeyPress::escapeKey));
}

void showInvalidInput (const juce::String& title, const juce::String& message)
{
    // Both texts are translated here, so callers pass the English keys.
    ModalShow::showMessage (juce::MessageBoxIconType::WarningIcon, TRANS (title), TRANS (message));
}

// A double as the dialogs show it: at most six significant digits, in the
// shorter of fixed and exponent notation (120 as "120", 123.4567 as
// "123.457").
juce::String formatSignificant (double value)
{
    char text[64];
    // %g uses six significant digits by default, so 1234567 becomes "1.23457e+06" and 0.5 becomes
    // "0.5"; 64 characters hold any double in this form.
    std::snprintf (text, sizeof (text), "%g", value);
    return text;
}
}

//==============================================================================
void showWriteFailureLater (const juce::String& title, const juce::String& message, const juce::Result& failure)
{
    // The message is translated on the calling thread; the writer's error text is appended as it
    // is.
    const auto text = TRANS (message) + "\n\n" + failure.getErrorMessage();

    // The title and text are captured by value, so the lambda does not depend on the caller's
    // strings once this function has returned.
    juce::MessageManager::callAsync ([title = TRANS (title), text]
    {
        ModalShow::showMessage (juce::MessageBoxIconType::WarningIcon, title, text);
    });
}

std::unique_ptr<juce::AlertWindow> createSaveChangesDialog (const juce::String& title)
{
    // Results are Save 1, Don't Save 2 and Cancel 0; only Save and Cancel have keys.
    return ModalShow::createAlert (juce::MessageBoxIconType::QuestionIcon, TRANS (title),
                                   TRANS ("Do you want to save the changes?"),
                                   { { TRANS ("Save"), 1, juce::KeyPress (juce::KeyPress::returnKey) },
                                     { TRANS ("Don't Save"), 2, {} },
                                     { TRANS ("Cancel"), 0, juce::KeyPress (juce::KeyPress::escapeKey) } });
}

int showSaveChangesDialog (const juce::String& title)
{
    auto box = createSaveChangesDialog (title);
    const int result = ModalShow::showAlert (*box);
    // Any other result is folded into 0, so callers only ever see 0, 1 or 2.
    return result == 1 || result == 2 ? result : 0;
}

//==============================================================================
std::unique_ptr<juce::AlertWindow> createNameDialog (const juce::String& title)
{
    auto window = createInputDialog (TRANS (title));
    // Named "name" so that askForName can read it back with getTextEditorContents.
    window->addTextEditor ("name", {}, TRANS ("Name"));
    addOkCancel (*window);
    return window;
}

juce::String askForName (const juce::String& title)
{
    // A new window on each pass, so after a refusal the field is empty again.
    for (;;)
    {
        auto window = createNameDialog (title);

        if (ModalShow::showAlert (*window) != 1)
            return {};

        auto name = window->getTextEditorContents ("name");

        if (name.isEmpty())
            showInvalidInput ("Invalid Name", "The name should not be empty.");
        else if (juce::File::createLegalFileName (name) != name)
            showInvalidInput ("Invalid Name", "The name contains illegal characters.");
        else
            return name;
    }
}

juce::String askForDictionaryName() { return askForName ("Create Dictionary"); }
juce::String askForPresetName()     { return askForName ("Save as Preset"); }

//==============================================================================
std::unique_ptr<juce::AlertWindow> createConnectToPluginHostDialog()
{
    auto window = createInputDialog (TRANS ("Connect to Plugin Host"));
    // The host field starts as "localhost"; the port field starts empty.
    window->addTextEditor ("host", "localhost", TRANS ("Host Address"));
    window->addTextEditor ("port", {}, TRANS ("Port Number"));

    // Focusing a field leaves its text unselected, so typing into the prefilled host does not
    // replace "localhost".
    for (auto* name : { "host", "port" })
        window->getTextEditor (name)->setSelectAllWhenFocused (false);

    addOkCancel (*window);
    return window;
}

PluginHostAddress showConnectToPluginHostDialog()
{
    for (;;)
    {
        auto window = createConnectToPluginHostDialog();

        // Cancel returns a default address whose port is -1, which no accepted entry can have.
        if (ModalShow::showAlert (*window) != 1)
            return {};

        const auto portText = window->getTextEditorContents ("port");
        const int port = parseDecimalInt (portText);

        // An empty field is refused outright, whatever parseDecimalInt gives for it.
        if (portText.isEmpty() || port < 0 || port > 65535)
        {
            showInvalidInput ("Invalid Port Number", "The port must be an integer between 0 and 65535.");
            continue;
        }

        // The host is passed on exactly as typed; only the port is checked.
        return { window->getTextEditorContents ("host"), port };
    }
}

//==============================================================================
std::unique_ptr<juce::AlertWindow> createMeasureNumberDialog (const juce::String& title)
{
    auto window = createInputDialog (TRANS (title));
    window->addTextEditor ("Num", "1", TRANS ("Measure Number"));
    addOkCancel (*window);
    return window;
}

int showMeasureNumberDialog (const juce::String& title)
{
    for (;;)
    {
        auto window = createMeasureNumberDialog (title);

        // 0 cannot be confused with a valid entry, because only 1 and above are accepted.
        if (ModalShow::showAlert (*window) != 1)
            return 0;

        const int measure = parseDecimalInt (window->getTextEditorContents ("Num"));

        if (measure >= 1)
            return measure;

        showInvalidInput ("Invalid Measure Number", "The measure number should be a positive integer.");
    }
}

//==============================================================================
std::unique_ptr<juce::AlertWindow> createTempoMarkerDialog (const TempoMarker& marker, bool isNew)
{
    auto window = createInputDialog (TRANS ("Edit Tempo Marker"),
                                     isNew ? TRANS ("Create a new tempo marker.") : juce::String());
    // The current tempo is the default text, so 120.0 shows as "120".
    window->addTextEditor ("beatPM", formatSignificant (marker.beatPerMinute), TRANS ("Beats per minute"));
    addOkCancel (*window);
    return window;
}

bool showTempoMarkerDialog (TempoMarker& marker, bool isNew)
{
    for (;;)
    {
        auto window = createTempoMarkerDialog (marker, isNew);

        if (ModalShow::showAlert (*window) != 1)
            return false;

        // getDoubleValue gives 0 for text that is not a number, and the check below refuses it.
        const double value = window->getTextEditorContents ("beatPM").getDoubleValue();

        // Also false for NaN.
        if (! (value > 0.0))
        {
            showInvalidInput ("Invalid Tempo", "Beats per minute should be a positive number.");
            continue;
        }

        // Only positive values get this far; an out-of-range value such as 5000 is stored as
        // maxEditorTempo without a warning.
        marker.beatPerMinute = juce::jlimit (TempoMarker::minEditorTempo, TempoMarker::maxEditorTempo, value);
        return true;
    }
}

//==============================================================================
bool isValidBeatGranularity (int granularity) noexcept
{
    // Only these four values pass: 1, 3 and 32 are refused.
    return granularity == 2 || granularity == 4 || granularity == 8 || granularity == 16;
}

std::unique_ptr<juce::AlertWindow> createTimeSignatureDialog (const TimeSignature& signature, bool isNew)
{
    auto window = createInputDialog (TRANS ("Edit Time Signature"),
                                     isNew ? TRANS ("Create a new time signature marker.") : juce::String());
    window->addTextEditor ("beatPM", juce::String (signature.beatPerMeasure), TRANS ("Nominator"));
    window->addTextEditor ("beatGR", juce::String (signature.beatGranularity), TRANS ("Denominator"));
    addOkCancel (*window);
    return window;
}

bool showTimeSignatureDialog (TimeSignature& signature, bool isNew)
{
    for (;;)
    {
        auto window = createTimeSignatureDialog (signature, isNew);

        if (ModalShow::showAlert (*window) != 1)
            return false;

        const int beats = parseDecimalInt (window->getTextEditorContents ("beatPM"));
        const int granularity = parseDecimalInt (window->getTextEditorContents ("beatGR"));

        // The numerator is checked first, so each refused try shows a single warning.
        if (beats <= 0)
        {
            showInvalidInput ("Invalid Time Signature", "The nominator should be a positive integer.");
            continue;
        }

        if (! isValidBeatGranularity (granularity))
        {
            showInvalidInput ("Invalid Time Signature", "The denominator should be 2, 4, 8, or 16.");
            continue;
        }

        // Both fields are written only after both checks pass, so a refused try leaves the
        // signature untouched for the rebuilt window.
        signature.beatPerMeasure = beats;
        signature.beatGranularity = granularity;
        return true;
    }
}

//==============================================================================
std::unique_ptr<juce::AlertWindow> createSubLibraryDialog (const juce::String& currentName,
                                                           const juce::StringArray& subLibraryNames)
{
    auto window = createInputDialog (TRANS ("Sub-library Settings"));
    window->addComboBox ("sublib", {}, TRANS ("Sub-library"));
    auto* box = window->getComboBoxComponent ("sublib");
    // Id 1 means the default. Sub-library i gets id i + 2, which keeps every id above 1: for names
    // {"", "soft", "hard"} the ids are 3 and 4, and 2 goes unused.
    box->addItem (TRANS ("(default)"), 1);

    int selected = 1;

    for (int i = 0; i < subLibraryNames.size(); ++i)
    {
        // An item needs a text; an unnamed sub-library is not offered, and
        // the ids of the others keep their places.
        if (subLibraryNames[i].isEmpty())
            continue;

        box->addItem (subLibraryNames[i], i + 2);

        // When no name matches currentName, including an empty currentName, the default stays
        // selected; when several match, the last one wins.
        if (subLibraryNames[i] == currentName)
            selected = i + 2;
    }

    box->setSelectedId (selected, juce::dontSendNotification);
    addOkCancel (*window);
    return window;
}

juce::String showSubLibraryDialog (const juce::String& currentName, const juce::StringArray& subLibraryNames)
{
    auto window = createSubLibraryDialog (currentName, subLibraryNames);

    // Cancel returns currentName, so callers cannot tell it apart from choosing the same
    // sub-library again.
    if (ModalShow::showAlert (*window) != 1)
        return currentName;

    auto* box = window->getComboBoxComponent ("sublib");
    const int id = box->getSelectedId();
    // The name is read back from the chosen item's text; id 1 gives "", the default.
    return id >= 2 ? box->getItemText (box->indexOfItemId (id)) : juce::String();
}

//==============================================================================
namespace
{
// The lyrics dialog owns the components that it adds: a multi-line text
// editor captioned by its name and the two option toggles.
class InputLyricsDialog : public juce::AlertWindow
{
public:
    InputLyricsDialog (const juce::String& initialText, const LyricsInputOptions* options)
        : AlertWindow (TRANS ("Input Lyrics"), {}, juce::MessageBoxIconType::NoIcon),
          patternFill (TRANS ("Pattern Fill")),
          separate (TRANS ("Separate into Characters"))
    {
        setEscapeKeyCancels (true);
        const auto caption = TRANS ("Lyrics (separated by spaces)");
        // Measured on a throwaway alert, so the custom editor is as wide as a field that the
        // window would lay out itself.
        const int width = measureFieldWidth (caption);

        lyrics.setName (caption);
        lyrics.setMultiLine (true, true);
        // Return does not insert a newline; long lines still wrap because word wrap is on.
        lyrics.setReturnKeyStartsNewLine (false);
        lyrics.setFont (getLookAndFeel().getAlertWindowMessageFont());
        lyrics.setText (initialText, false);
        // The caret starts at the end, so typing adds to the existing lyrics.
        lyrics.setCaretPosition (initialText.length());
        lyrics.setSize (width, 50);

        // Return confirms the dialog; Escape leaves the editor for the next
        // component instead of closing the dialog.
        lyrics.onReturnKey = [this] { clickOk(); };
        // true moves the focus forward, to the next sibling (the Pattern Fill toggle).
        lyrics.onEscapeKey = [this] { lyrics.moveKeyboardFocusToSibling (true); };

        for (auto* toggle : { &patternFill, &separate })
            toggle->setSize (width, 25);

        // Without options, both toggles start off.
        if (options != nullptr)
        {
            patternFill.setToggleState (options->patternFill, juce::dontSendNotification);
            separate.setToggleState (options->separateIntoCharacters, juce::dontSendNotification);
        }

        addCustomComponent (&lyrics);
        addCustomComponent (&patternFill);
        addCustomComponent (&separate);
        // Called last, so its focus pass ranks lyrics first and the dialog opens with the caret in
        // it.
        addOkCancel (*this);
    }

    juce::TextEditor lyrics;
    juce::ToggleButton patternFill, separate;

private:
    // The width that the alert window gives a text field of its own.
    static int measureFieldWidth (const juce::String& caption)
    {
        juce::AlertWindow probe (TRANS ("Input Lyrics"), {}, juce::MessageBoxIconType::NoIcon);
        probe.addTextEditor ("lyrics", {}, caption);
        return probe.getTextEditor ("lyrics")->getWidth();
    }

    void clickOk()
    {
        // Finds OK by its translated text and clicks it, as if the user had pressed it, so the
        // loop ends with result 1.
        for (auto* child : getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child))
                if (button->getName() == TRANS ("OK"))
                    button->triggerClick();
    }
};
}

juce::String showInputLyricsDialog (const juce::String& initialText, LyricsInputOptions* options)
{
    // A stack window: showAlert runs its modal loop before this function reads the components.
    InputLyricsDialog window (initialText, options);

    if (ModalShow::showAlert (window) != 1)
        return {};

    // The options are written only on OK; a cancel leaves them as they were.
    if (options != nullptr)
    {
        options->patternFill = window.patternFill.getToggleState();
        options->separateIntoCharacters = window.separate.getToggleState();
    }

    const auto text = window.lyrics.getText();
    // Unchanged text comes back as "", the same as a cancel, so callers act only on edits.
    return text != initialText ? text : juce::String();
}

//==============================================================================
std::unique_ptr<juce::AlertWindow> createTransposeDialog()
{
    auto window = createInputDialog (TRANS ("Transpose"));
    window->addTextEditor ("Num", "0", TRANS ("Pitch shift (semitones)"));
    addOkCancel (*window);
    return window;
}

int showTransposeDialog()
{
    for (;;)
    {
        auto window = createTransposeDialog();

        // Cancel returns 0, the same as a typed shift of 0, which leaves the pitches as they are.
        if (ModalShow::showAlert (*window) != 1)
            return 0;

        const int semitones = parseDecimalInt (window->getTextEditorContents ("Num"));

        // An entry of 60, for example, is refused and the dialog reopens at 0.
        if (semitones < -48 || semitones > 48)
        {
            showInvalidInput ("Invalid Pitch Shift", "The range for pitch shift is -48 to 48 semitones.");
            continue;
        }

        return semitones;
    }
}
