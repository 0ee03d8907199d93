// The small modal dialogs, answered through the show step: what each
// accepts and what it refuses (a warning, then the dialog again with its
// defaults), as tables of typed input.

#include "editor/GuiTestEnvironment.h"
#include "ui/ModalDialogs.h"
#include "ui/ModalShow.h"
#include "voicedb/SubLibraryDialog.h"

#include <functional>
#include <map>

namespace ModalDialogsTest_cpp
{

using namespace lirenta::test;

namespace
{
// Plays the user of one dialog: the first time the dialog shows, types the
// fields and presses the button; warnings are read and dismissed; when the
// dialog shows again, its field texts are noted and it is cancelled.
struct DialogUser
{
    // The pressed text is the button chosen on the first showing only; it defaults to "OK", and
    // the cancelling cases pass "Cancel" so the dialog ends without any check of its fields.
    DialogUser (juce::String title, std::map<juce::String, juce::String> fields, juce::String pressed = "OK")
        : dialogTitle (std::move (title)), typed (std::move (fields)), button (std::move (pressed))
    {
    }

    // Any alert whose name differs from this title is treated as a warning, so the title must
    // match the dialog's name exactly, after any translation.
    juce::String dialogTitle;
    // Maps each field name to the text typed into it. The map iterates in key order, and every key
    // must name a text editor on the dialog, or the check in answer fails with that name.
    std::map<juce::String, juce::String> typed;
    // Turned into the dialog's result through ModalShow::getButtonResult, so it must match a
    // button text on the window.
    juce::String button;

    // Counts showings of the dialog under test: 1 when the input was taken, 2 when it was refused
    // and the dialog came back.
    int shows = 0;
    juce::StringArray warnings;                        // "title: message"
    std::map<juce::String, juce::String> shownAgain;   // field texts of the second showing
    // Set on the first showing only, before any field is typed.
    juce::String message;                              // the dialog's message

    // Answers each alert shown while the handler lives and returns its modal result. The dialog's
    // first showing gets the typed fields and the chosen button. A warning gets result 1. Any
    // later showing is read and then cancelled, which ends the dialog's retry loop.
    int answer (ModalShow::Request& r)
    {
        auto& w = *r.alert;

        // A warning has a title of its own. For example, an empty preset name is noted as "Invalid
        // Name: The name should not be empty." and answered with 1, after which the dialog shows
        // again.
        if (w.getName() != dialogTitle)
        {
            warnings.add (w.getName() + ": " + ModalShow::getAlertMessage (w));
            return 1;
        }

        // The pre-increment makes the first showing count as 1, so only that showing receives the
        // typed input.
        if (++shows == 1)
        {
            message = ModalShow::getAlertMessage (w);

            for (auto& [field, text] : typed)
            {
                auto* editor = w.getTextEditor (field);
                // The check does not stop the test, so a missing field is reported by its name and
                // the remaining fields are still typed.
                EXPECT_NE (editor, nullptr) << field;
                if (editor != nullptr)
                    editor->setText (text);
            }

            return ModalShow::getButtonResult (w, button);
        }

        // Only the fields named in typed are read back, so the keys of shownAgain match those the
        // test typed into.
        for (auto& [field, text] : typed)
            if (auto* editor = w.getTextEditor (field))
                shownAgain[field] = editor->getText();

        // Cancelling the second showing makes the show function return its refusal result rather
        // than loop again.
        return ModalShow::getButtonResult (w, "Cancel");
    }

    // The returned handler calls back into this object, so it must be destroyed before the user.
    // Each test declares it after the user, so it goes out of scope first.
    ModalShow::ScopedHandler handler() { return ModalShow::ScopedHandler ([this] (ModalShow::Request& r) { return answer (r); }); }

