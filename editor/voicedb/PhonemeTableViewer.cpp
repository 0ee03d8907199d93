/*
 * Hosts the phoneme table list box, which fills the whole component over the window background
 * colour, and passes loadTable straight on to it.
 */
#include "PhonemeTableViewer.h"

PhonemeTableViewer::PhonemeTableViewer()
{
    addAndMakeVisible (table);
    setSize (300, 300);
}

PhonemeTableViewer::~PhonemeTableViewer() = default;

void PhonemeTableViewer::loadTable (const juce::String& language, const juce::String& phonemeSet)
{
    table.loadTable (language, phonemeSet);
}

void PhonemeTableViewer::paint (juce::Graphics& g)
{
    g.fillAll (findColour (juce::ResizableWindow::backgroundColourId));
}

void PhonemeTableViewer::resized()
{
    table.setBounds (getLocalBounds());
}
