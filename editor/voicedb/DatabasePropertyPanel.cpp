/*
 * Edits a voice database's default note settings in a property panel of slider rows grouped by
 * section, with a lyric field between the timbre and pitch transition sections. The static rows
 * table ties each slider to a DBDefaults member and, where present, a NoteProperties member. The
 * sliders array holds the sliders in table order, which setDefaults relies on. Each edit updates
 * the member defaults and sends a copy of it to the listener; beforeDrag holds the committed
 * values.
 */
#include "DatabasePropertyPanel.h"

#include <cmath>

// Rows of one section must be adjacent, because the constructor starts a new section whenever the
// name changes. Timbre rows have no NoteProperties member, so their sliders show the stored value
// directly.
const DatabasePropertyPanel::Row DatabasePropertyPanel::rows[DBDefaults::numFloats] = {
    { "Timbre",           "sliderTension",     "Tension",      -1.0, 1.0, "",    &DBDefaults::tension, nullptr },
    { "Timbre",           "sliderBreathiness", "Breathiness",  -1.0, 1.0, "",    &DBDefaults::breathiness, nullptr },
    { "Timbre",           "sliderGender",      "Gender",       -1.0, 1.0, "",    &DBDefaults::gender, nullptr },
    { "Pitch Transition", "sliderTF0Left",     "Duration - L",  0.0, 0.3, "sec", &DBDefaults::tF0Left, &NoteProperties::tF0Left },
    { "Pitch Transition", "sliderTF0Right",    "Duration - R",  0.0, 0.3, "sec", &DBDefaults::tF0Right, &NoteProperties::tF0Right },
    { "Pitch Transition", "sliderDF0Left",     "Depth - L",    -1.0, 1.0, "x",   &DBDefaults::dF0Left, &NoteProperties::dF0Left },
    { "Pitch Transition", "sliderDF0Right",    "Depth - R",    -1.0, 1.0, "x",   &DBDefaults::dF0Right, &NoteProperties::dF0Right },
    { "Vibrato",          "sliderTF0VbrStart", "Start",         0.0, 1.0, "sec", &DBDefaults::tF0VbrStart, &NoteProperties::tF0VbrStart },
    { "Vibrato",          "sliderTF0VbrLeft",  "Fade In",       0.0, 0.5, "sec", &DBDefaults::tF0VbrLeft, &NoteProperties::tF0VbrLeft },
    { "Vibrato",          "sliderTF0VbrRight", "Fade Out",      0.0, 0.5, "sec", &DBDefaults::tF0VbrRight, &NoteProperties::tF0VbrRight },
    { "Vibrato",          "sliderDF0Vbr",      "Depth",         0.0, 0.1, "x",   &DBDefaults::dF0Vbr, &NoteProperties::dF0Vbr },
    { "Vibrato",          "sliderFF0Vbr",      "Frequency",     3.0, 8.0, "Hz",  &DBDefaults::fF0Vbr, &NoteProperties::fF0Vbr },
    { "Vibrato",          "sliderDF0Jitter",   "Jitter",        0.0, 2.0, "x",   &DBDefaults::dF0Jitter, &NoteProperties::dF0Jitter },
};

DatabasePropertyPanel::DatabasePropertyPanel (const DBDefaults& initial)
{
    juce::Array<juce::PropertyComponent*> section;
    juce::String title;

    // Adds the collected rows as an open section under the translated title, then empties the
    // collection. With nothing collected, as at the first row, it adds nothing.
    auto flush = [&]
    {
        if (! section.isEmpty())
            addSection (TRANS (title), section, true);

        section.clearQuick();
    };

    for (const auto& row : rows)
    {
        if (title != row.section)
        {
            flush();

            // The lyric section comes between timbre and pitch transition.
            if (title == "Timbre")
            {
                lyric = new juce::CentredTextPropertyComponent (TRANS ("Default Lyric"));
                lyric->addListener (this);
                addSection (TRANS ("Lyric"), juce::Array<juce::PropertyComponent*> { lyric }, true);
            }

            title = row.section;
        }

        auto* slider = new NoteSliderPropertyComponent (row.sliderName, row.label, row.minimum, row.maximum, row.unit);
        slider->setListener (this);
        sliders.add (slider);
        section.add (slider);
    }

    flush();
    // setDefaults writes into lyric, which was made above when the Timbre section ended.
    setDefaults (initial);
}