    // The one warning shown, or "" when the input was taken.
    juce::String warning() const { return warnings.joinIntoString ("|"); }
};

// The same text is given for a disallowed character and for a name over 128 characters, as the
// cases below show.
const juce::String illegal = "The name contains illegal characters.";
}

//==============================================================================
TEST (ModalDialogs, NamesAreFileNamesAndComeBackAsTyped)
{
    // warning is the expected joined warning text; empty means the typed name was accepted.
    struct Case { juce::String typed; juce::String result; juce::String warning; };
    // No trimming is done, and a length of 128 is the limit: 128 'a's come back, while 129 are
    // refused with the illegal-characters text. The last row shows that a non-ASCII name given as
    // UTF-8 bytes comes back unchanged.
    const Case cases[] = {
        { "Breathy", "Breathy", "" },
        { " Lead  vox ", " Lead  vox ", "" },                       // no trimming
        { juce::String::repeatedString ("a", 128), juce::String::repeatedString ("a", 128), "" },
        { juce::String::repeatedString ("a", 129), "", "Invalid Name: " + illegal },
        { "", "", "Invalid Name: The name should not be empty." },
        { "a/b", "", "Invalid Name: " + illegal },
        { "a\\b", "", "Invalid Name: " + illegal },
        { "a\"b", "", "Invalid Name: " + illegal },
        { "#@,;:<>*^|?", "", "Invalid Name: " + illegal },
        { juce::String (juce::CharPointer_UTF8 ("\xe5\xa3\xb0")), juce::String (juce::CharPointer_UTF8 ("\xe5\xa3\xb0")), "" },
    };

    // Each case makes its own user and handler inside the loop body, so one case's handler is gone
    // before the next is installed.
    for (auto& c : cases)
    {
        DialogUser user { "Save as Preset", { { "name", c.typed } } };
        auto answer = user.handler();
        // On refusal the result is empty, because the reshown dialog is cancelled.
        EXPECT_EQ (askForPresetName(), c.result) << c.typed;
        EXPECT_EQ (user.warning(), c.warning) << c.typed;
        // Refused: the dialog came back empty.
        EXPECT_EQ (user.shows, c.warning.isEmpty() ? 1 : 2) << c.typed;
        // A refused name is not carried into the second showing; its name field starts empty.
        if (user.shows == 2)
        {
            EXPECT_EQ (user.shownAgain["name"], "");
        }
    }

    // askForDictionaryName shows a dialog titled "Create Dictionary" with the same name field.
    DialogUser dictionary { "Create Dictionary", { { "name", "mine" } } };
    auto answer = dictionary.handler();
    EXPECT_EQ (askForDictionaryName(), "mine");

    // Cancel on the first showing returns an empty name without raising a warning.
    DialogUser cancelling { "Create Dictionary", { { "name", "mine" } }, "Cancel" };
    auto answerCancel = cancelling.handler();
    EXPECT_EQ (askForName ("Create Dictionary"), "");
}

// Ports are read like atoi: leading spaces and a plus sign are allowed, and reading stops at the
// first non-digit. Unlike atoi, numbers beyond the int range are refused rather than wrapped, and
// so are values outside 0 to 65535.
TEST (ModalDialogs, PortsReadLikeAtoiButHeldAtTheIntRange)
{
    const juce::String refused = "Invalid Port Number: The port must be an integer between 0 and 65535.";
    struct Case { juce::String host, port; int resultPort; juce::String warning; };
    // Traces: " 77abc" reads 77. "port" has no digits and reads 0, which is accepted. "4294967297"
    // is 2^32 + 1, so a 32-bit wrap would give 1 and pass; here it is refused.
    const Case cases[] = {
        { "localhost", "8000", 8000, "" },
        { "10.0.0.2", "65535", 65535, "" },
        { "10.0.0.2", "0", 0, "" },
        { "", "5000", 5000, "" },                        // the host is not checked
        { "host", "port", 0, "" },                       // no digits read as 0
        { "host", " 77abc", 77, "" },
        { "host", "+12", 12, "" },
        { "host", "65536", -1, refused },
        { "host", "-1", -1, refused },
        { "host", "", -1, refused },
        { "host", "4294967297", -1, refused },           // atoi would wrap to 1
        { "host", "99999999999999999999", -1, refused },
        { "host", "-4294967295", -1, refused },
    };

    for (auto& c : cases)
    {
        DialogUser user { "Connect to Plugin Host", { { "host", c.host }, { "port", c.port } } };
        auto answer = user.handler();
        // A refused port gives port -1 and host "localhost", taken from the reshown dialog that
        // was cancelled.
        const auto address = showConnectToPluginHostDialog();
        EXPECT_EQ (address.port, c.resultPort) << c.port;
        EXPECT_EQ (address.host, c.warning.isEmpty() ? c.host : juce::String ("localhost")) << c.port;
        EXPECT_EQ (user.warning(), c.warning) << c.port;

        // Refused: the dialog comes back with its defaults, not the typed host.
        if (c.warning.isNotEmpty())
        {
            // The second showing restores the defaults: host "localhost" and an empty port.
            EXPECT_EQ (user.shownAgain["host"], "localhost");
            EXPECT_EQ (user.shownAgain["port"], "");
        }
    }
}

// The tempo must read as a positive number and is clamped to 10..1000. For example, "5" stores 10,
// "2000" and "1e400" store 1000, and "120bpm" reads its leading 120. Zero, negatives and text with
// no number are refused.
TEST (ModalDialogs, TempoIsAPositiveNumberHeldWithin10And1000)
{
    const juce::String refused = "Invalid Tempo: Beats per minute should be a positive number.";
    struct Case { juce::String typed; double stored; juce::String warning; };
    const Case cases[] = {
        { "140", 140.0, "" },
        { "5", 10.0, "" },
        { "2000", 1000.0, "" },
        { "120bpm", 120.0, "" },
        { "99.5", 99.5, "" },
        { "1e400", 1000.0, "" },
        { "0", 123.4567, refused },
        { "-3", 123.4567, refused },
        { "fast", 123.4567, refused },
        { "", 123.4567, refused },
    };

    for (auto& c : cases)
    {
        // A fresh marker for each case. Its tempo 123.4567 is what a refusal must leave in place.
        TempoMarker marker (1920, 123.4567);
        DialogUser user { "Edit Tempo Marker", { { "beatPM", c.typed } } };
        auto answer = user.handler();
        // The call returns true only when a tempo was stored. With false as its second argument
        // the dialog edits an existing marker.
        EXPECT_EQ (showTempoMarkerDialog (marker, false), c.warning.isEmpty()) << c.typed;
        EXPECT_DOUBLE_EQ (marker.beatPerMinute, c.stored) << c.typed;
        // The dialog never moves the marker; only its tempo changes.
        EXPECT_EQ (marker.position, 1920);
        EXPECT_EQ (user.warning(), c.warning) << c.typed;
        if (c.warning.isNotEmpty())
        {
            EXPECT_EQ (user.shownAgain["beatPM"], "123.457");   // six significant digits
        }
    }

    // The field shows the tempo as it is; a new marker gets a message.
    TempoMarker marker (0, 120.0);
    std::map<juce::String, juce::String> shown;
    juce::String message;
    // This handler returns 0 without pressing any button, and the dialog treats that as not
    // accepted.
    ModalShow::ScopedHandler look ([&] (ModalShow::Request& r)
    {
        shown["beatPM"] = r.alert->getTextEditorContents ("beatPM");
        message = ModalShow::getAlertMessage (*r.alert);
        return 0;
    });
    // With true the dialog shows the new-marker message and, answered with 0, returns false.
    EXPECT_FALSE (showTempoMarkerDialog (marker, true));
    // A whole tempo is shown without decimals: 120.0 becomes "120".
    EXPECT_EQ (shown["beatPM"], "120");
    EXPECT_EQ (message, "Create a new tempo marker.");
    // The marker is left untouched when the dialog is not accepted.
    EXPECT_EQ (marker, TempoMarker (0, 120.0));
}

// The numerator must be a positive integer with no upper bound, and the denominator must be 2, 4,
// 8 or 16. The numerator is checked first, so "0" over "5" warns only about the numerator.
TEST (ModalDialogs, TimeSignatureNumeratorFirstThenDenominator)
{
    const juce::String numerator = "Invalid Time Signature: The nominator should be a positive integer.";
    const juce::String denominator = "Invalid Time Signature: The denominator should be 2, 4, 8, or 16.";
    struct Case { juce::String beats, granularity; TimeSignature stored; juce::String warning; };
    // Too large a numerator is held at 2147483647 rather than wrapped. "4294967300" as a
    // denominator is refused, where a 32-bit wrap would give a valid 4. The first value of the
    // signature stays 3 in every row.
    const Case cases[] = {
        { "7", "8", { 3, 7, 8 }, "" },
        { "3", "16", { 3, 3, 16 }, "" },
        { "12", "2", { 3, 12, 2 }, "" },
        { "1000", "4", { 3, 1000, 4 }, "" },            // no upper bound
        { "4294967297", "4", { 3, 2147483647, 4 }, "" }, // held, not wrapped to 1
        { "0", "4", { 3, 6, 8 }, numerator },
        { "0", "5", { 3, 6, 8 }, numerator },           // the numerator is checked first
        { "-4", "4", { 3, 6, 8 }, numerator },
        { "x", "4", { 3, 6, 8 }, numerator },
        { "3", "6", { 3, 6, 8 }, denominator },
        { "3", "4294967300", { 3, 6, 8 }, denominator }, // atoi would wrap to 4
        { "3", "0", { 3, 6, 8 }, denominator },
    };

    for (auto& c : cases)
    {
        // The reshown dialog shows this signature's stored 6 and 8, not the refused input.
        TimeSignature signature (3, 6, 8);
        DialogUser user { "Edit Time Signature", { { "beatPM", c.beats }, { "beatGR", c.granularity } } };
        auto answer = user.handler();
        EXPECT_EQ (showTimeSignatureDialog (signature, false), c.warning.isEmpty()) << c.beats << "/" << c.granularity;
        EXPECT_EQ (signature, c.stored) << c.beats << "/" << c.granularity;
        EXPECT_EQ (user.warning(), c.warning) << c.beats << "/" << c.granularity;
        if (c.warning.isNotEmpty())
        {
            EXPECT_EQ (user.shownAgain["beatPM"], "6");
            EXPECT_EQ (user.shownAgain["beatGR"], "8");
        }
    }

    // Checks every value from -1 to 33: only 2, 4, 8 and 16 are valid granularities.
    for (int g = -1; g <= 33; ++g)
        EXPECT_EQ (isValidBeatGranularity (g), g == 2 || g == 4 || g == 8 || g == 16) << g;
}

TEST (ModalDialogs, TranspositionWithin48Semitones)
{
    const juce::String refused = "Invalid Pitch Shift: The range for pitch shift is -48 to 48 semitones.";
    struct Case { juce::String typed; int result; juce::String warning; };
    // Atoi-style reading: "up" reads 0 and "-7 semitones" reads -7, both accepted. 49 and -49 fall
    // outside ±48. "4294967344" is 2^32 + 48, which a 32-bit wrap would turn into an accepted 48.
    const Case cases[] = {
        { "12", 12, "" },
        { "48", 48, "" },
        { "-48", -48, "" },
        { "up", 0, "" },
        { "-7 semitones", -7, "" },
        { "49", 0, refused },
        { "-49", 0, refused },
        { "4294967297", 0, refused },     // atoi would wrap to 1
        { "4294967344", 0, refused },     // ... and this to 48
    };

    for (auto& c : cases)
    {
        DialogUser user { "Transpose", { { "Num", c.typed } } };
        auto answer = user.handler();
        // 0 is returned both for a typed 0 and for a refusal or cancel.
        EXPECT_EQ (showTransposeDialog(), c.result) << c.typed;
        EXPECT_EQ (user.warning(), c.warning) << c.typed;
        if (c.warning.isNotEmpty())
        {
            // After a refusal the field is reset to "0", not to the typed text.
            EXPECT_EQ (user.shownAgain["Num"], "0");
        }
    }

    // Cancel on the first showing returns 0 without a warning.
    DialogUser cancelling { "Transpose", { { "Num", "5" } }, "Cancel" };
    auto answer = cancelling.handler();
    EXPECT_EQ (showTransposeDialog(), 0);
}

TEST (ModalDialogs, LyricsComeBackOnlyWhenChangedWithTheOptions)
{
    // after holds the options expected once the dialog returns, to compare with the options passed
    // in.
    struct Case
    {
        juce::String initial, typed;
        const char* button;
        bool tickPattern, tickSeparate;
        juce::String result;
        LyricsInputOptions after;
    };
    // With OK the ticked options are written even when the text is unchanged, but only changed
    // text is returned. With Cancel the options keep their starting values {false, true}.
    const Case cases[] = {
        { "la la", "do re mi", "OK", true, false, "do re mi", { true, false } },
        { "la la", "la la", "OK", false, true, "", { false, true } },          // unchanged: nothing to do
        { "la la", "do re mi", "Cancel", true, true, "", { false, true } },    // the options stay
        { "", "", "OK", false, false, "", { false, false } },
    };

    for (auto& c : cases)
    {
        LyricsInputOptions options { false, true };
        juce::StringArray captions;
        // The lyrics dialog is read through its children in order: the editor by its name, the
        // toggles by their button text.
        ModalShow::ScopedHandler answer ([&] (ModalShow::Request& r)
        {
            EXPECT_EQ (r.alert->getName(), "Input Lyrics");
            for (auto* child : r.alert->getChildren())
            {
                if (auto* editor = dynamic_cast<juce::TextEditor*> (child))
                {
                    captions.add (editor->getName());
                    EXPECT_EQ (editor->getText(), c.initial);
                    EXPECT_TRUE (editor->isMultiLine());
                    editor->setText (c.typed);
                }
                else if (auto* toggle = dynamic_cast<juce::ToggleButton*> (child))
                {
                    captions.add (toggle->getButtonText());
                    // Each toggle is told apart by its text; any toggle other than "Pattern Fill"
                    // gets the separate-characters tick.
                    toggle->setToggleState (toggle->getButtonText() == "Pattern Fill" ? c.tickPattern : c.tickSeparate,
                                            juce::dontSendNotification);
                }
            }
            return ModalShow::getButtonResult (*r.alert, c.button);
        });

        EXPECT_EQ (showInputLyricsDialog (c.initial, &options), c.result) << c.typed;
        EXPECT_EQ (options.patternFill, c.after.patternFill) << c.typed;
        EXPECT_EQ (options.separateIntoCharacters, c.after.separateIntoCharacters) << c.typed;
        // The captions show the child order: the multi-line editor first, then the two toggles.
        EXPECT_EQ (captions, juce::StringArray ("Lyrics (separated by spaces)", "Pattern Fill", "Separate into Characters"));
    }

    // Without options the toggles start unticked and nothing is written.
    ModalShow::ScopedHandler answer ([] (ModalShow::Request& r)
    {
        // With null options every toggle must start unticked.
        for (auto* child : r.alert->getChildren())
        {
            if (auto* toggle = dynamic_cast<juce::ToggleButton*> (child))
            {
                EXPECT_FALSE (toggle->getToggleState());
            }
        }
        // The text is left at "a", so the result is empty whatever 1 stands for.
        return 1;
    });
    EXPECT_EQ (showInputLyricsDialog ("a", nullptr), "");
}

// Return in the lyrics editor presses "OK" (asynchronously, as a click);
// the real modal loop runs here.
TEST (ModalDialogs, ReturnInTheLyricsEditorPressesOk)
{
    // The timer fires on the message thread while the real modal loop below is running. It finds
    // the modal AlertWindow, types into its editor and sends Return straight to the editor.
    juce::Timer::callAfterDelay (200, []
    {
        if (auto* box = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent()))
            for (auto* child : box->getChildren())
                if (auto* editor = dynamic_cast<juce::TextEditor*> (child))
                {
                    editor->setText ("new words");
                    editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
                }
    });
    // Ends the loop should Return not.
    const ModalLoopWatchdog watchdog (5000, 0);

