#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The plain interface font (14 pixels times the interface font scale) of the
// application's look-and-feel; without application services, that of the
// component's look-and-feel when it is the editor's, else 14 pixels.
juce::Font getInterfaceFontFor (juce::Component& component);

/** Whether the typeface has a glyph of its own for every character of the
    text that is not white space. The framework draws each text in one
    typeface and, on Linux, draws a character the face lacks with the face's
    missing-glyph shape (a box), the shape it gives a code point that Unicode
    leaves unassigned; such a character counts as missing, and so does one
    with no outline at all. */
bool drawsEveryCharacter (juce::Typeface& typeface, const juce::String& text);

// Kana and hanzi that the editor's default interface typeface must draw:
// hiragana, katakana, a hanzi shared by Chinese and Japanese and a
// simplified one.
juce::String cjkSampleText();

/** The bytes of face `index` of a font collection (a "ttcf" file such as
    Debian's Noto CJK .ttc) as a font file of that face alone: the
    framework's loader takes only the first face of what it is given. A
    single font (no "ttcf" header) comes back whole for index 0. Empty when
    there is no such face, a table lies outside the data, or the result
    would exceed maxBytes. */
juce::MemoryBlock extractCollectionFace (const void* data, size_t size, int index, size_t maxBytes);

/** The font file bytes (one face, as extractCollectionFace gives it) of the
    installed family of that name (case ignored; its regular upright face
    when it has one), found through fontconfig: the framework's own list
    leaves out font collections, where Debian keeps its CJK fonts. Empty
    when the family is not installed. Any thread. */
juce::MemoryBlock readInstalledFamily (const juce::String& family, size_t maxBytes);

/** The same for the face fontconfig prefers for Japanese sans-serif text
    among those that have every character of cjkSampleText; empty when no
    installed face has them. Any thread. */
juce::MemoryBlock readInstalledCjkFace (size_t maxBytes);
