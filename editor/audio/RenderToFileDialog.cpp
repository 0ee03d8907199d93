/*
 * Asks the Render to File questions in order: a save chooser that repeats until the name ends in
 * wav or flac, a refusal when the target exists and is read-only, and then the settings dialog,
 * whose choices readSettings copies into RenderToFileSettings. After that, confirmRenderTargets
 * lists every planned file that already exists in one question. describeRenderProblems turns a
 * RenderResult into warning lines, and showRenderResult shows them only when there are any. A
 * cancel at any step returns default settings, whose empty outputFile marks the cancel.
 */
#include "audio/RenderToFileDialog.h"

#include "ui/ModalShow.h"

#include <cmath>
#include <sys/stat.h>

namespace
{
// These are indexed by the sampleRate and bitDepth combo boxes' item indices, so their order must
// match the labels added in the constructor.
const int rates[] = { 44100, 48000, 96000 };
const int depths[] = { 16, 24 };

// Not writable by us, or marked read-only (no write permission for anyone:
// the superuser could write it, but its owner said no).
bool isReadOnly (const juce::File& file)
{
    // A failed stat leaves only hasWriteAccess to decide. Mode 0444 masked with 0222 gives 0 and
    // counts as read-only, while 0644 gives 0200 and does not.
    struct stat info {};
    return ! file.hasWriteAccess()
        || (stat (file.getFullPathName().toRawUTF8(), &info) == 0 && (info.st_mode & 0222) == 0);
}
}

//==============================================================================
RenderSettingsDialog::RenderSettingsDialog (const Project& project, const juce::Array<bool>& initialTicks,
                                            int maxThreads)
    : AlertWindow (TRANS ("Rendering Settings"), {}, juce::MessageBoxIconType::NoIcon)
{
    setEscapeKeyCancels (true);

    addComboBox ("sampleRate", { "44100 Hz", "48000 Hz", "96000 Hz" }, TRANS ("Sample Rate"));
    addComboBox ("numChannels", { TRANS ("mono"), TRANS ("stereo") }, TRANS ("Number of Channels"));
    addComboBox ("bitDepth", { TRANS ("16 bit"), TRANS ("24 bit") }, TRANS ("Bit Depth"));

    // Every combo starts at its first item (44100 Hz, mono, 16 bit), the same values as the
    // RenderToFileSettings defaults.
    for (auto* name : { "sampleRate", "numChannels", "bitDepth" })
        getComboBoxComponent (name)->setSelectedItemIndex (0, juce::dontSendNotification);

    // There are never more threads than tracks: with 3 tracks and 8 processors the slider runs
    // from 1 to 3 and starts at 3. With one track there is no slider, and readSettings gives 1.
    const int t = juce::jmin (project.getNumTracks(), maxThreads);

    if (t > 1)
    {
        threads = std::make_unique<juce::Slider> (TRANS ("Number of Rendering Threads"));
        threads->setRange (1.0, (double) t, 1.0);
        threads->setValue ((double) t, juce::dontSendNotification);
        threads->setTextBoxStyle (juce::Slider::TextBoxRight, false, 40, 22);
        threads->setSize (componentWidth, 25);
        addCustomComponent (threads.get());
    }

    // The alert window draws a custom component's name as its caption.
    mixdown.setName (TRANS ("Tracks to Export"));
    mixdown.setButtonText (TRANS ("Export mixdown track"));
    mixdown.setToggleState (true, juce::dontSendNotification);
    mixdown.setSize (componentWidth, 25);
    addCustomComponent (&mixdown);

    list = createTrackCheckBoxList (initialTicks, project);
    // Each row is 25 pixels plus 8, capped at 200: 4 tracks give 108 and 10 tracks give 200.
    list->setSize (componentWidth, juce::jmin (200, 25 * project.getNumTracks() + 8));
    list->setRowHeight (25);
    list->updateContent();
    addCustomComponent (list.get());

    // The return values 1 and 0 are what showAlert reports, and showRenderToFileDialog goes on
    // only for 1.
    addButton (TRANS ("OK"), 1, juce::KeyPress (juce::KeyPress::returnKey));
    addButton (TRANS ("Cancel"), 0, juce::KeyPress (juce::KeyPress::escapeKey));
}

RenderSettingsDialog::~RenderSettingsDialog()
{
    // Members are destroyed before the AlertWindow base destructor runs, so detaching them first
    // leaves the window holding no pointers to components that are already gone.
    while (getNumCustomComponents() > 0)
        removeCustomComponent (0);
}

void RenderSettingsDialog::readSettings (RenderToFileSettings& settings) const
{
    // A combo with nothing selected reports -1, which is read as item 0. The jmin calls below keep
    // the index inside the rates and depths tables.
    auto item = [this] (const char* name) { return juce::jmax (0, getComboBoxComponent (name)->getSelectedItemIndex()); };
    settings.sampleRate = rates[juce::jmin (item ("sampleRate"), 2)];
    settings.numChannels = item ("numChannels") == 1 ? 2 : 1;
    settings.bitDepth = depths[juce::jmin (item ("bitDepth"), 1)];
    // The slider value is rounded to the nearest whole count; without a slider, one thread is
    // used.
    settings.numThreads = threads != nullptr ? (int) std::lround (threads->getValue()) : 1;
    settings.exportMixdown = mixdown.getToggleState();
    settings.tracks = list->getTickStates();
}

//==============================================================================
juce::File initialRenderFile (const Project& project)
{
    // A project saved as "song" with any extension gives "song.wav"; an unsaved project gives
    // "output.wav".
    const auto name = project.filePath.isNotEmpty()
                          ? juce::File (project.filePath).getFileNameWithoutExtension() + ".wav"
                          : juce::String ("output.wav");
    return juce::File::getCurrentWorkingDirectory().getChildFile (name);
}

