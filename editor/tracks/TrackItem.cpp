/*
 * One row of the track list: shows a Track's name, voice, profile picture and colour, and edits
 * its mixer flags, volume and pan. Button clicks build a before and after TrackMixer and go
 * through applyMixer, which adds a TrackMetaEditingRecord keyed by the track's project index and
 * then writes the track. Slider moves write the track directly, and one record covering the whole
 * drag is added when it ends, using mixerBeforeDrag. The colour dialog feeds each selector change
 * into the track live, then records or reverts when it closes. setTrack refreshes every widget
 * without notification, so showing a track never writes it.
 */
#include "tracks/TrackItem.h"

#include "ui/ApplicationServices.h"
#include "ui/ModalShow.h"
#include "voicedb/VoiceDatabaseList.h"

namespace
{
// Side length in pixels of the profile picture, matching the 88-pixel frame drawn in paint.
constexpr int profileSize = 88;

juce::Colour withFullAlpha (juce::uint32 argb)
{
    // Track colours are read as ARGB words; the alpha byte is forced to 0xff so the colour strip
    // is always opaque.
    return juce::Colour (argb).withAlpha ((juce::uint8) 0xff);
}

void setUpRotary (juce::Slider& s, double low, double high, double step, const juce::String& suffix)
{
    s.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    s.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 80, 18);
    s.setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x008e989bu));
    s.setScrollWheelEnabled (false);
    s.setRange (low, high, step);
    s.setTextValueSuffix (suffix);
}

// Compares the default look-and-feel's window background against brightness 0.5 to choose the tint
// and separator colours in paint.
bool isDark()
{
    return juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId)
               .getBrightness() < 0.5f;
}
}

