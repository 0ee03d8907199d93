/*
 * Runs the glottal-source editing dialog on a working copy of one event. It lists the frames in a
 * combo box, edits the selected frame and the event-wide values through the property panel, and
 * plots flow and spectrum for every frame. Panel reports land in frameChanged, which writes them
 * into the copy. OK and Apply hand the copy to the listener, and OK and Cancel close. Play sounds
 * a one-note preview on a private track for one second.
 */
#include "tracks/GlottalSourceEditor.h"

#include "audio/SynthesizerSource.h"
#include "model/ExpressionBuffer.h"
#include "tracks/GlottalPresetRegistry.h"
#include "ui/ApplicationServices.h"
#include "ui/ModalShow.h"
#include "voicedb/EngineInstance.h"

#include <cmath>
#include <limits>

namespace
{
// Sample rate used for every curve computation; flow samples and spectrum bins are counted at this
// rate.
constexpr float plotRate = 44100.0f;
// Hz per spectrum bin, about 43.07.
constexpr double binWidth = 44100.0 / 1024.0;
constexpr int plotX = 304, plotY = 104;
constexpr int saveAsPresetCommand = 72;
constexpr int rescanPresetsCommand = 73;

juce::Colour schemeColour (int index, juce::Colour fallback)
{
    return ApplicationServices::getInstance() != nullptr
               ? ApplicationServices::getExtendedLookAndFeel().colourScheme.getUIColour (index)
               : fallback;
}

float interfaceScale()
{
    return ApplicationServices::getInstance() != nullptr
               ? ApplicationServices::getExtendedLookAndFeel().interfaceFontScale
               : 1.0f;
}

juce::Path pathThrough (const juce::Array<juce::Point<float>>& points)
{
    juce::Path p;

    for (int i = 0; i < points.size(); ++i)
    {
        if (i == 0)
            p.startNewSubPath (points[i]);
        else
            p.lineTo (points[i]);
    }

    return p;
}
}

GlottalSourceEditor::GlottalSourceEditor()
{
    for (auto* label : { &currentFrameLabel, &previewLabel, &pitchLabel, &lyricsLabel })
    {
        label->setFont (juce::Font (15.0f, juce::Font::plain));
        addAndMakeVisible (label);
    }

    comboBoxCurrentFrame.setEditableText (false);
    comboBoxCurrentFrame.addListener (this);
    addAndMakeVisible (comboBoxCurrentFrame);

    for (auto* box : { &pitchTextBox, &lyricsTextBox })
    {
        box->setMultiLine (false);
        box->setFont (juce::Font (14.0f * interfaceScale()));
        addAndMakeVisible (box);
    }

    pitchTextBox.setText ("C4", false);
    lyricsTextBox.setText ("la", false);
    pitchTextBox.addListener (this);

    for (auto* button : { &addButton, &removeButton, &playButton, &okButton, &applyButton, &cancelButton, &presetsButton })
    {
        button->addListener (this);
        addAndMakeVisible (button);
    }

    createPropertyPanel();
    setTexts();
    currentFrameLabel.setBounds (8, 8, 104, 24);
    comboBoxCurrentFrame.setBounds (120, 8, 176, 24);
    previewLabel.setBounds (304, 8, 296, 24);
    pitchLabel.setBounds (304, 40, 47, 24);
    lyricsLabel.setBounds (304, 72, 47, 24);
    rebuildFrameList();
    computePlotScales();

    // The player is registered once as an audio callback and gets a source only while a preview
    // plays.
    if (auto* services = ApplicationServices::getInstance())
        services->getDeviceManager().addAudioCallback (&player);

    setSize (600, 400);
}

GlottalSourceEditor::~GlottalSourceEditor()
{
    stopTimer();
    // The source is detached before the callback is removed, so the player stops pulling from it
    // first.
    player.setSource (nullptr);

    if (auto* services = ApplicationServices::getInstance())
        services->getDeviceManager().removeAudioCallback (&player);

    // The expression thread reads the preview track: it ends before the
    // track goes (with the project, after this body).
    if (previewExpression != nullptr)
        previewExpression->stop();

    // The source was given a pointer to the expression buffer, so the source is destroyed first.
    previewSource.reset();
    previewExpression.reset();
}

