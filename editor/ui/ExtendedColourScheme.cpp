/*
 * Keeps a scheme as an array of 39 colours, filled from a table that pairs each UIColour index
 * with its key in a scheme file and its built-in ARGB value. Every indexed access goes through
 * inTable, so a bad index reads transparent black or changes nothing. fromPropertySet starts from
 * the built-in colours and replaces only the keys present in the set; toPropertyText writes the
 * matching text form.
 */
#include "ui/ExtendedColourScheme.h"

namespace
{
// One table row: the colour's key in a scheme file and its built-in value.
struct ColourEntry
{
    const char* key;
    juce::uint32 argb;
};

// In index order: the key of each colour in a scheme file and its built-in value.
constexpr ColourEntry builtIn[ExtendedColourScheme::numColours] = {
    { "windowBackground",               0xff303030 },
    { "widgetBackground",               0xff303030 },
    { "menuBackground",                 0xff3a3a3a },
    { "outline",                        0xff9c9c9c },
    { "defaultText",                    0xfff0f0f0 },
    { "defaultFill",                    0xffa0a0a0 },
    { "highlightedText",                0xffffffff },
    { "highlightedFill",                0xff101010 },
    { "menuText",                       0xffffffff },
    { "noteBarFill",                    0xffc0c0c0 },
    { "noteBarHighlightedFill",         0xff8ec53c },
    { "noteBarLyric",                   0xff000000 },
    { "noteBarResizer",                 0xff909090 },
    { "noteBarResizerArrow",            0xff515151 },
    { "noteBarResizerArrowHighlighted", 0xff1e1e1e },
    { "propertySliderMask",             0xc04a4a4a },
    { "parameterPanelBackground",       0x50000000 },
    { "parameterPanelAxis",             0xff757575 },
    { "parameterPanelActiveCurve",      0xff15e879 },
    { "parameterPanelDisplayCurve",     0xff818181 },
    { "iconButtonFace",                 0xffd3d3d3 },
    { "iconButtonBackground",           0x80000000 },
    { "pianoRollBackground",            0xff3a3a3a },
    { "pianoRollDarkKeyFill",           0x30000000 },
    { "pianoRollDisabledKeyFill",       0xff606060 },
    { "pianoRollDisabledDarkKeyFill",   0x14000000 },
    { "pianoRollHorizontalGrid",        0x00555555 },
    { "pianoRollVerticalGrid",          0xb7616161 },
    { "pianoRollSnappingGrid",          0x19ffffff },
    { "pianoRollSelectionOutline",      0x66ffffff },
    { "pianoRollSelectionFill",         0x1affffff },
    { "pianoRollCursor",                0xffd3d3d3 },
    { "overlayBaselinePitchCurve",      0xb3808080 },
    { "overlayFinalPitchCurve",         0xff11b25d },
    { "overlayHints",                   0x80ffffff },
    { "overlayOffsetBars",              0x80808080 },
    { "signatureBarBackground",         0x78000000 },
    { "waveTrackPanelWaveform",         0x6effffff },
    { "floatingBoxBackground",          0xb0101010 },
};

// Guards every index into palette and builtIn; numColours itself is outside the table.
bool inTable (int index) noexcept
{
    return index >= 0 && index < ExtendedColourScheme::numColours;
}
}

ExtendedColourScheme::ExtendedColourScheme() noexcept
{
    // A new scheme is the built-in one, copied colour by colour from the table.
    for (int i = 0; i < numColours; ++i)
        palette[(size_t) i] = juce::Colour (builtIn[i].argb);
}

juce::Colour ExtendedColourScheme::getUIColour (int index) const noexcept
{
    // juce::Colour() is transparent black, the answer for any index outside the table.
    return inTable (index) ? palette[(size_t) index] : juce::Colour();
}

void ExtendedColourScheme::setUIColour (int index, juce::Colour newColour) noexcept
{
    if (inTable (index))
        palette[(size_t) index] = newColour;
}

juce::String ExtendedColourScheme::getKey (int index)
{
    // An index outside the table has no key and gives an empty string.
    return inTable (index) ? juce::String (builtIn[index].key) : juce::String();
}

ExtendedColourScheme ExtendedColourScheme::fromPropertySet (const juce::PropertySet& properties)
{
    ExtendedColourScheme scheme;

    // The loop walks the table's keys, not the set's, so unknown keys in the file never reach the
    // palette.
    for (int i = 0; i < numColours; ++i)
    {
        const juce::String key (builtIn[i].key);
        if (properties.containsKey (key))
            scheme.palette[(size_t) i] = juce::Colour ((juce::uint32) properties.getValue (key).getHexValue32());
    }

    return scheme;
}

juce::String ExtendedColourScheme::toPropertyText (juce::Colour colour)
{
    // toHexString drops leading zeros, and fromPropertySet reads such text back to the same ARGB:
    // "555555" gives 0x00555555.
    return juce::String::toHexString (colour.getARGB());
}
