/*
 * Builds the note property sliders from the static row table, joining adjacent rows with the same
 * section title into one panel section, and turns slider moves into a set of pending changes. Each
 * slider move writes its value into pending through the row's member pointer and sends the whole
 * pending set to the listener. A later move adds to what earlier moves wrote. setProperties loads
 * values into the sliders and starts pending again from a default NoteProperties. The panel also
 * follows its viewport content's height to size itself, except inside a dialog window.
 */
#include "pianoroll/NotePropertyPanel.h"

#include <cmath>

// One row per float field, in display order. Rows of one section must be adjacent, because the
// constructor opens a new section whenever the title changes, and there may be at most three such
// runs, one for each entry of sections.
const NotePropertyPanel::Row NotePropertyPanel::rows[NoteProperties::numFloats] = {
    { "Pitch Transition", "sliderTF0Offset",   "Offset",           "sec",    -0.2, 0.2, &NoteProperties::tF0Offset },
    { "Pitch Transition", "sliderTF0Left",     "Duration - L",     "sec",     0.0, 0.3, &NoteProperties::tF0Left },
    { "Pitch Transition", "sliderTF0Right",    "Duration - R",     "sec",     0.0, 0.3, &NoteProperties::tF0Right },
    { "Pitch Transition", "sliderDF0Left",     "Depth - L",        "x",      -1.0, 1.0, &NoteProperties::dF0Left },
    { "Pitch Transition", "sliderDF0Right",    "Depth - R",        "x",      -1.0, 1.0, &NoteProperties::dF0Right },
    { "Vibrato",          "sliderTF0VbrStart", "Start",            "sec",     0.0, 1.0, &NoteProperties::tF0VbrStart },
    { "Vibrato",          "sliderTF0VbrLeft",  "Fade In",          "sec",     0.0, 0.5, &NoteProperties::tF0VbrLeft },
    { "Vibrato",          "sliderTF0VbrRight", "Fade Out",         "sec",     0.0, 0.5, &NoteProperties::tF0VbrRight },
    { "Vibrato",          "sliderDF0Vbr",      "Depth",            "x",       0.0, 0.1, &NoteProperties::dF0Vbr },
    { "Vibrato",          "sliderPF0Vbr",      "Phase",            "x 3.14", -1.0, 1.0, &NoteProperties::pF0Vbr },
    { "Vibrato",          "sliderFF0Vbr",      "Frequency",        "Hz",      3.0, 8.0, &NoteProperties::fF0Vbr },
    { "Vibrato",          "sliderDF0Jitter",   "Jitter",           "x",       0.0, 2.0, &NoteProperties::dF0Jitter },
    { "Note Timing",      "sliderTNoteOffset", "Offset",           "sec",    -0.1, 0.1, &NoteProperties::tNoteOffset },
    { "Note Timing",      "sliderTSylOnset",   "Syllable Onset",   "pow2",   -1.5, 1.5, &NoteProperties::tSylOnset },
    { "Note Timing",      "sliderTSylCoda",    "Syllable Coda",    "pow2",   -1.5, 1.5, &NoteProperties::tSylCoda },
    { "Note Timing",      "sliderWSylNucleus", "Syllable Nucleus", "",       -1.0, 1.0, &NoteProperties::wSylNucleus },
};

NotePropertyPanel::NotePropertyPanel (const NoteProperties& initial)
{
    // Index into sections; the first row raises it to 0.
    int section = -1;
    const char* title = nullptr;
    juce::Array<juce::PropertyComponent*> components;

    // Adds the gathered components under the current title, then empties the list for the next
    // section. title is null only before the first row, so that first call adds nothing.
    auto flush = [&]
    {
        if (title != nullptr)
            addSection (TRANS (title), components);

        components.clearQuick();
    };

    for (const auto& row : rows)
    {
        // Compares the text, not the pointers, so equal titles still join one section.
        if (title == nullptr || juce::String (title) != row.section)
        {
            flush();
            title = row.section;
            ++section;
        }

        auto* c = new NoteSliderPropertyComponent (row.sliderName, row.label, row.minimum, row.maximum, row.unit);
        // Keeps the row's background colour at alpha 127 of 255, so it is half transparent.
        c->setColour (juce::PropertyComponent::backgroundColourId,
                      c->findColour (juce::PropertyComponent::backgroundColourId).withAlpha ((juce::uint8) 127));
        c->setListener (this);
        // sections keeps plain pointers for lookup by name; addSection hands the components to the
        // PropertyPanel, which owns them.
        sections[section].add (c);
        components.add (c);
    }

    flush();
    // Loads the initial values only after every row exists, since setProperties finds each slider
    // by name.
    setProperties (initial);
    // Watches the viewport's content so componentMovedOrResized can follow its height; the
    // destructor removes this listener.
    getViewport().getViewedComponent()->addComponentListener (this);
}

NotePropertyPanel::~NotePropertyPanel()
{
    if (auto* content = getViewport().getViewedComponent())
        content->removeComponentListener (this);
}

NoteSliderPropertyComponent* NotePropertyPanel::findRow (const juce::String& sliderName) const
{
    for (const auto& section : sections)
        for (auto* c : section)
            if (c->getSliderName() == sliderName)
                return c;

    return nullptr;
}

void NotePropertyPanel::setProperties (const NoteProperties& properties)
{
    // A row whose slider is not found is skipped.
    for (const auto& row : rows)
        if (auto* c = findRow (row.sliderName))
            c->setValue ((double) (properties.*(row.field)));

    pending = NoteProperties();
}

void NotePropertyPanel::sliderPropertyChanged (juce::String sliderName, double value, bool final)
{
    for (const auto& row : rows)
    {
        if (sliderName == row.sliderName)
        {
            // Only the matching field changes, and fields set earlier since the last load are sent
            // again with it.
            pending.*(row.field) = (float) value;

            if (listener != nullptr)
                listener->notePropertiesChanged (pending, final);

            return;
        }
    }
}

void NotePropertyPanel::sliderPreviewWithdrawn (juce::String sliderName)
{
    for (const auto& row : rows)
    {
        if (sliderName == row.sliderName)
        {
            // Puts the field back to its default value, so it no longer counts as a change.
            pending.*(row.field) = NoteProperties().*(row.field);

            if (listener != nullptr)
                listener->notePropertyPreviewWithdrawn (pending);

            return;
        }
    }
}

void NotePropertyPanel::resized()
{
    for (const auto& section : sections)
        for (auto* c : section)
            c->setPreferredHeight (24);

    juce::PropertyPanel::resized();
}

void NotePropertyPanel::componentMovedOrResized (juce::Component& content, bool, bool)
{
    if (dynamic_cast<juce::DialogWindow*> (getParentComponent()) != nullptr)
        return;

    // The height is the content height capped at 320, but never less than width + 10. For example,
    // at width 200 with content 500 tall: min(500, 320) = 320 and max(320, 210) = 320. With
    // content 150 tall: max(150, 210) = 210.
    setSize (getWidth(), juce::jmax (juce::jmin (content.getHeight(), 320), getWidth() + 10));
}