void GlottalSourceEditor::createPropertyPanel()
{
    if (propertyPanel != nullptr)
        removeChildComponent (propertyPanel.get());

    propertyPanel = std::make_unique<GlottalPropertyPanel>();
    propertyPanel->setName ("property panel");
    propertyPanel->setListener (this);
    addAndMakeVisible (*propertyPanel);
}

void GlottalSourceEditor::setTexts()
{
    currentFrameLabel.setText (TRANS ("Current frame"), juce::dontSendNotification);
    previewLabel.setText (TRANS ("Preview"), juce::dontSendNotification);
    pitchLabel.setText (TRANS ("Pitch"), juce::dontSendNotification);
    lyricsLabel.setText (TRANS ("Lyrics"), juce::dontSendNotification);
    addButton.setButtonText (TRANS ("Add"));
    removeButton.setButtonText (TRANS ("Remove"));
    playButton.setButtonText (TRANS ("Play"));
    okButton.setButtonText (TRANS ("OK"));
    applyButton.setButtonText (TRANS ("Apply"));
    cancelButton.setButtonText (TRANS ("Cancel"));
    presetsButton.setButtonText (TRANS ("Presets..."));
    comboBoxCurrentFrame.setTextWhenNoChoicesAvailable (TRANS ("(no choices)"));
}

void GlottalSourceEditor::lookAndFeelChanged()
{
    // A new panel picks up the new look; selectFrame refills it from the working event, and
    // resized gives it bounds.
    setTexts();
    createPropertyPanel();
    selectFrame (getSelectedFramePosition());
    resized();
}

void GlottalSourceEditor::resized()
{
    // Fixed layout. The plot area in paint is what is left: at 600 by 400 it is 288 by 256 at
    // (304, 104).
    const int w = getWidth(), h = getHeight();

    if (propertyPanel != nullptr)
        propertyPanel->setBounds (8, 40, 288, h - 80);

    pitchTextBox.setBounds (352, 40, w - 464, 24);
    lyricsTextBox.setBounds (352, 72, w - 464, 24);
    playButton.setBounds (w - 104, 40, 96, 56);
    presetsButton.setBounds (8, h - 32, 80, 24);
    addButton.setBounds (160, h - 32, 64, 24);
    removeButton.setBounds (232, h - 32, 64, 24);
    cancelButton.setBounds (304, h - 32, 64, 24);
    applyButton.setBounds (w - 144, h - 32, 64, 24);
    okButton.setBounds (w - 72, h - 32, 64, 24);
}

//==============================================================================
void GlottalSourceEditor::setEvent (const GSEvent& e, bool selectFirst)
{
    event = e;
    rebuildFrameList();

    // rebuildFrameList clears the combo's selection, so without selectFirst the panel keeps its
    // old values until a frame is chosen.
    if (selectFirst)
        selectFrame (0);
}

void GlottalSourceEditor::rebuildFrameList()
{
    comboBoxCurrentFrame.clear (juce::dontSendNotification);
    int position = 0;

    // Item ids are positions plus one, because a ComboBox id of 0 means no selection. The text
    // shows the frame's index, not its position.
    for (const auto& frame : event.frames)
        comboBoxCurrentFrame.addItem (TRANS ("Frame") + " " + juce::String (frame.index), ++position);

    removeButton.setEnabled (event.frames.size() > 1);
    repaint();
}

void GlottalSourceEditor::selectFrame (int position)
{
    // An out-of-range position, such as -1 from an empty selection, only updates the combo and
    // leaves the panel as it was.
    comboBoxCurrentFrame.setSelectedId (position + 1, juce::dontSendNotification);

    if (position >= 0 && position < event.frames.size())
        propertyPanel->setValues (event, event.frames.getFrame (position));

    repaint();
}

void GlottalSourceEditor::comboBoxChanged (juce::ComboBox*)
{
    selectFrame (comboBoxCurrentFrame.getSelectedId() - 1);
}

bool GlottalSourceEditor::canChangeFrameIndex (int newIndex)
{
    // Refuses negatives and any index held by another frame. With indices 0, 5 and 9 and frame 5
    // selected, 9 is refused while 5 and 7 are taken.
    if (newIndex < 0)
        return false;

    const int selected = getSelectedFramePosition();

    for (int i = 0; i < event.frames.size(); ++i)
        if (i != selected && event.frames.getFrame (i).index == newIndex)
            return false;

    return true;
}

