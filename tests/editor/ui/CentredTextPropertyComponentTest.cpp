/*
 * Tests the component's first child, a label, as the edit field: its placement, centring,
 * editability, colours without an outline, its 64-character typing limit and its appending of
 * dropped files. Edits are driven through the label's own editor and Return key, and a shared log
 * records the order in which listeners are told. Further cases cover listeners removed or the
 * component deleted during notification, a Value-backed field and a subclass that stores its text
 * through setText.
 */
#include "LookTestSupport.h"
#include "ui/CentredTextPropertyComponent.h"
#include "ui/ExtendedLookAndFeel.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace CentredTextPropertyComponentTest_cpp
{

namespace
{
using juce::CentredTextPropertyComponent;

// The field is taken to be the property's first child; any other child type fails the calling test
// through EXPECT_NE.
juce::Label& fieldOf (CentredTextPropertyComponent& property)
{
    auto* label = dynamic_cast<juce::Label*> (property.getChildComponent (0));
    EXPECT_NE (label, nullptr);
    return *label;
}

// Types the text into the field's editor and presses Return, then lets the
// message loop deliver the key's message until the editor has closed.
void typeAndPressReturn (CentredTextPropertyComponent& property, const juce::String& text)
{
    // A SafePointer is used because a listener may delete the property, and with it the field,
    // while Return is handled; the loop below checks for null before each use.
    juce::Component::SafePointer<juce::Label> field (&fieldOf (property));
    field->showEditor();
    auto* editor = field->getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    // The change is sent so the label sees the edited text when Return ends the edit.
    editor->setText (text, true);
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));

    // A 60-second deadline makes a field whose editor never closes fail the test instead of
    // hanging it.
    const auto end = juce::Time::getMillisecondCounter() + 60000;
    while (field != nullptr && field->isBeingEdited() && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    EXPECT_TRUE (field == nullptr || ! field->isBeingEdited());
}

// Each recorder appends "name=text" to a log shared with the other recorders, so the log shows the
// order of calls; the optional action lets a test remove a listener or delete the component in the
// middle of a notification.
struct Recorder : CentredTextPropertyComponent::Listener
{
    Recorder (std::vector<juce::String>& logToUse, juce::String nameToUse) : log (logToUse), name (nameToUse) {}

    void textPropertyComponentChanged (CentredTextPropertyComponent* property) override
    {
        log.push_back (name + "=" + property->getText());
        if (action)
            action();
    }

    std::vector<juce::String>& log;
    juce::String name;
    std::function<void()> action;
};

TEST (CentredTextPropertyComponent, FieldIsCentredEditableAndWithoutOutline)
{
    juce::ExtendedLookAndFeel lf;
    // The look-and-feel does define an outline colour, so the zero alpha checked below shows the
    // field hides it rather than finding none.
    ASSERT_TRUE (lf.isColourSpecified (juce::TextPropertyComponent::outlineColourId));
    // The inner block destroys the property before the default look-and-feel is cleared and before
    // lf itself goes.
    juce::LookAndFeel::setDefaultLookAndFeel (&lf);

    {
        CentredTextPropertyComponent property ("Default Lyric");
        property.setSize (400, property.getPreferredHeight());
        EXPECT_EQ (property.getPreferredHeight(), 25);

        auto& field = fieldOf (property);
        EXPECT_TRUE (field.isVisible());
        // With the row 400 wide and 25 high, the field is expected on the right half: x 200, 200
        // wide, and 24 high, one pixel less than the row.
        EXPECT_EQ (field.getBounds(), juce::Rectangle<int> (200, 0, 200, 24));
        EXPECT_EQ (field.getJustificationType().getFlags(), juce::Justification::centred);
        EXPECT_TRUE (field.isEditableOnSingleClick());
        EXPECT_TRUE (field.isEditableOnDoubleClick());
        EXPECT_FALSE (field.doesLossOfFocusDiscardChanges());

        EXPECT_EQ (field.findColour (juce::Label::outlineColourId).getAlpha(), 0);
        EXPECT_EQ (field.findColour (juce::Label::backgroundColourId), lf.colourScheme.getUIColour (ExtendedColourScheme::widgetBackground));
        EXPECT_EQ (field.findColour (juce::Label::textColourId), lf.colourScheme.getUIColour (ExtendedColourScheme::defaultText));

        // The owner's colours reach the field, still without an outline.
        property.setColour (juce::TextPropertyComponent::backgroundColourId, juce::Colours::navy);
        // A red outline set on the owner must still leave the field's outline fully transparent.
        property.setColour (juce::TextPropertyComponent::outlineColourId, juce::Colours::red);
        EXPECT_EQ (field.findColour (juce::Label::backgroundColourId), juce::Colours::navy);
        EXPECT_EQ (field.findColour (juce::Label::outlineColourId).getAlpha(), 0);

        // So does a new scheme, which arrives as a look-and-feel change.
        lf.colourScheme.setUIColour (ExtendedColourScheme::defaultText, juce::Colour (0xff00ff00));
        // The scheme change reaches lf through initialiseColours and reaches the property through
        // sendLookAndFeelChange; the field then shows the new green text.
        lf.initialiseColours();
        property.sendLookAndFeelChange();
        EXPECT_EQ (field.findColour (juce::Label::textColourId), juce::Colour (0xff00ff00));

        field.showEditor();
        ASSERT_NE (field.getCurrentTextEditor(), nullptr);
        EXPECT_EQ (field.getCurrentTextEditor()->getJustificationType().getFlags(), juce::Justification::centred);
        field.hideEditor (true);
    }

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

TEST (CentredTextPropertyComponent, TypingStopsAtSixtyFourCharactersButSetTextDoesNot)
{
    CentredTextPropertyComponent property ("Frame Index");
    auto& field = fieldOf (property);
    field.showEditor();
    auto* editor = field.getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);

    // Exactly 64 characters fill the limit, so the following "b" is dropped.
    editor->insertTextAtCaret (juce::String::repeatedString ("a", 64));
    editor->insertTextAtCaret ("b");
    EXPECT_EQ (editor->getText(), juce::String::repeatedString ("a", 64));

    editor->setText ({}, false);
    // A single insert of 70 characters is cut to the first 64.
    editor->insertTextAtCaret (juce::String::repeatedString ("c", 70));
    EXPECT_EQ (editor->getText().length(), 64);
    field.hideEditor (true);

    const auto longText = juce::String::repeatedString ("d", 100);
    // setText skips the limit: all 100 characters are kept.
    property.setText (longText);
    EXPECT_EQ (property.getText(), longText);
}

TEST (CentredTextPropertyComponent, DroppedFilesAreAppendedAndTheEditorOpens)
{
    CentredTextPropertyComponent property ("Default Lyric");
    property.setText ("x");
    auto& field = fieldOf (property);

    auto* target = dynamic_cast<juce::FileDragAndDropTarget*> (&field);
    ASSERT_NE (target, nullptr);
    const juce::StringArray files { "/tmp/a.wav", "/tmp/b.wav" };
    EXPECT_TRUE (target->isInterestedInFileDrag (files));

    // The paths are joined with ", " and appended straight after the existing "x" with no
    // separator, giving "x/tmp/a.wav, /tmp/b.wav".
    target->filesDropped (files, 10, 10);
    EXPECT_EQ (property.getText(), juce::String ("x/tmp/a.wav, /tmp/b.wav"));
    EXPECT_TRUE (field.isBeingEdited());
    field.hideEditor (true);
}

TEST (CentredTextPropertyComponent, AnEditTellsTheListenersLastAddedFirst)
{
    CentredTextPropertyComponent property ("Default Lyric");
    std::vector<juce::String> log;
    Recorder first (log, "first"), second (log, "second");

    property.addListener (&first);
    property.addListener (&second);
    // Adding first a second time neither repeats it nor moves it, since the log below holds each
    // listener once, second before first.
    property.addListener (&first);   // already there
    property.addListener (nullptr);  // ignored

    typeAndPressReturn (property, "la");
    EXPECT_EQ (log, (std::vector<juce::String> { "second=la", "first=la" }));

    // An edit that ends with the text unchanged tells nobody.
    log.clear();
    // Typing the same "la" again leaves the text unchanged, so no listener is told.
    typeAndPressReturn (property, "la");
    EXPECT_TRUE (log.empty());

    // Losing the focus keeps the edit.
    auto& field = fieldOf (property);
    field.showEditor();
    field.getCurrentTextEditor()->setText ("ra", true);
    // Passing false to hideEditor keeps the typed text, so both listeners hear "ra".
    field.hideEditor (false);
    EXPECT_EQ (log, (std::vector<juce::String> { "second=ra", "first=ra" }));
}

TEST (CentredTextPropertyComponent, ListenersRemovedDuringTheLoopAreSkipped)
{
    CentredTextPropertyComponent property ("Default Lyric");
    std::vector<juce::String> log;
    Recorder a (log, "a"), b (log, "b"), c (log, "c");
    property.addListener (&a);
    property.addListener (&b);
    property.addListener (&c);
    // c is told first because it was added last; it removes b before b's turn, leaving c then a.
    c.action = [&] { property.removeListener (&b); };

    typeAndPressReturn (property, "x");
    EXPECT_EQ (log, (std::vector<juce::String> { "c=x", "a=x" }));
}

TEST (CentredTextPropertyComponent, AListenerThatDeletesTheComponentEndsTheLoop)
{
    auto property = std::make_unique<CentredTextPropertyComponent> ("Default Lyric");
    juce::Component panel;
    panel.addAndMakeVisible (*property);

    std::vector<juce::String> log;
    Recorder earlier (log, "earlier"), deleter (log, "deleter");
    property->addListener (&earlier);
    property->addListener (&deleter);
    // The deleter was added last and so runs first; once it resets the property, the earlier
    // listener is never told.
    deleter.action = [&] { property.reset(); };

    // Through the field's own editing path, which returns into the deleted
    // field and property (AddressSanitizer watches this).
    typeAndPressReturn (*property, "gone");
    EXPECT_EQ (property, nullptr);
    EXPECT_EQ (log, (std::vector<juce::String> { "deleter=gone" }));
    // Destroying the property also takes it out of the panel.
    EXPECT_EQ (panel.getNumChildComponents(), 0);
}

TEST (CentredTextPropertyComponent, ValueBackedFieldFollowsTheValueBothWays)
{
    juce::Value value (juce::var ("a"));
    CentredTextPropertyComponent property (value, "Default Lyric");
    EXPECT_EQ (property.getText(), juce::String ("a"));

    value = "b";
    EXPECT_EQ (property.getText(), juce::String ("b"));
    // The field hears of the change asynchronously (and would drop an edit
    // in progress then): let it arrive before the user types.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    // Each edit reaches the value before the listeners hear of it.
    std::vector<juce::String> log;
    Recorder listener (log, "listener");
    // The action reads the Value while the listener is being told, proving the edit was already
    // written to it.
    listener.action = [&] { log.push_back ("value=" + value.toString()); };
    property.addListener (&listener);

    typeAndPressReturn (property, "c");
    EXPECT_EQ (log, (std::vector<juce::String> { "listener=c", "value=c" }));
}

// A property that keeps its text elsewhere: the edit is stored through
// setText before the listeners run.
struct StoredProperty : CentredTextPropertyComponent
{
    StoredProperty() : CentredTextPropertyComponent ("Stored") {}
    // setText writes to stored first and then updates the field through the base; getText returns
    // stored, so refresh at construction shows "old".
    void setText (const juce::String& newText) override { stored = newText; CentredTextPropertyComponent::setText (newText); }
    juce::String getText() const override { return stored; }
    juce::String stored { "old" };
};

TEST (CentredTextPropertyComponent, AnEditIsStoredThroughSetText)
{
    StoredProperty property;
    property.refresh();
    EXPECT_EQ (fieldOf (property).getText(), juce::String ("old"));

    std::vector<juce::String> log;
    Recorder listener (log, "listener");
    property.addListener (&listener);
    typeAndPressReturn (property, "new");
    EXPECT_EQ (property.stored, juce::String ("new"));
    EXPECT_EQ (log, (std::vector<juce::String> { "listener=new" }));
}
}

} // namespace CentredTextPropertyComponentTest_cpp
