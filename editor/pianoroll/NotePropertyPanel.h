#pragma once

#include "model/Note.h"
#include "ui/NoteSliderPropertyComponent.h"

// The sixteen per-note synthesis properties of the selected notes as slider
// rows in three sections. Between two loads it collects the fields the user
// changed and sends them (and only them) with every change; the note area
// applies them to the selection, recording only final changes.
class NotePropertyPanel : public juce::PropertyPanel,
                          public NoteSliderPropertyComponent::Listener,
                          public juce::ComponentListener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void notePropertiesChanged (NoteProperties /*changes*/, bool /*final*/) {}
        // A drag ended where it began: its field left the changes, which are
        // given again; the selected notes drop its preview.
        virtual void notePropertyPreviewWithdrawn (NoteProperties /*changes*/) {}
    };

    struct Row
    {
        const char* section;
        const char* sliderName;
        const char* label;
        const char* unit;
        double minimum, maximum;
        float NoteProperties::* field;
    };

    static const Row rows[NoteProperties::numFloats];

    explicit NotePropertyPanel (const NoteProperties& initial);
    ~NotePropertyPanel() override;

    void setListener (Listener* l) noexcept { listener = l; }
    void setProperties (const NoteProperties& properties);
    const NoteProperties& getPendingChanges() const noexcept { return pending; }

    NoteSliderPropertyComponent* findRow (const juce::String& sliderName) const;

    void resized() override;
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void sliderPropertyChanged (juce::String sliderName, double value, bool final) override;
    void sliderPreviewWithdrawn (juce::String sliderName) override;

private:
    Listener* listener = nullptr;
    NoteProperties pending;
    juce::Array<NoteSliderPropertyComponent*> sections[3];

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NotePropertyPanel)
};
