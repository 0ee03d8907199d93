/*
 * Runs a RenderToFileTask on the ThreadWithProgressWindow's thread and keeps its RenderResult for
 * the caller. The task's Progress callbacks are wired to the window's exit flag, status text and
 * progress bar. runRenderToFile plans the targets, runs the window modally and shows the result
 * whether or not the render was aborted.
 */
#include "audio/SynthesisProgressWindow.h"

#include "audio/RenderToFileDialog.h"

SynthesisProgressWindow::SynthesisProgressWindow (juce::Component* centreAround, const Project& project,
                                                  juce::Array<SynthesizerSource*> sources,
                                                  const RenderToFileSettings& settings,
                                                  juce::Array<RenderTarget> targets)
    // -1: after "Abort", wait for the thread without a limit.
    : ThreadWithProgressWindow (TRANS ("Render to File"), true, true, -1, TRANS ("Abort"), centreAround),
      task (project, std::move (sources), settings, std::move (targets))
{
}

SynthesisProgressWindow::~SynthesisProgressWindow()
{
    // Waits without a limit for the render thread, so it has ended before task and result are
    // destroyed.
    stopThread (-1);
}

void SynthesisProgressWindow::run()
{
    RenderToFileTask::Progress reports;
    // threadShouldExit turns true after Abort; the task polls it between steps.
    reports.shouldAbort = [this] { return threadShouldExit(); };
    reports.setStatus = [this] (const juce::String& s) { setStatusMessage (s); };
    reports.setProgress = [this] (double p) { setProgress (p); };
    result = task.run (reports);
}

RenderResult runRenderToFile (juce::Component* centreAround, const Project& project,
                              juce::Array<SynthesizerSource*> sources, const RenderToFileSettings& settings)
{
    const auto targets = planRenderTargets (project, settings);
    SynthesisProgressWindow window (centreAround, project, std::move (sources), settings, targets);

    // runThread returns false after Abort; the result is marked aborted then, even if the task had
    // already finished.
    if (! window.runThread())
    {
        // Cancelled: the thread has ended all the same (no limit).
        auto result = window.getResult();
        result.aborted = true;
        showRenderResult (result, settings);
        return result;
    }

    showRenderResult (window.getResult(), settings);
    return window.getResult();
}
