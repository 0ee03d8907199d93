// The piano roll's toolbar, its pointer tracking and its look-and-feel
// changes.

#include "pianoroll/PianoRollComponent.h"

#include "panels/PianoRollLook.h"
#include "ui/ApplicationServices.h"

namespace
{
    // Wraps one path, and an optional transform, in an SVG document with an 8 by 8 view box.
    juce::String icon (const char* path, const char* transform = nullptr)
    {
        juce::String svg ("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\" viewBox=\"0 0 8 8\"><path d=\"");
        svg << path << "\"";

        if (transform != nullptr)
            svg << " transform=\"" << transform << "\"";

        return svg + "/></svg>";
    }

    const char* const playPath = "M0 0v6l6-3-6-3z";
    const char* const pausePath = "M0 0v6h2v-6h-2zm4 0v6h2v-6h-2z";
    const char* const pencilPath = "M6 0l-1 1 2 2 1-1-2-2zm-2 2l-4 4v2h2l4-4-2-2z";
    const char* const arrowPath = "M8 0l-8 4 3 1 1 3 4-8z";
    const char* const notePath = "M8 0c-5 0-6 1-6 1v4.09c-.15-.05-.33-.09-.5-.09-.83 0-1.5.67-1.5 1.5s.67 1.5 1.5 1.5 1.5-.67 1.5-1.5v-3.97c.73-.23 1.99-.44 4-.5v2.06c-.15-.05-.33-.09-.5-.09-.83 0-1.5.67-1.5 1.5s.67 1.5 1.5 1.5 1.5-.67 1.5-1.5v-5.5z";
    const char* const headphonesPath = "M4 0c-1.65 0-3 1.35-3 3v1h-.5a.5.5 0 0 0-.5.5v2a.5.5 0 0 0 .5.5h1a.5.5 0 0 0 .5-.5v-3.5c0-1.11.89-2 2-2 1.11 0 2 .89 2 2v3.5a.5.5 0 0 0 .5.5h1a.5.5 0 0 0 .5-.5v-2a.5.5 0 0 0-.5-.5h-.5v-1c0-1.65-1.35-3-3-3z";
}

// Builds a 30 by 30 button image from a rounded background, the SVG's outline and an optional
// strike bar. If the SVG fails to parse, the outline stays empty and only the background and
// strike bar show.
std::unique_ptr<juce::DrawableComposite> PianoRollComponent::createToolbarIcon (const juce::String& svg, bool strike, bool hover)
{
    juce::Path outline;

    if (auto xml = juce::parseXML (svg))
        if (auto drawable = juce::Drawable::createFromSVG (*xml))
            outline = drawable->getOutlineAsPath();

    if (! outline.isEmpty())
        outline.applyTransform (outline.getTransformToScaleToFit (8.0f, 8.0f, 14.0f, 14.0f, false));

    auto schemeColour = [] (ExtendedColourScheme::UIColour id)
    {
        // Without application services the default scheme's colours are used, so icons can still
        // be built.
        return ApplicationServices::getInstance() != nullptr ? ApplicationServices::getExtendedLookAndFeel().colourScheme.getUIColour (id)
                                                             : ExtendedColourScheme::getDefault().getUIColour (id);
    };
    // The hover face is the default look-and-feel's slider thumb colour, lightened by a third.
    const juce::Colour face = hover ? PianoRollLook::lightened (juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::Slider::thumbColourId),
                                                                1.0f / 3.0f)
                                    : schemeColour (ExtendedColourScheme::iconButtonFace);
    const juce::Colour background = schemeColour (ExtendedColourScheme::iconButtonBackground);

    auto result = std::make_unique<juce::DrawableComposite>();
    auto back = std::make_unique<juce::DrawablePath>();
    juce::Path rounded;
    rounded.addRoundedRectangle (0.0f, 0.0f, 30.0f, 30.0f, 5.0f);
    back->setPath (rounded);
    back->setFill (background);
    // Children are drawn in the order they are added: background, glyph, then strike bar on top.
    result->addAndMakeVisible (back.release());

    auto shape = std::make_unique<juce::DrawablePath>();
    shape->setPath (outline);
    shape->setFill (face);
    result->addAndMakeVisible (shape.release());

    if (strike)
    {
        // A quadrilateral about 2.8 pixels thick, running diagonally from near 8, 8 to near 22, 22
        // across the glyph.
        juce::Path bar;
        bar.startNewSubPath (9.0f, 7.0f);
        bar.lineTo (7.0f, 9.0f);
        bar.lineTo (21.0f, 23.0f);
        bar.lineTo (23.0f, 21.0f);
        bar.closeSubPath();
        auto struck = std::make_unique<juce::DrawablePath>();
        struck->setPath (bar);
        struck->setFill (face);
        result->addAndMakeVisible (struck.release());
    }

    // Fixing the bounding box keeps every icon at 30 by 30, whatever its outline.
    result->setBoundingBox (juce::Rectangle<float> (0.0f, 0.0f, 30.0f, 30.0f));
    return result;
}

