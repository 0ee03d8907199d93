#pragma once

#include "audio/LinkConnection.h"
#include "audio/PluginLinkProtocol.h"

/** The plug-in's end of one editor link: decodes the editor's messages on
    the link's thread and hands them to its listener. AudioData that does not
    hold the data its flags call for, and non-finite times, are dropped. */
class EditorConnection : public LinkConnection
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void editorConnected() {}
        virtual void editorDisconnected() {}
        virtual void audioDataReceived (const PluginLink::AudioDataView&) {}
        virtual void samplesCancelled (int64_t /*numSamples*/) {}
        virtual void editorTimeReceived (double /*seconds*/) {}
        virtual void endOfStreamReceived() {}
        virtual void hostSeekRequested (double /*seconds*/) {}
        virtual void hostPlayRequested() {}
        virtual void hostStopRequested() {}
        virtual void hostPlaybackBlockingChanged (bool /*allowed*/) {}
    };

    explicit EditorConnection (Listener&);
    ~EditorConnection() override;

    /** Decodes one payload and calls the listener (the reader does this for
        every frame; public for tests). */
    void dispatch (const void* payload, size_t numBytes);

protected:
    void connectionMade() override;
    void connectionLost() override;
    bool messageReceived (const void* payload, size_t numBytes) override;

private:
    Listener& listener;

    JUCE_DECLARE_NON_COPYABLE (EditorConnection)
};