    LyricsInputOptions options;
    // The new text comes back, so Return ended the loop as OK rather than as Cancel.
    EXPECT_EQ (showInputLyricsDialog ("old", &options), "new words");
}

TEST (ModalDialogs, SubLibraryByItsItem)
{
    // "Soft" appears twice, to show which of two equal names is selected.
    const juce::StringArray subs ("Soft", "Power", "Soft");
    struct Case { juce::String current; juce::String pick; const char* button; juce::String shownFirst; juce::String result; };
    // An empty or unknown current name shows "(default)". Picking "(default)" returns an empty
    // string. Cancel returns the current name unchanged.
    const Case cases[] = {
        { "", "Power", "OK", "(default)", "Power" },
        { "Power", "(default)", "OK", "Power", "" },
        { "Soft", "", "OK", "Soft", "Soft" },          // the last of equal names is selected
        { "Missing", "", "OK", "(default)", "" },
        { "Power", "Soft", "Cancel", "Power", "Power" },
    };

    for (auto& c : cases)
    {
        juce::String shownFirst;
        juce::StringArray items;
        int selectedId = 0;
        ModalShow::ScopedHandler answer ([&] (ModalShow::Request& r)
        {
            EXPECT_EQ (r.alert->getName(), "Sub-library Settings");
            // The combo box lists "(default)" first, then the names in the given order, duplicates
            // included.
            auto* box = r.alert->getComboBoxComponent ("sublib");
            shownFirst = box->getText();
            selectedId = box->getSelectedId();
            items.clear();
            for (int i = 0; i < box->getNumItems(); ++i)
                items.add (box->getItemText (i));
            // An empty pick keeps the initial selection. The loop does not break, so if several
            // items match, the last one is selected.
            if (c.pick.isNotEmpty())
                for (int i = 0; i < box->getNumItems(); ++i)
                    if (box->getItemText (i) == c.pick)
                        box->setSelectedItemIndex (i, juce::dontSendNotification);
            return ModalShow::getButtonResult (*r.alert, c.button);
        });

        EXPECT_EQ (showSubLibraryDialog (c.current, subs), c.result) << c.current;
        EXPECT_EQ (shownFirst, c.shownFirst) << c.current;
        EXPECT_EQ (items, juce::StringArray ("(default)", "Soft", "Power", "Soft"));
        if (c.current == "Soft")
        {
            // Id 4 belongs to the fourth item, the second "Soft".
            EXPECT_EQ (selectedId, 4);
        }
    }

    // A voice without sub-libraries offers only the default.
    VoiceDatabaseInfo voice;
    int numItems = 0;
    ModalShow::ScopedHandler answer ([&] (ModalShow::Request& r)
    {
        // A default-constructed voice has no sub-libraries, so the box holds only "(default)", and
        // answering 1 keeps it selected and returns "".
        numItems = r.alert->getComboBoxComponent ("sublib")->getNumItems();
        return 1;
    });
    EXPECT_EQ (showSubLibraryDialog ("", voice), "");
    EXPECT_EQ (numItems, 1);

    // Only the names are taken, in order; the other fields of each entry do not change the list.
    voice.subLibraries = { { "Whisper", false, 0, 0 }, { "Belt", true, 60, 72 } };
    EXPECT_EQ (getSubLibraryNames (voice), juce::StringArray ("Whisper", "Belt"));
}