DatabasePropertyPanel::~DatabasePropertyPanel()
{
    // Listeners are detached before the PropertyPanel base destroys the components it was given.
    for (auto* s : sliders)
        s->setListener (nullptr);

    if (lyric != nullptr)
        lyric->removeListener (this);
}

NoteSliderPropertyComponent* DatabasePropertyPanel::findSlider (const juce::String& sliderName) const
{
    for (auto* s : sliders)
        if (s->getSliderName() == sliderName)
            return s;

    return nullptr;
}

void DatabasePropertyPanel::setDefaults (const DBDefaults& given)
{
    defaults = given;
    // beforeDrag restarts from the given values, so a preview withdrawn later returns to these.
    beforeDrag = given;
    const auto effective = NoteProperties::fromDBDefaults (given, true);

    for (int i = 0; i < DBDefaults::numFloats; ++i)
    {
        const auto& row = rows[i];
        // Rows with a NoteProperties member show the value derived from the given defaults. A NaN
        // from either source is shown as 0.
        const double value = row.noteField != nullptr ? effective.*(row.noteField) : given.*(row.field);
        sliders[i]->setValue (std::isnan (value) ? 0.0 : value);
    }

    // An empty lyric is shown as "la" but stays empty in defaults until the field is edited.
    lyric->setText (given.lyric.isEmpty() ? juce::String ("la") : given.lyric);
}

void DatabasePropertyPanel::resized()
{
    // Preferred heights are set before the base lays out the rows.
    for (auto* s : sliders)
        s->setPreferredHeight (24);

    juce::PropertyPanel::resized();
}

void DatabasePropertyPanel::paint (juce::Graphics& g)
{
    g.fillAll (findColour (juce::TextEditor::backgroundColourId));
}

void DatabasePropertyPanel::paintOverChildren (juce::Graphics& g)
{
    g.setColour (findColour (juce::TextEditor::outlineColourId));
    // Drawn after the children so they do not cover the outline.
    g.drawRect (getLocalBounds(), 1);
}

void DatabasePropertyPanel::sliderPropertyChanged (juce::String sliderName, double value, bool final)
{
    for (const auto& row : rows)
    {
        if (sliderName != row.sliderName)
            continue;

        // Only the matched row changes. During a drag beforeDrag keeps the old value: dragging
        // Tension from 0 sends previews of 0.2 and 0.4 while beforeDrag stays 0 until the final
        // call.
        defaults.*(row.field) = (float) value;

        if (final)
            beforeDrag.*(row.field) = (float) value;

        if (listener != nullptr)
            listener->defaultsEdited (defaults, final);

        return;
    }
}

void DatabasePropertyPanel::sliderPreviewWithdrawn (juce::String sliderName)
{
    // The drag ended where it began: the value it had before comes back, as
    // a committed change, so that the previews it sent are undone.
    for (const auto& row : rows)
    {
        if (sliderName != row.sliderName)
            continue;

        defaults.*(row.field) = beforeDrag.*(row.field);

        if (listener != nullptr)
            listener->defaultsEdited (defaults, true);

        return;
    }
}

void DatabasePropertyPanel::textPropertyComponentChanged (juce::CentredTextPropertyComponent* component)
{
    defaults.lyric = component->getText();
    // Lyric edits are always committed, so beforeDrag takes the new lyric at once.
    beforeDrag.lyric = defaults.lyric;

    if (listener != nullptr)
        listener->defaultsEdited (defaults, true);
}
