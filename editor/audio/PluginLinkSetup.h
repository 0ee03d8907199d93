#pragma once

#include "audio/PluginInterface.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

/*  What the application does with the plug-in link at start-up, on its
    Connect and Disconnect commands and at the command line. All of it runs on
    the message thread (or on the start-up thread while the message thread
    waits for it). */

/** Start-up: adds the device type "Plugin Audio Link" to the manager. */
void registerPluginAudioDeviceType (juce::AudioDeviceManager&);

/** A port argument read the way the C library's atoi reads it: leading
    blanks and a sign allowed, 0 when it does not begin with a number. */
int parsePortArgument (const juce::String&);

/** Makes link the global link (deleting the previous one), switches the
    manager to "Plugin Audio Link" as the user's chosen device type and binds
    its device to the link, which then answers the messages it kept. */
void installPluginInterface (std::unique_ptr<PluginInterface> link, juce::AudioDeviceManager&);

/** The command line with two or more arguments: a link to host (argument 1)
    and port (argument 2) is installed whether or not it came up, without any
    message. With fewer arguments nothing happens and the result is false. */
bool linkFromCommandLine (const juce::StringArray& arguments, juce::AudioDeviceManager&);

/** Disconnect From Host: only with a connected global link (else false):
    closes the manager's device when it is the link's, then clears and deletes
    the global link. */
bool disconnectFromPluginHost (juce::AudioDeviceManager&);

/** The global link was lost (the plug-in, its host or the socket went): the
    same end as Disconnect From Host, and then the sound card that played
    before the link (its device type and setup as installPluginInterface
    found them, else the manager's default device) opens again. Only when
    the global link exists and is no longer connected (else false, and
    nothing changes); deviceName is then the sound card's type and name
    ("JACK: system"), or empty when none could be opened. */
bool endLostPluginLink (juce::AudioDeviceManager&, juce::String& deviceName);