void GlottalSourceEditor::frameChanged (GSEventFrame frame, bool)
{
    const int s = getSelectedFramePosition();

    if (s >= 0 && s < event.frames.size())
    {
        const int oldIndex = event.frames.getFrame (s).index;
        // Removing and reinserting in sorted order keeps the frames ordered by index. With 0, 5
        // and 9, changing 5 to 12 puts the frame at position 2.
        event.frames.remove (s);
        const int p = event.frames.addSorted (frame);

        // The list is rebuilt only for a new index, because the label text and the position can
        // change; plain value edits leave the combo untouched.
        if (frame.index != oldIndex)
        {
            rebuildFrameList();
            selectFrame (p);
        }
    }

    // Event-wide values are copied from the panel on every report, whether or not a frame is
    // selected.
    event.loop = propertyPanel->getLoop();
    event.fadeIn = propertyPanel->getFadeIn();
    event.fadeOut = propertyPanel->getFadeOut();
    event.filterCutoff = propertyPanel->getFilterCutoff();
    event.filterSlope = propertyPanel->getFilterSlope();
    event.lowFreqAttenuation = propertyPanel->getLowFreqAttenuation();
    repaint();
}

void GlottalSourceEditor::addFrame()
{
    // The new frame goes one pulse past the last; past the last pulse an
    // index counts there is none.
    if (! event.frames.isEmpty() && event.frames.getLast().index == std::numeric_limits<int>::max())
        return;

    const int s = getSelectedFramePosition();
    GSEventFrame frame = s >= 0 && s < event.frames.size() ? event.frames.getFrame (s) : GSEventFrame();
    // The index follows the last one, or is 1 for an empty list. Appending keeps the sort order,
    // because the last frame holds the largest index.
    frame.index = event.frames.isEmpty() ? 1 : event.frames.getLast().index + 1;
    event.frames.add (frame);
    rebuildFrameList();
    selectFrame (event.frames.size() - 1);
}

void GlottalSourceEditor::removeFrame()
{
    const int s = getSelectedFramePosition();

    if (event.frames.size() < 2 || s < 0 || s >= event.frames.size())
        return;

    event.frames.remove (s);
    rebuildFrameList();
    // The selection stays at the same position or moves to the new last frame: removing position 2
    // of 3 selects position 1.
    selectFrame (juce::jmin (s, event.frames.size() - 1));
}

