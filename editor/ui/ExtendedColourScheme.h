#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

#include <array>
#include <type_traits>

// The editor's colour palette: 39 named colours in a fixed order. The first
// nine are the roles of the framework's V4 colour scheme and colour every
// framework widget (through ExtendedLookAndFeel::initialiseColours); the rest
// are read by name by the editor's own painters each time they paint.
//
// A scheme is stored as a property file, one value per colour, keyed by the
// role's name and written as lower-case hexadecimal ARGB without leading
// zeros.
class ExtendedColourScheme
{
public:
    enum UIColour
    {
        // The nine roles of the framework's V4 scheme, in its order.
        windowBackground = 0,
        widgetBackground,
        menuBackground,
        outline,
        defaultText,
        defaultFill,
        highlightedText,
        highlightedFill,
        menuText,
        // The editor's own colours.
        noteBarFill,
        noteBarHighlightedFill,
        noteBarLyric,
        noteBarResizer,
        noteBarResizerArrow,
        noteBarResizerArrowHighlighted,
        propertySliderMask,
        parameterPanelBackground,
        parameterPanelAxis,
        parameterPanelActiveCurve,
        parameterPanelDisplayCurve,
        iconButtonFace,
        iconButtonBackground,
        pianoRollBackground,
        pianoRollDarkKeyFill,
        pianoRollDisabledKeyFill,
        pianoRollDisabledDarkKeyFill,
        pianoRollHorizontalGrid,
        pianoRollVerticalGrid,
        pianoRollSnappingGrid,
        pianoRollSelectionOutline,
        pianoRollSelectionFill,
        pianoRollCursor,
        overlayBaselinePitchCurve,
        overlayFinalPitchCurve,
        overlayHints,
        overlayOffsetBars,
        signatureBarBackground,
        waveTrackPanelWaveform,
        floatingBoxBackground,

        numColours
    };

    // The built-in scheme.
    ExtendedColourScheme() noexcept;

    // The first colours given in index order; the rest keep their built-in
    // values.
    // Each may be a juce::Colour or an ARGB value.
    template <typename First, typename... Rest,
              typename = std::enable_if_t<! std::is_same_v<std::decay_t<First>, ExtendedColourScheme>>>
    explicit ExtendedColourScheme (First first, Rest... rest) noexcept
        : ExtendedColourScheme()
    {
        static_assert (sizeof... (rest) < numColours, "an ExtendedColourScheme holds 39 colours");
        const juce::Colour given[] = { juce::Colour (first), juce::Colour (rest)... };
        for (size_t i = 0; i < sizeof... (rest) + 1; ++i)
            palette[i] = given[i];
    }

    static ExtendedColourScheme getDefault() noexcept { return {}; }

    // The colour at the index; transparent black for an index outside the
    // table.
    juce::Colour getUIColour (int index) const noexcept;

    // Replaces the colour at the index; an index outside the table is ignored.
    void setUIColour (int index, juce::Colour newColour) noexcept;

    bool operator== (const ExtendedColourScheme& other) const noexcept { return palette == other.palette; }
    bool operator!= (const ExtendedColourScheme& other) const noexcept { return palette != other.palette; }

    // The key of a colour in a scheme file ("windowBackground", ...); empty
    // outside the table.
    static juce::String getKey (int index);

    // A scheme read from a property set: the built-in colours, with each key
    // that the set contains (by the set's own case rule) replaced by its value
    // parsed as hexadecimal ARGB. Only the last eight hexadecimal digits count,
    // other characters are skipped, and a value without digits is transparent
    // black. Keys outside the table are ignored.
    static ExtendedColourScheme fromPropertySet (const juce::PropertySet& properties);

    // The text a colour is stored as in a scheme file: lower-case hexadecimal
    // ARGB without leading zeros (0x00555555 is "555555", transparent black
    // "0").
    static juce::String toPropertyText (juce::Colour colour);

private:
    std::array<juce::Colour, numColours> palette;
};
