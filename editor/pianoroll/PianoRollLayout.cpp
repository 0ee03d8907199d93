// The piano roll's layout: its children, the two stacks of panel frames,
// the panel commands and the stored panel arrangement.

#include "pianoroll/PianoRollComponent.h"

namespace
{
    // Lowest height a docked frame is squeezed to and the lower height limit; loadLayout ignores
    // stored heights below it.
    constexpr int minimumPanelHeight = 50;
    // Height limit left in place for frames outside the top stack, which get no half-height cap.
    constexpr int unlimitedPanelHeight = 10000;

    // A panel kind by its content's class.
    juce::String panelType (DetachablePanelChild* content)
    {
        // These strings are the "type" values written by writePanelStack and matched by
        // loadLayout. An empty result makes the saved entry typeless, and loadLayout then skips
        // it.
        if (dynamic_cast<ParameterPanel*> (content) != nullptr)     return "parameter";
        if (dynamic_cast<GlottalSourcePanel*> (content) != nullptr) return "glottal-effects";
        if (dynamic_cast<WaveTrackPanel*> (content) != nullptr)     return "instrumental";
        return {};
    }

    bool isDocked (const DetachablePanelComponent* frame) noexcept
    {
        // Any state other than Detached, whether top or bottom, counts as docked.
        return frame->getDockState() != DetachablePanelComponent::Detached;
    }
}

// The signature bar and note area both start at y 0, so the top stack is laid out below
// signatureBarHeight inside the note area. W is kept at least 1 and H at least 50.
void PianoRollComponent::resized()
{
    toolbarButtonSize = 30;
    toolbarMargin = 5;
    callOutArrowSize = 10;

    if (notePropertyPanel != nullptr)
        notePropertyPanel->setSize (250, notePropertyPanel->getTotalContentHeight());

    const int W = juce::jmax (1, getWidth() - scrollBarThickness - keyboardWidth);
    const int H = juce::jmax (50, getHeight() - scrollBarThickness);

    signatureBar.setBounds (keyboardWidth, 0, W, signatureBarHeight);
    noteArea.setBounds (keyboardWidth, 0, W, H);
    overlay.setBounds (keyboardWidth, 0, W, H);
    // An empty stack's [0] is nullptr, and panelResized (nullptr) still lays out the whole top
    // stack and the pitch canvas.
    panelResized (topStack[0]);
    panelResized (bottomStack[0]);
    keyboard.setBounds (0, 0, keyboardWidth, H);
    horizontalScrollBar.setBounds (keyboardWidth, H, W, scrollBarThickness);
    verticalScrollBar.setBounds (keyboardWidth + W, 0, scrollBarThickness, H);
    updateCursorBounds();
    updateScrollBars();
    mixerCallOut.reset();
}

bool PianoRollComponent::isStackMember (const DetachablePanelComponent* frame, bool top) const
{
    return (top ? topStack : bottomStack).contains (frame);
}

DetachablePanelComponent* PianoRollComponent::firstPanel() const
{
    // Top stack first; nullptr when both stacks are empty.
    return topStack.isEmpty() ? bottomStack[0] : topStack[0];
}

void PianoRollComponent::layOutToolbarButtons (int y0)
{
    const auto area = noteArea.getBounds();
    const int m = toolbarMargin, s = toolbarButtonSize;
    // With margin 5 and size 30, play sits 5 px in from the left and note creation at 40; mixer
    // sits 35 px from the right edge and mute at 70.
    playButton.setBounds (area.getX() + m, y0 + m, s, s);
    noteCreationButton.setBounds (area.getX() + 2 * m + s, y0 + m, s, s);
    mixerButton.setBounds (area.getRight() - m - s, y0 + m, s, s);
    instrumentalMuteButton.setBounds (area.getRight() - 2 * (m + s), y0 + m, s, s);
}

