#pragma once

#include "audio/RenderToFileSettings.h"
#include "ui/CheckBoxListComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The questions of "Render to File...", all shown through ModalShow on the
    message thread. The command: showRenderToFileDialog, then (unless
    cancelled) confirmRenderTargets, then the shell stops playback, seeks to
    the start, calls runRenderToFile (SynthesisProgressWindow.h) and seeks
    back. */

// The save chooser ("*.wav;*.flac"; a name without extension gets ".wav",
// another extension is refused and the chooser comes back), the read-only
// check, then the "Rendering Settings" dialog. Cancel anywhere gives the
// defaults with an empty outputFile. initialTicks: one flag per track in
// project order (the rows' enabled flags). maxThreads: the processor count
// (0: the machine's).
RenderToFileSettings showRenderToFileDialog (const Project& project, const juce::Array<bool>& initialTicks,
                                             int maxThreads = 0);

// The file the chooser starts with: the project file's name with ".wav",
// else "output.wav", in the current working directory.
juce::File initialRenderFile (const Project& project);

// Before anything is deleted: when a file of the render exists (a track
// file, or the output when a mixdown is asked for), one question lists them;
// false when the user keeps them.
bool confirmRenderTargets (const Project& project, const RenderToFileSettings& settings);
// The files of the render that exist already.
juce::Array<juce::File> existingRenderFiles (const Project& project, const RenderToFileSettings& settings);

// A warning for what went wrong: tracks that wrote no file (and why a file
// could not be written, naming it), tracks whose engine failed part-way
// (their incomplete files), a missing mixdown, files whose samples went
// beyond full scale (peak in dBFS).
// Nothing after a clean render.
void showRenderResult (const RenderResult& result, const RenderToFileSettings& settings);
juce::String describeRenderProblems (const RenderResult& result, const RenderToFileSettings& settings);

/** The "Rendering Settings" window: sample rate, channels and bit depth,
    the thread slider (only with more than one possible thread), the
    mixdown toggle and the track list; "OK" 1, "Cancel" 0. It owns its
    custom components. */
class RenderSettingsDialog : public juce::AlertWindow
{
public:
    RenderSettingsDialog (const Project& project, const juce::Array<bool>& initialTicks, int maxThreads);
    ~RenderSettingsDialog() override;

    // The chosen values into settings (all but outputFile).
    void readSettings (RenderToFileSettings& settings) const;

    juce::Slider* getThreadSlider() const noexcept { return threads.get(); }
    juce::ToggleButton& getMixdownToggle() noexcept { return mixdown; }
    CheckBoxListComponent& getTrackList() noexcept { return *list; }

    static constexpr int componentWidth = 350;

private:
    std::unique_ptr<juce::Slider> threads;
    juce::ToggleButton mixdown;
    std::unique_ptr<CheckBoxListComponent> list;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RenderSettingsDialog)
};