TEST (ModalDialogs, SaveChangesAnswersByButton)
{
    // Each button maps to its result: Save gives 1, Don't Save gives 2, Cancel gives 0.
    for (auto [button, result] : { std::pair { "Save", 1 }, { "Don't Save", 2 }, { "Cancel", 0 } })
    {
        juce::StringArray buttons;
        // A C++17 lambda cannot capture a structured binding, so the button text is copied into b.
        ModalShow::ScopedHandler answer ([&, b = button] (ModalShow::Request& r)
        {
            EXPECT_EQ (r.alert->getName(), "Quit");
            EXPECT_EQ (ModalShow::getAlertMessage (*r.alert), "Do you want to save the changes?");
            buttons = ModalShow::getButtonTexts (*r.alert);
            return ModalShow::getButtonResult (*r.alert, b);
        });
        // The text passed in becomes the window's name, which the handler checks.
        EXPECT_EQ (showSaveChangesDialog ("Quit"), result);
        EXPECT_EQ (buttons, juce::StringArray ("Save", "Don't Save", "Cancel"));
    }
}

// Every text passes through the translation: a dialog built while one is
// installed speaks it, and so does its warning.
TEST (ModalDialogs, TextsAreTranslated)
{
    // The mappings are parsed from this text with case-sensitive keys. "OK" has no entry, so it
    // stays untranslated.
    juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings (
        "language: Testish\n"
        "\"Transpose\" = \"Transponieren\"\n"
        "\"Pitch shift (semitones)\" = \"Halbtoene\"\n"
        "\"Cancel\" = \"Abbrechen\"\n"
        "\"Invalid Pitch Shift\" = \"Ungueltig\"\n", false));

    juce::StringArray seen;
    int shows = 0;
    ModalShow::ScopedHandler answer ([&] (ModalShow::Request& r)
    {
        seen.add (r.alert->getName());
        // The post-increment runs only when the name matches, so only the first translated showing
        // gets "99" and result 1.
        if (r.alert->getName() == "Transponieren" && shows++ == 0)
        {
            r.alert->getTextEditor ("Num")->setText ("99");
            return 1;
        }
        seen.addArray (ModalShow::getButtonTexts (*r.alert));
        // Trace: the first showing gets "99" and 1. The warning, named "Ungueltig", logs its "OK"
        // and gets 1. The reshown dialog logs "OK" and "Abbrechen" and is cancelled, so the call
        // returns 0.
        return r.alert->getName() == "Transponieren" ? ModalShow::getButtonResult (*r.alert, "Abbrechen") : 1;
    });
    EXPECT_EQ (showTransposeDialog(), 0);
    // Mappings are cleared before the checks so that a failing check does not leave them installed
    // for later tests.
    juce::LocalisedStrings::setCurrentMappings (nullptr);
    EXPECT_EQ (seen, juce::StringArray ("Transponieren", "Ungueltig", "OK", "Transponieren", "OK", "Abbrechen"));
}

