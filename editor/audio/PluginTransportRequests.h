#pragma once

#include <juce_events/juce_events.h>

/*  The plug-in host's transport requests and the loss of the link, as the
    main component posts them to itself from its PluginInterface::Listener
    slots (which run on the link's thread) and carries them out on the
    message thread. */

/** SeekTo from the host. */
struct PluginSeekTimeRequest : public juce::Message
{
    explicit PluginSeekTimeRequest (double secondsToUse) : seconds (secondsToUse) {}
    const double seconds;
};

/** StartPlayback (play) or StopPlayback from the host. */
struct PluginPlayPauseRequest : public juce::Message
{
    explicit PluginPlayPauseRequest (bool shouldPlay) : play (shouldPlay) {}
    const bool play;
};

/** The link to the plug-in was lost. */
struct PluginLinkLostMessage : public juce::Message
{
};
