#include "EditorSession.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cmath>

using namespace PluginLink;

namespace
{
/** Times closer than half a sample are the same time: the editor's clock and
    the host's reach the same position through different arithmetic. */
double halfSample (double sampleRate)
{
    return sampleRate > 0.0 ? 0.5 / sampleRate : 0.0;
}

bool isIPv4Address (const juce::String& text)
{
    juce::StringArray parts;
    parts.addTokens (text, ".", {});
    if (parts.size() != 4)
        return false;
    for (auto& p : parts)
        if (p.isEmpty() || p.length() > 3 || ! p.containsOnly ("0123456789") || p.getIntValue() > 255)
            return false;
    return true;
}
}

EditorSession::EditorSession (const juce::String& bindAddress)
    : server ([this] (std::unique_ptr<juce::StreamingSocket> s) { accept (std::move (s)); })
{
    listening = server.start (isIPv4Address (bindAddress) ? bindAddress : juce::String ("127.0.0.1"));
    if (listening)
        fifo = std::make_unique<AudioFifoBuffer> (numChannels, AudioFifoBuffer::capacityFor (sampleRate, blockSize, fifoSeconds));
}

EditorSession::~EditorSession()
{
    // No callback of the server or the connection may run once the FIFO and
    // the lock are gone: stop accepting, end the link, stop the sender.
    server.stop();

    std::shared_ptr<EditorConnection> last;
    {
        const std::lock_guard<std::mutex> sl (connectionLock);
        last = std::move (connection);
    }
    if (last != nullptr)
        last->disconnect (false);

    sender.stop();
    sender.setConnection (nullptr);
}

juce::String EditorSession::defaultBindAddress()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Lirenta Plugin";
    options.filenameSuffix = ".settings";
    options.folderName = ".config/Lirenta";   // ~/.config/Lirenta/Lirenta Plugin.settings
    options.osxLibrarySubFolder = "Application Support";
    // The plug-in only reads the file, which the user writes: nothing of
    // the framework may write it back (on its timer, or when the object
    // goes).
    options.doNotSave = true;
    options.millisecondsBeforeSaving = -1;

    const juce::PropertiesFile settings (options);
    const auto address = settings.getValue ("listenAddress").trim();
    return isIPv4Address (address) ? address : juce::String ("127.0.0.1");
}

//==============================================================================
void EditorSession::accept (std::unique_ptr<juce::StreamingSocket> socket)
{
    // One editor at a time: a second one is closed at once, without a word.
    if (connected)
        return;

    auto fresh = std::make_shared<EditorConnection> (static_cast<EditorConnection::Listener&> (*this));
    std::shared_ptr<EditorConnection> previous;
    {
        const std::lock_guard<std::mutex> sl (connectionLock);
        previous = std::move (connection);
        connection = fresh;
    }
    // The dead link's reader has ended; dropping it here (not on the audio
    // thread) joins it.
    if (previous != nullptr)
        previous->disconnect (false);
    previous.reset();

    sender.setConnection (fresh);
    if (! fresh->takeSocket (std::move (socket)))
        sender.setConnection (nullptr);
}

void EditorSession::editorConnected()
{
    connected = true;
}

void EditorSession::editorDisconnected()
{
    connected = false;
    const std::lock_guard<std::mutex> sl (lock);
    outstandingSamples = 0;
    staleSamples = 0;
    hasNextEditorTime = false;
}

void EditorSession::audioDataReceived (const AudioDataView& data)
{
    const std::lock_guard<std::mutex> sl (lock);
    const int64_t n = data.getNumSamples();
    outstandingSamples = juce::jmax ((int64_t) 0, outstandingSamples - n);

    // The editor answers in order: what it still owed when it was sent
    // elsewhere is audio for the old position, never to be heard.
    if (staleSamples > 0)
    {
        staleSamples = juce::jmax ((int64_t) 0, staleSamples - n);
        hasNextEditorTime = false;
        return;
    }

    const int written = fifo != nullptr ? fifo->write (data) : 0;

    // The EditorTime that came before this block is the time of its first
    // sample; a block without one follows the previous block.
    editorTime = hasNextEditorTime ? nextEditorTime : editorTime + lastBlockSamples / sampleRate;
    hasNextEditorTime = false;
    lastBlockSamples = written;
}

void EditorSession::samplesCancelled (int64_t numSamples)
{
    const std::lock_guard<std::mutex> sl (lock);
    outstandingSamples = juce::jmax ((int64_t) 0, outstandingSamples - numSamples);
    staleSamples = juce::jmax ((int64_t) 0, staleSamples - numSamples);
    hasNextEditorTime = false;
}

void EditorSession::editorTimeReceived (double seconds)
{
    const std::lock_guard<std::mutex> sl (lock);
    nextEditorTime = seconds;
    hasNextEditorTime = true;
}

void EditorSession::endOfStreamReceived()
{
    endOfStream = true;
}

void EditorSession::hostSeekRequested (double seconds)
{
    if (auto* c = hostController.load(); c != nullptr && c->canSetPosition())
        c->setPosition (seconds);
}

void EditorSession::hostPlayRequested()
{
    endOfStream = false;
    if (auto* p = hostPlayHead.load(); p != nullptr && p->canControlTransport())
        p->transportPlay (true);
    if (auto* c = hostController.load(); c != nullptr && c->canControlPlayStop())
        c->setPlaying (true);
}