// Re-lays f's stack from f's index to its end, then fits the pitch canvas between the docked
// frames and sets f's size limits. Bottom frames stack upward from the note area's bottom edge,
// and top frames stack downward from the signature bar.
void PianoRollComponent::panelResized (DetachablePanelComponent* f)
{
    const auto area = noteArea.getBounds();
    const int nx = area.getX(), ny = area.getY(), nw = area.getWidth(), nh = area.getHeight();

    // Before the first layout the note area has no height, so nothing is placed.
    if (nh == 0)
        return;

    int maximumHeight = unlimitedPanelHeight;
    const int bottomIndex = f != nullptr ? bottomStack.indexOf (f) : -1;
    // A null f yields topIndex 0, so the top-stack branch runs over every top frame.
    const int topIndex = f != nullptr ? topStack.indexOf (f) : 0;

    auto alignWidth = [nx, nw] (DetachablePanelComponent* frame)
    {
        if (frame->getWidth() != nw)
            frame->setBounds (nx, frame->getY(), nw, frame->getHeight());
    };

    if (bottomIndex >= 0)
    {
        // The stack resumes at the top of the nearest docked frame before f, or at the note area's
        // bottom edge if there is none.
        int y = ny + nh;

        for (int i = bottomIndex - 1; i >= 0; --i)
            if (isDocked (bottomStack[i]))
            {
                y = bottomStack[i]->getY();
                break;
            }

        for (int i = bottomIndex; i < bottomStack.size(); ++i)
        {
            auto* frame = bottomStack[i];

            if (isDocked (frame))
            {
                int h = frame->getHeight();
                int top = y - h;

                // A frame reaching above y 0 is shortened, but never below 50. With y 120 and h
                // 200, h becomes 120 and top becomes 0. With y 30, h becomes 50 and the frame
                // still overhangs.
                if (top < 0 && h > minimumPanelHeight)
                {
                    h = juce::jmax (y, minimumPanelHeight);
                    top = y - h;
                }

                frame->setBounds (frame->getX(), top, frame->getWidth(), h);
                y = top;
            }

            // Detached frames are not moved, but their width still follows the note area.
            alignWidth (frame);
        }
    }
    else if (topIndex >= 0)
    {
        int y = signatureBarHeight;

        for (int i = topIndex - 1; i >= 0; --i)
            if (isDocked (topStack[i]))
            {
                y = topStack[i]->getBottom();
                break;
            }

        for (int i = topIndex; i < topStack.size(); ++i)
        {
            auto* frame = topStack[i];

            if (isDocked (frame))
            {
                int h = frame->getHeight();

                // Example with the area's bottom at 400: y 300 and h 150 gives h = max (100, 50) =
                // 100.
                if (y + h > ny + nh && h > minimumPanelHeight)
                    h = juce::jmax (ny + nh - y, minimumPanelHeight);

                frame->setBounds (frame->getX(), y, frame->getWidth(), h);
                y += h;
            }

            alignWidth (frame);
        }

        auto* first = firstPanel();
        // The toolbar sits below the last docked top frame, or under the signature bar while
        // panels are hidden.
        layOutToolbarButtons (first != nullptr && first->isVisible() ? y : signatureBarHeight);
        // Top-stack frames may take at most half the note area; 600 px allows 300.
        maximumHeight = juce::jmax (minimumPanelHeight, nh / 2);
    }

    // The pitch canvas fills the space between the docked frames.
    int t = signatureBarHeight, b = ny + nh;

    // Ends at the bottom of the last docked top frame and at the top of the last (highest) docked
    // bottom frame.
    for (auto* frame : topStack)
        if (isDocked (frame))
            t = frame->getBottom();

    for (auto* frame : bottomStack)
        if (isDocked (frame))
            b = frame->getY();

    pitchCanvas.setBounds (nx, t, nw, b - t);

    if (f != nullptr)
    {
        // A detached frame is kept within the note area by clipping its bounds.
        if (! isDocked (f))
            f->setBounds (f->getBounds().getIntersection (area));

        const int width = juce::jmax (0, nw);
        // The width is pinned to the note area's width, and the height may range from 50 to the
        // maximum chosen above.
        f->setSizeLimits (width, minimumPanelHeight, width, maximumHeight);
    }
}

void PianoRollComponent::panelDetachStateChanged (DetachablePanelComponent* frame)
{
    if (frame->getDockState() != DetachablePanelComponent::Detached)
        return;

    // A newly detached frame keeps its x and size and is centred vertically in the component.
    frame->setBounds (frame->getX(), getHeight() / 2 - frame->getHeight() / 2, frame->getWidth(), frame->getHeight());
    mixerCallOut.reset();
}

void PianoRollComponent::panelActivated (DetachablePanelComponent* frame)
{
    // The active frame is the target of the detach, dock and close commands; toFront (true) also
    // gives it keyboard focus.
    activePanel = frame;
    frame->toFront (true);
}