void PianoRollComponent::createToolbarButtons()
{
    auto make = [] (const juce::String& svg, bool strike, bool hover) { return createToolbarIcon (svg, strike, hover); };
    const auto play = icon (playPath, "translate(1 1)"), pause = icon (pausePath, "translate(1 1)");
    // The arrow is mirrored across the middle of the 8-unit view box.
    const auto pencil = icon (pencilPath), arrow = icon (arrowPath, "scale(-1,1) translate(-8,0)");
    const auto note = icon (notePath), headphones = icon (headphonesPath);

    // Each toggle gets normal and hover images for its off and on states. Pressed and disabled
    // images are left null.
    auto setToggleImages = [&] (juce::DrawableButton& b, const juce::String& off, bool offStrike, const juce::String& on, bool onStrike)
    {
        auto normal = make (off, offStrike, false), over = make (off, offStrike, true);
        auto normalOn = make (on, onStrike, false), overOn = make (on, onStrike, true);
        // DrawableButton keeps its own copies of the images, so the drawables made here can be
        // destroyed when the lambda ends.
        b.setImages (normal.get(), over.get(), nullptr, nullptr, normalOn.get(), overOn.get(), nullptr, nullptr);
        // A transparent on-background makes the toggled-on state differ only by its image.
        b.setColour (juce::DrawableButton::backgroundOnColourId, juce::Colours::transparentBlack);
    };

    setToggleImages (playButton, play, false, pause, false);
    setToggleImages (noteCreationButton, arrow, false, pencil, false);
    // The mute button shows the note glyph both ways, struck through when muted.
    setToggleImages (instrumentalMuteButton, note, false, note, true);

    auto normal = make (headphones, false, false), over = make (headphones, false, true);
    mixerButton.setImages (normal.get(), over.get());
}

void PianoRollComponent::buttonClicked (juce::Button* b)
{
    int command = 0;

    if (b == &playButton)                  command = play;
    else if (b == &noteCreationButton)     command = noteCreationMode;
    else if (b == &instrumentalMuteButton) command = muteInstrumental;
    else if (b == &mixerButton)            command = openMixerCommand;
    else                                   return;

    if (auto* services = ApplicationServices::getInstance())
        services->getCommandManager().invoke (juce::ApplicationCommandTarget::InvocationInfo (command), true);
}

void PianoRollComponent::updateToolbarButtons()
{
    // Toggles are set without notification, so buttonClicked does not re-run the commands. The
    // play button is cleared here, and setPlaying sets it afterwards.
    playButton.setToggleState (false, juce::dontSendNotification);
    noteCreationButton.setToggleState (noteArea.isNoteCreationMode(), juce::dontSendNotification);
    instrumentalMuteButton.setToggleState (project.mixer.instrumentalMuted, juce::dontSendNotification);
}

void PianoRollComponent::setPlaying (bool playing)
{
    // Runs before setting the play state, because updateToolbarButtons clears it.
    updateToolbarButtons();
    playButton.setToggleState (playing, juce::dontSendNotification);
}

//==============================================================================
void PianoRollComponent::mouseMove (const juce::MouseEvent& e)
{
    const auto here = e.getEventRelativeTo (this).getPosition();
    // The position is kept in this component's coordinates, whichever child the event came from.
    lastMouseX = here.x;
    lastMouseY = here.y;
    auto* source = e.eventComponent;

    // For the note area and its direct children, the keyboard hover follows only while the pointer
    // is inside the source's height.
    if (source == &noteArea || (source != nullptr && source->getParentComponent() == &noteArea))
    {
        const int y = e.getEventRelativeTo (source).getPosition().y;

        if (y < 0 || y >= source->getHeight())
            return;

        keyboard.setHover (true, lastMouseY);
    }
    else if (source == &pitchCanvas)
    {
        keyboard.setHover (true, lastMouseY);
        // The pitch canvas also hands the pointer position to the note area.
        noteArea.setLastMousePosition (e.getEventRelativeTo (&pitchCanvas).getPosition());
    }

    // An open property call-out is shown again so that it follows the pointer.
    if (notePropertyCallOut != nullptr)
        showNotePropertyWindow();
}

void PianoRollComponent::mouseDrag (const juce::MouseEvent& e)
{
    // A drag updates hover exactly as a move does.
    mouseMove (e);
}

void PianoRollComponent::mouseExit (const juce::MouseEvent&)
{
    keyboard.clearExternalHover();
}

void PianoRollComponent::mouseDown (const juce::MouseEvent&)
{
    // Any click that reaches this component closes the mixer call-out.
    mixerCallOut.reset();
}

void PianoRollComponent::updateOpaqueChildren()
{
    // The note area fills its bounds with the background colour: opaque
    // unless the colour scheme makes that colour see-through, so the views
    // behind it are not painted for nothing.
    noteArea.setOpaque (PianoRollLook (noteArea).colour (ExtendedColourScheme::pianoRollBackground).isOpaque());
}

void PianoRollComponent::lookAndFeelChanged()
{
    // Icons are rebuilt because their colours are read from the scheme when they are made.
    createToolbarButtons();
    updateOpaqueChildren();
    // Taken before the call-out and window are reset below, because that reset would lose it.
    const bool propertiesShown = notePropertyCallOut != nullptr || (notePropertyWindow != nullptr && notePropertyWindow->isVisible());

    if (notePropertyPanel != nullptr)
    {
        notePropertyCallOut.reset();
        notePropertyWindow.reset();
        // The panel is recreated with empty properties so it picks up the new look, and it is
        // reopened only if it was showing.
        notePropertyPanel = std::make_unique<NotePropertyPanel> (NoteProperties());
        notePropertyPanel->setListener (this);

        if (propertiesShown)
            showNotePropertyWindow();
    }

    if (mixerCallOut != nullptr)
    {
        mixerCallOut.reset();
        // An open mixer call-out is reopened, so it is rebuilt with the new look.
        openMixerPanel();
    }

    // Each scroll bar gets the piano roll's scroll bar look unless it already has it.
    for (auto* bar : { &horizontalScrollBar, &verticalScrollBar })
        if (&bar->getLookAndFeel() != &scrollBarLookAndFeel)
        {
            bar->setLookAndFeel (&scrollBarLookAndFeel);
            bar->sendLookAndFeelChange();
        }

    // Laid out last, so the rebuilt buttons and panels get their bounds.
    resized();
}
