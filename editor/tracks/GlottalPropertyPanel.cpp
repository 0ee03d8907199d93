/*
 * Builds a four-section property panel of sliders, a frame-index field and a loop toggle, and
 * keeps its own copies of one frame and of the event-wide values. setValues loads those copies and
 * pushes them into the rows. Every slider, text or toggle edit updates the copies and then calls
 * the listener's frameChanged with the frame; the listener reads the event-wide values back
 * through the getters. Slider rows are found by their slider name, and that name also routes each
 * report to its field.
 */
#include "tracks/GlottalPropertyPanel.h"

#include "model/TimeBase.h"

namespace
{
// Ticks per quarter note as a double, used to convert fades between stored ticks and the sliders'
// beats.
constexpr double quarter = (double) ticksPerQuarterNote;

// Where a slider's value goes.
struct SliderTarget
{
    const char* name;
    double GSEventFrame::*frameField;   // null: an event-wide value
};
}

GlottalPropertyPanel::GlottalPropertyPanel()
{
    frameIndexField = new juce::CentredTextPropertyComponent (frameIndexValue, TRANS ("Frame Index"));
    frameIndexField->addListener (this);
    global.add (frameIndexField);
    global.add (new juce::BooleanPropertyComponent (loopValue, TRANS ("Loop"), TRANS ("Enabled")));
    addSlider (global, "sliderFadeIn", "Fade In", 0.0, 1.0, "beats");
    addSlider (global, "sliderFadeOut", "Fade Out", 0.0, 1.0, "beats");
    addSlider (global, "sliderCutoff", "Filter Cutoff", 0.0, 5000.0, "Hz");
    addSlider (global, "sliderSlope", "Filter Decay", 0.0, 48.0, "dB/Oct");
    addSlider (global, "sliderAttenuation", "Low Freq Gain", 0.0, 1.0, "x");
    addSlider (shape, "sliderShapeOpen", "Open Phase", -1.0, 1.0, "");
    addSlider (shape, "sliderShapeReturn", "Return Phase", -1.0, 1.0, "");
    addSlider (shape, "sliderShapeSkewness", "Skewness", -1.0, 1.0, "");
    addSlider (shape, "sliderShapeRandomness", "Randomness", 0.0, 1.0, "");
    addSlider (gain, "sliderGain", "Gain", 0.0, 4.0, "x");
    addSlider (gain, "sliderGainRandomness", "Randomness", 0.0, 1.0, "x");
    addSlider (offset, "sliderOffset", "Offset", -1.0, 1.0, "cycles");
    addSlider (offset, "sliderOffsetRandomness", "Randomness", 0.0, 1.0, "cycles");

    for (auto& section : { &global, &shape, &gain, &offset })
        for (auto* c : *section)
            c->setPreferredHeight (24);

    addSection (TRANS ("Global"), global, true);
    addSection (TRANS ("Shape"), shape, true);
    addSection (TRANS ("Gain"), gain, true);
    addSection (TRANS ("Offset"), offset, true);

    // The loop toggle was built on loopValue, so listening to the Value catches toggle clicks as
    // well as assignments in setValues.
    loopValue.addListener (this);
    // Defaults fill the rows until the editor calls setValues.
    GSEvent defaults;
    setValues (defaults, defaults.frames.getFrame (0));
}

GlottalPropertyPanel::~GlottalPropertyPanel()
{
    loopValue.removeListener (this);
    frameIndexField->removeListener (this);
}

NoteSliderPropertyComponent* GlottalPropertyPanel::addSlider (juce::Array<juce::PropertyComponent*>& section,
                                                              const char* sliderName, const char* label,
                                                              double low, double high, const char* unit)
{
    auto* s = new NoteSliderPropertyComponent (sliderName, TRANS (label), low, high, unit);
    // The panel listens to every slider, so their reports arrive in sliderPropertyChanged.
    s->setListener (this);
    section.add (s);
    // sliders holds non-owning pointers for lookup by name; the rows belong to the panel once the
    // sections are added.
    sliders.add (s);
    return s;
}

NoteSliderPropertyComponent* GlottalPropertyPanel::findSlider (const juce::String& sliderName) const
{
    // Linear search by slider name. An unknown name gives null, which setSliderValues then skips.
    for (auto* s : sliders)
        if (s->getSliderName() == sliderName)
            return s;

    return nullptr;
}