//==============================================================================
int GlottalSourceEditor::parseNoteName (const juce::String& text)
{
    // Text that starts with a digit or a minus sign is a number offset by 36 and clamped to
    // 35..107, so "24" gives 60.
    const int at = text.indexOfAnyOf ("01234567890-");

    if (at == 0)
        return juce::jlimit (35, 107, text.getIntValue() + 36);

    // Otherwise a case-sensitive note name plus 12 per octave. The octave is the written number
    // plus one, clamped to 3..8, or 5 when no number is written: "C4" gives 60.
    const auto name = (at > 0 ? text.substring (0, at) : text).trim();
    const int octave = juce::jlimit (3, 8, at > 0 ? text.substring (at).getIntValue() + 1 : 5);
    static const juce::StringArray names { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    return names.indexOf (name) + 12 * octave;
}

void GlottalSourceEditor::textEditorTextChanged (juce::TextEditor&)
{
    const int n = parseNoteName (pitchTextBox.getText());
    // Equal temperament from 440 Hz at note 69: note 60 gives about 261.6 Hz.
    previewFrequency = 440.0 * std::pow (2.0, (n - 69) / 12.0);
    computePlotScales();
    repaint();
}

void GlottalSourceEditor::computePlotScales()
{
    // A neutral frame with gain 1 sets the scales, so every frame is plotted against the same
    // reference rather than its own peak.
    GSEventFrame neutral;
    neutral.gain = 1.0;
    const auto curves = EngineInstance::computeGlottalFlowSpectrum (neutral, 1.0f, (float) previewFrequency, plotRate);
    maxFlow = 0.0;
    maxSpectrum = 0.0;

    for (auto& [flow, level] : curves)
    {
        maxFlow = juce::jmax (maxFlow, (double) flow);
        maxSpectrum = juce::jmax (maxSpectrum, (double) level);
    }
}

//==============================================================================
juce::Array<juce::Point<float>> GlottalSourceEditor::getFlowPoints (const GSEventFrame& frame, float w, float h) const
{
    juce::Array<juce::Point<float>> points;

    // A flat reference flow gives no scale: nothing to draw.
    if (! (maxFlow > 0.0))
        return points;

    const auto curves = EngineInstance::computeGlottalFlowSpectrum (frame, 1.0f, (float) previewFrequency, plotRate);

    // Covers one period of samples at plotRate, at most 512 of them: at 261.6 Hz, k runs from 0 to
    // 168.
    for (int k = 0; k < (int) curves.size() && k < 512 && k / 44100.0 <= 1.0 / previewFrequency; ++k)
    {
        const double x = (k / 44100.0) * previewFrequency * w;
        // A flow of 1.5 times the reference maximum reaches the top, so the neutral peak sits one
        // third of the height down.
        const double y = h - curves[(size_t) k].first * h / (1.5 * maxFlow);
        points.add ({ (float) juce::jlimit (0.0, (double) w, x), (float) juce::jlimit (0.0, (double) h, y) });
    }

    return points;
}

GlottalSourceEditor::SpectrumCurves GlottalSourceEditor::getSpectrumCurves (const GSEventFrame& frame, float w,
                                                                           float h) const
{
    SpectrumCurves c;
    const auto curves = EngineInstance::computeGlottalFlowSpectrum (frame, 1.0f, (float) previewFrequency, plotRate);

    if (curves.size() < 2)
        return c;

    // The plot spans 100 dB over its height, with the reference peak 20 dB below the top, one
    // fifth of the way down.
    const double top = maxSpectrum + 20.0;
    const double cutoff = event.filterCutoff;
    auto point = [&] (double x, double v)
    {
        const double y = (top - v) * h / 100.0;
        // A level of -infinity lies at the bottom; NaN counts as the bottom too.
        return juce::Point<float> ((float) juce::jlimit (0.0, (double) w, x),
                                   (float) (std::isnan (y) ? h : juce::jlimit (0.0, (double) h, y)));
    };

    // Bins from 1 up to 8 kHz, about 185 of them; bin 0 is skipped.
    for (int k = 1; k < (int) curves.size() && k < 512; ++k)
    {
        const double f = k * binWidth;

        if (f > 8000.0)
            break;

        const double s = curves[(size_t) k].second;
        const double x = f / 8000.0 * w;

        // The first bin's level is repeated at x = 0 so the curve starts at the left edge.
        if (k == 1)
            c.spectrum.add (point (0.0, s));

        c.spectrum.add (point (x, s));

        // The dashed curves stop at the first bin at or past the cutoff. With a 1000 Hz cutoff
        // they run through bin 24, about 1034 Hz. With a cutoff of 0 they stay empty.
        if (! (f < cutoff + binWidth))
            continue;

        // At and past the cutoff, the attenuated curve equals the spectrum and the low-frequency
        // curve sits at -1000, below the plot.
        double a = s, l = -1000.0;

        if (f < cutoff)
        {
            // Below the cutoff, t is negative and larger in size for a steeper slope. a is the
            // spectrum lowered by t; l is the spectrum scaled by the removed fraction (1 -
            // 10^(t/20)) times the low-frequency gain.
            const double t = 3.322 * event.filterSlope * std::log (f / cutoff);
            a = s + t;
            l = s + 20.0 * std::log10 ((1.0 - std::pow (10.0, t / 20.0)) * event.lowFreqAttenuation);
        }

        if (c.attenuated.isEmpty())
        {
            c.attenuated.add (point (0.0, a));
            c.lowFrequency.add (point (0.0, l));
        }

        c.attenuated.add (point (x, a));
        c.lowFrequency.add (point (x, l));
    }

    return c;
}

void GlottalSourceEditor::drawPlot (juce::Graphics& g, juce::Rectangle<float> area, bool flow, float lineWidth,
                                    bool large) const
{
    const float w = area.getWidth(), h = area.getHeight();
    const int selected = getSelectedFramePosition();
    // The saved state undoes the clip and transforms when the function returns, so the drawing
    // below uses coordinates local to the area.
    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (area.toNearestInt());
    g.addTransform (juce::AffineTransform::translation (area.getX(), area.getY()));

    if (flow && large)
    {
        const auto frame = selected >= 0 && selected < event.frames.size() ? event.frames.getFrame (selected)
                                                                          : GSEventFrame();
        const auto shape = EngineInstance::computeGlottalPulseShape (frame, 1.0f, (float) previewFrequency);
        const double T = 1.0 / previewFrequency;
        // Dark shading runs up to tp and light shading after te, both moved by the frame's offset
        // in periods and clamped to one period.
        const double a = juce::jlimit (0.0, T, shape.tp + frame.offset * T);
        const double b = juce::jlimit (0.0, T, shape.te + frame.offset * T);
        g.setColour (juce::Colours::black.withAlpha (0.1f));
        g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, (float) (a / T * w), h));
        g.setColour (juce::Colours::white.withAlpha (0.1f));
        g.fillRect (juce::Rectangle<float> ((float) (b / T * w), 0.0f, (float) ((T - b) / T * w), h));
    }

    // A flow frame is one stroked line. A spectrum frame adds its attenuated and low-frequency
    // curves as 1-pixel dashes in the same colour.
    auto drawFrame = [&] (const GSEventFrame& frame, juce::Colour colour)
    {
        g.setColour (colour);

        if (flow)
        {
            g.strokePath (pathThrough (getFlowPoints (frame, w, h)), juce::PathStrokeType (lineWidth));
            return;
        }

        const auto curves = getSpectrumCurves (frame, w, h);
        g.strokePath (pathThrough (curves.spectrum), juce::PathStrokeType (lineWidth));
        const float dashes[] = { 3.0f, 2.0f };

        for (auto* dashed : { &curves.attenuated, &curves.lowFrequency })
        {
            juce::Path outline;
            juce::PathStrokeType (1.0f).createDashedStroke (outline, pathThrough (*dashed), dashes, 2);
            g.fillPath (outline);
        }
    };

    const auto others = schemeColour (ExtendedColourScheme::parameterPanelDisplayCurve, juce::Colours::grey);
    const auto active = schemeColour (ExtendedColourScheme::parameterPanelActiveCurve, juce::Colours::orange);

    for (int i = 0; i < event.frames.size(); ++i)
        if (i != selected)
            drawFrame (event.frames.getFrame (i), others);

    if (selected >= 0 && selected < event.frames.size())
        drawFrame (event.frames.getFrame (selected), active);

    if (! large)
        return;

    g.setColour (schemeColour (ExtendedColourScheme::defaultText, juce::Colours::white));
    g.setFont (juce::Font (14.0f * interfaceScale()));
    g.drawText (flow ? TRANS ("Time (period-normalized)") : TRANS ("Frequency (0 - 8kHz)"),
                juce::Rectangle<float> (0.0f, h - 24.0f, w, 24.0f), juce::Justification::centred, true);
    // The title runs upward along the left edge.
    g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, 0.0f, h));
    // After the rotation about (0, h), this rectangle lies along the left edge.
    g.drawText (flow ? TRANS ("Glottal Flow") : TRANS ("Glottal Flow Spectrum"),
                juce::Rectangle<float> (0.0f, h, h, 24.0f), juce::Justification::centred, true);
}

