/*
 * Draws the keyboard strip and tracks which pitch row is hovered, either from this component's own
 * mouse events or from setHover reports by the piano roll. Rows map to pixels through the
 * coordinator's topPitch and keyHeight: pitch p occupies y from (topPitch - p) * keyHeight, one
 * keyHeight tall. pitchAtY and repaintRow are the two directions of that mapping. Hover changes
 * invalidate only the old and new rows, while leaving or toggling external hover repaints
 * everything. paint reads the flags and hoverPitch at paint time, so only their final values
 * matter.
 */
#include "pianoroll/PianoRollKeyboard.h"

#include "panels/Coordinator.h"
#include "panels/PianoRollLook.h"

#include <cmath>

// Example with topPitch 100 and keyHeight 10: y 14 gives 100 - 0.9 = 99.1, which rounds to 99, the
// row spanning y 10 to 20.
int PianoRollKeyboard::pitchAtY (int y) const noexcept
{
    // Halves go to the even pitch, as the rounding of the hover row does.
    return (int) std::nearbyint (coordinator->topPitch - ((double) y - coordinator->keyHeight * 0.5) / coordinator->keyHeight);
}

juce::String PianoRollKeyboard::getPitchName (int pitch)
{
    if (pitch > 127)
        return {};

    static const char* const names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    // The floor keeps the name index in 0..11 even for negative pitches, which plain integer
    // division would not.
    const int octave = (int) std::floor (pitch / 12.0);
    return juce::String (names[pitch - 12 * octave]) + juce::String (pitch / 12 - 1);
}

void PianoRollKeyboard::repaintRow (int pitch)
{
    // The row's top is (topPitch - pitch) * keyHeight; with topPitch 100 and keyHeight 10, pitch
    // 99 repaints y 10 to 20.
    repaint (0, (int) ((coordinator->topPitch - pitch) * coordinator->keyHeight), getWidth(), (int) coordinator->keyHeight);
}

void PianoRollKeyboard::mouseMove (const juce::MouseEvent& e)
{
    // The pointer is over the keyboard itself, so any note-area hover is dropped. The old row is
    // invalidated so its label is erased.
    mouseHover = externalHover = false;
    repaintRow (hoverPitch);
    mouseHover = true;
    hoverPitch = pitchAtY (juce::roundToInt (e.position.y));
    repaintRow (hoverPitch);
}

// Only mouse-driven hover ends here; a hover reported through setHover stays until it is turned
// off or cleared.
void PianoRollKeyboard::mouseExit (const juce::MouseEvent&)
{
    if (mouseHover)
    {
        mouseHover = false;
        repaint();
    }
}

void PianoRollKeyboard::setHover (bool on, int y)
{
    // A change in the external flag repaints the whole keyboard, which also covers turning it off.
    if (on != externalHover)
    {
        externalHover = on;
        repaint();
    }

    // The y from the note area needs no conversion, because both the keyboard and the note area
    // start at y 0 and share topPitch and keyHeight.
    if (on)
    {
        mouseHover = externalHover = false;
        repaintRow (hoverPitch);
        externalHover = true;
        hoverPitch = pitchAtY (y);
        repaintRow (hoverPitch);
    }
}

void PianoRollKeyboard::clearExternalHover()
{
    if (externalHover)
    {
        externalHover = false;
        repaint();
    }
}

// Paints in two passes: octave outlines with a C label per octave, then the black keys and the
// hovered row's name over them.
void PianoRollKeyboard::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const double kh = coordinator->keyHeight;
    const double top = coordinator->topPitch;
    PianoRollLook look (*this);

    g.fillAll (juce::Colour (0xffd3d3d3));
    g.setFont (look.interfaceFont());

    // The octave range is widened with floor and ceil, so partly visible octaves at both edges are
    // drawn.
    const int firstOctave = (int) std::floor (coordinator->yToPitch (h, false) / 12.0);
    const int lastOctave = (int) std::ceil (coordinator->yToPitch (0, false) / 12.0);
    // White keys of an octave from B down to C, in rows.
    static const double whiteKeys[] = { 1.5, 2.0, 2.0, 1.5, 1.5, 2.0, 1.5 };

    for (int o = firstOctave; o <= lastOctave; ++o)
    {
        // cAbove is the C just above octave o. Keys are walked downward from the B row under it,
        // and the seven heights sum to 12 rows.
        const int cAbove = 12 * (o + 1);
        const double yC = (top - cAbove) * kh;
        double y = (top - (cAbove - 1)) * kh;
        // The outlines of the octave's keys, 1-pixel lines, in one fill.
        juce::RectangleList<float> outlines;

        for (double rows : whiteKeys)
        {
            const double height = rows * kh;

            // Keys entirely above or below the component are skipped; y still advances past them.
            if (y + height >= 0 && y < h)
            {
                auto key = juce::Rectangle<int> (0, (int) y, w, (int) height).toFloat();
                outlines.addWithoutMerging (key.removeFromTop (1.0f));
                outlines.addWithoutMerging (key.removeFromBottom (1.0f));
                outlines.addWithoutMerging (key.removeFromLeft (1.0f));
                outlines.addWithoutMerging (key.removeFromRight (1.0f));
            }

            y += height;
        }

        g.setColour (juce::Colour (0xff808080));
        g.fillRectList (outlines);

        g.setColour (juce::Colour (0xff555555));
        // The label sits in the row of cAbove. For cAbove 60 the number is 0 + 4, giving "C4",
        // which matches getPitchName (60). The trailing spaces keep the text off the right edge.
        labels.drawText (g, "C" + juce::String ((cAbove - 60) / 12 + 4) + "  ",
                         juce::Rectangle<int> (0, (int) yC, w, (int) kh), juce::Justification::centredRight);
    }

    const int lowest = (int) coordinator->yToPitch (h, false);
    const int highest = (int) std::ceil (coordinator->yToPitch (0, false));

    for (int p = lowest; p <= highest; ++p)
    {
        const int y = (int) ((top - p) * kh);
        // Adding 12 before the second modulo keeps k in 0..11 for negative pitches.
        const int k = ((p % 12) + 12) % 12;
        const bool black = k == 1 || k == 3 || k == 6 || k == 8 || k == 10;
        juce::Colour text (0xff3c3c3c);

        if (black)
        {
            g.setColour (juce::Colour (0xff3c3c3c));
            // Black keys cover 70% of the width, and their label colour is switched to the light
            // tone.
            g.fillRect (0, y, (int) (0.7 * w), (int) kh);
            text = juce::Colour (0xffd3d3d3);
        }

        if ((mouseHover || externalHover) && p == hoverPitch)
        {
            g.setColour (text);
            // The hover label is inset 8 pixels on each side within the black-key width.
            labels.drawText (g, getPitchName (p), juce::Rectangle<int> (8, y, (int) (0.7 * w) - 16, (int) kh),
                             juce::Justification::centredLeft);
        }
    }
}