void PianoRollComponent::panelMoveRequested (DetachablePanelComponent* frame, int delta)
{
    for (auto* stack : { &topStack, &bottomStack })
    {
        const int i = stack->indexOf (frame);

        if (i < 0)
            continue;

        // The new index is clamped to the stack's ends. With i 1, delta -3 and four frames, the
        // frame moves to index 0. The whole stack is then re-laid from its first frame.
        stack->move (i, juce::jmax (0, juce::jmin (i + delta, stack->size() - 1)));
        panelResized ((*stack)[0]);
        return;
    }
}

void PianoRollComponent::panelMouseMoved (const juce::MouseEvent& e)
{
    // The note area keeps this position, and zoom uses it as its anchor when not zooming around
    // the centre.
    noteArea.setLastMousePosition (e.getPosition());
}

//==============================================================================
juce::Array<DetachablePanelComponent*> PianoRollComponent::getAllPanels() const
{
    juce::Array<DetachablePanelComponent*> all;
    // Top frames come first, then bottom frames, each in stack order; the stacks keep ownership.
    all.addArray (topStack.begin(), topStack.size());
    all.addArray (bottomStack.begin(), bottomStack.size());
    return all;
}

ParameterPanel* PianoRollComponent::getActiveParameterPanel() const
{
    return activePanel != nullptr ? dynamic_cast<ParameterPanel*> (activePanel->getContent()) : nullptr;
}

int PianoRollComponent::getActivePanelDockState() const
{
    // Reports Detached when no panel is active.
    return activePanel != nullptr ? (int) activePanel->getDockState() : (int) DetachablePanelComponent::Detached;
}

bool PianoRollComponent::hasGlottalEffectsPanel() const
{
    // The glottal source content is a single shared object, so at most one frame should show it;
    // loadLayout relies on this check.
    for (auto* frame : getAllPanels())
        if (frame->getContent() == glottalSourcePanel.get())
            return true;

    return false;
}

bool PianoRollComponent::hasInstrumentalPanel() const
{
    for (auto* frame : getAllPanels())
        if (frame->getContent() == waveTrackPanel.get())
            return true;

    return false;
}

bool PianoRollComponent::arePanelsVisible() const
{
    // Visibility is judged by the first frame only; setPanelsVisible always sets all frames alike.
    auto* first = firstPanel();
    return first != nullptr && first->isVisible();
}

void PianoRollComponent::setPanelsVisible (bool show)
{
    for (auto* frame : getAllPanels())
        frame->setVisible (show);

    bool canvasShown = false;

    // The canvas is shown only when panels are shown and at least one parameter panel is in
    // freehandOverlay mode.
    if (show)
        for (auto* frame : getAllPanels())
            if (auto* panel = dynamic_cast<ParameterPanel*> (frame->getContent()))
                canvasShown = canvasShown || panel->getEditMode() == ParameterPanel::freehandOverlay;

    pitchCanvas.setVisible (canvasShown);
    // Re-lays the top stack and the canvas for the new visibility.
    panelResized (nullptr);
}

//==============================================================================
void PianoRollComponent::listenToPanel (DetachablePanelComponent* frame)
{
    frame->listener = this;
    // Mouse events from the frame and all its children reach this component, including
    // panelMouseMoved.
    frame->addMouseListener (this, true);
}

void PianoRollComponent::addPanel (DetachablePanelComponent* frame, bool toTop)
{
    (toTop ? topStack : bottomStack).add (frame);
    addAndMakeVisible (frame);
    frame->toFront (false);
    listenToPanel (frame);
    panelResized (frame);
    activePanel = frame;
}

