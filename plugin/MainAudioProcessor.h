#pragma once

#include "ProcessorCore.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** The object the host loads: an instrument with sixteen stereo outputs (the
    editor's mix and fifteen stems), no inputs, no MIDI, no parameters and an
    empty state. Everything it does with the host's blocks and the editor
    link is ProcessorCore's. */
class MainAudioProcessor : public juce::AudioProcessor,
                           public juce::VSTCallbackHandler
{
public:
    MainAudioProcessor();
    ~MainAudioProcessor() override;

    const juce::String getName() const override             { return "Lirenta VSTi"; }
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    bool isBusesLayoutSupported (const BusesLayout&) const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override                         { return true; }

    double getTailLengthSeconds() const override            { return 0.0; }
    bool acceptsMidi() const override                       { return false; }
    bool producesMidi() const override                      { return false; }
    bool isMidiEffect() const override                      { return false; }

    int getNumPrograms() override                           { return 1; }
    int getCurrentProgram() override                        { return 0; }
    void setCurrentProgram (int) override                   {}
    const juce::String getProgramName (int) override        { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock&) override  {}
    void setStateInformation (const void*, int) override    {}

    juce::pointer_sized_int handleVstManufacturerSpecific (juce::int32, juce::pointer_sized_int, void*, float) override { return 0; }
    juce::pointer_sized_int handleVstPluginCanDo (juce::int32, juce::pointer_sized_int, void*, float) override          { return 0; }
    void handleVstHostCallbackAvailable (std::function<VstHostCallbackType>&& callback) override;

    /** Null until the first window asked for the link. */
    EditorSession* getEditorSession() const noexcept        { return core.getSession(); }

    static BusesProperties createBusesProperties();

private:
    ProcessorCore core;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainAudioProcessor)
};
