/*
 * Receives the editor's messages on a link limited to maxPayloadToPlugin bytes, and turns each
 * into one Listener call. Connection changes are forwarded as well. Audio whose view is not valid,
 * and times that are not finite, are dropped without a call. Unknown codes are ignored.
 */
#include "EditorConnection.h"

#include <cmath>

using namespace PluginLink;

EditorConnection::EditorConnection (Listener& l)
    : LinkConnection (maxPayloadToPlugin), listener (l)
{
}

EditorConnection::~EditorConnection()
{
    disconnect (false);
}

void EditorConnection::connectionMade()   { listener.editorConnected(); }
void EditorConnection::connectionLost()   { listener.editorDisconnected(); }

bool EditorConnection::messageReceived (const void* payload, size_t numBytes)
{
    dispatch (payload, numBytes);
    // Every payload is accepted, whatever its code.
    return true;
}

void EditorConnection::dispatch (const void* data, size_t numBytes)
{
    const Payload p (data, numBytes);

    switch (p.code())
    {
        case audioData:
        {
            const AudioDataView view (p);
            if (view.isValid())
                listener.audioDataReceived (view);
            break;
        }
        case cancelSamples:
            // Each message's value follows its code at byte offset 4.
            listener.samplesCancelled (p.u32 (4));
            break;
        case editorTime:
            // A NaN or infinite time is dropped silently, so the listener only receives finite
            // times.
            if (std::isfinite (p.f64 (4)))
                listener.editorTimeReceived (p.f64 (4));
            break;
        case endOfStream:
            listener.endOfStreamReceived();
            break;
        case hostSeek:
            if (std::isfinite (p.f64 (4)))
                listener.hostSeekRequested (p.f64 (4));
            break;
        case hostPlay:
            listener.hostPlayRequested();
            break;
        case hostStop:
            listener.hostStopRequested();
            break;
        case allowHostPlaybackBlocking:
            // Any nonzero value enables blocking.
            listener.hostPlaybackBlockingChanged (p.u32 (4) != 0);
            break;
        default:
            break;
    }
}
