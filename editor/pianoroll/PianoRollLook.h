#pragma once

// TEMPORARY: stands in for the application's colour scheme and fonts until
// they are merged; replaced by them.
#include <juce_gui_basics/juce_gui_basics.h>

struct PianoRollColours
{
    enum Id
    {
        noteBarFill = 9, noteBarHighlightedFill, noteBarLyric, noteBarResizer, noteBarResizerArrow,
        noteBarResizerArrowHighlighted,
        pianoRollBackground = 22, pianoRollDarkKeyFill, pianoRollDisabledKeyFill, pianoRollDisabledDarkKeyFill,
        pianoRollHorizontalGrid, pianoRollVerticalGrid, pianoRollSnappingGrid, pianoRollSelectionOutline,
        pianoRollSelectionFill,
        overlayBaselinePitchCurve = 32, overlayFinalPitchCurve, overlayHints, overlayOffsetBars
    };

    juce::Colour get (Id id) const
    {
        static const juce::uint32 table[39] = {
            0xff303030, 0xff303030, 0xff3a3a3a, 0xff9c9c9c, 0xfff0f0f0, 0xffa0a0a0, 0xffffffff, 0xff101010, 0xffffffff,
            0xffc0c0c0, 0xff8ec53c, 0xff000000, 0xff909090, 0xff515151, 0xff1e1e1e, 0xc04a4a4a, 0x50000000, 0xff757575,
            0xff15e879, 0xff818181, 0xffd3d3d3, 0x80000000, 0xff3a3a3a, 0x30000000, 0xff606060, 0x14000000, 0x00555555,
            0xb7616161, 0x19ffffff, 0x66ffffff, 0x1affffff, 0xffd3d3d3, 0xb3808080, 0xff11b25d, 0x80ffffff, 0x80808080,
            0x78000000, 0x6effffff, 0xb0101010 };
        return juce::Colour (table[(int) id]);
    }
};

inline juce::Font pianoRollLyricFont() { return juce::Font (14.0f * 1.2f); }
inline juce::Font pianoRollHintFont()  { return juce::Font (14.0f * 0.9f); }

inline juce::Colour lightenedColour (juce::Colour c, float k)
{
    auto ch = [k] (juce::uint8 v) { return (juce::uint8) (int) (255.0f - (255.0f - v) * (1.0f - k)); };
    return juce::Colour (ch (c.getRed()), ch (c.getGreen()), ch (c.getBlue()), c.getAlpha());
}
