/*
 * Shows a property row whose content is a centred, editable label held in a unique_ptr. The
 * label's colours are copies of the owner's text-property colours, so the owner refreshes them on
 * each colour or look-and-feel change. When an edit ends, the label calls the owner's
 * textWasEdited, which stores the text and then tells the listeners.
 */
#include "ui/CentredTextPropertyComponent.h"

namespace juce
{
// The child label that the owner shows as its content. It keeps a reference to the owner, which
// creates it in its constructor and destroys it with its unique_ptr.
class CentredTextPropertyComponent::LabelComp : public Label,
                                                public FileDragAndDropTarget
{
public:
    explicit LabelComp (CentredTextPropertyComponent& ownerComponent)
        : owner (ownerComponent)
    {
        // Both a single click and a double click open the editor, and losing focus keeps what was
        // typed.
        setEditable (true, true, false);
        setJustificationType (Justification::centred);
        updateColours();
    }

    void updateColours()
    {
        setColour (backgroundColourId, owner.findColour (TextPropertyComponent::backgroundColourId));
        setColour (outlineColourId, Colours::transparentBlack);
        setColour (textColourId, owner.findColour (TextPropertyComponent::textColourId));
        repaint();
    }

    TextEditor* createEditorComponent() override
    {
        auto* editor = Label::createEditorComponent();
        // The limit applies only to typing inside the editor; setText and dropped files are not
        // cut to 64 characters.
        editor->setInputRestrictions (maximumLength);
        editor->setJustification (Justification::centred);
        return editor;
    }

    void textWasEdited() override
    {
        owner.textWasEdited();
    }

    bool isInterestedInFileDrag (const StringArray&) override
    {
        return true;
    }

    void filesDropped (const StringArray& files, int, int) override
    {
        // The paths are appended with no separator after the old text: text "a" with drops "/x"
        // and "/y" becomes "a/x, /y". The editor then opens so the user can adjust the result.
        setText (getText() + files.joinIntoString (", "), sendNotificationSync);
        showEditor();
    }

private:
    CentredTextPropertyComponent& owner;
};

// 25 is the row's preferred height in the panel.
CentredTextPropertyComponent::CentredTextPropertyComponent (const String& propertyName)
    : PropertyComponent (propertyName, 25),
      field (std::make_unique<LabelComp> (*this))
{
    addAndMakeVisible (field.get());
}

CentredTextPropertyComponent::CentredTextPropertyComponent (const Value& valueToControl, const String& propertyName)
    : CentredTextPropertyComponent (propertyName)
{
    // referTo binds both ways: edits in the label reach the Value, and changes to the Value reach
    // the label.
    field->getTextValue().referTo (valueToControl);
}

CentredTextPropertyComponent::~CentredTextPropertyComponent() = default;

void CentredTextPropertyComponent::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.add (listener);
}

void CentredTextPropertyComponent::removeListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.remove (listener);
}

void CentredTextPropertyComponent::colourChanged()
{
    PropertyComponent::colourChanged();
    field->updateColours();
}

void CentredTextPropertyComponent::lookAndFeelChanged()
{
    // A new colour scheme arrives as a look-and-feel change; the field's
    // colours are copies and must follow it.
    PropertyComponent::lookAndFeelChanged();
    field->updateColours();
}

void CentredTextPropertyComponent::refresh()
{
    // getText is virtual. In this class it reads the field back, so refresh changes nothing
    // visible; a subclass that overrides it pushes its own text into the field without notifying
    // anyone.
    field->setText (getText(), dontSendNotification);
}

void CentredTextPropertyComponent::setText (const String& newText)
{
    field->setText (newText, sendNotificationSync);
}

String CentredTextPropertyComponent::getText() const
{
    return field->getText();
}

void CentredTextPropertyComponent::textWasEdited()
{
    const auto newText = field->getText();
    // With this class's own getText, both sides read the field and are equal, so the store through
    // setText happens only when a subclass overrides getText.
    if (getText() != newText)
        setText (newText);

    Component::BailOutChecker checker (this);
    listeners.callChecked (checker, [this] (Listener& l) { l.textPropertyComponentChanged (this); });
}
}