void PianoRollComponent::performPanelCommand (int id)
{
    // Any id in this range other than the parameter and glottal-effects ids gets the instrumental
    // content.
    if (id >= addParameterPanel && id <= addInstrumentalPanel)
    {
        if (! arePanelsVisible())
            setPanelsVisible (true);

        auto frame = std::make_unique<DetachablePanelComponent>();

        if (id == addParameterPanel)
        {
            // A fresh parameter panel is handed to the frame through setOwnedContent and kept
            // nowhere else. The glottal source and wave track panels are shared members passed by
            // setContent.
            auto* panel = new ParameterPanel (coordinator, &editHistory);
            panel->setTrack (getCurrentTrack());
            panel->setEditingAgent (&parameterEditingAgent);
            frame->setOwnedContent (panel);
        }
        else if (id == addGlottalEffectsPanel)
        {
            // An undo while it was closed may have left it on another track.
            if (glottalSourcePanel->getTrack() != getCurrentTrack())
                glottalSourcePanel->setTrack (getCurrentTrack());

            frame->setContent (glottalSourcePanel.get());
        }
        else
        {
            frame->setContent (waveTrackPanel.get());
        }

        // Instrumental frames dock on top and the others dock at the bottom.
        const bool top = id == addInstrumentalPanel;
        frame->setDockState (top ? DetachablePanelComponent::DockedTop : DetachablePanelComponent::DockedBottom);
        addPanel (frame.release(), top);
        return;
    }

    if (id == hidePanels)
    {
        setPanelsVisible (! arePanelsVisible());
        return;
    }

    // The remaining commands act on the active frame and do nothing without one.
    if (activePanel == nullptr)
        return;

    auto* frame = activePanel;
    const bool inTop = isStackMember (frame, true);

    switch (id)
    {
        case detachPanel:
            // A detached frame docks back on the side of the stack that holds it.
            if (frame->getDockState() == DetachablePanelComponent::Detached)
                frame->setDockState (inTop ? DetachablePanelComponent::DockedTop : DetachablePanelComponent::DockedBottom);
            else
                frame->setDockState (DetachablePanelComponent::Detached);
            break;

        case dockPanelTop:
            // The frame moves to the end of the top stack, and the bottom stack is re-laid to
            // close its gap.
            if (! inTop)
                topStack.add (bottomStack.removeAndReturn (bottomStack.indexOf (frame)));

            frame->setDockState (DetachablePanelComponent::DockedTop);

            if (! bottomStack.isEmpty())
                panelResized (bottomStack[0]);
            break;

        case dockPanelBottom:
            if (inTop)
                bottomStack.add (topStack.removeAndReturn (topStack.indexOf (frame)));

            frame->setDockState (DetachablePanelComponent::DockedBottom);
            // With the top stack empty, [0] is nullptr, which still lays out the top side and
            // canvas.
            panelResized (topStack[0]);
            break;

        case closePanel:
            closeActivePanel();
            break;

        default:
            break;
    }
}

// Expects a non-null activePanel. The overlay mode is reset while the frame still exists, because
// removeObject with true deletes the frame.
void PianoRollComponent::closeActivePanel()
{
    auto* frame = activePanel;
    removeChildComponent (frame);

    if (auto* panel = getActiveParameterPanel())
        if (panel->getEditMode() == ParameterPanel::freehandOverlay)
        {
            panel->setEditMode (ParameterPanel::freehand);
            pitchCanvas.setVisible (false);
        }

    auto& stack = isStackMember (frame, true) ? topStack : bottomStack;
    auto& other = &stack == &topStack ? bottomStack : topStack;
    stack.removeObject (frame, true);
    // The next active frame is the last one of the same stack, else the last of the other; nullptr
    // if both stacks are empty.
    activePanel = ! stack.isEmpty() ? stack.getLast() : other.getLast();
    // Runs after the removal, so the deleted frame is no longer among the frames searched.
    updatePitchCanvasListener();

    if (! topStack.isEmpty())
        panelResized (topStack[0]);

    if (! bottomStack.isEmpty())
        panelResized (bottomStack[0]);

    // Re-lays the top stack and canvas even when the top stack has just become empty.
    panelResized (nullptr);
}

void PianoRollComponent::updatePitchCanvasListener()
{
    // The canvas never keeps a closed panel: it draws for the panel in the
    // overlay mode, or for nobody.
    PitchCanvas::Listener* target = nullptr;

    // If several panels are in overlay mode, the last one in getAllPanels order wins.
    for (auto* frame : getAllPanels())
        if (auto* panel = dynamic_cast<ParameterPanel*> (frame->getContent()))
            if (panel->getEditMode() == ParameterPanel::freehandOverlay)
                target = panel;

    pitchCanvas.setListener (target);
}

