#pragma once

#include "model/EditHistory.h"
#include "model/EditingRecord.h"

#include <juce_gui_extra/juce_gui_extra.h>

/** One row of the track manager: shows a track and edits its name, colour,
    voice database and mixer (volume, pan, mute, solo, engine and display
    flags).

    The list box reuses rows for other tracks and deletes rows it no longer
    needs, so a row is never the receiver of its records: they go to the
    record receiver the manager gives (setEditHistory), which applies them by
    track index. Message thread only. */
class TrackItem : public juce::Component,
                  private juce::Label::Listener,
                  private juce::Button::Listener,
                  private juce::Slider::Listener,
                  private juce::ChangeListener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void trackItemClicked (int /*row*/, bool /*leftButtonHeld*/) {}
        // A track shown in the list changed; refresh the rows.
        virtual void trackItemChanged (int /*row*/) {}
        // A track's colour or display flag changed.
        virtual void trackAppearanceChanged (int /*row*/) {}
        virtual void databaseChangeRequested (int /*row*/, const juce::String& /*databaseName*/) {}
    };

    explicit TrackItem (int row);
    ~TrackItem() override;

    // Shows the track (null: none). Sets the widgets without notification:
    // showing a track never writes into it.
    void setTrack (Track* track);
    Track* getTrack() const noexcept { return track; }
    void setRow (int newRow) noexcept { row = newRow; }
    int getRow() const noexcept { return row; }
    void setListener (Listener* l) noexcept { listener = l; }
    // The history that edits are recorded in (null: not recorded) and the
    // receiver of their undo and redo.
    void setEditHistory (EditHistory* history, EditingRecord::Listener* receiver) noexcept;
    // The "On" button is enabled only while playback is stopped.
    void setPlaying (bool playing);

    // The picture shown: the voice's "profile.png" or a lettered placeholder.
    const juce::Image& getProfileImage() const noexcept { return profileImage; }

    //==============================================================================
    /** The colour dialog: a box titled "Edit Track Color" holding the item's
        colour selector, with one "OK" button (result 1). While it is open,
        every change of the selector goes into the track at once. True when
        closed with OK. */
    bool showColourDialog();
    std::unique_ptr<juce::AlertWindow> createColourDialog();

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void lookAndFeelChanged() override;

private:
    void labelTextChanged (juce::Label* label) override;
    void buttonClicked (juce::Button* button) override;
    void sliderValueChanged (juce::Slider* slider) override;
    void sliderDragStarted (juce::Slider* slider) override;
    void sliderDragEnded (juce::Slider* slider) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    // Adds a mixer record for track t (before, after) when there is a
    // history; the model is written by the caller.
    void recordMixer (Track& t, const TrackMixer& before, const TrackMixer& after);
    void applyMixer (Track& t, const TrackMixer& before, const TrackMixer& after);
    void refreshColourButton();
    void updateTexts();
    void loadProfileImage();
    void clickSolo (bool on, bool shiftHeld);
    void showVoiceMenu();

    Listener* listener = nullptr;
    EditHistory* editHistory = nullptr;
    EditingRecord::Listener* recordReceiver = nullptr;
    int row;
    Track* track = nullptr;
    TrackMixer mixerBeforeDrag;
    bool dragging = false;   // a slider drag runs (from its start to its end)
    juce::ColourSelector colourSelector;
    juce::Image profileImage;

    juce::DrawableButton colourButton { "color button", juce::DrawableButton::ImageRaw };
    juce::Label nameLabel { "trackname label", TRANS ("Track Name") };
    juce::Label voiceLabel { "voicename label", TRANS ("Voice Name") };
    juce::TextButton muteButton { TRANS ("Mute") }, soloButton { TRANS ("Solo") }, onButton { TRANS ("On") },
        displayButton { TRANS ("Disp") };
    juce::Label volumeLabel { "volume label", TRANS ("Volume") }, panLabel { "pan label", TRANS ("Pan") };
    juce::Slider volumeSlider { "volume slider" }, panSlider { "pan slider" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrackItem)
};
