/*
 * Forwards the transport's messages to the global plug-in interface, looked up again at each call.
 * While no interface exists, isLinked is false and every sender does nothing. global() hands out
 * one function-local instance shared by all callers.
 */
#include "audio/TransportLink.h"

#include "audio/PluginInterface.h"

namespace
{
class GlobalTransportLink : public TransportLink
{
public:
    bool isLinked() const override { return getPluginInterface() != nullptr; }

    void sendEditorTime (double seconds) override
    {
        if (auto* link = getPluginInterface())
            link->sendEditorTime (seconds);
    }

    void sendEndOfStream() override
    {
        if (auto* link = getPluginInterface())
            link->sendEndOfStream();
    }

    void sendHostSeek (double seconds) override
    {
        if (auto* link = getPluginInterface())
            link->sendHostSeek (seconds);
    }

    void sendHostPlayState (bool play) override
    {
        if (auto* link = getPluginInterface())
            link->sendHostPlayState (play);
    }
};
}

TransportLink& TransportLink::global()
{
    // Built on first use, which C++ initialises only once even with concurrent callers, and kept
    // until program exit.
    static GlobalTransportLink link;
    return link;
}
