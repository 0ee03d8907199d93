#pragma once

#include "model/TimeBase.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The editor's small modal dialogs. Each show... function builds its alert
    window with the matching create... function, shows it through ModalShow
    and checks what the user typed; rejected input gets a warning box (a
    title and one line) and the dialog comes back with its defaults, so a
    caller only ever sees a valid value or the cancel value. Every text
    passes through the interface translation when the dialog is built.

    All dialogs but the save-changes question have "OK" (result 1, Return)
    and "Cancel" (result 0, Escape). Integer fields are read like C's atoi
    (white space, a sign, digits up to the first other character, 0 without
    digits), except that values beyond the int range are held at its ends
    instead of wrapping: "4294967297" is no port 1.

    Message thread only. */

// The plug-in host to connect to; port -1 when the dialog was cancelled.
struct PluginHostAddress
{
    juce::String host = "localhost";
    int port = -1;
};

// The lyrics dialog's two options, owned by the piano roll and kept between
// calls.
struct LyricsInputOptions
{
    bool patternFill = false;
    bool separateIntoCharacters = false;
};

//==============================================================================
// A file that could not be written, in a warning box: the title, the
// message, then the writer's failure (which names the file and the reason).
// Any thread: the box is shown on the message thread once it has finished
// what it is doing.
void showWriteFailureLater (const juce::String& title, const juce::String& message, const juce::Result& failure);

// 1 save, 2 don't save, 0 cancel.
int showSaveChangesDialog (const juce::String& title);
std::unique_ptr<juce::AlertWindow> createSaveChangesDialog (const juce::String& title);

// A file-name-safe name (not empty, none of "#@,;:<>*^|?\/ and the double
// quote, at most 128 characters), returned as typed; empty when cancelled.
juce::String askForName (const juce::String& title);
juce::String askForDictionaryName();     // titled "Create Dictionary"
juce::String askForPresetName();         // titled "Save as Preset"
std::unique_ptr<juce::AlertWindow> createNameDialog (const juce::String& title);

// Host as typed (not checked, may be empty) and a port in 0..65535.
PluginHostAddress showConnectToPluginHostDialog();
std::unique_ptr<juce::AlertWindow> createConnectToPluginHostDialog();

// A measure number of 1 or more typed in the box titled title ("Play From
// Measure", "Transport to Measure"); 0 when cancelled.
int showMeasureNumberDialog (const juce::String& title);
std::unique_ptr<juce::AlertWindow> createMeasureNumberDialog (const juce::String& title);

// Edits the marker's tempo (held within 10..1000); true when changed.
bool showTempoMarkerDialog (TempoMarker& marker, bool isNew);
std::unique_ptr<juce::AlertWindow> createTempoMarkerDialog (const TempoMarker& marker, bool isNew);

// Edits the signature's beats per measure (above 0) and beat granularity
// (2, 4, 8 or 16); true when changed. The measure is left alone.
bool showTimeSignatureDialog (TimeSignature& signature, bool isNew);
std::unique_ptr<juce::AlertWindow> createTimeSignatureDialog (const TimeSignature& signature, bool isNew);
bool isValidBeatGranularity (int granularity) noexcept;

// The chosen sub-library's name, "" for the default one; the current name
// when cancelled. subLibraryNames: the voice's sub-libraries in descriptor
// order (voicedb/SubLibraryDialog.h takes them from a voice database).
juce::String showSubLibraryDialog (const juce::String& currentName, const juce::StringArray& subLibraryNames);
std::unique_ptr<juce::AlertWindow> createSubLibraryDialog (const juce::String& currentName,
                                                           const juce::StringArray& subLibraryNames);

// The edited text, or "" when cancelled or unchanged. On OK the options
// (when given) take the states of the two toggles.
juce::String showInputLyricsDialog (const juce::String& initialText, LyricsInputOptions* options);

// Semitones in -48..48; 0 when cancelled.
int showTransposeDialog();
std::unique_ptr<juce::AlertWindow> createTransposeDialog();