//==============================================================================
bool PianoRollComponent::loadLayout (const juce::XmlElement& root)
{
    // This value is returned to the caller; it is not applied here. A missing attribute means
    // visible.
    const bool visibility = root.getBoolAttribute ("visibility", true);

    // Frames are appended to whatever the stacks already hold. This method neither adds them as
    // children nor sets their listener.
    for (auto* stackElement : root.getChildIterator())
    {
        // Any child tag other than TopStack fills the bottom stack.
        const bool top = stackElement->hasTagName ("TopStack");
        auto& stack = top ? topStack : bottomStack;

        for (auto* e : stackElement->getChildIterator())
        {
            const juce::String type = e->getStringAttribute ("type");
            const int orientation = e->getIntAttribute ("orientation", 0);
            const int height = e->getIntAttribute ("height", 0);
            auto frame = std::make_unique<DetachablePanelComponent>();

            if (type == "parameter")
            {
                auto* panel = new ParameterPanel (coordinator, &editHistory);
                panel->setTrack (project.getTrack (0));
                panel->setEditingAgent (&parameterEditingAgent);
                frame->setOwnedContent (panel);
                // Each parameter frame becomes active and the canvas listener in turn;
                // updatePitchCanvasListener settles the listener at the end.
                activePanel = frame.get();
                pitchCanvas.setListener (panel);

                // Values read from the file are taken only within their ranges.
                auto readKind = [e] (const char* name, int last, auto&& apply)
                {
                    if (e->hasAttribute (name))
                    {
                        const int v = e->getIntAttribute (name);

                        if (v >= 0 && v <= last)
                            apply (v);
                    }
                };
                readKind ("edit-param", 6, [panel] (int v) { panel->setEditParameter (v); });
                readKind ("disp-param", 6, [panel] (int v) { panel->setDisplayParameter (v); });
                readKind ("edit-mode", 3, [panel] (int v) { panel->setEditMode (v); });
            }
            else if (type == "glottal-effects" && ! hasGlottalEffectsPanel())
            {
                frame->setContent (glottalSourcePanel.get());
            }
            else if (type == "instrumental" && ! hasInstrumentalPanel())
            {
                frame->setContent (waveTrackPanel.get());
            }
            else
            {
                // Skipping drops the unique_ptr, which deletes the unused frame.
                continue;
            }

            if (e->hasAttribute ("visual-aids"))
                frame->getContent()->setVisibility (e->getBoolAttribute ("visual-aids"));

            // Only orientation 2 is read as detached. Any other value docks the frame on the side
            // named by its enclosing stack element.
            frame->setDockState (orientation == 2 ? DetachablePanelComponent::Detached
                                                  : (top ? DetachablePanelComponent::DockedTop : DetachablePanelComponent::DockedBottom));

            // A missing height reads as 0, and any height under 50 keeps the frame's default
            // height.
            if (height > 49)
                frame->setBounds (frame->getX(), frame->getY(), frame->getWidth(), height);

            stack.add (frame.release());
        }
    }

    updatePitchCanvasListener();
    return visibility;
}

std::unique_ptr<juce::XmlElement> PianoRollComponent::saveLayout() const
{
    auto root = std::make_unique<juce::XmlElement> ("Layout");
    // Written as 1 or 0, which loadLayout's getBoolAttribute reads back.
    root->setAttribute ("visibility", arePanelsVisible() ? 1 : 0);
    root->addChildElement (writePanelStack ("TopStack", topStack).release());
    root->addChildElement (writePanelStack ("BottomStack", bottomStack).release());
    return root;
}

std::unique_ptr<juce::XmlElement> PianoRollComponent::writePanelStack (const juce::String& tag,
                                                                       const juce::OwnedArray<DetachablePanelComponent>& stack) const
{
    auto element = std::make_unique<juce::XmlElement> (tag);

    for (auto* frame : stack)
    {
        // Every frame gets a Panel element, even without a type, and loadLayout skips typeless
        // ones.
        auto* e = element->createNewChildElement ("Panel");
        auto* content = frame->getContent();
        const juce::String type = panelType (content);

        if (type.isNotEmpty())
            e->setAttribute ("type", type);

        if (auto* panel = dynamic_cast<ParameterPanel*> (content))
        {
            e->setAttribute ("edit-param", panel->getEditParameter());
            e->setAttribute ("disp-param", panel->getDisplayParameter());
            e->setAttribute ("edit-mode", panel->getEditMode());
        }

        // visual-aids is written only for content that has a visibility toggle.
        if (content != nullptr && content->hasVisibilityToggle())
            e->setAttribute ("visual-aids", content->getVisibility() ? 1 : 0);

        e->setAttribute ("height", frame->getHeight());
        e->setAttribute ("orientation", (int) frame->getDockState());
    }

    return element;
}
