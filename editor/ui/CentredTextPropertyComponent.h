#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace juce
{
/** A one-line text field for a property panel: like the framework's text
    property, but with its text centred, no outline around the field and a
    limit of 64 characters on what the user types. Files dropped on it are
    appended as their full paths and the field opens for editing. */
class CentredTextPropertyComponent : public PropertyComponent
{
public:
    explicit CentredTextPropertyComponent (const String& propertyName);
    /** The field's text refers to the value, in both directions. */
    CentredTextPropertyComponent (const Value& valueToControl, const String& propertyName);
    ~CentredTextPropertyComponent() override;

    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** Called after the user has edited the text. */
        virtual void textPropertyComponentChanged (CentredTextPropertyComponent*) = 0;
    };

    /** Appends the listener unless it is null or already there. */
    void addListener (Listener*);
    void removeListener (Listener*);

    void colourChanged() override;
    void lookAndFeelChanged() override;
    void refresh() override;

    /** Sets the field's text, notifying synchronously (no length limit). */
    virtual void setText (const String& newText);
    /** The field's text. */
    virtual String getText() const;

    /** Called when an edit that changed the text ends: stores the text through
        setText when getText reports something else, then tells the listeners,
        the last added first. Stops at once if a listener deletes this. */
    virtual void textWasEdited();

    static constexpr int maximumLength = 64;

private:
    class LabelComp;
    std::unique_ptr<LabelComp> field;
    ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CentredTextPropertyComponent)
};
}
