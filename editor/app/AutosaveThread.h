#pragma once

#include "model/Project.h"

#include <juce_core/juce_core.h>

#include <atomic>

// Writes one copy of the project, taken on the message thread when the
// thread is made, to its target through the project's atomic writer, then
// ends. Destroying it waits for a write still running.
class AutosaveThread : public juce::Thread
{
public:
    AutosaveThread (const Project& project, const juce::File& target);
    ~AutosaveThread() override;

    void run() override;

    const juce::File& getTarget() const noexcept { return target; }
    // Whether the write has ended, and whether it succeeded.
    bool hasFinished() const noexcept { return finished.load(); }
    bool succeeded() const noexcept { return written.load(); }

private:
    Project copy;
    const juce::File target;
    std::atomic<bool> finished { false }, written { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutosaveThread)
};
