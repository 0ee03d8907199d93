#pragma once

#include "MainAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** The plug-in's window: the background image and a status bar with the link
    state and the port the user types into the editor's connect dialog. It
    reads the session afresh on every repaint (every 41 ms). */
class MainAudioProcessorEditor : public juce::AudioProcessorEditor,
                                 private juce::Timer
{
public:
    explicit MainAudioProcessorEditor (MainAudioProcessor&);
    ~MainAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override {}

    /** "connected" or "disconnected", four blanks, "port: " and the port
        (−1 when not listening; empty before the link exists). */
    static juce::String statusText (const EditorSession*);

    static constexpr int width = 360, height = 180;

private:
    void timerCallback() override { repaint(); }

    MainAudioProcessor& processor;
    juce::Image backgroundImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainAudioProcessorEditor)
};