void GlottalSourceEditor::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
    // The plot takes the width right of plotX less an 8-pixel margin, and the height from plotY
    // down to the 40-pixel button strip.
    const int pw = getWidth() - 312, ph = getHeight() - 144;

    if (pw <= 0 || ph <= 0)
        return;

    g.setColour (juce::Colour (0xff494949u));
    g.fillRect (plotX, plotY, pw, ph);
    // The large plot shows the flow unless swapped. The inset shows the other plot at 30% of each
    // side, 8 pixels in from the top-right corner.
    drawPlot (g, juce::Rectangle<int> (plotX, plotY, pw, ph).toFloat(), ! plotsSwapped, 2.0f, true);

    const int sw = (int) (0.3 * pw), sh = (int) (0.3 * ph);
    const juce::Rectangle<int> small (plotX + pw - sw - 8, plotY + 8, sw, sh);
    g.setColour (juce::Colour (0x33000000u));
    g.fillRect (small);
    drawPlot (g, small.toFloat(), plotsSwapped, 1.0f, false);
}

void GlottalSourceEditor::mouseDown (const juce::MouseEvent& e)
{
    if (e.x >= plotX && e.y >= plotY && e.x < getWidth() - 8 && e.y < getHeight() - 40)
    {
        plotsSwapped = ! plotsSwapped;
        repaint();
    }
}

