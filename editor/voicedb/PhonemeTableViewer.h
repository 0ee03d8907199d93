#pragma once

#include "PhonemeTableListBox.h"

// The content of the "Phoneme Viewer" window: the phoneme table of the
// current track's voice. The shell calls loadTable with the voice's language
// and phoneme set whenever the current track or its voice changes. Message
// thread only.
class PhonemeTableViewer : public juce::Component
{
public:
    PhonemeTableViewer();
    ~PhonemeTableViewer() override;

    void loadTable (const juce::String& language, const juce::String& phonemeSet);
    PhonemeTableListBox& getTable() noexcept { return table; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    PhonemeTableListBox table;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PhonemeTableViewer)
};
