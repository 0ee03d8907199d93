/*
 * Draws the plug-in window: the compiled-in background image, then a status strip along the bottom
 * with a lamp and the link status text. The session is fetched from the processor on each paint,
 * and a timer repaints the window so connection changes show without any notification.
 */
#include "MainAudioProcessorEditor.h"

#include "PluginArt.h"

MainAudioProcessorEditor::MainAudioProcessorEditor (MainAudioProcessor& p)
    : juce::AudioProcessorEditor (p), processor (p),
      backgroundImage (juce::ImageFileFormat::loadFrom (PluginArt::lirnplugin_png, (size_t) PluginArt::lirnplugin_pngSize))
{
    setSize (width, height);
    startTimer (41);
}

MainAudioProcessorEditor::~MainAudioProcessorEditor()
{
    stopTimer();
}

juce::String MainAudioProcessorEditor::statusText (const EditorSession* session)
{
    const bool connected = session != nullptr && session->isConnected();
    // The port is shown whenever a session exists, connected or not; only a missing session leaves
    // it empty.
    const auto port = session != nullptr ? juce::String (session->getListeningPort()) : juce::String();
    return juce::String (connected ? "connected" : "disconnected") + "    port: " + port;
}

void MainAudioProcessorEditor::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    g.drawImageAt (backgroundImage, 0, 0);

    const auto* session = processor.getEditorSession();
    const bool connected = session != nullptr && session->isConnected();

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 12));
    // A 32-pixel strip at the bottom, white at alpha 12 of 255, lightly sets off the status area
    // from the background.
    g.fillRect (0, h - 32, w, 32);

    // The lamp is green while connected and grey otherwise, drawn 20 by 8 pixels, 12 pixels above
    // the bottom edge.
    g.setColour (juce::Colour (connected ? 0xff15e879 : 0xff999999));
    g.fillRoundedRectangle (30.0f, (float) (h - 20), 20.0f, 8.0f, 5.0f);

    g.setColour (juce::Colours::white);
    g.setFont (15.0f);
    g.drawText (statusText (session), 58, h - 24, w - 88, 15, juce::Justification::centredLeft, true);
}