void GlottalPropertyPanel::setValues (const GSEvent& event, const GSEventFrame& newFrame)
{
    frame = newFrame;
    fadeIn = event.fadeIn;
    fadeOut = event.fadeOut;
    filterCutoff = event.filterCutoff;
    filterSlope = event.filterSlope;
    lowFreqAttenuation = event.lowFreqAttenuation;
    frameIndexField->setText (juce::String (frame.index));
    // A changed loop flag is reported (the value's listener is asynchronous).
    loopValue = event.loop;
    setSliderValues();
}

void GlottalPropertyPanel::setSliderValues()
{
    auto set = [this] (const char* name, double v)
    {
        if (auto* s = findSlider (name))
            s->setValue (v);
    };

    // Fades are stored in ticks and shown in beats: a fade of two quarter notes' worth of ticks
    // shows as 2.0.
    set ("sliderFadeIn", (double) fadeIn / quarter);
    set ("sliderFadeOut", (double) fadeOut / quarter);
    set ("sliderCutoff", filterCutoff);
    set ("sliderSlope", filterSlope);
    set ("sliderAttenuation", lowFreqAttenuation);
    set ("sliderShapeOpen", frame.shapeOpen);
    set ("sliderShapeReturn", frame.shapeReturn);
    set ("sliderShapeSkewness", frame.shapeSkewness);
    set ("sliderShapeRandomness", frame.shapeRandomness);
    set ("sliderGain", frame.gain);
    set ("sliderGainRandomness", frame.gainRandomness);
    set ("sliderOffset", frame.offset);
    set ("sliderOffsetRandomness", frame.offsetRandomness);
}

void GlottalPropertyPanel::sliderPropertyChanged (juce::String name, double value, bool final)
{
    // Frame fields are reached through member pointers, so one loop serves all eight frame
    // sliders. A name in neither list changes nothing but is still reported.
    static const SliderTarget frameTargets[] = {
        { "sliderShapeOpen", &GSEventFrame::shapeOpen },
        { "sliderShapeReturn", &GSEventFrame::shapeReturn },
        { "sliderShapeSkewness", &GSEventFrame::shapeSkewness },
        { "sliderShapeRandomness", &GSEventFrame::shapeRandomness },
        { "sliderGain", &GSEventFrame::gain },
        { "sliderGainRandomness", &GSEventFrame::gainRandomness },
        { "sliderOffset", &GSEventFrame::offset },
        { "sliderOffsetRandomness", &GSEventFrame::offsetRandomness },
    };

    // Beats go back to ticks, truncated toward zero: 0.5 becomes half a quarter note's ticks.
    if (name == "sliderFadeIn")
        fadeIn = (juce::int64) (value * quarter);
    else if (name == "sliderFadeOut")
        fadeOut = (juce::int64) (value * quarter);
    else if (name == "sliderCutoff")
        filterCutoff = value;
    else if (name == "sliderSlope")
        filterSlope = value;
    else if (name == "sliderAttenuation")
        lowFreqAttenuation = value;
    else
        for (auto& t : frameTargets)
            if (name == t.name)
                frame.*(t.frameField) = value;

    if (listener != nullptr)
        listener->frameChanged (frame, final);
}

void GlottalPropertyPanel::textPropertyComponentChanged (juce::CentredTextPropertyComponent*)
{
    // getIntValue reads the leading number, so text without one gives 0.
    const int newIndex = frameIndexField->getText().getIntValue();

    // Returns only when both the number and its plain spelling are unchanged. With index 3, "3" or
    // " 3 " returns here. "03" goes on: it is checked, reported and rewritten as "3".
    if (newIndex == frame.index && frameIndexField->getText().trim() == juce::String (newIndex))
        return;

    // Without a listener, every index is taken.
    if (listener == nullptr || listener->canChangeFrameIndex (newIndex))
    {
        frame.index = newIndex;

        if (listener != nullptr)
            listener->frameChanged (frame, true);
    }

    // The field shows the index the frame has (a refused one reverts).
    frameIndexField->setText (juce::String (frame.index));
}

void GlottalPropertyPanel::valueChanged (juce::Value&)
{
    // A loop toggle is reported as a final edit, together with the current frame.
    if (listener != nullptr)
        listener->frameChanged (frame, true);
}

void GlottalPropertyPanel::resized()
{
    juce::PropertyPanel::resized();
}

void GlottalPropertyPanel::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::TextEditor::backgroundColourId));
}
