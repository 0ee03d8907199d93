#pragma once

#include "model/Note.h"
#include "ui/CentredTextPropertyComponent.h"
#include "ui/NoteSliderPropertyComponent.h"

// The default note settings of a voice database as a property panel: the
// timbre offsets, the default lyric, the pitch transition and the vibrato.
// It keeps the defaults exactly as given or edited, so that values the user
// never touched stay unset and only edited ones override a voice's own when
// they are merged. Unset values are shown as 0 (timbre), "la" (lyric) or the
// built-in note values. Message thread only.
class DatabasePropertyPanel : public juce::PropertyPanel,
                              public NoteSliderPropertyComponent::Listener,
                              public juce::CentredTextPropertyComponent::Listener,
                              public juce::ComponentListener
{
public:
    struct Listener
    {
        // The whole stored defaults after an edit; commit is false while a
        // slider is dragged.
        virtual void defaultsEdited (DBDefaults /*defaults*/, bool /*commit*/) {}

    protected:
        ~Listener() = default;
    };

    struct Row
    {
        const char* section;
        const char* sliderName;
        const char* label;
        double minimum, maximum;
        const char* unit;
        float DBDefaults::* field;
        // The note setting it gives a default for (null for the timbre).
        float NoteProperties::* noteField;
    };

    // The slider rows in panel order; the lyric row follows the timbre ones.
    static const Row rows[DBDefaults::numFloats];

    explicit DatabasePropertyPanel (const DBDefaults& defaults);
    ~DatabasePropertyPanel() override;

    void setListener (Listener* l) noexcept { listener = l; }
    // Stores the defaults as given and shows them.
    void setDefaults (const DBDefaults& defaults);
    const DBDefaults& getDefaults() const noexcept { return defaults; }

    NoteSliderPropertyComponent* findSlider (const juce::String& sliderName) const;
    juce::CentredTextPropertyComponent& getLyricComponent() noexcept { return *lyric; }

    void resized() override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;

    void sliderPropertyChanged (juce::String sliderName, double value, bool final) override;
    void sliderPreviewWithdrawn (juce::String sliderName) override;
    void textPropertyComponentChanged (juce::CentredTextPropertyComponent*) override;

private:
    Listener* listener = nullptr;
    DBDefaults defaults;
    // The value of a field before the drag in progress changed it.
    DBDefaults beforeDrag;
    juce::Array<NoteSliderPropertyComponent*> sliders;
    juce::CentredTextPropertyComponent* lyric = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DatabasePropertyPanel)
};