void EditorSession::hostStopRequested()
{
    if (auto* p = hostPlayHead.load(); p != nullptr && p->canControlTransport())
        p->transportPlay (false);
    if (auto* c = hostController.load(); c != nullptr && c->canControlPlayStop())
        c->setPlaying (false);
}

void EditorSession::hostPlaybackBlockingChanged (bool allowed)
{
    blockingAllowed = allowed;
}

//==============================================================================
void EditorSession::prepare (double rate, int newBlockSize)
{
    // The editor still owes samples of the old block size: give it up to a
    // second, tested again after every sleep.
    for (int i = 0; i < 100 && connected && getOutstandingSamples() > 0; ++i)
        juce::Thread::sleep (10);

    const int capacity = AudioFifoBuffer::capacityFor (rate, newBlockSize, fifoSeconds);
    auto fresh = std::make_unique<AudioFifoBuffer> (numChannels, capacity);

    std::unique_ptr<AudioFifoBuffer> old;
    const std::lock_guard<std::mutex> sl (lock);
    if (connected)
        sender.post (encodeSetSampleRate (rate));
    sampleRate = rate;
    blockSize = juce::jmax (0, newBlockSize);
    old = std::move (fifo);
    fifo = std::move (fresh);
    lastBlockSamples = 0;
}

void EditorSession::storeHostTime (double seconds)
{
    const std::lock_guard<std::mutex> sl (lock);
    hostTime = seconds;
}

void EditorSession::seekEditorLocked (double seconds)
{
    sender.post (encodeSeekTo (seconds));
    staleSamples = outstandingSamples;
    editorTime = seconds;
    lastBlockSamples = 0;
    hasNextEditorTime = false;
    endOfStream = false;
}

void EditorSession::setHostTime (double seconds, bool seek)
{
    const std::lock_guard<std::mutex> sl (lock);
    hostTime = seconds;
    if (seek && connected)
        seekEditorLocked (seconds);
}

void EditorSession::startPlayback()
{
    if (! connected)
        return;

    {
        const std::lock_guard<std::mutex> sl (lock);
        seekEditorLocked (hostTime);
        sender.post (encodeStartPlayback());
    }
    playing = true;
    endOfStream = false;
    if (renderingOffline)
        primeFifo();
}

void EditorSession::stopPlayback()
{
    if (! connected)
        return;
    sender.post (encodeStopPlayback());
    playing = false;
}

void EditorSession::primeFifo()
{
    const std::lock_guard<std::mutex> sl (lock);
    if (fifo != nullptr)
        fifo->fillWithSilence (blockSize);
}

//==============================================================================
bool EditorSession::renderRealtime (juce::AudioBuffer<float>& buffer)
{
    return renderPass (buffer);
}

bool EditorSession::renderPass (juce::AudioBuffer<float>& buffer)
{
    const int n = buffer.getNumSamples();
    bool silent = true;
    {
        const std::lock_guard<std::mutex> sl (lock);

        // Requests: up to six blocks in flight, as far as the free space
        // allows. Queuing is the send; a full queue ends the loop.
        if (connected && fifo != nullptr)
        {
            // The editor may answer a request it has no voice for with a
            // cancel only when the plug-in will wait for the next answer.
            const bool synchronous = renderingOffline.load();
            while (fifo->getFreeSpace() - outstandingSamples > blockSize)
            {
                if (! sender.post (encodeRequestAudio (blockSize, synchronous)))
                    break;
                outstandingSamples += blockSize;
                if (outstandingSamples > 5 * blockSize)
                    break;
            }
        }

        if (fifo != nullptr && fifo->getCapacity() > 0 && n > 0)
        {
            if (playing)
            {
                // Hand over the oldest block that does not begin before the
                // host position; late blocks are dropped, and a block that
                // was late is never handed over, not even the last one.
                const double tolerance = halfSample (sampleRate);
                for (;;)
                {
                    const int ready = fifo->getNumReady();
                    if (ready < n)
                        break;
                    const double oldest = editorTime + (lastBlockSamples - ready) / sampleRate;
                    fifo->read (buffer, n);
                    if (hostTime <= oldest + tolerance)
                    {
                        silent = false;
                        break;
                    }
                }
            }
            else if (fifo->getNumReady() >= n)
            {
                fifo->read (buffer, n);
                silent = false;
            }
        }
    }

    if (silent)
        buffer.clear();
    return silent;
}

int EditorSession::renderBlocking (juce::AudioBuffer<float>& buffer)
{
    for (int pass = 1; pass <= maxBlockingPasses; ++pass)
    {
        if (! renderPass (buffer) || endOfStream || ! playing || ! connected)
            return pass;
        juce::Thread::sleep (10);
    }
    return maxBlockingPasses;
}

//==============================================================================
int EditorSession::getOutstandingSamples() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return (int) outstandingSamples;
}

int EditorSession::getFifoCapacity() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return fifo != nullptr ? fifo->getCapacity() : 0;
}

int EditorSession::getNumReady() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return fifo != nullptr ? fifo->getNumReady() : 0;
}

int EditorSession::getBlockSize() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return blockSize;
}