RenderToFileSettings showRenderToFileDialog (const Project& project, const juce::Array<bool>& initialTicks,
                                             int maxThreads)
{
    // Default settings with an empty outputFile, which callers read as a cancel.
    const RenderToFileSettings cancelled;
    const auto workingDirectory = juce::File::getCurrentWorkingDirectory();
    auto start = initialRenderFile (project);
    juce::File chosen;

    for (;;)
    {
        const ModalShow::FileChoice chooser { TRANS ("Render to File"), start, "*.wav;*.flac" };
        // Existing files are asked about once, all together, after the
        // settings (confirmRenderTargets).
        const auto files = ModalShow::showFileChooser (
            chooser, juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles);
        // The working directory is restored after every chooser, so a repeated chooser and
        // initialRenderFile see the directory from before the command.
        workingDirectory.setAsCurrentWorkingDirectory();

        if (files.isEmpty())
            return cancelled;

        chosen = files.getFirst();

        // "take" becomes "take.wav". "take.mp3" fails the check below, shows the warning, and
        // reopens the chooser at "take.mp3".
        if (chosen.getFileExtension().isEmpty())
            chosen = chosen.withFileExtension ("wav");

        if (chosen.hasFileExtension ("wav;flac"))
            break;

        ModalShow::showMessage (juce::MessageBoxIconType::WarningIcon, TRANS ("Invalid file extension."),
                                TRANS ("The output has to be a WAV or FLAC file."));
        start = chosen;
    }

    // Only an existing file is checked; a new name or a directory goes on to the settings.
    if (chosen.exists() && ! chosen.isDirectory() && isReadOnly (chosen))
    {
        ModalShow::showMessage (juce::MessageBoxIconType::WarningIcon, TRANS ("Failed to create the output file."),
                                TRANS ("Please check if the target file is occupied by another program."));
        return cancelled;
    }

    // A maxThreads of 0 or less means the machine's processor count.
    RenderSettingsDialog dialog (project, initialTicks,
                                 maxThreads > 0 ? maxThreads : juce::SystemStats::getNumCpus());

    if (ModalShow::showAlert (dialog) != 1)
        return cancelled;

    RenderToFileSettings settings;
    settings.outputFile = chosen;
    // outputFile is set here because readSettings fills every field except this one.
    dialog.readSettings (settings);
    return settings;
}

//==============================================================================
juce::Array<juce::File> existingRenderFiles (const Project& project, const RenderToFileSettings& settings)
{
    juce::Array<juce::File> existing;

    for (const auto& target : planRenderTargets (project, settings))
        if (target.file.exists())
            existing.add (target.file);

    // The output counts only when a mixdown is asked for, and addIfNotAlreadyThere keeps it from
    // being listed twice if a track file has the same path.
    if (settings.exportMixdown && settings.outputFile.exists())
        existing.addIfNotAlreadyThere (settings.outputFile);

    return existing;
}

bool confirmRenderTargets (const Project& project, const RenderToFileSettings& settings)
{
    const auto existing = existingRenderFiles (project, settings);

    // With nothing to replace, no question is asked and the render may go on.
    if (existing.isEmpty())
        return true;

    juce::StringArray names;

    for (const auto& f : existing)
        names.add (f.getFileName());

    auto box = ModalShow::createAlert (juce::MessageBoxIconType::QuestionIcon, TRANS ("Replace Existing Files?"),
                                       TRANS ("These files exist already and will be replaced:") + "\n\n"
                                           + names.joinIntoString ("\n"),
                                       { { TRANS ("Replace"), 1, juce::KeyPress (juce::KeyPress::returnKey) },
                                         { TRANS ("Cancel"), 0, juce::KeyPress (juce::KeyPress::escapeKey) } });
    // Replace (1) gives true; Cancel or Escape (0) gives false.
    return ModalShow::showAlert (*box) == 1;
}

//==============================================================================
juce::String describeRenderProblems (const RenderResult& result, const RenderToFileSettings& settings)
{
    juce::StringArray lines;

    if (! result.failedTracks.isEmpty())
        lines.add (TRANS ("These tracks could not be rendered (their voice is not loaded or is busy, or the file "
                          "cannot be written):")
                   + " " + result.failedTracks.joinIntoString (", "));

    lines.addArray (result.writeFailures);

    for (const auto& i : result.incomplete)
        lines.add (TRANS ("The synthesis of TRACK failed part-way; what was sung is kept as incomplete:")
                       .replace ("TRACK", i.trackName)
                   + " " + i.file.getFileName());

    // A missing mixdown is reported only when one was asked for and the render was not aborted, so
    // a cancelled render gets no such line.
    if (settings.exportMixdown && ! result.aborted && ! result.mixdownWritten)
        lines.add (TRANS ("No mixdown was written.") + " " + result.mixdownError);

    for (const auto& c : result.clipped)
        lines.add (TRANS ("Clipped (peak _ dBFS):").replace ("_", juce::String (20.0 * std::log10 (c.peak), 1))
                   + " " + c.file.getFileName());

    return lines.joinIntoString ("\n");
}

void showRenderResult (const RenderResult& result, const RenderToFileSettings& settings)
{
    const auto text = describeRenderProblems (result, settings);

    // A render with nothing to report shows no window.
    if (text.isNotEmpty())
        ModalShow::showMessage (juce::MessageBoxIconType::WarningIcon, TRANS ("Render to File"), text);
}
