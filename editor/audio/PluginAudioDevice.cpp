/*
 * Runs the audio callback on demand for the plug-in link. Each request from the link fills a
 * zeroed block of link channels plus one status channel through the callback, then answers with
 * the block, a cancel or silence. One critical section guards the link pointer, the callback, the
 * buffers and the settings, and callback starts and stops run under it, so a request never meets a
 * half-swapped callback. The buffer size follows the requests, and the sample rate follows the
 * link.
 */
#include "audio/PluginAudioDevice.h"

namespace
{
constexpr int initialBlockSize = 512;
}

PluginAudioDevice::PluginAudioDevice (const juce::String& deviceName, const juce::String& deviceType, PluginInterface* link)
    : juce::AudioIODevice (deviceName, deviceType)
{
    {
        const juce::ScopedLock sl (lock);
        // Gives the device a buffer size to report before the first request changes it.
        prepareBuffers (initialBlockSize);
    }
    attachInterface (link);
}

PluginAudioDevice::~PluginAudioDevice()
{
    // Detached first, so no request can reach the device while close stops the callback.
    attachInterface (nullptr);
    close();
}

//==============================================================================
void PluginAudioDevice::attachInterface (PluginInterface* link)
{
    // Called on the message thread. The old link stops calling the device
    // before the new one is taken, so every answer goes back over the link
    // that asked. Neither call may be made under the device lock: both wait
    // for (or make) listener calls, which take it.
    auto* previous = getInterface();
    if (previous == link)
        return;
    if (previous != nullptr)
        previous->removeListener (this);

    {
        const juce::ScopedLock sl (lock);
        interface = link;
    }

    if (link != nullptr)
        link->addListener (this);
}

PluginInterface* PluginAudioDevice::getInterface() const
{
    const juce::ScopedLock sl (lock);
    return interface;
}

void PluginAudioDevice::interfaceDeleted (PluginInterface* link)
{
    const juce::ScopedLock sl (lock);
    // Only the link currently attached is forgotten; a notice about any other link changes
    // nothing.
    if (interface == link)
        interface = nullptr;
}

void PluginAudioDevice::prepareBuffers (int numSamples)
{
    // With an unchanged size, the buffers and pointers are kept as they are.
    if (numSamples == currentBlockSize)
        return;

    // One zeroed, contiguous block in which channel c starts at c * numSamples, so the first
    // numOutputChannels channels go to the link as one array; jmax keeps a zero-sample allocation
    // nonempty.
    outputBlock.allocate ((size_t) (numOutputChannels + 1) * (size_t) juce::jmax (1, numSamples), true);
    for (int c = 0; c <= numOutputChannels; ++c)
        channelPointers[c] = outputBlock.get() + (size_t) c * (size_t) numSamples;
    currentBlockSize = numSamples;
}

bool PluginAudioDevice::audioRequested (int numSamples, bool synchronous)
{
    const juce::ScopedLock sl (lock);
    // A size outside 0..maxRequestSamples is dropped without an answer, and the return value only
    // tells whether a link is attached.
    if (interface == nullptr || numSamples < 0 || numSamples > PluginLink::maxRequestSamples)
        return interface != nullptr;

    prepareBuffers (numSamples);

    if (callback == nullptr)
    {
        interface->sendSilence (numSamples, numOutputChannels);
        return true;
    }

    // Cleared every time, so the status channel reads 0 unless the callback writes to it.
    juce::FloatVectorOperations::clear (outputBlock.get(), (numOutputChannels + 1) * numSamples);
    if (numSamples > 0)
        callback->audioDeviceIOCallbackWithContext (nullptr, 0, channelPointers, numOutputChannels + 1,
                                                    numSamples, {});

    // For example, a synchronous request for 256 samples whose status sample stays 0 is answered
    // with CancelSamples for 256, while an asynchronous one sends the block anyway. A zero-sample
    // request never counts as vocal.
    const bool vocal = numSamples > 0 && channelPointers[statusChannel][0] != 0.0f;
    if (synchronous && ! vocal)
        interface->sendCancelSamples (numSamples);
    else
        interface->sendAudioData (outputBlock.get(), numSamples, numOutputChannels);
    return true;
}

bool PluginAudioDevice::sampleRateChanged (double sampleRate)
{
    const juce::ScopedLock sl (lock);
    // Equal rates are ignored, so repeated notices do not restart the chain.
    if (sampleRate != currentSampleRate)
    {
        currentSampleRate = sampleRate;
        if (callback != nullptr)
        {
            // The audio chain is prepared again at the new rate.
            callback->audioDeviceStopped();
            callback->audioDeviceAboutToStart (this);
        }
    }
    return true;
}

//==============================================================================
juce::Array<double> PluginAudioDevice::getAvailableSampleRates()
{
    // The device offers only its current rate and size, which the link sets.
    return { getCurrentSampleRate() };
}

juce::Array<int> PluginAudioDevice::getAvailableBufferSizes()
{
    return { getCurrentBufferSizeSamples() };
}

int PluginAudioDevice::getDefaultBufferSize()
{
    return getCurrentBufferSizeSamples();
}

juce::String PluginAudioDevice::open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels,
                                      double sampleRate, int bufferSizeSamples)
{
    const juce::ScopedLock sl (lock);
    if (sampleRate > 0.0)
        currentSampleRate = sampleRate;
    activeInputs = inputChannels;
    activeOutputs = outputChannels;
    // An out-of-range or nonpositive size keeps the current buffers; open always reports success.
    if (bufferSizeSamples > 0 && bufferSizeSamples <= PluginLink::maxRequestSamples)
        prepareBuffers (bufferSizeSamples);
    closed = false;
    return {};
}

void PluginAudioDevice::close()
{
    // The callback is stopped first, so closed is set with no callback left.
    stop();
    const juce::ScopedLock sl (lock);
    closed = true;
}

bool PluginAudioDevice::isOpen()
{
    const juce::ScopedLock sl (lock);
    return ! closed;
}

void PluginAudioDevice::start (juce::AudioIODeviceCallback* newCallback)
{
    const juce::ScopedLock sl (lock);
    // Starting the same callback again does nothing. A different one stops the old callback before
    // the new one is prepared, all under the lock, so no request runs in between.
    if (newCallback == callback)
        return;
    if (callback != nullptr)
        callback->audioDeviceStopped();
    callback = newCallback;
    if (callback != nullptr)
        callback->audioDeviceAboutToStart (this);
}

void PluginAudioDevice::stop()
{
    const juce::ScopedLock sl (lock);
    if (callback != nullptr)
    {
        callback->audioDeviceStopped();
        callback = nullptr;
    }
}

bool PluginAudioDevice::isPlaying()
{
    const juce::ScopedLock sl (lock);
    return callback != nullptr;
}

juce::String PluginAudioDevice::getLastError()
{
    const juce::ScopedLock sl (lock);
    // Reports a lost connection whenever no link is attached or the attached link is down.
    return interface != nullptr && interface->isConnected() ? juce::String() : TRANS ("Connection lost.");
}

int PluginAudioDevice::getCurrentBufferSizeSamples()
{
    const juce::ScopedLock sl (lock);
    return currentBlockSize;
}

double PluginAudioDevice::getCurrentSampleRate()
{
    const juce::ScopedLock sl (lock);
    return currentSampleRate;
}

juce::BigInteger PluginAudioDevice::getActiveOutputChannels() const
{
    const juce::ScopedLock sl (lock);
    return activeOutputs;
}

juce::BigInteger PluginAudioDevice::getActiveInputChannels() const
{
    const juce::ScopedLock sl (lock);
    return activeInputs;
}
