/*
 * Keeps the editor's end of the plug-in link. LinkConnection hands each incoming payload to
 * messageReceived, which checks its fields and passes it to dispatchMessage, which calls the
 * listeners in list order. Audio requests and sample-rate changes that no listener takes are kept
 * in pendingMessages and replayed, oldest first, when a listener is added. dispatchLock is held
 * for every call into a listener, so calls are serialised, and listLock is never held while
 * dispatchLock is taken or while a listener runs. The free functions hold the single global link
 * and delete the old one when it is replaced, cleared or left at exit.
 */
#include "audio/PluginInterface.h"

#include <cmath>
#include <cstdlib>

using namespace PluginLink;

// Passes maxPayloadToEditor to the connection as the largest payload it accepts from the plug-in.
PluginInterface::PluginInterface()
    : LinkConnection (maxPayloadToEditor)
{
}

PluginInterface::PluginInterface (const juce::String& hostName, int port)
    : PluginInterface()
{
    connectToSocket (hostName, port, connectTimeoutMs);
}

PluginInterface::~PluginInterface()
{
    // The reader may be inside a listener: stop it before anyone is told.
    disconnect (false);

    // The list is copied under listLock and the calls are made from the copy, so interfaceDeleted
    // may call removeListener: std::mutex is not reentrant, but the juce::CriticalSection taken
    // next is.
    juce::Array<Listener*> toTell;
    {
        const std::lock_guard<std::mutex> lock (listLock);
        toTell = listeners;
    }

    const juce::ScopedLock calls (dispatchLock);
    for (auto* l : toTell)
        l->interfaceDeleted (this);
}

//==============================================================================
void PluginInterface::addListener (Listener* l)
{
    {
        const std::lock_guard<std::mutex> lock (listLock);
        listeners.add (l);
    }
    // Replays on the adding thread, so the new listener may be called before addListener returns.
    replayQueuedMessages();
}

void PluginInterface::removeListener (Listener* l)
{
    // Taking dispatchLock first makes removal wait for a listener call running on another thread;
    // on the dispatching thread the critical section is reentrant, so a listener may remove
    // itself.
    const juce::ScopedLock calls (dispatchLock);
    const std::lock_guard<std::mutex> lock (listLock);
    listeners.removeFirstMatchingValue (l);
}

PluginInterface::Listener* PluginInterface::listenerAt (int index) const
{
    const std::lock_guard<std::mutex> lock (listLock);
    // juce::Array returns null for an index out of range, which is how callEveryListener finds the
    // end of the list.
    return listeners[index];
}

template <typename Call>
void PluginInterface::callEveryListener (Call&& call)
{
    // Caller holds dispatchLock. The list lock is taken only to fetch the
    // next listener: a listener that removes itself while being called does
    // not make the next one skipped.
    for (int i = 0;; ++i)
    {
        auto* l = listenerAt (i);
        if (l == nullptr)
            return;
        // A true result ends the walk, so only the first listener that takes a request sees it.
        if (call (*l))
            return;
        // Example: with [A, B, C], B removes itself at i = 1; slot 1 now holds C, so i steps back
        // to 0 and the next pass reads C at 1.
        if (listenerAt (i) != l)
            --i;
    }
}

bool PluginInterface::dispatchMessage (const void* data, size_t numBytes)
{
    const juce::ScopedLock calls (dispatchLock);
    const Payload p (data, numBytes);
    bool taken = false;

    // RequestAudio and SetSampleRate go only as far as the first listener that takes them and
    // report whether one did; every other code, unknown ones included, goes to every listener and
    // counts as handled, so it is never kept.
    switch (p.code())
    {
        case requestAudio:
        {
            const auto r = decodeRequestAudio (p);
            callEveryListener ([&] (Listener& l) { return taken = l.audioRequested (r.numSamples, r.synchronous); });
            return taken;
        }
        case setSampleRate:
            callEveryListener ([&] (Listener& l) { return taken = l.sampleRateChanged (p.f64 (4)); });
            return taken;
        case seekTo:
            callEveryListener ([&] (Listener& l) { l.seekRequested (p.f64 (4)); return false; });
            return true;
        case reservedValue:
            callEveryListener ([&] (Listener& l) { l.reservedValueReceived (p.f64 (4)); return false; });
            return true;
        case startPlayback:
            callEveryListener ([] (Listener& l) { l.playbackStartRequested(); return false; });
            return true;
        case stopPlayback:
            callEveryListener ([] (Listener& l) { l.playbackStopRequested(); return false; });
            return true;
        default:
            return true;
    }
}

void PluginInterface::replayQueuedMessages()
{
    const juce::ScopedLock calls (dispatchLock);

    for (;;)
    {
        const juce::MemoryBlock* oldest = nullptr;
        {
            const std::lock_guard<std::mutex> lock (listLock);
            if (pendingMessages.empty())
                return;
            oldest = &pendingMessages.front();   // only dispatchLock holders add or remove
        }

        // Stopping at the first message still not taken keeps later ones behind it, and a message
        // is popped only after a listener took it.
        if (! dispatchMessage (oldest->getData(), oldest->getSize()))
            return;

        const std::lock_guard<std::mutex> lock (listLock);
        pendingMessages.pop_front();
    }
}

int PluginInterface::getNumPendingMessages() const
{
    const std::lock_guard<std::mutex> lock (listLock);
    return (int) pendingMessages.size();
}