//==============================================================================
// A dialog with fields opens with its first field focused and Tab goes down
// through the fields to the buttons: the framework alone ranks the buttons
// first, so typing right after the dialog opened went nowhere.
TEST (ModalDialogs, TypingGoesIntoTheFirstFieldAndTabWalksDown)
{
    struct Case
    {
        const char* name;
        // Each factory builds the window without showing it, so only its focus order is tested.
        std::function<std::unique_ptr<juce::AlertWindow>()> make;
        juce::StringArray order;   // field names, then button texts
    };

    const std::vector<Case> cases {
        { "name", [] { return createNameDialog ("New Track"); }, { "name", "OK", "Cancel" } },
        { "connect", [] { return createConnectToPluginHostDialog(); }, { "host", "port", "OK", "Cancel" } },
        { "measure", [] { return createMeasureNumberDialog ("Play From Measure"); }, { "Num", "OK", "Cancel" } },
        { "tempo", [] { return createTempoMarkerDialog ({}, true); }, { "beatPM", "OK", "Cancel" } },
        { "signature", [] { return createTimeSignatureDialog ({}, true); }, { "beatPM", "beatGR", "OK", "Cancel" } },
        { "transpose", [] { return createTransposeDialog(); }, { "Num", "OK", "Cancel" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto window = c.make();
        // Focus starts at the traverser's default component, and Tab order follows
        // getNextComponent from there.
        auto traverser = window->createKeyboardFocusTraverser();
        ASSERT_NE (traverser, nullptr);

        juce::StringArray walked;
        // The cap of 8 stops the walk if traversal cycles back; the longest expected order has 4
        // entries.
        for (auto* at = traverser->getDefaultComponent (window.get()); at != nullptr && walked.size() < 8;
             at = traverser->getNextComponent (at))
        {
            // Buttons are named by their text, and fields by their component name, which is their
            // field name.
            if (auto* button = dynamic_cast<juce::Button*> (at))
                walked.add (button->getButtonText());
            else
                walked.add (at->getName());
        }

        // Joined with commas so that a failure prints both orders on one line.
        EXPECT_EQ (walked.joinIntoString (","), c.order.joinIntoString (","));
    }
}

// The same on a real window in the real modal loop: once the dialog shows,
// the host field holds the keyboard focus.
TEST (ModalDialogs, TheRealConnectDialogOpensWithItsFirstFieldFocused)
{
    auto window = createConnectToPluginHostDialog();
    juce::String focused = "(none)";

    // After 400 ms, once the dialog is showing, the timer records the focused component's name and
    // then ends the modal state with 0, so showAlert returns.
    juce::Timer::callAfterDelay (400, [&]
    {
        if (auto* f = juce::Component::getCurrentlyFocusedComponent())
            focused = f->getName();
        window->exitModalState (0);
    });
    const ModalLoopWatchdog watchdog (5000, -1);

    // Blocks in the real modal loop until the timer or the watchdog ends it.
    ModalShow::showAlert (*window);
    EXPECT_EQ (focused, "host");
}

} // namespace ModalDialogsTest_cpp
