#pragma once

// Answers to what the editor shows through the show step, for the tests of
// the running editor.

#include "ui/ModalShow.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace lirenta::test
{
/** Answers what the editor shows, in order: each answer is a button text
    of an alert ("" for Escape, "#n" for the result n), or a file for a
    chooser (an empty path cancels it). Records "title / message" of alerts
    and whether a chooser saves or opens. */
struct Answers
{
    std::deque<juce::String> queue;
    juce::StringArray shown;

    ModalShow::ScopedHandler handler { [this] (ModalShow::Request& r)
    {
        const auto answer = queue.empty() ? juce::String ("<none>") : queue.front();
        if (! queue.empty())
            queue.pop_front();

        if (r.kind == ModalShow::Kind::fileChooser)
        {
            shown.add ((r.chooserFlags & juce::FileBrowserComponent::saveMode) != 0 ? "chooser save" : "chooser open");
            if (answer.isEmpty() || answer == "<none>")
                return 0;
            r.chosenFiles.add (juce::File (answer));
            return 1;
        }

        if (r.kind == ModalShow::Kind::alert)
        {
            shown.add (r.alert->getName() + " / " + ModalShow::getAlertMessage (*r.alert));
            if (answer.startsWith ("#"))
                return answer.substring (1).getIntValue();
            return answer.isEmpty() ? 0 : ModalShow::getButtonResult (*r.alert, answer);
        }

        shown.add ("other");
        return 0;
    } };

    Answers (std::initializer_list<juce::String> answers) : queue (answers) {}
    explicit Answers (const std::vector<juce::String>& answers) : queue (answers.begin(), answers.end()) {}
};
}
