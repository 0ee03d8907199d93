#include "app/AutosaveThread.h"

AutosaveThread::AutosaveThread (const Project& project, const juce::File& targetFile)
    : juce::Thread ("AutosaveThread"), target (targetFile)
{
    copy.copyFrom (project);
}

AutosaveThread::~AutosaveThread()
{
    // The write is not interrupted: a copy half written is never the target
    // (the writer replaces it only when complete), but it would be lost work.
    stopThread (-1);
}

void AutosaveThread::run()
{
    if (target.getParentDirectory().createDirectory().wasOk())
        written.store (copy.saveToFile (target));

    finished.store (true);
}
