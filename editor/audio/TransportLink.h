#pragma once

/** The plug-in link as the transport sees it: whether the editor is linked
    to a host, and the messages that playback sends it. The editor's one link
    is the global plug-in interface (global()); tests put a recording link in
    its place.

    isLinked and the senders may be called from the message thread and from
    the audio callback (EditorTime, EndOfStream). */
class TransportLink
{
public:
    virtual ~TransportLink() = default;

    virtual bool isLinked() const = 0;
    virtual void sendEditorTime (double seconds) = 0;
    virtual void sendEndOfStream() = 0;
    virtual void sendHostSeek (double seconds) = 0;
    /** HostPlay when play, else HostStop. */
    virtual void sendHostPlayState (bool play) = 0;

    /** The link through the global plug-in interface: linked while one
        exists; each message goes to the interface current at the call. */
    static TransportLink& global();
};