void PluginInterface::keep (const void* data, size_t numBytes)
{
    const std::lock_guard<std::mutex> lock (listLock);
    // With maxPendingMessages (256) already kept, a new message is dropped.
    if ((int) pendingMessages.size() < maxPendingMessages)
        pendingMessages.emplace_back (data, numBytes);
}

//==============================================================================
void PluginInterface::connectionMade()
{
    // The stored flag is sent on each new connection before the listeners hear of it, so a value
    // set earlier reaches the plug-in.
    sendMessage (encodeAllowHostPlaybackBlocking (allowHostPlaybackBlocking));

    const juce::ScopedLock calls (dispatchLock);
    callEveryListener ([] (Listener& l) { l.connectionMade(); return false; });
}

void PluginInterface::connectionLost()
{
    const juce::ScopedLock calls (dispatchLock);
    callEveryListener ([] (Listener& l) { l.connectionLost(); return false; });
}

bool PluginInterface::messageReceived (const void* data, size_t numBytes)
{
    const Payload p (data, numBytes);
    const auto code = p.code();

    if (code == requestAudio)
    {
        // numSamples sizes the device's 33-channel block.
        const auto r = decodeRequestAudio (p);
        // A block size outside [0, 65536] is refused before any listener sees it; this is the only
        // path that returns false.
        if (r.numSamples < 0 || r.numSamples > maxRequestSamples)
            return false;
    }
    else if (code == setSampleRate)
    {
        const double rate = p.f64 (4);
        // A rate that is NaN, infinite, zero or negative is dropped but reported as handled, as is
        // a non-finite seek position below.
        if (! std::isfinite (rate) || rate <= 0.0)
            return true;
    }
    else if (code == seekTo && ! std::isfinite (p.f64 (4)))
    {
        return true;
    }

    const juce::ScopedLock calls (dispatchLock);

    if (code == requestAudio || code == setSampleRate)
    {
        // Behind older kept messages, so that answers keep their order.
        if (getNumPendingMessages() > 0 || ! dispatchMessage (data, numBytes))
            keep (data, numBytes);
        return true;
    }

    // Other codes are dispatched once and never kept, whatever the listeners return.
    dispatchMessage (data, numBytes);
    return true;
}

//==============================================================================
void PluginInterface::sendAudioData (const float* samples, int numSamples, int numChannels)
{
    const auto layout = planAudioData (samples, numChannels, numSamples);
    // planAudioData scans each channel for a nonzero sample to fix the payload size, and the
    // lambda then writes exactly that many bytes into dest.
    sendMessage ((size_t) layout.payloadSize(), [&] (uint8_t* dest) { writeAudioData (dest, layout, samples); });
}

void PluginInterface::sendSilence (int numSamples, int numChannels)
{
    sendMessage ((size_t) silentAudioDataSize ((uint32_t) numChannels, (uint32_t) numSamples),
                 [&] (uint8_t* dest) { writeSilentAudioData (dest, (uint32_t) numChannels, (uint32_t) numSamples); });
}

void PluginInterface::sendCancelSamples (int numSamples)   { sendMessage (encodeCancelSamples ((uint32_t) numSamples)); }
void PluginInterface::sendEditorTime (double seconds)      { sendMessage (encodeEditorTime (seconds)); }
void PluginInterface::sendEndOfStream()                    { sendMessage (encodeEndOfStream()); }
void PluginInterface::sendHostSeek (double seconds)        { sendMessage (encodeHostSeek (seconds)); }
void PluginInterface::sendHostPlayState (bool play)        { sendMessage (play ? encodeHostPlay() : encodeHostStop()); }

void PluginInterface::setAllowHostPlaybackBlocking (bool allow)
{
    sendMessage (encodeAllowHostPlaybackBlocking (allow));
    // connectionMade resends this stored value on every new connection.
    allowHostPlaybackBlocking = allow;
}

//==============================================================================
namespace
{
std::mutex globalLock;
// Atomic so that getPluginInterface can read it without globalLock, which only serialises
// replacement.
std::atomic<PluginInterface*> globalInterface { nullptr };

// Registered at the first setPluginInterface, after the first interface (and
// the framework objects it uses) exists, so it runs before those objects'
// own exit-time destruction.
void deleteAtExit()
{
    deletePluginInterface();
}
}

PluginInterface* getPluginInterface() noexcept
{
    return globalInterface.load();
}

void setPluginInterface (std::unique_ptr<PluginInterface> newInterface)
{
    // A static initialiser runs once, so only the first call registers deleteAtExit.
    static const bool registered = (std::atexit (deleteAtExit) == 0);
    juce::ignoreUnused (registered);

    std::unique_ptr<PluginInterface> previous;
    {
        const std::lock_guard<std::mutex> lock (globalLock);
        if (newInterface.get() == globalInterface.load())
        {
            // The object is already owned as the global link; letting newInterface delete it would
            // leave globalInterface pointing at a deleted object.
            newInterface.release();
            return;
        }
        // The old link is deleted when previous leaves scope after the lock is released, so its
        // destructor and the listeners' interfaceDeleted run without globalLock.
        previous.reset (globalInterface.exchange (newInterface.release()));
    }
}

void deletePluginInterface()
{
    std::unique_ptr<PluginInterface> previous;
    {
        const std::lock_guard<std::mutex> lock (globalLock);
        // As in setPluginInterface, the pointer is cleared under the lock and the link is deleted
        // after it.
        previous.reset (globalInterface.exchange (nullptr));
    }
}