TrackItem::TrackItem (int r)
    : row (r)
{
    colourButton.setComponentID ("color button");
    colourButton.setColour (juce::DrawableButton::backgroundOnColourId, juce::Colours::transparentBlack);
    addAndMakeVisible (colourButton);

    for (auto* l : { &nameLabel, &voiceLabel })
    {
        l->setFont (juce::Font (15.0f));
        l->setJustificationType (juce::Justification::centredLeft);
        // The labels forward their mouse events to this row, so clicking the name or voice text
        // reaches mouseDown.
        l->addMouseListener (this, false);
        addAndMakeVisible (l);
    }

    // The name is edited on double click only, and leaving the editor keeps the typed text, which
    // labelTextChanged then records.
    nameLabel.setEditable (false, true, false);
    nameLabel.addListener (this);

    muteButton.setName ("mute button");
    soloButton.setName ("solo button");
    onButton.setName ("on-off button");
    displayButton.setName ("display button");

    // These buttons do not toggle themselves: buttonClicked flips their state before reading it.
    for (auto* b : { &muteButton, &soloButton, &onButton, &displayButton })
    {
        b->setColour (juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
        addAndMakeVisible (b);
    }

    for (auto* b : std::initializer_list<juce::Button*> { &colourButton, &muteButton, &soloButton, &onButton,
                                                          &displayButton })
        b->addListener (this);

    for (auto* l : { &volumeLabel, &panLabel })
    {
        l->setFont (juce::Font (15.0f));
        l->setJustificationType (juce::Justification::centred);
        addAndMakeVisible (l);
    }

    // Track volume runs from -18 dB to +6 dB in 0.05 dB steps; pan runs from -1 to 1 in 0.01
    // steps.
    setUpRotary (volumeSlider, -18.0, 6.0, 0.05, " dB");
    setUpRotary (panSlider, -1.0, 1.0, 0.01, " L/R");

    for (auto* s : { &volumeSlider, &panSlider })
    {
        s->addListener (this);
        addAndMakeVisible (s);
    }

    // The selector is owned by the row and only lent to each colour dialog, so it is created once
    // here.
    colourSelector.setSize (350, 400);
    colourSelector.addChangeListener (this);

    // Width 480 by height 104, the row height the track manager gives its list.
    setSize (480, 104);
    refreshColourButton();
}

TrackItem::~TrackItem()
{
    // The selector is a member, so it is unhooked explicitly before the row goes away.
    colourSelector.removeChangeListener (this);
}

void TrackItem::setEditHistory (EditHistory* history, EditingRecord::Listener* receiver) noexcept
{
    editHistory = history;
    recordReceiver = receiver;
}

void TrackItem::setPlaying (bool playing)
{
    // Engine on/off may change only while stopped; mute, solo and display stay enabled regardless.
    onButton.setEnabled (! playing);
}

//==============================================================================
void TrackItem::setTrack (Track* t)
{
    // Must be worked out before track is replaced; it decides below whether a running drag keeps
    // its baseline.
    const bool sameTrack = t == track;
    track = t;

    if (track == nullptr)
    {
        // An empty row shows the placeholder texts, the look-and-feel colour strip and a cleared
        // picture.
        updateTexts();
        refreshColourButton();
        repaint();
        return;
    }

    nameLabel.setText (track->getName(), juce::dontSendNotification);
    const auto mixer = track->getMixer();
    muteButton.setToggleState (mixer.muted, juce::dontSendNotification);
    soloButton.setToggleState (mixer.solo, juce::dontSendNotification);
    onButton.setToggleState (mixer.engineOn, juce::dontSendNotification);
    displayButton.setToggleState (mixer.display, juce::dontSendNotification);
    // Without notification: the sliders clamp and snap what they show, and
    // that must not reach the track unless the user moves them.
    volumeSlider.setValue (mixer.gainDecibel, juce::dontSendNotification);
    panSlider.setValue (mixer.pan, juce::dontSendNotification);

    refreshColourButton();
    // Mute and solo are usable only while the track's engine is on; the on button handler below
    // keeps this in step.
    muteButton.setEnabled (mixer.engineOn);
    soloButton.setEnabled (mixer.engineOn);
    updateTexts();
    loadProfileImage();

    // The list refreshes its rows whenever a track or the playback changes,
    // also during a drag, whose record starts where the drag began.
    if (! (sameTrack && dragging))
        mixerBeforeDrag = mixer;

    repaint();
}

void TrackItem::updateTexts()
{
    muteButton.setButtonText (TRANS ("Mute"));
    soloButton.setButtonText (TRANS ("Solo"));
    displayButton.setButtonText (TRANS ("Disp"));
    volumeLabel.setText (TRANS ("Volume"), juce::dontSendNotification);
    panLabel.setText (TRANS ("Pan"), juce::dontSendNotification);
    // A row without a track shows "On", as for a track whose engine is on.
    const bool on = track == nullptr || track->getMixer().engineOn;
    onButton.setButtonText (on ? TRANS ("On") : TRANS ("Off"));
    const auto db = track != nullptr ? track->getDbName() : juce::String();
    // A track whose database name is empty shows "(not loaded)".
    voiceLabel.setText (db.isEmpty() ? TRANS ("(not loaded)") : db, juce::dontSendNotification);
}

void TrackItem::lookAndFeelChanged()
{
    updateTexts();
}

void TrackItem::loadProfileImage()
{
    const auto db = track != nullptr ? track->getDbName() : juce::String();
    profileImage = {};
    const auto info = VoiceDatabaseList::getInstance().findByName (db);

    // The picture is read from "profile.png" in the voice's folder only when a name is set and the
    // voice list knows a folder for it.
    if (db.isNotEmpty() && info.folder != juce::File())
    {
        auto image = juce::ImageFileFormat::loadFrom (info.folder.getChildFile ("profile.png"));

        if (image.isValid())
            profileImage = image.rescaled (profileSize, profileSize, juce::Graphics::highResamplingQuality);
    }

    // A missing or unreadable picture becomes an 88-pixel placeholder showing the first two
    // letters of the voice name, or "?" when there is none.
    if (! profileImage.isValid())
    {
        profileImage = juce::Image (juce::Image::ARGB, profileSize, profileSize, true);
        juce::Graphics g (profileImage);
        g.fillAll (juce::Colour (0x7f696969u));
        g.setColour (juce::Colours::black);
        g.setFont (48.0f);
        g.drawText (db.isEmpty() ? juce::String ("?") : db.substring (0, 2), 0, 0, profileSize, profileSize,
                    juce::Justification::centred, true);
    }
}

void TrackItem::refreshColourButton()
{
    // Falls back to the look-and-feel's highlighted note fill when there is no track, and to grey
    // when no application services exist.
    const auto base = track != nullptr
                          ? withFullAlpha (track->getColour())
                          : ApplicationServices::getInstance() != nullptr
                                ? ApplicationServices::getExtendedLookAndFeel().colourScheme.getUIColour (
                                    ExtendedColourScheme::noteBarHighlightedFill)
                                : juce::Colours::grey;
    // Moves each channel 2/7 of the way towards white: 100 gives 255 - 155*0.714 = 144, 0 gives
    // 72, and 255 stays 255. The result is the hover colour.
    auto lighten = [] (juce::uint8 c) { return (juce::uint8) (int) (255.0f - (255.0f - (float) c) * 0.71428573f); };
    const auto hover = juce::Colour (lighten (base.getRed()), lighten (base.getGreen()), lighten (base.getBlue()),
                                     base.getAlpha());

    auto shape = [] (juce::Colour c)
    {
        auto d = std::make_unique<juce::DrawablePath>();
        juce::Path p;
        // An 8 by 88 rounded bar, the same size as the colour button's bounds set in resized.
        p.addRoundedRectangle (0.0f, 0.0f, 8.0f, 88.0f, 4.0f, 4.0f);
        d->setPath (p);
        d->setFill (c);
        return d;
    };

    auto normal = shape (base);
    auto over = shape (hover);
    colourButton.setImages (normal.get(), over.get());
}

//==============================================================================
void TrackItem::paint (juce::Graphics& g)
{
    const bool dark = isDark();
    // A faint tint over the row: white on a dark scheme, black on a light one.
    g.fillAll (juce::Colour (dark ? 0x10ffffffu : 0x10000000u));

    juce::Path frame;
    // The picture frame sits at (24, 8) and is profileSize square; translating the image fill to
    // that corner lines the image up with it.
    frame.addRoundedRectangle (24.0f, 8.0f, 88.0f, 88.0f, 4.0f);

    if (profileImage.isValid())
        g.setFillType (juce::FillType (profileImage, juce::AffineTransform::translation (24.0f, 8.0f)));
    else
        g.setColour (juce::Colour (0xff696969u));

    g.fillPath (frame);
    g.setColour (dark ? getLookAndFeel().findColour (juce::ListBox::backgroundColourId) : juce::Colour (0xff606060u));
    // A one-pixel separator along the bottom edge of the row.
    g.fillRect (0, getHeight() - 1, getWidth(), 1);
}

void TrackItem::resized()
{
    const int w = getWidth();
    colourButton.setBounds (8, 8, 8, 88);
    nameLabel.setBounds (120, 8, 200, 24);
    voiceLabel.setBounds (120, 36, 200, 24);
    muteButton.setBounds (120, 72, 44, 24);
    soloButton.setBounds (173, 72, 44, 24);
    onButton.setBounds (225, 72, 44, 24);
    displayButton.setBounds (276, 72, 44, 24);
    // Volume and pan are anchored to the right edge, 80 pixels apart; everything else keeps a
    // fixed left position.
    volumeLabel.setBounds (w - 160, 8, 72, 24);
    volumeSlider.setBounds (w - 156, 24, 64, 72);
    panLabel.setBounds (w - 80, 8, 72, 24);
    panSlider.setBounds (w - 76, 24, 64, 72);
}

void TrackItem::mouseDown (const juce::MouseEvent& e)
{
    // A row without a track (below the last one) answers nothing.
    if (track == nullptr
        || (e.eventComponent != this && e.eventComponent != &nameLabel && e.eventComponent != &voiceLabel))
        return;

    if (e.eventComponent == &voiceLabel)
    {
        // The chosen voice goes to the current track: whichever button
        // opened the menu, this row's track becomes current first.
        if (listener != nullptr)
            listener->trackItemClicked (row, true);
        showVoiceMenu();
        return;
    }

    // Only a left button press asks the manager to select the row; other buttons pass false.
    if (listener != nullptr)
        listener->trackItemClicked (row, e.mods.isLeftButtonDown());
}

void TrackItem::showVoiceMenu()
{
    juce::PopupMenu menu;
    auto& voices = VoiceDatabaseList::getInstance();

    for (int i = 0; i < voices.size(); ++i)
        menu.addItem (i + 1, voices.get (i).name);

    const auto area = voiceLabel.getScreenBounds();
    const int result = ModalShow::showMenu (
        menu, juce::PopupMenu::Options().withTargetScreenArea ({ area.getX(), area.getBottom(), 1, 1 }));

    // The range and the track are checked again after the modal menu returns; the request names
    // the row by display order.
    if (result >= 1 && result <= voices.size() && track != nullptr && listener != nullptr)
        listener->databaseChangeRequested (track->getDisplayOrder(), voices.get (result - 1).name);
}

//==============================================================================
void TrackItem::recordMixer (Track& t, const TrackMixer& before, const TrackMixer& after)
{
    if (editHistory == nullptr)
        return;

    // Keyed by project index, not by row, because rows are reused for other tracks; the manager's
    // receiver applies it by that index.
    auto* r = new TrackMetaEditingRecord (recordReceiver, TrackMetaEditingRecord::mixer, t.getIndexInProject());
    r->mixerBefore = before;
    r->mixerAfter = after;
    editHistory->add (r);
}

void TrackItem::applyMixer (Track& t, const TrackMixer& before, const TrackMixer& after)
{
    // Recorded before the write; recordMixer does nothing without a history, while the write
    // always happens.
    recordMixer (t, before, after);
    // The audio and synthesis threads read the mixer: written under the
    // track's properties lock.
    t.setMixer (after);
}

void TrackItem::clickSolo (bool on, bool shiftHeld)
{
    auto before = track->getMixer();
    auto after = before;

    // Soloing a muted track unmutes it, in the model and on the button.
    if (on && after.muted)
    {
        muteButton.setToggleState (false, juce::dontSendNotification);
        after.muted = false;
    }

    auto* project = track->getProject();

    // Turning solo off, solo with Shift held, or a track without a project changes only this
    // track.
    if (! on || shiftHeld || project == nullptr)
    {
        after.solo = on;
        applyMixer (*track, before, after);
        return;
    }

    // Exclusive solo: one undoable group of one record per project track.
    if (editHistory != nullptr)
        editHistory->addGroupMarker (recordReceiver, true);

    // Exclusive solo: this track solos and every other track is unsoloed, each with its own
    // record, and the list is told about each one.
    for (int i = 0; i < project->getNumTracks(); ++i)
    {
        auto* t = project->getTrack (i);
        // This track uses the before state taken on entry, so its record also carries the unmute
        // done above.
        auto b = t == track ? before : t->getMixer();
        auto a = t == track ? after : b;
        a.solo = (t == track);
        applyMixer (*t, b, a);

        if (listener != nullptr)
            listener->trackItemChanged (t->getDisplayOrder());
    }

    if (editHistory != nullptr)
        editHistory->addGroupMarker (recordReceiver, false);
}

void TrackItem::buttonClicked (juce::Button* b)
{
    // The colour button has no toggle state to flip; every other button is toggled here before its
    // new state is read.
    if (b != &colourButton)
        b->setToggleState (! b->getToggleState(), juce::dontSendNotification);

    // With no track the toggle has already been flipped, but nothing is written or recorded.
    if (track == nullptr)
        return;

    const bool on = b->getToggleState();
    const auto before = track->getMixer();
    auto after = before;

    if (b == &muteButton)
    {
        // Muting a soloed track drops its solo, the mirror image of clickSolo unmuting.
        if (on && after.solo)
        {
            soloButton.setToggleState (false, juce::dontSendNotification);
            after.solo = false;
        }

        after.muted = on;
        applyMixer (*track, before, after);
    }
    else if (b == &soloButton)
    {
        clickSolo (on, juce::ModifierKeys::getCurrentModifiers().isShiftDown());
    }
    else if (b == &onButton)
    {
        // Switching the engine off disables mute and solo, matching setTrack.
        muteButton.setEnabled (on);
        soloButton.setEnabled (on);
        onButton.setButtonText (on ? TRANS ("On") : TRANS ("Off"));
        after.engineOn = on;
        applyMixer (*track, before, after);
    }
    else if (b == &displayButton)
    {
        after.display = on;
        applyMixer (*track, before, after);

        if (listener != nullptr)
            listener->trackAppearanceChanged (track->getDisplayOrder());
    }
    else if (b == &colourButton)
    {
        // Taken before the dialog opens, because changeListenerCallback writes each picked colour
        // into the track while it is open.
        const auto saved = track->getColour();

        if (showColourDialog())
        {
            // Closed with OK: one record from the colour before the dialog to the final colour,
            // without the intermediate steps.
            if (editHistory != nullptr)
            {
                auto* r = new TrackMetaEditingRecord (recordReceiver, TrackMetaEditingRecord::colour,
                                                      track->getIndexInProject());
                r->colourBefore = saved;
                r->colourAfter = track->getColour();
                editHistory->add (r);
            }
        }
        else
        {
            // Closed any other way: the colour from before the dialog is written back and shown
            // again.
            track->setColour (saved);
            refreshColourButton();

            if (listener != nullptr)
                listener->trackAppearanceChanged (track->getDisplayOrder());
        }
    }
}

std::unique_ptr<juce::AlertWindow> TrackItem::createColourDialog()
{
    auto box = ModalShow::createAlert (juce::MessageBoxIconType::NoIcon, TRANS ("Edit Track Color"), {},
                                       { { TRANS ("OK"), 1, juce::KeyPress (juce::KeyPress::returnKey) } });
    // Without notification: the track has this colour already, and the
    // selector's synchronous notification passes through its sliders one by
    // one, so that its listeners would see colours mixed from the old and
    // the new one.
    const auto colour = juce::Colour (track != nullptr ? track->getColour() : 0xff000000u);
    colourSelector.setCurrentColour (colour, juce::dontSendNotification);
    box->addCustomComponent (&colourSelector);
    return box;
}

bool TrackItem::showColourDialog()
{
    auto box = createColourDialog();
    const int result = ModalShow::showAlert (*box);
    // Detaches the row's own selector before the box is destroyed on return, so the next dialog
    // can hold it again.
    box->removeCustomComponent (0);
    return result == 1;
}

void TrackItem::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (track == nullptr)
        return;

    // Applied immediately and not recorded; the record is added when the dialog closes with OK.
    track->setColour (colourSelector.getCurrentColour().getARGB());
    refreshColourButton();

    if (listener != nullptr)
        listener->trackAppearanceChanged (track->getDisplayOrder());
}

