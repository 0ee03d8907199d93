#pragma once

#include "audio/RenderToFileTask.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The modal "Render to File" window: a progress bar, the status and an
    "Abort" button, while its thread runs the render (RenderToFileTask).
    After "Abort" the window waits for the thread as long as it takes: the
    jobs stop cooperatively and close their files; no thread is killed. */
class SynthesisProgressWindow : public juce::ThreadWithProgressWindow
{
public:
    SynthesisProgressWindow (juce::Component* centreAround, const Project& project,
                             juce::Array<SynthesizerSource*> sources, const RenderToFileSettings& settings,
                             juce::Array<RenderTarget> targets);
    ~SynthesisProgressWindow() override;

    void run() override;

    // After the thread has ended.
    const RenderResult& getResult() const noexcept { return result; }

private:
    RenderToFileTask task;
    RenderResult result;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SynthesisProgressWindow)
};

// The render after the dialog and the overwrite question, on the message
// thread: the progress window runs it modally, then the warnings of the
// result are shown (failed tracks, a missing mixdown, clipping). The shell
// stops playback before and seeks back after.
RenderResult runRenderToFile (juce::Component* centreAround, const Project& project,
                              juce::Array<SynthesizerSource*> sources, const RenderToFileSettings& settings);
