/*
 * Implements the host-facing processor by forwarding each host call to the ProcessorCore member.
 * That covers preparing, releasing and processing blocks, opening the editor session when a window
 * is created, and handing over the VST 2 host callback. The bus layout is built in
 * createBusesProperties and passed to the base class at construction.
 */
#include "MainAudioProcessor.h"

#include "MainAudioProcessorEditor.h"

MainAudioProcessor::BusesProperties MainAudioProcessor::createBusesProperties()
{
    auto buses = BusesProperties().withOutput ("Main Output", juce::AudioChannelSet::stereo(), true);
    // Buses 1 to 15 follow the main output, giving sixteen stereo outputs in all, each enabled by
    // default.
    for (int bus = 1; bus <= 15; ++bus)
        buses = buses.withOutput ("Output " + juce::String (bus), juce::AudioChannelSet::stereo(), true);
    return buses;
}

MainAudioProcessor::MainAudioProcessor()
    : juce::AudioProcessor (createBusesProperties())
{
}

MainAudioProcessor::~MainAudioProcessor() = default;

bool MainAudioProcessor::isBusesLayoutSupported (const BusesLayout& layout) const
{
    const auto main = layout.getMainOutputChannelSet();
    // Only the main output's channel set is checked: mono or stereo is accepted, whatever the
    // other buses hold.
    return main == juce::AudioChannelSet::mono() || main == juce::AudioChannelSet::stereo();
}

void MainAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    core.prepareToPlay (sampleRate, maximumExpectedSamplesPerBlock);
}

void MainAudioProcessor::releaseResources()
{
    core.releaseResources();
}

void MainAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    // isNonRealtime passes the framework's declared offline state along, so the core can wait for
    // the editor's audio during such a render.
    core.processBlock (buffer, getPlayHead(), isNonRealtime());
}

juce::AudioProcessorEditor* MainAudioProcessor::createEditor()
{
    // The session is opened before the window exists, with the sample rate and block size the host
    // last set; later windows get the same session back.
    core.openSession (getSampleRate(), getBlockSize());
    return new MainAudioProcessorEditor (*this);
}

void MainAudioProcessor::handleVstHostCallbackAvailable (std::function<VstHostCallbackType>&& callback)
{
    // The lambda adapts the callback's signature, converting the pointer-sized value both ways;
    // whether the host is REAPER is judged here, from the executable's name.
    core.hostCallbackAvailable (
        [cb = std::move (callback)] (int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
        { return (intptr_t) cb (opcode, index, (juce::pointer_sized_int) value, ptr, opt); },
        ProcessorCore::hostIsReaper());
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new MainAudioProcessor();
}