//==============================================================================
void GlottalSourceEditor::showPresetsMenu()
{
    const auto names = GlottalPresetRegistry::getNames();
    juce::PopupMenu menu;

    for (int i = 0; i < names.size(); ++i)
        menu.addItem (i + 1, names[i]);

    if (names.isEmpty())
        menu.addItem (1, TRANS ("(no preset found)"), false);

    menu.addSeparator();

    if (auto* services = ApplicationServices::getInstance())
    {
        menu.addCommandItem (&services->getCommandManager(), saveAsPresetCommand);
        menu.addCommandItem (&services->getCommandManager(), rescanPresetsCommand);
    }

    const int k = ModalShow::showMenu (menu, juce::PopupMenu::Options().withTargetComponent (&presetsButton));

    if (k >= 1 && k <= names.size())
    {
        auto preset = GlottalPresetRegistry::getPreset (names[k - 1]);
        // The preset keeps the edited event's onset and duration, so only its sound settings
        // replace the copy.
        preset.onset = event.onset;
        preset.duration = event.duration;
        setEvent (preset, true);
    }
}

void GlottalSourceEditor::play()
{
    // Without an engine that has a session and is loaded, nothing plays.
    auto* engine = findCurrentEngine != nullptr ? findCurrentEngine() : nullptr;

    if (engine == nullptr || engine->getSession() == nullptr || ! engine->isLoaded())
        return;

    auto* track = previewProject.getTrack (0);

    if (track == nullptr)
        return;

    if (previewExpression == nullptr)
    {
        previewExpression = std::make_unique<ExpressionBuffer> (track, 0.005);
        previewExpression->start();
    }

    if (previewSource == nullptr)
        previewSource = std::make_unique<SynthesizerSource>();

    // Stops an earlier preview.
    player.setSource (nullptr);
    stopTimer();

    // The expression thread reads the track: the content goes through the
    // track's locked operations.
    while (track->notes.size() > 0)
        track->removeNoteAt (0);

    while (track->gsEvents.size() > 0)
        track->removeGSEventAt (0);

    // The preview is one note a quarter note long, starting a quarter of a quarter note in, with
    // the pitch and lyric taken from the text boxes.
    auto* note = new Note();
    note->onset = ticksPerQuarterNote / 4;
    note->duration = ticksPerQuarterNote;
    note->pitch = parseNoteName (pitchTextBox.getText());
    note->lyric = lyricsTextBox.getText();
    // A copy of the working event covers exactly the note, so edits not yet applied are heard.
    auto* effect = new GSEvent (event);
    effect->onset = note->onset;
    effect->duration = note->duration;
    track->addNote (note);
    track->addGSEvent (effect);
    previewExpression->invalidate (0.0, 10.0);

    previewSource->setTrack (track, previewExpression.get());
    previewSource->setEngineInstance (engine);
    previewSource->setPosition (0.0);

    // The player gets the source only when it starts; the one-second timer then detaches it.
    if (previewSource->requestStart())
    {
        player.setSource (previewSource.get());
        startTimer (1000);
    }
}

void GlottalSourceEditor::timerCallback()
{
    player.setSource (nullptr);
    stopTimer();
}

void GlottalSourceEditor::buttonClicked (juce::Button* b)
{
    if (b == &addButton)
        addFrame();
    else if (b == &removeButton)
        removeFrame();
    else if (b == &presetsButton)
        showPresetsMenu();
    else if (b == &playButton)
        play();
    else if (listener != nullptr)
    {
        // OK reports the edit and closes, Apply only reports, and Cancel only closes; without a
        // listener these buttons do nothing.
        if (b == &okButton || b == &applyButton)
            listener->glottalEventEdited (this);

        if (b == &okButton || b == &cancelButton)
            listener->glottalEditorClosed (this);
    }
}