//==============================================================================
void TrackItem::sliderValueChanged (juce::Slider* s)
{
    // Slider moves write the track straight away; undo comes from sliderDragEnded.
    if (track == nullptr)
        return;

    auto m = track->getMixer();

    // Any slider other than volume is treated as pan.
    if (s == &volumeSlider)
        m.gainDecibel = s->getValue();
    else
        m.pan = s->getValue();

    track->setMixer (m);
}

void TrackItem::sliderDragStarted (juce::Slider*)
{
    // Lets setTrack know that a refresh during the drag must keep mixerBeforeDrag.
    dragging = true;

    if (track != nullptr)
        mixerBeforeDrag = track->getMixer();
}

void TrackItem::sliderDragEnded (juce::Slider*)
{
    dragging = false;

    if (track == nullptr)
        return;

    const auto now = track->getMixer();

    // A drag that changes nothing adds no record; the baseline then moves to the current state.
    if (! (now == mixerBeforeDrag))
        recordMixer (*track, mixerBeforeDrag, now);

    mixerBeforeDrag = now;
}

void TrackItem::labelTextChanged (juce::Label* label)
{
    if (label != &nameLabel || track == nullptr)
        return;

    const auto text = nameLabel.getText();
    const auto old = track->getName();

    // Committing the unchanged name adds no record and writes nothing.
    if (text == old)
        return;

    if (editHistory != nullptr)
    {
        auto* r = new TrackMetaEditingRecord (recordReceiver, TrackMetaEditingRecord::name, track->getIndexInProject());
        r->nameBefore = old;
        r->nameAfter = text;
        editHistory->add (r);
    }

    // The record is added before the rename, using the old name taken above.
    track->setName (text);
}
